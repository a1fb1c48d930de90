/*
 * Drives the Python-backed rekordbox reader from the caller's side, from a missing interpreter up
 * to decoded playlists and tracks. The service tests that need Python prepare the shared service
 * first, then hand it a closure or a database path and block on test::awaitResult until the answer
 * is back. Runtime and service are shared by the whole process, so a runtime, key or home folder
 * set by one test has to be put back before the next. Python failures are checked as the caller
 * meets them: as an error kind, as text in the interface language and as log lines.
 */
#include "RekordboxFixture.h"

#include "djsoftware/rekordbox/RekordboxService.h"
#include "model/AppSettings.h"
#include "platform/HomeDirectory.h"
#include "platform/Log.h"
#include "TestPreferences.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::djsoftware;

namespace {

// Hands out the shared instance by reference, so whatever a test leaves in it is still there for
// the next one.
RekordboxService &service()
{
    return RekordboxService::shared();
}

// Returns void because ASSERT_TRUE needs that. The assertion leaves only this function: the
// calling test is marked as failed but carries on with its next line.
void ready()
{
    auto initialized = test::awaitResult(service().ensureInitialized());
    ASSERT_TRUE(initialized.ok()) << initialized.error().description().toStdString();
}

} // namespace

// Each case spoils one field of the standard location and keeps the rest, so either missing part
// alone must give the same error kind.
TEST(PythonRuntimeTest, MissingRuntimeIsReportedAndChangesNothing)
{
    struct Case {
        const char *name;
        PythonRuntimeLocation location;
    };
    PythonRuntimeLocation noLibrary = PythonRuntimeLocation::standard();
    noLibrary.library = QStringLiteral("libpython-that-is-not-there.so");
    PythonRuntimeLocation noHome = PythonRuntimeLocation::standard();
    noHome.home = QStringLiteral("/nonexistent-python-home");
    for (const Case &c : {Case {"library", noLibrary}, Case {"home", noHome}}) {
        // Both cases run through the same assertions; the trace puts the case name into a failure
        // message.
        SCOPED_TRACE(c.name);
        PythonRuntime runtime(c.location);
        auto error = runtime.configure();
        // Must be fatal, since the next lines read through error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, PythonRuntimeError::Kind::embeddedRuntimeMissing);
        EXPECT_TRUE(error->description().startsWith(QStringLiteral("Embedded Python runtime not found")));
        EXPECT_FALSE(runtime.isConfigured());
    }
}

TEST(PythonRuntimeTest, SearchPathsAreTheModuleFoldersThatExist)
{
    QTemporaryDir dir;
    PythonRuntimeLocation location;
    // One folder exists and the other was never created; only the first may come back.
    location.moduleFolders = {dir.path(), dir.filePath(QStringLiteral("missing"))};
    EXPECT_EQ(PythonRuntime(location).searchPaths(), QStringList {dir.path()});
    // Asks only that the standard location names candidates, not that they exist on this machine.
    EXPECT_FALSE(PythonRuntimeLocation::standard().moduleFolders.isEmpty());
}

TEST(RekordboxServiceTest, MissingRuntimeFailsUntilTheRuntimeIsThere)
{
    PythonRuntimeLocation missing = PythonRuntimeLocation::standard();
    missing.library = QStringLiteral("libpython-that-is-not-there.so");
    PythonRuntime broken(missing);
    // The failure can be provoked only while the shared runtime is unconfigured. If an earlier
    // test in the same process has prepared it, this block is skipped and only the second half
    // runs.
    if (!PythonRuntime::shared().isConfigured()) {
        service().setRuntimeForTesting(&broken);
        auto failed = test::awaitResult(service().ensureInitialized());
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().kind(), RekordboxServiceError::Kind::pythonRuntimeMissing);
        EXPECT_EQ(failed.error().description(),
                  QStringLiteral("Python-Runtime nicht gefunden. Rekordbox-Integration nicht verfügbar."));
        // broken is a local object and the service holds a pointer to it, so the shared runtime
        // goes back in before the test ends. The preparation below needs it too.
        service().setRuntimeForTesting(&PythonRuntime::shared());
    }
    // After the block above has run, success here also shows that a failed preparation is not kept
    // as the final answer.
    ready();
    ready(); // a second preparation does nothing
    EXPECT_TRUE(PythonRuntime::shared().isConfigured());
}

