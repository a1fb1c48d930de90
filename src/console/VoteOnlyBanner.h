#pragma once

#include "live/EventSession.h"
#include "live/WebSocketManager.h"
#include "model/SettingsStore.h"
#include "ui/ReceivedObject.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace jukora::console {

// Vote-only mode on, or near through a guest threshold, for the active event.
class VoteOnlyBanner : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VoteOnlyBannerModel)
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged)  // the guests counted
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged)   // the active event's preferences
    Q_PROPERTY(jukora::live::WebSocketManager *webSocket READ webSocket WRITE setWebSocket NOTIFY webSocketChanged) // preferences pushed live
    /// "active", "threshold" or "none".
    Q_PROPERTY(QString mode READ mode NOTIFY shownChanged)
    Q_PROPERTY(qint64 threshold READ threshold NOTIFY shownChanged)
    Q_PROPERTY(qint64 guestCount READ guestCount NOTIFY shownChanged)
    /// A threshold of at least 1 is set (the guest column of the active banner).
    Q_PROPERTY(bool hasThreshold READ hasThreshold NOTIFY shownChanged)
    /// The guests reached the threshold (the count turns orange).
    Q_PROPERTY(bool thresholdReached READ thresholdReached NOTIFY shownChanged)
public:
    struct Shown {
        QString mode = QStringLiteral("none");
        qint64 threshold = 0;
        qint64 guestCount = 0;
        bool operator==(const Shown &) const = default;
    };
    static Shown shownFor(bool voteOnlyMode, qint64 threshold, qint64 guestCount);

    explicit VoteOnlyBanner(QObject *parent = nullptr);
    live::EventSession *session() const { return m_session.get(); }
    void setSession(live::EventSession *session);
    SettingsStore *settings() const { return m_settings.get(); }
    void setSettings(SettingsStore *settings);
    live::WebSocketManager *webSocket() const { return m_webSocket.get(); }
    void setWebSocket(live::WebSocketManager *webSocket);
    QString mode() const { return m_shown.mode; }
    qint64 threshold() const { return m_shown.threshold; }
    qint64 guestCount() const { return m_shown.guestCount; }
    bool hasThreshold() const { return m_shown.threshold >= 1; }
    bool thresholdReached() const { return hasThreshold() && m_shown.guestCount >= m_shown.threshold; }
    // Reads the saved preferences again.
    Q_INVOKABLE void refresh();
Q_SIGNALS:
    void sessionChanged();
    void settingsChanged();
    void webSocketChanged();
    void shownChanged();
private:
    // clang-format 14 indents the bodies of these lambdas to the initialiser's brace: laid out by hand.
    // clang-format off
    ui::ReceivedObject<live::EventSession> m_session {this, [this] {
        Q_EMIT sessionChanged();
        refresh();
    }};
    ui::ReceivedObject<SettingsStore> m_settings {this, [this] {
        Q_EMIT settingsChanged();
        refresh();
    }};
    // clang-format on
    ui::ReceivedObject<live::WebSocketManager> m_webSocket {this, [this] { Q_EMIT webSocketChanged(); }};
    Shown m_shown;
};

} // namespace jukora::console
