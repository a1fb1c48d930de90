// Every layout of the library screens loads offscreen without a QML warning,
// with data in every part: the import screen per source, the browser with
// libraries and tracks, the rows, sheets, banner and cover.

#include "LibraryFakes.h"

#include "LibraryView.h"
#include "MusikImportView.h"

#include "ui/FolderPickerDialog.h"

#include "QmlTestHelper.h"
#include "Waits.h"

#include "djsoftware/SeratoBridge.h"
#include "platform/HomeDirectory.h"
#include "live/NavigationState.h"
#include "model/LocalizedString.h"
#include "model/SettingsStore.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <functional>

using namespace jukora;
using namespace jukora::library;
using namespace jukora::library::test;
using jukora::test::QmlLoad;
using jukora::test::QmlScreen;

Q_IMPORT_QML_PLUGIN(Jukora_Screens_LibraryPlugin)

namespace {

QUrl libraryQmlUrl(const char *file)
{
    return QUrl(QStringLiteral("qrc:/Jukora/Screens/Library/") + QString::fromLatin1(file));
}

// The fakes a layout gets in place of the application's calls and sources.
struct LayoutFakes {
    FakeLibraryCalls api;
    FakeLocalSources sources;
    // The layout's properties: the store and the fakes.
    // The fakes beside the live objects the layout declares.
    QVariantMap props(QVariantMap objects)
    {
        objects.insert("libraryCalls", QVariant::fromValue<QObject *>(&api));
        objects.insert("localSources", QVariant::fromValue<QObject *>(&sources));
        return objects;
    }
    // The music import's: its live objects, the fakes and the session's imports.
    std::unique_ptr<PlaylistImports> imports;
    QVariantMap importProps(jukora::test::ScreenRig &app)
    {
        imports = std::make_unique<PlaylistImports>(*app.session);
        QVariantMap objects = props(app.layoutObjects({"settings", "session", "navigation"}));
        objects.insert("playlistImports", QVariant::fromValue<QObject *>(imports.get()));
        return objects;
    }
};

// Delegates hang in the item tree, not among the QObject children.
QQuickItem *itemNamed(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

// With JUKORA_SCREENSHOT_DIR set (by hand, for a look at the layouts), the
// window is saved there as a PNG.
void saveScreenshot(QQuickWindow &window, const QString &name)
{
    const QString dir = qEnvironmentVariable("JUKORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    window.grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

TEST(LibraryQml, ImportScreenForEverySource)
{
    jukora::test::ScreenRig app;
    app.make();
    LayoutFakes fakes;
    QTemporaryDir dir;
    fakes.sources.masterDatabase = dir.filePath(QStringLiteral("master.db"));
    fakes.sources.appSupport = dir.path();
    QFile db(*fakes.sources.masterDatabase);
    ASSERT_TRUE(db.open(QIODevice::WriteOnly));
    db.close();
    fakes.sources.rekordboxLists = {playlistNode("f", "Folder", 0, std::nullopt, true), playlistNode("1", "One", 2, QStringLiteral("f")),
                                    playlistNode("2", "Huge", 150)};
    RekordboxTrack streamed = localTrack(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("s1"));
    streamed.streamingService = QStringLiteral("spotify");
    streamed.duration = 200;
    streamed.bpm = 128;
    streamed.key = QStringLiteral("8A");
    streamed.genre = QStringLiteral("House");
    fakes.sources.rekordboxTrackLists.insert(QStringLiteral("1"), {streamed, localTrack(QStringLiteral("T"), QStringLiteral("B"))});

    QmlScreen screen(libraryQmlUrl("MusikImportView.qml"), fakes.importProps(app), QSize(1100, 700));
    ASSERT_TRUE(screen.root());
    auto *view = screen.object()->property("model").value<MusikImportView *>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->rekordboxPlaylists().size() == 3; }, jukora::test::kGiveUpMs)) << view->rekordboxPlaylists().size();
    view->toggleFolderExpansion(false, QStringLiteral("f"));
    view->toggleLibraryPlaylist(QStringLiteral("1"));
    screen.settle(100);
    saveScreenshot(screen.window(), QStringLiteral("import-rekordbox-library"));
    view->openLibraryNameSheet();
    screen.settle(50);
    saveScreenshot(screen.window(), QStringLiteral("import-name-sheet"));
    // Ctrl+Return confirms the sheet: it closes and the import runs.
    screen.window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen.window(), jukora::test::kGiveUpMs));
    QTest::keyClick(&screen.window(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->hasImportResult(); }, jukora::test::kGiveUpMs));
    EXPECT_FALSE(view->showLibraryNameSheet());
    view->setPlaylistSearchQuery(QStringLiteral("o"));
    view->selectMode(ImportMode::playlist);
    view->togglePlaylistForImport(false, QStringLiteral("2"));
    screen.settle(100);
    saveScreenshot(screen.window(), QStringLiteral("import-playlist-mode"));
    for (ImportSource source : kAllImportSources) {
        view->selectSource(source);
        screen.settle(50);
        saveScreenshot(screen.window(), QStringLiteral("import-source-") + rawValue(source).replace(u' ', u'-'));
    }
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
}

