// The overlay server against raw sockets on a free loopback port.
#include "overlay/OverlayEventJson.h"
#include "overlay/OverlayPage.h"
#include "overlay/OverlayServer.h"
#include "model/WebFonts.h"
#include "platform/Log.h"
#include "SilentPeer.h"
#include "TestPreferences.h"
#include "model/AppSettings.h"
#include "Waits.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::overlay;

namespace {

// The sample key of the WebSocket standard, for which the matching accept value is known.
// KeyAndAcceptValue and the handshake test both spell out that value, so a different key here
// means changing both literals.
constexpr auto kRfcKey = "dGhlIHNhbXBsZSBub25jZQ==";

// A plain TCP client that gathers what arrives in m_data until take() removes it. Its read and
// close waits run through QTest::qWaitFor, which keeps the event loop turning, so a server living
// in the same thread can answer meanwhile.
class RawClient {
public:
    explicit RawClient(quint16 port)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        // This wait does not run the event loop, yet it succeeds: the system completes a loopback
        // connection from the listen queue before the server object has accepted it.
        m_socket.waitForConnected(jukora::test::kGiveUpMs);
    }
    void write(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        // Hands the bytes to the system now instead of at the next turn of the event loop.
        m_socket.flush();
    }
    // Waits until at least `count` bytes arrived (or the time is up).
    QByteArray read(qsizetype count, int ms = jukora::test::kGiveUpMs)
    {
        // The caller judges what came; a short read is its failure to report.
        static_cast<void>(QTest::qWaitFor([&] {
            // The count includes bytes left over from earlier calls. With 5 bytes buffered,
            // read(2) returns at once and gives all 5, not 2.
            m_data += m_socket.readAll();
            return m_data.size() >= count;
        }, ms));
        return m_data;
    }
    // Removes exactly `count` bytes from the front, so a frame that arrived in the same packet
    // stays for the next call. When the time is up first, it returns the shorter rest and the
    // caller's comparison fails.
    QByteArray take(qsizetype count)
    {
        read(count);
        const QByteArray out = m_data.left(count);
        m_data.remove(0, count);
        return out;
    }
    bool waitClosed(int ms = jukora::test::kGiveUpMs)
    {
        return QTest::qWaitFor([&] {
            // Drained before the state is checked, so a reply sent just before the close is in
            // m_data when this returns true.
            m_data += m_socket.readAll();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        }, ms);
    }
    QByteArray &data() { return m_data; }
    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    QByteArray m_data;
};

// `extra` goes in front of the blank line that ends the request, so it must consist of whole
// header lines, each with its own \r\n.
QByteArray upgradeRequest(quint16 port, const QByteArray &extra = {})
{
    return "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + kRfcKey
        + "\r\nSec-WebSocket-Version: 13\r\n" + extra + "\r\n";
}

// A masked client frame.
QByteArray clientFrame(quint8 first, const QByteArray &payload, bool mask = true)
{
    QByteArray f;
    f.append(char(first));
    // The top bit of the second byte says whether a mask key follows; the other seven bits hold
    // the length or one of the markers 126 and 127.
    const quint8 maskBit = mask ? 0x80 : 0;
    if (payload.size() < 126) {
        f.append(char(maskBit | payload.size()));
    } else if (payload.size() <= 0xFFFF) {
        // Marker 126 announces a 16-bit length, high byte first. A masked payload of 126 bytes
        // starts its length as FE 00 7E.
        f.append(char(maskBit | 126));
        f.append(char(payload.size() >> 8));
        f.append(char(payload.size() & 0xFF));
    } else {
        f.append(char(maskBit | 127));
        // Eight length bytes, highest first: 65536 becomes 00 00 00 00 00 01 00 00.
        for (int s = 56; s >= 0; s -= 8)
            f.append(char((quint64(payload.size()) >> s) & 0xFF));
    }
    // A fixed key keeps the frames the same in each run. The length is given because the bytes are
    // binary data, not text.
    const QByteArray key("\x11\x22\x33\x44", 4);
    if (mask)
        f.append(key);
    // Masking XORs each byte with the key byte at its position modulo 4: the 'h' of "hello" is
    // 0x68 ^ 0x11 = 0x79.
    for (qsizetype i = 0; i < payload.size(); ++i)
        f.append(mask ? char(payload.at(i) ^ key.at(i % 4)) : payload.at(i));
    return f;
}

