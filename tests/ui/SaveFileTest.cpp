// The save dialogs' answers become local paths by one set of rules, and a
// write that cannot happen says why in the interface language.

#include "ui/SaveFile.h"

#include "common/QmlTestHelper.h"
#include "common/TestPreferences.h"
#include "model/AppSettings.h"
#include "model/LocalizedString.h"
#include "Waits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace jukora;
using namespace jukora::ui;

namespace {

QUrl schemeless(const QString &text)
{
    // What Qt's own dialog hands over for a typed name: its folder's path,
    // "/", the text, made into a URL without a scheme.
    return QUrl(text);
}

} // namespace

TEST(SaveFile, DialogAnswersBecomeLocalPaths)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    const QUrl folder = QUrl::fromLocalFile(base);
    QDir(base).mkdir(QStringLiteral("Existing"));
    struct Row {
        const char *name;
        QUrl chosen;
        QString expected;
    };
    const Row rows[] = {
        {"typed name", schemeless(base + QStringLiteral("/Insta-Post.png")), base + QStringLiteral("/Insta-Post.png")},
        {"typed name without extension", schemeless(base + QStringLiteral("/Insta-Post")),
         base + QStringLiteral("/Insta-Post.png")},
        {"another extension stays and gets ours", schemeless(base + QStringLiteral("/Post.jpeg")),
         base + QStringLiteral("/Post.jpeg.png")},
        {"extension in capitals", QUrl::fromLocalFile(base + QStringLiteral("/POST.PNG")),
         base + QStringLiteral("/POST.PNG")},
        {"file URL", QUrl::fromLocalFile(base + QStringLiteral("/a b.png")), base + QStringLiteral("/a b.png")},
        {"relative name", QUrl(QStringLiteral("Post.png")), base + QStringLiteral("/Post.png")},
        {"relative name in a folder", QUrl(QStringLiteral("Existing/Post")),
         base + QStringLiteral("/Existing/Post.png")},
        {"typed absolute path", schemeless(base + QStringLiteral("/") + base + QStringLiteral("/elsewhere.png")),
         base + QStringLiteral("/elsewhere.png")},
        {"dots resolved", schemeless(base + QStringLiteral("/Existing/../Post.png")),
         base + QStringLiteral("/Post.png")},
        {"hash and question mark in the name", schemeless(base + QStringLiteral("/Nacht #1?.png")),
         base + QStringLiteral("/Nacht #1?.png")},
        {"percent in the name", schemeless(base + QStringLiteral("/100%.png")), base + QStringLiteral("/100%.png")},
        {"non-ASCII name", schemeless(base + QStringLiteral("/Großstadt-Nächte.png")),
         base + QStringLiteral("/Großstadt-Nächte.png")},
        {"a trailing slash takes the proposed name", schemeless(base + QStringLiteral("/Existing/")),
         base + QStringLiteral("/Existing/Proposed.png")},
        {"a trailing slash into a folder to make", schemeless(base + QStringLiteral("/Later/")),
         base + QStringLiteral("/Later/Proposed.png")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const SaveTarget target = resolveSaveTarget(row.chosen, folder, QStringLiteral("png"), QStringLiteral("Proposed.png"));
        EXPECT_EQ(target, (SaveTarget {row.expected, QString()}));
        // The dialog's answer as QML receives it is a file URL of the same place.
        EXPECT_EQ(SaveFiles::answer(row.chosen, folder, QStringLiteral("png"), QStringLiteral("Proposed.png")),
                  QUrl::fromLocalFile(row.expected));
    }
    // Without the dialog's folder, relative names count from home.
    EXPECT_EQ(resolveSaveTarget(QUrl(QStringLiteral("Post.csv")), QUrl(), QStringLiteral("csv")).path,
              QDir::home().filePath(QStringLiteral("Post.csv")));
}

TEST(SaveFile, AnswersWithoutAPlaceAreRefusedInTheInterfaceLanguage)
{
    QTemporaryDir dir;
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    QDir(dir.path()).mkdir(QStringLiteral("Existing"));
    struct Row {
        const char *name;
        QUrl chosen;
        QString proposed;
        QString error;
    };
    const Row rows[] = {
        {"another computer", QUrl(QStringLiteral("smb://nas/share/Post.png")), QString(),
         localizedString(QStringLiteral("save_error_not_local")).arg(QStringLiteral("smb://nas/share/Post.png"))},
        {"a web address", QUrl(QStringLiteral("https://example.org/Post.png")), QString(),
         localizedString(QStringLiteral("save_error_not_local")).arg(QStringLiteral("https://example.org/Post.png"))},
        {"nothing", QUrl(), QString(), localizedString(QStringLiteral("save_error_no_name"))},
        {"an existing folder", QUrl::fromLocalFile(dir.filePath(QStringLiteral("Existing"))),
         QStringLiteral("Proposed.png"),
         localizedString(QStringLiteral("save_error_is_folder")).arg(dir.filePath(QStringLiteral("Existing")))},
        {"a folder and no proposed name", QUrl(dir.filePath(QStringLiteral("Existing/"))), QString(),
         localizedString(QStringLiteral("save_error_no_name"))},
        {"a folder nobody may write in", QUrl::fromLocalFile(QStringLiteral("/proc/1/Post.png")), QString(),
         localizedString(QStringLiteral("save_error_folder_locked")).arg(QStringLiteral("/proc/1"))},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const SaveTarget target = resolveSaveTarget(row.chosen, folder, QStringLiteral("png"), row.proposed);
        EXPECT_FALSE(target.ok());
        EXPECT_EQ(target.error, row.error);
        EXPECT_FALSE(target.error.startsWith(QLatin1String("save_"))) << "the key is in the string tables";
    }
}

