#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <QJsonObject>
#include <QSqlRecord>

class Router;
class ServiceContext;

// The DJ's contests: rounds, entries, drawing and picking winners, the
// winners' history and the public page that verifies a win.
class ContestRoutes
{
public:
    explicit ContestRoutes(ServiceContext &context);
    void registerRoutes(Router &router);

private:
    HttpResponse list(HttpRequest &request);
    HttpResponse create(HttpRequest &request);
    HttpResponse setActive(HttpRequest &request, bool active);
    HttpResponse draw(HttpRequest &request);
    HttpResponse pickWinner(HttpRequest &request);
    HttpResponse duplicate(HttpRequest &request);
    HttpResponse remove(HttpRequest &request);
    HttpResponse reset(HttpRequest &request);
    HttpResponse deleteHistory(HttpRequest &request);
    HttpResponse design(HttpRequest &request);
    HttpResponse meta(HttpRequest &request);
    HttpResponse verify(HttpRequest &request);
    HttpResponse redeem(HttpRequest &request);
    // The win behind a verification code; empty when there is none.
    QSqlRecord winByCode(const QString &code);
    // What the verification page says about the last try to redeem.
    enum class Notice
    {
        None,
        TooManyPins, // with the seconds to wait
        WrongPin,
        RedeemedBefore,
        Redeemed,
    };
    HttpResponse verifyPage(const HttpRequest &request, const QSqlRecord &win, int status, Notice notice = Notice::None,
                            qint64 waitSeconds = 0);

    QSqlRecord ownedContest(qint64 djId, const QString &id);
    QJsonObject contestJson(const QSqlRecord &contest, const QString &baseUrl);
    QJsonObject winnerJson(const QSqlRecord &winner, const QString &baseUrl) const;
    HttpResponse crown(const QSqlRecord &contest, const QSqlRecord &entry, const QString &baseUrl);
    void publishState(const QString &contestId);

    ServiceContext &m_ctx;
};
