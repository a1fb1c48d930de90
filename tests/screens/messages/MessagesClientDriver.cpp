// A headless messages screen for checks outside C++: the screen's own view,
// detail panel and web-service client, signed in with a bearer token and
// pointed at a running stand-in. It reads one JSON command per line on
// standard input and answers each with one JSON line on standard output:
//   {"command":"reply","messageId":N,"content":"…"}  the reply field's send
//   {"command":"broadcast","content":"…"}            the broadcast sheet's send
//   {"command":"ban","messageId":N}                  the chat's one-hour ban
// (messageId: a guest message of the conversation to open.)
// Answers: {"ok":true} or {"ok":false,"error":"…"}. It ends with its input.
// Usage: messages_client_driver <service base URL> <bearer token> <event id>

#include "LiveObjectsRig.h"

#include "live/EventServiceApi.h"
#include "live/MessageDesk.h"

#include "messages/ConversationDetailPanel.h"
#include "messages/MessagesView.h"

#include "live/MessageStore.h"
#include "platform/Log.h"
#include "webservice/APIClient.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTask>

#include <cstdio>
#include <unistd.h>

using namespace jukora;
using namespace jukora::live::test;

namespace {

class MessagesDriver : public QObject {
public:
    MessagesDriver(QString base, QString token, QString eventId)
        : m_eventId(std::move(eventId))
    {
        AppSettings settings = LiveObjectsRig::defaultSettings();
        settings.developerModeEnabled = true;
        settings.serverMode = ServerMode::dedicated;
        settings.dedicatedServerURL = base;
        settings.activeEventId = m_eventId;
        m_app.make(settings);
        m_app.tokens.bearer = token;
        m_client.setTokenSource(&m_app.tokens);
        m_view.setClient(&m_client);
        m_view.setMessageStore(m_app.messageStore.get());
        m_view.setMessages(m_app.messages.get());
        m_view.setSettings(m_app.settings.get());
    }

    // Runs the commands one after the other, in the order they arrive.
    QCoro::Task<> run(QByteArray line)
    {
        const QJsonObject command = QJsonDocument::fromJson(line).object();
        const QString name = command.value(QStringLiteral("command")).toString();
        QString error;
        if (name == QLatin1String("reply"))
            error = co_await reply(command.value(QStringLiteral("messageId")).toInteger(),
                                   command.value(QStringLiteral("content")).toString());
        else if (name == QLatin1String("broadcast"))
            error = co_await broadcast(command.value(QStringLiteral("content")).toString());
        else if (name == QLatin1String("ban"))
            error = co_await ban(command.value(QStringLiteral("messageId")).toInteger());
        else
            error = QStringLiteral("unknown command: ") + QString::fromUtf8(line);
        QJsonObject answer {{QStringLiteral("ok"), error.isEmpty()}};
        if (!error.isEmpty())
            answer.insert(QStringLiteral("error"), error);
        std::fputs(QJsonDocument(answer).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
        std::fflush(stdout);
    }

private:
    // What the live channel hands the message store: the event's whole list,
    // then the conversation with the message opened as a click on its row opens it.
    QCoro::Task<QString> open(qint64 messageId)
    {
        const webservice::ApiResult<QList<GuestMessage>> list = co_await m_client.fetchMessagesOf(m_eventId);
        if (!list)
            co_return QStringLiteral("the message list: ") + list.failure().logText();
        m_app.messageStore->setMessagesOf(m_eventId, *list);
        QString sessionId;
        for (const messages::Conversation &conversation : m_view.conversations()) {
            for (const GuestMessage &message : conversation.messages) {
                if (message.id == messageId)
                    sessionId = conversation.sessionId;
            }
        }
        if (sessionId.isEmpty())
            co_return QStringLiteral("no conversation has message %1").arg(messageId);
        m_view.closeConversation();
        m_view.selectConversation(sessionId);
        co_return QString();
    }

    QCoro::Task<QString> reply(qint64 messageId, QString content)
    {
        const QString failed = co_await open(messageId);
        if (!failed.isEmpty())
            co_return failed;
        messages::ConversationDetailPanel &panel = *m_view.panel();
        panel.setReplyText(content);
        panel.sendReply(panel.replyText());
        if (!panel.isSending())
            co_return QStringLiteral("the reply did not start");
        while (panel.isSending())
            co_await qCoro(&panel, &messages::ConversationDetailPanel::stateChanged);
        // A failed reply stays in its conversation with its error.
        const QList<live::DJReply> replies = m_view.repliesIn(m_view.openSessionId());
        if (!replies.isEmpty() && replies.last().state == live::DJReply::State::failed)
            co_return replies.last().error;
        co_return panel.errorMessage();
    }

    QCoro::Task<QString> broadcast(QString content)
    {
        m_view.openBroadcast();
        m_view.setBroadcastText(content);
        m_view.submitBroadcast();
        if (!m_view.isSendingBroadcast())
            co_return QStringLiteral("the broadcast did not start");
        while (!m_view.broadcastDidSend() && m_view.broadcastError().isEmpty())
            co_await qCoro(&m_view, &messages::MessagesView::broadcastChanged);
        co_return m_view.broadcastError();
    }

    QCoro::Task<QString> ban(qint64 messageId)
    {
        const QString failed = co_await open(messageId);
        if (!failed.isEmpty())
            co_return failed;
        messages::ConversationDetailPanel &panel = *m_view.panel();
        panel.banGuest(false);
        if (!panel.isBanning())
            co_return QStringLiteral("the ban did not start");
        while (panel.isBanning())
            co_await qCoro(&panel, &messages::ConversationDetailPanel::stateChanged);
        co_return panel.errorMessage();
    }

    QString m_eventId;
    webservice::APIClient m_client;
    live::APIClientEventService m_events {m_client};
    LiveObjectsRig m_app {LiveObjectsRig::Given {.events = &m_events}};
    messages::MessagesView m_view;
};

// Reads standard input line by line and hands the lines on in order: the next
// one starts when the one before has answered.
class CommandQueue : public QObject {
public:
    explicit CommandQueue(MessagesDriver &driver)
        : m_driver(driver)
        , m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { readInput(); });
    }

private:
    void readInput()
    {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            m_notifier.setEnabled(false);
            m_inputEnded = true;
        } else {
            m_buffer.append(chunk, n);
        }
        drain();
    }

    QCoro::Task<> drain()
    {
        if (m_running)
            co_return;
        m_running = true;
        for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
            const QByteArray line = m_buffer.left(end).trimmed();
            m_buffer.remove(0, end + 1);
            if (!line.isEmpty())
                co_await m_driver.run(line);
        }
        m_running = false;
        if (m_inputEnded)
            QCoreApplication::quit();
    }

    MessagesDriver &m_driver;
    QSocketNotifier m_notifier;
    QByteArray m_buffer;
    bool m_running = false;
    bool m_inputEnded = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fputs("usage: messages_client_driver <service base URL> <bearer token> <event id>\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing the driver does may touch the user's real settings or data folders.
    QTemporaryDir sandbox;
    qputenv("XDG_CONFIG_HOME", sandbox.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", sandbox.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", sandbox.filePath(QStringLiteral("cache")).toLocal8Bit());
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Jukora"));
    QCoreApplication::setApplicationName(QStringLiteral("JukoraMessagesDriver"));
    log::installHandler();

    MessagesDriver driver(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    CommandQueue commands(driver);
    std::fputs("{\"ready\":true}\n", stdout);
    std::fflush(stdout);
    return app.exec();
}
