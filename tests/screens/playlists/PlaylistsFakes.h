/*
 * Stands in for the web service, the rematch's libraries and the export targets, so that tests run
 * without network or DJ programs. The call and target fakes write each request as a line of text
 * into `calls` and answer from fields the test has set. Replies can wait on a ManualScheduler:
 * with a clock and a delay above zero the coroutine stays suspended until the test advances the
 * clock, otherwise it goes on at once. Tests therefore set the clock, delays and failures before
 * they start the action. The makers at the end build records with just the fields the rules look
 * at.
 */
#pragma once

// Fakes of the playlists screen's web-service calls and export targets, with
// replies that can wait on the test clock, and small record makers.

#include "ScreenRig.h"

#include "PlaylistExportTargets.h"
#include "PlaylistsCalls.h"
#include "RematchSheet.h"

#include "live/SchedulerDelay.h"

#include <QStringList>

namespace jukora::playlists::test {

using namespace jukora::live::test;
using webservice::ApiResult;
using webservice::ApiStatus;
using webservice::Done;

// Notes every call; each reply waits on the test clock for the delay given
// for it (in call order), else `replyDelay`.
class FakePlaylistsCalls : public PlaylistsCalls {
public:
    // One line per call, starting with a verb and followed by its arguments, as in "delete 5".
    QStringList calls;
    // Not owned; it must outlive every reply still waiting on it. Null means that replies don't
    // wait.
    ManualScheduler *clock = nullptr;
    std::chrono::milliseconds replyDelay {0};
    // Used up from the front, one per reply. With {30 ms} and a replyDelay of 10 ms the first
    // reply takes 30 ms and all later ones 10, which lets a test have replies arrive out of order.
    QList<std::chrono::milliseconds> delays;

    QList<ServerPlaylist> playlists; // what a fetch answers, as it stands when the call is made
    QList<Track> eventTracks;
    // Asked once per call with the verb alone, such as "delete", and decides between success and
    // failure. The default lets everything succeed.
    std::function<ApiStatus(const QString &call)> fail = [](const QString &) { return ApiStatus(Done {}); };
    QList<QList<TrackInput>> uploads;
    // The track ids of each createPlaylist call; the line in `calls` has only their number.
    QList<QList<qint64>> created;
    QStringList hiddenIn; // the event each hide or show named

    // Answer and status are both taken before the wait. A test can change `playlists` while the
    // reply is pending, and the old state still arrives, as with a slow server.
    QCoro::Task<ApiResult<QList<ServerPlaylist>>> fetchPlaylistsWithTracks() override
    {
        calls << QStringLiteral("fetch");
        const QList<ServerPlaylist> answer = playlists;
        const ApiStatus status = fail(QStringLiteral("fetch"));
        co_await reply();
        if (!status)
            co_return status.failure();
        co_return answer;
    }
    QCoro::Task<ApiStatus> deletePlaylist(qint64 id) override
    {
        co_return co_await plain(QStringLiteral("delete %1").arg(id));
    }
    // The ids are written in the order given, for example "reorder 1 [30,10,20]", so a test can
    // check the order that was sent.
    QCoro::Task<ApiStatus> reorderPlaylist(qint64 id, QList<qint64> ids) override
    {
        QStringList texts;
        for (qint64 trackId : ids)
            texts << QString::number(trackId);
        co_return co_await plain(QStringLiteral("reorder %1 [%2]").arg(id).arg(texts.join(QLatin1Char(','))));
    }
    // The event id goes to `hiddenIn` and not into the text of the call.
    QCoro::Task<ApiStatus> setTrackHiddenOf(QString eventId, qint64 trackId, bool hidden) override
    {
        hiddenIn << eventId;
        co_return co_await plain(QStringLiteral("hide %1 %2").arg(trackId).arg(hidden ? QStringLiteral("true") : QStringLiteral("false")));
    }
    // The event id is ignored; the full tracks go to `uploads`, the text holds just their number.
    QCoro::Task<ApiStatus> uploadTracksOf(QString, QList<TrackInput> tracks) override
    {
        uploads << tracks;
        co_return co_await plain(QStringLiteral("upload %1").arg(tracks.size()));
    }
    // The noted line includes the event id, but `fail` is asked with plain "tracks". As in the
    // playlist fetch, the answer is fixed before the wait.
    QCoro::Task<ApiResult<QList<Track>>> fetchTracksOf(QString eventId) override
    {
        calls << QStringLiteral("tracks ") + eventId;
        const QList<Track> answer = eventTracks;
        const ApiStatus status = fail(QStringLiteral("tracks"));
        co_await reply();
        if (!status)
            co_return status.failure();
        co_return answer;
    }
    QCoro::Task<ApiStatus> createPlaylist(QString name, QString source, QList<qint64> ids) override
    {
        created << ids;
        co_return co_await plain(QStringLiteral("create %1 %2 %3").arg(name, source).arg(ids.size()));
    }

private:
    // Common path of the calls that return only a status. The text is taken by value because the
    // coroutine may still be suspended after the caller's string is gone.
    QCoro::Task<ApiStatus> plain(QString call)
    {
        calls << call;
        // The part before the first blank is the verb: "hide 3 true" asks for "hide".
        const ApiStatus status = fail(call.section(QLatin1Char(' '), 0, 0));
        co_await reply();
        co_return status;
    }
    QCoro::Task<> reply()
    {
        std::chrono::milliseconds delay = replyDelay;
        // An entry is taken even if no clock is set, so the list stays in step with the calls.
        if (!delays.isEmpty())
            delay = delays.takeFirst();
        if (!clock || delay.count() <= 0)
            co_return;
        // Suspends until the test has advanced the clock by this delay.
        co_await live::SchedulerDelay(*clock, delay);
    }
};

// A server error with status 500 and the given message, ready to be returned from `fail`.
inline ApiStatus failWith(const QString &message)
{
    return webservice::APIError::serverMessage(500, message);
}

// The library a rematch reads, as the test gives it.
class FakeRematchLibraries final : public RematchLibraries {
public:
    using Read = std::function<QCoro::Task<RematchLibrary>(DJMatchSource, AppSettings)>;
    explicit FakeRematchLibraries(Read read)
        : m_read(std::move(read))
    {
    }
    QCoro::Task<RematchLibrary> load(DJMatchSource source, AppSettings settings) override
    {
        // Hands on the task of the stored function without awaiting it. If that function is a
        // coroutine lambda, its captures live inside m_read, so this object has to outlive the
        // load.
        return m_read(source, std::move(settings));
    }

private:
    Read m_read;
};

// Export targets that note their calls; one may be made to fail, the
// awaited ones may wait on the test clock.
class FakeExportTargets : public PlaylistExportTargets {
public:
    bool rekordboxRunning = false;
    bool spotifyLoggedIn = true;
    QStringList calls;
    // Compared with the raw value of the target, for example "serato"; empty lets every export
    // succeed.
    QString throwingTarget; // a raw value: that export fails outright
    ManualScheduler *clock = nullptr;
    std::chrono::milliseconds delay {0};

