// The settings screens' hot paths. Goals: the appearance (load, folder
// detection and four folder validities on a home folder of its own) at most
// 10 ms; the save routine with its disk write at most 15 ms; colorFromHex at
// most 500 ns a call; 1,000 backups decoded with their row texts at most 15 ms.
#include "LiveObjectsRig.h"
#include "live/EventSession.h"
#include "live/NavigationState.h"
#include "model/SettingsStore.h"

#include "settings/BackupRow.h"
#include "settings/SettingsView.h"

#include "matching/SpotifyService.h"
#include "matching/StreamingSecrets.h"
#include "model/HexColor.h"
#include "platform/FolderAccess.h"
#include "platform/HomeDirectory.h"
#include "platform/SecretBackend.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace jukora;
using namespace jukora::live::test;

namespace {

// Settings screens run against a temporary home folder, and the four benchmarks below time them.
// This rig creates the DJ folders on disk, stores their paths and bookmarks in the settings, and
// wires a SettingsView to the live objects. The appearance and save benchmarks build one rig
// before their timed loop, while the colour and backup benchmarks need no rig. Members are
// destroyed in reverse order, so the view goes before the secrets, the live objects and the folder
// it was given.
struct SettingsBenchRig {
    QTemporaryDir home;
    LiveObjectsRig app;
    platform::MemorySecretBackend secretBackend;
    std::unique_ptr<matching::StreamingSecrets> secrets;
    settings::SettingsView view;

    SettingsBenchRig()
    {
        // Both redirections come first, before the settings and live objects exist, so nothing
        // built below starts from the real home folder.
        platform::setHomeDirectoryOverride(home.path());
        qputenv("HOME", home.path().toLocal8Bit());
        AppSettings s = LiveObjectsRig::defaultSettings();
        // The order matters: paths[0] to paths[3] below are read by position.
        const char *folders[] = {"Library/Pioneer/rekordbox6", "Library/Application Support/Pioneer", "Music/_Serato_",
                                 "Documents/VirtualDJ"};
        QStringList paths;
        for (const char *f : folders) {
            QDir().mkpath(home.filePath(QString::fromLatin1(f)));
            // canonicalPath() returns an empty string for a missing folder, so mkpath() has to run
            // first. It also resolves symbolic links in the temporary path.
            paths << QDir(home.filePath(QString::fromLatin1(f))).canonicalPath();
        }
        // Opening for writing is enough to create the file; it stays empty.
        QFile db(home.filePath(QStringLiteral("Library/Pioneer/rekordbox6/master.db")));
        db.open(QIODevice::WriteOnly);
        s.lastRekordboxPath = paths[0];
        s.lastRekordboxBookmark = platform::FolderAccess::bookmarkFor(paths[0]);
        s.lastRekordboxAppSupportPath = paths[1];
        s.lastRekordboxAppSupportBookmark = platform::FolderAccess::bookmarkFor(paths[1]);
        s.lastSeratoPath = paths[2];
        s.lastSeratoBookmark = platform::FolderAccess::bookmarkFor(paths[2]);
        s.lastVirtualDJPath = paths[3];
        s.lastVirtualDJBookmark = platform::FolderAccess::bookmarkFor(paths[3]);
        // make() has to come before the lines below, which dereference app.settings and hand out
        // pointers to the live objects.
        app.make(s);
        secrets = std::make_unique<matching::StreamingSecrets>(secretBackend, app.prefs(),
                                                                matching::SettingsAccess::of(*app.settings));
        view.setStreamingSecrets(secrets.get());
        view.setSpotify(&matching::SpotifyService::shared());
        view.setSettings(app.settings.get());
        view.setSession(app.session.get());
        view.setDjSoftware(&app.dj);
        view.setNavigation(app.navigation.get());
    }
    // The destructor body runs before the members are destroyed, so the override is lifted while
    // the temporary folder still exists.
    ~SettingsBenchRig() { platform::setHomeDirectoryOverride(QString()); }
};

void BM_SettingsAppearance(benchmark::State &state)
{
    SettingsBenchRig rig;
    for (auto _ : state) {
        rig.view.loadFromStore();
        rig.view.detectFolders();
        benchmark::DoNotOptimize(rig.view.folderRows());
    }
}
BENCHMARK(BM_SettingsAppearance)->Unit(benchmark::kMillisecond);

void BM_SettingsSave(benchmark::State &state)
{
    SettingsBenchRig rig;
    // Loaded once outside the timed loop, so the figure covers the change and the save alone.
    rig.view.loadFromStore();
    int i = 0;
    for (auto _ : state) {
        // The first pass sets 5, the second 3, the third 5 again, so the value differs from that
        // of the pass before.
        rig.view.setPollInterval(++i % 2 ? 5 : 3);  // every save writes the file
        rig.view.save();
    }
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMillisecond);

void BM_ColorFromHex(benchmark::State &state)
{
    // The mix covers plain, padded, doubly prefixed, non-hex and odd-length texts, and an emoji
    // that takes two UTF-16 units. The result is an average over all six, not the cost of one
    // form.
    const QStringList texts {QStringLiteral("#FF5733"), QStringLiteral(" 80ff0000\n"), QStringLiteral("##7C3AED"),
                             QStringLiteral("red"), QStringLiteral("1234567"), QStringLiteral("#👍12345")};
    qsizetype i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(colorFromHex(texts.at(i++ % texts.size())));
}
BENCHMARK(BM_ColorFromHex)->Unit(benchmark::kNanosecond);

void BM_BackupRows(benchmark::State &state)
{
    QJsonArray list;
    // The entries vary by index: 0, 3, 6 and so on are pre_restore, and even ones have a time
    // without milliseconds, so both branches of each choice occur in the list.
    for (int i = 0; i < 1000; ++i) {
        list.append(QJsonObject {{"id", i},
                                 {"dj_email", "dj@example.com"},
                                 {"reason", i % 3 ? "self_service" : "pre_restore"},
                                 {"file_size", 1000 * i + 17},
                                 {"created_at", i % 2 ? "2026-03-14T18:05:00.123Z" : "2026-03-14T18:05:00Z"},
                                 {"expires_at", "2026-04-14T18:05:00Z"},
                                 {"data_counts", QJsonObject {{"events", 3}, {"tracks", 900}, {"playlists", 0}, {"ads", 2}, {"contests", 1}}}});
    }
    // Serialized once up front, so the loop times decoding and row building but not the making of
    // the reply.
    const QByteArray reply = QJsonDocument(QJsonObject {{"backups", list}, {"maxBackups", 1000}}).toJson(QJsonDocument::Compact);
    for (auto _ : state) {
        const auto decoded = json::decode<BackupListResponse>(reply);
        QVariantList rows;
        for (const BackupEntry &b : decoded->backups)
            rows.append(settings::BackupRow::rowData(b));
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_BackupRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QGuiApplication is constructed, so this must be set
    // before it. Offscreen lets the benchmarks run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir sandbox;
    // Set before any benchmark runs; on Linux, Qt's standard config location follows this
    // variable. The sandbox lives until main returns.
    qputenv("XDG_CONFIG_HOME", sandbox.filePath(QStringLiteral("config")).toLocal8Bit());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
