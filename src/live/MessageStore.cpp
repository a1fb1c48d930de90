#include "MessageStore.h"

#include <algorithm>

namespace jukora::live {

MessageStore::MessageStore(QObject *parent)
    : QObject(parent)
{
}

void MessageStore::setMessages(QList<GuestMessage> messages)
{
    const bool differs = m_messages != messages;
    m_messages = std::move(messages);
    if (differs)
        emit messagesChanged();
    emit messagesWritten();
}

void MessageStore::modifyMessages(const std::function<void(QList<GuestMessage> &)> &change)
{
    change(m_messages);
    emit messagesChanged();
    emit messagesWritten();
}

qint64 MessageStore::unreadCount() const
{
    return std::count_if(m_messages.begin(), m_messages.end(), [](const GuestMessage &m) { return !m.isRead; });
}

} // namespace jukora::live