// Serato crates under the home, in both modes, and rekordbox with no
// database: the error panel.
TEST(LibraryQml, ImportScreenSeratoInBothModesAndTheRekordboxError)
{
    jukora::test::ScreenRig app;
    app.make();
    LayoutFakes fakes; // no master.db
    QTemporaryDir home;
    platform::setHomeDirectoryOverride(home.path());
    const QString crates = home.filePath(QStringLiteral("Music/_Serato_/Subcrates/"));
    QDir().mkpath(crates);
    const auto writeCrate = [&](const QString &name, const QStringList &paths) {
        QFile file(crates + name + QStringLiteral(".crate"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(djsoftware::SeratoBridge::crateBytes(paths));
    };
    QStringList warm;
    for (int i = 0; i < 12; ++i)
        warm << QStringLiteral("/Users/dj/Music/Artist %1 - Warm Up Track %2.mp3").arg(i % 4).arg(i);
    writeCrate(QStringLiteral("Warm"), warm);
    writeCrate(QStringLiteral("Sets%%Friday"), {QStringLiteral("/Users/dj/Music/Caf\u00e9 del Mar - Cre\u0300me.mp3")});
    writeCrate(QStringLiteral("Sets%%Saturday"), warm.mid(0, 5));

    QmlScreen screen(libraryQmlUrl("MusikImportView.qml"), fakes.importProps(app), QSize(1100, 700));
    ASSERT_TRUE(screen.root());
    auto *view = screen.object()->property("model").value<MusikImportView *>();
    ASSERT_NE(view, nullptr);
    // The readers run on workers: wait for what each step shows, not a set time.
    const auto waitUntil = [](const std::function<bool()> &shown) { return QTest::qWaitFor(shown, jukora::test::kGiveUpMs); };
    EXPECT_TRUE(waitUntil([&] { return view->playlistContent() == QStringLiteral("error"); }));
    screen.settle(100);
    saveScreenshot(screen.window(), QStringLiteral("import-rekordbox-error"));

    view->selectSource(ImportSource::serato);
    EXPECT_TRUE(waitUntil([&] { return view->playlistContent() != QStringLiteral("error") && !view->rekordboxPlaylists().isEmpty(); }));
    screen.settle(100);
    const QList<RekordboxPlaylist> listed = view->rekordboxPlaylists();
    EXPECT_EQ(std::count_if(listed.cbegin(), listed.cend(), [](const RekordboxPlaylist &p) { return !p.isFolder; }), 3);
    for (const RekordboxPlaylist &node : listed) {
        if (node.isFolder)
            view->toggleFolderExpansion(false, node.id);
    }
    view->toggleLibraryPlaylist(crates + QStringLiteral("Warm.crate"));
    EXPECT_TRUE(waitUntil([&] { return view->libraryPreviewTracks().size() == 12; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->libraryPreviewTracks().size() == 12; }, jukora::test::kGiveUpMs)) << view->libraryPreviewTracks().size();
    saveScreenshot(screen.window(), QStringLiteral("import-serato-library"));
    view->selectMode(ImportMode::playlist);
    view->togglePlaylistForImport(false, crates + QStringLiteral("Sets%%Friday.crate"));
    EXPECT_TRUE(waitUntil([&] { return view->previewTracks().size() == 1; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->previewTracks().size() == 1; }, jukora::test::kGiveUpMs)) << view->previewTracks().size();
    saveScreenshot(screen.window(), QStringLiteral("import-serato-playlists"));
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
    platform::setHomeDirectoryOverride(QString());
}

// Serato without its folder: the error panel offers the folder panel; a
// folder without crates: the empty panel offers another.
TEST(LibraryQml, ImportScreenSeratoWithoutItsFolder)
{
    jukora::test::ScreenRig app;
    app.make();
    LayoutFakes fakes;
    QTemporaryDir home;
    platform::setHomeDirectoryOverride(home.path());

    QmlScreen screen(libraryQmlUrl("MusikImportView.qml"), fakes.importProps(app), QSize(1100, 700));
    ASSERT_TRUE(screen.root());
    QQuickItem *root = screen.root();
    auto *view = screen.object()->property("model").value<MusikImportView *>();
    ASSERT_NE(view, nullptr);
    view->selectSource(ImportSource::serato);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->playlistContent() == QStringLiteral("error"); }, jukora::test::kGiveUpMs)) << view->playlistContent().toStdString();
    auto visible = [root](const char *name) {
        auto *item = root->findChild<QQuickItem *>(QString::fromLatin1(name));
        return item && item->isVisible();
    };
    EXPECT_TRUE(visible("errorPanel"));
    EXPECT_TRUE(visible("pickSeratoFolder"));
    EXPECT_FALSE(visible("pickVdjFolder"));
    EXPECT_FALSE(visible("pickDbFolder"));
    saveScreenshot(screen.window(), QStringLiteral("import-serato-no-folder"));

    // The button opens the folder panel in the home folder, not in the
    // working directory.
    auto *button = root->findChild<QQuickItem *>(QStringLiteral("pickSeratoFolder"));
    ASSERT_TRUE(QMetaObject::invokeMethod(button, "clicked"));
    QObject *dialog = root->findChild<QObject *>(QStringLiteral("folderDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("kind").toString(), QStringLiteral("serato"));
    EXPECT_EQ(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(home.path()));
    QMetaObject::invokeMethod(dialog, "close");
    screen.settle(50);

    QDir().mkpath(home.filePath(QStringLiteral("Music/_Serato_")));
    view->reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->playlistContent() == QStringLiteral("empty"); }, jukora::test::kGiveUpMs)) << view->playlistContent().toStdString();
    EXPECT_FALSE(visible("errorPanel"));
    EXPECT_TRUE(visible("emptyPickFolder"));
    saveScreenshot(screen.window(), QStringLiteral("import-serato-empty"));
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
    platform::setHomeDirectoryOverride(QString());
}

