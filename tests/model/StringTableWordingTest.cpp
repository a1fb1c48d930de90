// What the two string tables say, read as a DJ reads them: a count is followed
// by the right form of its noun, and each table speaks its own language.

#include "model/AppSettings.h"
#include "model/CountedText.h"
#include "model/LocalizedString.h"
#include "model/Tr.h"

#include "TestPreferences.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace jukora;

namespace {

void saveInterfaceLanguage(const char *language)
{
    AppSettings settings = AppSettings::load();
    settings.language = QString::fromLatin1(language);
    settings.save();
}

} // namespace

// A number followed by a noun in the plural ("%1 events", "%lld Wünsche") needs
// a "_one" form in both tables, or the DJ reads "1 events". A count after "of"
// is a total ("%1 of %2 tracks"), and a few placeholders are no counts at all.
TEST(StringTableWording, EveryCountedNounHasASingularForm)
{
    const StringTables &tables = StringTables::bundled();
    static const QRegularExpression countedPlural(
        QStringLiteral(R"((?<!of )%(?:\d|lld)\s+(?:[^\W\d_]+\s+)?([^\W\d_]{2,}s)\b)"),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QSet<QString> notCounts {
        QStringLiteral("import_source_playlists"),     // %1 is the source's name
        QStringLiteral("import_virtualdj_not_found"),  // %1 is a folder
        QStringLiteral("datamgmt_backup_limit"),       // a fixed limit of several
        QStringLiteral("import_playlists_btn"),        // plural ending as its own argument
        QStringLiteral("import_playlists_imported"),
    };
    QStringList needed;
    for (const QString &key : tables.keys(QStringLiteral("en"))) {
        if (key.endsWith(QLatin1String("_one")) || key.endsWith(QLatin1String("_other")) || notCounts.contains(key))
            continue;
        if (countedPlural.match(*tables.text(QStringLiteral("en"), key)).hasMatch())
            needed.append(key);
    }
    ASSERT_GT(needed.size(), 20) << "the pattern no longer finds the counted texts";
    for (const QString &key : std::as_const(needed)) {
        for (const char *language : {"de", "en"}) {
            EXPECT_TRUE(tables.text(QString::fromLatin1(language), key + QStringLiteral("_one")).has_value())
                << key.toStdString() << " has no singular form in " << language << ".json";
        }
        const auto one = tables.text(QStringLiteral("en"), key + QStringLiteral("_one"));
        if (one) {
            EXPECT_NE(*one, *tables.text(QStringLiteral("en"), key)) << key.toStdString();
        }
    }
}

// The forms reach the screens in C++ and QML alike, also where the count is not
// the first placeholder.
TEST(StringTableWording, CountsTakeTheirFormInCodeAndQml)
{
    test::TestPreferences prefs;
    struct Case {
        const char *language;
        const char *key;
        qint64 count;
        const char *text;
    };
    const Case cases[] = {
        {"en", "event_count", 1, "1 event"},
        {"en", "event_count", 2, "2 events"},
        {"de", "event_count", 1, "1 Event"},
        {"de", "%lld Wünsche", 1, "1 Wunsch"},
        {"de", "%lld Wünsche", 0, "0 Wünsche"},
        {"en", "%lld Teilnehmer", 1, "1 participant"},
        {"en", "requests_export_target_count", 1, "Export 1 confirmed request"},
        {"de", "moderation_decline_open", 1, "Offenen Wunsch ablehnen"},
        {"de", "moderation_decline_open", 3, "3 offene Wünsche ablehnen"},
    };
    Tr &tr = Tr::instance();
    for (const Case &c : cases) {
        saveInterfaceLanguage(c.language);
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(localizedCount(key, c.count), QString::fromUtf8(c.text)) << c.language << ' ' << c.key;
        EXPECT_EQ(tr.count(key, c.count, tr.language()), QString::fromUtf8(c.text)) << c.language << ' ' << c.key;
    }
    // Nobody online is said without the number, in both languages; other
    // counts keep it.
    const struct {
        const char *language;
        qint64 count;
        const char *start;
    } guests[] = {
        {"en", 0, "No guests are online at “Party” right now."},
        {"en", 1, "1 guest is online at “Party”."},
        {"en", 2, "2 guests are online at “Party”."},
        {"de", 0, "Bei „Party“ ist gerade kein Gast online."},
        {"de", 1, "1 Gast ist bei „Party“ online."},
        {"de", 2, "2 Gäste sind bei „Party“ online."},
    };
    for (const auto &g : guests) {
        saveInterfaceLanguage(g.language);
        for (const char *key : {"event_takeover_message", "event_takeover_online_message"}) {
            const auto filled = [&](const QString &form) {
                return QByteArrayView(key).endsWith("online_message")
                           ? form.arg(QStringLiteral("Party"), QStringLiteral("Neu"))
                           : form.arg(QStringLiteral("Party"));
            };
            const QString code = filled(localizedCount(QString::fromLatin1(key), g.count));
            const QString qml = filled(tr.count(QString::fromLatin1(key), g.count, tr.language()));
            EXPECT_TRUE(code.startsWith(QString::fromUtf8(g.start))) << key << ' ' << code.toStdString();
            EXPECT_EQ(qml, code);
            EXPECT_FALSE(code.contains(QLatin1Char('%'))) << code.toStdString();
        }
    }
    saveInterfaceLanguage("en");
    EXPECT_EQ(localizedCountForm(QStringLiteral("spotify_playlist_meta"), 1).arg(QStringLiteral("Ana")).arg(1),
              QStringLiteral("by Ana · 1 track"));
    // A count form keeps the text's other placeholders for the caller.
    EXPECT_EQ(localizedCount(QStringLiteral("spotify_import_success"), 1).arg(QStringLiteral("Set")),
              QStringLiteral("1 track imported · playlist “Set” created"));
}

// One language at a time: a German text equal to its English one (letter case
// aside) is an untranslated text unless all its words are names or terms both
// languages use.
TEST(StringTableWording, TextsEqualInBothLanguagesUseOnlySharedWords)
{
    static const QSet<QString> sharedWords {
        // Products, services and programs.
        "jukora", "apple", "music", "app", "facebook", "instagram", "mixcloud", "soundcloud", "tiktok", "youtube",
        "paypal", "cash", "revolut", "venmo", "obs", "rekordbox", "serato", "virtualdj",
        // Technical terms and units.
        "bpm", "fps", "px", "min", "db", "ok", "dj", "rgb", "band", "pin", "lld", "auto", "admin", "server", "status", "format",
        "emoji", "hashtag", "logo", "banner", "overlay", "widgets", "backup", "backups", "download", "online", "offline",
        "port", "filter", "text", "client", "id", "secret", "dev", "hot", "gold",
        "playlist", "playlists", "track", "tracks", "genre", "album", "label", "alphabet", "intro", "crate", "crates",
        // Words German takes from English or shares with it.
        "account", "animation", "branding", "club", "dashboard", "design", "details", "elegant", "event", "events",
        "festival", "global", "gradient", "headline", "subtext", "marketing", "media", "social", "suite", "moderation", "modern",
        "name", "normal", "permanent", "position", "premium", "prestige", "vip", "retro", "neon", "synthwave",
        "diner", "marquee", "sponsor", "story", "system", "theme", "support", "library",
        // Names of overlay pieces and sample items, shown as they appear on the stream.
        "now", "playing", "bounce", "glitch", "lucky", "ticket", "powered", "hosted", "presented", "sponsored",
        "supported", "by", "demo", "cocktail", "hour", "merch", "stand"};
    const StringTables &tables = StringTables::bundled();
    static const QRegularExpression word(QStringLiteral(R"([^\W\d_]{2,})"), QRegularExpression::UseUnicodePropertiesOption);
    for (const QString &key : tables.keys(QStringLiteral("de"))) {
        const QString german = *tables.text(QStringLiteral("de"), key);
        const QString english = *tables.text(QStringLiteral("en"), key);
        if (german.compare(english, Qt::CaseInsensitive) != 0)
            continue;
        for (auto m = word.globalMatch(german); m.hasNext();) {
            const QString w = m.next().captured().toLower();
            EXPECT_TRUE(sharedWords.contains(w))
                << key.toStdString() << ": \"" << german.toStdString() << "\" reads the same in both tables (" << w.toStdString() << ")";
        }
    }
}

// One name for one thing: a place the sidebar names keeps that name in the
// screen's own title, the guide's card and the settings, and an action keeps
// one wording wherever it is offered. A guide card may shorten the name to one
// of its words ("Marketing" for "Marketing suite"); any other name is a second
// name the DJ has to learn.
TEST(StringTableWording, OneThingHasOneName)
{
    struct Thing {
        const char *what;
        const char *nameKey;                 // the name: the sidebar's, or the first offer of an action
        QStringList sameKeys;                // say exactly the name
        QStringList shortKeys = QStringList(); // say the name or one of its words
    };
    const Thing things[] = {
        {"ads", "nav_ad_manager", {"ad_manager_title"}, {"onboarding_step_ads_title"}},
        {"web console", "nav_web_console", {"DJ Web Console", "settings_web_console"}, {"onboarding_step_webconsole_title"}},
        {"choosing a library", "Bibliothek auswählen", {"Bibliothek wählen"}},
        {"dashboard", "nav_dashboard", {}, {"onboarding_step_dashboard_title"}},
        {"requests", "nav_requests", {}, {"onboarding_step_requests_title"}},
        {"messages", "nav_messages", {}, {"onboarding_step_messages_title"}},
        {"library", "nav_library", {}, {"onboarding_step_library_title"}},
        {"playlists", "nav_playlists", {}, {"onboarding_step_playlists_title"}},
        {"import", "nav_import", {}, {"onboarding_step_import_title"}},
        {"profiles", "nav_profiles", {}, {"onboarding_step_profiles_title"}},
        {"events", "nav_events", {}, {"onboarding_step_events_title"}},
        {"statistics", "nav_statistics", {}, {"onboarding_step_statistics_title"}},
        {"moderation", "nav_moderation", {}, {"onboarding_step_moderation_title"}},
        {"overlay", "nav_overlay", {}, {"onboarding_step_overlay_title"}},
        {"contests", "nav_contests", {}, {"onboarding_step_contests_title"}},
        {"media", "nav_media", {}, {"onboarding_step_media_title"}},
        {"settings", "nav_settings", {}, {"onboarding_step_settings_title"}},
    };
    const StringTables &tables = StringTables::bundled();
    static const QRegularExpression separator(QStringLiteral(R"([\s\-–]+)"));
    for (const Thing &thing : things) {
        for (const QString &language : tables.languages()) {
            const auto name = tables.text(language, QString::fromUtf8(thing.nameKey));
            ASSERT_TRUE(name.has_value()) << thing.nameKey << " in " << language.toStdString();
            const QStringList words = name->toLower().split(separator, Qt::SkipEmptyParts);
            const auto shown = [&](const QString &key) {
                const auto text = tables.text(language, key);
                EXPECT_TRUE(text.has_value()) << key.toStdString() << " in " << language.toStdString();
                return text.value_or(QString());
            };
            for (const QString &key : thing.sameKeys) {
                EXPECT_EQ(shown(key).toStdString(), name->toStdString()) << thing.what << " (" << language.toStdString() << "): " << key.toStdString()
                                             << " gives it a second name";
            }
            for (const QString &key : thing.shortKeys) {
                const QString text = shown(key);
                EXPECT_TRUE(text == *name || words.contains(text.toLower()))
                    << thing.what << " (" << language.toStdString() << "): " << key.toStdString() << " says \""
                    << text.toStdString() << "\" where the sidebar says \"" << name->toStdString() << '"';
            }
        }
    }
}

// The README is written in one language and the interface speaks two: a text
// that sends the DJ to the README names no heading of it, which would show an
// English heading in the German interface (and go stale when the heading is
// renamed).
TEST(StringTableWording, TextsNameNoReadmeHeading)
{
    QFile readme(QStringLiteral(JUKORA_MODEL_TEST_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly)) << readme.fileName().toStdString();
    QStringList headings;
    for (const QString &line : QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('#')))
            headings << line.section(QLatin1Char(' '), 1).trimmed();
    }
    ASSERT_FALSE(headings.isEmpty());
    const StringTables &tables = StringTables::bundled();
    for (const QString &language : tables.languages()) {
        for (const QString &key : tables.keys(language)) {
            const QString text = *tables.text(language, key);
            for (const QString &heading : headings) {
                EXPECT_FALSE(heading.size() > 12 && text.contains(heading, Qt::CaseInsensitive))
                    << language.toStdString() << ' ' << key.toStdString() << " names the README heading \""
                    << heading.toStdString() << '"';
            }
        }
    }
}
