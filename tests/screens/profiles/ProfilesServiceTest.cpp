// The profile, QR code, statistics and web console screens against the
// stand-in web service, started in-process on a free loopback port, with the
// service's request journal read back and the saved files read with the
// installed tools (zbarimg, pdfinfo, pdftoppm, python3, node with Chromium).

#include "ProfilesFakes.h"

#include "ProfilesView.h"
#include "QRView.h"
#include "StatsView.h"
#include "WebConsoleView.h"

#include "live/EventSession.h"
#include "live/RequestStore.h"
#include "model/LocalizedString.h"
#include "model/SavedEvent.h"
#include "ui/SaveFile.h"
#include "webservice/ServerTarget.h"

#include "QmlTestHelper.h"
#include "StandInLiveObjectsTest.h"
#include "Waits.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinter>
#include <QQuickItem>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// The screens' QML plugin is imported once per executable, in ProfilesQmlTest.cpp.

using namespace jukora;
using namespace jukora::profiles;
using namespace jukora::profiles::test;

namespace {

// Runs a program to its end while the event loop (and so the in-process
// service) keeps running; exit code and standard output, or nothing when the
// program is not installed.
struct ToolRun {
    int exitCode = -1;
    QString output;
};
std::optional<ToolRun> runProfilesTool(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(jukora::test::kGiveUpMs))
        return std::nullopt;
    process.write(input);
    process.closeWriteChannel();
    const bool ended = QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, jukora::test::kGiveUpMs);
    EXPECT_TRUE(ended) << program.toStdString() << " did not end";
    return ToolRun {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
}

QByteArray pngOf(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

class ProfilesServiceTest : public live::test::StandInLiveObjectsTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startService(true));
        ASSERT_TRUE(m_service.signIn(m_auth, QStringLiteral("dj@example.com")));
        makeObjects();
        m_service.service().journal().clear();
    }

    // The DJ's event, active and loaded, with a guest's request.
    QString makeLoadedEvent()
    {
        const QString id = QStringLiteral("prof-check-event");
        EXPECT_TRUE(m_service.createEvent(m_client, id, QStringLiteral("DJ Check"), QStringLiteral("Check Party")));
        m_settings.update([&id](AppSettings &s) { s.activeEventId = id; });
        DJEvent event;
        event.id = id;
        event.eventName = QStringLiteral("Check Party");
        m_rig.session->setEvent(event);
        return id;
    }

    APIClientProfiles m_api {m_client};
};

// A new DJ creates a profile with a logo, then changes it; what went over the wire.
TEST_F(ProfilesServiceTest, CreateWithLogoThenUpdate)
{
    ProfileActions saves;
    ProfilesView view;
    m_rig.handTo(view);
    view.setActions(&saves);
    view.setApi(&m_api);
    view.loadProfiles();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isLoading(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(view.listCase(), QStringLiteral("empty"));

    view.startNewProfile();
    ProfileEditPanel *editor = view.editor();
    ASSERT_TRUE(editor);
    editor->setProfileName(QStringLiteral("DJ Neu"));
    editor->setLink(QStringLiteral("instagram"), QStringLiteral("@neu"));
    QImage logo(200, 200, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    const QByteArray png = pngOf(logo);
    editor->setLogoData(png);
    editor->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isLoading() && !view.profiles().isEmpty() && view.editor(); }, jukora::test::kGiveUpMs));
    ASSERT_EQ(view.profiles().size(), 1) << view.errorMessage().toStdString() << " / "
                                         << view.editor()->errorMessage().toStdString();
    const qint64 id = view.profiles().at(0).id;
    EXPECT_TRUE(view.profiles().at(0).logoUrl.contains(QStringLiteral("/uploads/")));
    EXPECT_FALSE(view.rows().at(0).toMap().value("logoUrl").toString().isEmpty());

    // The create: no id, no logo address, every link as text; then the upload of the record.
    const auto creates = journal("POST", QStringLiteral("/api/dj/profiles"));
    ASSERT_EQ(creates.size(), 2);
    EXPECT_EQ(creates.at(0).path, QStringLiteral("/api/dj/profiles"));
    const QJsonObject body = QJsonDocument::fromJson(creates.at(0).body).object();
    EXPECT_FALSE(body.contains("id"));
    EXPECT_FALSE(body.contains("logoUrl"));
    EXPECT_EQ(body.value("socials").toObject().value("instagram").toString(), QStringLiteral("@neu"));
    EXPECT_EQ(body.value("tipSettings").toObject().value("venmo"), QJsonValue(QString()));
    EXPECT_EQ(body.value("djPin").toString().size(), 4);
    EXPECT_EQ(creates.at(1).path, QStringLiteral("/api/dj/profiles/%1/upload-logo").arg(id));
    QByteArray contentType;
    for (const auto &h : creates.at(1).headers) {
        if (h.first == "content-type")
            contentType = h.second;
    }
    const char *script = R"(import sys, email
