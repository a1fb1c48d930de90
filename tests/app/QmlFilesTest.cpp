#include "common/QmlTestHelper.h"
#include "common/TestPreferences.h"

#include "app/DemoDataManager.h"
#include "app/JukoraApp.h"
#include "app/OnboardingGuideManager.h"
#include "app/ScreenServices.h"
#include "app/ScreenWork.h"
#include "cdjlink/CDJLinkSource.h"
#include "live/AppStoreFakes.h"
#include "live/DeckHandOff.h"
#include "live/EventSession.h"
#include "live/FakeNeighbours.h"
#include "live/MessageDesk.h"
#include "live/MessageStore.h"
#include "live/NavigationState.h"
#include "live/OverlayFeed.h"
#include "live/RequestDesk.h"
#include "live/RequestStore.h"
#include "live/WebSocketManager.h"
#include "matching/StreamingSecrets.h"
#include "model/SettingsStore.h"
#include "webservice/APIClient.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// The QML plugin is imported once for the whole executable, in MainWindowTest.cpp.

using jukora::test::QmlLoad;

namespace {
QUrl appQmlUrl(const char *file) { return QUrl(QStringLiteral("qrc:/Jukora/App/") + QString::fromLatin1(file)); }
} // namespace

namespace layoutturns {

// A QML file's objects as far as the check below needs them: the type, the
// `visible:`, `Layout.fillWidth:` and `Layout.fillHeight:` bindings, the children.
struct QmlObject {
    QString type;
    int line = 0;
    QHash<QString, QString> bindings;
    std::vector<QmlObject> children;
};

// The text without comments and with every string literal emptied.
QString withoutCommentsAndStrings(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (text.mid(i, 2) == QLatin1String("//")) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? text.size() : end;
        } else if (text.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i);
            // Newlines kept so line numbers stay true.
            out += QString(text.mid(i, end < 0 ? -1 : end + 2 - i).count(QLatin1Char('\n')), QLatin1Char('\n'));
            i = end < 0 ? text.size() : end + 2;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            qsizetype j = i + 1;
            while (j < text.size() && text.at(j) != c)
                j += text.at(j) == QLatin1Char('\\') ? 2 : 1;
            out += QLatin1String("\"\"");
            i = j + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Where a binding's expression ends: at the end of its line or a `;` outside
// brackets, or at the `}` that closes its object.
qsizetype expressionEnd(const QString &text, qsizetype i)
{
    int depth = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            if (depth-- == 0)
                return i;
        } else if (depth == 0 && (c == QLatin1Char(';') || c == QLatin1Char('\n')))
            return i;
    }
    return i;
}

QmlObject parsed(const QString &source)
{
    const QString text = withoutCommentsAndStrings(source);
    static const QRegularExpression token(
        QStringLiteral(R"(([A-Z][\w.]*)\s*\{|(?<![\w.])(visible|Layout\.fillWidth|Layout\.fillHeight)\s*:\s*|\{|\})"));
    QmlObject root;
    // Plain `{ }` blocks (grouped properties, functions) are objects without a type.
    std::vector<QmlObject *> open {&root};
    std::vector<std::unique_ptr<QmlObject>> blocks;
    qsizetype i = 0;
    for (QRegularExpressionMatch m = token.match(text, i); m.hasMatch(); m = token.match(text, i)) {
        if (m.capturedLength(1) > 0) {
            QmlObject child;
            child.type = m.captured(1);
            child.line = int(text.left(m.capturedStart()).count(QLatin1Char('\n'))) + 1;
            open.back()->children.push_back(std::move(child));
            open.push_back(&open.back()->children.back());
            i = m.capturedEnd();
        } else if (m.capturedLength(2) > 0) {
            const qsizetype end = expressionEnd(text, m.capturedEnd());
            open.back()->bindings.insert(m.captured(2), text.mid(m.capturedEnd(), end - m.capturedEnd()).trimmed());
            i = end;
        } else {
            if (m.captured() == QLatin1String("{")) {
                blocks.push_back(std::make_unique<QmlObject>());
                open.push_back(blocks.back().get());
            } else if (open.size() > 1) {
                open.pop_back();
            }
            i = m.capturedEnd();
        }
    }
    return root;
}

// The state properties an expression reads: counts, lengths, loading, empty,
// has…, …Case and …State.
QSet<QString> statesRead(const QString &expression)
{
    static const QRegularExpression name(QStringLiteral(R"([A-Za-z_][\w.]*)"));
    static const QRegularExpression state(
        QStringLiteral(R"((?:^|\.)(?:count|length|\w*[Ll]oading\w*|\w*[Ee]mpty|has[A-Z]\w*|\w+Case|\w+State)$)"));
    QSet<QString> found;
    for (auto it = name.globalMatch(expression); it.hasNext();) {
        const QString read = it.next().captured();
        if (state.match(read).hasMatch())
            found.insert(read);
    }
    return found;
}

