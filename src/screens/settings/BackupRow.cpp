#include "BackupRow.h"

#include "model/IsoDateTime.h"

#include <QStringList>

#include <array>

namespace jukora::settings {

QString BackupRow::backupReasonLabel(const BackupEntry &backup)
{
    if (!backup.reason)
        return QStringLiteral("Backup");
    static const std::array<std::pair<const char *, const char *>, 5> labels {{
        {"self_service", "Manuelles Backup"},
        {"pre_restore", "Vor Wiederherstellung"},
        {"pre_email_migration", "Vor Migration"},
        {"self_reset", "Vor Reset"},
        {"admin", "Admin-Backup"},
    }};
    for (const auto &[reason, label] : labels) {
        if (*backup.reason == QLatin1String(reason))
            return QString::fromUtf8(label);
    }
    return *backup.reason;
}

QString BackupRow::formatBackupSize(const BackupEntry &backup)
{
    if (!backup.fileSize)
        return {};
    const qint64 bytes = *backup.fileSize;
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
    const std::optional<QDateTime> moment = parseIsoDateTimeWithFraction(*backup.createdAt);
    if (!moment)
        return *backup.createdAt;
    return moment->toLocalTime().toString(QStringLiteral("dd.MM.yyyy, HH:mm"));
}

std::optional<QString> BackupRow::countsLine(const BackupEntry &backup)
{
    if (!backup.dataCounts)
        return std::nullopt;
    QStringList parts;
    for (auto it = backup.dataCounts->cbegin(); it != backup.dataCounts->cend() && parts.size() < 4; ++it) {
        if (it.value() >= 1)
            parts << QString::number(it.value()) + QLatin1Char(' ') + it.key();
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

QVariantMap BackupRow::rowData(const BackupEntry &backup)
{
    const std::optional<QString> counts = countsLine(backup);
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
