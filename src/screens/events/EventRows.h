#pragma once

// The events list as a model whose rows are updated in place: a change of one
// event changes its row (dataChanged), new and gone events are inserted and
// removed, a new order moves rows, and every other row and its delegate (an
// open context menu with it) stays as it is.

#include "ui/RowListModel.h"

#include "model/SavedEvent.h"

#include <QDateTime>
#include <QLocale>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora::events {

// What a row shows of an event's planned start.
struct StartLabel {
    QString text;          // short date and time of the locale
    bool isFuture = false; // strictly after now: drawn blue
    bool operator==(const StartLabel &) const = default;
};

// The flags of one row.
struct RowFlags {
    bool isOnline = false;
    bool isActive = false;
    bool hasConfirmedRequests = false;
    bool hasNewRequests = false;
    bool isVoteOnly = false;
    bool operator==(const RowFlags &) const = default;
};

// The planned start of a row; nothing when absent or not a strict internet date-time.
std::optional<StartLabel> startLabel(const std::optional<QString> &startsAt, const QDateTime &now,
                                     const QLocale &locale = QLocale());
// What a row shows of an event, as the layout reads it.
QVariantMap rowEntry(const SavedEvent &event, const RowFlags &flags, const std::optional<StartLabel> &start);

// Each row a map with a unique "id"; rows keep their place by id.
class EventRowsModel : public ui::RowListModel<QVariantMap> {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role { EntryRole = Qt::UserRole + 1 };

    using RowListModel::RowListModel;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant rowData(const QVariantMap &row, int rowIndex, int role) const override;
    QString rowKey(const QVariantMap &row) const override;
    bool rowsMoveIntoPlace() const override { return true; }
};

} // namespace jukora::events
