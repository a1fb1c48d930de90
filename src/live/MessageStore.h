#pragma once

#include "model/MusicRequest.h"

#include <QList>
#include <QObject>

#include <functional>

namespace jukora::live {

// The guest messages of the current event as the web service sent them.
class MessageStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<jukora::GuestMessage> messages READ messages WRITE setMessages NOTIFY messagesChanged) // all messages
    Q_PROPERTY(qint64 unreadCount READ unreadCount NOTIFY messagesChanged)                                // messages not yet read
public:
    explicit MessageStore(QObject *parent = nullptr);

    const QList<GuestMessage> &messages() const { return m_messages; }
    // Replaces the list; messagesChanged follows only when the new list
    // differs, messagesWritten every assignment.
    void setMessages(QList<GuestMessage> messages);
    // Changes the stored list in place; always emits both signals.
    void modifyMessages(const std::function<void(QList<GuestMessage> &)> &change);

    qint64 unreadCount() const;

signals:
    void messagesChanged();
    // After every write of the list, equal or not.
    void messagesWritten();

private:
    QList<GuestMessage> m_messages;
};

} // namespace jukora::live
