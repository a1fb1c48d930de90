#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace jukora::ui {

// The small coloured symbol that names a track's streaming service, with the
// service's name as tooltip. Shared by the library rows and the playlists.
class StreamingServiceBadge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StreamingServiceBadgeModel)
    /// The service as stored on the track ("spotify", "apple_music", …).
    Q_PROPERTY(QString service READ service WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY serviceChanged)
    /// A colour of the theme: "green", "teal", "pink", "orange" or "secondary".
    Q_PROPERTY(QString colorRole READ colorRole NOTIFY serviceChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY serviceChanged)

public:
    struct Look {
        QString symbol;
        QString colorRole;
    };

    explicit StreamingServiceBadge(QObject *parent = nullptr);

    // The symbol and colour for a service name; names are compared exactly,
    // anything unknown (also "Spotify") gets the neutral note.
    static Look lookFor(const QString &service);
    // "apple_music" -> "Apple Music": underscores become spaces, each word
    // capitalised, the rest of it lower case.
    static QString tooltipFor(const QString &service);

    QString service() const { return m_service; }
    void setService(const QString &service);
    QString symbol() const { return m_look.symbol; }
    QString colorRole() const { return m_look.colorRole; }
    QString tooltip() const { return tooltipFor(m_service); }

Q_SIGNALS:
    void serviceChanged();

private:
    QString m_service;
    Look m_look;
};

} // namespace jukora::ui
