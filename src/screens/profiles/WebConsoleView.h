#pragma once

#include "ui/ReceivedObject.h"

#include "webservice/AuthStore.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace jukora {
class SettingsStore;
}
namespace jukora::live {
class EventSession;
}
Q_MOC_INCLUDE("model/SettingsStore.h")
Q_MOC_INCLUDE("live/EventSession.h")

namespace jukora::profiles {

// Opens the web service's console in the default browser, handing it the
// session and the active event in the address's fragment (only when the
// session's token comes from the server the console opens on), and reloads
// the active event's data with the time of the last reload.
class WebConsoleView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(WebConsoleViewModel)
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged) // a new server or event moves the console
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged) // the server and the event reloaded
    Q_PROPERTY(jukora::webservice::AuthStore *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(QString consoleHost READ consoleHost NOTIFY consoleChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY refreshChanged)
    Q_PROPERTY(bool hasLastRefresh READ hasLastRefresh NOTIFY refreshChanged)

public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    explicit WebConsoleView(QObject *parent = nullptr);
    ~WebConsoleView() override;

    SettingsStore *settings() const;
    void setSettings(SettingsStore *settings);
    live::EventSession *session() const;
    void setSession(live::EventSession *session);
    webservice::AuthStore *auth() const { return m_auth; }
    void setAuth(webservice::AuthStore *auth);
    // Tests: where the address goes instead of the browser.
    void setUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The console's address as it is now.
    QUrl consoleURL() const;
    QString consoleHost() const { return consoleURL().host(); }
    bool isRefreshing() const { return m_isRefreshing; }
    const std::optional<QDateTime> &lastRefresh() const { return m_lastRefresh; }
    bool hasLastRefresh() const { return m_lastRefresh.has_value(); }
    // "web_console_last_refresh" with the last reload's time relative to now; empty before the first.
    Q_INVOKABLE QString lastRefreshText(const QString &language) const;

    Q_INVOKABLE void openConsole();
    Q_INVOKABLE void refreshNow();

Q_SIGNALS:
    void settingsChanged();
    void sessionChanged();
    void authChanged();
    // The console's address may read differently.
    void consoleChanged();
    void refreshChanged();

private:
    QCoro::Task<> runRefresh();

    ui::ReceivedObject<SettingsStore> m_settings {this};
    ui::ReceivedObject<live::EventSession> m_session {this};
    QPointer<webservice::AuthStore> m_auth;
    UrlOpener m_opener;
    std::function<QDateTime()> m_clock;
    bool m_isRefreshing = false;
    std::optional<QDateTime> m_lastRefresh;
};

} // namespace jukora::profiles
