#pragma once

#include "app/OnboardingGuideManager.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora::live {
class AppStore;
}
Q_MOC_INCLUDE("live/AppStore.h")

namespace jukora::app {

// The main window's list of destinations in five sections, with the live
// counters of pending requests and unread messages and the glow of the
// destination the onboarding guide is on. The selection lives in AppStore.
class SidebarView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SidebarViewModel)
    Q_PROPERTY(jukora::live::AppStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(jukora::app::OnboardingGuideManager *guide READ guide WRITE setGuide NOTIFY guideChanged)
    /// Sections as maps: title (key or empty) and rows (title, icon, destination, badge, badgeColor, glows).
    Q_PROPERTY(QVariantList sections READ sectionsValue NOTIFY rowsChanged)
    /// The selected destination's name.
    Q_PROPERTY(QString selected READ selected NOTIFY selectedChanged)

public:
    struct Row {
        QString title; // a text key, or a plain text used as key
        QString icon;  // symbol name
        QString destination;
        qint64 badge = 0;      // shown when above 0
        QString badgeColor;    // "red" or "orange"
        bool glows = false;    // the guide's current step is here
        bool operator==(const Row &) const = default;
    };
    struct Section {
        QString title;
        QList<Row> rows;
        bool operator==(const Section &) const = default;
    };

    explicit SidebarView(QObject *parent = nullptr);

    // The rows for an event state, the counters and the guide's destination
    // (none while the guide is inactive).
    static QList<Section> sectionsFor(bool eventActive, qint64 pending, qint64 unread,
                                      const std::optional<QString> &guideDestination);

    live::AppStore *store() const;
    void setStore(live::AppStore *store);
    OnboardingGuideManager *guide() const { return m_guide; }
    void setGuide(OnboardingGuideManager *guide);
    QList<Section> sections() const;
    QString selected() const;

    // The DJ picked a row.
    Q_INVOKABLE void select(const QString &destination);

Q_SIGNALS:
    void storeChanged();
    void guideChanged();
    void rowsChanged();
    void selectedChanged();

private:
    QVariantList sectionsValue() const;
    void rewire();

    QPointer<live::AppStore> m_store;
    QPointer<OnboardingGuideManager> m_guide;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace jukora::app