TEST(RekordboxServiceTest, TheModuleFolderStandsOnceOnTheSearchPath)
{
    ready();
    // Adds the module folders again inside the Python call and returns the search path as it then
    // stands.
    std::function<RekordboxResult<QStringList>(PythonSession &)> body = [](PythonSession &) -> RekordboxResult<QStringList> {
        // A second pass adds nothing.
        if (auto error = PythonRuntime::shared().addBundleScriptsToPath())
            return RekordboxServiceError::databaseAccessFailed(*error);
        // The answer is either an error or the list. The error is looked for first because
        // std::get throws when the variant holds the other type.
        auto path = PythonInterpreter::sysPath();
        if (auto *error = std::get_if<PythonError>(&path))
            return RekordboxServiceError::databaseAccessFailed(error->fullText());
        return std::get<QStringList>(path);
    };
    auto path = test::awaitResult(service().safePythonCall<QStringList>(std::move(body)));
    ASSERT_TRUE(path.ok()) << path.error().description().toStdString();
    const QStringList folders = PythonRuntime::shared().searchPaths();
    // With exactly one folder, first() is valid and the count below covers the whole list.
    ASSERT_EQ(folders.size(), 1);
    // A count of 0 would mean the folder never got onto the path, 2 that the second pass added it
    // again.
    EXPECT_EQ(path->count(folders.first()), 1) << path->join(u':').toStdString();
}

TEST(RekordboxServiceTest, EveryCallRunsOnThePythonThreadAndNestedWorkRunsInline)
{
    ready();
    // Stands before the calls so that their log lines fall into it.
    log::Capture capture;
    // Both flags are written inside the Python call through references and read here only after
    // awaitResult has returned.
    bool onThread = false;
    bool nestedInline = false;
    std::function<RekordboxResult<DJDone>(PythonSession &)> body = [&](PythonSession &) -> RekordboxResult<DJDone> {
        onThread = service().isOnPythonThread();
        std::function<RekordboxResult<DJDone>(PythonSession &)> inner = [&](PythonSession &) -> RekordboxResult<DJDone> {
            nestedInline = service().isOnPythonThread();
            return DJDone {};
        };
        // The nested call is made from the Python thread itself. Waiting there for work queued on
        // that same thread could never end, so the inner body has to run on the spot.
        auto task = service().safePythonCall<DJDone>(std::move(inner));
        (void)task; // runs to its end without suspending
        return DJDone {};
    };
    EXPECT_TRUE(test::awaitResult(service().safePythonCall<DJDone>(std::move(body))).ok());
    // The test's own thread must not count as the Python thread; otherwise the two flags would
    // prove nothing.
    EXPECT_FALSE(service().isOnPythonThread());
    EXPECT_TRUE(onThread);
    EXPECT_TRUE(nestedInline);
    EXPECT_TRUE(capture.contains(QStringLiteral("[RekordboxService] safePythonCall: already on pythonQueue")));
}

TEST(RekordboxServiceTest, PythonExceptionsBecomeDatabaseAccessFailedAndAreLogged)
{
    ready();
    log::Capture capture;
    std::function<RekordboxResult<QString>(PythonSession &)> body = [](PythonSession &python) -> RekordboxResult<QString> {
        // The bridge has no such function, so Python raises an AttributeError. The body ignores
        // that and returns a value, yet the caller must still get the error.
        python.callBridge(QStringLiteral("no_such_function"), {});
        return QStringLiteral("ignored");
    };
    test::TestPreferences preferences;
    for (const auto &[language, text] :
         {std::pair {"de", "Rekordbox-Datenbank konnte nicht gelesen werden: Python-Fehler: AttributeError: "},
          std::pair {"en", "The rekordbox database could not be read: Python error: AttributeError: "}}) {
        AppSettings settings;
        settings.language = QString::fromLatin1(language);
        // The call takes no language; the error text follows the saved setting, so saving has to
        // come first.
        settings.save();
        // body is copied here, not moved, because the second language needs it again.
        auto result = test::awaitResult(service().safePythonCall<QString>(body));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind(), RekordboxServiceError::Kind::databaseAccessFailed);
        // Only the beginning is compared, as the rest of the line is Python's own wording.
        EXPECT_TRUE(result.error().description().startsWith(QString::fromUtf8(text)))
            << result.error().description().toStdString();
    }
    EXPECT_TRUE(capture.contains(QStringLiteral("[RekordboxService] safePythonCall: ")));
    EXPECT_TRUE(capture.contains(QStringLiteral("no_such_function")));
}

