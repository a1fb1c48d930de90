#pragma once

#include "messages/Conversations.h"
#include "ui/RowListModel.h"

#include <QtQml/qqmlregistration.h>

namespace jukora::messages {

// The chat's entries, by entry id: appended entries are inserted, a changed
// one changes in place.
class ChatListModel : public ui::RowListModel<ChatItem> {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role { ItemIdRole = Qt::UserRole + 1, ContentRole, TimestampRole, IsGuestRole, IsSendingRole, IsFailedRole, ErrorRole };
    using RowListModel::RowListModel;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant rowData(const ChatItem &item, int rowIndex, int role) const override;
    QString rowKey(const ChatItem &item) const override { return item.id; }
};

} // namespace jukora::messages
