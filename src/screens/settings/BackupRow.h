#pragma once

#include "model/BackupEntry.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora::settings {

// One server backup in the data management screen's list: what it is for,
// how big, when it was made and what it holds, with the restore panel when
// it is the restore target. The texts are built here; the row's layout is
// BackupRow.qml, which the screen fills from rowData().
class BackupRow {
public:
    // "Manuelles Backup", "Vor Wiederherstellung", …; an unknown reason as it
    // came; "Backup" without one.
    static QString backupReasonLabel(const BackupEntry &backup);
    // Bytes in units of 1024 up to MB, one decimal: "1023 B", "1.0 KB", "1024.0 KB", "1.0 MB".
    static QString formatBackupSize(const BackupEntry &backup);
    // Date and time in local time, in the interface language's short forms;
    // the text as it came when it is no internet date-time.
    static QString formatBackupDate(const BackupEntry &backup);
    // The first four kinds with at least one item, ordered by kind,
    // "12 events · 3 tracks"; nothing when none has an item.
    static std::optional<QString> countsLine(const BackupEntry &backup);

    // What the layout shows of one entry.
    static QVariantMap rowData(const BackupEntry &backup);
};

} // namespace jukora::settings
