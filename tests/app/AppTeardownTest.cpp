// The application ends in order. The process's shared services are statics
// that outlive the application object; the threads they run must end with
// it, not in the process's static teardown, where they would wake in a
// half-destroyed Qt. This test owns its application object, so it has its
// own main.

#include "AppRig.h"
#include "Waits.h"

#include "app/JukoraApp.h"
#include "djsoftware/rekordbox/RekordboxService.h"
#include "librarysources/TrackFiles.h"
#include "platform/Log.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

Q_IMPORT_QML_PLUGIN(Jukora_AppPlugin)
Q_IMPORT_QML_PLUGIN(Jukora_ConsolePlugin)
Q_IMPORT_QML_PLUGIN(Jukora_WebServicePlugin)

using namespace jukora;

namespace {

// The names of the process's threads (the kernel keeps 15 characters of each).
QStringList threadNames()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromLocal8Bit(comm.readAll()).trimmed();
    }
    return names;
}

// Our threads: the rekordbox service's ("jukora.…") and the tag readers'
// pool ("Thread (pooled)"; Qt's own pool ends with the application object).
QStringList oursIn(const QStringList &names)
{
    QStringList ours;
    for (const QString &name : names) {
        if (name.startsWith(QLatin1String("jukora.")) || name == QLatin1String("Thread (pooled)"))
            ours << name;
    }
    return ours;
}

// Ours still listed once the application object is gone. A thread whose
// work has ended (the pools wait for that) takes a moment more to leave the
// kernel's list, so the list is read again until it is empty, for at most
// 10 s: well below the 30 s after which an idle pooled thread ends by
// itself, so a pool left running is still seen.
QStringList oursLeft()
{
    QStringList ours = oursIn(threadNames());
    for (int waited = 0; !ours.isEmpty() && waited < 10'000; waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ours = oursIn(threadNames());
    }
    return ours;
}

QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_warnings << message;
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

TEST(AppTeardown, NoThreadOfOursOutlivesTheApplicationObject)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    {
        int argc = 1;
        char name[] = "test_app_teardown";
        char *argv[] = {name, nullptr};
        QApplication application(argc, argv);
        g_previous = qInstallMessageHandler(recordWarnings);
        {
            // Nothing leaves the machine: a closed port on this one.
            test::AppRig rig(QStringLiteral("http://127.0.0.1:9"));
            app::JukoraApp &jukora = *rig.app;
            ASSERT_TRUE(jukora.start());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(jukora.mainWindow(), jukora::test::kGiveUpMs));
            // A folder's tags are read on their own pool.
            QFile track(files.filePath(QStringLiteral("track.mp3")));
            ASSERT_TRUE(track.open(QIODevice::WriteOnly));
            track.write("not audio");
            track.close();
            librarysources::readFileTagsOf({track.fileName()});

            const QStringList running = oursIn(threadNames());
            ASSERT_TRUE(running.contains(QStringLiteral("jukora.rekordbo"))) << running.join(u',').toStdString();
            ASSERT_TRUE(running.contains(QStringLiteral("Thread (pooled)"))) << running.join(u',').toStdString();
            g_warnings.clear();
        }
    }
    qInstallMessageHandler(g_previous);
    EXPECT_EQ(oursLeft().join(u',').toStdString(), "");
    EXPECT_EQ(g_warnings.join(u'\n').toStdString(), "");

    // A later application object gets the Python thread back, and it ends with that one too.
    {
        int argc = 1;
        char name[] = "test_app_teardown";
        char *argv[] = {name, nullptr};
        QApplication application(argc, argv);
        using djsoftware::RekordboxService;
        bool onPythonThread = false;
        QCoro::waitFor([&onPythonThread]() -> QCoro::Task<> {
            const djsoftware::RekordboxResult<bool> answer = co_await RekordboxService::shared().safePythonCall<bool>(
                [](djsoftware::PythonSession &) {
                    return djsoftware::RekordboxResult<bool>(RekordboxService::shared().isOnPythonThread());
                });
            onPythonThread = answer.ok() && answer.value();
        }());
        EXPECT_TRUE(onPythonThread);
    }
    EXPECT_EQ(oursLeft().join(u',').toStdString(), "");
}

// A quit does not wait for the tags of a library's files not read yet: the
// read in progress skips them once the application object goes.
TEST(AppTeardown, AQuitDoesNotWaitForTheTagsOfFilesNotReadYet)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    QStringList paths;
    for (int i = 0; i < 400; ++i) {
        QFile track(files.filePath(QStringLiteral("%1.mp3").arg(i)));
        ASSERT_TRUE(track.open(QIODevice::WriteOnly));
        track.write("not audio"); // read: tags without names; skipped: none
        paths << track.fileName();
    }
    std::atomic<qsizetype> reported {0};
    QFuture<QList<std::optional<librarysources::AudioFileTags>>> reading;
    {
        int argc = 1;
        char name[] = "test_app_teardown";
        char *argv[] = {name, nullptr};
        QApplication application(argc, argv);
        // Read from a worker, as the library loader does; each report of
        // progress takes a while, so the read lasts beyond the quit.
        reading = QtConcurrent::run([paths, &reported] {
            return librarysources::readFileTagsOf(paths, [&reported](qsizetype done, qsizetype) {
                reported = std::max(reported.load(), done);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            });
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return reported.load() > 0; }, jukora::test::kGiveUpMs));
    }
    ASSERT_TRUE(reading.isFinished());
    const QList<std::optional<librarysources::AudioFileTags>> tags = reading.result();
    ASSERT_EQ(tags.size(), paths.size());
    const qsizetype read = std::count_if(tags.cbegin(), tags.cend(), [](const auto &t) { return t.has_value(); });
    EXPECT_GT(read, 0);
    EXPECT_LT(read, paths.size());
    EXPECT_EQ(oursLeft().join(u',').toStdString(), "");
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QTemporaryDir sandbox;
    qputenv("XDG_CONFIG_HOME", sandbox.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", sandbox.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", sandbox.filePath(QStringLiteral("cache")).toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Jukora"));
    QCoreApplication::setApplicationName(QStringLiteral("JukoraTests"));
    testing::InitGoogleTest(&argc, argv);
    jukora::log::installHandler();
    return RUN_ALL_TESTS();
}
