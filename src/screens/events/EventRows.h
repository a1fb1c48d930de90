#pragma once

// The events list as a model whose rows are updated in place: a change of one
// event changes its row (dataChanged), new and gone events are inserted and
// removed, a new order moves rows, and every other row and its delegate (an
// open context menu with it) stays as it is.

#include "ui/RowListModel.h"

#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace jukora::events {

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
