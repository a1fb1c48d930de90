/*
 * Checks that edits in the settings section reach both the stored settings and the source, that
 * the source's live state becomes display rows, and that the QML layout loads cleanly and follows
 * the language. Most tests use a rig that connects a section to a settings store and to a source
 * that records its calls. The layout tests instead take the section that the QML creates, hand it
 * settings and source as properties, and let it settle before reading. The last test runs the real
 * link source on the loopback address and drives it with changing settings.
 */
#include "cdjlink/CDJLibrarySettingsSection.h"
#include "cdjlink/CDJLinkSource.h"
#include "model/Tr.h"
#include "Waits.h"

#include "QmlTestHelper.h"
#include "TestPreferences.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <tuple>

using namespace jukora;
using namespace jukora::cdjlink;

namespace {

// The source as the section sees it, with every call recorded.
class RecordingSource final : public CDJSourceState {
public:
    void applySettings(const AppSettings &settings) override { applied.append(settings); }
    void scheduleSync() override { ++syncs; }
    void rebuildCache() override { ++rebuilds; }

    using CDJSourceState::appendLogEntry;
    using CDJSourceState::setDecks;
    using CDJSourceState::setLastError;
    using CDJSourceState::setPeers;
    using CDJSourceState::setRunning;

    // One copy of the settings for each call, so that tests can check how often the source was
    // told and with what.
    QList<AppSettings> applied;
    int syncs = 0;
    int rebuilds = 0;
};

struct SectionRig {
    SectionRig()
    {
        section.setSettings(&settings);
        section.setSource(&source);
    }
    // Reads through a new store on the same preferences, so the result is what was saved and not
    // what the rig's own store or the section holds in memory.
    QString storedDeviceName()
    {
        return SettingsStore(prefs.store()).current().cdjLinkSettings.deviceName;
    }
    // The order of the members matters: the store is built from prefs, and the section comes last
    // so that it is destroyed before the settings and the source it points to.
    test::TestPreferences prefs;
    SettingsStore settings {prefs.store()};
    RecordingSource source;
    CDJLibrarySettingsSection section;
};

} // namespace

TEST(CDJSettingsSectionTest, EveryChangeIsStoredAndAppliedOnce)
{
    SectionRig rig;
    rig.section.setLibraryEnabled(true);
    // The size is asserted first because last() must not be called on an empty list.
    ASSERT_EQ(rig.source.applied.size(), 1);
    EXPECT_TRUE(rig.source.applied.last().cdjLibraryEnabled);
    EXPECT_TRUE(rig.settings.current().cdjLibraryEnabled);

    // A typed name stays in memory until submitted, or until another row is saved.
    rig.section.setDeviceName(QStringLiteral("Booth"));
    EXPECT_EQ(rig.section.deviceName(), QStringLiteral("Booth"));
    EXPECT_EQ(rig.source.applied.size(), 1);
    // The default name, since the typed one has not been saved yet.
    EXPECT_EQ(rig.storedDeviceName(), QStringLiteral("Jukora Library"));
    rig.section.setWaveColor(QStringLiteral("blue"));
    ASSERT_EQ(rig.source.applied.size(), 2);
    EXPECT_EQ(rig.source.applied.last().cdjLinkSettings.deviceName, QStringLiteral("Booth"));
    EXPECT_EQ(rig.storedDeviceName(), QStringLiteral("Booth"));
    rig.section.setDeviceName(QStringLiteral("Booth 2"));
    rig.section.submitDeviceName();
    EXPECT_EQ(rig.source.applied.last().cdjLinkSettings.deviceName, QStringLiteral("Booth 2"));

    // The list switches also rebuild the players' lists.
    rig.section.setShowEventPlaylist(true);
    // Exactly one sync so far also means that none of the edits above asked for one.
    EXPECT_EQ(rig.source.syncs, 1);
    EXPECT_TRUE(rig.settings.current().cdjLinkSettings.showEventPlaylist);

    // The stepper's range.
    rig.section.setPlayedAfterSeconds(2);
    EXPECT_EQ(rig.section.playedAfterSeconds(), 5);
    rig.section.setPlayedAfterSeconds(400);
    EXPECT_EQ(rig.section.playedAfterSeconds(), 300);

    // Unknown option texts change nothing.
    const qsizetype applied = rig.source.applied.size();
    rig.section.setColumn(QStringLiteral("green"));
    EXPECT_EQ(rig.source.applied.size(), applied);
    rig.section.setColumn(QStringLiteral("comments"));
    EXPECT_EQ(rig.settings.current().cdjLinkSettings.column, CDJColumn::comments);
}

