#pragma once

// The contest screens against the stand-in web service: a signed-in DJ with
// one online event, the one contest service, and guests that enter through
// the guest routes.

#include "MessagesFixture.h"

#include "promotions/ContestService.h"
#include "screens/contests/ContestRows.h"

#include <QJsonArray>

namespace jukora::contests::test {

class ContestFixture : public messages::test::StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the contest service would be built on a half-made fixture.
        if (HasFatalFailure())
            return;
        m_contests = std::make_unique<ContestService>(m_client);
    }

    // A contest made over plain HTTP; its id.
    QString makeContest(const QString &title, const QString &type = QStringLiteral("tombola"),
                        const QString &event = {})
    {
        QJsonObject body {{"type", type},       {"title", title},   {"prize", QStringLiteral("1x Cocktail")},
                          {"description", ""}, {"emoji", "🎁"},     {"notifyAllOnWin", false},
                          {"eventId", event.isEmpty() ? eventId() : event}};
        // The quiz fields go out for this type alone; other types send the seven common keys.
        if (type == QLatin1String("trivia")) {
            body.insert("triviaQuestion", QStringLiteral("Wer sang es?"));
            body.insert("triviaAnswer", QStringLiteral("Lina"));
            body.insert("triviaWrongAnswer1", QStringLiteral("Mara"));
            body.insert("triviaWrongAnswer2", QStringLiteral("Ola"));
        }
        const auto reply = m_service.call("POST", QStringLiteral("/api/dj/contests"), body, m_token);
        // ASSERT needs a void function, so a refusal is recorded here and the test runs on. A
        // reply without a contest gives an empty id.
        EXPECT_EQ(reply.status, 201) << reply.raw.toStdString();
        return reply.json.value("contest").toObject().value("id").toString();
    }

    void activate(const QString &contestId)
    {
        const auto reply = m_service.call("PATCH", QStringLiteral("/api/dj/contests/%1/activate").arg(contestId), {}, m_token);
        // Takes 200 to 299. A failure ends this helper, not the test that called it.
        ASSERT_EQ(reply.status / 100, 2) << reply.raw.toStdString();
    }

    // A guest enters; the ticket number.
    qint64 enter(const QString &contestId, const QString &name, const QString &answer = {})
    {
        // The ids come from the name: "Anna" enters as "device-anna-1" with "session-anna".
        // Different names are different guests, while "anna" and "Anna" share one device.
        QJsonObject body {{"deviceId", "device-" + name.toLower() + "-1"},
                          {"sessionId", "session-" + name.toLower()},
                          {"guestName", name}};
        if (!answer.isEmpty())
            body.insert("answer", answer);
        const auto reply = m_service.guestPost(eventId(), QStringLiteral("contests/%1/enter").arg(contestId), body);
        EXPECT_EQ(reply.status, 201) << reply.raw.toStdString();
        // 0 when the reply carries no ticket number.
        return reply.json.value("ticketNumber").toInteger();
    }

    // In the order of the service's list, so tests can compare order as well as content.
    QStringList ids() const
    {
        QStringList out;
        for (const ContestDTO &c : m_contests->contests())
            out.append(c.id);
        return out;
    }

    // A contest that lives only here.
    static ContestDTO local(const QString &id, bool active = false, qint64 count = 0, const QString &type = "tombola")
    {
        ContestDTO c;
        c.id = id;
        c.type = type;
        c.title = "Contest " + id;
        c.prize = QStringLiteral("1x Cocktail");
        c.isActive = active;
        c.participationCount = count;
        return c;
    }

    std::unique_ptr<ContestService> m_contests;
};

} // namespace jukora::contests::test
