#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace jukora::library {

// A square cover loaded from a web address, with a placeholder while there is
// none. Only http and https addresses load; the image is decoded at most at
// twice the edge length.
class TrackArtworkView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TrackArtworkViewModel)
    Q_PROPERTY(QString artworkUrl READ artworkUrl WRITE setArtworkUrl NOTIFY changed)
    Q_PROPERTY(QUrl source READ source NOTIFY changed)

public:
    explicit TrackArtworkView(QObject *parent = nullptr) : QObject(parent) {}

    QString artworkUrl() const { return m_artworkUrl; }
    void setArtworkUrl(const QString &url);
    // The address to load; empty: only the placeholder.
    QUrl source() const { return loadableUrl(m_artworkUrl); }
    static QUrl loadableUrl(const QString &text);

Q_SIGNALS:
    void changed();

private:
    QString m_artworkUrl;
};

} // namespace jukora::library
