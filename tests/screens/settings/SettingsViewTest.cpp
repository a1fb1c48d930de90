// The settings screen's state, save routine, folders, checks and derived
// texts on small live objects of fakes.

#include "SettingsFakes.h"

#include "HeldSecretBackend.h"
#include "Unprivileged.h"

#include "settings/PathPickerRow.h"
#include "settings/RekordboxKeyView.h"

#include "model/Tr.h"

#include "platform/FolderAccess.h"
#include "platform/HomeDirectory.h"
#include "Waits.h"
#include "live/NavigationState.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace jukora;
using namespace jukora::settings;
using namespace jukora::settings::test;

namespace {

AppSettings storedSettings()
{
    AppSettings s = jukora::test::ScreenRig::defaultSettings();
    s.djName = QStringLiteral("DJ Kept");
    s.djPin = QStringLiteral("2580");
    s.djEmail = QStringLiteral("dj@example.com");
    s.lastKnownRole = QStringLiteral("developer");
    s.tidalClientToken = QStringLiteral("tidal-token");
    s.pollIntervalSecs = 4;
    s.quickTipsEnabled = true;
    return s;
}

// A home folder of its own for the folder checks.
struct TempHome {
    QTemporaryDir dir;
    QByteArray previousHome = qgetenv("HOME");
    TempHome()
    {
        platform::setHomeDirectoryOverride(dir.path());
        qputenv("HOME", dir.path().toLocal8Bit());
    }
    ~TempHome()
    {
        platform::setHomeDirectoryOverride(QString());
        qputenv("HOME", previousHome);
    }
    QString make(const QString &relative) const
    {
        QDir().mkpath(dir.filePath(relative));
        return QDir(dir.filePath(relative)).canonicalPath();
    }
    QString file(const QString &relative) const
    {
        QDir().mkpath(QFileInfo(dir.filePath(relative)).path());
        QFile f(dir.filePath(relative));
        f.open(QIODevice::WriteOnly);
        return dir.filePath(relative);
    }
};

} // namespace

TEST(SettingsView, SaveWritesTheFormFieldByFieldAndKeepsTheRest)
{
    SettingsRig rig;
    SettingsView &view = rig.make(storedSettings());
    view.loadFromStore();
    EXPECT_EQ(view.pollInterval(), 4);  // loaded as stored, no rounding

    // Another writer changes the record after the screen loaded: the save keeps it.
    rig.app.settings->update([](AppSettings &s) { s.lastKnownRole = QStringLiteral("admin"); });

    view.setPollInterval(10);
    view.setNotifyOnRequest(true);
    view.setSoundEnabled(false);
    view.setSpotifyClientId(QStringLiteral(" \tmy-id\u00a0"));
    view.setSpotifyClientSecret(QStringLiteral("\tsecret \n"));
    view.save();

    const AppSettings &s = rig.app.settings->current();
    EXPECT_EQ(s.pollIntervalSecs, 10);
    EXPECT_TRUE(s.notifyOnNewRequest);
    EXPECT_FALSE(s.soundEnabled);
    EXPECT_EQ(s.spotifyClientId, QStringLiteral("my-id"));
    EXPECT_TRUE(s.spotifyClientSecret.isEmpty());  // never in the clear
    EXPECT_EQ(QCoro::waitFor(rig.secrets->loadSpotifyClientSecret()).value(), QStringLiteral("secret \n"));
    // The Tidal token moved to the secret store when the screen loaded and stays there.
    EXPECT_TRUE(s.tidalClientToken.isEmpty());
    EXPECT_EQ(QCoro::waitFor(rig.secrets->loadTidalToken()).value(), QStringLiteral("tidal-token"));
    EXPECT_EQ(s.djName, QStringLiteral("DJ Kept"));
    EXPECT_EQ(s.djPin, QStringLiteral("2580"));
    EXPECT_EQ(s.activeEventId, storedSettings().activeEventId);
    EXPECT_EQ(s.lastKnownRole, QStringLiteral("admin"));
    EXPECT_EQ(AppSettings::load(rig.app.prefs()).pollIntervalSecs, 10);
    EXPECT_EQ(view.saveResult(), QStringLiteral("Gespeichert"));
    EXPECT_TRUE(view.saveResultSuccess());
    EXPECT_FALSE(view.isSaving());
    EXPECT_EQ(rig.spotifyResets(), 1);
}

TEST(SettingsView, SpotifyIdTrimsBlanksOnlyAndResetsTheClientWhenTyped)
{
    struct Case {
        QString typed;
        QString stored;
        int resets;
    };
    const Case cases[] = {
        {QStringLiteral(" abc "), QStringLiteral("abc"), 1},
        {QStringLiteral("   "), QString(), 1},  // typed, so the client reads again
        {QString(), QString(), 0},
        {QStringLiteral("abc\n"), QStringLiteral("abc\n"), 1},  // line breaks stay
    };
    for (const Case &c : cases) {
        SettingsRig rig;
        SettingsView &view = rig.make(storedSettings());
        view.loadFromStore();
        view.setSpotifyClientId(c.typed);
        EXPECT_EQ(view.showsSpotifyConfirmation(), !c.typed.isEmpty());
        view.save();
        EXPECT_EQ(rig.app.settings->current().spotifyClientId, c.stored) << c.typed.toStdString();
        EXPECT_EQ(rig.spotifyResets(), c.resets) << c.typed.toStdString();
    }
}

