/*
 * Turns conversations into the values a list row shows and serves them by role. look() works them
 * out beforehand from the conversation and the two flags; rowData() only picks the one asked for,
 * and roleNames() names the roles for QML. A change in a conversation thus reaches its row only
 * through a new look().
 */
#include "ConversationListModel.h"

#include "MessagesView.h"

#include "model/DateTimeText.h"
#include "model/LocalizedString.h"

namespace jukora::messages {

ConversationRow::Look ConversationRow::look(const Conversation &conversation, bool isSelected, bool isActive)
{
    Look look;
    look.sessionId = conversation.sessionId;
    look.guestName = shownGuestName(conversation.guestName);
    // A conversation without a latest message leaves time and preview empty.
    if (const std::optional<GuestMessage> latest = conversation.latestMessage()) {
        look.time = timeOfDayText(latest->createdAt);
        look.preview = latest->content;
    }
    look.unreadCount = conversation.unreadCount();
    look.messageCount = conversation.messages.size();
    // The count text starts at two messages: with 1 it stays empty, with 2 it is filled, while
    // messageCount holds the number in both cases.
    if (look.messageCount >= 2)
        look.threadCount = localizedCount(QStringLiteral("messages_thread_count"), look.messageCount);
    look.isSelected = isSelected;
    look.isActive = isActive;
    return look;
}

QVariant ConversationListModel::rowData(const ConversationRow::Look &row, int, int role) const
{
    switch (role) {
    case SessionIdRole:
        return row.sessionId;
    case GuestNameRole:
        return row.guestName;
    case TimeRole:
        return row.time;
    case PreviewRole:
        return row.preview;
    case UnreadCountRole:
        return row.unreadCount;
    case MessageCountRole:
        return row.messageCount;
    case ThreadCountRole:
        return row.threadCount;
    case IsSelectedRole:
        return row.isSelected;
    case IsActiveRole:
        return row.isActive;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const
{
    // A QML delegate reaches a role only by its name here, so a new role needs an entry besides
    // its case in rowData().
    return withRowLeftRole({{SessionIdRole, "sessionId"},     {GuestNameRole, "guestName"},       {TimeRole, "time"},
            {PreviewRole, "preview"},         {UnreadCountRole, "unreadCount"},   {MessageCountRole, "messageCount"},
            {ThreadCountRole, "threadCount"}, {IsSelectedRole, "isSelected"},     {IsActiveRole, "isActive"}});
}

} // namespace jukora::messages

#include "moc_ConversationListModel.cpp"