m = email.message_from_bytes(sys.stdin.buffer.read())
for p in m.get_payload():
    print(p.get_param('name', header='content-disposition'), p.get_filename(), p.get_content_type(), len(p.get_payload(decode=True)))
)";
    const auto parts = runProfilesTool(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script)},
                                       "Content-Type: " + contentType + "\r\n\r\n" + creates.at(1).body);
    ASSERT_TRUE(parts) << "python3 is not installed";
    EXPECT_EQ(parts->output, QStringLiteral("image logo.png image/png %1").arg(png.size()));

    // The update carries the stored logo address; no upload without a new picture.
    m_service.service().journal().clear();
    ProfileEditPanel *shown = view.editor();
    shown->setLogoData(QByteArray());
    shown->setWebsite(QStringLiteral("https://neu.example"));
    shown->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->isSaving() && !view.isLoading(); }, jukora::test::kGiveUpMs));
    const auto patches = journal("PATCH", QStringLiteral("/api/dj/profiles/%1").arg(id));
    ASSERT_EQ(patches.size(), 1);
    const QJsonObject update = QJsonDocument::fromJson(patches.at(0).body).object();
    EXPECT_EQ(update.value("logoUrl").toString(), view.profiles().at(0).logoUrl);
    EXPECT_EQ(update.value("website").toString(), QStringLiteral("https://neu.example"));
    EXPECT_TRUE(journal("POST", QStringLiteral("upload-logo")).isEmpty());
    EXPECT_EQ(view.editor(), shown);
}

// The saved PNG and the printed page both read back as the guest link.
TEST_F(ProfilesServiceTest, QRCodeSavesAndPrintsTheGuestLink)
{
    makeLoadedEvent();
    QRView view;
    m_rig.handTo(view);
    view.setApi(&m_api);
    view.refreshQRScreen();
    const QString link = view.guestLink();
    ASSERT_EQ(link, m_base + QStringLiteral("/prof-check-event"));
    ASSERT_TRUE(view.hasQRImage());

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("code.png"));
    ASSERT_TRUE(view.saveQRCodeTo(QUrl::fromLocalFile(png)));
    const auto decoded = runProfilesTool(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    ASSERT_TRUE(decoded) << "zbarimg is not installed";
    EXPECT_EQ(decoded->output, link);
    // A typed name (as Qt's dialog hands it over) in a folder still to be made,
    // written with the code taken when Save was pressed.
    ASSERT_TRUE(view.beginSave());
    EXPECT_TRUE(view.saveQRCodeTo(QUrl(dir.filePath(QStringLiteral("missing/code")))));
    EXPECT_EQ(view.saveError(), QString());
    EXPECT_EQ(view.confirmationText(), ui::savedWhereText(dir.filePath(QStringLiteral("missing/code.png"))));
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("missing/code.png"))).convertToFormat(QImage::Format_Grayscale8),
              view.qrImage().convertToFormat(QImage::Format_Grayscale8));
    // A file where the folder should be: the reason in the interface language.
    EXPECT_FALSE(view.saveQRCodeTo(QUrl::fromLocalFile(png + QStringLiteral("/code.png"))));
    EXPECT_EQ(view.saveError(), localizedString(QStringLiteral("save_error_folder"))
                                    .arg(png, localizedString(QStringLiteral("save_reason_file_in_the_way")).arg(png)));
    view.copyLink();
    EXPECT_EQ(view.confirmationText(), localizedString(QStringLiteral("qr_link_copied")));

    const QString pdf = dir.filePath(QStringLiteral("code.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        ASSERT_TRUE(view.printTo(printer));
    }
    const auto info = runProfilesTool(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info) << "pdfinfo is not installed";
    EXPECT_TRUE(info->output.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info->output.toStdString();
    const QString rendered = dir.filePath(QStringLiteral("page"));
    ASSERT_TRUE(runProfilesTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"),
                                                             QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, rendered}));
    const auto printed = runProfilesTool(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"),
                                                                     rendered + QStringLiteral(".png")});
    EXPECT_EQ(printed->output, link);
}

