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
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatListModel::roleNames() const
{
    return {{ItemIdRole, "itemId"}, {ContentRole, "content"}, {TimestampRole, "timestamp"}, {IsGuestRole, "isGuest"}};
}

} // namespace jukora::messages

#include "moc_ChatListModel.cpp"