// The payload of the server's next text frame (unmasked, any length).
QByteArray readTextFrame(RawClient &client)
{
    const QByteArray head = client.take(2);
    // Anything but a complete text frame comes back as readable text with its two header bytes in
    // hex, so a failed comparison shows what arrived. Only those two bytes are consumed; an empty
    // ping gives "<no text frame: 8900>", which one test below uses to skip pings.
    if (head.size() < 2 || quint8(head.at(0)) != 0x81)
        return "<no text frame: " + head.toHex() + ">";
    // Server frames carry no mask, so this byte is the bare length or a marker, with no bit to
    // strip.
    qint64 length = quint8(head.at(1));
    if (length == 126) {
        const QByteArray ext = client.take(2);
        length = (quint8(ext.at(0)) << 8) | quint8(ext.at(1));
    } else if (length == 127) {
        const QByteArray ext = client.take(8);
        // Must restart from zero, as the marker 127 would otherwise be shifted into the real
        // length.
        length = 0;
        for (char c : ext)
            length = (length << 8) | quint8(c);
    }
    return client.take(length);
}

// Googletest builds a new fixture for each test, so limits, configuration and pages of one test do
// not reach the next.
class OverlayServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port, so parallel runs do not collide. An empty
        // result means success; the real port has to be asked for afterwards.
        ASSERT_EQ(m_server.start(0), std::nullopt);
        m_port = m_server.listeningPort();
        ASSERT_NE(m_port, 0);
    }

    // A page that completed the handshake and read its initial state.
    std::unique_ptr<RawClient> page()
    {
        auto client = std::make_unique<RawClient>(m_port);
        // Taken before the request so that the wait below also works when other pages are already
        // open.
        const qint64 before = m_server.connectedClients();
        client->write(upgradeRequest(m_port));
        const QByteArray reply = client->read(1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return client->data().contains("\r\n\r\n"); }, jukora::test::kGiveUpMs)) << "no upgrade reply";
        // Cuts the reply just behind its blank line and keeps the rest, since a first frame may
        // have arrived together with the headers. Tests can then read frames from the start of the
        // buffer.
        client->data().remove(0, client->data().indexOf("\r\n\r\n") + 4);
        // Receiving the reply does not prove that the server counts the page yet. Without this
        // wait a test could broadcast or compare counts too early.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_server.connectedClients() > before; }, jukora::test::kGiveUpMs)) << "the page was not counted";
        return client;
    }

    OverlayServer m_server;
    quint16 m_port = 0;
};

TEST(OverlayServerWire, FrameHeadersByLength)
{
    // The lengths sit on both sides of each format change: 125 is the last that fits the second
    // byte, 126 and 65535 bound the two extra bytes (2 + 2 = 4), and 65536 needs eight (2 + 8 =
    // 10).
    const struct {
        qsizetype length;
        qsizetype header;
    } cases[] = {{0, 2}, {125, 2}, {126, 4}, {65535, 4}, {65536, 10}};
    for (const auto &c : cases) {
        const QByteArray frame = OverlayServer::webSocketTextFrame(QByteArray(c.length, 'a'));
        EXPECT_EQ(frame.size() - c.length, c.header) << c.length;
        // 0x81 is the final-fragment bit 0x80 plus opcode 1 for text.
        EXPECT_EQ(quint8(frame.at(0)), 0x81);
    }
}