// The statistics of the service, and the export read back with Python's csv module.
TEST_F(ProfilesServiceTest, StatisticsAndTheirExport)
{
    const QString id = makeLoadedEvent();
    const QStringList titles {QStringLiteral("Song, with comma"), QStringLiteral("Say \"hi\""),
                              QStringLiteral("Two\nlines"), QStringLiteral("=HYPERLINK(\"x\")"), QStringLiteral("Über ✨")};
    for (int i = 0; i < titles.size(); ++i) {
        const auto reply = m_service.guestPost(id, QStringLiteral("requests"),
                                               {{"title", titles.at(i)}, {"artist", QStringLiteral("-Artist %1").arg(i)},
                                                {"guestName", QStringLiteral("Guest %1").arg(i)},
                                                {"deviceId", QStringLiteral("device-%1-abcdefgh").arg(i)},
                                                {"sessionId", QStringLiteral("session-%1-abcdefgh").arg(i)}});
        ASSERT_TRUE(reply.status == 200 || reply.status == 201) << reply.raw.toStdString();
    }
    QCoro::waitFor(m_rig.session->refreshAll());
    ASSERT_EQ(m_rig.requestStore->requests().size(), titles.size());

    StatsView view;
    m_rig.handTo(view);
    view.setApi(&m_api);
    view.reloadStats();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isLoading(); }, jukora::test::kGiveUpMs));
    ASSERT_EQ(view.loadError(), QString());
    ASSERT_EQ(view.allEventStats().size(), 1);
    EXPECT_EQ(view.totals().pending, titles.size());

    view.exportStatsCSV();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("jukora-stats.csv"));
    ASSERT_TRUE(view.writeExport(QUrl::fromLocalFile(path)));
    const char *script = R"(import csv, json, sys
