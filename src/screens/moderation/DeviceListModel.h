#pragma once

#include "model/ModerationSettings.h"
#include "ui/RowListModel.h"

#include <QtQml/qqmlregistration.h>

namespace jukora::moderation {

// One guest device as its row shows it.
class DeviceRow {
public:
    struct Look {
        QString id;
        QString deviceId;  // first 16 characters and "…"
        QString names;     // joined with ", "; empty: no names line
        QString requests;  // "%lld Wünsche" filled
        bool isBanned = false;
        bool operator==(const Look &) const = default;
    };
    static Look look(const GuestDevice &device);
};

// The device list's rows, by device id.
class DeviceListModel : public ui::RowListModel<DeviceRow::Look> {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role { IdRole = Qt::UserRole + 1, DeviceIdRole, NamesRole, RequestsRole, IsBannedRole };
    using RowListModel::RowListModel;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant rowData(const DeviceRow::Look &row, int rowIndex, int role) const override;
    QString rowKey(const DeviceRow::Look &row) const override { return row.id; }
};

} // namespace jukora::moderation