TEST(OverlayServerWire, KeyAndAcceptValue)
{
    EXPECT_EQ(OverlayServer::webSocketAccept(QString::fromLatin1(kRfcKey)),
              QStringLiteral("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
    // The header name is found in any letter case, and spaces and tabs around the value are cut
    // off.
    EXPECT_EQ(OverlayServer::webSocketKeyFromRequest(QStringLiteral("GET / HTTP/1.1\r\nSEC-WEBSOCKET-KEY:   abc== \t\r\n")),
              QStringLiteral("abc=="));
    // A missing header gives no value at all, which differs from an empty key.
    EXPECT_EQ(OverlayServer::webSocketKeyFromRequest(QStringLiteral("GET / HTTP/1.1\r\nHost: x\r\n")), std::nullopt);
}

TEST(OverlayServerWire, HostAndOriginChecks)
{
    // Accepted are IP literals, localhost and the machine's own name, here "Studio", in any letter
    // case, with or without a port and also under .local. Other names, an empty host and a port
    // that is not a number are refused.
    const struct {
        const char *host;
        bool allowed;
    } hosts[] = {{"127.0.0.1:8765", true}, {"192.168.1.20:8765", true}, {"[::1]:8765", true},
                 {"localhost:8765", true}, {"LOCALHOST", true},        {"studio:8765", true},
                 {"studio.local:8765", true}, {"evil.example:8765", false}, {"", false},
                 {"127.0.0.1:x", false}};
    for (const auto &h : hosts)
        EXPECT_EQ(OverlayServer::hostAllowed(QString::fromLatin1(h.host), QStringLiteral("Studio")), h.allowed) << h.host;

    const struct {
        const char *origin, *host;
        bool same;
    } origins[] = {{"http://127.0.0.1:8765", "127.0.0.1:8765", true},
                   {"http://LocalHost:8765", "localhost:8765", true},
                   {"http://127.0.0.1", "127.0.0.1:80", true},
                   {"http://127.0.0.1:8766", "127.0.0.1:8765", false},
                   {"https://evil.example", "127.0.0.1:8765", false},
                   {"null", "127.0.0.1:8765", false},
                   {"file://", "127.0.0.1:8765", false}};
    for (const auto &o : origins) {
        EXPECT_EQ(OverlayServer::originMatchesHost(QString::fromLatin1(o.origin), QString::fromLatin1(o.host)), o.same)
            << o.origin;
    }
}

TEST_F(OverlayServerTest, AnyGetReceivesThePageWithItsByteLength)
{
    OverlayConfig config;
    // Chosen because its length in bytes differs from its length as a QString: 12 UTF-8 bytes
    // against 8 UTF-16 units. A Content-Length taken from the string would cut the page short.
    config.sponsorName = QStringLiteral("Gr\u00FC\u00DFe \U0001F389");
    m_server.setOverlayConfig(config);
    const QByteArray page = generateOverlayHTML(config).toUtf8();
    for (const char *path : {"/", "/favicon.ico", "/any/where?x=1"}) {
        RawClient client(m_port);
        client.write(QByteArray("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) + "\r\n\r\n");
        // The server ends the connection after its reply, so once it is closed the buffer holds
        // the complete response.
        ASSERT_TRUE(client.waitClosed()) << path;
        const QByteArray expectedHead = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
            + QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n";
        EXPECT_EQ(client.data(), expectedHead + page) << path;
        // Guards the test itself: if both lengths were equal, the header check above could not
        // tell bytes from characters.
        EXPECT_GT(page.size(), generateOverlayHTML(config).size());
    }
}

// The page's labels are in the interface language of the moment: after a
// switch at run time a reload gets the new language, and open pages are told
// to reload.
TEST_F(OverlayServerTest, ThePageFollowsALanguageSwitch)
{
    jukora::test::TestPreferences prefs;
    const auto get = [&] {
        RawClient client(m_port);
        client.write("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) + "\r\n\r\n");
        EXPECT_TRUE(client.waitClosed());
        return QString::fromUtf8(client.data());
    };
    // Only saves the setting and calls nothing on the server. The server has to notice the change
    // by itself, which is what the frames read below show.
    const auto speak = [](const char *language) {
        AppSettings settings;
        settings.language = QString::fromLatin1(language);
        settings.save();
    };
    speak("de");
    EXPECT_TRUE(get().contains(QStringLiteral(" Wunsch angenommen</div>")));
    // Opened once and kept through both switches, so it has to receive one config frame for each
    // of them.
    auto open = page();
    // The language was "de" before the loop, so going to "en" and then back to "de" makes both
    // steps real changes.
    for (const auto &[language, label] : {std::pair {"en", " Request confirmed</div>"}, std::pair {"de", " Wunsch angenommen</div>"}}) {
        speak(language);
        EXPECT_TRUE(readTextFrame(*open).contains("\"type\":\"config\"")) << language;
        const QString page = get();
        EXPECT_TRUE(page.contains(QString::fromUtf8(label))) << language;
        // Behind the headers the body must equal a page generated now, in the new language, from a
        // configuration that the switch left alone.
        EXPECT_EQ(page.mid(page.indexOf(QStringLiteral("\r\n\r\n")) + 4), generateOverlayHTML(m_server.overlayConfig()));
    }
}

// The fonts the page names come from this server; only the listed files are
// served, whatever a path asks for.
TEST_F(OverlayServerTest, TheFontsOfThePageAreServedHereOnly)
{
    const auto get = [&](const QByteArray &path) {
        RawClient client(m_port);
        client.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) + "\r\n\r\n");
        EXPECT_TRUE(client.waitClosed()) << path.toStdString();
        return client.data();
    };
    // Each listed font is read from disk here as well, so the served bytes are compared with the
    // installed file and not with the server's own copy.
    for (const WebFontFile &font : webFontFiles()) {
        QFile file(QString::fromLatin1(font.path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << font.path << " (its Debian package is a dependency)";
        const QByteArray bytes = file.readAll();
        const QByteArray expected = "HTTP/1.1 200 OK\r\nContent-Type: " + QByteArray(font.mime) + "\r\nContent-Length: "
            + QByteArray::number(bytes.size()) + "\r\nCache-Control: max-age=86400\r\nConnection: close\r\n\r\n";
        const QByteArray reply = get(QByteArray(kWebFontPath) + font.name);
        EXPECT_EQ(reply.left(expected.size()), expected) << font.name;
        // Compared as a bool so that a mismatch prints the font's name instead of its binary
        // content.
        EXPECT_TRUE(reply.mid(expected.size()) == bytes) << font.name;
    }
    // The directory itself, an unlisted name, a path that climbs with dots and the same in
    // percent-encoding all end in 404, because none of them is a listed name.
    for (const char *path : {"/fonts/", "/fonts/nope.otf", "/fonts/../../etc/passwd", "/fonts/%2e%2e/inter-400.otf"})
        EXPECT_TRUE(get(path).startsWith("HTTP/1.1 404")) << path;
}

TEST_F(OverlayServerTest, BadRequestsAreClosed)
{
    const QByteArray port = QByteArray::number(m_port);
    // `replyStart` is the beginning of the expected status line; an empty one means that the
    // server must close without sending a byte.
    const struct {
        QByteArray request;
        QByteArray replyStart;
    } cases[] = {
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n", "HTTP/1.1 405"},
        {"GET / HTTP/1.1\r\nHost: rebound.example:" + port + "\r\n\r\n", "HTTP/1.1 403"},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nOrigin: https://evil.example\r\n"
         "Sec-WebSocket-Key: abc\r\n\r\n",
         "HTTP/1.1 403"},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n\r\n", ""},  // no key: nothing sent
        {"GET / HTTP/1.1\r\nX: " + QByteArray(9000, 'a') + "\r\n\r\n", "HTTP/1.1 431"},
    };
    for (const auto &c : cases) {
        RawClient client(m_port);
        client.write(c.request);
        // The message shows only the first 60 bytes, because one of the requests carries a header
        // of 9000 characters.
        ASSERT_TRUE(client.waitClosed()) << c.request.left(60).toStdString();
        EXPECT_TRUE(client.data().startsWith(c.replyStart)) << client.data().left(40).toStdString();
        // Every byte array starts with an empty one, so the check above proves nothing in this
        // case and silence needs its own.
        if (c.replyStart.isEmpty()) {
            EXPECT_TRUE(client.data().isEmpty());
        }
    }
    // Refused upgrades must not have been counted as pages either.
    EXPECT_EQ(m_server.connectedClients(), 0);
}

TEST_F(OverlayServerTest, ARequestThatNeverCompletesIsClosed)
{
    RawClient client(m_port);
    // The blank line that ends the headers is left out, so the server keeps waiting for the rest
    // of the request.
    client.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    // Waits 20 seconds longer than the server's own timeout, so a slow machine does not fail the
    // test.
    EXPECT_TRUE(client.waitClosed(OverlayServer::kRequestTimeoutMs + 20'000));
    EXPECT_TRUE(client.data().isEmpty());
}

TEST_F(OverlayServerTest, HandshakeThenInitialStateThenBroadcasts)
{
    // Set before the client connects, since the state is sent right after the handshake. The
    // expected JSON below has its keys in alphabetical order and leaves out the fields that were
    // not set.
    m_server.setInitialStateProvider([] {
        OverlayEvent e;
        e.type = OverlayEventType::initialState;
        e.guestCount = 7;
        return e;
    });
    RawClient client(m_port);
    client.write(upgradeRequest(m_port, "Origin: http://127.0.0.1:" + QByteArray::number(m_port) + "\r\n"));
    const QByteArray handshake = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                 "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
    // Takes exactly the length of the handshake, so the state frame behind it stays in the buffer
    // for the next read.
    EXPECT_EQ(client.take(handshake.size()), handshake);
    EXPECT_EQ(readTextFrame(client), QByteArray(R"({"guestCount":7,"type":"initialState"})"));
    EXPECT_EQ(m_server.connectedClients(), 1);

    OverlayEvent np;
    np.type = OverlayEventType::nowPlaying;
    np.title = QStringLiteral("Song");
    m_server.broadcast(np, false);
    EXPECT_EQ(readTextFrame(client), encodeOverlayEvent(np));

    // Offline event: live data waits, configuration and forced events go out.
    m_server.setLiveDataEnabled(false);
    // Nothing is read after this call. That it was held back shows in the next frame being the
    // config event and not this one.
    m_server.broadcast(np, false);
    OverlayEvent config;
    config.type = OverlayEventType::config;
    m_server.broadcast(config, false);
    EXPECT_EQ(readTextFrame(client), encodeOverlayEvent(config));
    // The second argument forces the event out although live data is still off.
    m_server.broadcast(np, true);
    EXPECT_EQ(readTextFrame(client), encodeOverlayEvent(np));
}

TEST_F(OverlayServerTest, PingIsAnsweredAndCloseIsAnsweredAndEndsThePage)
{
    auto client = page();
    client->write(clientFrame(0x89, "hello"));
    EXPECT_EQ(client->take(2), QByteArray("\x8A\x00", 2));
    // A text frame gets no answer: the next bytes the client receives are already those of the
    // close frame.
    client->write(clientFrame(0x81, "ignored text"));
    // The payload is the close code, high byte first: 0x03E8 is 1000, a normal end, and the server
    // answers with the same code.
    client->write(clientFrame(0x88, QByteArray("\x03\xE8", 2)));
    EXPECT_EQ(client->take(4), QByteArray("\x88\x02\x03\xE8", 4));
    EXPECT_TRUE(client->waitClosed());
    // The client can see the close before the server has updated its count, hence another wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_server.connectedClients() == 0; }, jukora::test::kGiveUpMs));
}

TEST_F(OverlayServerTest, BrokenFramesCloseThatPageOnly)
{
    // Code 1002 stands for a breach of the protocol, 1009 for a message that is too big. Opcode 3
    // is reserved, 0xC1 sets a reserved bit, 0x09 is a ping without the final bit, and a ping may
    // carry at most 125 bytes. The 16 MB case sends just a header announcing 0x01000000 bytes, so
    // the server has to refuse it by the length alone.
    const struct {
        const char *what;
        QByteArray frame;
        quint16 code;
    } cases[] = {
        {"unmasked", clientFrame(0x81, "x", false), 1002},
        {"reserved opcode", clientFrame(0x83, "x"), 1002},
        {"reserved bit", clientFrame(0xC1, "x"), 1002},
        {"fragmented ping", clientFrame(0x09, "x"), 1002},
        {"long ping", clientFrame(0x89, QByteArray(126, 'p')), 1002},
        {"16 MB frame", clientFrame(0x82, QByteArray()).left(1) + QByteArray("\xFF\x00\x00\x00\x00\x01\x00\x00\x00", 9),
         1009},
        {"large text", clientFrame(0x81, QByteArray(OverlayServer::kMaxClientPayload + 1, 't')), 1009},
        {"continuation without a message", clientFrame(0x80, "x"), 1002},
        {"new message inside a fragmented one", clientFrame(0x01, "a") + clientFrame(0x81, "b"), 1002},
        {"a continuation after the last fragment", clientFrame(0x01, "a") + clientFrame(0x80, "b") + clientFrame(0x00, "c"),
         1002},
    };
    // Opened before the broken pages and left idle, so that it can show at the end that their
    // errors did not touch it.
    auto bystander = page();
    for (const auto &c : cases) {
        auto client = page();
        client->write(c.frame);
        const QByteArray close = client->take(4);
        // A close frame with a two-byte code, high byte first: 1002 is 0x03EA and gives 88 02 03
        // EA.
        EXPECT_EQ(close, QByteArray("\x88\x02", 2) + char(c.code >> 8) + char(c.code & 0xFF)) << c.what;
        EXPECT_TRUE(client->waitClosed()) << c.what;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_server.connectedClients() == 1; }, jukora::test::kGiveUpMs));
    OverlayEvent e;
    e.type = OverlayEventType::guestCount;
    e.guestCount = 3;
    m_server.broadcast(e, false);
    // The first frame the bystander ever reads is this broadcast, so nothing from the other pages'
    // failures was sent to it.
    EXPECT_EQ(readTextFrame(*bystander), encodeOverlayEvent(e));
}

TEST_F(OverlayServerTest, AFragmentedMessageInOrderKeepsThePage)
{
    auto client = page();
    // 0x01 opens a message, 0x00 continues it and 0x80 ends it. A control frame may come in
    // between, and once the message has ended a new whole one is allowed.
    client->write(clientFrame(0x01, "a") + clientFrame(0x89, "p") + clientFrame(0x00, "b") + clientFrame(0x80, "c")
                  + clientFrame(0x81, "whole"));
    EXPECT_EQ(client->take(2), QByteArray("\x8A\x00", 2));  // the ping between the fragments
    // Frames are handled in order, so an answer to this second ping shows that everything before
    // it was accepted. A rejected frame would have brought a close frame, starting with 0x88.
    client->write(clientFrame(0x89, "again"));
    EXPECT_EQ(client->take(2), QByteArray("\x8A\x00", 2));
    EXPECT_EQ(m_server.connectedClients(), 1);
}

TEST_F(OverlayServerTest, AClosingPageGetsACodeAPeerMaySend)
{
    // A valid code comes back unchanged, and an empty payload is answered with 1000. The codes
    // 1005, 1006 and 1015 exist only for local reporting and may not be sent, codes below 1000 are
    // invalid, and one byte is too short for a code; these are answered with 1002.
    const struct {
        const char *what;
        QByteArray payload;
        quint16 answer;
    } cases[] = {
        {"empty", {}, 1000},
        {"going away", QByteArray("\x03\xE9", 2), 1001},
        {"application code", QByteArray("\x0F\xA0", 2), 4000},
        {"1005 (no code)", QByteArray("\x03\xED", 2), 1002},
        {"1006 (abnormal)", QByteArray("\x03\xEE", 2), 1002},
        {"1015 (TLS)", QByteArray("\x03\xF7", 2), 1002},
        {"999", QByteArray("\x03\xE7", 2), 1002},
        {"0", QByteArray("\x00\x00", 2), 1002},
        {"one byte", QByteArray("\x03", 1), 1002},
    };
    for (const auto &c : cases) {
        auto client = page();
        client->write(clientFrame(0x88, c.payload));
        EXPECT_EQ(client->take(4), QByteArray("\x88\x02", 2) + char(c.answer >> 8) + char(c.answer & 0xFF)) << c.what;
        EXPECT_TRUE(client->waitClosed()) << c.what;
    }
}

// A configuration whose logo is `logoBytes` of base64 text.
OverlayConfig configWithLogo(qsizetype logoBytes, const QString &sponsor)
{
    OverlayConfig config;
    config.sponsorName = sponsor;
    // Base64 turns 3 bytes into 4 characters, so 4,700,000 characters stand for an image of about
    // 3.5 MB.
    config.sponsorLogoURL = QStringLiteral("data:image/png;base64,") + QString(logoBytes, u'Q');
    return config;
}

OverlayEvent configEvent(OverlayEventType type, const OverlayConfig &config)
{
    OverlayEvent e;
    e.type = type;
    e.config = config;
    return e;
}

// Each designer edit pushes the configuration and the initial state, both
// carrying the logo: with a 3.5 MB logo two edits in a row are four frames of
// nearly 5 MB each for a page that is still reading the first.
TEST_F(OverlayServerTest, DesignerEditsWithALargeLogoReachAReadingPage)
{
    auto client = page();
    const OverlayConfig first = configWithLogo(4'700'000, QStringLiteral("First"));
    const OverlayConfig second = configWithLogo(4'700'000, QStringLiteral("Second"));
    // The page reads nothing until all four broadcasts are made, so about 4 times 4.7 MB pile up
    // for it and the server must not take it for a stalled one.
    for (const OverlayConfig &config : {first, second}) {
        m_server.broadcast(configEvent(OverlayEventType::config, config), false);
        m_server.broadcast(configEvent(OverlayEventType::initialState, config), false);
    }
    QList<QByteArray> frames;
    // Waits for the last state of the second edit and does not insist on four frames, so the test
    // also holds if an outdated frame is left out.
    while (frames.isEmpty() || frames.last() != encodeOverlayEvent(configEvent(OverlayEventType::initialState, second))) {
        const QByteArray frame = readTextFrame(*client);
        // Has to be an ASSERT: on a timeout or a close frame readTextFrame returns its "<no text
        // frame" text, and the loop would never meet its end condition.
        ASSERT_TRUE(frame.startsWith("{")) << frame.left(60).toStdString();
        frames.append(frame);
    }
    EXPECT_TRUE(frames.contains(encodeOverlayEvent(configEvent(OverlayEventType::config, second))));
    EXPECT_EQ(m_server.connectedClients(), 1);
}

TEST_F(OverlayServerTest, RepliesAndPagesThatAreNotTakenAreDroppedWithinTheirLimits)
{
    // Short limits let the drops happen within the test: 400 ms for a reply that is not taken, a
    // ping every 100 ms, and 600 ms without an answer.
    OverlayServer::Limits limits;
    limits.writeDeadlineMs = 400;
    limits.pingIntervalMs = 100;
    limits.idleLimitMs = 600;
    m_server.setLimits(limits);
    m_server.setOverlayConfig(configWithLogo(3'000'000, QStringLiteral("Sponsor")));
    const QByteArray get = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) + "\r\n\r\n";

    std::vector<std::unique_ptr<test::SilentPeer>> silent;
    // With a copy of the page for each of the 24 peers the server would hold over 72 MB. The bound
    // checked below is 4.1 MB plus one slice per socket, which only a shared page can meet.
    for (int i = 0; i < 24; ++i) {
        silent.push_back(std::make_unique<test::SilentPeer>(m_port));
        silent.back()->send(get);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const auto &peer : silent)
            peer->flush();
        return m_server.openConnections() == 24 && m_server.unsentBytes() > 0;
    }, jukora::test::kGiveUpMs));
    // The page is held once, plus a slice per socket.
    EXPECT_LT(m_server.unsentBytes(), 4'100'000 + 24 * OverlayServer::kSocketSliceBytes);
    // No peer reads, so the write deadline has to end all 24 connections, and their unsent bytes
    // must be released with them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_server.openConnections() == 0; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(m_server.unsentBytes(), 0);

    // A page that never reads answers no ping; one that answers stays.
    test::SilentPeer quiet(m_port);
    quiet.send(upgradeRequest(m_port));
    auto answering = page();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.connectedClients() == 2; }, jukora::test::kGiveUpMs));
    QElapsedTimer clock;
    clock.start();
    int pings = 0;
    // Runs for 1800 ms, three times the idle limit, so the quiet page must be gone by then while
    // the answering one has stayed alive by its pongs.
    while (clock.elapsed() < 3 * limits.idleLimitMs) {
        const QByteArray frame = answering->take(2);
        ASSERT_EQ(frame, QByteArray("\x89\x00", 2));
        answering->write(clientFrame(0x8A, {}));
        ++pings;
    }
    // About 18 pings fit into that time; asking for more than 3 leaves room for a slow machine.
    EXPECT_GT(pings, 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_server.connectedClients() == 1; }, jukora::test::kGiveUpMs));
    OverlayEvent e;
    e.type = OverlayEventType::guestCount;
    e.guestCount = 9;
    m_server.broadcast(e, false);
    QByteArray frame;
    // A ping from the server has no payload, so after its two header bytes are taken the buffer
    // stands at the start of the next frame and reading can go on.
    do
        frame = readTextFrame(*answering);  // pings may come first
    while (frame.startsWith("<no text frame: 89"));
    EXPECT_EQ(frame, encodeOverlayEvent(e));
}

