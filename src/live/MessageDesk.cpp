// MessageDesk: the guests' messages and the DJ's replies.

#include "live/MessageDesk.h"

#include "live/EventServiceApi.h"
#include "live/MessageStore.h"

#include "model/SettingsStore.h"

namespace jukora::live {

MessageDesk::MessageDesk(EventServiceApi &api, SettingsStore &settings, MessageStore &messageStore, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_settings(settings)
    , m_messageStore(messageStore)
{
}

void MessageDesk::setKnownMessageIds(const QSet<qint64> &ids)
{
    if (m_knownMessageIds == ids)
        return;
    m_knownMessageIds = ids;
    emit knownMessageIdsChanged();
}

QCoro::Task<webservice::ApiStatus> MessageDesk::replyToMessage(qint64 messageId, QString content, QString sessionId)
{
    co_return co_await m_api.replyToMessage(m_settings.current().activeEventId, messageId, content, sessionId);
}

} // namespace jukora::live

#include "moc_MessageDesk.cpp"
