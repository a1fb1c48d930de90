#pragma once

// A link server, a standby listener and rekordbox that the library manager
// drives in tests; all on the manual clock, whose time the fixture also gives
// the manager as its wall clock.

#include "cdjlibrary/CDJLibraryManager.h"
#include "cdjlink/CDJLibrary.h"
#include "live/SchedulerDelay.h"
#include "ManualScheduler.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace jukora::cdjlibrary::test {

using live::test::ManualScheduler;

// A track of the event's library, with the ways it may carry a rekordbox id.
inline Track libraryTrack(qint64 id, const QString &rekordboxId = {}, const QString &source = {},
                          const QString &sourceId = {})
{
    Track t;
    t.id = id;
    t.title = QStringLiteral("Title %1").arg(id);
    t.artist = QStringLiteral("Artist %1").arg(id);
    // An empty argument leaves the field as Track set it, so {} means a track without an id of its
    // own.
    if (!rekordboxId.isEmpty())
        t.rekordboxId = rekordboxId;
    t.source = source;
    t.sourceId = sourceId;
    return t;
}

// What a fake link server did and what it shows; outlives the fake itself.
struct FakeLinkState {
    int created = 0;
    int started = 0;
    int stopped = 0;
    QList<CDJLinkSettings> updates;
    // What start() returns, with nullopt meaning success. It stays set until a test resets it, so
    // retries fail as well.
    std::optional<QString> startError;
    CDJLinkSettings settings;
    QMap<qint64, CDJDeckState> decks;
    std::shared_ptr<cdjlink::CDJLibrary> library;
    // The live fake, or null when there is none. Tests send their reports through it and must read
    // it again after each one, as a report can make the manager destroy the fake.
    CDJLinkControl *current = nullptr;
};

class FakeLinkControl final : public CDJLinkControl {
public:
    FakeLinkControl(FakeLinkState &state, const CDJLinkSettings &settings) : m_state(state)
    {
        ++m_state.created;
        m_state.settings = settings;
        // A new server begins with an empty library, so nothing published through an earlier one
        // can pass for a fresh result.
        m_state.library = std::make_shared<cdjlink::CDJLibrary>();
        m_state.current = this;
    }
    ~FakeLinkControl() override
    {
        // A replacement may be created before the old fake is destroyed; without the check the old
        // destructor would clear the pointer to the new one.
        if (m_state.current == this)
            m_state.current = nullptr;
    }
    std::optional<QString> start() override
    {
        // Counts attempts, including those that return an error.
        ++m_state.started;
        return m_state.startError;
    }
    void update(const CDJLinkSettings &settings) override
    {
        m_state.updates.append(settings);
        m_state.settings = settings;
    }
    void stop() override { ++m_state.stopped; }
    CDJLinkSettings settings() const override { return m_state.settings; }
    std::optional<CDJInterface> chosenInterface() const override
    {
        CDJInterface iface;
        iface.name = QStringLiteral("eth0");
        iface.address = QStringLiteral("192.168.1.10");
        return iface;
    }
    QMap<qint64, CDJDeckState> decks() const override { return m_state.decks; }
    std::shared_ptr<cdjlink::CDJLibrary> library() const override { return m_state.library; }

private:
    FakeLinkState &m_state;
};

struct FakeStandbyState {
    int created = 0;
    int started = 0;
    std::optional<QString> startError;
    CDJStandbyControl *current = nullptr;
};

class FakeStandbyControl final : public CDJStandbyControl {
public:
    explicit FakeStandbyControl(FakeStandbyState &state) : m_state(state)
    {
        ++m_state.created;
        m_state.current = this;
    }
    ~FakeStandbyControl() override
    {
        if (m_state.current == this)
            m_state.current = nullptr;
    }
    std::optional<QString> start() override
    {
        ++m_state.started;
        return m_state.startError;
    }
    // Records nothing; tests notice the end of a listener by "current" turning null in the
    // destructor.
    void stop() override {}

private:
    FakeStandbyState &m_state;
};

// The module's answers, given at once or after a wait on the manual clock.
class FakeRekordbox final : public CDJRekordboxAccess {
public:
    explicit FakeRekordbox(ManualScheduler &clock) : m_clock(clock) {}

    bool running = false;
    QString database = QStringLiteral("/music/master.db");
    // Zero answers within the call. Anything longer leaves the reply pending until the clock has
    // been advanced that far.
    std::chrono::milliseconds replyDelay {0};
    BridgeText resolveReply = QByteArray(R"({"ok": true, "map": {}, "unresolved": []})");
    BridgeText exportReply = QByteArray(R"({"ok": true, "tracks": [], "missing": []})");
    QList<QByteArray> resolveRequests;
    QList<QByteArray> exportRequests;