TEST_F(OverlayServerTest, PastTheBudgetThePagesOwingTheMostAreDropped)
{
    OverlayServer::Limits limits;
    limits.unsentBudget = 3 * 1024 * 1024;
    // Far above the 6 MB sent in total, so that the shared budget of 3 MB decides who is dropped
    // and not the limit for a single page.
    limits.pagePendingBytes = 64 * 1024 * 1024;
    m_server.setLimits(limits);
    auto reader = page();
    std::vector<std::unique_ptr<test::SilentPeer>> silent;
    for (int i = 0; i < 3; ++i) {
        silent.push_back(std::make_unique<test::SilentPeer>(m_port));
        silent.back()->send(upgradeRequest(m_port));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const auto &peer : silent)
            peer->flush();
        return m_server.connectedClients() == 4;
    }, jukora::test::kGiveUpMs));
    for (int i = 0; i < 6; ++i) {
        m_server.broadcastJson("\"" + QByteArray(1024 * 1024, char('a' + i)) + "\"");
        // Checked straight after the call, before the event loop runs: the budget must already
        // hold when the broadcast returns.
        EXPECT_LE(m_server.unsentBytes(), limits.unsentBudget) << i;
        // The reader takes each message in full before the next one, so it never owes the most.
        // The size is one megabyte of letters plus the two quotes.
        EXPECT_EQ(readTextFrame(*reader).size(), 1024 * 1024 + 2) << i;
    }
    // Only the reader is left; the three pages that never read were dropped to make room.
    EXPECT_EQ(m_server.connectedClients(), 1);
}

