/*
 * Carries one import through its steps: check the event limit, upload, read the tracks back to
 * learn their ids, make the playlist, then refresh the session's cache. An await may let the event
 * change or the session end, so the event is tested again before the next step, and a failure is
 * reported as text in the outcome.
 */
#include "MatchImports.h"

#include "librarysources/ImportTracks.h"
#include "librarysources/UploadedTrackIds.h"
#include "live/EventSession.h"
#include "model/LocalizedString.h"

#include <QPointer>

#include <functional>

namespace jukora::matchscreens {

MatchImports::MatchImports(live::EventSession &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
}

QCoro::Task<std::optional<QString>> MatchImports::limitRefusal(MatchImportCalls &api, QString eventId,
                                                               qsizetype sending, std::optional<QString> libraryName)
{
    const auto held = co_await api.fetchTracksOf(eventId);
    // A failed read counts as a refusal, so nothing is uploaded while the room left in the event
    // is unknown.
    if (!held)
        co_return held.failure().localizedDescription();
    QList<DJLibrary> libraries;
    if (libraryName) {
        const auto listed = co_await api.fetchLibraries();
        if (!listed)
            co_return listed.failure().localizedDescription();
        libraries = *listed;
    }
    co_return librarysources::eventLimitRefusal(sending, held->tracks.size(), libraries, eventId, libraryName);
}

QCoro::Task<MatchImportOutcome> MatchImports::importResults(MatchImportInput input, MatchImportCalls &api)
{
    // Only the first and last of overlapping imports signal: two at once take the count through 0,
    // 1, 2, 1, 0 and emit at the first and last step.
    if (m_running++ == 0)
        Q_EMIT runningChanged();
    MatchImportOutcome outcome;
    // The calls address the event active at the press: after a switch
    // nothing more goes into the new one, and its track cache stays its own.
    const std::optional<live::EventTicket> ticket = input.ticket;
    // Without a ticket there is no event to switch away from, so the check always passes; the
    // captured ticket is a local that lives until the coroutine ends.
    const std::function<bool()> stillOurs = [&ticket] { return !ticket || ticket->stillActive(); };
    const QString eventId = ticket ? ticket->eventId() : QString();
    const QString stopped = localizedString(QStringLiteral("import_stopped_event_switched"));
    const QPointer<live::EventSession> session(&m_session);
    const QPointer<MatchImports> self(this); // goes with the session

    // The limit against what the event holds now and what a library of the
    // name brings along when it serves other events: nothing is sent past it.
    const std::optional<QString> refusal = co_await limitRefusal(api, eventId, input.records.size(), input.libraryName);
    if (refusal || !stillOurs()) {
        outcome.error = refusal ? *refusal : stopped;
        if (self && --m_running == 0)
            Q_EMIT runningChanged();
        co_return outcome;
    }
    const auto uploaded = co_await api.uploadTracksOf(eventId, input.records, input.libraryName);
    if (!uploaded) {
        outcome.error = uploaded.failure().localizedDescription();
    } else if (!stillOurs()) {
        outcome.error = stopped;
    } else {
        const qint64 imported = uploaded->imported;
        const auto fetched = co_await api.fetchTracksOf(eventId);
        // Finding no ids means no playlist but also no error: the outcome still reports the
        // imported count.
        const QList<qint64> ids
            = fetched ? librarysources::uploadedTrackIds(input.records, fetched->tracks) : QList<qint64>();
        if (!fetched) {
            outcome.error = fetched.failure().localizedDescription();
        } else if (!stillOurs()) {
            outcome.error = stopped;
        } else if (!ids.isEmpty()) {
            const auto created = co_await api.createPlaylist(input.playlistName, input.streamingSource, ids);
            if (created) {
                outcome.playlistId = created->playlist.id;
                if (input.afterPlaylistCreated)
                    co_await input.afterPlaylistCreated(created->playlist.id);
            } else {
                outcome.error = created.failure().localizedDescription();
            }
        }
        // The count is filled in only for an import without error; a switch after the playlist was
        // made is no error and just skips the refresh.
        if (!outcome.error) {
            outcome.imported = imported;
            if (stillOurs()) {
                const auto refreshed = co_await api.fetchTracksOf(eventId);
                // A failed refresh leaves the old cache and the outcome as they are; the event is
                // tested once more because this fetch awaited too.
                if (refreshed && session && stillOurs())
                    session->setCachedTracks(refreshed->tracks);
            }
        }
    }
    // This object may be gone by now, and its count must then be left alone.
    if (self && --m_running == 0)
        Q_EMIT runningChanged();
    co_return outcome;
}

} // namespace jukora::matchscreens

#include "moc_MatchImports.cpp"