    bool isRekordboxRunning() override { return running; }
    QString databasePath() override { return database; }
    QString appSupportPath() override { return {}; }
    // The arguments are taken by value so that the coroutine owns them while it waits.
    QCoro::Task<BridgeText> resolveContentIds(QString, QString, QByteArray requestJson) override
    {
        // Recorded before the wait, so a test can see a request that has no answer yet.
        resolveRequests.append(requestJson);
        // The reply is fixed when the request arrives; changing resolveReply during the wait
        // affects later requests only.
        const BridgeText reply = resolveReply;
        if (replyDelay.count() > 0)
            co_await live::SchedulerDelay(m_clock, replyDelay);
        co_return reply;
    }
    QCoro::Task<BridgeText> exportTracks(QString, QString, QByteArray idsJson, QString) override
    {
        exportRequests.append(idsJson);
        const BridgeText reply = exportReply;
        if (replyDelay.count() > 0)
            co_await live::SchedulerDelay(m_clock, replyDelay);
        co_return reply;
    }

private:
    ManualScheduler &m_clock;
};

// The order of the members matters: rekordbox is built with the clock above it, and the manager
// comes last so that it is destroyed first, while the states its fakes refer to still exist. The
// callbacks hold the fixture's address, so it must stay in place.
struct ManagerFixture {
    QTemporaryDir dir;
    ManualScheduler clock;
    QDateTime start = QDateTime(QDate(2026, 12, 14), QTime(20, 0), Qt::UTC);
    FakeRekordbox rekordbox {clock};
    FakeLinkState link;
    FakeStandbyState standby;
    log::Capture capture;
    QStringList nowPlaying;
    QStringList played;
    QStringList tagged;
    int playlistLoads = 0;
    std::optional<live::CDJEventPlaylist> eventPlaylist;
    std::unique_ptr<CDJLibraryManager> manager;

    QString cacheFolder() const { return dir.path() + QStringLiteral("/Jukora/CDJLibrary"); }
    QDateTime now() const { return start.addMSecs(clock.now().count()); }

    // Kept apart from construction because the manager reads its cache files when it is created;
    // tests write those files first.
    void make()
    {
        CDJLinkFactories factories;
        factories.server = [this](const CDJLinkSettings &settings) {
            return std::make_unique<FakeLinkControl>(link, settings);
        };
        factories.standby = [this] { return std::make_unique<FakeStandbyControl>(standby); };
        manager = std::make_unique<CDJLibraryManager>(
            CDJLibraryManagerParts {clock, rekordbox, factories, cacheFolder(), [this] { return now(); }, {}});
        live::CDJLibraryCallbacks callbacks;
        callbacks.onNowPlaying = [this](QString title, QString artist) { nowPlaying.append(artist + " – " + title); };
        callbacks.onTrackPlayed = [this](QString id) { played.append(id); };
        callbacks.onTagAdded = [this](QString id) { tagged.append(id); };
        // The lambda is a plain function that calls a member coroutine. The coroutine therefore
        // keeps the fixture's pointer itself and does not depend on the lambda's lifetime.
        callbacks.eventPlaylistLoader = [this]() { return loadPlaylist(); };
        api().setCallbacks(callbacks);
    }

    QCoro::Task<std::optional<live::CDJEventPlaylist>> loadPlaylist()
    {
        ++playlistLoads;
        std::optional<live::CDJEventPlaylist> copy = eventPlaylist;  // g++ 12 would move the member out
        co_return copy;
    }

    live::CDJLibraryManagerApi &api() { return *manager; }
    void apply(const AppSettings &settings) { api().applySettings(settings); }
    void advance(std::chrono::milliseconds by) { clock.advance(by); }

    static AppSettings enabled(CDJLinkSettings link = {})
    {
        AppSettings settings;
        settings.cdjLibraryEnabled = true;
        settings.cdjLinkSettings = link;
        return settings;
    }
    static CDJPeer peer(const QString &kind, qint64 number, const QString &address)
    {
        CDJPeer p;
        p.kind = kind;
        p.deviceNumber = number;
        p.address = address;
        p.name = kind == QLatin1String("CDJ") ? QStringLiteral("CDJ-3000") : kind;
        return p;
    }
    void standbyReports(const QList<CDJPeer> &devices)
    {
        // ASSERT leaves just this helper; the test is marked as failed but carries on after the
        // call.
        ASSERT_NE(standby.current, nullptr);
        standby.current->onDevicesChanged(devices);
    }
    void serverReports(const QList<CDJPeer> &devices)
    {
        ASSERT_NE(link.current, nullptr);
        link.current->onPeersChanged(devices);
    }
    // Enabled, online, one player seen: the server runs.
    void activate(CDJLinkSettings settings = {})
    {
        // The order is needed: applying the settings creates the listener that the report goes
        // through, and the event must be online for a player to start the server. With
        // rekordbox.running set there is no listener to report to. The server itself has heard of
        // no players yet, so a test that runs for 30 s or more calls serverReports() too.
        apply(enabled(settings));
        api().setEventOnline(true);
        standbyReports({peer(QStringLiteral("CDJ"), 2, QStringLiteral("192.168.1.32"))});
    }
};

} // namespace jukora::cdjlibrary::test
