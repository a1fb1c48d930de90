#pragma once

// Signing in through the system browser. The authorisation page is opened in
// the browser; the service redirects to "jukora://spotify-callback?…", which
// the desktop starts as a second Jukora process (desktop entry with
// MimeType=x-scheme-handler/jukora); that process hands the address to the
// running one over InstanceChannel, and the running one delivers it here.
//
// A callback is taken only while a sign-in waits and only when its "state"
// matches the one that sign-in sent; anything else is dropped.

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace jukora::matching {

struct AuthorizationOutcome {
    std::optional<QUrl> callback; // the accepted callback address
    QString error;                // why there is none (cancelled, browser not started)
};

class AuthorizationSession {
public:
    virtual ~AuthorizationSession() = default;
    // Shows the authorisation page and waits for the callback whose "state"
    // query item equals `state`.
    virtual QCoro::Task<AuthorizationOutcome> authorize(QUrl address, QString state) = 0;
    // Ends a waiting sign-in without a callback (the DJ gave up); nothing
    // when none waits.
    virtual void cancel() {}
};

class BrowserAuthorizationSession : public QObject, public AuthorizationSession {
    Q_OBJECT

public:
    static constexpr auto kCallbackScheme = "jukora";
    static constexpr auto kCallbackHost = "spotify-callback";

    using UrlOpener = std::function<bool(const QUrl &)>;

    // `opener` opens the address in the browser (the desktop's by default).
    explicit BrowserAuthorizationSession(UrlOpener opener = {}, QObject *parent = nullptr);

    // The session of the application.
    static BrowserAuthorizationSession &shared();

    QCoro::Task<AuthorizationOutcome> authorize(QUrl address, QString state) override;

    // A callback address from outside. True when a waiting sign-in took it.
    bool deliver(const QUrl &callback);
    void cancel() override;
    bool isWaiting() const { return m_waiting; }

Q_SIGNALS:
    void finished();

private:
    void finish(AuthorizationOutcome outcome);

    UrlOpener m_opener;
    bool m_waiting = false;
    QString m_state;
    quint64 m_generation = 0;
    QHash<quint64, AuthorizationOutcome> m_outcomes; // ended sign-ins not yet resumed
};

} // namespace jukora::matching