TEST(SettingsView, OnlyTheSaveAndTheQuickTipsSwitchStorePendingEdits)
{
    SettingsRig rig;
    AppSettings settings = storedSettings();
    settings.tidalClientToken.clear();  // nothing left to move to the secret store
    SettingsView &view = rig.make(settings);
    QSignalSpy stored(rig.app.settings.get(), &SettingsStore::changed);
    view.appeared();
    QTest::qWait(20); // a short look
    EXPECT_EQ(stored.count(), 0) << "showing the screen stores nothing";
    EXPECT_FALSE(rig.dj.calls.contains(QStringLiteral("stopPolling"))) << "showing the screen disconnects nothing";

    view.setPollInterval(1);
    view.applyLanguage(QStringLiteral("en"));  // stores the language alone
    EXPECT_EQ(rig.app.settings->current().language, QStringLiteral("en"));
    EXPECT_EQ(Tr::instance().language(), QStringLiteral("en"));  // labels follow at once
    EXPECT_EQ(rig.app.settings->current().pollIntervalSecs, 4);

    view.setQuickTipsByUser(false);  // saves everything pending
    EXPECT_FALSE(rig.app.settings->current().quickTipsEnabled);
    EXPECT_EQ(rig.app.settings->current().pollIntervalSecs, 1);
    EXPECT_EQ(view.saveResult(), QStringLiteral("Saved"));  // the stored language's text

    // Saving again with nothing changed tells no observer.
    const int before = stored.count();
    view.save();
    EXPECT_EQ(stored.count(), before);
    EXPECT_TRUE(view.saveResultSuccess());

    view.applyAppearanceMode(int(AppearanceMode::dark));
    EXPECT_EQ(rig.app.settings->current().appearanceMode, AppearanceMode::dark);
}

// Each notification switch takes effect when switched, as the other switches
// of the screen do: it stores its own value at once, and nothing else pending.
TEST(SettingsView, NotificationSwitchesStoreTheirValueWhenSwitched)
{
    const struct {
        const char *name;
        void (SettingsView::*set)(bool);
        bool AppSettings::*stored;
    } switches[] = {
        {"request", &SettingsView::setNotifyOnRequest, &AppSettings::notifyOnNewRequest},
        {"message", &SettingsView::setNotifyOnMessage, &AppSettings::notifyOnMessage},
        {"tip", &SettingsView::setNotifyOnTipClick, &AppSettings::notifyOnTipClick},
        {"sound", &SettingsView::setSoundEnabled, &AppSettings::soundEnabled},
    };
    for (const auto &c : switches) {
        SCOPED_TRACE(c.name);
        SettingsRig rig;
        SettingsView &view = rig.make(storedSettings());
        view.loadFromStore();
        view.setPollInterval(1);
        const bool was = rig.app.settings->current().*c.stored;
        (view.*c.set)(!was);
        EXPECT_EQ(rig.app.settings->current().*c.stored, !was);
        EXPECT_EQ(AppSettings::load(rig.app.prefs()).*c.stored, !was);
        EXPECT_EQ(rig.app.settings->current().pollIntervalSecs, 4); // the form's other edits wait for Save
        (view.*c.set)(was);
        EXPECT_EQ(rig.app.settings->current().*c.stored, was);
    }
}

