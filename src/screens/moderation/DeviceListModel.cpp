/*
 * Turns guest devices into rows whose texts are worked out once, in DeviceRow::look(), and handed
 * out by role from DeviceListModel.
 */
#include "DeviceListModel.h"

#include "messages/Conversations.h"
#include "model/LocalizedString.h"

namespace jukora::moderation {

using messages::shortDeviceId;

DeviceRow::Look DeviceRow::look(const GuestDevice &device)
{
    Look look;
    look.id = device.id;
    look.deviceId = shortDeviceId(device.deviceId);
    look.names = device.guestNames.join(QStringLiteral(", "));
    // Worded when the row is made; ModerationView makes the rows again after a language change.
    look.requests = localizedCount(QStringLiteral("%lld Wünsche"), device.requestCount);
    look.isBanned = device.isBanned;
    return look;
}

QVariant DeviceListModel::rowData(const DeviceRow::Look &row, int, int role) const
{
    switch (role) {
    case IdRole: return row.id;
    case DeviceIdRole: return row.deviceId;
    case NamesRole: return row.names;
    case RequestsRole: return row.requests;
    case IsBannedRole: return row.isBanned;
    default: return {};
    }
}

QHash<int, QByteArray> DeviceListModel::roleNames() const
{
    // The row's key is not named "id" here, because QML keeps that word for object ids.
    return {{IdRole, "deviceRowId"}, {DeviceIdRole, "deviceId"}, {NamesRole, "names"},
            {RequestsRole, "requests"}, {IsBannedRole, "isBanned"}};
}

} // namespace jukora::moderation

#include "moc_DeviceListModel.cpp"