TEST(CDJSettingsSectionTest, SortAndRootMenus)
{
    SectionRig rig;
    rig.settings.update([](AppSettings &s) { s.cdjLinkSettings.sortMenuIds = {0, 1}; });
    // New entries go to the end in the order they are switched on, so 17 stays ahead of 2, and
    // switching 2 on again adds no second copy. Removing 1 leaves the order of the others alone.
    rig.section.setSortEntry(17, true);
    rig.section.setSortEntry(2, true);
    rig.section.setSortEntry(2, true);
    EXPECT_EQ(rig.settings.current().cdjLinkSettings.sortMenuIds, (QList<qint64> {0, 1, 17, 2}));
    rig.section.setSortEntry(1, false);
    EXPECT_EQ(rig.settings.current().cdjLinkSettings.sortMenuIds, (QList<qint64> {0, 17, 2}));
    // The players' menu words in the interface language, every one from the tables.
    const auto labels = [&rig] {
        QStringList out;
        for (const QVariantList &entries : {rig.section.sortEntries(), rig.section.rootCategories()}) {
            for (const QVariant &entry : entries)
                out.append(entry.toMap().value(QStringLiteral("label")).toString());
        }
        return out;
    };
    for (const auto &[language, dateAdded, search] :
         {std::tuple {"de", "Hinzugefügt am", "Suche"}, std::tuple {"en", "Date Added", "Search"}}) {
        rig.settings.update([language](AppSettings &s) { s.language = QString::fromLatin1(language); });
        const QStringList shown = labels();
        EXPECT_EQ(shown.at(4), QStringLiteral("BPM"));
        // Counted from the end, so that the position does not depend on how many sort entries come
        // before.
        EXPECT_EQ(shown.at(shown.size() - 4), QString::fromUtf8(dateAdded));
        EXPECT_EQ(shown.last(), QString::fromUtf8(search));
        for (const QString &label : shown)
            EXPECT_FALSE(label.startsWith(QLatin1String("cdj_"))) << label.toStdString();
    }

    rig.settings.update([](AppSettings &s) {
        s.cdjLinkSettings.rootCategories = {CDJRootCategory::search, CDJRootCategory::playlist};
    });
    // Unlike the sort entries, root categories are stored in a fixed order: from search and
    // playlist, adding track gives playlist, track, search, whatever the order of the clicks.
    rig.section.setRootCategory(QStringLiteral("track"), true);
    EXPECT_EQ(rig.settings.current().cdjLinkSettings.rootCategories,
              (QList<CDJRootCategory> {CDJRootCategory::playlist, CDJRootCategory::track, CDJRootCategory::search}));
    // These two removals leave track as the only category, which sets up the refusal below.
    rig.section.setRootCategory(QStringLiteral("playlist"), false);
    rig.section.setRootCategory(QStringLiteral("search"), false);
    const qsizetype applied = rig.source.applied.size();
    rig.section.setRootCategory(QStringLiteral("track"), false);  // the last one stays
    EXPECT_EQ(rig.settings.current().cdjLinkSettings.rootCategories, (QList<CDJRootCategory> {CDJRootCategory::track}));
    EXPECT_EQ(rig.source.applied.size(), applied + 1);  // still applied
}