TEST(SaveFile, WritesMakeTheirFolderAndFailuresSayWhy)
{
    QTemporaryDir dir;
    const QByteArray bytes("picture");

    // A folder that does not exist yet is made on the way.
    const QString nested = dir.filePath(QStringLiteral("Pictures/Jukora/Post.png"));
    QString error;
    ASSERT_TRUE(writeSaveTarget(nested, bytes, &error)) << error.toStdString();
    QFile written(nested);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), bytes);

    // A file where a folder should be: the folder cannot be made, and the text says which file is in the way.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(writeSaveTarget(blocker + QStringLiteral("/sub/Post.png"), bytes, &error));
    EXPECT_EQ(error, localizedString(QStringLiteral("save_error_folder"))
                         .arg(blocker + QStringLiteral("/sub"),
                              localizedString(QStringLiteral("save_reason_file_in_the_way")).arg(blocker)));

    // A folder nobody may write in.
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    if (geteuid() != 0) {
        EXPECT_FALSE(writeSaveTarget(locked + QStringLiteral("/Post.png"), bytes, &error));
        EXPECT_EQ(error, localizedString(QStringLiteral("save_error_write"))
                             .arg(QStringLiteral("Post.png"), localizedString(QStringLiteral("save_reason_no_permission"))));
    }
    // Root may write anywhere; a place the kernel refuses to every user shows the same kind of text.
    EXPECT_FALSE(writeSaveTarget(QStringLiteral("/proc/jukora-save-test/Post.png"), bytes, &error));
    EXPECT_TRUE(error.startsWith(localizedString(QStringLiteral("save_error_folder")).section(QLatin1Char('%'), 0, 0)))
        << error.toStdString();
    // A file straight into such a place: the system's own reason, not a full disk.
    EXPECT_FALSE(writeSaveTarget(QStringLiteral("/proc/jukora-save-test.png"), bytes, &error));
    EXPECT_FALSE(error.contains(localizedString(QStringLiteral("save_reason_disk_full")))) << error.toStdString();
    EXPECT_TRUE(error.startsWith(localizedString(QStringLiteral("save_error_write")).section(QLatin1Char('%'), 0, 0)))
        << error.toStdString();
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Every saver names its file by one rule: what it makes, the event, the day
// and the details, so no two savers propose one name for different things.
TEST(SaveFile, ProposedNamesSayWhatIsSavedAndForWhichEvent)
{
    const QDate day(2026, 6, 20);
    struct Row {
        const char *name;
        SavedThing thing;
        QString eventName;
        QDate day;
        QStringList details;
        QString expected;
    };
    const Row rows[] = {
        {"QR code with its day", SavedThing::qrCode, QStringLiteral("Sommerfest"), day, {}, QStringLiteral("Jukora-QR-Sommerfest-2026-06-20.png")},
        {"poster", SavedThing::poster, QStringLiteral("Sommerfest"), day, {}, QStringLiteral("Jukora-Poster-Sommerfest-2026-06-20.png")},
        {"social image with preset and format", SavedThing::socialImage, QStringLiteral("Sommerfest"), QDate(),
         {QStringLiteral("Dark Stage"), QStringLiteral("9:16")}, QStringLiteral("Jukora-Social-Sommerfest-Dark Stage-9_16.png")},
        {"story", SavedThing::story, QStringLiteral("Sommerfest"), day, {}, QStringLiteral("Jukora-Story-Sommerfest-2026-06-20.mp4")},
        {"statistics", SavedThing::statistics, QStringLiteral("Sommerfest"), day, {}, QStringLiteral("Jukora-Stats-Sommerfest-2026-06-20.csv")},
        {"no day", SavedThing::qrCode, QStringLiteral("Sommerfest"), QDate(), {}, QStringLiteral("Jukora-QR-Sommerfest.png")},
        {"no event", SavedThing::qrCode, QString(), QDate(), {}, QStringLiteral("Jukora-QR-Event.png")},
        {"a name of dots and spaces is no name", SavedThing::poster, QStringLiteral(" .. "), QDate(), {}, QStringLiteral("Jukora-Poster-Event.png")},
        {"slashes, colons and line feeds", SavedThing::qrCode, QStringLiteral("Fri 20:00\nLate/Night"), QDate(), {},
         QStringLiteral("Jukora-QR-Fri 20_00_Late_Night.png")},
        {"a name ending in a dot", SavedThing::story, QStringLiteral("Sommerfest & Co."), QDate(), {}, QStringLiteral("Jukora-Story-Sommerfest & Co.mp4")},
        {"an empty detail adds nothing", SavedThing::socialImage, QStringLiteral("A"), QDate(), {QString(), QStringLiteral("1:1")},
         QStringLiteral("Jukora-Social-A-1_1.png")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(proposedSaveName(row.thing, row.eventName, row.day, row.details), row.expected);
    }

    // The day of a start text in the local time zone; texts the parser refuses give none.
    const QDate local = QDateTime(QDate(2024, 6, 1), QTime(20, 0), QTimeZone::utc()).toLocalTime().date();
    EXPECT_EQ(startDay(QStringLiteral("2024-06-01T20:00:00Z")), local);
    EXPECT_EQ(startDay(QStringLiteral("2024-06-01T22:00:00+02:00")), local);
    EXPECT_FALSE(startDay(QStringLiteral("2024-06-01T20:00:00.5Z")).isValid());
    EXPECT_FALSE(startDay(QStringLiteral("2024-06-01")).isValid());
    EXPECT_FALSE(startDay(std::nullopt).isValid());
}

// Only a save that would replace something asks first: a file, or a link
// even where it leads nowhere; a name still free, or no local file, does not.
TEST(SaveFile, OnlyAnExistingEntryCountsAsReplaced)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Poster.png"));
    QFile existing(file);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("dangling.png"))));
    EXPECT_TRUE(SaveFiles::wouldReplace(QUrl::fromLocalFile(file)));
    EXPECT_TRUE(SaveFiles::wouldReplace(QUrl::fromLocalFile(dir.filePath(QStringLiteral("dangling.png")))));
    EXPECT_FALSE(SaveFiles::wouldReplace(QUrl::fromLocalFile(dir.filePath(QStringLiteral("QR.png")))));
    EXPECT_FALSE(SaveFiles::wouldReplace(QUrl(QStringLiteral("smb://nas/Poster.png"))));
    // Where a save wrote, as the savers confirm it.
    EXPECT_EQ(savedWhereText(file), localizedString(QStringLiteral("save_done")).arg(QStringLiteral("Poster.png"), dir.path()));
    EXPECT_EQ(SaveFiles::folderOf(QUrl::fromLocalFile(file)), QUrl::fromLocalFile(dir.path()));
}

