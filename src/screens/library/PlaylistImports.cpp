#include "PlaylistImports.h"

#include "LibraryFormats.h"

#include "librarysources/ImportTracks.h"
#include "librarysources/UploadedTrackIds.h"
#include "live/EventSession.h"
#include "model/LocalizedString.h"

#include <QPair>

namespace jukora::library {

using webservice::ApiResult;
using webservice::ApiStatus;

PlaylistImports::PlaylistImports(live::EventSession &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
}

QCoro::Task<std::optional<qsizetype>> PlaylistImports::refreshEventTracks(LibraryCalls &client, QString eventId,
                                                                          QPointer<live::EventSession> session,
                                                                          std::function<bool()> stillOurs)
{
    // Another event's track cache (which the DJ programs and the players
    // read) is never replaced by this event's tracks.
    if (!stillOurs())
        co_return std::nullopt;
    const ApiResult<QList<Track>> refreshed = co_await client.fetchTracksOf(eventId, std::nullopt);
    if (!refreshed || !stillOurs())
        co_return std::nullopt;
    if (session)
        session->setCachedTracks(*refreshed);
    co_return refreshed->size();
}

QCoro::Task<PlaylistImports::LimitCheck> PlaylistImports::checkTheLimit(LibraryCalls &client, QString eventId,
                                                                        qsizetype sending,
                                                                        std::optional<QString> libraryName)
{
    LimitCheck check;
    const ApiResult<QList<Track>> held = co_await client.fetchTracksOf(eventId, std::nullopt);
    if (!held) {
        check.refusal = held.failure().localizedDescription();
        co_return check;
    }
    check.heldTracks = held->size();
    QList<DJLibrary> libraries;
    if (libraryName) {
        const ApiResult<QList<DJLibrary>> listed = co_await client.fetchLibraries();
        if (!listed) {
            check.refusal = listed.failure().localizedDescription();
            co_return check;
        }
        libraries = *listed;
    }
    check.refusal = librarysources::eventLimitRefusal(sending, held->size(), libraries, eventId, libraryName);
    co_return check;
}

void PlaylistImports::began()
{
    if (m_running++ == 0)
        Q_EMIT runningChanged();
    m_unshown.reset();
}

void PlaylistImports::ended(const PlaylistImportOutcome &outcome)
{
    m_unshown = outcome;
    if (--m_running == 0)
        Q_EMIT runningChanged();
    Q_EMIT finished();
}

QCoro::Task<PlaylistImportOutcome> PlaylistImports::importToLibrary(LibraryImportInput input, LibraryCalls &client)
{
    began();
    const QPointer<live::EventSession> session(&m_session);
    const QPointer<PlaylistImports> self(this); // goes with the session
    // The calls address the event active at the press.
    const std::optional<live::EventTicket> ticket = input.ticket;
    const std::function<bool()> stillOurs = [&ticket] { return !ticket || ticket->stillActive(); };
    const QString eventId = ticket ? ticket->eventId() : QString();

    PlaylistImportOutcome outcome;
    // The limit against what the event holds now (the screen's count may be
    // from before another screen's import) and what a library of that name
    // brings along when it serves other events; nothing is sent past it.
    const LimitCheck check = co_await checkTheLimit(client, eventId, input.tracks.size(), input.libraryName);
    outcome.heldTracks = check.heldTracks;
    if (check.refusal || !stillOurs()) {
        outcome.errors
            = check.refusal ? *check.refusal : localizedString(QStringLiteral("import_stopped_event_switched"));
        if (self)
            ended(outcome);
        co_return outcome;
    }
    const ApiResult<ImportTracksResponse> uploaded
        = co_await client.uploadTracksOf(eventId, input.tracks, input.libraryName, std::nullopt);
    if (!uploaded) {
        outcome.errors = uploaded.failure().localizedDescription();
    } else {
        outcome.result = localizedCount(QStringLiteral("import_tracks_imported"), uploaded->imported);
        // The counter is what the event holds now: tracks the library already
        // had were updated, not added. Without that answer it rises by the
        // count the service took.
        outcome.heldTracks = co_await refreshEventTracks(client, eventId, session, stillOurs);
        if (!outcome.heldTracks)
            outcome.addedTracks = uploaded->imported;
    }
    if (self)
        ended(outcome);
    co_return outcome;
}

QCoro::Task<PlaylistImportOutcome> PlaylistImports::importAsPlaylists(PlaylistImportInput input, LibraryCalls &client)
{
    began();
    const QPointer<live::EventSession> session(&m_session);
    const QPointer<PlaylistImports> self(this); // goes with the session
    // No library is named: the tracks go into the event's library (the one
    // an import into a library made), so the same songs are not held twice.
    const std::optional<QString> libraryName;
    // The calls address the event active at the press: once another one is
    // active, the playlists left are not uploaded into it.
    const std::optional<live::EventTicket> ticket = input.ticket;
    const std::function<bool()> stillOurs = [&ticket] { return !ticket || ticket->stillActive(); };
    const QString eventId = ticket ? ticket->eventId() : QString();

    QList<QPair<QString, QString>> failures;
    qint64 created = 0;
    bool stopped = false;
    for (const RekordboxPlaylist &playlist : std::as_const(input.playlists)) {
        if (input.streaming)
            continue;
        if (!stillOurs()) {
            stopped = true;
            break;
        }
        SourceResult<QList<RekordboxTrack>> loaded = co_await input.loadTracks(playlist.id);
        if (const QString *error = std::get_if<QString>(&loaded)) {
            failures.append({playlist.name, *error});
            continue;
        }
        QList<RekordboxTrack> tracks = std::get<QList<RekordboxTrack>>(std::move(loaded));
        if (tracks.isEmpty()) {
            failures.append({playlist.name, localizedString(QStringLiteral("import_playlist_empty"))});
            continue;
        }
        if (tracks.size() > kPlaylistTrackLimit)
            tracks.resize(kPlaylistTrackLimit);
        QList<TrackInput> inputs;
        inputs.reserve(tracks.size());
        for (const RekordboxTrack &track : std::as_const(tracks))
            inputs.append(librarysources::makeTrackInput(track, input.source));
        if (!stillOurs()) {
            stopped = true;
            break;
        }
        // The event's track limit holds here too: only songs the event does
        // not hold yet take room (the service updates the others).
        const ApiResult<QList<Track>> held = co_await client.fetchTracksOf(eventId, std::nullopt);
        if (!held) {
            failures.append({playlist.name, held.failure().localizedDescription()});
            continue;
        }
        const qsizetype known
            = librarysources::uploadedTrackIds(inputs, *held, librarysources::SourceIdMatch::sameSource).size();
        if (const std::optional<QString> refusal
            = librarysources::eventLimitRefusal(inputs.size() - known, held->size(), {}, eventId, std::nullopt)) {
            failures.append({playlist.name, *refusal});
            continue;
        }
        if (!stillOurs()) {
            stopped = true;
            break;
        }
        const ApiResult<ImportTracksResponse> uploaded
            = co_await client.uploadTracksOf(eventId, inputs, libraryName, playlist.name);
        if (!uploaded) {
            failures.append({playlist.name, uploaded.failure().localizedDescription()});
            continue;
        }
        if (!stillOurs()) {
            stopped = true;
            break;
        }
        const ApiResult<QList<Track>> eventTracks = co_await client.fetchTracksOf(eventId, std::nullopt);
        if (!eventTracks) {
            failures.append({playlist.name, eventTracks.failure().localizedDescription()});
            continue;
        }
        const QList<qint64> matched
            = librarysources::uploadedTrackIds(inputs, *eventTracks, librarysources::SourceIdMatch::sameSource);
        if (matched.isEmpty()) {
            failures.append({playlist.name, localizedString(QStringLiteral("import_no_tracks_matched"))});
            continue;
        }
        if (!stillOurs()) {
            stopped = true;
            break;
        }
        const ApiStatus made = co_await client.createPlaylist(playlist.name, input.source, playlist.id, matched);
        if (!made) {
            failures.append({playlist.name, made.failure().localizedDescription()});
            continue;
        }
        ++created;
    }
    PlaylistImportOutcome outcome;
    if (failures.isEmpty() || created >= 1) {
        outcome.result
            = formatText(QStringLiteral("import_playlists_imported"),
                         {QString::number(created),
                          created == 1 ? QString() : localizedString(QStringLiteral("import_playlists_suffix"))});
    }
    QStringList lines;
    if (stopped)
        lines.append(localizedString(QStringLiteral("import_stopped_event_switched")));
    for (const auto &[name, message] : std::as_const(failures))
        lines.append(name + QStringLiteral(": ") + message);
    if (!lines.isEmpty())
        outcome.errors = lines.join(u'\n');
    outcome.heldTracks = co_await refreshEventTracks(client, eventId, session, stillOurs);
    if (self)
        ended(outcome);
    co_return outcome;
}

} // namespace jukora::library

#include "moc_PlaylistImports.cpp"
