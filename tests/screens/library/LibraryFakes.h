/*
 * Stands in for the web service and the DJ software on disk, so that the library screens can be
 * tested without either. A call notes itself, takes its answer from a handler or list that the
 * test has set, waits if a delay is given, and then returns that answer. Both fakes inherit the
 * waiting, and each has its own clock pointer and delays. Tests set the answers before the screen
 * asks, then read the notes. The functions at the end build tracks and playlists with just the
 * fields the tests need.
 */
#pragma once

// Fakes of the library screens' web-service calls and local sources, whose
// replies can wait on the test clock; the screens take small live objects of
// fakes (ScreenRig).

#include "ScreenRig.h"

#include "LibraryCalls.h"

#include "live/SchedulerDelay.h"

#include <QStringList>

namespace jukora::library::test {

using namespace jukora::live::test;
using webservice::ApiResult;
using webservice::ApiStatus;
using webservice::Done;

// Waits for the delay given to the call (the first of `delays`, else
// `replyDelay`) on the test clock.
struct FakeReplies {
    // Not owned. While it is null no reply waits, whatever delays are set.
    ManualScheduler *clock = nullptr;
    std::chrono::milliseconds replyDelay {0};
    // Used up in call order. With replyDelay 5 and delays {50, 0}, the first reply waits 50 ms,
    // the second not at all and the third 5 ms. A long entry before a short one lets a later call
    // answer first.
    QList<std::chrono::milliseconds> delays;

    QCoro::Task<> reply()
    {
        std::chrono::milliseconds delay = replyDelay;
        // The entry is taken before the clock is looked at, so the list moves on by one per reply
        // even when nothing waits.
        if (!delays.isEmpty())
            delay = delays.takeFirst();
        // Ends without suspending: QCoro tasks start at once, so an undelayed call has its answer
        // by the time it returns to the caller.
        if (!clock || delay.count() <= 0)
            co_return;
        co_await live::SchedulerDelay(*clock, delay);
    }
};

// Notes every call ("uploadTracks lib=House playlist=-") and answers with
// what its handler returns.
class FakeLibraryCalls : public LibraryCalls, public FakeReplies {
public:
    QStringList calls;
    // Calls without an event add nothing here, so the positions do not match those in `calls`.
    QStringList calledEvents; // the event each call that names one addressed
    QStringList deletedIn;    // the event each source deletion addressed
    // Filled before the handler runs, so an upload answered with a failure is listed too.
    QList<QList<TrackInput>> uploads;
    QList<QList<qint64>> playlistTrackIds;

    // The handlers run during the call itself, before the wait. Replace one to change an answer,
    // but never with an empty function: calling that throws std::bad_function_call.
    std::function<ApiResult<QList<Track>>(std::optional<QString>)> eventTracks = [](std::optional<QString>) {
        return QList<Track>();
    };
    // Reports the whole upload as imported: three tracks give imported = 3.
    std::function<ApiResult<ImportTracksResponse>(const QList<TrackInput> &)> upload = [](const QList<TrackInput> &t) {
        ImportTracksResponse r;
        r.imported = t.size();
        return ApiResult<ImportTracksResponse>(r);
    };
    // Gets the playlist's name, so one playlist of several can be made to fail.
    std::function<ApiStatus(QString)> create = [](QString) { return ApiStatus(Done {}); };
    std::function<ApiResult<QList<DJLibrary>>()> libraries = [] { return QList<DJLibrary>(); };
    std::function<ApiResult<QList<Track>>(qint64)> libraryTracks = [](qint64) { return QList<Track>(); };
    std::function<ApiStatus()> rename = [] { return ApiStatus(Done {}); };
    std::function<ApiStatus()> removeLibrary = [] { return ApiStatus(Done {}); };
    std::function<ApiStatus()> removeSource = [] { return ApiStatus(Done {}); };
    std::function<ApiStatus()> hide = [] { return ApiStatus(Done {}); };
    std::function<ApiResult<EventPreferences>()> preferences = [] { return ApiResult<EventPreferences>(EventPreferences()); };