// A chosen name that is a symbolic link leads the save to where the link
// points, in another folder or nowhere yet: the bytes go there, the link
// stays a link, and the confirmation names that place. The dialog's own
// answer keeps the name as chosen, so its question can say where it leads.
TEST(SaveFile, ALinkedNameSavesWhereTheLinkLeads)
{
    QTemporaryDir chosenDir;
    QTemporaryDir otherDir;
    const QString chosen = chosenDir.path();
    const QString other = otherDir.path();
    {
        QFile real(other + QStringLiteral("/real.png"));
        ASSERT_TRUE(real.open(QIODevice::WriteOnly));
        real.write("old");
    }
    const auto link = [&](const QString &target, const QString &name) {
        return QFile::link(target, chosen + QLatin1Char('/') + name);
    };
    ASSERT_TRUE(link(other + QStringLiteral("/real.png"), QStringLiteral("Poster.png")));
    ASSERT_TRUE(link(other + QStringLiteral("/new.png"), QStringLiteral("Dangling.png")));
    ASSERT_TRUE(
        ::symlink(qPrintable(QStringLiteral("../") + QFileInfo(other).fileName() + QStringLiteral("/relative.png")),
                  qPrintable(chosen + QStringLiteral("/Relative.png")))
        == 0);
    ASSERT_TRUE(link(chosen + QStringLiteral("/Poster.png"), QStringLiteral("Chain.png")));
    ASSERT_TRUE(link(chosen + QStringLiteral("/LoopB.png"), QStringLiteral("LoopA.png")));
    ASSERT_TRUE(link(chosen + QStringLiteral("/LoopA.png"), QStringLiteral("LoopB.png")));
    const QString parentOfOther = QFileInfo(chosen).absolutePath() + QLatin1Char('/') + QFileInfo(other).fileName();
    struct Row {
        const char *name;
        QString chosenName;
        QString destination;
        bool leadsToFile;
    };
    const Row rows[] = {
        {"a plain name", QStringLiteral("Free.png"), chosen + QStringLiteral("/Free.png"), false},
        {"a link to a file elsewhere", QStringLiteral("Poster.png"), other + QStringLiteral("/real.png"), true},
        {"a link that leads nowhere yet", QStringLiteral("Dangling.png"), other + QStringLiteral("/new.png"), false},
        {"a relative link", QStringLiteral("Relative.png"), parentOfOther + QStringLiteral("/relative.png"), false},
        {"a link to a link", QStringLiteral("Chain.png"), other + QStringLiteral("/real.png"), true},
        {"links in a loop", QStringLiteral("LoopA.png"), chosen + QStringLiteral("/LoopA.png"), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QUrl answer = QUrl::fromLocalFile(chosen + QLatin1Char('/') + row.chosenName);
        EXPECT_EQ(resolveSaveTarget(answer, QUrl(), QStringLiteral("png")).path, row.destination);
        EXPECT_EQ(SaveFiles::answer(answer, QUrl(), QStringLiteral("png"), QString()), answer);
        const bool isLink = QFileInfo(answer.toLocalFile()).isSymLink();
        EXPECT_EQ(SaveFiles::linkTarget(answer), isLink ? row.destination : QString());
        EXPECT_EQ(SaveFiles::linkLeadsToFile(answer), row.leadsToFile);
    }

    // The save through the link writes the file it leads to and leaves the link.
    const SaveTarget target = resolveSaveTarget(QUrl::fromLocalFile(chosen + QStringLiteral("/Dangling.png")), QUrl(),
                                                QStringLiteral("png"));
    QString error;
    ASSERT_TRUE(writeSaveTarget(target.path, "picture", &error)) << error.toStdString();
    QFile written(other + QStringLiteral("/new.png"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("picture"));
    EXPECT_TRUE(QFileInfo(chosen + QStringLiteral("/Dangling.png")).isSymLink());
    EXPECT_EQ(savedWhereText(target.path),
              localizedString(QStringLiteral("save_done")).arg(QStringLiteral("new.png"), other));
}

TEST(SaveFile, DefaultFoldersAreMadeOrFallBackToHome)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldPictures = qgetenv("XDG_PICTURES_DIR");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    qunsetenv("XDG_PICTURES_DIR");
    // A fresh account: no Videos folder yet. It is made.
    const QString videos = defaultSaveFolder(QStandardPaths::MoviesLocation);
    EXPECT_EQ(videos, home.filePath(QStringLiteral("Videos")));
    EXPECT_TRUE(QFileInfo(videos).isDir());
    EXPECT_EQ(SaveFiles::folder(QStringLiteral("videos")), QUrl::fromLocalFile(videos));
    // A file where the Pictures folder would be: the home folder.
    QFile blocker(home.filePath(QStringLiteral("Pictures")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(defaultSaveFolder(QStandardPaths::PicturesLocation), QDir::homePath());
    EXPECT_EQ(SaveFiles::folder(QStringLiteral("elsewhere")), QUrl::fromLocalFile(QDir::homePath()));
    qputenv("HOME", oldHome);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    if (!oldPictures.isNull())
        qputenv("XDG_PICTURES_DIR", oldPictures);
}

namespace {

// A fresh account's home folder for the dialogs' standard folders, the real
// one back at the end.
class TemporaryHome {
public:
    TemporaryHome()
        : m_oldHome(qgetenv("HOME"))
        , m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toUtf8());
    }
    ~TemporaryHome()
    {
        qputenv("HOME", m_oldHome);
        if (m_oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }
    QString path() const { return m_home.path(); }
    QString filePath(const QString &name) const { return m_home.filePath(name); }

private:
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    QByteArray m_oldConfig;
};

QQuickItem *dialogItemNamed(QQuickItem *root, const QString &name)
{
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = dialogItemNamed(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

namespace {

// Screens with a saver each, made and destroyed as the DJ visits them, all
// handed the window's one save dialog as the shell hands it; every answer a
// saver hears goes to `log` as "<screen> chose <file name>" or "<screen>
// cancelled".
constexpr auto kSaverScreens = R"qml(
import QtQuick
import Jukora.Ui
Item {
    id: root
    required property SharedSaveDialog sharedSaveDialog
    property var log: []
    property Component screen: Component {
        Item {
            id: screen
            property string name
            // Its writes fail.
            property bool fails
            property alias save: save
            SaveFileDialog {
                id: save
                dialog: root.sharedSaveDialog
                nameFilters: ["PNG (*.png)"]
                suffix: "png"
                title: "Save " + screen.name
                proposedName: screen.name + ".png"
                // A saver tells the dialog when the file was written there.
                onChosen: file => {
                    root.log = root.log.concat([screen.name + " chose " + SaveFiles.fileName(file)])
                    if (!screen.fails)
                        save.saved(file)
                }
                onRejected: root.log = root.log.concat([screen.name + " cancelled"])
            }
        }
    }
}
)qml";

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

class SaverScreens {
public:
    SaverScreens()
    {
        m_window.resize(900, 700);
        m_window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window, jukora::test::kGiveUpMs));
        QFile file(m_folder.filePath(QStringLiteral("Screens.qml")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(kSaverScreens) > 0);
        file.close();
        m_load = std::make_unique<jukora::test::QmlLoad>(QUrl::fromLocalFile(file.fileName()), QVariantMap(),
                                                         jukora::test::SaveDialog::handedIn, &m_window);
    }
    ~SaverScreens() { m_load.reset(); }

    // A screen shown in the window; its saver is `save`.
    std::unique_ptr<QQuickItem> visit(const QString &name)
    {
        auto *component = m_load->object()->property("screen").value<QQmlComponent *>();
        std::unique_ptr<QQuickItem> screen(qobject_cast<QQuickItem *>(
            component->createWithInitialProperties({{QStringLiteral("name"), name},
                                                     {QStringLiteral("parent"), QVariant::fromValue<QObject *>(m_window.contentItem())}},
                                                    qmlContext(m_load->object()))));
        return screen;
    }
    static QObject *saver(const std::unique_ptr<QQuickItem> &screen) { return screen->property("save").value<QObject *>(); }
    static bool open(QObject *saver)
    {
        QVariant opened;
        QMetaObject::invokeMethod(saver, "openToSave", Q_RETURN_ARG(QVariant, opened));
        if (opened.isValid() && !opened.toBool())
            return false; // no dialog handed in
        return QTest::qWaitFor([&] { return saver->property("visible").toBool(); }, jukora::test::kGiveUpMs);
    }
    QStringList log() const { return m_load->object()->property("log").toStringList(); }
    QQuickWindow &window() { return m_window; }
    QStringList warnings() const { return m_load->warnings(); }

private:
    QTemporaryDir m_folder;
    QQuickWindow m_window;
    std::unique_ptr<jukora::test::QmlLoad> m_load;
};

} // namespace

// The real dialog of Qt 6.4: it opens in the standard folder (made in a fresh
// account) with the proposed name and a "Save" button; moving to another
// folder keeps the name; a typed name without extension becomes an absolute
// file address with it.
TEST(SaveFileDialog, ATypedNameSurvivesAFolderChangeAndBecomesTheFile)
{
    jukora::test::TestPreferences prefs;
    TemporaryHome home;

    SaverScreens screens;
    QQuickWindow &window = screens.window();
    std::unique_ptr<QQuickItem> poster = screens.visit(QStringLiteral("Poster #1"));
    ASSERT_TRUE(poster);
    QObject *dialog = SaverScreens::saver(poster);
    ASSERT_TRUE(dialog);
    QSignalSpy chosen(dialog, SIGNAL(chosen(QUrl)));
    QVariant opened;
    QMetaObject::invokeMethod(dialog, "openToSave", Q_RETURN_ARG(QVariant, opened));
    ASSERT_TRUE(opened.toBool());
    QQuickItem *nameField = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            nameField = dialogItemNamed(window.contentItem(), QStringLiteral("fileNameTextField"));
            return nameField && nameField->isVisible();
        },
        jukora::test::kGiveUpMs));
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("Pictures"))).isDir());
    EXPECT_EQ(nameField->property("text").toString(), QStringLiteral("Poster #1.png"));
    QQuickItem *save
        = jukora::test::visibleButtonWithText(window.contentItem(), localizedString(QStringLiteral("btn_save")));
    ASSERT_TRUE(save) << "the button reads Save";

    // Another folder, as a click on the path bar chooses it: the name stays.
    QObject *shown = dialog->property("dialog").value<QObject *>();
    ASSERT_TRUE(shown);
    shown->setProperty("currentFolder", QUrl::fromLocalFile(home.path()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return nameField->property("text").toString() == QStringLiteral("Poster #1.png"); },
                        jukora::test::kGiveUpMs))
        << nameField->property("text").toString().toStdString();

    // A typed name without extension, then Save.
    nameField->setProperty("text", QStringLiteral("Insta-Post"));
    QMetaObject::invokeMethod(nameField, "editingFinished");
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
                      save->mapToScene(QPointF(save->width() / 2, save->height() / 2)).toPoint());
    ASSERT_TRUE(chosen.count() > 0 || chosen.wait(jukora::test::kGiveUpMs));
    EXPECT_EQ(chosen.at(0).at(0).toUrl(), QUrl::fromLocalFile(home.filePath(QStringLiteral("Insta-Post.png"))));
    EXPECT_TRUE(screens.warnings().isEmpty()) << screens.warnings().join('\n').toStdString();
}