TEST(SettingsView, AnUnwritableSettingsFileIsAFailedSave)
{
    JUKORA_RUN_UNPRIVILEGED();
    SettingsRig rig;
    SettingsView &view = rig.make(storedSettings());
    view.loadFromStore();
    TempHome home;
    const QString folder = home.make(QStringLiteral("Music/_Serato_"));

    const QString file = rig.app.preferences.filePath();
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray onDisk = before.readAll();
    before.close();
    const QString dir = QFileInfo(file).path();
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(file, QFileDevice::ReadOwner);

    view.setPollInterval(10);
    view.save();
    EXPECT_FALSE(view.saveResultSuccess());
    EXPECT_EQ(view.saveResult(), QStringLiteral("Speichern fehlgeschlagen: Die Einstellungsdatei ist nicht beschreibbar."));
    EXPECT_EQ(rig.app.settings->current().pollIntervalSecs, 4);

    view.saveFolderSelection(SettingsView::Folder::serato, folder);
    EXPECT_FALSE(view.folder(SettingsView::Folder::serato).savedConfirm);
    EXPECT_TRUE(view.folder(SettingsView::Folder::serato).path.isEmpty());

    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), onDisk);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(SettingsView, FolderTargetsDetectionAndValidity)
{
    TempHome home;
    SettingsRig rig;
    const QString rekordbox = home.make(QStringLiteral("Library/Pioneer/rekordbox"));
    home.file(QStringLiteral("Library/Pioneer/rekordbox/master.db"));
    const QString serato = home.make(QStringLiteral("Music/_Serato_"));
    const QString moved = home.make(QStringLiteral("Old/VirtualDJ"));

    AppSettings s = storedSettings();
    s.lastSeratoPath = serato;
    s.lastSeratoBookmark = platform::FolderAccess::bookmarkFor(serato);
    s.lastVirtualDJPath = moved;
    s.lastVirtualDJBookmark = platform::FolderAccess::bookmarkFor(moved);
    s.lastRekordboxAppSupportBookmark = QByteArray("/made/on/another/computer");
    SettingsView &view = rig.make(s);
    // The plain file checks of the manager interface find rekordbox in the home folder.
    rig.dj.masterDb = live::UnavailableDJSoftwareManager().findMasterDatabase();
    ASSERT_EQ(rig.dj.masterDb, rekordbox + QStringLiteral("/master.db"));
    QDir(moved).removeRecursively();

    view.appeared();
    using F = SettingsView::Folder;
    EXPECT_EQ(view.targetPath(F::rekordboxDb), rekordbox);
    EXPECT_EQ(view.targetPath(F::rekordboxAppSupport), home.dir.path() + QStringLiteral("/Library/Application Support/Pioneer"));
    EXPECT_EQ(view.targetPath(F::serato), home.dir.path() + QStringLiteral("/Music/_Serato_"));
    EXPECT_EQ(view.folder(F::rekordboxDb).autoDetectedPath, rekordbox);
    EXPECT_FALSE(view.folder(F::rekordboxAppSupport).autoDetectedPath.has_value());
    EXPECT_EQ(view.folder(F::serato).autoDetectedPath, home.dir.path() + QStringLiteral("/Music/_Serato_"));
    EXPECT_FALSE(view.folder(F::virtualDJ).autoDetectedPath.has_value());
    EXPECT_EQ(view.folder(F::rekordboxDb).bookmarkValid, std::nullopt);          // none stored
    EXPECT_EQ(view.folder(F::rekordboxAppSupport).bookmarkValid, std::optional<bool>(false));  // another computer's
    EXPECT_EQ(view.folder(F::serato).bookmarkValid, std::optional<bool>(true));
    EXPECT_EQ(view.folder(F::virtualDJ).bookmarkValid, std::optional<bool>(false));  // moved away
    EXPECT_TRUE(view.canTestRekordbox());

    // The first row as the layout gets it.
    const QVariantMap row = view.folderRows().at(0).toMap();
    EXPECT_EQ(row.value("targetPath").toString(), rekordbox);
    EXPECT_EQ(row.value("currentPath").toString(), rekordbox);
    EXPECT_EQ(row.value("bookmarkValid").toInt(), -1);
    // Nothing found: the row names every place looked in, the Wine prefix first.
    EXPECT_EQ(view.folderRows().at(1).toMap().value("targetPath").toString(),
              home.dir.path() + QStringLiteral("/.wine/drive_c/users/*/AppData/Roaming/Pioneer\n")
                  + home.dir.path() + QStringLiteral("/Library/Application Support/Pioneer"));

    // Without a home folder the targets are the literal texts.
    platform::setHomeDirectoryOverride(QStringLiteral("/nonexistent-home-for-test"));
    rig.dj.masterDb.reset();
    EXPECT_EQ(view.targetPath(F::virtualDJ), QStringLiteral("/nonexistent-home-for-test/Documents/VirtualDJ"));
}

TEST(SettingsView, AnUnreadableFolderIsNotValid)
{
    JUKORA_RUN_UNPRIVILEGED();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray bookmark = platform::FolderAccess::bookmarkFor(folder);
    EXPECT_EQ(bookmarkValidity(bookmark), std::optional<bool>(true));
    QFile::setPermissions(folder, QFileDevice::WriteOwner);
    EXPECT_EQ(bookmarkValidity(bookmark), std::optional<bool>(false));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(bookmarkValidity(QByteArray()), std::nullopt);
}

TEST(SettingsView, PickingStoresTheCanonicalFolderAtOnce)
{
    TempHome home;
    SettingsRig rig;
    const QString real = home.make(QStringLiteral("Real/_Serato_"));
    const QString link = home.dir.filePath(QStringLiteral("Link"));
    ASSERT_TRUE(QFile::link(real, link));
    AppSettings s = storedSettings();
    const QString old = home.make(QStringLiteral("Old"));
    s.lastVirtualDJPath = old;
    s.lastVirtualDJBookmark = platform::FolderAccess::bookmarkFor(old);
    SettingsView &view = rig.make(s);
    view.appeared();

    using F = SettingsView::Folder;
    view.folderChosen(int(F::serato), QUrl::fromLocalFile(link));
    EXPECT_EQ(rig.app.settings->current().lastSeratoPath, real);
    EXPECT_EQ(rig.app.settings->current().lastSeratoBookmark, real.toUtf8());
    EXPECT_EQ(view.folder(F::serato).bookmarkValid, std::optional<bool>(true));
    EXPECT_TRUE(view.folder(F::serato).savedConfirm);
    const auto prompt = view.folderPrompt(F::serato);
    EXPECT_EQ(prompt.acceptLabel, QStringLiteral("Auswählen"));
    EXPECT_TRUE(prompt.title.contains(view.targetPath(F::serato)));
    // The panel starts beside the folder picked last; without one, beside
    // the expected folder, else in the home folder (never the working
    // directory).
    EXPECT_EQ(prompt.currentFolder, QUrl::fromLocalFile(home.dir.filePath(QStringLiteral("Real"))));
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(view.targetPath(F::rekordboxDb)).path()));
    EXPECT_EQ(view.folderPrompt(F::rekordboxDb).currentFolder, QUrl::fromLocalFile(home.dir.path()));

    // A folder for which no bookmark can be made is stored alone: the old
    // folder's bookmark goes, and the row shows it as not working.
    const QString gone = home.dir.filePath(QStringLiteral("Gone"));
    view.saveFolderSelection(F::virtualDJ, gone);
    EXPECT_EQ(rig.app.settings->current().lastVirtualDJPath, gone);
    EXPECT_TRUE(rig.app.settings->current().lastVirtualDJBookmark.isEmpty());
    EXPECT_EQ(view.folder(F::virtualDJ).bookmarkValid, std::optional<bool>(false));
    EXPECT_FALSE(view.folder(F::virtualDJ).savedConfirm);

    // The confirmation ends by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.folder(F::serato).savedConfirm; }, jukora::test::kGiveUpMs));
}

