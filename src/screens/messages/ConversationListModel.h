#pragma once

#include "messages/Conversations.h"
#include "ui/RowListModel.h"

#include <QtQml/qqmlregistration.h>

namespace jukora::messages {

// One line of the conversation list: who wrote, the newest text and its time
// as received, the thread and unread counts, and the list's marks.
class ConversationRow {
public:
    struct Look {
        QString sessionId;
        QString guestName;   // "Gast" for a conversation without a name
        QString time;        // the latest message's time of day as the DJ reads it
        QString preview;     // the latest message's text
        qint64 unreadCount = 0;
        qint64 messageCount = 0;
        QString threadCount; // empty below two messages
        bool isSelected = false;
        bool isActive = false;
        bool operator==(const Look &) const = default;
    };
    static Look look(const Conversation &conversation, bool isSelected, bool isActive);
};

// The conversation list's rows, by session.
class ConversationListModel : public ui::RowListModel<ConversationRow::Look> {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role {
        SessionIdRole = Qt::UserRole + 1,
        GuestNameRole,
        TimeRole,
        PreviewRole,
        UnreadCountRole,
        MessageCountRole,
        ThreadCountRole,
        IsSelectedRole,
        IsActiveRole,
    };
    using RowListModel::RowListModel;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant rowData(const ConversationRow::Look &row, int rowIndex, int role) const override;
    QString rowKey(const ConversationRow::Look &row) const override { return row.sessionId; }
};

} // namespace jukora::messages
