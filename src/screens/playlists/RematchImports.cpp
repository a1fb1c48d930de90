/*
 * Replaces a server playlist as a chain of awaited steps: check the event's room, upload the
 * records, look up their ids, create the new playlist, delete the old one. An error at one step
 * skips those after it, so the old playlist goes last. A retry that already has its new playlist
 * jumps straight to the deletion, steered by `replacementMadeIn`. Since another event can become
 * active during a wait, the ticket is asked again between the steps.
 */
#include "RematchImports.h"

#include "PlaylistsCalls.h"

#include "librarysources/ImportTracks.h"
#include "librarysources/UploadedTrackIds.h"
#include "live/ActionGuard.h"
#include "model/LocalizedString.h"
#include "model/SettingsStore.h"

#include <QPointer>

namespace jukora::playlists {

using webservice::ApiResult;
using webservice::ApiStatus;

RematchImports::RematchImports(SettingsStore &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
}

QCoro::Task<RematchImportOutcome> RematchImports::replace(RematchImportInput input, PlaylistsCalls &api)
{
    const qint64 playlistId = input.playlist.id;
    // A QCoro task runs at once up to its first suspension, so isRunningFor() is already true when
    // the caller gets the task back.
    m_running.append(playlistId);
    Q_EMIT runningChanged();
    RematchImportOutcome outcome;
    outcome.replacementMadeIn = input.replacementMadeIn;

    const live::EventTicket ticket(m_settings);
    const QPointer<RematchImports> self(this); // goes with the settings
    const QString eventChanged = localizedString(QStringLiteral("rematch_error_event_changed"));
    bool failed = false;
    // The new playlist sits in another event, so neither a second upload nor the deletion may run
    // here. `replacementMadeIn` stays in the outcome, and a try made back in that event can still
    // finish.
    if (outcome.replacementMadeIn && *outcome.replacementMadeIn != ticket.eventId()) {
        outcome.error = eventChanged;
        failed = true;
    }
    if (!failed && !outcome.replacementMadeIn) {
        // The event's track limit holds here too: only songs the event does
        // not hold yet take room (the service updates the others).
        const ApiResult<QList<Track>> held = co_await api.fetchTracksOf(ticket.eventId());
        // With 10 records of which 4 are found among the held tracks, 6 count as new against the
        // limit.
        if (!held)
            outcome.error = held.failure().localizedDescription();
        else if (!ticket.stillActive())
            outcome.error = eventChanged;
        else
            outcome.error = librarysources::eventLimitRefusal(
                input.records.size() - librarysources::uploadedTrackIds(input.records, *held).size(), held->size(), {},
                ticket.eventId(), std::nullopt);
        failed = outcome.error.has_value();
    }
    if (!failed && !outcome.replacementMadeIn) {
        const ApiStatus uploaded = co_await api.uploadTracksOf(ticket.eventId(), input.records);
        if (!uploaded) {
            outcome.error = uploaded.failure().localizedDescription();
        } else if (!ticket.stillActive()) {
            outcome.error = eventChanged;
        } else {
            const ApiResult<QList<Track>> fetched = co_await api.fetchTracksOf(ticket.eventId());
            const QList<qint64> ids
                = fetched ? librarysources::uploadedTrackIds(input.records, *fetched) : QList<qint64>();
            // 12 records with 11 ids found give 1 missing, and no playlist is created.
            const qint64 missing = input.records.size() - ids.size();
            if (!fetched) {
                outcome.error = fetched.failure().localizedDescription();
            } else if (ids.isEmpty()) {
                // The playlist is replaced only by one that holds every track.
                outcome.error = localizedString(QStringLiteral("rematch_error_none_found"));
            } else if (missing > 0) {
                outcome.error = localizedString(QStringLiteral("rematch_error_tracks_missing")).arg(missing);
            } else if (!ticket.stillActive()) {
                outcome.error = eventChanged;
            } else {
                // The new playlist first: when anything fails the old one is still there.
                const ApiStatus created = co_await api.createPlaylist(input.playlist.name, input.playlist.source, ids);
                if (!created) {
                    outcome.error = created.failure().localizedDescription();
                } else {
                    // Noted before the event is checked again: even if that check stops the
                    // deletion, the next try knows not to create a second playlist.
                    outcome.replacementMadeIn = ticket.eventId();
                    if (!ticket.stillActive())
                        outcome.error = eventChanged;
                }
            }
        }
        failed = outcome.error.has_value();
    }
    if (!failed) {
        const ApiStatus deleted = co_await api.deletePlaylist(playlistId);
        // `replacementMadeIn` is still set on this path, so a retry repeats only the deletion.
        if (!deleted) {
            outcome.error = localizedString(QStringLiteral("rematch_error_old_not_deleted"))
                                .arg(deleted.failure().localizedDescription());
        } else {
            outcome.replacementMadeIn.reset();
            outcome.done = true;
        }
    }
    // The object may have gone during a wait; the members and signals below need it, the local
    // outcome does not.
    if (!self)
        co_return outcome;
    // Takes out one entry only, so another replacement of the same playlist stays listed.
    m_running.removeOne(playlistId);
    Q_EMIT runningChanged();
    if (outcome.done)
        Q_EMIT replaced(playlistId);
    co_return outcome;
}

} // namespace jukora::playlists

#include "moc_RematchImports.cpp"
