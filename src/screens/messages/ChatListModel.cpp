/*
 * Serves chat entries to QML by role: rowData() answers one role of an entry, and roleNames()
 * gives the name under which QML reads it. A new role needs a line in both.
 */
#include "ChatListModel.h"

namespace jukora::messages {

QVariant ChatListModel::rowData(const ChatItem &item, int, int role) const
{
    switch (role) {
    case ItemIdRole:
        return item.id;
    case ContentRole:
        return item.content;
    case TimestampRole:
        return item.timestamp;
    case IsGuestRole:
        return item.isGuest;
    // The reply's state becomes two flags; a state other than sending or failed leaves both false.
    case IsSendingRole:
        return item.state == live::DJReply::State::sending;
    case IsFailedRole:
        return item.state == live::DJReply::State::failed;
    case ErrorRole:
        return item.error;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatListModel::roleNames() const
{
    return withRowLeftRole({{ItemIdRole, "itemId"},
                            {ContentRole, "content"},
                            {TimestampRole, "timestamp"},
                            {IsGuestRole, "isGuest"},
                            {IsSendingRole, "isSending"},
                            {IsFailedRole, "isFailed"},
                            {ErrorRole, "error"}});
}

} // namespace jukora::messages

#include "moc_ChatListModel.cpp"