TEST(SettingsView, RekordboxAndVirtualDJChecks)
{
    live::UnavailableDJSoftwareManager none;  // outlives the rig's stores
    TempHome home;
    SettingsRig rig;
    const QString db = home.make(QStringLiteral("Library/Pioneer/rekordbox6"));
    const QString dbFile = home.file(QStringLiteral("Library/Pioneer/rekordbox6/master.db"));
    const QString vdj = home.make(QStringLiteral("Elsewhere/VirtualDJ"));
    AppSettings s = storedSettings();
    s.lastVirtualDJPath = vdj;
    SettingsView &view = rig.make(s);
    view.appeared();

    EXPECT_FALSE(view.canTestRekordbox());
    view.testRekordbox();
    EXPECT_EQ(view.rekordboxStatus(), QStringLiteral("Kein rekordbox-Ordner festgelegt oder gefunden."));

    view.saveFolderSelection(SettingsView::Folder::rekordboxDb, db);
    struct Case {
        live::RekordboxAccessOutcome answer;
        QString status;
        bool success;
    };
    const Case cases[] = {
        {{live::RekordboxAccessCheck {true, {}, QStringLiteral("6"), 1200}, {}}, QStringLiteral("OK – Rekordbox 6 – 1200 Tracks"), true},
        {{live::RekordboxAccessCheck {true, {}, {}, {}}, {}}, QStringLiteral("OK – Rekordbox erkannt"), true},
        {{live::RekordboxAccessCheck {false, QStringLiteral("database is locked"), {}, {}}, {}},
         QStringLiteral("Fehler: database is locked"), false},
        {{std::nullopt, live::DJSoftwareError {QStringLiteral("Python-Fehler: boom")}}, QStringLiteral("Fehler: Python-Fehler: boom"), false},
    };
    for (const Case &c : cases) {
        rig.dj.rekordboxAnswer = c.answer;
        view.testRekordbox();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.rekordboxStatus().has_value(); }, jukora::test::kGiveUpMs));
        EXPECT_EQ(view.rekordboxStatus(), c.status);
        EXPECT_EQ(view.rekordboxTestSuccess(), c.success);
    }
    EXPECT_EQ(rig.dj.rekordboxChecks.last(), dbFile + QLatin1Char('|'));

    // Without the bridges of this build the check fails with the reason.
    view.setDjSoftware(&none);
    view.testRekordbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.rekordboxStatus().has_value(); }, jukora::test::kGiveUpMs));
    EXPECT_FALSE(view.rekordboxTestSuccess());
    EXPECT_TRUE(view.rekordboxStatus()->startsWith(QStringLiteral("Fehler: ")));

    // VirtualDJ: the row's own folder is the one checked.
    view.setDjSoftware(&rig.dj);
    view.testVirtualDJ();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.virtualDJTestResult().has_value(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(rig.dj.virtualDJChecks, QStringList {vdj});
    EXPECT_TRUE(view.virtualDJTestSuccess());
    QDir(vdj).removeRecursively();
    view.testVirtualDJ();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.virtualDJTestResult().has_value(); }, jukora::test::kGiveUpMs));
    EXPECT_FALSE(view.virtualDJTestSuccess());
    EXPECT_EQ(view.virtualDJTestResult(), QStringLiteral("VirtualDJ nicht gefunden"));
}

