#pragma once

#include "platform/PreferencesStore.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace jukora {

// The text of an interface key ("settings_language_title") in the language the
// DJ chose. The language is read from the stored settings document at every
// call, so a change applies from the first call after the settings are saved.
// A key the chosen language's table lacks comes back as the key itself. When
// no language is stored, or it has no table, the system's preferred languages
// choose the table. Use the result as a format when the text has placeholders.
QString localizedString(const QString &key, platform::PreferencesStore &store = platform::PreferencesStore::standard());

// The same as localizedString on the standard preferences store: the DJ's
// interface language, never the system's, so that a screen shows one language
// at a time. Kept under this name for the screens that look texts up by their
// German wording.
QString systemLocalizedString(const QString &key);

// A text with a count: "<key>_one" when the count is 1 and the table has that
// form, else "<key>_other" when it has that, else "<key>"; its "%1" (or "%lld")
// becomes the count.
QString localizedCount(const QString &key, qint64 count,
                       platform::PreferencesStore &store = platform::PreferencesStore::standard());

// The string tables: per language code, key -> text.
class StringTables {
public:
    // The tables compiled into the application (resources/strings/<language>.json).
    static const StringTables &bundled();
    // Every <language>.json file of a folder.
    static StringTables fromDirectory(const QString &path);

    QStringList languages() const;
    QStringList keys(const QString &language) const { return m_tables.value(language).keys(); }
    bool hasLanguage(const QString &language) const { return m_tables.contains(language); }
    std::optional<QString> text(const QString &language, const QString &key) const;

    void insert(const QString &language, QHash<QString, QString> table) { m_tables.insert(language, std::move(table)); }

private:
    QHash<QString, QHash<QString, QString>> m_tables;
};

namespace localization {

// Used when none of the system's preferred languages has a table.
inline constexpr auto kDefaultLanguage = "de";

// The "language" of a stored settings document, read on its own: nothing when
// there is no document, it is not a JSON object, or "language" is missing,
// null or not a text.
std::optional<QString> languageOfSettingsDocument(const std::optional<QByteArray> &document);

// The table language that the preferred languages ("de-DE", "en") pick: an exact
// match first, then the base language, else kDefaultLanguage.
QString systemLanguage(const StringTables &tables, const QStringList &preferredLanguages);

// The language whose table a lookup uses.
QString effectiveLanguage(const std::optional<QByteArray> &settingsDocument, const QStringList &preferredLanguages,
                          const StringTables &tables);

QString lookup(const QString &key, const std::optional<QByteArray> &settingsDocument,
               const QStringList &preferredLanguages, const StringTables &tables);

// The user's preferred interface languages as the system reports them.
QStringList systemPreferredLanguages();

} // namespace localization

} // namespace jukora
