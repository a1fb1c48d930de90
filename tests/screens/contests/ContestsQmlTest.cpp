// The contest layouts load offscreen without a QML warning: the list, a
// detail with entries, winner and history, the create sheet and the design
// editor. With CONTEST_SCREENSHOTS=<folder> the window is saved there.

#include "ContestFixture.h"
#include "QmlTestHelper.h"

#include "screens/contests/ContestCreateSheet.h"
#include "screens/contests/ContestDesignEditorView.h"
#include "screens/contests/ContestDetailView.h"
#include "screens/contests/ContestView.h"
#include "Waits.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QQmlPropertyMap>
#include <QtQml/qqmlextensionplugin.h>

using namespace jukora;
using namespace jukora::contests;
using namespace jukora::contests::test;

// Drives the contests screen through the C++ views behind its QML. Each test prepares contests at
// the web service, opens ContestView.qml on the fixture's settings and service, waits until the
// service's list is filled, then acts on the views found by type in the object tree. Selecting
// another contest replaces the detail view and its editor, so pointers to them must be looked up
// again after each change of selection. settle lets the scene catch up between a step and its
// check. The plugin import links the QML module in where it is built as a static plugin.
Q_IMPORT_QML_PLUGIN(Jukora_Screens_ContestsPlugin)

namespace {

// Does nothing unless the variable is set, so normal runs skip the wait and the grab. The folder
// has to exist, as saving an image creates none.
void saveShot(QQuickWindow &window, const char *name)
{
    const QByteArray folder = qgetenv("CONTEST_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QTest::qWait(100);
    window.grabWindow().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QString::fromLatin1(name) + ".png");
}

// Returns the first descendant of type T, or null when there is none; root itself is not
// considered. With several matches the choice says nothing about which is shown, so the tests
// count them where that matters.
template <typename T>
T *findModel(QObject *root)
{
    // Objects given to deleteLater stay in the tree until their delete event is handled. Sending
    // those events first keeps a view that was just replaced from being found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<T *> found = root->findChildren<T *>();
    return found.isEmpty() ? nullptr : found.first();
}

// The visible item of that name in the visual tree (list delegates included).
QQuickItem *visibleItem(QQuickItem *root, const QString &name)
{
    // A hidden item ends the search for its whole subtree, so a match is shown together with all
    // its parents up to root.
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    // childItems follows the visual parents, where list delegates hang; findChildren follows
    // QObject ownership and could miss them.
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = visibleItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

using ContestsQml = ContestFixture;

TEST_F(ContestsQml, ListDetailSheetAndEditorLoadWithoutWarnings)
{
    const QString quiz = makeContest(QStringLiteral("Wer sang es? <b>Quiz</b>"), QStringLiteral("trivia"));
    const QString id = makeContest(QStringLiteral("Tombola – Drink gratis"));
    activate(id);
    // Two rounds: Anna and Ben enter, a winner is drawn and the contest reset, then Cleo enters
    // and is drawn. The reset empties the entries, which is why the detail below shows 1 and not
    // 3.
    enter(id, QStringLiteral("Anna"));
    enter(id, QStringLiteral("Ben"));
    ASSERT_EQ(m_service.call("POST", QStringLiteral("/api/dj/contests/%1/draw").arg(id), {}, m_token).status, 200);
    ASSERT_EQ(m_service.call("POST", QStringLiteral("/api/dj/contests/%1/reset").arg(id), {}, m_token).status, 200);
    enter(id, QStringLiteral("Cleo"));
    ASSERT_EQ(m_service.call("POST", QStringLiteral("/api/dj/contests/%1/draw").arg(id), {}, m_token).status, 200);

    // The screen works on the fixture's own service object, so what it loads or changes can be
    // read through m_contests.
    jukora::test::QmlScreen screen(
        QUrl(QStringLiteral("qrc:/Jukora/Screens/Contests/ContestView.qml")),
        {{QStringLiteral("settings"), QVariant::fromValue(static_cast<QObject *>(m_app.settings.get()))},
         {QStringLiteral("service"), QVariant::fromValue(static_cast<QObject *>(m_contests.get()))}},
        QSize(1200, 800));
    ASSERT_TRUE(screen.root());
    auto *view = findModel<ContestView>(screen.object());
    ASSERT_TRUE(view);
    // The test never calls loadContests: the opened screen has to fill the list itself, within
    // kGiveUpMs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_contests->contests().size() == 2; }, jukora::test::kGiveUpMs));
    screen.settle(100);
    EXPECT_FALSE(view->hasSelectedContest()); // nothing is selected by itself
    saveShot(screen.window(), "contest-list");

    view->setSelectedContestId(id);
    screen.settle(200);
    auto *detail = findModel<ContestDetailView>(screen.object());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->contestId(), id);
    EXPECT_EQ(detail->entries().size(), 1);
    saveShot(screen.window(), "contest-detail");

    // Another contest gets a detail of its own.
    view->setSelectedContestId(quiz);
    screen.settle(200);
    // The tombola's detail may still wait for its deletion; without this the count below could be
    // 2.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<ContestDetailView *> details = screen.object()->findChildren<ContestDetailView *>();
    ASSERT_EQ(details.size(), 1);
    EXPECT_EQ(details.first()->contestId(), quiz);
    // Nothing was drawn for the quiz, so a winner here could only be left over from the tombola's
    // detail.
    EXPECT_FALSE(details.first()->displayedWinner().has_value());

    details.first()->toggleDesignEditor();
    screen.settle(200);
    saveShot(screen.window(), "contest-design-editor");

    view->setShowCreate(true);
    screen.settle(200);
    auto *sheet = findModel<ContestCreateSheet>(screen.object());
    ASSERT_TRUE(sheet);
    sheet->setSelectedType(int(ContestType::trivia));
    screen.settle(100);
    saveShot(screen.window(), "contest-create-sheet");
    view->setShowCreate(false);
    screen.settle(100);
    // Read last, so that warnings from closing the create sheet count as well.
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

// The DJ edits one contest's design, selects another and saves there: only
// the second contest's design is sent and stored, under its own id, and the
// first keeps the design it had.
TEST_F(ContestsQml, ASaveAfterSwitchingContestsStoresOnlyTheShownContestsDesign)
{
    const QString first = makeContest(QStringLiteral("Erstes"));
    const QString second = makeContest(QStringLiteral("Zweites"));
    ContestDesign firstDesign;
    // Teal and #112233 differ from the default design and from the later picks, so a design that
    // ends up at the wrong contest shows in the comparisons.
    firstDesign.backgroundStyle = AdBackground::gradient(AdGradientPreset::teal);
    firstDesign.accentColor = QStringLiteral("#112233");
    // Whole-number division accepts any success code: 200 and 204 both give 2, while 404 gives 4.
    ASSERT_EQ(m_service.call("PATCH", QStringLiteral("/api/dj/contests/%1/design").arg(first), firstDesign.toJson(), m_token)
                      .status / 100,
              2);
    // The PATCH just sent is a design request too; left in the journal it would make the count of
    // sent designs 2.
    m_service.service().journal().clear();

    jukora::test::QmlScreen screen(
        QUrl(QStringLiteral("qrc:/Jukora/Screens/Contests/ContestView.qml")),
        {{QStringLiteral("settings"), QVariant::fromValue(static_cast<QObject *>(m_app.settings.get()))},
         {QStringLiteral("service"), QVariant::fromValue(static_cast<QObject *>(m_contests.get()))}},
        QSize(1200, 800));
    ASSERT_TRUE(screen.root());
    auto *view = findModel<ContestView>(screen.object());
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_contests->contests().size() == 2; }, jukora::test::kGiveUpMs));

    // The first contest's design, edited and left unsaved.
    view->setSelectedContestId(first);
    screen.settle(200);
    auto *detail = findModel<ContestDetailView>(screen.object());
    ASSERT_TRUE(detail);
    // The detail starts from the stored design, so the fire gradient picked below is a real
    // change.
    ASSERT_EQ(detail->design(), firstDesign);
    detail->toggleDesignEditor();
    screen.settle(100);
    auto *editor = findModel<ContestDesignEditorView>(screen.object());
    ASSERT_TRUE(editor);
    editor->pickGradient(QStringLiteral("fire"));
    // A pick changes the detail's working design at once, while nothing is sent until
    // saveEditedDesign.
    ASSERT_EQ(detail->design().backgroundStyle, AdBackground::gradient(AdGradientPreset::fire));

    // The second one, edited and saved.
    view->setSelectedContestId(second);
    screen.settle(200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<ContestDetailView *> details = screen.object()->findChildren<ContestDetailView *>();
    ASSERT_EQ(details.size(), 1);
    // The old pointer belongs to the first contest's detail, which is gone by now.
    detail = details.first();
    ASSERT_EQ(detail->contestId(), second);
    EXPECT_EQ(detail->design(), ContestDesign()); // nothing of the first one's
    detail->toggleDesignEditor();
    screen.settle(100);
    const QList<ContestDesignEditorView *> editors = screen.object()->findChildren<ContestDesignEditorView *>();
    // Exactly one editor: the one opened for the first contest must have gone with its detail.
    ASSERT_EQ(editors.size(), 1);
    editors.first()->pickFont(QStringLiteral("neon"));
    // The expected design is the default with only the font changed. A leftover fire gradient or
    // #112233 accent from the first contest would make the sent body differ.
    ContestDesign secondDesign;
    secondDesign.fontPreset = AdFontPreset::neon;
    detail->saveEditedDesign();
    // saveEditedDesign returns before the service has answered, so the error, the closed editor
    // and the journal are read only after the saving flag drops.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail->isSavingDesign(); }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(detail->errorMessage().isEmpty()) << detail->errorMessage().toStdString();
    EXPECT_FALSE(detail->showDesignEditor());

    const auto sent = journal("PATCH", QStringLiteral("/design"));
    // One request in all: this also rules out that leaving the first contest saved its unsaved
    // edit.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().path, QStringLiteral("/api/dj/contests/%1/design").arg(second));
    EXPECT_EQ(bodyOf(sent.first()), secondDesign.toJson());
    EXPECT_EQ(m_contests->find(second)->design, std::optional<ContestDesign>(secondDesign));
    // Still teal: the fire gradient was never saved and must not reach the service's list.
    EXPECT_EQ(m_contests->find(first)->design, std::optional<ContestDesign>(firstDesign));
    // As the service stores them.
    QCoro::waitFor(m_contests->loadContests());
    // find gives null for an unknown id, so both are checked before the reloaded designs are read
    // through them.
    ASSERT_TRUE(m_contests->find(first) && m_contests->find(second));
    EXPECT_EQ(m_contests->find(second)->design, std::optional<ContestDesign>(secondDesign));
    EXPECT_EQ(m_contests->find(first)->design, std::optional<ContestDesign>(firstDesign));
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

// In English the list row's winner mark and the detail's count label are
// English words, as every other text of the screen.
TEST_F(ContestsQml, ListAndDetailSpeakTheInterfaceLanguage)
{
    // Stored before the screen is opened; nothing later in the test switches the language.
    AppSettings settings = AppSettings::load();
    settings.language = QStringLiteral("en");
    settings.save();
    const QString id = makeContest(QStringLiteral("Tombola"));
    activate(id);
    enter(id, QStringLiteral("Anna"));

    jukora::test::QmlScreen screen(
        QUrl(QStringLiteral("qrc:/Jukora/Screens/Contests/ContestView.qml")),
        {{QStringLiteral("settings"), QVariant::fromValue(static_cast<QObject *>(m_app.settings.get()))},
         {QStringLiteral("service"), QVariant::fromValue(static_cast<QObject *>(m_contests.get()))}},
        QSize(1200, 800));
    ASSERT_TRUE(screen.root());
    auto *view = findModel<ContestView>(screen.object());
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_contests->contests().size() == 1; }, jukora::test::kGiveUpMs));
    // Drawn through the service object the screen is bound to, not by a bare request as in the
    // first test, so the winner reaches the list without a reload.
    ASSERT_TRUE(QCoro::waitFor(m_contests->drawWinner(id, std::nullopt)).ok());
    view->setSelectedContestId(id);
    auto *root = qobject_cast<QQuickItem *>(screen.object());
    // The mark sits in the list row and the label in the detail, and either may appear later than
    // the other. Each poll settles the scene briefly and goes on until both are visible.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        screen.settle(20);
        return visibleItem(root, QStringLiteral("winnerMark")) && visibleItem(root, QStringLiteral("contestCountLabel"));
    }, jukora::test::kGiveUpMs));
    EXPECT_EQ(visibleItem(root, QStringLiteral("winnerMark"))->property("text").toString(), QStringLiteral("🏆 Winner"));
    // Plural although only Anna entered: the label names the figure and does not change with the
    // count.
    EXPECT_EQ(visibleItem(root, QStringLiteral("contestCountLabel"))->property("text").toString(),
              QStringLiteral("Participants"));
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}