// A rekordbox database folder without master.db is said as such wherever the
// screen speaks of it: its row (no "Gespeichert ✓", no "OK"), the test's
// line and the key row, in the same words and without asking the reader;
// with the database in it, the row is saved and the key row looks at it.
TEST(SettingsView, AFolderWithoutTheDatabaseSaysSoEverywhere)
{
    TempHome home;
    SettingsRig rig;
    const QString db = home.make(QStringLiteral("Library/Pioneer/rekordbox6"));
    SettingsView &view = rig.make(storedSettings());
    view.appeared();
    using F = SettingsView::Folder;
    view.saveFolderSelection(F::rekordboxDb, db);
    const QString missing = localizedString(QStringLiteral("settings_masterdb_not_found")).arg(db);
    EXPECT_EQ(missing, QStringLiteral("Keine master.db gefunden in: ") + db);
    const auto shownRow = [&view](F which) {
        const QVariantMap data = view.folderRows().at(int(which)).toMap();
        auto row = std::make_unique<PathPickerRow>();
        row->setHasCurrentPath(data.value(QStringLiteral("hasCurrentPath")).toBool());
        row->setCurrentPathText(data.value(QStringLiteral("currentPath")).toString());
        row->setBookmarkValidValue(data.value(QStringLiteral("bookmarkValid")).toInt());
        row->setSavedConfirm(data.value(QStringLiteral("savedConfirm")).toBool());
        row->setMissingContent(data.value(QStringLiteral("missingContent")).toString());
        return row;
    };
    {
        const auto row = shownRow(F::rekordboxDb);
        EXPECT_EQ(row->missingContent(), missing);
        EXPECT_EQ(row->badgeKey(), QStringLiteral("settings_database_missing"));
        EXPECT_EQ(row->badgeColor(), QStringLiteral("orange"));
        EXPECT_FALSE(row->showsSavedConfirm());
    }
    // The other rows check no content.
    const QString support = home.make(QStringLiteral("Support"));
    view.saveFolderSelection(F::rekordboxAppSupport, support);
    EXPECT_EQ(shownRow(F::rekordboxAppSupport)->missingContent(), QString());
    EXPECT_TRUE(shownRow(F::rekordboxAppSupport)->showsSavedConfirm());

    view.testRekordbox();
    EXPECT_EQ(view.rekordboxStatus(), std::optional<QString>(missing));
    EXPECT_FALSE(view.rekordboxTestSuccess());
    EXPECT_TRUE(rig.dj.rekordboxChecks.isEmpty()) << "the reader is not asked about a folder";

    jukora::test::HeldSecretBackend backend;
    {
        RekordboxKeyView key;
        key.setSecretBackend(&backend);
        key.setSettings(&view);
        key.appeared();
        EXPECT_TRUE(key.keyNeeded()) << "nothing found is not \"not encrypted\"";
        EXPECT_EQ(key.status(), missing);
        EXPECT_FALSE(key.statusSuccess());
        key.setKey(QStringLiteral("typed"));
        key.check();
        EXPECT_EQ(key.status(), missing);
        EXPECT_TRUE(rig.dj.keyChecks.isEmpty());
        backend.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.waiting == 0; }, jukora::test::kGiveUpMs));
    }

    // A folder named master.db is no database either.
    QDir().mkpath(db + QStringLiteral("/master.db"));
    EXPECT_EQ(shownRow(F::rekordboxDb)->missingContent(), missing);
    QDir(db + QStringLiteral("/master.db")).removeRecursively();

    // The database in place: saved, and the key row looks at it.
    {
        QFile file(db + QStringLiteral("/master.db"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0'));
    }
    view.saveFolderSelection(F::rekordboxDb, db);
    {
        const auto row = shownRow(F::rekordboxDb);
        EXPECT_EQ(row->missingContent(), QString());
        EXPECT_EQ(row->badgeKey(), QStringLiteral("settings_saved_checkmark"));
        EXPECT_TRUE(row->showsSavedConfirm());
    }
    RekordboxKeyView key;
    key.setSecretBackend(&backend);
    key.setSettings(&view);
    key.appeared();
    EXPECT_FALSE(key.keyNeeded());
    EXPECT_EQ(key.status(), QString());
    backend.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.waiting == 0; }, jukora::test::kGiveUpMs));
    rig.dj.rekordboxAnswer = {live::RekordboxAccessCheck {true, {}, QStringLiteral("6"), 3}, {}};
    view.testRekordbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.rekordboxTestSuccess(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(rig.dj.rekordboxChecks, QStringList {db + QStringLiteral("/master.db|") + support});

    // A folder that is gone is the bookmark's matter, not a missing database.
    QDir(db).removeRecursively();
    view.appeared();
    EXPECT_EQ(shownRow(F::rekordboxDb)->missingContent(), QString());
    EXPECT_EQ(view.folder(F::rekordboxDb).bookmarkValid, std::optional<bool>(false));
}

TEST(SettingsView, BridgeLinesFollowTheManager)
{
    live::UnavailableDJSoftwareManager none;  // outlives the rig's stores
    SettingsRig rig;
    SettingsView &view = rig.make(storedSettings());
    using K = live::BridgeStatus::Kind;
    rig.dj.rekordbox = {K::unreachable, {}};
    rig.dj.serato = {K::unreachable, {}};
    rig.dj.virtualDJStatus = {K::connected, QStringLiteral("8.5")};
    const QVariantList lines = view.bridgeLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].toMap().value("color").toString(), QStringLiteral("red"));
    EXPECT_EQ(lines[1].toMap().value("color").toString(), QStringLiteral("secondary"));
    EXPECT_EQ(lines[2].toMap().value("text").toString(), QStringLiteral("Verbunden (8.5)"));
    EXPECT_EQ(lines[2].toMap().value("color").toString(), QStringLiteral("green"));
    EXPECT_TRUE(view.playlistStatusText().isEmpty());
    rig.dj.playlist = QStringLiteral("Jukora Event");
    rig.dj.found = true;
    EXPECT_EQ(view.playlistStatusText(), QStringLiteral("Jukora Event"));
    EXPECT_TRUE(view.playlistFound());
    // The manager's own words read in the interface language; an id stays.
    rig.app.settings->update([](AppSettings &s) { s.language = QStringLiteral("en"); });
    const struct {
        const char *status;
        const char *shown;
    } statuses[] = {{"Keine Playlist zugewiesen", "No playlist assigned"},
                    {"DJ-Software nicht erreichbar", "DJ software not reachable"},
                    {"Playlist vorhanden (7f3)", "Playlist found (7f3)"}};
    for (const auto &c : statuses) {
        rig.dj.playlist = QString::fromUtf8(c.status);
        EXPECT_EQ(view.playlistStatusText(), QString::fromUtf8(c.shown));
    }
    rig.app.settings->update([](AppSettings &s) { s.language = QStringLiteral("de"); });

    view.setDjSoftware(&none);
    for (const QVariant &line : view.bridgeLines())
        EXPECT_EQ(line.toMap().value("text").toString(), QStringLiteral("In dieser Version nicht verfügbar"));
    EXPECT_TRUE(view.playlistStatusText().isEmpty());
}