// A name typed into the real dialog's name field and saved: a name counts
// from the dialog's folder; a full path saves there (a missing folder is made
// as the file is written); for a folder that may not be written the saver is
// handed the reason to show.
TEST(SaveFileDialog, AFullPathTypedAsTheNameSavesThereOrSaysWhyNot)
{
    jukora::test::TestPreferences prefs;
    TemporaryHome home;
    QTemporaryDir elsewhere;
    // A folder no user may write in, root included.
    const QString locked = QStringLiteral("/proc/1");
    const QString missing = elsewhere.filePath(QStringLiteral("nowhere"));
    const struct {
        const char *name;
        QString typed;
        QString file;  // the answer, empty when refused
        QString error; // the reason, empty when answered
    } cases[] = {
        {"a name", QStringLiteral("poster.png"), home.filePath(QStringLiteral("Pictures/poster.png")), QString()},
        {"a full path to a folder that exists", elsewhere.filePath(QStringLiteral("poster.png")),
         elsewhere.filePath(QStringLiteral("poster.png")), QString()},
        // A missing folder is made as the file is written.
        {"a full path to a folder that does not exist yet", missing + QStringLiteral("/poster.png"),
         missing + QStringLiteral("/poster.png"), QString()},
        {"a full path to a folder without write rights", locked + QStringLiteral("/poster.png"), QString(),
         localizedString(QStringLiteral("save_error_folder_locked")).arg(locked)},
        // An emptied name field saves under the proposed name, in the folder
        // last saved into.
        {"nothing", QString(), elsewhere.filePath(QStringLiteral("Poster.png")), QString()},
    };
    SaverScreens screens;
    QQuickWindow &window = screens.window();
    std::unique_ptr<QQuickItem> poster = screens.visit(QStringLiteral("Poster"));
    ASSERT_TRUE(poster);
    QObject *saver = SaverScreens::saver(poster);
    QSignalSpy chosen(saver, SIGNAL(chosen(QUrl)));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        chosen.clear();
        ASSERT_TRUE(SaverScreens::open(saver));
        QQuickItem *nameField = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                nameField = dialogItemNamed(window.contentItem(), QStringLiteral("fileNameTextField"));
                return nameField && nameField->isVisible();
            },
            jukora::test::kGiveUpMs));
        nameField->setProperty("text", c.typed);
        QMetaObject::invokeMethod(nameField, "editingFinished");
        QQuickItem *save
            = jukora::test::visibleButtonWithText(window.contentItem(), localizedString(QStringLiteral("btn_save")));
        ASSERT_TRUE(save);
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
                          save->mapToScene(QPointF(save->width() / 2, save->height() / 2)).toPoint());
        ASSERT_TRUE(chosen.count() > 0 || chosen.wait(jukora::test::kGiveUpMs)) << "the dialog answered nothing";
        // What every saver does with the answer.
        const SaveTarget target = resolveSaveTarget(chosen.at(0).at(0).toUrl(), QUrl(), QStringLiteral("png"),
                                                    QStringLiteral("Poster.png"));
        EXPECT_EQ(target.path.toStdString(), c.file.toStdString());
        EXPECT_EQ(target.error.toStdString(), c.error.toStdString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !saver->property("visible").toBool(); }, jukora::test::kGiveUpMs));
    }
    EXPECT_TRUE(screens.warnings().isEmpty()) << screens.warnings().join('\n').toStdString();
}

