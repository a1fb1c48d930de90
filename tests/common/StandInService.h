#pragma once

#include "service/Service.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace jukora::webservice {
class APIClient;
class AuthStore;
}

namespace jukora::test {

// The stand-in web service in-process on a free loopback port, with its
// development code route on, and plain HTTP calls to it.
class StandInService {
public:
    struct Reply {
        int status = 0;
        QJsonObject json;
        QByteArray raw;
    };

    // Starts the service; `journal` keeps the requests it receives.
    ::testing::AssertionResult start(bool journal = false);
    // Starts it with this configuration (its port and code route set as above).
    ::testing::AssertionResult start(ServiceConfig config);
    // Starts it on a thread of its own, so that its work does not hold up the
    // caller's thread (for measuring how long the caller's thread stalls).
    ::testing::AssertionResult startOnOwnThread(ServiceConfig config);
    void stop();
    ~StandInService();

    Service &service() const { return *m_service; }
    // The requests the service received with this method and a path that
    // contains `pathPart`, in order (the journal must be on).
    QList<RequestJournal::Entry> journalOf(const QByteArray &method, const QString &pathPart) const;
    // "http://127.0.0.1:<port>", no trailing slash.
    QString base() const;

    // One call with a JSON body (none when empty); `pathOrUrl` is a path on
    // the service or a whole URL.
    Reply call(const QByteArray &method, const QString &pathOrUrl, const QJsonObject &body = {},
               const QString &bearer = {}) const;
    // A guest's POST to the event's `what` ("requests", "messages", …).
    Reply guestPost(const QString &eventId, const QString &what, const QJsonObject &body) const;
    // Lets every access token issued so far run out now; the next authorised
    // request with one of them is refused with 401.
    void expireAccessTokens() const;
    // The code the service "mailed" to the address, from the development route.
    QString otpCode(const QString &email) const;

    // Signs the DJ in by e-mail code through the auth store.
    ::testing::AssertionResult signIn(webservice::AuthStore &auth, const QString &email) const;
    // Signs the DJ in by e-mail code over plain HTTP; the access token.
    QString signInForToken(const QString &email) const;

    // Creates the DJ's event through the client, signed in.
    ::testing::AssertionResult createEvent(webservice::APIClient &client, const QString &id, const QString &djName,
                                           const QString &eventName, const QString &djPin = QStringLiteral("2580")) const;
    // Creates the event over plain HTTP with the bearer token.
    Reply createEvent(const QString &bearer, const QString &id, const QString &djName, const QString &eventName,
                      const QString &djPin = QStringLiteral("2580")) const;

private:
    std::unique_ptr<Service> m_service;
    std::unique_ptr<QThread> m_thread;          // only for startOnOwnThread
    std::unique_ptr<QObject> m_threadContext;   // lives on m_thread
};

} // namespace jukora::test
