/*
 * Covers the way from a stored settings document to a text on screen: which language applies,
 * which table answers, and how QML bindings learn of a change. The look-up rules run on two tiny
 * tables passed in as arguments, while the other behaviour is driven by saving AppSettings and
 * asking again. Tests that save first create a TestPreferences, and the saved language is then
 * seen by the plain look-up functions and by the shared Tr instance. A separate group reads the
 * source tree and holds the keys used there against the string tables.
 */
#include "model/AppSettings.h"
#include "model/LocalizedString.h"
#include "model/Tr.h"

#include "QmlTestHelper.h"
#include "TestPreferences.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jukora;

namespace {

// Two small tables that differ the way real ones do: a key both have, and one
// that only German has.
StringTables fixtureTables()
{
    StringTables tables;
    tables.insert(QStringLiteral("de"), {{QStringLiteral("greeting"), QStringLiteral("Hallo")},
                                         {QStringLiteral("only_de"), QStringLiteral("Nur deutsch")}});
    tables.insert(QStringLiteral("en"), {{QStringLiteral("greeting"), QStringLiteral("Hello")}});
    return tables;
}

// The file is closed when the function returns, so its content is complete before a QML engine
// opens it. The directory stays with the caller and has to outlive every use of the path, since
// QTemporaryDir removes its content when destroyed. The check is an EXPECT because gtest's ASSERT
// macros cannot be used in a function that returns a value.
QString writeQml(QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

} // namespace

// The rows spell out one order of choice. A stored language counts if it has a table; otherwise
// the first system language with a table does; otherwise German. The key is then looked up in that
// one language, and a key it lacks comes back as itself, so "only_de" under English stays
// "only_de" and is not filled in from the German table.
TEST(LocalizedString, LookupRoutes)
{
    using Doc = std::optional<QByteArray>;
    const QStringList german {QStringLiteral("de-DE")};
    // The order matters: both entries have a table, and the English one wins because it stands
    // first. The region is not part of a table's name, so "en-US" has to find "en".
    const QStringList english {QStringLiteral("en-US"), QStringLiteral("de")};
    const QStringList french {QStringLiteral("fr-FR")};
    // An empty document means that nothing is stored. That differs from stored bytes that cannot
    // be used, such as "{" or a top-level array, although both end at the system language.
    const struct {
        const char *name;
        Doc document;
        QStringList system;
        const char *key;
        const char *expected;
    } cases[] = {
        {"no document: system language", std::nullopt, english, "greeting", "Hello"},
        {"no document, German system", std::nullopt, german, "greeting", "Hallo"},
        {"no language key: system language, not the record's de", QByteArray(R"({"djName":"x"})"), english, "greeting", "Hello"},
        {"language null: system language", QByteArray(R"({"language":null})"), english, "greeting", "Hello"},
        {"stored en beats a German system", QByteArray(R"({"language":"en"})"), german, "greeting", "Hello"},
        {"stored de beats an English system", QByteArray(R"({"language":"de"})"), english, "greeting", "Hallo"},
        {"key missing in en comes back as itself", QByteArray(R"({"language":"en"})"), german, "only_de", "only_de"},
        {"language without a table: system language", QByteArray(R"({"language":"fr"})"), german, "greeting", "Hallo"},
        {"language as a number: system language", QByteArray(R"({"language":7})"), english, "greeting", "Hello"},
        {"not JSON: system language", QByteArray("{"), english, "greeting", "Hello"},
        {"a top-level array: system language", QByteArray(R"(["en"])"), german, "greeting", "Hallo"},
        {"unreadable for the settings record, language still read",
         QByteArray(R"({"language":"en","pollIntervalSecs":"x"})"), german, "greeting", "Hello"},
        {"system language without a table: German", std::nullopt, french, "greeting", "Hallo"},
        {"unknown key, stored language", QByteArray(R"({"language":"de"})"), german, "nope_key", "nope_key"},
        {"unknown key, system route", std::nullopt, english, "nope_key", "nope_key"},
    };
    // Passed in by hand, so the rows depend neither on the bundled texts nor on the machine's own
    // language.
    const StringTables tables = fixtureTables();
    for (const auto &c : cases) {
        EXPECT_EQ(localization::lookup(QString::fromUtf8(c.key), c.document, c.system, tables), QString::fromUtf8(c.expected))
            << c.name;
    }
}

TEST(LocalizedString, ReadsTheStoredLanguageAtEveryCall)
{
    test::TestPreferences prefs;
    // Fetches the stored bytes anew at each call instead of once up front. The same lambda can
    // therefore answer "de" before the save and "en" after it.
    const auto language = [&] {
        return localization::effectiveLanguage(prefs.store().bytes(QStringLiteral("appSettings")), {QStringLiteral("de")},
                                               StringTables::bundled());
    };
    // Nothing has been saved yet, so the answer comes from the system list given in the lambda.
    EXPECT_EQ(language(), QStringLiteral("de"));
    AppSettings s;
    s.language = QStringLiteral("en");
    s.save();
    EXPECT_EQ(language(), QStringLiteral("en"));
    EXPECT_EQ(localizedString(QStringLiteral("no_such_key_anywhere")), QStringLiteral("no_such_key_anywhere"));

    // The compiled-in tables answer through the stored language, also for the
    // lookups by German wording: one language at a time, whatever the system's.
    EXPECT_EQ(localizedString(QStringLiteral("status_declined")), QStringLiteral("Declined"));
    // The argument is the German wording itself. With English stored, the answer is the English
    // text.
    EXPECT_EQ(systemLocalizedString(QStringLiteral("Gewinnspiele")), QStringLiteral("Contests"));
    EXPECT_EQ(systemLocalizedString(QStringLiteral("Tombola")), QStringLiteral("Raffle"));
}

// Counts pick the one or the many form of the interface language.
TEST(LocalizedString, CountsTakeTheirForm)
{
    test::TestPreferences prefs;
    struct Case {
        const char *language;
        const char *key;
        qint64 count;
        const char *text;
    };
    // One takes the singular; zero, two and twelve take the plural. The last row shows that a key
    // without an entry comes back bare, without the number 4 attached.
    for (const Case &c : {Case {"de", "messages_thread_count", 1, "1 Nachricht"},
                          Case {"de", "messages_thread_count", 2, "2 Nachrichten"},
                          Case {"de", "messages_thread_count", 0, "0 Nachrichten"},
                          Case {"de", "import_total_playlist_count", 1, "1 Playlist insgesamt"},
                          Case {"de", "backup_count_bans", 3, "3 Sperren"},
                          Case {"en", "messages_thread_count", 1, "1 message"},
                          Case {"en", "import_total_playlist_count", 12, "12 playlists in total"},
                          Case {"en", "backup_count_ads", 1, "1 ad"},
                          Case {"en", "no_such_count", 4, "no_such_count"}}) {
        // localizedCount has no parameter for the language, so each row has to store its own
        // before asking.
        AppSettings s;
        s.language = QString::fromLatin1(c.language);
        s.save();
        EXPECT_EQ(localizedCount(QString::fromLatin1(c.key), c.count), QString::fromUtf8(c.text)) << c.language << ' ' << c.key;
    }
}

// Every key that code or QML under src/ looks up must exist in every table,
// and the tables must agree on their keys and on the placeholders of each text.
TEST(LocalizedString, EveryUsedKeyIsInEveryTable)
{
    // The path is fixed when the test is built, so the source tree must still be there when it
    // runs. The check below stops the test early with the path in the message if it is not.
    const QString sourceDir = QStringLiteral(JUKORA_MODEL_TEST_SOURCE_DIR);
    ASSERT_TRUE(QFileInfo::exists(sourceDir + QStringLiteral("/resources/strings"))) << sourceDir.toStdString();

    const StringTables tables = StringTables::fromDirectory(sourceDir + QStringLiteral("/resources/strings"));
    // Pins the order as well as the set. The comparison of placeholders further down starts from
    // the first language, which is German by this.
    ASSERT_EQ(tables.languages(), (QStringList {QStringLiteral("de"), QStringLiteral("en")}));
    EXPECT_EQ(StringTables::bundled().languages(), tables.languages()) << "the compiled-in tables are not the folder's";

    // A table whose values are not all texts would lose keys silently.
    for (const QString &language : tables.languages()) {
        QFile file(sourceDir + QStringLiteral("/resources/strings/") + language + QStringLiteral(".json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        ASSERT_TRUE(document.isObject()) << language.toStdString() << ": " << error.errorString().toStdString();
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it)
            EXPECT_TRUE(it.value().isString()) << language.toStdString() << ": " << it.key().toStdString();
    }

    // Finds keys written as whole literals in one of four spellings, each with a capture group of
    // its own. The closing look-ahead wants a comma or a bracket after the literal, so a key
    // pieced together with + is not picked up and neither is one held in a variable. The match is
    // case-sensitive, which keeps systemLocalizedString out; its argument is a wording and is
    // handled by a pattern of its own.
    static const QRegularExpression codeUse(QStringLiteral(
        R"re((?:localizedString|localizedCount|localizedCountForm)\(\s*(?:QStringLiteral\(\s*"([^"\\]+)"\s*\)|u"([^"\\]+)"_(?:qs|s)|QString::fromLatin1\(\s*"([^"\\]+)"\s*\)|QLatin1String\(\s*"([^"\\]+)"\s*\))(?=\s*[,)]))re"));
    // Accepts single and double quotes. Unlike the C++ pattern it does not look at what follows
    // the literal, so keys in QML have to be written whole: the first piece of a joined text would
    // be taken for a key.
    static const QRegularExpression qmlUse(QStringLiteral(R"re(\bTr\.(?:t|count)\(\s*(?:"([^"\\]+)"|'([^'\\]+)'))re"));
    // Texts looked up by their German wording (the system-locale lookup and
    // the screens' wrappers around it): any wording, but present in every table.
    static const QRegularExpression wordingUse(QStringLiteral(
        R"re(\b(?:systemLocalizedString|screenText)\(\s*(?:QStringLiteral\(\s*"([^"\\]+)"\s*\)|u"([^"\\]+)"_(?:qs|s)|QString::fromUtf8\(\s*"([^"\\]+)"\s*\)))re"));
    // At least two parts joined by underscores, beginning with a lower-case letter: "nav_events"
    // fits, "greeting" alone does not.
    static const QRegularExpression wellFormed(QStringLiteral("^[a-z][a-z0-9]*(_[a-z0-9]+)+$"));

    QMap<QString, QString> used;  // key -> first file that uses it
    QMap<QString, QString> wordings;
    QDirIterator it(sourceDir + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qml")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        // The file's ending picks the pattern for keys. The pattern for wordings runs over every
        // file, whatever its kind.
        const QRegularExpression &pattern = path.endsWith(QLatin1String(".qml")) ? qmlUse : codeUse;
        for (auto match = pattern.globalMatch(text); match.hasNext();) {
            const auto m = match.next();
            // Only the group of the spelling that matched holds text. For u"nav_events"_qs that is
            // group 2, and group 1 before it is empty, hence the check for empty captures.
            for (int group = 1; group <= m.lastCapturedIndex(); ++group) {
                // The first file found is kept for the message. Cutting off the source directory
                // and its slash leaves a path such as src/model/Tr.h.
                if (!m.captured(group).isEmpty() && !used.contains(m.captured(group)))
                    used.insert(m.captured(group), path.mid(sourceDir.size() + 1));
            }
        }
        for (auto match = wordingUse.globalMatch(text); match.hasNext();) {
            const auto m = match.next();
            for (int group = 1; group <= m.lastCapturedIndex(); ++group) {
                if (!m.captured(group).isEmpty() && !wordings.contains(m.captured(group)))
                    wordings.insert(m.captured(group), path.mid(sourceDir.size() + 1));
            }
        }
    }
    // Wordings need no particular form, so presence in each table is all that is asked of them.
    for (auto wording = wordings.cbegin(); wording != wordings.cend(); ++wording) {
        for (const QString &language : tables.languages()) {
            EXPECT_TRUE(tables.text(language, wording.key()).has_value())
                << '"' << wording.key().toStdString() << "\" (" << wording.value().toStdString() << ") is missing from "
                << language.toStdString() << ".json";
        }
    }

    // Keys the design names as they stand, though not in the usual form.
    // German texts that the screens use as their own keys (the ad and library
    // screens), beside the one name the design gives as it stands.
    static const QStringList namedKeys {
        QStringLiteral("DJ Web Console"),
        QStringLiteral("%lld Min"),
        QStringLiteral("%lld Sek"),
        QStringLiteral("Abbrechen"),
        QStringLiteral("Duplizieren"),
        QStringLiteral("Emoji"),
        QStringLiteral("Erstellen"),
        QStringLiteral("Farbe"),
        QStringLiteral("Headline"),
        QStringLiteral("Kein Design definiert"),
        QStringLiteral("Löschen"),
        QStringLiteral("Name"),
        QStringLiteral("Speichern"),
        QStringLiteral("Subtext"),
        QStringLiteral("Umbenennen"),
        QStringLiteral("%@ — %lld Tracks"),
        QStringLiteral("%lld Teilnehmer"),
        QStringLiteral("%lld Wünsche"),
        QStringLiteral("Temp. Ban-Dauer: %lld Minuten"),
        QStringLiteral("Zeitfenster: %lld Minuten"),
        QStringLiteral("Alle"),
        QStringLiteral("Anreichern"),
        QStringLiteral("Artwork & Vorschau über Apple Music / Spotify laden"),
        QStringLiteral("Bibliothek auswählen"),
        QStringLiteral("Bibliothek benennen"),
        QStringLiteral("Bibliothek löschen"),
        QStringLiteral("Bibliothek löschen?"),
        QStringLiteral("Bibliothek umbenennen"),
        QStringLiteral("Bibliothek wählen"),
        QStringLiteral("Bibliotheken"),
        QStringLiteral("DB: %@"),
        QStringLiteral("Gib der importierten Bibliothek einen Namen. Du kannst ihn später in der Musik-Bibliothek ändern."),
        QStringLiteral("Importiere Tracks, um eine Bibliothek zu erstellen."),
        QStringLiteral("Importieren"),
        QStringLiteral("Noch keine Bibliotheken"),
        QStringLiteral("Quelle"),
        QStringLiteral("Streaming-Daten angereichert"),
        QStringLiteral("Support: %@"),
        QStringLiteral("Tracks importieren"),
        QStringLiteral("Wähle links eine Bibliothek aus."),
        QStringLiteral("z. B. Rekordbox, House 2025 …")};
    for (auto key = used.cbegin(); key != used.cend(); ++key) {
        // Being on the list excuses a key from the usual form only. It must still be in every
        // table, as the loop below checks.
        EXPECT_TRUE(wellFormed.match(key.key()).hasMatch() || namedKeys.contains(key.key()))
            << key.key().toStdString() << " (" << key.value().toStdString() << ") is not a snake_case key with an area prefix";
        for (const QString &language : tables.languages()) {
            EXPECT_TRUE(tables.text(language, key.key()).has_value())
                << key.key().toStdString() << " (" << key.value().toStdString() << ") is missing from "
                << language.toStdString() << ".json";
        }
    }

    // Takes the printf style with or without a position, such as %@ or %1$d, and Qt's %1. A length
    // prefix is cut at its first letter, so %lld is noted as %l.
    static const QRegularExpression placeholder(QStringLiteral(R"(%(?:\d+\$)?[@dsfilu]|%\d+)"));
    // Sorting lets a translation put its placeholders in another order. Repeats stay in the list,
    // so a text that uses one twice does not match a text that uses it once.
    const auto placeholders = [](const QString &text) {
        QStringList out;
        for (auto m = placeholder.globalMatch(text); m.hasNext();)
            out.append(m.next().captured());
        out.sort();
        return out;
    };
    const QString first = tables.languages().first();
    for (const QString &language : tables.languages()) {
        // Goes over the pairs in both directions, because a key that only English has would not
        // turn up when starting from the German keys.
        for (const QString &other : tables.languages()) {
            if (language == other)
                continue;
            for (const QString &key : tables.keys(language)) {
                const auto there = tables.text(other, key);
                EXPECT_TRUE(there.has_value()) << key.toStdString() << " is in " << language.toStdString()
                                               << ".json but not in " << other.toStdString() << ".json";
                // The first part guards the dereference below, as the EXPECT above does not stop
                // the test. The second compares placeholders from the first language only, so that
                // one difference is not reported from both sides.
                if (there && language == first) {
                    EXPECT_EQ(placeholders(*tables.text(language, key)), placeholders(*there))
                        << key.toStdString() << ": placeholders differ between " << language.toStdString() << " and "
                        << other.toStdString();
                }
            }
        }
    }
}

// One word for one thing: the German texts call a thing what the sidebar and
// the guest page call it ("Events", "Teilnehmen"), never by a second word.
TEST(LocalizedString, GermanTextsUseTheSidebarsAndTheGuestPagesWords)
{
    const StringTables &tables = StringTables::bundled();
    // Holds the reference in place: if the sidebar's own word changed, the list of unwanted words
    // below would have to be thought over too.
    ASSERT_EQ(tables.text(QStringLiteral("de"), QStringLiteral("nav_events")), QStringLiteral("Events"));
    for (const QString &key : tables.keys(QStringLiteral("de"))) {
        const QString text = *tables.text(QStringLiteral("de"), key);
        // The comparison is case-sensitive, which is why the verb appears in both spellings. A
        // longer word that contains one of these is caught as well, such as "Veranstaltungen".
        for (const char *second : {"Veranstaltung", "Mitmachen", "mitmachen"})
            EXPECT_FALSE(text.contains(QLatin1String(second))) << key.toStdString() << ": " << text.toStdString();
    }
}

TEST(Tr, LanguageFollowsSavedSettings)
{
    test::TestPreferences prefs;
    AppSettings s;
    s.language = QStringLiteral("de");
    s.save();
    Tr &tr = Tr::instance();
    // The instance is shared by the whole process and may still hold the language of an earlier
    // test. Refreshing after the save gives a known start, and it must come before the spy so that
    // this change is not counted.
    tr.refresh();
    ASSERT_EQ(tr.language(), QStringLiteral("de"));

    QSignalSpy changed(&tr, &Tr::languageChanged);
    s.language = QStringLiteral("en");
    s.save();
    // There is no refresh() between the save and this check: saving alone has to reach the shared
    // instance.
    EXPECT_EQ(tr.language(), QStringLiteral("en"));
    EXPECT_EQ(changed.count(), 1);
    // A save that leaves the language as it is must not emit the signal, otherwise every binding
    // on it would run again for nothing.
    s.djName = QStringLiteral("Same language");
    s.save();
    EXPECT_EQ(changed.count(), 1);
}

TEST(Tr, BindingsFollowTheLanguage)
{
    test::TestPreferences prefs;
    AppSettings s;
    s.language = QStringLiteral("de");
    s.save();
    // Static because a registered singleton instance has to live as long as engines may ask for
    // it, which goes beyond this test's scope.
    static Tr tr(fixtureTables());  // registered once for the process
    static const int registered = qmlRegisterSingletonInstance("Jukora.TrFixture", 1, 0, "Tr", &tr);
    ASSERT_GE(registered, 0);
    // save() does not reach this fixture, so without this call it might not know about the German
    // setting yet.
    tr.refresh();

    QTemporaryDir dir;
    // The two properties differ only in the second argument. Reading Tr.language makes it a
    // dependency of the first binding, so the change signal runs that one again; the second has
    // read no property that could change.
    const QString path = writeQml(dir, QStringLiteral("Label.qml"), R"(
import QtQml
import Jukora.TrFixture
QtObject {
    property string text: Tr.t("greeting", Tr.language)
    property string plain: Tr.t("greeting")
}
)");
    test::QmlLoad load(QUrl::fromLocalFile(path));
    ASSERT_TRUE(load.object());
    EXPECT_EQ(load.object()->property("text").toString(), QStringLiteral("Hallo"));

    s.language = QStringLiteral("en");
    s.save();
    tr.refresh();  // the shared instance is refreshed by save(); this fixture one by hand
    EXPECT_EQ(load.object()->property("text").toString(), QStringLiteral("Hello"));
    // Without the language argument nothing tells the binding to run again.
    EXPECT_EQ(load.object()->property("plain").toString(), QStringLiteral("Hallo"));
}

// Uses the module under its real import name, with no registration in the test. The key exists in
// no table, so the text shows that the call gets through without depending on any translation.
TEST(Tr, ModuleImport)
{
    test::TestPreferences prefs;
    QTemporaryDir dir;
    const QString path = writeQml(dir, QStringLiteral("Uses.qml"), R"(
import QtQml
import Jukora.Model
QtObject {
    property string language: Tr.language
    property string text: Tr.t("no_such_key_anywhere", Tr.language)
}
)");
    test::QmlLoad load(QUrl::fromLocalFile(path));
    ASSERT_TRUE(load.object());
    EXPECT_EQ(load.object()->property("text").toString(), QStringLiteral("no_such_key_anywhere"));
    EXPECT_FALSE(load.object()->property("language").toString().isEmpty());

    // QML's Tr is the one a settings save refreshes: a language saved while
    // the screen is up reaches its bindings at once.
    const QString other = load.object()->property("language").toString() == QLatin1String("de") ? QStringLiteral("en")
                                                                                                  : QStringLiteral("de");
    // Starts from the stored settings so that the language is all that changes. The new one is
    // chosen to differ from the one on display; otherwise the last check could pass without any
    // update having arrived.
    AppSettings s = AppSettings::load();
    s.language = other;
    s.save();
    EXPECT_EQ(load.object()->property("language").toString(), other);
}