// The page is held once per configuration; peers that ask for it and never
// read hold every older page too, and these count in the budget as well.
TEST_F(OverlayServerTest, PagesServedToPeersThatDoNotReadStayWithinTheBudget)
{
    OverlayServer::Limits limits;
    // 8,388,608 bytes hold two pages of a little over 3,000,000 each, but not a third.
    limits.unsentBudget = 8 * 1024 * 1024;
    m_server.setLimits(limits);
    const QByteArray get = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) + "\r\n\r\n";
    std::vector<std::unique_ptr<test::SilentPeer>> silent;
    const auto flushed = [&] {
        for (const auto &peer : silent)
            peer->flush();
    };
    for (int round = 0; round < 2; ++round) {
        // The sponsor name changes in each round, so each round has a page of its own and the
        // previous one cannot be shared.
        m_server.setOverlayConfig(configWithLogo(3'000'000, QStringLiteral("Sponsor %1").arg(round)));
        for (int i = 0; i < 2; ++i) {
            silent.push_back(std::make_unique<test::SilentPeer>(m_port));
            silent.back()->send(get);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] {
            flushed();
            // More than 3,000,000 in the first round and more than 6,000,000 in the second, which
            // shows that the older page still counts while its peers hold it.
            return m_server.unsentBytes() > (round + 1) * 3'000'000;
        }, jukora::test::kGiveUpMs)) << round;
    }
    // A third configuration's page would take the total past the budget.
    m_server.setOverlayConfig(configWithLogo(3'000'000, QStringLiteral("Sponsor 2")));
    silent.push_back(std::make_unique<test::SilentPeer>(m_port));
    // The new peer must be counted before it sends its request. Otherwise a connection not yet
    // accepted would look like a dropped one in the wait below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.openConnections() == qsizetype(silent.size()); }, jukora::test::kGiveUpMs));
    silent.back()->send(get);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        flushed();
        // Either outcome ends the wait: the total went past the budget, or the server closed a
        // connection to prevent it. The check after it accepts only the second.
        return m_server.unsentBytes() > limits.unsentBudget || m_server.openConnections() < qsizetype(silent.size());
    }, jukora::test::kGiveUpMs));
    EXPECT_LE(m_server.unsentBytes(), limits.unsentBudget);
}