// The VirtualDJ folder panel answers the folder the DJ is in: "Auswählen" in
// the VirtualDJ folder takes it, not the sub-folder it shows first; a click on
// a sub-folder chooses that one, a press beside the rows lets it go again.
TEST(LibraryQml, TheFolderPanelTakesTheFolderTheDjIsIn)
{
    jukora::test::ScreenRig app;
    app.make();
    LayoutFakes fakes;
    QTemporaryDir home;
    platform::setHomeDirectoryOverride(home.path());
    // Not where VirtualDJ usually keeps it: the screen asks for it.
    const QString vdj = home.filePath(QStringLiteral("Mixes/VirtualDJ"));
    ASSERT_TRUE(QDir().mkpath(vdj + QStringLiteral("/History")));
    ASSERT_TRUE(QDir().mkpath(vdj + QStringLiteral("/Playlists")));
    QFile list(vdj + QStringLiteral("/Playlists/Friday.m3u"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("/a.mp3\n");
    list.close();

    QmlScreen screen(libraryQmlUrl("MusikImportView.qml"), fakes.importProps(app), QSize(1100, 700));
    ASSERT_TRUE(screen.root());
    ASSERT_TRUE(screen.waitExposed());
    auto *view = screen.model<MusikImportView>();
    ASSERT_NE(view, nullptr);
    view->selectSource(ImportSource::virtualDJ);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->playlistContent() == QStringLiteral("error"); }, jukora::test::kGiveUpMs));
    ASSERT_TRUE(QMetaObject::invokeMethod(screen.find<QQuickItem>(QStringLiteral("pickVdjFolder")), "clicked"));
    QObject *dialog = screen.find<QObject>(QStringLiteral("folderDialog"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, jukora::test::kGiveUpMs));
    auto *picker = dialog->property("model").value<ui::FolderPickerDialog *>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->folder(), home.path());
    ASSERT_TRUE(picker->goTo(vdj)); // as typed into the path field
    screen.settle(50);
    auto *content = dialog->property("contentItem").value<QQuickItem *>();
    const auto click = [&](const char *name, std::optional<QPointF> at = std::nullopt) {
        QQuickItem *item = itemNamed(content, QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        const QPointF local = at.value_or(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&screen.window(), Qt::LeftButton, {}, item->mapToScene(local).toPoint());
        screen.settle(20);
    };
    saveScreenshot(screen.window(), QStringLiteral("import-vdj-folder-panel"));
    EXPECT_EQ(picker->answer(), vdj); // nothing highlighted by itself
    click("folderPickerRow1");        // "Playlists"
    EXPECT_EQ(picker->answer(), vdj + QStringLiteral("/Playlists"));
    QQuickItem *rows = itemNamed(content, QStringLiteral("folderPickerRows"));
    ASSERT_NE(rows, nullptr);
    click("folderPickerRows", QPointF(rows->width() / 2, rows->height() - 8)); // below the rows
    EXPECT_EQ(picker->answer(), vdj);
    saveScreenshot(screen.window(), QStringLiteral("import-vdj-folder-panel-chosen"));
    click("folderPickerSelect");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return app.settings->current().lastVirtualDJPath == vdj; }, jukora::test::kGiveUpMs))
        << app.settings->current().lastVirtualDJPath.toStdString();
    EXPECT_FALSE(dialog->property("visible").toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->rekordboxPlaylists().isEmpty() && !view->hasSourceError(); },
                                jukora::test::kGiveUpMs))
        << view->sourceErrorText().toStdString();
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
    platform::setHomeDirectoryOverride(QString());
}

