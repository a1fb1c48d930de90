#pragma once

#include "model/MusicRequest.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace jukora::platform {
class PreferencesStore;
}

namespace jukora::live {

// The guest messages of the current event as the web service sent them,
// with what the DJ did to them here and the service does not know of.
//
// Read marks are local: the service keeps its own "is_read", and every list
// it pushes carries that. The store keeps the ids the DJ opened for the
// event it holds and applies them to every list that arrives, so a message
// never turns unread again. With a preferences store they are kept per event
// ("messageReadIds_<event id>"), so they outlive a restart; only the marks
// of messages still listed are kept, at most kMaxStoredReadIds of them. Messages whose deletion is on its way are held
// out of arriving lists until the deletion ended, and those the service
// deleted for good (an id is never used again), so a list sent before the
// deletes ended does not bring them back.
class MessageStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The live store owns the one message store.")
    Q_PROPERTY(QList<jukora::GuestMessage> messages READ messages WRITE setMessages NOTIFY messagesChanged) // all messages
    Q_PROPERTY(qint64 unreadCount READ unreadCount NOTIFY messagesChanged)                                // messages not yet read
public:
    static constexpr auto kReadIdsKeyPrefix = "messageReadIds_";
    static constexpr qsizetype kMaxStoredReadIds = 5000;

    explicit MessageStore(QObject *parent = nullptr);
    // Keeps the read marks of each event in `preferences`.
    explicit MessageStore(platform::PreferencesStore &preferences, QObject *parent = nullptr);

    const QList<GuestMessage> &messages() const { return m_messages; }
    // The event the list is of (setMessagesOf); empty before the first.
    const QString &eventId() const { return m_eventId; }
    // Replaces the list (read marks and running deletions applied);
    // messagesChanged follows only when the new list differs,
    // messagesWritten every assignment.
    void setMessages(QList<GuestMessage> messages);
    // The list of an event: the local marks of another event are dropped first.
    void setMessagesOf(const QString &eventId, QList<GuestMessage> messages);
    // Changes the stored list in place; always emits both signals.
    void modifyMessages(const std::function<void(QList<GuestMessage> &)> &change);

    // Marks the messages read here, in one change, and keeps them read in
    // every later list of this event.
    void markRead(const QSet<qint64> &ids);
    // Removes the messages in one change and holds them out of arriving
    // lists until endDeleting; calls nest per id. `deleted` are the ids the
    // service confirmed: they stay out of every later list of the event.
    void beginDeleting(const QSet<qint64> &ids);
    void endDeleting(const QSet<qint64> &ids, const QSet<qint64> &deleted);
    bool isDeleting(qint64 id) const { return m_deleting.contains(id); }

    qint64 unreadCount() const;

Q_SIGNALS:
    void messagesChanged();
    // After every write of the list, equal or not.
    void messagesWritten();

private:
    void applyLocal(QList<GuestMessage> &messages) const;
    QSet<qint64> storedReadIds(const QString &eventId) const;
    void storeReadIds();

    platform::PreferencesStore *m_preferences = nullptr;

    QList<GuestMessage> m_messages;
    QString m_eventId;
    QSet<qint64> m_readIds;
    QHash<qint64, int> m_deleting;
    QSet<qint64> m_deleted;
};

} // namespace jukora::live