    QCoro::Task<ApiResult<QList<Track>>> fetchTracksOf(QString eventId, std::optional<QString> source) override
    {
        calledEvents << eventId;
        // "-" marks a source that was not given; an empty one leaves nothing after the space.
        calls << QStringLiteral("fetchTracks %1").arg(source.value_or(QStringLiteral("-")));
        // Taken before the wait, so the reply carries the state at the time of the call. A handler
        // changed while the reply is pending affects later calls only.
        auto answer = eventTracks(source);
        co_await reply();
        co_return answer;
    }
    QCoro::Task<ApiResult<ImportTracksResponse>> uploadTracksOf(QString eventId, QList<TrackInput> tracks,
                                                                std::optional<QString> libraryName,
                                                                std::optional<QString> playlistName) override
    {
        calledEvents << eventId;
        // Both names are filled in by one arg() call, so a "%2" inside the library name is not
        // replaced by the playlist name.
        calls << QStringLiteral("uploadTracks lib=%1 playlist=%2")
                     .arg(libraryName.value_or(QStringLiteral("-")), playlistName.value_or(QStringLiteral("-")));
        uploads << tracks;
        auto answer = upload(tracks);
        co_await reply();
        co_return answer;
    }
    QCoro::Task<ApiStatus> createPlaylist(QString name, QString source, QString sourcePlaylistId, QList<qint64> ids) override
    {
        calls << QStringLiteral("createPlaylist %1 %2 %3").arg(name, source, sourcePlaylistId);
        playlistTrackIds << ids;
        auto answer = create(name);
        co_await reply();
        co_return answer;
    }
    QCoro::Task<ApiResult<QList<DJLibrary>>> fetchLibraries() override
    {
        calls << QStringLiteral("fetchLibraries");
        auto answer = libraries();
        co_await reply();
        co_return answer;
    }
    QCoro::Task<ApiResult<QList<Track>>> fetchLibraryTracks(qint64 id) override
    {
        calls << QStringLiteral("fetchLibraryTracks %1").arg(id);
        auto answer = libraryTracks(id);
        co_await reply();
        co_return answer;
    }
    QCoro::Task<ApiStatus> renameLibrary(qint64 id, QString name) override
    {
        // The id goes in first: it is all digits, so it cannot bring in a place marker that the
        // name would then fill.
        calls << QStringLiteral("renameLibrary %1 %2").arg(id).arg(name);
        auto answer = rename();
        co_await reply();
        co_return answer;
    }
    QCoro::Task<ApiStatus> deleteLibrary(qint64 id) override
    {
        calls << QStringLiteral("deleteLibrary %1").arg(id);
        auto answer = removeLibrary();
        co_await reply();
        co_return answer;
    }
    QCoro::Task<ApiStatus> deleteTracksOf(QString eventId, QString source) override
    {
        calledEvents << eventId;
        // The event is in calledEvents as well; this list lets a test check deletions apart from
        // other calls.
        deletedIn << eventId;
        calls << QStringLiteral("deleteTracks %1").arg(source);
        auto answer = removeSource();
        co_await reply();
        co_return answer;
    }
    QCoro::Task<ApiStatus> setTrackHiddenOf(QString eventId, qint64 id, bool hidden) override
    {
        calledEvents << eventId;
        // The flag is written as a number: hiding track 5 notes "setTrackHidden 5 1".
        calls << QStringLiteral("setTrackHidden %1 %2").arg(id).arg(hidden);
        auto answer = hide();
        co_await reply();
        co_return answer;
    }
    QCoro::Task<ApiResult<EventPreferences>> fetchPreferencesOf(QString eventId) override
    {
        calledEvents << eventId;
        calls << QStringLiteral("fetchPreferences");
        auto answer = preferences();
        co_await reply();
        co_return answer;
    }
};

// rekordbox and the music library as lists set by the test; rekordbox
// replies can wait on the clock.
class FakeLocalSources : public LocalSources, public FakeReplies {
public:
    // Left unset, no database is found, and the import screen shows its error panel for rekordbox.
    std::optional<QString> masterDatabase;
    std::optional<QString> appSupport;
    QList<RekordboxPlaylist> rekordboxLists;
    // Keyed by playlist id. An id without an entry gives an empty list, not a failure.
    QHash<QString, QList<RekordboxTrack>> rekordboxTrackLists;
    // While set, both rekordbox calls fail with this text and the lists above are not returned.
    std::optional<QString> rekordboxFailure;
    // Affects connecting only; the music library's playlists and tracks are still answered.
    std::optional<QString> musicLibraryFailure;
    QList<RekordboxPlaylist> musicPlaylists;
    QHash<QString, QList<RekordboxTrack>> musicTracks;
    QString musicPath;
    // Counts runs started, including one still waiting on enrichClock.
    int enrichments = 0;
    // Separate from `clock`, so an enrichment can be held open while rekordbox replies come at
    // once. When null, the run ends within the call.
    ManualScheduler *enrichClock = nullptr;
    QHash<qint64, QString> artwork;