data = open(sys.argv[1], 'rb').read()
assert not data.startswith(b'\xef\xbb\xbf'), 'BOM'
assert not data.endswith(b'\n'), 'trailing LF'
import io
rows = list(csv.reader(io.StringIO(data.decode('utf-8'), newline='')))
print(json.dumps(rows, ensure_ascii=False))
)";
    const auto read = runProfilesTool(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    ASSERT_TRUE(read) << "python3 is not installed";
    ASSERT_EQ(read->exitCode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(read->output.toUtf8()).array();
    ASSERT_EQ(rows.size(), 3 + 1 + titles.size());
    EXPECT_EQ(rows.at(0).toArray(), QJsonArray::fromStringList({"Event", "Requests", "Pending", "Confirmed", "Played",
                                                                 "Declined", "Votes", "Messages", "Guests"}));
    EXPECT_EQ(rows.at(1).toArray().at(0).toString(), QStringLiteral("Check Party"));
    EXPECT_EQ(rows.at(1).toArray().at(1).toString(), QString::number(titles.size()));
    EXPECT_EQ(rows.at(2).toArray(), QJsonArray());
    EXPECT_EQ(rows.at(3).toArray(), QJsonArray::fromStringList({"Title", "Artist", "Votes", "Status"}));
    for (int i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonArray row = rows.at(4 + i).toArray();
        const QString expectedTitle = titles.at(i).startsWith(u'=') ? QLatin1Char('\'') + titles.at(i) : titles.at(i);
        EXPECT_EQ(row.at(0).toString(), expectedTitle);
        EXPECT_EQ(row.at(1).toString(), QStringLiteral("'-Artist %1").arg(i));
        EXPECT_EQ(row.at(2).toString(), QStringLiteral("0"));
        EXPECT_EQ(row.at(3).toString(), QStringLiteral("pending"));
    }
}

// The service's answers to the statistics' loads, held on a test clock after
// the service gave them (a reply that comes late); the rest as it is.
class LateStatsApi final : public ProfilesCalls {
public:
    LateStatsApi(ProfilesCalls &real, ManualScheduler &clock) : m_real(real), m_clock(clock) {}
    int statsCalls = 0;

    QCoro::Task<ApiResult<QList<DJProfileEntry>>> fetchProfiles() override { return m_real.fetchProfiles(); }
    QCoro::Task<ApiResult<DJProfileEntry>> createProfile(DJProfileEntry p) override { return m_real.createProfile(std::move(p)); }
    QCoro::Task<ApiResult<DJProfileEntry>> updateProfile(DJProfileEntry p) override { return m_real.updateProfile(std::move(p)); }
    QCoro::Task<ApiStatus> deleteProfile(qint64 id) override { return m_real.deleteProfile(id); }
    QCoro::Task<ApiResult<QString>> uploadProfileLogo(qint64 id, QByteArray png) override
    {
        return m_real.uploadProfileLogo(id, std::move(png));
    }
    QCoro::Task<ApiResult<QList<SingleEventStats>>> fetchDJStats() override
    {
        ++statsCalls;
        ApiResult<QList<SingleEventStats>> answer = co_await m_real.fetchDJStats();
        co_await live::SchedulerDelay(m_clock, std::chrono::milliseconds(100));
        co_return answer;
    }

private:
    ProfilesCalls &m_real;
    ManualScheduler &m_clock;
};

// The statistics' figures and their most-voted list tell the same story as
// the service: an event connected before its guests came, a guest's request
// and message, then, while the figures' reply is on its way, a second
// request arrives (its list loaded again, as the live channel would bring
// it). No zeros show before the first reply; after the replies the figures
// count what the list shows.
TEST_F(ProfilesServiceTest, StatisticsAgreeWithTheLiveListOfTheService)
{
    const QString id = QStringLiteral("stats-agree-event");
    ASSERT_TRUE(m_service.createEvent(m_client, id, QStringLiteral("DJ Check"), QStringLiteral("Check Party")));
    SavedEvent saved;
    saved.id = id;
    saved.eventName = QStringLiteral("Check Party");
    saved.djName = QStringLiteral("DJ Check");
    SavedEvent::upsert(saved, m_preferences.store());
    QCoro::waitFor(m_rig.session->setEventActive(saved));
    ASSERT_TRUE(m_rig.session->event());
    const auto guestRequest = [&](const QString &title, int guest) {
        const auto reply = m_service.guestPost(id, QStringLiteral("requests"),
                                               {{"title", title}, {"artist", "New Order"}, {"guestName", "Mia"},
                                                {"deviceId", QStringLiteral("device-%1-abcdefgh").arg(guest)},
                                                {"sessionId", QStringLiteral("session-%1-abcdefgh").arg(guest)}});
        EXPECT_LT(reply.status, 300) << reply.raw.toStdString();
    };
    guestRequest(QStringLiteral("Blue Monday"), 1);
    const auto message = m_service.guestPost(id, QStringLiteral("messages"),
                                             {{"content", "Happy birthday, Tom!"}, {"guestName", "Mia"},
                                              {"deviceId", "device-1-abcdefgh"}, {"sessionId", "session-1-abcdefgh"}});
    ASSERT_LT(message.status, 300) << message.raw.toStdString();
    // What the live channel would push: the event's lists, loaded again.
    QCoro::waitFor(m_rig.session->refreshAll());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_rig.requestStore->requests().size() == 1; }, jukora::test::kGiveUpMs));

    ManualScheduler clock;
    LateStatsApi late(m_api, clock);
    StatsView view;
    m_rig.handTo(view);
    view.setApi(&late);
    view.reloadStats();
    EXPECT_FALSE(view.hasFigures());
    // The service has answered; the answer waits. Meanwhile a second request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.pendingCount() > 0; }, jukora::test::kGiveUpMs));
    guestRequest(QStringLiteral("Ceremony"), 2);
    QCoro::waitFor(m_rig.session->refreshAll());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_rig.requestStore->requests().size() == 2; }, jukora::test::kGiveUpMs));
    clock.advance(std::chrono::milliseconds(100));
    // The first answer lands, counting one request; the list shows two, so
    // the figures are loaded again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasFigures(); }, jukora::test::kGiveUpMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.statsCalls == 2; }, jukora::test::kGiveUpMs));
    // Every later answer is let through (a list may come more than once)
    // until no load runs.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (clock.pendingCount() > 0)
            clock.advance(std::chrono::milliseconds(100));
        return !view.isLoading() && clock.pendingCount() == 0;
    }, jukora::test::kGiveUpMs));
    EXPECT_EQ(view.loadError(), QString());
    EXPECT_EQ(view.topRequests().size(), 2);
    EXPECT_EQ(view.totals().requests(), 2);
    EXPECT_EQ(view.totals().pending, 2);
    EXPECT_EQ(view.totals().messages, 1);
    EXPECT_EQ(view.totals().uniqueGuests, 2);
    EXPECT_GE(late.statsCalls, 2);
}

