/*
 * Turns one backup entry into the display texts of its list row. rowData gathers the results of
 * the other functions into the map for the layout; none of them keeps state, and each handles its
 * optional field being absent.
 */
#include "BackupRow.h"

#include "model/DateTimeText.h"
#include "model/IsoDateTime.h"
#include "model/LocalizedString.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace jukora::settings {

QString BackupRow::backupReasonLabel(const BackupEntry &backup)
{
    if (!backup.reason)
        return localizedString(QStringLiteral("backup_reason_none"));
    // Pairs the wire value with its text key. A new pair also needs the array size raised and a
    // text for its key.
    static const std::array<std::pair<const char *, const char *>, 5> labels {{
        {"self_service", "backup_reason_self_service"},
        {"pre_restore", "backup_reason_pre_restore"},
        {"pre_email_migration", "backup_reason_pre_email_migration"},
        {"self_reset", "backup_reason_self_reset"},
        {"admin", "backup_reason_admin"},
    }};
    for (const auto &[reason, key] : labels) {
        if (*backup.reason == QLatin1String(reason))
            return localizedString(QString::fromLatin1(key));
    }
    return *backup.reason;
}

QString BackupRow::formatBackupSize(const BackupEntry &backup)
{
    if (!backup.fileSize)
        return {};
    const qint64 bytes = *backup.fileSize;
    // 1023 stays in bytes, while 1536 / 1024 gives "1.5 KB". The unit is chosen before rounding,
    // so 1048575 bytes is still KB and rounds up to "1024.0 KB"; one byte more gives "1.0 MB".
    if (bytes <= 1023)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

QString BackupRow::formatBackupDate(const BackupEntry &backup)
{
    if (!backup.createdAt)
        return {};
    // Text that does not parse is returned unchanged, so the row still shows something for it.
    const std::optional<QDateTime> moment = parseIsoDateTimeWithFraction(*backup.createdAt);
    if (!moment)
        return *backup.createdAt;
    return shortDateTimeText(*moment);
}

std::optional<QString> BackupRow::countsLine(const BackupEntry &backup)
{
    if (!backup.dataCounts)
        return std::nullopt;
    // The kinds the web service counts; one it may add later is left out
    // rather than shown as its wire name.
    static const std::array<const char *, 9> kinds {"ads",      "bans",     "contests", "events", "libraries",
                                                   "messages", "playlists", "profiles", "tracks"};
    QStringList parts;
    // The limit counts the parts added, not the entries visited, so unknown kinds and zero counts
    // take up no place. With ads 0, events 12 and tracks 3, the line holds events and tracks.
    for (auto it = backup.dataCounts->cbegin(); it != backup.dataCounts->cend() && parts.size() < 4; ++it) {
        const bool known = std::any_of(kinds.cbegin(), kinds.cend(), [&](const char *k) { return it.key() == QLatin1String(k); });
        if (known && it.value() >= 1)
            parts << localizedCount(QStringLiteral("backup_count_") + it.key(), it.value());
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

QVariantMap BackupRow::rowData(const BackupEntry &backup)
{
    const std::optional<QString> counts = countsLine(backup);
    // The map carries a missing counts line as an empty string, and hasCountsLine tells the layout
    // whether there is one.
    return {
        {QStringLiteral("id"), backup.id},
        {QStringLiteral("reasonLabel"), backupReasonLabel(backup)},
        {QStringLiteral("sizeText"), formatBackupSize(backup)},
        {QStringLiteral("dateText"), formatBackupDate(backup)},
        {QStringLiteral("countsLine"), counts.value_or(QString())},
        {QStringLiteral("hasCountsLine"), counts.has_value()},
    };
}

} // namespace jukora::settings