// The connection cap is shared: one address that fills it keeps nobody
// else out; a newcomer of that address is closed at once.
TEST_F(OverlayServerTest, AtTheCapANewcomerOfAnotherAddressTakesAPlaceOfTheAddressHoldingTheMost)
{
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    const auto fromCrowd = [&] {
        auto socket = std::make_unique<QTcpSocket>();
        // Another loopback address makes the crowd look like a different machine than RawClient,
        // which connects from 127.0.0.1.
        socket->bind(QHostAddress(QStringLiteral("127.0.0.2")));
        socket->connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), m_port);
        socket->write(upgradeRequest(m_port)); // sent once connected
        return socket;
    };
    // Each is let in before the next connects: the listen queue is shorter.
    for (int i = 0; i < OverlayServer::kMaxConnections; ++i) {
        crowd.push_back(fromCrowd());
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.openConnections() == i + 1; }, jukora::test::kGiveUpMs)) << i;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.connectedClients() == OverlayServer::kMaxConnections; }, jukora::test::kGiveUpMs));
    // Counts the crowd's closed sockets. Their state changes only while the event loop runs, so it
    // is polled through qWaitFor.
    const auto closed = [&] {
        return std::count_if(crowd.begin(), crowd.end(), [](const auto &socket) {
            return socket->state() == QAbstractSocket::UnconnectedState;
        });
    };
    // One more from the address that already holds every place: the newcomer itself is closed and
    // no established page has to go.
    crowd.push_back(fromCrowd());
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed() == 1; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(crowd.back()->state(), QAbstractSocket::UnconnectedState);

    RawClient streaming(m_port); // from 127.0.0.1
    streaming.write(upgradeRequest(m_port));
    // The 12 bytes are just the length of "HTTP/1.1 101", the start of an accepted upgrade.
    EXPECT_TRUE(streaming.read(12).startsWith("HTTP/1.1 101")) << streaming.data().left(60).toStdString();
    // The second closed socket is the crowd's page that gave up its place, so the total stays
    // exactly at the cap.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed() == 2; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(m_server.openConnections(), OverlayServer::kMaxConnections);
    EXPECT_EQ(m_server.connectedClients(), OverlayServer::kMaxConnections);
}

