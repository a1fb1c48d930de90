/*
 * Turns interface keys into text from per-language JSON tables. A lookup settles the language
 * first, from the stored settings document and else from the system's preferences, and then reads
 * only that language's table. The functions in localization take the document, the preferences and
 * the tables as arguments, while the free functions at the end fetch these from the store, the
 * system and the bundled resources. Lookups end in the key itself when no text is found, so they
 * return no error.
 */
#include "LocalizedString.h"
#include "model/CountedText.h"
#include "model/Json.h"

#include "model/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace jukora {

namespace {

// Keeps only the text values of the top-level object. A key holding a number or a nested object is
// left out and later counts as missing, so its lookup shows the key.
std::optional<QHash<QString, QString>> readTable(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = json::parseOrNull(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    QHash<QString, QString> table;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString())
            table.insert(it.key(), it.value().toString());
    }
    return table;
}

} // namespace

StringTables StringTables::fromDirectory(const QString &path)
{
    StringTables tables;
    const QFileInfoList files = QDir(path).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        // The file name without its last suffix becomes the language code: "pt-BR.json" gives
        // "pt-BR". A file that fails to read adds no language, so the choice moves on to another
        // one, whereas an empty object adds a language whose keys all come back as themselves.
        if (auto table = readTable(file.filePath()))
            tables.insert(file.completeBaseName(), *std::move(table));
    }
    return tables;
}

const StringTables &StringTables::bundled()
{
    // The tables are read-only resources, so reading them once changes nothing
    // a caller could see; the language itself is read at every call.
    static const StringTables tables = fromDirectory(QStringLiteral(":/jukora/strings"));
    return tables;
}

QStringList StringTables::languages() const
{
    // QHash has no stable key order, so the list is sorted to be the same on every run.
    QStringList out = m_tables.keys();
    out.sort();
    return out;
}

// An empty text in the table is a found text and is returned as such; only a missing language or
// key gives nothing.
std::optional<QString> StringTables::text(const QString &language, const QString &key) const
{
    const auto table = m_tables.constFind(language);
    if (table == m_tables.constEnd())
        return std::nullopt;
    const auto it = table->constFind(key);
    if (it == table->constEnd())
        return std::nullopt;
    return *it;
}

namespace localization {

// Does not check that a table exists for the language; effectiveLanguage does that.
std::optional<QString> languageOfSettingsDocument(const std::optional<QByteArray> &document)
{
    if (!document)
        return std::nullopt;
    const QJsonDocument parsed = json::parseOrNull(*document);
    if (!parsed.isObject())
        return std::nullopt;
    const QJsonValue language = parsed.object().value(QLatin1String("language"));
    if (!language.isString())
        return std::nullopt;
    return language.toString();
}

QString systemLanguage(const StringTables &tables, const QStringList &preferredLanguages)
{
    for (const QString &preferred : preferredLanguages) {
        QString tag = preferred;
        // Table names are matched with hyphens, so "de_AT" is tried as "de-AT" and then as "de".
        tag.replace(QLatin1Char('_'), QLatin1Char('-'));
        if (tables.hasLanguage(tag))
            return tag;
        // The base is tried before the next preference: with tables "de" and "en", the list
        // "en-GB", "de" gives "en". Only the base is lowercased; the full tag must match the
        // table's case.
        const QString base = tag.section(QLatin1Char('-'), 0, 0).toLower();
        if (tables.hasLanguage(base))
            return base;
    }
    return QString::fromLatin1(kDefaultLanguage);
}

QString effectiveLanguage(const std::optional<QByteArray> &settingsDocument, const QStringList &preferredLanguages,
                          const StringTables &tables)
{
    const auto stored = languageOfSettingsDocument(settingsDocument);
    // The stored code must equal a table name exactly. A stored "de-DE" with only a "de" table is
    // not shortened here; the system's preferences decide instead.
    if (stored && tables.hasLanguage(*stored))
        return *stored;
    return systemLanguage(tables, preferredLanguages);
}

QString lookup(const QString &key, const std::optional<QByteArray> &settingsDocument,
               const QStringList &preferredLanguages, const StringTables &tables)
{
    // A key missing from the chosen table comes back as itself; there is no
    // second try in another language.
    const QString language = effectiveLanguage(settingsDocument, preferredLanguages, tables);
    return tables.text(language, key).value_or(key);
}

// Tries the special form, then "_other", then the bare key, then returns the key as text. Zero has
// its own "_zero" form; a negative count goes straight to "_other".
QString countForm(const StringTables &tables, const QString &language, const QString &key, qint64 count)
{
    std::optional<QString> found;
    if (count == 1)
        found = tables.text(language, key + QStringLiteral("_one"));
    else if (count == 0)
        found = tables.text(language, key + QStringLiteral("_zero"));
    if (!found)
        found = tables.text(language, key + QStringLiteral("_other"));
    return found.value_or(tables.text(language, key).value_or(key));
}

QString fillCount(QString form, qint64 count)
{
    // QString::number ignores the locale and writes no group separators, so 1200 becomes "1200".
    // Every occurrence of either placeholder is replaced.
    const QString number = QString::number(count);
    form.replace(QLatin1String("%lld"), number);
    return form.replace(QLatin1String("%1"), number);
}

QStringList systemPreferredLanguages()
{
    return QLocale::system().uiLanguages();
}

} // namespace localization

QString systemLocalizedString(const QString &key)
{
    return localizedString(key);
}

QString localizedString(const QString &key, platform::PreferencesStore &store)
{
    return localization::lookup(key, store.bytes(QString::fromLatin1(AppSettings::kStoreKey)),
                                localization::systemPreferredLanguages(), StringTables::bundled());
}

QString localizedCountForm(const QString &key, qint64 count, platform::PreferencesStore &store)
{
    // The document is read once, so the whole chain of forms is searched in one language.
    const std::optional<QByteArray> document = store.bytes(QString::fromLatin1(AppSettings::kStoreKey));
    const StringTables &tables = StringTables::bundled();
    const QString language =
        localization::effectiveLanguage(document, localization::systemPreferredLanguages(), tables);
    return localization::countForm(tables, language, key, count);
}

// The language picks the form first and the number goes in last, so a form without a placeholder
// comes back unchanged.
QString localizedCount(const QString &key, qint64 count, platform::PreferencesStore &store)
{
    return localization::fillCount(localizedCountForm(key, count, store), count);
}

} // namespace jukora