TEST(SettingsView, AccountAboutAndNotificationTexts)
{
    SettingsRig rig;
    SettingsView &view = rig.make(storedSettings());
    EXPECT_EQ(SettingsView::capitalisedWords(QStringLiteral("super ADMIN")), QStringLiteral("Super Admin"));
    EXPECT_EQ(SettingsView::versionTextOf(QStringLiteral("1.2"), QStringLiteral("345")), QStringLiteral("1.2 (345)"));
    EXPECT_EQ(SettingsView::versionTextOf(QStringLiteral("1.2"), QString()), QStringLiteral("1.2"));
    EXPECT_EQ(SettingsView::versionTextOf(QString(), QString()), QStringLiteral("—"));

    // Language rule: only "en" is English.
    for (const auto &[language, header, lang] : {std::tuple {"fr", "Über", "lang=de"}, std::tuple {"en", "About", "lang=en"}}) {
        rig.app.settings->update([l = QString::fromLatin1(language)](AppSettings &s) { s.language = l; });
        EXPECT_EQ(view.aboutHeader(), QString::fromUtf8(header));
        EXPECT_TRUE(view.aboutLinks().at(2).toMap().value("url").toUrl().toString().endsWith(QLatin1String(lang)));
    }
    view.openAboutLink(0);
    ASSERT_EQ(rig.opened.size(), 1);
    EXPECT_TRUE(rig.opened[0].path().endsWith(QLatin1String("/feedback")));

    // The addresses are those requests go to: the start-time override here.
    EXPECT_EQ(view.webConsoleText(), QStringLiteral("http://127.0.0.1:9/console"));
    view.openWebConsole();
    EXPECT_EQ(rig.opened.last(), QUrl(QStringLiteral("http://127.0.0.1:9/console/")));
    EXPECT_EQ(view.serverOverride(), QStringLiteral("http://127.0.0.1:9"));

    // Signed-in row: the stored address until the profile answers.
    EXPECT_TRUE(view.showsSignedInRow());
    EXPECT_EQ(view.signedInEmail(), QStringLiteral("dj@example.com"));

    // Notification rules: 0 asks, 1 is denied, 2 allows the switches.
    struct Case {
        int status;
        const char *row;
        bool switches;
    };
    for (const Case &c : {Case {0, "notRequested", false}, Case {1, "denied", false}, Case {2, "granted", true}, Case {3, "granted", false}}) {
        view.setNotificationStatusReader([&c] { return c.status; });
        view.requestNotificationPermission();
        EXPECT_EQ(view.notificationRow(), QString::fromLatin1(c.row)) << c.status;
        EXPECT_EQ(view.notificationSwitchesEnabled(), c.switches) << c.status;
    }
}

TEST(SettingsView, GuideAndDemoActThroughTheHelpActions)
{
    SettingsRig rig;
    SettingsView &view = rig.make(storedSettings());
    rig.app.navigation->setSelectedNavigation(live::NavigationItem::settings);
    view.restartGuide();
    EXPECT_EQ(rig.app.navigation->selectedNavigation(), live::NavigationItem::dashboard);
    view.loadDemoData();
    view.clearDemoData();
    EXPECT_EQ(rig.help.calls, (QStringList {"restartGuide", "load", "clear"}));
}

TEST(PathPickerRow, BadgeAndLines)
{
    struct Case {
        bool saved;
        std::optional<bool> valid;
        bool hasCurrent;
        PathPickerRow::Badge badge;
    };
    const Case cases[] = {
        {true, false, false, {QStringLiteral("settings_saved_checkmark"), QStringLiteral("green")}},
        {false, std::nullopt, false, {QStringLiteral("settings_not_configured"), {}}},
        {false, std::nullopt, true, {QStringLiteral("settings_auto_detected"), {}}},
        {false, false, true, {QStringLiteral("settings_expired"), QStringLiteral("orange")}},
        {false, true, true, {QStringLiteral("settings_ok"), QStringLiteral("green")}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PathPickerRow::badgeFor(c.saved, c.valid, c.hasCurrent), c.badge) << c.badge.textKey.toStdString();
        // A folder that lacks its content is never saved or OK, whatever else holds.
        EXPECT_EQ(PathPickerRow::badgeFor(c.saved, c.valid, c.hasCurrent, true),
                  (PathPickerRow::Badge {QStringLiteral("settings_database_missing"), QStringLiteral("orange")}));
    }

    const QString target = QStringLiteral("/home/dj/Music/_Serato_");
    EXPECT_FALSE(PathPickerRow::showsCurrentPathLine(std::nullopt, target));
    EXPECT_FALSE(PathPickerRow::showsCurrentPathLine(QString(), target));
    EXPECT_FALSE(PathPickerRow::showsCurrentPathLine(target, target));
    EXPECT_TRUE(PathPickerRow::showsCurrentPathLine(target + QLatin1Char('/'), target));
    EXPECT_FALSE(PathPickerRow::showsCurrentPathLine(QStringLiteral("/M\u00fcsic"), QStringLiteral("/Mu\u0308sic")));

    PathPickerRow row;
    row.setBookmarkValidValue(0);
    row.setSavedConfirm(true);
    EXPECT_EQ(row.badgeKey(), QStringLiteral("settings_saved_checkmark"));
    EXPECT_TRUE(row.showsStaleWarning());  // the warning follows the validity alone
}