bool takeTurns(const QString &a, const QString &b)
{
    static const QRegularExpression noise(QStringLiteral(R"([\s()!])"));
    const bool negated = QString(a).remove(noise) == QString(b).remove(noise) && a.count(QLatin1Char('!')) != b.count(QLatin1Char('!'));
    return negated || statesRead(a).intersects(statesRead(b));
}

// A ColumnLayout or RowLayout whose direct children take turns with `visible`
// for the same space, as "<line>: <type>@<line> / <type>@<line>". Heuristic:
// two children whose `visible:` bindings negate each other or read the same
// state property (see statesRead), one of them filling the layout both ways
// (an area: a list, an empty state, a loading line, content or its placeholder).
// Small controls of a row that swap (a button for another) fill no area and pass.
QStringList turnTakers(const QmlObject &object)
{
    QStringList found;
    if (object.type == QLatin1String("ColumnLayout") || object.type == QLatin1String("RowLayout")) {
        std::vector<const QmlObject *> shown;
        for (const QmlObject &child : object.children) {
            if (child.bindings.contains(QStringLiteral("visible")))
                shown.push_back(&child);
        }
        const auto fillsBothWays = [](const QmlObject *child) {
            return child->bindings.value(QStringLiteral("Layout.fillWidth")) == QLatin1String("true")
                   && child->bindings.value(QStringLiteral("Layout.fillHeight")) == QLatin1String("true");
        };
        for (size_t a = 0; a < shown.size(); ++a) {
            for (size_t b = a + 1; b < shown.size(); ++b) {
                if ((fillsBothWays(shown[a]) || fillsBothWays(shown[b]))
                    && takeTurns(shown[a]->bindings.value(QStringLiteral("visible")),
                                 shown[b]->bindings.value(QStringLiteral("visible"))))
                    found.append(QStringLiteral("%1: %2@%3 / %4@%5")
                                     .arg(object.line)
                                     .arg(shown[a]->type)
                                     .arg(shown[a]->line)
                                     .arg(shown[b]->type)
                                     .arg(shown[b]->line));
            }
        }
    }
    for (const QmlObject &child : object.children)
        found += turnTakers(child);
    return found;
}

} // namespace layoutturns

// The shell's own small layouts load offscreen without a QML warning (the
// shared components are loaded by the ui tests).
TEST(QmlFiles, ComponentsLoadWithoutWarnings)
{
    jukora::test::TestPreferences prefs;
    for (const char *file : {"ScreenPlaceholder.qml", "GuideWelcomeSheet.qml"}) {
        SCOPED_TRACE(file);
        QmlLoad load(appQmlUrl(file));
        EXPECT_TRUE(load.object());
    }
    QmlLoad splash(appQmlUrl("SplashScreenView.qml"), {{"status", "Konto wird geladen"}, {"width", 900}, {"height", 600}});
    splash.settle(1200); // through the particle layer's appearance
}