// The savers' screens are made anew with each visit; opening their save
// dialog and cancelling it leaves no thread behind (Qt 6.4's own file dialog
// keeps one of every instance made, so the savers share the window's).
TEST(SaveFileDialog, RepeatedVisitsToASaverLeaveNoThreads)
{
    jukora::test::TestPreferences prefs;
    TemporaryHome home;
    SaverScreens screens;
    int afterFirst = 0;
    for (int visit = 1; visit <= 5; ++visit) {
        std::unique_ptr<QQuickItem> screen = screens.visit(QStringLiteral("Poster"));
        ASSERT_TRUE(screen);
        QObject *saver = SaverScreens::saver(screen);
        ASSERT_TRUE(SaverScreens::open(saver)) << "visit " << visit;
        QMetaObject::invokeMethod(saver, "reject");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !saver->property("visible").toBool(); }, jukora::test::kGiveUpMs));
        screen.reset();
        if (visit == 1)
            afterFirst = threadCount();
    }
    // Threads of pools come and go; the count settles where the first visit left it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return threadCount() <= afterFirst; }, jukora::test::kGiveUpMs))
        << threadCount() << " threads after five visits, " << afterFirst << " after the first";
    EXPECT_EQ(screens.log(), QStringList(5, QStringLiteral("Poster cancelled")));
    EXPECT_TRUE(screens.warnings().isEmpty()) << screens.warnings().join('\n').toStdString();
}

// The window's one dialog answers only the saver that opened it: a screen left
// while it shows closes it unanswered; a saver that opens it over another's
// request cancels that one, and the answer goes to the new saver alone.
TEST(SaveFileDialog, TheSharedDialogAnswersOnlyTheSaverThatOpenedIt)
{
    jukora::test::TestPreferences prefs;
    TemporaryHome home;
    SaverScreens screens;

    std::unique_ptr<QQuickItem> left = screens.visit(QStringLiteral("Left"));
    ASSERT_TRUE(left);
    ASSERT_TRUE(SaverScreens::open(SaverScreens::saver(left)));
    QPointer<QObject> dialog = SaverScreens::saver(left)->property("dialog").value<QObject *>();
    ASSERT_TRUE(dialog);
    left.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, jukora::test::kGiveUpMs))
        << "the dialog of a screen that is gone closes";

    std::unique_ptr<QQuickItem> story = screens.visit(QStringLiteral("Story"));
    std::unique_ptr<QQuickItem> poster = screens.visit(QStringLiteral("Poster"));
    ASSERT_TRUE(story && poster);
    QObject *storySaver = SaverScreens::saver(story);
    QObject *posterSaver = SaverScreens::saver(poster);
    ASSERT_TRUE(SaverScreens::open(storySaver));
    EXPECT_EQ(storySaver->property("dialog").value<QObject *>(), dialog.data()) << "one dialog for the window";
    ASSERT_TRUE(SaverScreens::open(posterSaver));
    EXPECT_FALSE(storySaver->property("visible").toBool());
    EXPECT_EQ(dialog->property("selectedFile").toUrl().fileName(), QStringLiteral("Poster.png"));
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screens.log().size() >= 2; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(screens.log(), (QStringList {QStringLiteral("Story cancelled"), QStringLiteral("Poster chose Poster.png")}));

    // The story's saver opens it again and cancels: only it hears that.
    ASSERT_TRUE(SaverScreens::open(storySaver));
    QMetaObject::invokeMethod(storySaver, "reject");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screens.log().size() >= 3; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(screens.log().last(), QStringLiteral("Story cancelled"));
    EXPECT_EQ(screens.log().size(), 3);
    EXPECT_TRUE(screens.warnings().isEmpty()) << screens.warnings().join('\n').toStdString();
}