// An unlock prompt may keep the secret store waiting: loading and saving never
// wait inside the call (a click meanwhile could free the screen under it), and
// a screen freed meanwhile leaves the secret stored.
TEST(SettingsView, SecretStoreCallsWaitOutsideTheScreensCalls)
{
    SettingsRig rig;
    AppSettings settings = storedSettings();
    settings.tidalClientToken.clear();
    SettingsView &view = rig.make(settings);
    jukora::test::HeldSecretBackend backend;
    backend.setItem(QString::fromLatin1(matching::StreamingSecrets::kService),
                    QString::fromLatin1(matching::StreamingSecrets::kSpotifyClientSecret), "stored");
    matching::StreamingSecrets secrets(backend, rig.app.prefs(), matching::SettingsAccess::of(*rig.app.settings));
    view.setStreamingSecrets(&secrets);

    view.loadFromStore();
    EXPECT_GT(backend.waiting, 0); // the secret is still on its way
    EXPECT_EQ(view.pollInterval(), 4); // the record's part is there at once
    backend.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.spotifyClientSecret() == QStringLiteral("stored"); }, jukora::test::kGiveUpMs));

    view.setSpotifyClientId(QStringLiteral("id"));
    view.setSpotifyClientSecret(QStringLiteral("typed"));
    view.save();
    EXPECT_TRUE(view.isSaving());
    ASSERT_EQ(backend.waiting, 1);

    rig.view.reset(); // the DJ went to another screen meanwhile
    backend.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.waiting == 0; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(backend.items().value({QString::fromLatin1(matching::StreamingSecrets::kService),
                                     QString::fromLatin1(matching::StreamingSecrets::kSpotifyClientSecret)}),
              QByteArray("typed"));
    EXPECT_EQ(rig.spotifyResets(), 1);
}

// A refused secret store never costs the copy of the secret still kept in the
// record, and a save without any secret has nothing to store.
TEST(SettingsView, ARefusedSecretStoreKeepsTheSecret)
{
    struct Case {
        const char *name;
        QString inRecord; // an older copy kept in the clear
        QString typed;    // empty: the form as loaded
        bool success;
        QString recordAfter;
    };
    const QList<Case> cases {
        {"older copy, new secret typed", QStringLiteral("old-secret"), QStringLiteral("new"), false, QStringLiteral("old-secret")},
        {"older copy, saved as loaded", QStringLiteral("old-secret"), QString(), false, QStringLiteral("old-secret")},
        {"no secret anywhere", QString(), QString(), true, QString()},
    };
    for (const Case &c : cases) {
        SettingsRig rig;
        AppSettings settings = storedSettings();
        settings.spotifyClientSecret = c.inRecord;
        SettingsView &view = rig.make(settings);
        rig.secretBackend.setUnavailable(true);
        view.loadFromStore();
        EXPECT_EQ(view.spotifyClientSecret(), c.inRecord) << c.name; // still read from where it is
        if (!c.typed.isEmpty())
            view.setSpotifyClientSecret(c.typed);
        view.save();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isSaving(); }, jukora::test::kGiveUpMs)) << c.name;
        EXPECT_EQ(view.saveResultSuccess(), c.success) << c.name;
        EXPECT_EQ(rig.app.settings->current().spotifyClientSecret, c.recordAfter) << c.name;

        // Once the secret store answers again, the copy moves there.
        if (c.inRecord.isEmpty())
            continue;
        rig.secretBackend.setUnavailable(false);
        view.save();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isSaving(); }, jukora::test::kGiveUpMs)) << c.name;
        EXPECT_TRUE(view.saveResultSuccess()) << c.name;
        EXPECT_TRUE(rig.app.settings->current().spotifyClientSecret.isEmpty()) << c.name;
        EXPECT_EQ(QCoro::waitFor(rig.secrets->loadSpotifyClientSecret()).value(), c.typed.isEmpty() ? c.inRecord : c.typed) << c.name;
    }
}

// The rekordbox database key: in the keychain only, through the waiting
// forms; the check tells a wrong key from other failures; a plain database
// needs none.
TEST(RekordboxKeyView, KeyGoesToTheKeychainAndTheReaderNeverToTheSettings)
{
    TempHome home;
    SettingsRig rig;
    const QString db = home.make(QStringLiteral("Library/Pioneer/rekordbox6"));
    const QString dbFile = QDir(db).filePath(QStringLiteral("master.db"));
    {
        QFile f(dbFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x5a')); // no SQLite header: encrypted
    }
    SettingsView &view = rig.make(storedSettings());
    view.appeared();
    view.saveFolderSelection(SettingsView::Folder::rekordboxDb, db);
    jukora::test::HeldSecretBackend backend;
    const QString service = QString::fromLatin1(RekordboxKeyView::kKeychainService);
    const QString account = QString::fromLatin1(RekordboxKeyView::kKeychainAccount);
    backend.setItem(service, account, "stored-key");

    auto key = std::make_unique<RekordboxKeyView>();
    key->setSecretBackend(&backend);
    key->setSettings(&view);
    key->appeared();
    EXPECT_TRUE(key->keyNeeded());
    backend.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return key->key() == QStringLiteral("stored-key"); }, jukora::test::kGiveUpMs));

    struct Case {
        live::RekordboxAccessOutcome answer;
        QString status;
        bool success;
    };
    const Case cases[] = {
        {{live::RekordboxAccessCheck {true, {}, QStringLiteral("6 (SQLCipher)"), 20}, {}},
         QStringLiteral("Der Schlüssel öffnet die Datenbank. – 20 Tracks"), true},
        {{live::RekordboxAccessCheck {false, QStringLiteral("x"), {}, {}, true}, {}},
         QStringLiteral("Der Schlüssel öffnet die Datenbank nicht."), false},
        {{live::RekordboxAccessCheck {false, QStringLiteral("Die Datei ist beschädigt"), {}, {}}, {}},
         QStringLiteral("Fehler: Die Datei ist beschädigt"), false},
    };
    key->setKey(QStringLiteral("typed-key"));
    for (const Case &c : cases) {
        rig.dj.keyAnswer = c.answer;
        key->check();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !key->busy(); }, jukora::test::kGiveUpMs));
        EXPECT_EQ(key->status(), c.status);
        EXPECT_EQ(key->statusSuccess(), c.success);
    }
    EXPECT_EQ(rig.dj.keyChecks.last(), dbFile + QStringLiteral("|typed-key"));

    // Saving waits for the keychain outside the call; a row freed meanwhile
    // still stores the key and hands it to the reader.
    key->save();
    ASSERT_EQ(backend.waiting, 1);
    key.reset();
    backend.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.dj.usedKeys.isEmpty(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(backend.items().value({service, account}), QByteArray("typed-key"));
    EXPECT_EQ(rig.dj.usedKeys, QStringList {QStringLiteral("typed-key")});
    QFile settingsFile(rig.app.preferences.filePath());
    ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settingsFile.readAll().contains("typed-key"));
    // The settings document is stored as Base64 inside the file; look at it decoded too.
    EXPECT_FALSE(json::encodeToBytes(AppSettings::load(rig.app.prefs())).contains("typed-key"));

    // A plain SQLite database: the row says no key is needed.
    {
        QFile f(dbFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0'));
    }
    RekordboxKeyView plain;
    plain.setSecretBackend(&backend);
    plain.setSettings(&view);
    plain.appeared();
    EXPECT_FALSE(plain.keyNeeded());
    backend.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.waiting == 0; }, jukora::test::kGiveUpMs));
}

