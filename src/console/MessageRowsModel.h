#pragma once

#include "model/MusicRequest.h"
#include "ui/RowListModel.h"

#include <QHash>
#include <QLocale>
#include <QtQml/qqmlregistration.h>

namespace jukora::console {

// Messages newest first by their createdAt text (stable for equal texts).
QList<GuestMessage> messagesNewestFirst(const QList<GuestMessage> &messages);

// The messages tab's rows.
struct MessageRow {
    GuestMessage message;
    QString time; // as shown
    bool guestBanned = false; // the guest's device is banned at the list's event: no reply offered
    bool operator==(const MessageRow &) const = default;
};

class MessageRowsModel : public ui::RowListModel<MessageRow, qint64> {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role { MessageIdRole = Qt::UserRole + 1, ContentRole, GuestNameRole, IsReadRole, TimeRole, RowIndexRole, IsDjReplyRole, GuestBannedRole };
    using Row = MessageRow;
    // `times` keeps the shown time per createdAt text between calls (the
    // texts never change while the locale stays), so a new message costs one
    // conversion, not 5,000. Times are in the locale's short form.
    static QList<Row> buildRows(const QList<GuestMessage> &messages, QHash<QString, QString> *times = nullptr,
                                const QLocale &locale = QLocale());

    using RowListModel::RowListModel;
    QHash<int, QByteArray> roleNames() const override;
protected:
    QVariant rowData(const MessageRow &row, int rowIndex, int role) const override;
    qint64 rowKey(const MessageRow &row) const override { return row.message.id; }
    bool rowsShowTheirPlace() const override { return true; } // the row index
};

} // namespace jukora::console