// The console's address: the fragment only for a token of the server it opens on.
TEST_F(ProfilesServiceTest, ConsoleAddressHandsOnlyItsOwnServersToken)
{
    const QString id = makeLoadedEvent();
    WebConsoleView view;
    m_rig.handTo(view);
    view.setAuth(&m_auth);
    QUrl url = view.consoleURL();
    EXPECT_EQ(url.toString(QUrl::RemoveFragment), m_base + QStringLiteral("/console/"));
    EXPECT_TRUE(url.fragment(QUrl::FullyEncoded).startsWith(QStringLiteral("jkAccess=")));
    EXPECT_TRUE(url.fragment(QUrl::FullyEncoded).contains(QStringLiteral("&jkEvent=") + id + QStringLiteral("&jkUuid=")));
    EXPECT_EQ(view.consoleHost(), QStringLiteral("127.0.0.1"));

    // No event: the bare address.
    m_settings.update([](AppSettings &s) { s.activeEventId.clear(); });
    EXPECT_FALSE(view.consoleURL().hasFragment());
    m_settings.update([&id](AppSettings &s) { s.activeEventId = id; });

    // Developer mode × server mode: the console follows the server requests go
    // to, and a token from another server is never put in its address.
    const struct {
        bool developer;
        ServerMode mode;
        QString expectedBase;
    } cases[] = {
        {false, ServerMode::production, QStringLiteral(JUKORA_PRODUCTION_URL_FOR_TESTS)},
        {true, ServerMode::production, QStringLiteral(JUKORA_PRODUCTION_URL_FOR_TESTS)},
        {true, ServerMode::development, QStringLiteral(JUKORA_DEVELOPMENT_URL_FOR_TESTS)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.mode));
        m_settings.update([&c](AppSettings &s) {
            s.developerModeEnabled = c.developer;
            s.serverMode = c.mode;
        });
        url = view.consoleURL();
        EXPECT_EQ(url.toString(QUrl::RemoveFragment), c.expectedBase + QStringLiteral("/console/"));
        EXPECT_FALSE(url.hasFragment());
    }

    // The start-time override: the address requests go to, with the token it issued.
    webservice::ServerTarget::setOverride(m_base);
    url = view.consoleURL();
    webservice::ServerTarget::setOverride(QString());
    EXPECT_EQ(url.toString(QUrl::RemoveFragment), m_base + QStringLiteral("/console/"));
    EXPECT_TRUE(url.hasFragment()); // the server that issued the session
}