    bool isRekordboxRunning() const override { return rekordboxRunning; }
    bool isSpotifyLoggedIn() const override { return spotifyLoggedIn; }

    // This export and the Serato one are plain functions: they note the call and answer at once,
    // whatever `delay` says.
    djsoftware::DJResult<djsoftware::ExportResult> exportToVirtualDJ(const QList<Track> &tracks, const QString &name,
                                                                     const std::optional<QString> &folder,
                                                                     const QString &home) override
    {
        calls << QStringLiteral("virtualdj %1 %2 %3").arg(name, folder.value_or(QStringLiteral("<none>")), home);
        return answer(djsoftware::DJSoftwareType::virtualDJ, tracks);
    }
    djsoftware::DJResult<djsoftware::ExportResult> exportToSerato(const QList<Track> &tracks, const QString &name,
                                                                  const std::optional<QString> &parent,
                                                                  const QString &folder) override
    {
        calls << QStringLiteral("serato %1 %2 %3").arg(name, parent.value_or(QStringLiteral("<none>")), folder);
        return answer(djsoftware::DJSoftwareType::serato, tracks);
    }
    // Parameters are taken by value since the coroutine can outlive the call. The call is noted
    // before the wait and the answer made after it, so a throwingTarget set in between still takes
    // effect.
    QCoro::Task<djsoftware::DJResult<djsoftware::ExportResult>> exportToRekordbox(QList<Track> tracks, QString name,
                                                                                  QString db, QString support) override
    {
        calls << QStringLiteral("rekordbox %1 %2 %3").arg(name, db, support);
        co_await wait();
        co_return answer(djsoftware::DJSoftwareType::rekordbox, tracks);
    }
    QCoro::Task<djsoftware::DJResult<djsoftware::ExportResult>> exportToSpotify(QList<Track> tracks, QString name) override
    {
        calls << QStringLiteral("spotify ") + name;
        co_await wait();
        co_return answer(djsoftware::DJSoftwareType::spotify, tracks);
    }
    QCoro::Task<djsoftware::DJResult<djsoftware::ExportResult>> exportToAppleMusic(QList<Track> tracks,
                                                                                   QString name) override
    {
        calls << QStringLiteral("applemusic ") + name;
        co_await wait();
        co_return answer(djsoftware::DJSoftwareType::appleMusic, tracks);
    }

private:
    // Success reports all tracks as exported and none as skipped, whether they have a file or not;
    // the counts say nothing about the real export rules.
    djsoftware::DJResult<djsoftware::ExportResult> answer(djsoftware::DJSoftwareType target, const QList<Track> &tracks)
    {
        if (djsoftware::rawValue(target) == throwingTarget)
            return djsoftware::DJBridgeError::other(QStringLiteral("Datenträger voll"));
        return djsoftware::ExportResult {target, tracks.size(), 0, std::nullopt};
    }
    // Without a clock or with a delay of zero the export finishes without suspending.
    QCoro::Task<> wait()
    {
        if (clock && delay.count() > 0)
            co_await live::SchedulerDelay(*clock, delay);
    }
};

// Source, path and position are left unset, so the rules treat such a track as one without a file.
inline Track makeTrack(qint64 id, const QString &title, const QString &artist = QStringLiteral("Artist"))
{
    Track t;
    t.id = id;
    t.title = title;
    t.artist = artist;
    return t;
}

// A track with a file here (a Serato source id counts without a file check).
inline Track fileTrack(qint64 id, const QString &title)
{
    // The path sits in the source id, as in "/music/one.mp3" for the title "one"; folderPath stays
    // empty and no file is created.
    Track t = makeTrack(id, title);
    t.source = QStringLiteral("serato");
    t.sourceId = QStringLiteral("/music/") + title + QStringLiteral(".mp3");
    return t;
}

// Passing nullopt stands for a playlist whose tracks were not delivered, while the default is a
// delivered but empty list.
inline ServerPlaylist makePlaylist(qint64 id, const QString &name, const QString &source,
                                   std::optional<QList<Track>> tracks = QList<Track>())
{
    ServerPlaylist p;
    p.id = id;
    p.name = name;
    p.source = source;
    p.tracks = tracks;
    // The count follows the tracks and is 0 without them; a test that needs a differing stored
    // count sets it afterwards.
    p.trackCount = tracks ? tracks->size() : 0;
    return p;
}

} // namespace jukora::playlists::test
