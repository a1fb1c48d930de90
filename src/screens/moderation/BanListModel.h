#pragma once

#include "model/ModerationSettings.h"
#include "ui/RowListModel.h"

#include <QLocale>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

namespace jukora::moderation {

// One ban as its row shows it.
class BanRow {
public:
    struct Look {
        qint64 banId = 0;
        QString guestName;     // the name the guest used; "Unknown guest" when none is known
        QString deviceId;      // first 16 characters and "…"
        bool permanentLook = false; // red cross, else orange clock
        bool showsAuto = false;     // created by the service's automatic rules
        bool showsGlobal = false;   // holds for all events
        QString reason;        // empty: no reason line
        QString expiry;        // "Läuft ab: …" or "Permanent"
        bool expires = false;  // the expiry line is a date, else "Permanent" in red
        bool lifting = false;  // its unban is on its way: the button rests
        bool operator==(const Look &) const = default;
    };
    static Look look(const GuestBan &ban, const QLocale &locale = QLocale(),
                     const QTimeZone &zone = QTimeZone::systemTimeZone());
};

// The ban list's rows, by ban id.
class BanListModel : public ui::RowListModel<BanRow::Look, qint64> {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role {
        BanIdRole = Qt::UserRole + 1,
        DeviceIdRole,
        PermanentLookRole,
        ShowsAutoRole,
        ShowsGlobalRole,
        ReasonRole,
        ExpiryRole,
        ExpiresRole,
        GuestNameRole,
        LiftingRole
    };
    using RowListModel::RowListModel;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant rowData(const BanRow::Look &row, int rowIndex, int role) const override;
    qint64 rowKey(const BanRow::Look &row) const override { return row.banId; }
};

} // namespace jukora::moderation