TEST(CDJSettingsSectionTest, LiveStateRows)
{
    SectionRig rig;
    EXPECT_FALSE(rig.section.errorShown());
    rig.source.setLastError(QString());
    EXPECT_TRUE(rig.section.errorShown());  // present but empty still shows
    EXPECT_EQ(rig.section.errorText(), QString());

    const QDateTime now = QDateTime::currentDateTime();
    // The mixer is passed first but expected last, so the rows do not simply follow the order of
    // the peers.
    rig.source.setPeers({{QStringLiteral("10.0.0.3"), QStringLiteral("DJM"), 33, QStringLiteral("Mixer"), now},
                         {QStringLiteral("10.0.0.2"), QStringLiteral("CDJ-3000"), 2, QStringLiteral("rekordbox"), now}});
    CDJDeckState paused;
    paused.player = 2;
    paused.playState = 5;
    paused.onAir = true;
    paused.fromLibrary = true;
    // Decks are keyed by player number. Key 2 joins this state to the peer with number 2; the
    // mixer, number 33, has no deck and its deck text stays empty.
    rig.source.setDecks({{2, paused}});
    const QVariantList rows = rig.section.deviceRows();
    ASSERT_EQ(rows.size(), 2);
    const QVariantMap player = rows.first().toMap();
    EXPECT_EQ(player.value(QStringLiteral("text")).toString(), QStringLiteral("CDJ-3000 · Nr. 2 · 10.0.0.2"));
    EXPECT_EQ(player.value(QStringLiteral("symbol")).toString(), QStringLiteral("opticaldisc"));
    // Put together from three fields of the deck: play state 5, the on-air flag and the flag for a
    // track from the library.
    EXPECT_EQ(player.value(QStringLiteral("deckText")).toString(), QStringLiteral("PAUSE · ON AIR · Jukora"));
    EXPECT_FALSE(player.value(QStringLiteral("deckLive")).toBool());  // on air but paused
    EXPECT_EQ(rows.last().toMap().value(QStringLiteral("symbol")).toString(), QStringLiteral("slider.horizontal.3"));
    EXPECT_TRUE(rows.last().toMap().value(QStringLiteral("deckText")).toString().isEmpty());

    // Only the newest 120 of the 300 entries are shown, oldest first, so the lines run from 300 -
    // 120 + 1 = 181 to 300.
    for (int i = 1; i <= 300; ++i)
        rig.source.appendLogEntry({QUuid::createUuid(), now, QStringLiteral("INFO"), QString::number(i)});
    const QStringList lines = rig.section.logLines();
    ASSERT_EQ(lines.size(), 120);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("[INFO] 181")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("[INFO] 300")));
}

TEST(CDJSettingsSectionTest, InterfacesAreListedAgainOnEachShowing)
{
    SectionRig rig;
    QList<CDJInterface> list {{QStringLiteral("eth0"), QStringLiteral("10.0.0.5"), QStringLiteral("255.0.0.0"), {}}};
    // Captures the list by reference, so the interface appended later is seen the next time the
    // section asks.
    rig.section.setInterfaceSource([&list] { return list; });
    QVariantList options = rig.section.interfaceOptions();
    // One interface gives two options: the first, with an empty value, is the automatic choice.
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options.first().toMap().value(QStringLiteral("value")).toString(), QString());
    EXPECT_EQ(options.last().toMap().value(QStringLiteral("label")).toString(), QStringLiteral("eth0  10.0.0.5"));
    list.append({QStringLiteral("wlan0"), QStringLiteral("192.168.0.9"), QStringLiteral("255.255.255.0"), {}});
    rig.section.refreshInterfaces();
    EXPECT_EQ(rig.section.interfaceOptions().size(), 3);
}