TEST(LibraryQml, BrowserAndRows)
{
    jukora::test::ScreenRig app;
    app.make();
    LayoutFakes fakes;
    fakes.api.libraries = [] { return QList<DJLibrary> {DJLibrary {1, QStringLiteral("Main"), 3, std::nullopt}}; };
    Track hidden = serverTrack(1, QStringLiteral("Hidden"), QStringLiteral("A"), QStringLiteral("serato"));
    hidden.hidden = true;
    hidden.requestCount = 3;
    hidden.bpm = 174.99;
    hidden.keyNotation = QStringLiteral("5A");
    hidden.genre = QStringLiteral("DnB");
    Track streamed = serverTrack(2, QStringLiteral("Streamed"), QStringLiteral("B"), QStringLiteral("rekordbox"));
    streamed.streamingService = QStringLiteral("tidal");
    // An address that may not load: the placeholder stays (a refused download
    // would only add the image loader's own log line).
    fakes.sources.artwork.insert(2, QStringLiteral("ftp://127.0.0.1:9/cover.jpg"));
    fakes.api.libraryTracks = [=](qint64) { return QList<Track> {hidden, streamed}; };

    QmlScreen screen(libraryQmlUrl("LibraryView.qml"),
                     fakes.props(app.layoutObjects({"settings", "roster", "navigation"})), QSize(1100, 700));
    ASSERT_TRUE(screen.root());
    auto *view = screen.object()->property("model").value<LibraryView *>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->tracks().size() == 2; }, jukora::test::kGiveUpMs)) << view->tracks().size();
    saveScreenshot(screen.window(), QStringLiteral("browser"));
    view->beginRenameSelected();
    screen.settle(50);
    view->chooseSourceToDelete(QStringLiteral("serato"));
    screen.settle(50);
    view->setSearchQuery(QStringLiteral("nothing matches"));
    screen.settle(50);

    // As wide as in the app's default window (1200 less the sidebar), with the
    // source picker shown: the libraries keep their 300 and the whole track
    // header stays inside the screen.
    auto *root = qobject_cast<QQuickItem *>(screen.object());
    view->setSelectedSourceText(QString());
    root->setWidth(900);
    screen.settle(50);
    ASSERT_TRUE(root->findChild<QQuickItem *>(QStringLiteral("sourcePicker"))->isVisible());
    EXPECT_EQ(root->findChild<QQuickItem *>(QStringLiteral("libraryList"))->width(), 300);
    auto *search = root->findChild<QQuickItem *>(QStringLiteral("trackSearch"));
    EXPECT_LE(search->mapToItem(root, QPointF(search->width(), 0)).x(), 900);
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();

    for (const char *file : {"StreamingEnrichmentBanner.qml", "TrackArtworkView.qml", "LibraryNameSheet.qml",
                             "RenameLibrarySheet.qml", "RekordboxTrackRow.qml", "LibraryRow.qml", "TrackRow.qml", "Chip.qml"}) {
        SCOPED_TRACE(file);
        const bool bannerFile = QString::fromLatin1(file) == QLatin1String("StreamingEnrichmentBanner.qml");
        QmlLoad part(libraryQmlUrl(file),
                     bannerFile ? QVariantMap {{"sources", QVariant::fromValue<QObject *>(&fakes.sources)}} : QVariantMap());
        EXPECT_TRUE(part.object());
    }
}

