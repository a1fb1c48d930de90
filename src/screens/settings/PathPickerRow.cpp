/*
 * Works out whether a stored folder bookmark is usable and what a folder row shows for it. The
 * static rules take plain values and decide the badge and the extra path line; the members turn
 * the row's QML-friendly fields into optionals and pass them to those rules. Nothing is cached, so
 * the derived properties follow the fields at each read.
 */
#include "PathPickerRow.h"

#include "platform/FolderAccess.h"

#include <QFile>

#include <unistd.h>

namespace jukora::settings {

std::optional<bool> bookmarkValidity(const QByteArray &bookmark)
{
    if (bookmark.isEmpty())
        return std::nullopt;
    const std::optional<QString> folder = platform::FolderAccess::resolve(bookmark);
    if (!folder || !platform::FolderAccess::startAccess(*folder))
        return false;
    // Measured while access is held and kept in a variable, because stopAccess must follow a
    // successful startAccess before returning.
    const bool readable = ::access(QFile::encodeName(*folder).constData(), R_OK | X_OK) == 0;
    platform::FolderAccess::stopAccess(*folder);
    return readable;
}

PathPickerRow::PathPickerRow(QObject *parent)
    : QObject(parent)
{
}

PathPickerRow::Badge PathPickerRow::badgeFor(bool savedConfirm, std::optional<bool> bookmarkValid, bool hasCurrentPath,
                                             bool contentMissing)
{
    // Comes first so that a row just saved but lacking its content shows orange, not the green
    // checkmark.
    if (contentMissing)
        return {QStringLiteral("settings_database_missing"), QStringLiteral("orange")};
    if (savedConfirm)
        return {QStringLiteral("settings_saved_checkmark"), QStringLiteral("green")};
    if (!bookmarkValid)
        return {hasCurrentPath ? QStringLiteral("settings_auto_detected") : QStringLiteral("settings_not_configured"), {}};
    if (!*bookmarkValid)
        return {QStringLiteral("settings_expired"), QStringLiteral("orange")};
    return {QStringLiteral("settings_ok"), QStringLiteral("green")};
}

bool PathPickerRow::showsCurrentPathLine(const std::optional<QString> &currentPath, const QString &targetPath)
{
    if (!currentPath || currentPath->isEmpty())
        return false;
    // "ü" may be stored as one code point or as u plus a combining mark; decomposing both sides
    // makes them compare equal.
    return currentPath->normalized(QString::NormalizationForm_D) != targetPath.normalized(QString::NormalizationForm_D);
}

std::optional<bool> PathPickerRow::validity() const
{
    if (m_bookmarkValid < 0)
        return std::nullopt;
    return m_bookmarkValid > 0;
}

std::optional<QString> PathPickerRow::currentPath() const
{
    if (!m_hasCurrentPath)
        return std::nullopt;
    return m_currentPath;
}

QString PathPickerRow::badgeKey() const
{
    return badgeFor(m_savedConfirm, validity(), m_hasCurrentPath, !m_missingContent.isEmpty()).textKey;
}

QString PathPickerRow::badgeColor() const
{
    // Must pass the same arguments as badgeKey, or text and colour could come from different
    // rules.
    return badgeFor(m_savedConfirm, validity(), m_hasCurrentPath, !m_missingContent.isEmpty()).color;
}

bool PathPickerRow::showsCurrentPath() const
{
    return showsCurrentPathLine(currentPath(), m_targetPath);
}

} // namespace jukora::settings

#include "moc_PathPickerRow.cpp"
