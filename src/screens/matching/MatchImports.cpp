#include "MatchImports.h"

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

QCoro::Task<MatchImportOutcome> MatchImports::importResults(MatchImportInput input, MatchImportCalls &api)
{
    if (m_running++ == 0)
        Q_EMIT runningChanged();
    MatchImportOutcome outcome;
    // The calls address the event active at the press: after a switch
    // nothing more goes into the new one, and its track cache stays its own.
    const std::optional<live::EventTicket> ticket = input.ticket;
    const std::function<bool()> stillOurs = [&ticket] { return !ticket || ticket->stillActive(); };
    const QString eventId = ticket ? ticket->eventId() : QString();
    const QString stopped = localizedString(QStringLiteral("import_stopped_event_switched"));
    const QPointer<live::EventSession> session(&m_session);
    const QPointer<MatchImports> self(this); // goes with the session

    const auto uploaded = co_await api.uploadTracksOf(eventId, input.records, input.libraryName);
    if (!uploaded) {
        outcome.error = uploaded.failure().localizedDescription();
    } else if (!stillOurs()) {
        outcome.error = stopped;
    } else {
        const qint64 imported = uploaded->imported;
        const auto fetched = co_await api.fetchTracksOf(eventId);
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
        if (!outcome.error) {
            outcome.imported = imported;
            if (stillOurs()) {
                const auto refreshed = co_await api.fetchTracksOf(eventId);
                if (refreshed && session && stillOurs())
                    session->setCachedTracks(refreshed->tracks);
            }
        }
    }
    if (self && --m_running == 0)
        Q_EMIT runningChanged();
    co_return outcome;
}

} // namespace jukora::matchscreens

#include "moc_MatchImports.cpp"