// The button under a stub xdg-open, and the page it opens in Chromium.
TEST_F(ProfilesServiceTest, TheConsoleButtonOpensThePageWithTheSession)
{
    makeLoadedEvent();
    QTemporaryDir stubDir;
    const QString record = stubDir.filePath(QStringLiteral("opened.txt"));
    const QString stub = stubDir.filePath(QStringLiteral("xdg-open"));
    {
        QFile file(stub);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Written beside and renamed, so the test never reads a half-written address.
        file.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + record.toUtf8() + ".part' && mv '" + record.toUtf8() + ".part' '"
                   + record.toUtf8() + "'\n");
    }
    QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", stubDir.path().toUtf8() + ':' + oldPath);

    WebConsoleView view;
    m_rig.handTo(view);
    view.setAuth(&m_auth);
    view.openConsole();
    const bool opened = QTest::qWaitFor([&] { return QFile::exists(record); }, jukora::test::kGiveUpMs);
    qputenv("PATH", oldPath);
    ASSERT_TRUE(opened);
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString address = QString::fromUtf8(file.readAll());
    EXPECT_EQ(QUrl(address), view.consoleURL());

    const QString nodeDir = QStringLiteral(JUKORA_SOURCE_DIR) + QStringLiteral("/tests/node");
    if (!QDir(nodeDir + QStringLiteral("/node_modules/playwright-core")).exists())
        GTEST_SKIP() << "tests/node has no node_modules (scripts/test runs npm ci)";
    const QString shot = QString::fromLocal8Bit(qgetenv("JUKORA_CONSOLE_SCREENSHOT"));
    QStringList args {nodeDir + QStringLiteral("/web-console-check.mjs"), address, QStringLiteral("dj@example.com"),
                      QStringLiteral("Check Party")};
    if (!shot.isEmpty())
        args << shot;
    const auto check = runProfilesTool(QStringLiteral("node"), args);
    ASSERT_TRUE(check) << "node is not installed";
    if (check->exitCode == 77)
        GTEST_SKIP() << check->output.toStdString();
    EXPECT_EQ(check->exitCode, 0) << check->output.toStdString();
}

