/*
 * Runs one profile save as a coroutine: the record goes to the service first, then a new logo
 * under the id that came back. The awaiting editor gets the outcome, while the signals tell other
 * listeners that work started or ended.
 */
#include "ProfileActions.h"

#include "ProfilesCalls.h"

#include <QPointer>

namespace jukora::profiles {

using webservice::APIError;
using webservice::ApiResult;

ProfileActions::ProfileActions(QObject *parent) : QObject(parent)
{
}

QCoro::Task<ProfileSaveOutcome> ProfileActions::save(ProfileSaveInput input, ProfilesCalls &api)
{
    // The awaits may outlast this object, so members are touched afterwards only through the
    // guard; input and outcome live in the coroutine's frame.
    QPointer<ProfileActions> self(this);
    // Saves are counted: with two overlapping, only 0 to 1 and 1 to 0 signal a change.
    if (m_running++ == 0)
        Q_EMIT runningChanged();
    ProfileSaveOutcome outcome;
    ApiResult<DJProfileEntry> stored = APIError::unknownError();
    if (input.update)
        stored = co_await api.updateProfile(input.record);
    else
        stored = co_await api.createProfile(input.record);
    if (!stored) {
        outcome.error = stored.failure().localizedDescription();
    } else {
        // The record exists on the service now: its new logo goes to it
        // whatever became of the screen meanwhile.
        outcome.stored = *stored;
        if (!input.logoData.isEmpty()) {
            const ApiResult<QString> uploaded = co_await api.uploadProfileLogo(outcome.stored->id, input.logoData);
            if (uploaded)
                outcome.stored->logoUrl = *uploaded;
            else
                outcome.error = uploaded.failure().localizedDescription();
        }
        outcome.done = outcome.error.isEmpty();
    }
    if (self) {
        if (--m_running == 0)
            Q_EMIT runningChanged();
        Q_EMIT finished();
    }
    co_return outcome;
}

} // namespace jukora::profiles

#include "moc_ProfileActions.cpp"
