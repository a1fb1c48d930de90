#pragma once

#include "messages/MessagesView.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace jukora::messages {

// The broadcast sheet: its state lives in the messages screen (text,
// sending, sent, error); the sheet shows it and asks the screen to send.
class BroadcastComposeSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(BroadcastComposeSheetModel)
    Q_PROPERTY(jukora::messages::MessagesView *owner READ owner WRITE setOwner NOTIFY ownerChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY stateChanged)
public:
    // Whether a text may be sent: not while sending, and not blank.
    static bool canSend(const QString &text, bool isSending);

    explicit BroadcastComposeSheet(QObject *parent = nullptr);
    MessagesView *owner() const { return m_owner; }
    void setOwner(MessagesView *owner);
    bool canSend() const;
    // A chip: replaces the whole text.
    Q_INVOKABLE void chooseTemplate(const QString &text);
Q_SIGNALS:
    void ownerChanged();
    void stateChanged();
private:
    QPointer<MessagesView> m_owner;
    QMetaObject::Connection m_connection;
};

} // namespace jukora::messages