// The shell's views with their stores, and a check that every layout of the
// folder is loaded by some test here or by the window tests.
TEST(QmlFiles, ShellViewsLoadWithTheirStores)
{
    // The store as the application builds it; the shell hands each part its objects.
    jukora::live::test::AppStoreRig rig;
    jukora::live::AppStore &store = rig.make();
    jukora::app::OnboardingGuideManager guide(rig.prefs());
    jukora::app::DemoDataManager demo(rig.prefs());
    guide.startGuide();
    // The welcome sheet is a popup and needs a window; MainWindowTest shows it.
    rig.prefs().setBoolean(QStringLiteral("guide_welcome_shown"), true);
    const QVariant noWindows = QVariant::fromValue(static_cast<QObject *>(nullptr));
    const QVariantMap shellParts {{"guide", QVariant::fromValue(&guide)},
                                  {"demo", QVariant::fromValue(&demo)},
                                  {"windows", noWindows},
                                  {"width", 1200},
                                  {"height", 800}};
    {
        // The screens' calls and services as the application builds them.
        jukora::cdjlink::CDJLinkSource cdjSource;
        jukora::app::ScreenServices services(jukora::webservice::APIClient::shared(),
                                             jukora::matching::StreamingSecrets::shared(),
                                             jukora::platform::PreferencesStore::standard(), cdjSource);
        jukora::app::ScreenWork work(*store.session(), *store.roster(), *store.deck(), *store.settingsStore());
        QVariantMap mainViews = shellParts;
        mainViews.insert(QStringLiteral("store"), QVariant::fromValue(&store));
        mainViews.insert(QStringLiteral("services"), QVariant::fromValue<QObject *>(&services));
        mainViews.insert(QStringLiteral("work"), QVariant::fromValue<QObject *>(&work));
        QmlLoad main(appQmlUrl("MainView.qml"), mainViews, jukora::test::SaveDialog::handedIn);
        ASSERT_TRUE(main.object());
        store.navigation()->setSelectedNavigation(jukora::live::NavigationItem::media);
        main.settle(100);
    }
    // The sidebar and its header take the store's objects they show, as MainView hands them.
    const QVariantMap headerObjects {{"settings", QVariant::fromValue(store.settingsStore())},
                                     {"session", QVariant::fromValue(store.session())},
                                     {"roster", QVariant::fromValue(store.roster())},
                                     {"webSocket", QVariant::fromValue(store.webSocket())},
                                     {"messageStore", QVariant::fromValue(store.messageStore())}};
    {
        QVariantMap sidebarObjects = shellParts;
        sidebarObjects.insert(headerObjects);
        sidebarObjects.insert(QStringLiteral("navigation"), QVariant::fromValue(store.navigation()));
        sidebarObjects.insert(QStringLiteral("requestStore"), QVariant::fromValue(store.requestStore()));
        QmlLoad sidebar(appQmlUrl("SidebarView.qml"), sidebarObjects);
        EXPECT_TRUE(sidebar.object());
        sidebar.settle(50);
    }
    QVariantMap headerParts = headerObjects;
    headerParts.insert({{"demo", QVariant::fromValue(&demo)}, {"windows", noWindows}, {"width", 300}});
    QmlLoad header(appQmlUrl("SidebarHeaderView.qml"), headerParts);
    EXPECT_TRUE(header.object());
    QmlLoad badge(appQmlUrl("GuideMiniBadge.qml"), {{"guide", QVariant::fromValue(&guide)}, {"width", 300}});
    EXPECT_TRUE(badge.object());
    QmlLoad panel(appQmlUrl("OnboardingGuidePanel.qml"), {{"guide", QVariant::fromValue(&guide)}});
    EXPECT_TRUE(panel.object());

    // Main.qml, ContentView.qml and CompactWindow.qml load in MainWindowTest.
    const QStringList covered {"ScreenPlaceholder.qml", "GuideWelcomeSheet.qml",    "SplashScreenView.qml",
                               "MainView.qml",          "SidebarView.qml",          "SidebarHeaderView.qml",
                               "GuideMiniBadge.qml",    "OnboardingGuidePanel.qml", "Main.qml",
                               "ContentView.qml",       "CompactWindow.qml"};
    const QDir folder(qEnvironmentVariable("JUKORA_SOURCE_DIR") + QStringLiteral("/src/app"));
    for (const QString &file : folder.entryList({QStringLiteral("*.qml")}, QDir::Files))
        EXPECT_TRUE(covered.contains(file)) << file.toStdString() << " is loaded by no test";
}

// One area, several states: the states are siblings filling one Item the
// layout sizes, never children of a layout that take turns with `visible`.
TEST(QmlFiles, NoLayoutChildrenTakeTurnsForOneArea)
{
    using layoutturns::parsed;
    using layoutturns::turnTakers;
    // The check itself, on the shapes it must tell apart.
    const auto found = [](const char *qml) { return turnTakers(parsed(QString::fromUtf8(qml))).size(); };
    EXPECT_EQ(found(R"(ColumnLayout {
        ColumnLayout { visible: !view.hasEvents; Layout.fillWidth: true; Layout.fillHeight: true }
        ListView {
            visible: view.hasEvents // the list
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    })"), 1);
    EXPECT_EQ(found(R"(ColumnLayout {
        Label { visible: view.rows.count === 0; text: "{ none }" }
        ListView { visible: view.rows.count > 0; Layout.fillWidth: true; Layout.fillHeight: true }
    })"), 1);
    // States filling one Item, and two buttons of a row that swap: no finding.
    EXPECT_EQ(found(R"(ColumnLayout {
        Item {
            Layout.fillWidth: true; Layout.fillHeight: true
            Label { visible: view.rows.count === 0; anchors.centerIn: parent }
            ListView { visible: view.rows.count > 0; anchors.fill: parent }
        }
        RowLayout {
            Button { visible: !view.isLoggedIn; Layout.fillWidth: true }
            Button { visible: view.isLoggedIn; Layout.fillWidth: true }
        }
    })"), 0);

    QDirIterator files(qEnvironmentVariable("JUKORA_SOURCE_DIR") + QStringLiteral("/src"), {QStringLiteral("*.qml")},
                       QDir::Files, QDirIterator::Subdirectories);
    int read = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++read;
        for (const QString &turns : turnTakers(parsed(QString::fromUtf8(file.readAll()))))
            ADD_FAILURE() << file.fileName().toStdString() << ':' << turns.toStdString()
                          << ": layout children take turns with `visible` for one area";
    }
    EXPECT_GT(read, 50);
}