// The dialog opens in the folder last saved into, for every saver of that
// kind of file, also after a restart; a kind never saved starts in its own
// folder, and a remembered folder since removed gives way to it.
TEST(SaveFileDialog, ItOpensInTheFolderLastSavedInto)
{
    jukora::test::TestPreferences prefs;
    TemporaryHome home;
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Gig/Flyer")));
    const QString gig = home.filePath(QStringLiteral("Gig/Flyer"));
    {
        SaverScreens screens;
        std::unique_ptr<QQuickItem> poster = screens.visit(QStringLiteral("Poster"));
        ASSERT_TRUE(poster);
        QObject *saver = SaverScreens::saver(poster);
        ASSERT_TRUE(SaverScreens::open(saver));
        QObject *dialog = saver->property("dialog").value<QObject *>();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->property("currentFolder").toUrl(),
                  QUrl::fromLocalFile(home.filePath(QStringLiteral("Pictures"))));
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(gig));
        dialog->setProperty("selectedFile", QUrl::fromLocalFile(gig + QStringLiteral("/Poster.png")));
        QMetaObject::invokeMethod(dialog, "accept");
        ASSERT_TRUE(QTest::qWaitFor([&] { return screens.log().size() == 1; }, jukora::test::kGiveUpMs));
        EXPECT_EQ(screens.log(), QStringList {QStringLiteral("Poster chose Poster.png")});

        // Another saver of pictures starts there; a video's saver in its own folder.
        std::unique_ptr<QQuickItem> qr = screens.visit(QStringLiteral("QR"));
        ASSERT_TRUE(SaverScreens::open(SaverScreens::saver(qr)));
        EXPECT_EQ(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(gig));
        QMetaObject::invokeMethod(SaverScreens::saver(qr), "reject");
        std::unique_ptr<QQuickItem> story = screens.visit(QStringLiteral("Story"));
        SaverScreens::saver(story)->setProperty("folderKind", QStringLiteral("videos"));
        ASSERT_TRUE(SaverScreens::open(SaverScreens::saver(story)));
        EXPECT_EQ(dialog->property("currentFolder").toUrl(),
                  QUrl::fromLocalFile(home.filePath(QStringLiteral("Videos"))));
        QMetaObject::invokeMethod(SaverScreens::saver(story), "reject");
        EXPECT_TRUE(screens.warnings().isEmpty()) << screens.warnings().join('\n').toStdString();
    }
    // After a restart, too, until the folder is gone.
    EXPECT_EQ(SaveFiles::startFolder(QStringLiteral("pictures")), QUrl::fromLocalFile(gig));
    ASSERT_TRUE(QDir(gig).removeRecursively());
    EXPECT_EQ(SaveFiles::startFolder(QStringLiteral("pictures")),
              QUrl::fromLocalFile(home.filePath(QStringLiteral("Pictures"))));
}

// A folder is remembered only once a save there succeeded: one where the
// write failed (a folder of the system's, full of entries) is not where the
// next save opens. Opened in a folder with entries, the dialog's name field
// holds the proposed name once the listing has come, not the first entry's.
TEST(SaveFileDialog, OnlyAFolderSavedIntoIsRememberedAndTheProposedNameStands)
{
    jukora::test::TestPreferences prefs;
    TemporaryHome home;
    const QString pictures = home.filePath(QStringLiteral("Pictures"));
    const QString gig = home.filePath(QStringLiteral("Gig"));
    ASSERT_TRUE(QDir().mkpath(gig + QStringLiteral("/1")) && QDir().mkpath(pictures));
    {
        QFile old(gig + QStringLiteral("/Alt.png"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }
    SaverScreens screens;
    QQuickWindow &window = screens.window();
    std::unique_ptr<QQuickItem> failing = screens.visit(QStringLiteral("Failing"));
    failing->setProperty("fails", true);
    QObject *saver = SaverScreens::saver(failing);
    ASSERT_TRUE(SaverScreens::open(saver));
    QObject *dialog = saver->property("dialog").value<QObject *>();
    ASSERT_TRUE(dialog);
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(QStringLiteral("/proc")));
    dialog->setProperty("selectedFile", QUrl::fromLocalFile(QStringLiteral("/proc/Failing.png")));
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screens.log().size() == 1; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(SaveFiles::startFolder(QStringLiteral("pictures")), QUrl::fromLocalFile(pictures))
        << "a failed save remembers nothing";

    // Saved into a folder with entries: the next save opens there, its name in place.
    std::unique_ptr<QQuickItem> qr = screens.visit(QStringLiteral("Jukora-QR-Herbstball"));
    saver = SaverScreens::saver(qr);
    ASSERT_TRUE(SaverScreens::open(saver));
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(gig));
    dialog->setProperty("selectedFile", QUrl::fromLocalFile(gig + QStringLiteral("/Erst.png")));
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screens.log().size() == 2; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(SaveFiles::startFolder(QStringLiteral("pictures")), QUrl::fromLocalFile(gig));
    ASSERT_TRUE(SaverScreens::open(saver));
    EXPECT_EQ(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(gig));
    QQuickItem *list = nullptr;
    QQuickItem *nameField = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            list = dialogItemNamed(window.contentItem(), QStringLiteral("fileDialogListView"));
            nameField = dialogItemNamed(window.contentItem(), QStringLiteral("fileNameTextField"));
            return list && nameField && nameField->isVisible() && list->property("count").toInt() == 2;
        },
        jukora::test::kGiveUpMs));
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(nameField->property("text").toString(), QStringLiteral("Jukora-QR-Herbstball.png"));
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screens.log().size() == 3; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(screens.log().last(), QStringLiteral("Jukora-QR-Herbstball chose Jukora-QR-Herbstball.png"));

    // Also in a folder of many entries, the first of them a folder ("1").
    SaveFiles::rememberFolder(QStringLiteral("pictures"), QUrl::fromLocalFile(QStringLiteral("/proc/Alt.png")));
    ASSERT_TRUE(SaverScreens::open(saver));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("count").toInt() > 10; }, jukora::test::kGiveUpMs));
    // The list's first entry becomes its current one, as it does where the
    // list takes the focus: the name stays the proposed one.
    list->setProperty("currentIndex", 0);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(nameField->property("text").toString(), QStringLiteral("Jukora-QR-Herbstball.png"));
    EXPECT_EQ(SaveFiles::fileName(dialog->property("selectedFile").toUrl()),
              QStringLiteral("Jukora-QR-Herbstball.png"));
    QMetaObject::invokeMethod(saver, "reject");
    EXPECT_TRUE(screens.warnings().isEmpty()) << screens.warnings().join('\n').toStdString();
}