    std::optional<QString> findMasterDatabase() override { return masterDatabase; }
    std::optional<QString> findAppSupportPath() override { return appSupport; }
    // Answers are copied first: `co_return member;` would move the member out.
    QCoro::Task<SourceResult<QList<RekordboxPlaylist>>> rekordboxPlaylists(QString, QString) override
    {
        const QList<RekordboxPlaylist> answer = rekordboxLists;
        // Fixed together with the list before the wait, so a failure set meanwhile does not reach
        // this reply.
        const std::optional<QString> failure = rekordboxFailure;
        co_await reply();
        if (failure)
            co_return *failure;
        co_return answer;
    }
    QCoro::Task<SourceResult<QList<RekordboxTrack>>> rekordboxTracks(QString, QString, QString id) override
    {
        const QList<RekordboxTrack> answer = rekordboxTrackLists.value(id);
        const std::optional<QString> failure = rekordboxFailure;
        co_await reply();
        if (failure)
            co_return *failure;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> connectMusicLibrary() override
    {
        // Never waits and takes no entry from `delays`, which are left for the rekordbox replies.
        const std::optional<QString> failure = musicLibraryFailure;
        co_return failure;
    }
    QList<RekordboxPlaylist> musicLibraryPlaylists() override { return musicPlaylists; }
    QList<RekordboxTrack> musicLibraryTracks(const QString &id) override { return musicTracks.value(id); }
    QString musicLibraryPath() override { return musicPath; }
    void setMusicLibraryPath(const QString &path) override { musicPath = path; }
    QCoro::Task<void> enrichAllLibraries() override
    {
        ++enrichments;
        if (enrichClock)
            co_await live::SchedulerDelay(*enrichClock, std::chrono::milliseconds(100));
    }
    std::optional<QString> cachedArtworkUrl(const Track &track) override
    {
        // Asks contains() first because value() gives an empty string for an unknown id, which
        // would pass for an address.
        return artwork.contains(track.id) ? std::optional<QString>(artwork.value(track.id)) : std::nullopt;
    }
};

// contentId also serves as the folder path; without it both stay unset.
inline RekordboxTrack localTrack(const QString &title, const QString &artist, std::optional<QString> contentId = {})
{
    RekordboxTrack t;
    t.title = title;
    t.artist = artist;
    t.contentId = contentId;
    t.folderPath = contentId;
    return t;
}

// The count is only what the playlist claims and need not match the tracks a fake returns for it.
// Nesting goes by the parent's id: a node with parent "f" belongs to the folder whose id is "f".
inline RekordboxPlaylist playlistNode(const QString &id, const QString &name, qint64 count,
                                      std::optional<QString> parent = {}, bool folder = false,
                                      std::optional<qint64> sequence = {})
{
    RekordboxPlaylist p;
    p.id = id;
    p.name = name;
    p.trackCount = count;
    p.parentId = parent;
    p.isFolder = folder;
    p.sequence = sequence;
    return p;
}

// Sets just these fields; tests add others, such as hidden or bpm, to the returned track.
inline Track serverTrack(qint64 id, const QString &title, const QString &artist, const QString &source = {},
                         const QString &sourceId = {})
{
    Track t;
    t.id = id;
    t.title = title;
    t.artist = artist;
    t.source = source;
    t.sourceId = sourceId;
    return t;
}

} // namespace jukora::library::test
