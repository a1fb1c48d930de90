/*
 * Decides when the broadcast may be sent and passes a chosen template on to the messages screen.
 * It keeps no text itself: the answers are read from the owner, whose change signal is repeated as
 * the sheet's own.
 */
#include "BroadcastComposeSheet.h"

#include "Conversations.h"

namespace jukora::messages {

bool BroadcastComposeSheet::canSend(const QString &text, bool isSending)
{
    return !isSending && !trimmedOfWhitespaceAndNewlines(text).isEmpty();
}

BroadcastComposeSheet::BroadcastComposeSheet(QObject *parent)
    : QObject(parent)
{
}

void BroadcastComposeSheet::setOwner(MessagesView *owner)
{
    if (m_owner == owner)
        return;
    // The old owner is let go first, or its changes would still reach this sheet.
    disconnect(m_connection);
    m_owner = owner;
    if (m_owner)
        m_connection = connect(m_owner, &MessagesView::broadcastChanged, this, &BroadcastComposeSheet::stateChanged);
    Q_EMIT ownerChanged();
    Q_EMIT stateChanged();
}

bool BroadcastComposeSheet::canSend() const
{
    // A destroyed owner reads as null here, which turns sending off.
    return m_owner && canSend(m_owner->broadcastText(), m_owner->isSendingBroadcast());
}

void BroadcastComposeSheet::chooseTemplate(const QString &text)
{
    if (m_owner)
        m_owner->setBroadcastText(text);
}

} // namespace jukora::messages

#include "moc_BroadcastComposeSheet.cpp"