// A saver whose screen goes away gives the dialog up only when it still holds
// it: the saver that opened it since keeps it and hears its answer.
TEST(SaveFileDialog, AScreenLeftAfterAnotherSaverOpenedItLeavesTheDialogOpen)
{
    jukora::test::TestPreferences prefs;
    TemporaryHome home;
    SaverScreens screens;
    std::unique_ptr<QQuickItem> first = screens.visit(QStringLiteral("First"));
    std::unique_ptr<QQuickItem> poster = screens.visit(QStringLiteral("Poster"));
    ASSERT_TRUE(first && poster);
    ASSERT_TRUE(SaverScreens::open(SaverScreens::saver(first)));
    QObject *posterSaver = SaverScreens::saver(poster);
    ASSERT_TRUE(SaverScreens::open(posterSaver));
    QPointer<QObject> dialog = posterSaver->property("dialog").value<QObject *>();
    first.reset();
    QTest::qWait(0);
    EXPECT_TRUE(dialog->property("visible").toBool());
    EXPECT_TRUE(posterSaver->property("visible").toBool());
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screens.log().size() >= 2; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(screens.log(), (QStringList {QStringLiteral("First cancelled"), QStringLiteral("Poster chose Poster.png")}));
}

// A saver that opens the dialog again while it holds it keeps it: it hears
// no cancel, and the answer is its own; another saver opening it does cancel.
TEST(SaveFileDialog, ASaverOpeningItsOwnDialogAgainHearsNoCancel)
{
    jukora::test::TestPreferences prefs;
    TemporaryHome home;
    SaverScreens screens;
    std::unique_ptr<QQuickItem> poster = screens.visit(QStringLiteral("Poster"));
    ASSERT_TRUE(poster);
    QObject *posterSaver = SaverScreens::saver(poster);
    ASSERT_TRUE(SaverScreens::open(posterSaver));
    ASSERT_TRUE(SaverScreens::open(posterSaver));
    QTest::qWait(0);
    EXPECT_TRUE(screens.log().isEmpty()) << screens.log().join('\n').toStdString();
    QPointer<QObject> dialog = posterSaver->property("dialog").value<QObject *>();
    ASSERT_TRUE(dialog);
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screens.log().isEmpty(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(screens.log(), QStringList {QStringLiteral("Poster chose Poster.png")});
}

namespace {

QQuickItem *visibleItem(QQuickWindow &window, const char *name)
{
    QQuickItem *item = dialogItemNamed(window.contentItem(), QString::fromLatin1(name));
    return item && item->isVisible() ? item : nullptr;
}

void click(QQuickWindow &window, QQuickItem *item)
{
    // Layouts settle before a frame is drawn: a button whose text just
    // changed language is then where it shows.
    QSignalSpy drawn(&window, &QQuickWindow::frameSwapped);
    window.update();
    drawn.wait(jukora::test::kGiveUpMs);
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

} // namespace

// A save onto a file that is there asks first, in the interface language:
// "Cancel" goes back to the dialog with the name and leaves the file as it
// was, "Replace" answers the saver; a free name never asks; a saver that goes
// away while the question shows closes it, and nobody hears an answer.
TEST(SaveFileDialog, ReplacingAFileIsAskedFirst)
{
    jukora::test::TestPreferences prefs;
    TemporaryHome home;
    SaverScreens screens;
    const QString pictures = home.filePath(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QString kept = pictures + QStringLiteral("/Poster.png");
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the QR code");
    }

    for (const char *language : {"de", "en"}) {
        SCOPED_TRACE(language);
        AppSettings settings = AppSettings::load();
        settings.language = QString::fromLatin1(language);
        settings.save();
        QQuickWindow &window = screens.window();
        std::unique_ptr<QQuickItem> poster = screens.visit(QStringLiteral("Poster"));
        QObject *saver = SaverScreens::saver(poster);
        ASSERT_TRUE(SaverScreens::open(saver));
        QPointer<QObject> dialog = saver->property("dialog").value<QObject *>();
        EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Save Poster"));
        const qsizetype before = screens.log().size();

        // The proposed name is taken: the question, and no answer yet.
        QMetaObject::invokeMethod(dialog, "accept");
        QQuickItem *replace = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (replace = visibleItem(window, "saveReplaceConfirm")); }, jukora::test::kGiveUpMs));
        QQuickItem *cancel = visibleItem(window, "saveReplaceCancel");
        ASSERT_TRUE(cancel);
        EXPECT_EQ(replace->property("text").toString(), localizedString(QStringLiteral("save_replace_button")));
        EXPECT_EQ(cancel->property("text").toString(), localizedString(QStringLiteral("btn_cancel")));
        EXPECT_EQ(replace->property("text").toString(), QLatin1String(language) == QLatin1String("de") ? QStringLiteral("Ersetzen") : QStringLiteral("Replace"));
        EXPECT_TRUE(saver->property("visible").toBool()) << "the question belongs to the saver's dialog";
        EXPECT_EQ(screens.log().size(), before);

        // "Cancel": back in the dialog, the same folder and name; the file untouched, the saver told nothing.
        click(window, cancel);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }, jukora::test::kGiveUpMs));
        EXPECT_FALSE(visibleItem(window, "saveReplaceConfirm"));
        EXPECT_EQ(dialog->property("selectedFile").toUrl(), QUrl::fromLocalFile(kept));
        EXPECT_EQ(screens.log().size(), before);
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("the QR code"));
        file.close();

        // Asked again, "Replace": the saver hears the file.
        QMetaObject::invokeMethod(dialog, "accept");
        ASSERT_TRUE(QTest::qWaitFor([&] { return (replace = visibleItem(window, "saveReplaceConfirm")); }, jukora::test::kGiveUpMs));
        click(window, replace);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screens.log().size() > before; }, jukora::test::kGiveUpMs));
        EXPECT_EQ(screens.log().mid(before), QStringList {QStringLiteral("Poster chose Poster.png")});
        EXPECT_FALSE(saver->property("visible").toBool());
    }

    // A free name: no question.
    std::unique_ptr<QQuickItem> story = screens.visit(QStringLiteral("Story"));
    ASSERT_TRUE(SaverScreens::open(SaverScreens::saver(story)));
    QObject *dialog = SaverScreens::saver(story)->property("dialog").value<QObject *>();
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screens.log().size() >= 3; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(screens.log().last(), QStringLiteral("Story chose Story.png"));
    EXPECT_FALSE(visibleItem(screens.window(), "saveReplaceConfirm"));

    // The screen goes away while the question shows: it closes, nobody hears.
    std::unique_ptr<QQuickItem> poster = screens.visit(QStringLiteral("Poster"));
    ASSERT_TRUE(SaverScreens::open(SaverScreens::saver(poster)));
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleItem(screens.window(), "saveReplaceConfirm"); }, jukora::test::kGiveUpMs));
    poster.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visibleItem(screens.window(), "saveReplaceConfirm"); }, jukora::test::kGiveUpMs));
    QTest::qWait(0);
    EXPECT_FALSE(dialog->property("visible").toBool());
    EXPECT_EQ(screens.log().size(), 3);
    EXPECT_TRUE(screens.warnings().isEmpty()) << screens.warnings().join('\n').toStdString();
}