TEST(RekordboxServiceTest, ReadsAndDecodesTheFixture)
{
    test::RekordboxFixture fixture(30);
    ASSERT_TRUE(fixture.ok()) << fixture.error().toStdString();
    ready();

    auto playlists = test::awaitResult(service().listPlaylists(fixture.dbPath(), fixture.appSupportPath()));
    ASSERT_TRUE(playlists.ok()) << playlists.error().description().toStdString();
    // Index 0 is a folder; index 1 is a playlist with three tracks that names its parent by id.
    ASSERT_EQ(playlists->size(), 4);
    EXPECT_EQ(playlists->at(1).name, QStringLiteral("Friday"));
    EXPECT_EQ(playlists->at(1).parentId, QStringLiteral("10"));
    EXPECT_EQ(playlists->at(1).trackCount, 3);
    EXPECT_TRUE(playlists->at(0).isFolder);

    // Gets the fixture's folder where the other calls pass the database file; both forms must
    // work. "__ALL__" in place of a playlist id returns all 30 tracks.
    auto all = test::awaitResult(service().listTracks(fixture.folder(), fixture.appSupportPath(), QStringLiteral("__ALL__")));
    ASSERT_TRUE(all.ok()) << all.error().description().toStdString();
    ASSERT_EQ(all->size(), 30);
    EXPECT_EQ(all->at(0).contentId, QStringLiteral("1001"));
    // A track without a tempo comes back as an empty optional, not as 0.
    EXPECT_EQ(all->at(0).bpm, std::nullopt);
    EXPECT_EQ(all->at(1).bpm, 121.0);
    EXPECT_EQ(all->at(1).folderPath, QStringLiteral("/Music/Artist 2/Track 2.mp3"));

    // A playlist id narrows the answer from 30 tracks to 3.
    auto friday = test::awaitResult(service().listTracks(fixture.dbPath(), fixture.appSupportPath(), QStringLiteral("11")));
    ASSERT_TRUE(friday.ok());
    EXPECT_EQ(friday->size(), 3);

    auto validation = test::awaitResult(service().validateAccess(fixture.dbPath(), fixture.appSupportPath()));
    // The outer ok() says that the call came through, validation->ok what the check found.
    ASSERT_TRUE(validation.ok());
    EXPECT_TRUE(validation->ok);
    EXPECT_EQ(validation->trackCount, 30);

    // Nothing playing is a successful call with an empty value, not an error.
    auto nothing = test::awaitResult(service().getNowPlaying(fixture.dbPath(), fixture.appSupportPath()));
    ASSERT_TRUE(nothing.ok());
    EXPECT_EQ(nothing.value(), std::nullopt);
}

TEST(RekordboxServiceTest, FailuresOfTheModuleReachTheCaller)
{
    ready();
    QTemporaryDir dir;
    // Only the path is made, never the file, so the reader finds no database.
    const QString missing = dir.filePath(QStringLiteral("master.db"));
    test::TestPreferences preferences;
    // A list reader raises the failure; its code reads in the interface language.
    for (const auto &[language, text] :
         {std::pair {"de", "Rekordbox-Datenbank konnte nicht gelesen werden: Python-Fehler: "
                           "rekordbox-Datenbank nicht gefunden: "},
          std::pair {"en", "The rekordbox database could not be read: Python error: rekordbox database not found: "}}) {
        AppSettings settings;
        settings.language = QString::fromLatin1(language);
        settings.save();
        auto tracks = test::awaitResult(service().listTracks(missing, dir.path(), QStringLiteral("__ALL__")));
        ASSERT_FALSE(tracks.ok());
        // Compared in full: the translated text ends in a colon and a space, and the missing path
        // follows it unchanged.
        EXPECT_EQ(tracks.error().description(), QString::fromUtf8(text) + missing);
    }

    // An encrypted database: the validation says what is needed.
    QFile encrypted(dir.filePath(QStringLiteral("encrypted.db")));
    ASSERT_TRUE(encrypted.open(QIODevice::WriteOnly));
    // A plain SQLite file starts with a fixed header text. These 4096 equal bytes have none, and
    // the check reports such a file as encrypted.
    encrypted.write(QByteArray(4096, '\x5a'));
    encrypted.close();
    auto validation = test::awaitResult(service().validateAccess(encrypted.fileName(), dir.path()));
    // Unlike the list reader, validation does not fail as a call; it succeeds and carries the
    // reason in its answer.
    ASSERT_TRUE(validation.ok());
    EXPECT_FALSE(validation->ok);
    // English, because the loop's last round saved "en" as the language.
    EXPECT_EQ(validation->error, QStringLiteral("The rekordbox database is encrypted (SQLCipher 4). To open it, Jukora "
                                                "needs the database's key (Settings → rekordbox)."));
}

