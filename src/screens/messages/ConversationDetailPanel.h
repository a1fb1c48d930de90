#pragma once

#include "ChatListModel.h"

#include "live/ActionGuard.h"
#include "messages/Conversations.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace jukora::webservice {
class APIClient;
}

namespace jukora::messages {

class MessagesView;

// The open conversation: the chat, the reply field with quick replies, and
// banning the guest's device for an hour or for good.
//
// One panel lives as long as the messages screen; it keeps an error and a
// running ban while the DJ opens another conversation, and starts afresh once
// no conversation was shown in between. A reply being typed belongs to its
// conversation: another conversation opened shows its own (none at first),
// and the text comes back with its conversation, never going to another
// guest. Replies belong to the message desk: sent or failed, they stay with
// their conversation when the DJ leaves the screen.
class ConversationDetailPanel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ConversationDetailPanelModel)
    QML_UNCREATABLE("made by the messages screen")
    Q_PROPERTY(jukora::messages::ChatListModel *chat READ chat CONSTANT)
    Q_PROPERTY(QString guestName READ guestName NOTIFY conversationChanged)
    Q_PROPERTY(QString threadCount READ threadCount NOTIFY conversationChanged)
    Q_PROPERTY(bool canBan READ canBan NOTIFY conversationChanged)
    Q_PROPERTY(QString banDialogTitle READ banDialogTitle NOTIFY conversationChanged)
    Q_PROPERTY(QString banDialogMessage READ banDialogMessage NOTIFY conversationChanged)
    Q_PROPERTY(QStringList quickReplies READ quickReplies NOTIFY quickRepliesChanged)
    Q_PROPERTY(QString replyText READ replyText WRITE setReplyText NOTIFY stateChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY stateChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(bool showBanDialog READ showBanDialog WRITE setShowBanDialog NOTIFY stateChanged)
    Q_PROPERTY(bool isBanning READ isBanning NOTIFY stateChanged)
    /// A short confirmation of the last ban or decline; empty otherwise.
    Q_PROPERTY(QString notice READ notice NOTIFY stateChanged)
    /// "Decline 3 open requests" after banning a guest with open requests; empty otherwise.
    Q_PROPERTY(QString declineOffer READ declineOffer NOTIFY stateChanged)
    Q_PROPERTY(bool isDeclining READ isDeclining NOTIFY stateChanged)

public:
    static constexpr int kTemporaryBanMinutes = 60;

    explicit ConversationDetailPanel(MessagesView &view);

    // The conversation shown and its local replies, from the messages screen.
    void show(const Conversation &conversation, const QList<live::DJReply> &sentReplies);
    // No conversation shown: the panel's own state starts afresh.
    void reset();
    const Conversation &conversation() const { return m_conversation; }

    ChatListModel *chat() const { return m_chat; }
    QString guestName() const;
    QString threadCount() const;
    QString deviceId() const { return conversationDeviceId(m_conversation); }
    bool canBan() const { return !deviceId().isEmpty(); }
    QString banDialogTitle() const;
    QString banDialogMessage() const;
    // The quick replies in the language of the stored settings.
    QStringList quickReplies() const;

    // The reply typed in the conversation shown.
    QString replyText() const { return m_drafts.value(m_conversation.sessionId); }
    void setReplyText(const QString &text);
    // A reply in the conversation shown is on its way.
    bool isSending() const;
    bool canSend() const { return !replyText().isEmpty() && !isSending(); }
    QString errorMessage() const { return m_errorMessage; }
    bool showBanDialog() const { return m_showBanDialog; }
    void setShowBanDialog(bool on);
    bool isBanning() const { return m_isBanning; }
    QString notice() const { return m_notice; }
    QString declineOffer() const;
    bool isDeclining() const { return m_isDeclining; }

    // Sends the text as a reply to the conversation's last message. Nothing
    // while a reply is on its way (Return and quick replies during a send
    // start no second one), for a blank text, or without a session to answer.
    Q_INVOKABLE void sendReply(const QString &text);
    // A failed reply of the chat (its item id): sent once more, or dropped.
    Q_INVOKABLE void sendReplyAgain(const QString &itemId);
    Q_INVOKABLE void discardReply(const QString &itemId);
    Q_INVOKABLE void banGuest(bool permanent);
    // Declines the open requests of the guest banned last, in one step.
    Q_INVOKABLE void declineOpenRequests() { runDecline(); }

    QCoro::Task<> runReply(QString text);
    QCoro::Task<> runBan(bool permanent);
    QCoro::Task<> runDecline();

Q_SIGNALS:
    void conversationChanged();
    void quickRepliesChanged();
    void stateChanged();

private:
    void setError(const QString &text);
    // The view's client; nullptr (logged, and "not available" shown) without one.
    webservice::APIClient *client();
    // After a ban whose answer was lost: whether the service's ban list has
    // the device banned for the event (nothing when it could not be read),
    // the unsure line shown meanwhile.
    QCoro::Task<std::optional<bool>> banListed(QPointer<ConversationDetailPanel> self,
                                               live::ReplyGeneration::Value shown, QString device,
                                               std::optional<QString> eventId);

    MessagesView &m_view;
    ChatListModel *m_chat;
    Conversation m_conversation;
    QList<live::DJReply> m_sentReplies;
    QHash<QString, QString> m_drafts; // the reply typed per conversation (its session)
    QString m_errorMessage;
    bool m_showBanDialog = false;
    bool m_isBanning = false;
    QString m_notice;
    QList<qint64> m_bannedOpenRequests;
    QString m_bannedOpenRequestsEvent; // the event the open requests were found at
    bool m_isDeclining = false;
    // Bumped when the panel shows another conversation or none: a late reply
    // changes the text field, error and notice only of the one it began in.
    live::ReplyGeneration m_shown;
};

} // namespace jukora::messages