// A save onto a name that is a link asks naming where it leads: "Replace"
// for a file there, "Save" where the link leads nowhere yet; the saver then
// hears the name as chosen and writes where the link leads.
TEST(SaveFileDialog, ALinkedNameIsAskedNamingItsTarget)
{
    jukora::test::TestPreferences prefs;
    TemporaryHome home;
    SaverScreens screens;
    const QString pictures = home.filePath(QStringLiteral("Pictures"));
    const QString elsewhere = home.filePath(QStringLiteral("Elsewhere"));
    ASSERT_TRUE(QDir().mkpath(pictures) && QDir().mkpath(elsewhere));
    {
        QFile real(elsewhere + QStringLiteral("/real.png"));
        ASSERT_TRUE(real.open(QIODevice::WriteOnly));
    }
    // Asked first while the name is a plain file, then again once it became a link.
    {
        QFile plain(pictures + QStringLiteral("/Poster.png"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    {
        std::unique_ptr<QQuickItem> screen = screens.visit(QStringLiteral("Poster"));
        QObject *saver = SaverScreens::saver(screen);
        ASSERT_TRUE(SaverScreens::open(saver));
        QObject *dialog = saver->property("dialog").value<QObject *>();
        QMetaObject::invokeMethod(dialog, "accept");
        QQuickItem *message = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (message = visibleItem(screens.window(), "saveReplaceMessage")); },
                                    jukora::test::kGiveUpMs));
        EXPECT_EQ(message->property("text").toString(),
                  localizedString(QStringLiteral("save_replace_message")).arg(pictures));
        click(screens.window(), visibleItem(screens.window(), "saveReplaceCancel"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !visibleItem(screens.window(), "saveReplaceMessage"); },
                                    jukora::test::kGiveUpMs));
        QMetaObject::invokeMethod(saver, "reject");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !saver->property("visible").toBool(); }, jukora::test::kGiveUpMs));
    }
    ASSERT_TRUE(QFile::remove(pictures + QStringLiteral("/Poster.png")));
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/real.png"), pictures + QStringLiteral("/Poster.png")));
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/new.png"), pictures + QStringLiteral("/Story.png")));
    struct Row {
        const char *screen;
        QString target;
        const char *messageKey;
        const char *buttonKey;
    };
    const Row rows[] = {
        {"Poster", elsewhere + QStringLiteral("/real.png"), "save_link_message", "save_replace_button"},
        {"Story", elsewhere + QStringLiteral("/new.png"), "save_link_dangling_message", "btn_save"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.screen);
        QQuickWindow &window = screens.window();
        std::unique_ptr<QQuickItem> screen = screens.visit(QString::fromLatin1(row.screen));
        QObject *saver = SaverScreens::saver(screen);
        ASSERT_TRUE(SaverScreens::open(saver));
        QObject *dialog = saver->property("dialog").value<QObject *>();
        const qsizetype before = screens.log().size();
        QMetaObject::invokeMethod(dialog, "accept");
        QQuickItem *confirm = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (confirm = visibleItem(window, "saveReplaceConfirm")); },
                                    jukora::test::kGiveUpMs));
        QQuickItem *message = visibleItem(window, "saveReplaceMessage");
        ASSERT_TRUE(message);
        EXPECT_EQ(message->property("text").toString(),
                  localizedString(QString::fromLatin1(row.messageKey)).arg(row.target));
        EXPECT_EQ(confirm->property("text").toString(), localizedString(QString::fromLatin1(row.buttonKey)));
        click(window, confirm);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screens.log().size() > before; }, jukora::test::kGiveUpMs));
        EXPECT_EQ(screens.log().last(), QString::fromLatin1(row.screen) + QStringLiteral(" chose ")
                                            + QString::fromLatin1(row.screen) + QStringLiteral(".png"));
    }
    EXPECT_TRUE(screens.warnings().isEmpty()) << screens.warnings().join('\n').toStdString();
}