// The settings screen's key check: a typed key is tried without replacing
// the key in use; a saved key reaches the module at once.
TEST(RekordboxServiceTest, KeyCheckAndNewKeyOnAnEncryptedDatabase)
{
    const QString key = QStringLiteral("Test-Key_42");
    // The third argument encrypts the fixture's database with the key.
    test::RekordboxFixture fixture(5, std::nullopt, key);
    ASSERT_TRUE(fixture.ok()) << fixture.error().toStdString();
    ready();

    auto wrong = test::awaitResult(service().checkDatabaseKey(fixture.dbPath(), QStringLiteral("Wrong-Key")));
    // A wrong key is an answer, not a failed call; wrongKey tells it apart from other reasons for
    // ok being false.
    ASSERT_TRUE(wrong.ok());
    EXPECT_FALSE(wrong->ok);
    EXPECT_TRUE(wrong->wrongKey);
    EXPECT_TRUE(wrong->encrypted);
    auto right = test::awaitResult(service().checkDatabaseKey(fixture.dbPath(), key));
    ASSERT_TRUE(right.ok());
    EXPECT_TRUE(right->ok);
    EXPECT_FALSE(right->wrongKey);
    EXPECT_EQ(right->trackCount, 5);

    // Only the check used the key; the module still has none.
    EXPECT_FALSE(test::awaitResult(service().listTracks(fixture.dbPath(), {}, QStringLiteral("__ALL__"))).ok());
    ASSERT_TRUE(test::awaitResult(service().setDatabaseKey(key)).ok());
    auto tracks = test::awaitResult(service().listTracks(fixture.dbPath(), {}, QStringLiteral("__ALL__")));
    ASSERT_TRUE(tracks.ok()) << tracks.error().description().toStdString();
    EXPECT_EQ(tracks->size(), 5);
    // Takes the key out again, since the service is shared with the tests that follow.
    ASSERT_TRUE(test::awaitResult(service().setDatabaseKey(QString())).ok());
}

TEST(RekordboxServiceTest, NonStringAnswersUseTheFallbacks)
{
    ready();
    // The standard library's answers stand in for a module function that
    // answers something other than a string.
    std::function<RekordboxResult<bool>(PythonSession &)> body = [](PythonSession &python) -> RekordboxResult<bool> {
        // os.getpid answers with an integer, so the call succeeds but has no text to offer.
        auto answer = python.call(QStringLiteral("os"), QStringLiteral("getpid"), {});
        // True only if the call worked and carries no text; a failed call gives false and fails
        // the test.
        return answer && !answer->utf8;
    };
    auto result = test::awaitResult(service().safePythonCall<bool>(std::move(body)));
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.value());
}

TEST(RekordboxServiceTest, FindsTheDatabaseBelowTheRealHome)
{
    QTemporaryDir home;
    // Points the lookup at an empty folder, so a rekordbox library on the test machine cannot be
    // found. The lookups are static and need no Python, hence no ready().
    platform::setHomeDirectoryOverride(home.path());
    EXPECT_EQ(RekordboxService::findMasterDatabase(), std::nullopt);
    EXPECT_EQ(RekordboxService::findAppSupportPath(), std::nullopt);
    // The order matters: in the second round both files exist, which is what shows the preference
    // for rekordbox6.
    for (const char *relative : {"/Library/Pioneer/rekordbox/master.db", "/Library/Pioneer/rekordbox6/master.db"}) {
        const QString path = home.path() + QLatin1String(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // Opening for writing creates an empty file; that is enough, so the lookup does not depend
        // on the content.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(RekordboxService::findMasterDatabase(), path); // rekordbox6 wins once it is there
    }
    QDir().mkpath(home.path() + QStringLiteral("/Library/Application Support/Pioneer"));
    EXPECT_EQ(RekordboxService::findAppSupportPath(), home.path() + QStringLiteral("/Library/Application Support/Pioneer"));

    // rekordbox run under Wine comes before a library copied from a Mac.
    const QString roaming = home.path() + QStringLiteral("/.wine/drive_c/users/dj/AppData/Roaming/Pioneer");
    QDir().mkpath(roaming + QStringLiteral("/rekordbox"));
    QFile wine(roaming + QStringLiteral("/rekordbox/master.db"));
    ASSERT_TRUE(wine.open(QIODevice::WriteOnly));
    // Both Mac-style databases still exist here, so this checks the order of preference and not
    // just that the Wine path is found.
    EXPECT_EQ(RekordboxService::findMasterDatabase(), wine.fileName());
    EXPECT_EQ(RekordboxService::findAppSupportPath(), roaming);
    // Lifts the override, because the temporary folder goes away with the test while the override
    // would stay.
    platform::setHomeDirectoryOverride({});
}
