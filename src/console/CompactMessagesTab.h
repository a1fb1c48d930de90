#pragma once

#include "MessageRowsModel.h"

#include "live/ActionGuard.h"
#include "live/MessageDesk.h"
#include "model/MusicRequest.h"
#include "model/SettingsStore.h"
#include "ui/ReceivedObject.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

Q_MOC_INCLUDE("webservice/APIClient.h")

namespace jukora::webservice {
class APIClient;
}

namespace jukora::console {

// The messages tab: every message, newest first, each answerable in place.
// The reply field of a row lives here, by message id, so it stays with its
// message when the list is sorted again. A sent reply belongs to the message
// desk from the press on, as in the conversation view: a row shows the desk's
// replies to its message that are on their way or failed, and a failed one is
// sent again or discarded there, never typed a second time. A guest banned at
// the list's event is offered no reply: the bans are read from the service
// when the tab opens and again with every message list (the service sends
// one also when it banned a guest by itself), and a ban made or lifted
// through the client shows at once. A reply area closes once its reply went
// out; while the pointer is over the list it waits until the list is let go,
// as every other change of the rows does. The marks are of one event:
// they hold only while the list is that event's, and a read answers for the
// event the list is of when the answer comes.
class CompactMessagesTab : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CompactMessagesTabModel)
    Q_PROPERTY(jukora::live::MessageDesk *messages READ messages WRITE setMessages NOTIFY messagesChanged) // the messages and the replies
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged)     // the quick replies' language and templates
    Q_PROPERTY(jukora::webservice::APIClient *client READ client WRITE setClient NOTIFY clientChanged)      // the guests' bans
    Q_PROPERTY(jukora::console::MessageRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)

public:
    struct ReplyState {
        bool showReply = false;
        QString replyText;
        QString error; // shown under the field: a sample message is not sent
        // The reply went out while the pointer was over the list: the area
        // closes once the list is let go, so no row below it moves meanwhile.
        bool closesWhenLetGo = false;
    };

    explicit CompactMessagesTab(QObject *parent = nullptr);

    live::MessageDesk *messages() const { return m_messages.get(); }
    void setMessages(live::MessageDesk *messages);
    SettingsStore *settings() const { return m_settings.get(); }
    void setSettings(SettingsStore *settings);
    webservice::APIClient *client() const;
    void setClient(webservice::APIClient *client);
    // The devices banned at the list's event, as last read (none while the
    // list is of another event than the one they were read for).
    QSet<QString> bannedDevices() const;
    MessageRowsModel *rows() const { return m_rows; }
    bool isEmpty() const { return m_rows->count() == 0; }
    ReplyState replyState(qint64 messageId) const { return m_replies.value(messageId); }

    Q_INVOKABLE bool showReply(qint64 messageId) const { return m_replies.value(messageId).showReply; }
    Q_INVOKABLE QString replyText(qint64 messageId) const { return m_replies.value(messageId).replyText; }
    // A reply to the message is on its way (sent from here or the conversation view).
    Q_INVOKABLE bool isSending(qint64 messageId) const;
    Q_INVOKABLE QString replyError(qint64 messageId) const { return m_replies.value(messageId).error; }
    // The quick replies in the language of the stored settings.
    Q_INVOKABLE QStringList quickReplies() const;

    Q_INVOKABLE void toggleReply(qint64 messageId);
    Q_INVOKABLE void setReplyText(qint64 messageId, const QString &text);
    // Sends the row's text; nothing while a reply of the row is on its way,
    // for an empty text, or a message without a conversation.
    Q_INVOKABLE void sendReply(qint64 messageId);
    // A quick reply replaces the text and sends it.
    Q_INVOKABLE void sendQuickReply(qint64 messageId, const QString &text);
    // The desk's failed replies to the message, oldest first.
    QList<live::DJReply> failedReplies(qint64 messageId) const;
    // A failed reply of the desk: sent once more, or dropped.
    void sendAgain(const QUuid &replyId);
    void discardReply(const QUuid &replyId);

    QCoro::Task<> runSend(qint64 messageId);
    // Reads the bans anew; while a read is out, one more follows it.
    QCoro::Task<> loadBans();

Q_SIGNALS:
    void messagesChanged();
    void settingsChanged();
    void clientChanged();
    void isEmptyChanged();
    void replyStateChanged(qint64 messageId);
    // The desk's replies changed: every row may show others.
    void deskRepliesChanged();

private:
    void refresh();
    // The list was let go: reply areas whose reply went out meanwhile close.
    void closeAreasOfSentReplies();
    QString listEventId() const;
    // A ban made through the client: its mark shows at once, the read that follows confirms it.
    void onGuestBanned(const QString &deviceId, const QString &eventId);
    std::optional<GuestMessage> message(qint64 messageId) const;
    bool mayReply(qint64 messageId) const;
    QList<live::DJReply> deskReplies(qint64 messageId) const;

    // clang-format 14 indents the bodies of these lambdas to the initialiser's brace: laid out by hand.
    // clang-format off
    ui::ReceivedObject<live::MessageDesk> m_messages {this, [this] {
        Q_EMIT messagesChanged();
        refresh();
    }};
    // clang-format on
    ui::ReceivedObject<SettingsStore> m_settings {this, [this] { Q_EMIT settingsChanged(); }};
    QPointer<webservice::APIClient> m_client;
    QList<QMetaObject::Connection> m_clientConnections;
    MessageRowsModel *m_rows;
    QSet<QString> m_bannedDevices;
    QString m_bannedAt; // the event m_bannedDevices are of
    bool m_bansLoading = false;
    bool m_bansStale = false;           // the messages or the bans changed while the bans were read
    live::ReplyGeneration m_banChanges; // bumped by every ban made or lifted through the client
    QHash<qint64, ReplyState> m_replies;
    QHash<QString, QString> m_times;
};

} // namespace jukora::console