// The pickers' choices are texts of the interface language: after a switch at
// run time the chosen one reads in the new language.
TEST(CDJSettingsSectionTest, PickersShowTheirChoiceInTheLanguageOfTheMoment)
{
    test::TestPreferences prefs;
    SettingsStore settings(prefs.store());
    settings.update([](AppSettings &s) { s.language = QStringLiteral("de"); });
    Tr::instance().refresh(); // the shared texts read the fresh preferences, as at a start
    RecordingSource source;
    test::QmlLoad load(QUrl(QStringLiteral("qrc:/Jukora/CDJLink/CDJLibrarySettingsSection.qml")));
    ASSERT_TRUE(load.object()) << load.warnings().join(QLatin1Char('\n')).toStdString();
    // The layout creates its own section, so the test has to fetch it from there to reach its
    // setters.
    auto *view = load.object()->property("model").value<CDJLibrarySettingsSection *>();
    ASSERT_TRUE(view);
    // A fixed interface keeps the options independent of the network of the machine running the
    // test.
    view->setInterfaceSource([] {
        return QList<CDJInterface> {{QStringLiteral("eth0"), QStringLiteral("10.0.0.5"), QStringLiteral("255.0.0.0"), {}}};
    });
    load.object()->setProperty("settings", QVariant::fromValue(&settings));
    // The cast makes the variant hold a pointer to the base class instead of one to the test's own
    // subclass.
    load.object()->setProperty("source", QVariant::fromValue(static_cast<CDJSourceState *>(&source)));
    load.settle();
    // Finds the picker's row by object name and returns the text of the first combo box below it.
    // The box is recognised by its class name, which needs no private Qt header. If row or box is
    // missing, the returned text names the picker, so the comparison fails with a readable message
    // instead of a null access.
    const auto shown = [&load](const char *picker) {
        auto *row = load.object()->findChild<QQuickItem *>(QString::fromLatin1(picker));
        const QList<QQuickItem *> boxes = row ? row->findChildren<QQuickItem *>() : QList<QQuickItem *>();
        for (QQuickItem *box : boxes) {
            if (box->inherits("QQuickComboBox"))
                return box->property("displayText").toString();
        }
        return QStringLiteral("<no picker %1>").arg(QString::fromLatin1(picker));
    };
    const struct {
        const char *picker;
        const char *german, *english;
    } cases[] = {
        {"interfacePicker", "Automatisch (Ethernet bevorzugt)", "Automatic (Ethernet preferred)"},
        {"overviewPicker", "Halb", "Half"},
    };
    // German comes twice to show that the texts also follow a switch back, not just the first
    // change.
    for (const char *language : {"de", "en", "de"}) {
        settings.update([language](AppSettings &s) { s.language = QString::fromLatin1(language); });
        // Lets the layout take in the language change before the texts are read.
        load.settle();
        for (const auto &c : cases)
            EXPECT_EQ(shown(c.picker), QString::fromUtf8(*language == 'd' ? c.german : c.english)) << c.picker << " " << language;
    }
    // Read at the end, so warnings raised during the switches count as well as those from loading.
    EXPECT_TRUE(load.warnings().isEmpty()) << load.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(CDJSettingsSectionTest, LayoutLoadsWithoutWarnings)
{
    test::TestPreferences prefs;
    SettingsStore settings(prefs.store());
    RecordingSource source;
    // The state is filled in before the layout gets the source, so the section has to read what is
    // already there and cannot rely on later change signals. Error, peer and log entry give the
    // optional rows something to show.
    source.setRunning(true);
    source.setLastError(QStringLiteral("Port 50000 belegt"));
    source.setPeers({{QStringLiteral("10.0.0.2"), QStringLiteral("CDJ-3000"), 2, QStringLiteral("CDJ"), QDateTime::currentDateTime()}});
    source.appendLogEntry({QUuid::createUuid(), QDateTime::currentDateTime(), QStringLiteral("OK"), QStringLiteral("x")});
    test::QmlLoad load(QUrl(QStringLiteral("qrc:/Jukora/CDJLink/CDJLibrarySettingsSection.qml")));
    ASSERT_TRUE(load.object()) << load.warnings().join(QLatin1Char('\n')).toStdString();
    load.object()->setProperty("settings", QVariant::fromValue(&settings));
    load.object()->setProperty("source", QVariant::fromValue(static_cast<CDJSourceState *>(&source)));
    auto *view = load.object()->property("model").value<CDJLibrarySettingsSection *>();
    ASSERT_TRUE(view);
    // The log is switched on before settling, so that its text is in place when it is looked up
    // below.
    view->setShowLog(true);
    load.settle();
    EXPECT_TRUE(load.warnings().isEmpty()) << load.warnings().join(QLatin1Char('\n')).toStdString();
    auto *logText = load.object()->findChild<QObject *>(QStringLiteral("logText"));
    ASSERT_TRUE(logText);
    EXPECT_TRUE(logText->property("text").toString().endsWith(QStringLiteral("[OK] x")));
}

TEST(CDJLinkSourceTest, RunsTheLinkServerFromTheSettings)
{
    test::TestPreferences prefs;
    CDJLinkSource source;
    // Port 0 lets the system pick free ports, so the test does not collide with another program on
    // the usual ones.
    source.setPorts({0, 0, 0});
    source.setInterfaceSource([] {
        return QList<CDJInterface> {{QStringLiteral("lo-test"), QStringLiteral("127.0.0.1"), QStringLiteral("255.0.0.0"),
                                     QByteArray::fromHex("020000000001")}};
    });
    AppSettings settings;
    settings.cdjLibraryEnabled = true;
    source.applySettings(settings);
    // Checked right after applySettings, without running the event loop: the start has to be
    // finished when the call returns.
    ASSERT_TRUE(source.isRunning()) << source.lastError().value_or(QString()).toStdString();
    EXPECT_EQ(source.statusText(), QStringLiteral("Aktiv auf lo-test (127.0.0.1) als Nr. 17"));
    // Kept to tell an update in place from a restart: the same pointer after the next change means
    // the same server.
    CDJLinkServer *first = source.server();

    // A change without a restart reaches the running server; one that needs it restarts.
    settings.cdjLinkSettings.column = CDJColumn::genre;
    source.applySettings(settings);
    EXPECT_EQ(source.server(), first);
    EXPECT_EQ(source.server()->settings().column, CDJColumn::genre);
    // The interface source above offers only lo-test, so the restart fails. The source does not
    // fall back to another interface; it stops and keeps the reason as its last error.
    settings.cdjLinkSettings.interfaceName = QStringLiteral("eth9");
    source.applySettings(settings);
    EXPECT_FALSE(source.isRunning());
    EXPECT_EQ(source.lastError(), QStringLiteral("Interface eth9 nicht gefunden."));

    // Log lines reach the source's list on the main thread.
    CDJLog::log(QStringLiteral("INFO"), QStringLiteral("from the test"));
    // The wait runs the event loop, which the line needs to arrive. The list may still be empty on
    // the first tries, hence the test before last().
    EXPECT_TRUE(QTest::qWaitFor([&source] {
        return !source.logEntries().isEmpty() && source.logEntries().last().message == QStringLiteral("from the test");
    }, jukora::test::kGiveUpMs));

    // The server has been down since the failure with eth9; what matters here is that switching
    // off reads as off and not as a failed start.
    settings.cdjLibraryEnabled = false;
    source.applySettings(settings);
    EXPECT_FALSE(source.isRunning());
    EXPECT_EQ(source.statusText(), QStringLiteral("Aus"));

    // In the English interface the source speaks English, also the line it
    // wrote before the language changed.
    settings.language = QStringLiteral("en");
    // Saving alone is enough for the new language: the status is read in English before
    // applySettings is called again.
    settings.save();
    EXPECT_EQ(source.statusText(), QStringLiteral("Off"));
    // The settings still name eth9, so the start fails as before, this time with status and error
    // in English.
    settings.cdjLibraryEnabled = true;
    source.applySettings(settings);
    EXPECT_EQ(source.statusText(), QStringLiteral("Start failed"));
    EXPECT_EQ(source.lastError(), QStringLiteral("Interface eth9 not found."));
}