TEST_F(OverlayServerTest, StopClosesEveryPage)
{
    auto a = page();
    auto b = page();
    auto c = page();
    ASSERT_EQ(m_server.connectedClients(), 3);
    // Has to exist before stop() is called so that it catches the line logged there.
    log::Capture capture;
    m_server.stop();
    EXPECT_FALSE(m_server.isRunning());
    // Zero at once, without a turn of the event loop, whereas the clients notice the close only in
    // the waits below.
    EXPECT_EQ(m_server.connectedClients(), 0);
    EXPECT_EQ(capture.lines().count(QStringLiteral("[OverlayServer] Stopped")), 1);
    EXPECT_TRUE(a->waitClosed());
    EXPECT_TRUE(c->waitClosed());
}

TEST(OverlayServerStart, PortsOutsideTheRangeAndTakenPortsFail)
{
    OverlayServer server;
    // Must be refused before it is narrowed to 16 bits, where 70000 would turn into the valid port
    // 4464 and -1 into 65535.
    EXPECT_NE(server.start(70000), std::nullopt);
    EXPECT_NE(server.start(-1), std::nullopt);
    ASSERT_EQ(server.start(0), std::nullopt);
    OverlayServer second;
    // The first server still holds this port, so the second start has to report an error and leave
    // its server not running.
    EXPECT_NE(second.start(server.listeningPort()), std::nullopt);
    EXPECT_FALSE(second.isRunning());
}

} // namespace
