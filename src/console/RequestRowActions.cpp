/*
 * Carries a row's button presses to the objects QML hands in, and mirrors the desk's error state
 * for the row's request. Confirm, decline and played go to the request desk and deck loading to
 * the DJ manager; without that object a press does nothing. updateErrorText() runs after a change
 * of the desk, the request or the desk's errors.
 */
#include "RequestRowActions.h"

#include "ConsoleRules.h"
#include "live/DJSoftwareManagerApi.h"
#include "platform/Clipboard.h"

namespace jukora::console {

RequestRowActions::RequestRowActions(QObject *parent)
    : QObject(parent)
{
}

void RequestRowActions::setRequests(live::RequestDesk *requests)
{
    if (!m_requests.reset(requests))
        return;
    m_requests.connect(&live::RequestDesk::requestActionErrorsChanged, &RequestRowActions::updateErrorText);
    Q_EMIT requestsChanged();
    updateErrorText();
}

void RequestRowActions::setSession(live::EventSession *session)
{
    if (m_session.reset(session))
        Q_EMIT sessionChanged();
}

void RequestRowActions::setDeck(live::DeckHandOff *deck)
{
    if (m_deck.reset(deck))
        Q_EMIT deckChanged();
}

void RequestRowActions::setSettings(SettingsStore *settings)
{
    if (m_settings.reset(settings))
        Q_EMIT settingsChanged();
}

void RequestRowActions::updateErrorText()
{
    const QString text = m_requests ? m_requests->requestActionError(m_request.id).value_or(QString()) : QString();
    const bool unsure = m_requests && m_requests->requestOutcomeUnsure(m_request.id);
    // Text and flag share one signal; comparing both first keeps errors of other requests from
    // stirring this row.
    if (m_errorText == text && m_errorIsUnsure == unsure)
        return;
    m_errorText = text;
    m_errorIsUnsure = unsure;
    Q_EMIT errorTextChanged();
}

void RequestRowActions::setRequest(const MusicRequest &request)
{
    if (m_request == request)
        return;
    m_request = request;
    Q_EMIT requestChanged();
    // Errors are kept by request id, so a row given another request must look its error up again.
    updateErrorText();
}

void RequestRowActions::setRequestValue(const QVariant &value)
{
    if (value.canConvert<MusicRequest>())
        setRequest(value.value<MusicRequest>());
}

void RequestRowActions::confirm()
{
    if (m_requests)
        m_requests->confirmRequest(m_request);
}

void RequestRowActions::decline()
{
    if (m_requests)
        m_requests->declineRequest(m_request);
}

void RequestRowActions::markPlayed()
{
    if (m_requests)
        m_requests->markRequestPlayed(m_request.id);
}

void RequestRowActions::loadToDeck(int deck)
{
    if (!m_deck || deck < 1 || deck > 4)
        return;
    // Without a session or settings the load still goes ahead, with an empty track list or the
    // default settings.
    m_deck->djManager().loadTrackToDeck(m_request, deck, m_session ? m_session->cachedTracks() : QList<Track>(),
                                        m_settings ? m_settings->current() : AppSettings::defaults());
}

void RequestRowActions::copySearchText()
{
    platform::copyTextToClipboard(searchText(m_request));
}

} // namespace jukora::console

#include "moc_RequestRowActions.cpp"