// The key row looks at master.db when Settings opens: a FIFO or a device of
// that name is taken as "not encrypted" at once, never waited on or read.
TEST(RekordboxKeyView, LooksOnlyAtARegularDatabaseFile)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("master.db"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero.db"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    for (const QString &path : {fifo, zero}) {
        auto done = std::async(std::launch::async, [path] { return RekordboxKeyView::isEncryptedDatabase(path); });
        const bool ended = done.wait_for(std::chrono::milliseconds(jukora::test::kGiveUpMs)) == std::future_status::ready;
        if (!ended) { // let a look that waits on the FIFO go, so the fault fails instead of hanging
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        EXPECT_TRUE(ended) << path.toStdString();
        EXPECT_FALSE(done.get()) << path.toStdString();
    }
}

// Both secret rows (the Spotify client secret, the rekordbox database key)
// after a keychain read that failed: the row says so and opens empty, a save
// keeps the stored value, "Try again" reads it, and only emptying a value
// that was read removes it.
TEST(SettingsView, AnUnreadSecretIsNeverSavedAway)
{
    struct Row {
        const char *name;
        QString service;
        QString account;
        std::function<void()> load;
        std::function<QString()> field;
        std::function<void(QString)> type;
        std::function<bool()> unreadable;
        std::function<void()> tryAgain;
        std::function<void()> save;
        std::function<bool()> saving;
    };
    SettingsRig rig;
    SettingsView &view = rig.make(storedSettings());
    RekordboxKeyView key;
    key.setSecretBackend(&rig.secretBackend);
    key.setSettings(&view);
    const Row rows[] = {
        {"Spotify client secret", QString::fromLatin1(matching::StreamingSecrets::kService),
         QString::fromLatin1(matching::StreamingSecrets::kSpotifyClientSecret), [&] { view.loadFromStore(); },
         [&] { return view.spotifyClientSecret(); }, [&](QString text) { view.setSpotifyClientSecret(text); },
         [&] { return view.spotifySecretUnreadable(); }, [&] { view.readSpotifySecretAgain(); }, [&] { view.save(); },
         [&] { return view.isSaving(); }},
        {"rekordbox key", QString::fromLatin1(RekordboxKeyView::kKeychainService),
         QString::fromLatin1(RekordboxKeyView::kKeychainAccount), [&] { key.appeared(); }, [&] { return key.key(); },
         [&](QString text) { key.setKey(text); }, [&] { return key.unreadable(); }, [&] { key.readAgain(); },
         [&] { key.save(); }, [&] { return key.busy(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto stored = [&] { return rig.secretBackend.item(row.service, row.account); };
        rig.secretBackend.setItem(row.service, row.account, "stored");
        rig.secretBackend.setReadsFail(true); // locked, or the unlock prompt dismissed
        row.load();
        ASSERT_TRUE(QTest::qWaitFor(row.unreadable, jukora::test::kGiveUpMs));
        EXPECT_TRUE(row.field().isEmpty());
        if (row.service == QLatin1String(RekordboxKeyView::kKeychainService))
            EXPECT_FALSE(key.canSave()); // nothing typed: nothing a save could do

        row.save();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !row.saving(); }, jukora::test::kGiveUpMs));
        EXPECT_EQ(stored(), std::optional<QByteArray>("stored"));
        EXPECT_TRUE(row.unreadable());

        rig.secretBackend.setReadsFail(false);
        row.tryAgain();
        ASSERT_TRUE(QTest::qWaitFor([&] { return row.field() == QStringLiteral("stored"); }, jukora::test::kGiveUpMs));
        EXPECT_FALSE(row.unreadable());

        // A value read and emptied by the DJ is removed.
        row.type(QString());
        row.save();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !row.saving() && !stored(); }, jukora::test::kGiveUpMs));
    }
}