// The four screens against the service with two profiles (one with a logo),
// guests' requests and votes, drawn into PNG files beside the build
// (artefacts/profiles/) for a person to look at.
TEST_F(ProfilesServiceTest, ScreensAsAPersonSeesThem)
{
    const QString id = makeLoadedEvent();
    DJProfileEntry first;
    first.profileName = QStringLiteral("DJ Nova");
    first.socials.instagram = QStringLiteral("@nova");
    first.website = QStringLiteral("https://nova.example");
    const auto created = QCoro::waitFor(m_client.createProfile(first));
    ASSERT_TRUE(created.ok());
    QImage logo(200, 200, QImage::Format_RGB32);
    logo.fill(QColor(QStringLiteral("#7C3AED")));
    ASSERT_TRUE(QCoro::waitFor(m_client.uploadProfileLogo(created->id, pngOf(logo))).ok());
    DJProfileEntry second;
    second.profileName = QStringLiteral("DJ Second");
    second.tipSettings.paypal = QStringLiteral("paypal.me/second");
    ASSERT_TRUE(QCoro::waitFor(m_client.createProfile(second)).ok());
    for (int i = 0; i < 4; ++i) {
        const auto reply = m_service.guestPost(id, QStringLiteral("requests"),
                                               {{"title", QStringLiteral("Track %1").arg(i)},
                                                {"artist", QStringLiteral("Artist %1").arg(i)},
                                                {"guestName", QStringLiteral("Guest %1").arg(i)},
                                                {"deviceId", QStringLiteral("device-%1-abcdefgh").arg(i)},
                                                {"sessionId", QStringLiteral("session-%1-abcdefgh").arg(i)}});
        ASSERT_LT(reply.status, 300) << reply.raw.toStdString();
    }
    for (int voter = 0; voter < 3; ++voter) {
        const auto vote = m_service.guestPost(id, QStringLiteral("requests/3/vote"),
                                              {{"deviceId", QStringLiteral("voter-%1-abcdefgh").arg(voter)},
                                               {"sessionId", QStringLiteral("voter-session-%1-abcdef").arg(voter)}});
        ASSERT_LT(vote.status, 300) << vote.raw.toStdString();
    }
    QCoro::waitFor(m_rig.session->refreshAll());
    // The event shows the first profile: its PIN row, masked, on the QR code screen.
    EventPreferences shows = EventPreferences::defaults();
    shows.djProfileId = created->id;
    SavedEvent saved;
    saved.id = id;
    saved.eventName = QStringLiteral("Check Party");
    saved.preferences = shows;
    SavedEvent::saveAll({saved});

    const QString folder = QStringLiteral(JUKORA_BINARY_DIR) + QStringLiteral("/artefacts/profiles");
    QDir().mkpath(folder);
    for (const char *file : {"ProfilesView.qml", "QRView.qml", "StatsView.qml", "WebConsoleView.qml"}) {
        SCOPED_TRACE(file);
        QVariantMap props = QString::fromLatin1(file) == QLatin1String("StatsView.qml")
                                ? m_rig.layoutObjects({"settings", "session", "requestStore", "messageStore"})
                                : m_rig.layoutObjects({"settings", "session"});
        if (QString::fromLatin1(file) != QLatin1String("WebConsoleView.qml"))
            props.insert(QStringLiteral("profilesCalls"), QVariant::fromValue<QObject *>(&m_api));
        ProfileActions saves;
        if (QString::fromLatin1(file) == QLatin1String("ProfilesView.qml"))
            props.insert(QStringLiteral("profileActions"), QVariant::fromValue<QObject *>(&saves));
        const bool hasSavers = QString::fromLatin1(file) == QLatin1String("QRView.qml")
                               || QString::fromLatin1(file) == QLatin1String("StatsView.qml");
        jukora::test::QmlScreen screen(
            QUrl(QStringLiteral("qrc:/Jukora/Screens/Profiles/") + QString::fromLatin1(file)), props, QSize(1000, 720),
            hasSavers ? jukora::test::SaveDialog::handedIn : jukora::test::SaveDialog::none);
        ASSERT_TRUE(screen.root());
        screen.window().setColor(Qt::white);
        QTest::qWait(1500); // loads, logo downloads, drawing
        if (QString::fromLatin1(file) == QLatin1String("ProfilesView.qml")) {
            screen.model<ProfilesView>()->selectProfile(created->id);
            QTest::qWait(1500);
        }
        const QImage shot = screen.window().grabWindow();
        if (shot.isNull())
            GTEST_SKIP() << "this platform cannot draw the window";
        EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + QString::fromLatin1(file).replace(QLatin1String(".qml"), QLatin1String(".png"))));
        EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
    }
}

} // namespace
