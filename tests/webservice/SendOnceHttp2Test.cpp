// A write (with a body or, as a delete, without) sent once over HTTP/2, which Qt speaks with an HTTPS
// server that offers it by ALPN (as a hosted service or a streaming service's
// API may): the body arrives once, whole and with its length said up front,
// and the answer is read as over HTTP/1.1; a request the server took and left
// unanswered (the connection closed, a GOAWAY, the stream reset) is not sent
// again and ends as a failure. The server is Node's HTTP/2 implementation
// (tests/node/http2-peer.mjs), which notes every request it takes.

#include "webservice/SendOnce.h"

#include "ChildProcess.h"
#include "Waits.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace jukora;

namespace {

// The peer on a certificate made for this run, which only this test's
// requests trust.
class Http2Peer {
public:
    // Empty once it listens, else why it does not.
    QString start()
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty())
            return QStringLiteral("node is not installed");
        const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        const int made = QProcess::execute(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
             QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
             QStringLiteral("-out"), cert});
        if (made != 0)
            return QStringLiteral("openssl made no certificate");
        m_trusted = QSslCertificate::fromPath(cert);
        test::endWithThisProcess(m_node);
        m_node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_node.start(node, {qEnvironmentVariable("JUKORA_SOURCE_DIR") + QStringLiteral("/tests/node/http2-peer.mjs"),
                            cert, key});
        if (!QTest::qWaitFor([this] { return m_node.canReadLine() || m_node.state() == QProcess::NotRunning; },
                             test::kGiveUpMs))
            return QStringLiteral("the peer did not start");
        m_port = QJsonDocument::fromJson(m_node.readLine()).object().value(QStringLiteral("port")).toInt();
        return m_port > 0 ? QString() : QStringLiteral("the peer did not listen");
    }

    QNetworkRequest request(const QString &path) const
    {
        QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path)));
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(m_trusted);
        request.setSslConfiguration(ssl);
        return request;
    }

    // The requests the peer noted under `id`.
    QJsonArray seen(const QString &id) const
    {
        QNetworkAccessManager network;
        const std::unique_ptr<QNetworkReply> reply(network.get(request(QStringLiteral("/seen/") + id)));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, test::kGiveUpMs))
            return {};
        return QJsonDocument::fromJson(reply->readAll()).array();
    }

private:
    QTemporaryDir m_dir;
    QList<QSslCertificate> m_trusted;
    QProcess m_node;
    int m_port = 0;
};

QByteArray bodyOf(qsizetype size)
{
    QByteArray body(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        body[i] = char('a' + i % 23);
    return body;
}

} // namespace

TEST(SendOnceHttp2, ABodyArrivesOnceWholeAndAnUnansweredOneIsNotSentAgain)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    Http2Peer peer;
    if (const QString why = peer.start(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const struct {
        const char *name;
        QByteArray method;
        qsizetype size;
        const char *ending; // how the peer ends the request (http2-peer.mjs)
        // Sent without a body, as a delete is.
        bool bodiless = false;
    } cases[] = {
        // Larger than HTTP/2's first flow-control window (64 KiB - 1).
        {"answered, larger than the window", "POST", 300'000, "answer"},
        {"answered, small", "PUT", 40, "answer"},
        {"answered, empty", "PATCH", 0, "answer"},
        {"connection closed", "POST", 300'000, "close"},
        {"GOAWAY naming it as taken", "PATCH", 40, "goaway"},
        {"GOAWAY naming none as taken", "PATCH", 40, "refuse"},
        {"stream reset", "POST", 40, "reset"},
        {"stream refused as not processed", "PUT", 40, "unheard"},
        // A write without a body goes out once too, with an empty one.
        {"bodiless, answered", "DELETE", 0, "answer", true},
        {"bodiless, connection closed", "DELETE", 0, "close", true},
        {"bodiless, GOAWAY naming none as taken", "DELETE", 0, "refuse", true},
        {"bodiless, stream reset", "POST", 0, "reset", true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString::number(++n);
        const QByteArray body = bodyOf(c.size);
        // A manager of its own: no connection left from the case before.
        QNetworkAccessManager network;
        const std::unique_ptr<QNetworkReply> reply(
            webservice::sendOnce(network, peer.request(QStringLiteral("/write/%1/%2").arg(id, QLatin1String(c.ending))),
                                 c.method, c.bodiless ? std::nullopt : std::optional<QByteArray>(body)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, test::kGiveUpMs));

        if (qstrcmp(c.ending, "answer") == 0) {
            EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
            EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
            EXPECT_TRUE(reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool());
            const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
            EXPECT_EQ(answer.value(QStringLiteral("id")).toString(), id);
            EXPECT_EQ(answer.value(QStringLiteral("bytes")).toInteger(), c.size);
        } else {
            EXPECT_NE(reply->error(), QNetworkReply::NoError);
            EXPECT_FALSE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
        }
        // Taken once, whole, over HTTP/2, with its length said up front.
        const QJsonArray seen = peer.seen(id);
        ASSERT_EQ(seen.size(), 1) << QJsonDocument(seen).toJson().toStdString();
        const QJsonObject taken = seen.first().toObject();
        EXPECT_EQ(taken.value(QStringLiteral("method")).toString(), QString::fromLatin1(c.method));
        EXPECT_EQ(taken.value(QStringLiteral("protocol")).toString(), QStringLiteral("h2"));
        EXPECT_EQ(taken.value(QStringLiteral("contentLength")).toString(), QString::number(c.size));
        EXPECT_EQ(taken.value(QStringLiteral("bytes")).toInteger(), c.size);
        EXPECT_EQ(taken.value(QStringLiteral("sha256")).toString(),
                  QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()));
    }
}
