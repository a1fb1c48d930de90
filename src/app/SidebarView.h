#pragma once

#include "app/OnboardingGuideManager.h"
#include "ui/ReceivedObject.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora::live {
class EventSession;
class MessageStore;
class NavigationState;
class RequestStore;
} // namespace jukora::live
Q_MOC_INCLUDE("live/EventSession.h")
Q_MOC_INCLUDE("live/MessageStore.h")
Q_MOC_INCLUDE("live/NavigationState.h")
Q_MOC_INCLUDE("live/RequestStore.h")

namespace jukora::app {

// The main window's list of destinations in five sections, with the live
// counters of pending requests and unread messages and the glow of the
// destination the onboarding guide is on. The selection lives in the
// navigation state.
class SidebarView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SidebarViewModel)
    Q_PROPERTY(jukora::live::NavigationState *navigation READ navigation WRITE setNavigation NOTIFY navigationChanged) // the selection
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged) // the event's online state
    Q_PROPERTY(jukora::live::RequestStore *requestStore READ requestStore WRITE setRequestStore NOTIFY requestStoreChanged) // pending requests
    Q_PROPERTY(jukora::live::MessageStore *messageStore READ messageStore WRITE setMessageStore NOTIFY messageStoreChanged) // unread messages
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

    live::NavigationState *navigation() const;
    void setNavigation(live::NavigationState *navigation);
    live::EventSession *session() const;
    void setSession(live::EventSession *session);
    live::RequestStore *requestStore() const;
    void setRequestStore(live::RequestStore *requestStore);
    live::MessageStore *messageStore() const;
    void setMessageStore(live::MessageStore *messageStore);
    OnboardingGuideManager *guide() const { return m_guide.get(); }
    void setGuide(OnboardingGuideManager *guide);
    QList<Section> sections() const;
    QString selected() const;

    // The DJ picked a row.
    Q_INVOKABLE void select(const QString &destination);

Q_SIGNALS:
    void navigationChanged();
    void sessionChanged();
    void requestStoreChanged();
    void messageStoreChanged();
    void guideChanged();
    void rowsChanged();
    void selectedChanged();

private:
    QVariantList sectionsValue() const;
    // clang-format 14 indents the bodies of these lambdas to the initialiser's brace: laid out by hand.
    // clang-format off
    ui::ReceivedObject<live::NavigationState> m_navigation {this, [this] {
        Q_EMIT navigationChanged();
        Q_EMIT selectedChanged();
    }};
    ui::ReceivedObject<live::EventSession> m_session {this, [this] {
        Q_EMIT sessionChanged();
        Q_EMIT rowsChanged();
    }};
    ui::ReceivedObject<live::RequestStore> m_requestStore {this, [this] {
        Q_EMIT requestStoreChanged();
        Q_EMIT rowsChanged();
    }};
    ui::ReceivedObject<live::MessageStore> m_messageStore {this, [this] {
        Q_EMIT messageStoreChanged();
        Q_EMIT rowsChanged();
    }};
    ui::ReceivedObject<OnboardingGuideManager> m_guide {this, [this] {
        Q_EMIT guideChanged();
        Q_EMIT rowsChanged();
    }};
    // clang-format on
};

} // namespace jukora::app