// The selected library's name above the tracks is shown whole while the
// header has room, whatever fraction of a pixel its text measures, and is cut
// only when the header truly lacks room.
TEST(LibraryQml, TheSelectedNameIsCutOnlyWithoutRoom)
{
    jukora::test::ScreenRig app;
    app.make();
    LayoutFakes fakes;
    const QStringList names {QStringLiteral("Main"), QStringLiteral("Hochzeiten"), QStringLiteral("Sommerfest 2026"),
                             QStringLiteral("Öl & Wasser"), QStringLiteral("Clubnächte Freitag"), QStringLiteral("Ruhig"),
                             QStringLiteral("Afterparty mix"), QStringLiteral("Jazz, Soul & Funk")};
    fakes.api.libraries = [names] {
        QList<DJLibrary> libraries;
        for (int i = 0; i < names.size(); ++i)
            libraries << DJLibrary {i + 1, names.at(i), 3, std::nullopt};
        return libraries;
    };
    QmlScreen screen(libraryQmlUrl("LibraryView.qml"),
                     fakes.props(app.layoutObjects({"settings", "roster", "navigation"})), QSize(1100, 700));
    ASSERT_TRUE(screen.root());
    QQuickItem *root = screen.root();
    auto *view = root->property("model").value<LibraryView *>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isLoadingLibraries(); }, jukora::test::kGiveUpMs));
    auto *name = root->findChild<QQuickItem *>(QStringLiteral("selectedLibraryName"));
    ASSERT_TRUE(name);
    for (int i = 0; i < names.size(); ++i) {
        view->selectLibrary(i + 1);
        screen.settle(20);
        EXPECT_EQ(name->property("text").toString(), names.at(i));
        EXPECT_FALSE(name->property("truncated").toBool())
                << names.at(i).toStdString() << " cut to " << name->width() << " px of " << name->implicitWidth();
    }
    view->selectLibrary(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->selectedLibraryName() == names.first(); }, jukora::test::kGiveUpMs));
    // Far too long for the header: cut, past the 240 px the search field leaves it.
    fakes.api.libraries = [] { return QList<DJLibrary> {DJLibrary {1, QStringLiteral("Sehr lang ").repeated(20), 3, std::nullopt}}; };
    view->refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return name->property("truncated").toBool() && name->width() >= 240; },
                                jukora::test::kGiveUpMs))
            << name->width() << " px";
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
}

// With no library yet the column says how to make the first one, and the
// list takes its place once one comes.
TEST(LibraryQml, NoLibrariesSaysHowToMakeTheFirst)
{
    jukora::test::ScreenRig app;
    app.make();
    LayoutFakes fakes;
    QmlScreen screen(libraryQmlUrl("LibraryView.qml"),
                     fakes.props(app.layoutObjects({"settings", "roster", "navigation"})), QSize(1100, 700));
    ASSERT_TRUE(screen.root());
    QQuickItem *root = screen.root();
    auto *view = root->property("model").value<LibraryView *>();
    ASSERT_NE(view, nullptr);
    auto *empty = root->findChild<QQuickItem *>(QStringLiteral("noLibraries"));
    auto *list = root->findChild<QQuickItem *>(QStringLiteral("libraryList"));
    ASSERT_TRUE(empty && list);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isLoadingLibraries(); }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(list->isVisible());

    fakes.api.libraries = [] { return QList<DJLibrary> {DJLibrary {1, QStringLiteral("Main"), 3, std::nullopt}}; };
    view->refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, jukora::test::kGiveUpMs));
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
}

