/*
 * Holds the guest messages of one event and lays the DJ's local read marks and deletions over each
 * list that arrives. Such a list comes in through setMessagesOf, which swaps the local state when
 * the event changes, and then setMessages, which filters and marks it before storing it. Edits
 * made here go through modifyMessages, which applies neither, so the callers record their ids in
 * the local sets themselves.
 */
#include "MessageStore.h"

#include "model/Json.h"
#include "model/StoredIds.h"
#include "platform/PreferencesStore.h"

#include <algorithm>

namespace jukora::live {

MessageStore::MessageStore(QObject *parent)
    : QObject(parent)
{
}

MessageStore::MessageStore(platform::PreferencesStore &preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(&preferences)
{
}

QSet<qint64> MessageStore::storedReadIds(const QString &eventId) const
{
    if (!m_preferences || eventId.isEmpty())
        return {};
    return readStoredIds(*m_preferences, QString::fromLatin1(kReadIdsKeyPrefix) + eventId);
}

void MessageStore::storeReadIds()
{
    if (!m_preferences || m_eventId.isEmpty())
        return;
    // Marks of messages that are gone (deleted here or on the service) are
    // dropped; the newest ids are kept when there are too many.
    QList<qint64> kept;
    for (const GuestMessage &m : std::as_const(m_messages)) {
        if (m_readIds.contains(m.id))
            kept.append(m.id);
    }
    // std::unique drops only neighbouring duplicates, so the sort must come first. It also puts
    // the lowest ids in front, where the cut takes them: 5003 marks lose their first 3.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    if (kept.size() > kMaxStoredReadIds)
        kept.remove(0, kept.size() - kMaxStoredReadIds);
    m_readIds = QSet<qint64>(kept.begin(), kept.end());
    writeStoredIds(*m_preferences, QString::fromLatin1(kReadIdsKeyPrefix) + m_eventId, kept);
}

void MessageStore::applyLocal(QList<GuestMessage> &messages) const
{
    if (!m_deleting.isEmpty() || !m_deleted.isEmpty())
        messages.removeIf([this](const GuestMessage &m) { return m_deleting.contains(m.id) || m_deleted.contains(m.id); });
    if (m_readIds.isEmpty())
        return;
    for (GuestMessage &m : messages) {
        if (!m.isRead && m_readIds.contains(m.id))
            m.isRead = true;
    }
}

void MessageStore::setMessages(QList<GuestMessage> messages)
{
    // Runs before the comparison, so a list that differs only in a read mark already set here
    // counts as equal and emits no messagesChanged.
    applyLocal(messages);
    const bool differs = m_messages != messages;
    m_messages = std::move(messages);
    if (differs)
        Q_EMIT messagesChanged();
    Q_EMIT messagesWritten();
}

void MessageStore::setMessagesOf(const QString &eventId, QList<GuestMessage> messages)
{
    if (eventId != m_eventId) {
        m_eventId = eventId;
        m_readIds = storedReadIds(eventId);
        m_deleting.clear();
        m_deleted.clear();
    }
    setMessages(std::move(messages));
}

void MessageStore::modifyMessages(const std::function<void(QList<GuestMessage> &)> &change)
{
    change(m_messages);
    Q_EMIT messagesChanged();
    Q_EMIT messagesWritten();
}

void MessageStore::markRead(const QSet<qint64> &ids)
{
    // The ids are joined before the signals go out, so a list assigned by a handler is marked too.
    // Storing comes last because it prunes the marks against the list.
    m_readIds.unite(ids);
    modifyMessages([&ids](QList<GuestMessage> &messages) {
        for (GuestMessage &m : messages) {
            if (ids.contains(m.id))
                m.isRead = true;
        }
    });
    storeReadIds();
}

void MessageStore::beginDeleting(const QSet<qint64> &ids)
{
    // Counts overlapping deletions: two for id 7 give 2, and the first to end leaves 1, so 7 stays
    // held out.
    for (qint64 id : ids)
        ++m_deleting[id];
    modifyMessages([&ids](QList<GuestMessage> &messages) {
        messages.removeIf([&ids](const GuestMessage &m) { return ids.contains(m.id); });
    });
}

void MessageStore::endDeleting(const QSet<qint64> &ids, const QSet<qint64> &deleted)
{
    // Nothing is put back here: a message whose deletion failed returns with the next list
    // assigned.
    m_deleted.unite(deleted);
    for (qint64 id : ids) {
        auto it = m_deleting.find(id);
        if (it != m_deleting.end() && --it.value() <= 0)
            m_deleting.erase(it);
    }
}

qint64 MessageStore::unreadCount() const
{
    return std::count_if(m_messages.begin(), m_messages.end(), [](const GuestMessage &m) { return !m.isRead; });
}

} // namespace jukora::live

#include "moc_MessageStore.cpp"
