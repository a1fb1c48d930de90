#include "ui/HandedIn.h"

#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

using namespace jukora;

namespace {

// A view with one collaborator, reached the way views reach theirs.
class HandedInProbe : public QObject {
    Q_OBJECT
public:
    QObject *calls = nullptr;
    QStringList shown;

    QObject *callsInBackground() const { return ui::handedIn(calls, this, "probeCalls"); }
    QObject *callsForAction()
    {
        return ui::handedIn(calls, this, "probeCalls", [this](const QString &text) { shown.append(text); });
    }
};

QStringList g_logged;

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logged.append(message);
}

// The messages logged while it lives.
class LogCapture {
public:
    LogCapture()
        : m_previous(qInstallMessageHandler(keepMessage))
    {
        g_logged.clear();
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous;
};

} // namespace

TEST(HandedIn, AHandedInObjectPassesWithoutAWord)
{
    QObject calls;
    HandedInProbe view;
    view.calls = &calls;
    const LogCapture log;
    EXPECT_EQ(view.callsForAction(), &calls);
    EXPECT_EQ(view.callsInBackground(), &calls);
    EXPECT_TRUE(view.shown.isEmpty());
    EXPECT_TRUE(g_logged.isEmpty()) << g_logged.join(u'\n').toStdString();
}

// Each refused action shows the text; the wiring fault is logged once, naming
// the view and the object, however often it is met.
TEST(HandedIn, AMissingObjectIsShownOnEachActionAndLoggedOnce)
{
#ifndef QT_NO_DEBUG
    GTEST_SKIP() << "a debug build asserts on a missing collaborator";
#endif
    HandedInProbe view;
    const LogCapture log;
    EXPECT_EQ(view.callsForAction(), nullptr);
    EXPECT_EQ(view.callsForAction(), nullptr);
    EXPECT_EQ(view.callsInBackground(), nullptr);
    EXPECT_EQ(view.shown, QStringList({ui::notAvailableText(), ui::notAvailableText()}));
    EXPECT_FALSE(ui::notAvailableText().isEmpty());
    ASSERT_EQ(g_logged.size(), 1) << g_logged.join(u'\n').toStdString();
    EXPECT_TRUE(g_logged.first().contains(QLatin1String("HandedInProbe: probeCalls was not handed in")))
        << g_logged.first().toStdString();

    QObject calls; // handed in later: the actions go through, nothing more is shown
    view.calls = &calls;
    EXPECT_EQ(view.callsForAction(), &calls);
    EXPECT_EQ(view.shown.size(), 2);
    EXPECT_EQ(g_logged.size(), 1);
}

#include "HandedInTest.moc"
