#include "RequestRowActions.h"

#include "ConsoleSupport.h"
#include "live/AppStore.h"
#include "platform/Clipboard.h"

namespace jukora::console {

RequestRowActions::RequestRowActions(QObject *parent)
    : QObject(parent)
{
}

live::AppStore *RequestRowActions::store() const
{
    return m_store;
}

void RequestRowActions::setStore(live::AppStore *store)
{
    if (m_store == store)
        return;
    QObject::disconnect(m_errorConnection);
    m_store = store;
    if (m_store)
        m_errorConnection = connect(m_store, &live::AppStore::requestActionErrorsChanged, this,
                                    &RequestRowActions::updateErrorText);
    emit storeChanged();
    updateErrorText();
}

void RequestRowActions::updateErrorText()
{
    const QString text = m_store ? m_store->requestActionError(m_request.id).value_or(QString()) : QString();
    if (m_errorText == text)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

void RequestRowActions::setRequest(const MusicRequest &request)
{
    if (m_request == request)
        return;
    m_request = request;
    emit requestChanged();
    updateErrorText();
}

void RequestRowActions::setRequestValue(const QVariant &value)
{
    if (value.canConvert<MusicRequest>())
        setRequest(value.value<MusicRequest>());
}

void RequestRowActions::confirm()
{
    if (m_store)
        m_store->confirmRequest(m_request);
}

void RequestRowActions::decline()
{
    if (m_store)
        m_store->declineRequest(m_request);
}

void RequestRowActions::markPlayed()
{
    if (m_store)
        m_store->markRequestPlayed(m_request.id);
}

void RequestRowActions::loadToDeck(int deck)
{
    if (!m_store || deck < 1 || deck > 4)
        return;
    m_store->djManager().loadTrackToDeck(m_request, deck, m_store->cachedTracks(), m_store->settings());
}

void RequestRowActions::copySearchText()
{
    platform::copyTextToClipboard(searchText(m_request));
}

} // namespace jukora::console

#include "moc_RequestRowActions.cpp"