// Before any event exists the import screen works as ever but imports
// nothing: its list and preview stay, the bar says to create an event first
// and leads to the events screen, and no import is offered as if it would
// work. As wide as beside the guide's card in the default window (580 px),
// the preview's hint is shown whole.
TEST(LibraryQml, ImportWithoutAnEventKeepsTheListAndSaysWhatToDo)
{
    jukora::test::ScreenRig app;
    AppSettings noEvent = jukora::test::ScreenRig::defaultSettings();
    noEvent.activeEventId.clear();
    app.make(noEvent);
    LayoutFakes fakes;
    QTemporaryDir dir;
    fakes.sources.masterDatabase = dir.filePath(QStringLiteral("master.db"));
    fakes.sources.appSupport = dir.path();
    QFile db(*fakes.sources.masterDatabase);
    ASSERT_TRUE(db.open(QIODevice::WriteOnly));
    db.close();
    fakes.sources.rekordboxLists = {playlistNode("1", "One", 2), playlistNode("2", "Two", 1)};
    fakes.sources.rekordboxTrackLists.insert(QStringLiteral("1"), {localTrack(QStringLiteral("T"), QStringLiteral("A")),
                                                                  localTrack(QStringLiteral("U"), QStringLiteral("B"))});

    QmlScreen screen(libraryQmlUrl("MusikImportView.qml"), fakes.importProps(app), QSize(580, 700));
    ASSERT_TRUE(screen.root());
    QQuickItem *root = screen.root();
    auto *view = root->property("model").value<MusikImportView *>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->rekordboxPlaylists().size() == 2; }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(view->needsEvent());
    auto *note = root->findChild<QQuickItem *>(QStringLiteral("needsEventNote"));
    auto *button = root->findChild<QQuickItem *>(QStringLiteral("libraryImportButton"));
    ASSERT_TRUE(note && button);

    // Nothing chosen yet: the preview's hint, whole and inside the screen.
    screen.window().grabWindow();
    EXPECT_EQ(view->previewContent(), QStringLiteral("empty"));
    const QString hint = localizedString(QStringLiteral("import_select_playlists_hint"));
    QQuickItem *hintText = nullptr;
    std::function<void(QQuickItem *)> findHint = [&](QQuickItem *item) {
        if (item->isVisible() && item->property("text").toString() == hint)
            hintText = item;
        for (QQuickItem *child : item->childItems())
            findHint(child);
    };
    findHint(root);
    ASSERT_NE(hintText, nullptr);
    const QRectF hintBox = hintText->mapRectToItem(root, QRectF(0, 0, hintText->width(), hintText->height()));
    EXPECT_LE(hintBox.right(), root->width()) << "the hint is cut at " << root->width() << " px: it spans " << hintBox.left()
                                              << " to " << hintBox.right();
    EXPECT_GE(hintBox.left(), 0);
    EXPECT_GE(hintText->width() + 0.5, std::min(hintText->implicitWidth(), 320.0)) << "the hint runs past its box";

    // The tracks of a list, then an import tried anyway: nothing is sent and
    // the preview keeps them.
    view->toggleLibraryPlaylist(QStringLiteral("1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->libraryPreviewTracks().size() == 2; }, jukora::test::kGiveUpMs));
    screen.window().grabWindow();
    EXPECT_TRUE(note->isVisible());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(view->libraryButtonEnabled());
    view->startImportToLibrary();
    screen.settle(50);
    EXPECT_FALSE(view->hasSourceError());
    EXPECT_EQ(view->previewContent(), QStringLiteral("list"));
    saveScreenshot(screen.window(), QStringLiteral("import-without-event"));
    view->selectMode(ImportMode::playlist);
    view->togglePlaylistForImport(false, QStringLiteral("1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->previewTracks().size() == 2; }, jukora::test::kGiveUpMs));
    EXPECT_FALSE(view->playlistButtonEnabled());
    view->startImportAsPlaylists();
    screen.settle(50);
    EXPECT_EQ(fakes.api.uploads.size(), 0) << fakes.api.calls.join(u',').toStdString();
    EXPECT_FALSE(view->hasSourceError());
    EXPECT_EQ(view->previewContent(), QStringLiteral("list"));

    // The way there: the events screen.
    auto *goThere = root->findChild<QQuickItem *>(QStringLiteral("goToEventsButton"));
    ASSERT_TRUE(goThere);
    ASSERT_TRUE(QMetaObject::invokeMethod(goThere, "clicked"));
    EXPECT_EQ(app.navigation->selectedNavigation(), live::NavigationItem::events);

    // An event made meanwhile: the note goes and the import is offered.
    app.settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt1"); });
    screen.window().grabWindow();
    EXPECT_FALSE(view->needsEvent());
    EXPECT_FALSE(note->isVisible());
    EXPECT_TRUE(view->playlistButtonEnabled());
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
}

// The playlist column keeps to its side of the divider whatever its heading
// says ("Musikbibliothek (XML-Export) Playlists" is wider than the column):
// the heading is cut, the counts and "deselect all" stay in view. After an
// import its outcome shows at the bar's start and the button stays at its end.
TEST(LibraryQml, TheImportColumnsKeepToTheirSidesWhateverTheyShow)
{
    jukora::test::ScreenRig app;
    app.make();
    app.settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt1"); });
    LayoutFakes fakes;
    fakes.sources.musicPlaylists = {playlistNode("1", "Warm-up", 3), playlistNode("2", "Peak Time", 990)};
    fakes.sources.musicTracks.insert(QStringLiteral("1"), {localTrack(QStringLiteral("T"), QStringLiteral("A"))});
    QmlScreen screen(libraryQmlUrl("MusikImportView.qml"), fakes.importProps(app), QSize(1100, 700));
    ASSERT_TRUE(screen.root());
    auto *view = screen.model<MusikImportView>();
    ASSERT_NE(view, nullptr);
    view->selectSource(ImportSource::iTunes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->rekordboxPlaylists().size() == 2; }, jukora::test::kGiveUpMs));
    auto *column = screen.find(QStringLiteral("playlistColumn"));
    auto *list = screen.find(QStringLiteral("playlistList"));
    auto *bar = screen.find(QStringLiteral("importBar"));
    auto *button = screen.find(QStringLiteral("libraryImportButton"));
    ASSERT_TRUE(column && list && bar && button);

    // Every row of the column, the heading's and the list's among them, no
    // wider than the column: nothing of it lies under the preview.
    const auto keepsToTheColumn = [&](const char *state) {
        screen.settle(50);
        for (QQuickItem *part : column->childItems()) {
            if (part->isVisible()) {
                EXPECT_LE(part->width(), column->width() + 0.5)
                    << state << ": a part of the column is " << part->width() << " px wide, the column "
                    << column->width();
            }
        }
        EXPECT_LE(list->mapToItem(column, QPointF(list->width(), 0)).x(), column->width() + 0.5) << state;
    };
    ASSERT_GT(view->playlistsHeader().size(), 30) << view->playlistsHeader().toStdString();
    keepsToTheColumn("library mode");
    view->selectMode(ImportMode::playlist);
    view->togglePlaylistForImport(false, QStringLiteral("2"));
    keepsToTheColumn("playlist mode with a ticked list");

    // The import's outcome beside the button: the button keeps its place at the end.
    view->selectMode(ImportMode::library);
    view->toggleLibraryPlaylist(QStringLiteral("1"));
    screen.settle(50);
    const auto buttonEnd = [&] { return button->mapToItem(bar, QPointF(button->width(), 0)).x(); };
    const qreal before = buttonEnd();
    view->openLibraryNameSheet();
    screen.settle(50);
    view->startImportToLibrary();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasImportResult(); }, jukora::test::kGiveUpMs));
    screen.settle(50);
    EXPECT_NEAR(buttonEnd(), before, 1.0) << "the button moved from " << before << " to " << buttonEnd();
    EXPECT_GT(before, bar->width() - 40);
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
}

// Every layout of the folder is loaded by a test here.
TEST(LibraryQml, EveryLayoutIsLoadedByATest)
{
    const QStringList covered {"MusikImportView.qml", "ImportPlaylistColumn.qml", "ImportPreviewColumn.qml", "PlaylistRow.qml",
                               "LibraryView.qml", "StreamingEnrichmentBanner.qml", "TrackArtworkView.qml",
                               "LibraryNameSheet.qml", "RenameLibrarySheet.qml", "RekordboxTrackRow.qml", "LibraryRow.qml",
                               "TrackRow.qml", "Chip.qml"};
    const QDir folder(QStringLiteral(JUKORA_SOURCE_DIR "/src/screens/library"));
    for (const QString &file : folder.entryList({QStringLiteral("*.qml")}, QDir::Files))
        EXPECT_TRUE(covered.contains(file)) << file.toStdString() << " is loaded by no test";
}
