#pragma once

// The messages and moderation screens against the stand-in web service,
// started in-process on a free loopback port: a signed-in DJ with one online
// event, guests that write through the service's guest routes, and the
// service's request journal to read back. The screens call the service
// through their own client, the small live objects they are handed (the
// message store and desk, the settings) through the same client too.

#include "LiveObjectsRig.h"
#include "StandInService.h"

#include "live/EventServiceApi.h"
#include "live/MessageDesk.h"
#include "live/MessageStore.h"
#include "model/SettingsStore.h"

#include "webservice/APIClient.h"

#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

namespace jukora::messages::test {

using namespace jukora::live::test;

class StandInFixture : public ::testing::Test {
protected:
    static constexpr auto kEvent = "evt-messages-1";

    void SetUp() override
    {
        ASSERT_TRUE(m_service.start(true));
        AppSettings settings = LiveObjectsRig::defaultSettings();
        settings.developerModeEnabled = true;
        settings.serverMode = ServerMode::dedicated;
        settings.dedicatedServerURL = m_service.base();
        settings.activeEventId = QString::fromLatin1(kEvent);
        m_app.make(settings);
        m_token = m_service.signInForToken(QStringLiteral("dj@example.com"));
        ASSERT_FALSE(m_token.isEmpty());
        m_app.tokens.bearer = m_token;
        m_client.setTokenSource(&m_app.tokens);
        ASSERT_EQ(m_service.createEvent(m_token, eventId(), QStringLiteral("DJ Test"), QStringLiteral("Party")).status, 201);
        const auto online = m_service.call("PATCH", QStringLiteral("/api/events/%1/active").arg(eventId()),
                                           {{"active", true}}, m_token);
        ASSERT_EQ(online.status / 100, 2) << online.raw.toStdString();
        // The event's own preferences on the service: a banner and no cooldown.
        EventPreferences preferences = EventPreferences::defaults();
        preferences.eventName = QStringLiteral("Party");
        preferences.bannerUrl = QStringLiteral("https://example.com/banner.png");
        preferences.messageCooldownSeconds = 0;
        ASSERT_TRUE(QCoro::waitFor(m_client.updateTemplatePreferences(preferences, eventId())).ok());
        m_service.service().journal().clear();
    }

    QString eventId() const { return QString::fromLatin1(kEvent); }
    live::MessageStore &messageStore() { return *m_app.messageStore; }
    live::MessageDesk &messageDesk() { return *m_app.messages; }
    SettingsStore &settingsStore() { return *m_app.settings; }

    // A guest's message through the guest page's route.
    void guestWrites(const QString &device, const QString &session, const QString &name, const QString &content)
    {
        const auto reply = m_service.guestPost(eventId(), QStringLiteral("messages"),
                                               {{"deviceId", device}, {"sessionId", session}, {"guestName", name},
                                                {"content", content}});
        ASSERT_EQ(reply.status, 201) << reply.raw.toStdString();
    }

    // What the live channel hands the message store: the event's complete list.
    void listArrives()
    {
        const auto list = QCoro::waitFor(m_client.fetchMessagesOf(eventId()));
        ASSERT_TRUE(list.ok()) << list.failure().logText().toStdString();
        messageStore().setMessagesOf(eventId(), *list);
    }

    QList<RequestJournal::Entry> journal(const QByteArray &method, const QString &pathPart) const
    {
        return m_service.journalOf(method, pathPart);
    }

    static QJsonObject bodyOf(const RequestJournal::Entry &entry)
    {
        return QJsonDocument::fromJson(entry.body).object();
    }

    jukora::test::StandInService m_service;
    webservice::APIClient m_client;
    live::APIClientEventService m_events {m_client};
    LiveObjectsRig m_app {LiveObjectsRig::Given {.events = &m_events}};
    QString m_token;
};

} // namespace jukora::messages::test
