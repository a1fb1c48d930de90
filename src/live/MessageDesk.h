#pragma once

#include "live/ActionGuard.h"
#include "live/WritesOut.h"
#include "model/MusicRequest.h"
#include "webservice/ApiResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace jukora {
class SettingsStore;
}

namespace jukora::live {

class EventServiceApi;
class MessageStore;
class Scheduler;

// Who a reply goes to: the guest message answered, with its conversation and
// the event it belongs to (whichever event is active when it is sent).
struct ReplyTarget {
    QString eventId;      // the event whose list holds the message
    QString conversation; // the conversation's key in that list
    qint64 messageId = 0;
    QString sessionId;    // the guest's session the service hands the reply to
    bool operator==(const ReplyTarget &) const = default;
};

// A reply the DJ wrote in a conversation. It is kept from the press of send
// on, also while no screen shows it: on its way, sent (until the conversation
// is deleted; the chat hides it once the service lists its copy), or failed
// with the failure's text until the DJ sends it again or discards it.
struct DJReply {
    enum class State { sending, sent, failed };
    QUuid id;
    QString content;
    QDateTime sentAt;          // the last press of send
    State state = State::sent;
    QString error;             // why the last send failed, in the DJ's language
    ReplyTarget target;
    // It failed and is not sent yet: kept in the preferences, so a restart
    // (or a crash) brings it back as failed.
    bool unsent = false;
    // The first press of send: a copy of any attempt is dated after it
    // (invalid: as sentAt).
    QDateTime firstSentAt;
    // On its way longer than kServerSlow: whether it arrived is unsure (the
    // error says so) until its answer or the conversation's list tells.
    // Meanwhile the DJ may write on.
    bool unsure = false;
    bool operator==(const DJReply &) const = default;

    // On its way, and not yet for long: the conversation waits for it.
    bool holdsConversation() const { return state == State::sending && !unsure; }
};

// How long before a reply's send time the service's copy of it may be dated
// (the service's clock and ours differ a little).
inline constexpr qint64 kReplyEchoSlackSeconds = 5;

// Whether a message of the service's list may be the copy of `reply`: a DJ
// reply with its text, not dated before its first send less the slack (any of
// its attempts may be the one the service took). A date that does not read
// cannot be placed: it is no sign of a copy.
bool isCopyOf(const GuestMessage &listed, const DJReply &reply);

// The guests' messages of the connected event and the DJ's replies to them.
// One instance, owned by AppStore.
//
// A reply that failed outlives the application: from its failure until it is
// sent, discarded or its conversation deleted it is kept in the settings'
// preferences ("unsentReplies", the newest kMaxKeptReplies), and a desk made
// on them brings it back, failed, with its conversation and event.
//
// A send can fail after the service took the reply (the connection closed
// before its answer came back). A failed reply whose copy the service lists
// in its conversation, one not taken by another of our replies, went out: it
// counts as sent, so sending it again cannot give the guest a second copy.
// So does one still on its way: its late answer then changes nothing. One on
// its way longer than kServerSlow is unsure, and one whose answer was lost
// (ApiFailure::mayHaveActed) failed: for both the message list is read again.
class MessageDesk : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The live store owns the one message desk.")
    Q_MOC_INCLUDE("live/MessageStore.h")
    Q_PROPERTY(jukora::live::MessageStore *messageStore READ messageStore CONSTANT)               // the event's guest messages
    Q_PROPERTY(QSet<qint64> knownMessageIds READ knownMessageIds NOTIFY knownMessageIdsChanged) // messages seen by "new-message"

public:
    static constexpr auto kUnsentRepliesKey = "unsentReplies";
    static constexpr qsizetype kMaxKeptReplies = 200;

    // Failures are worded in the language of `settings`; failed replies are
    // kept in its preferences. `clock` times the replies on their way;
    // `messageLists` is bumped by every pushed list (a list read again lands
    // only while no newer one was pushed meanwhile).
    MessageDesk(EventServiceApi &api, SettingsStore &settings, MessageStore &messageStore, Scheduler &clock,
                ReplyGeneration &messageLists, QObject *parent = nullptr);

    MessageStore *messageStore() const { return &m_messageStore; }

    const QSet<qint64> &knownMessageIds() const { return m_knownMessageIds; }
    void setKnownMessageIds(const QSet<qint64> &ids);

    // The event the message list is of (the active one while the list names none).
    QString listEventId() const;
    // A reply to a message of the list: its event, its session's conversation.
    ReplyTarget targetOf(const GuestMessage &answered) const;

    // Sends the DJ's reply to the target's event and keeps it with the
    // conversation; the outcome also goes to the caller.
    QCoro::Task<webservice::ApiStatus> sendReply(ReplyTarget target, QString content);
    // Sends a failed reply again (nothing for any other).
    QCoro::Task<webservice::ApiStatus> sendAgain(QUuid id);
    // Drops a failed reply the DJ gave up on.
    void discardReply(const QUuid &id);
    // The conversation's replies, oldest first.
    QList<DJReply> repliesIn(const QString &eventId, const QString &conversation) const;
    // A reply of the conversation holds it (DJReply::holdsConversation).
    bool isSendingIn(const QString &eventId, const QString &conversation) const;
    // The conversation of that event was deleted: its replies go with it
    // (the same guest's replies in another event stay).
    void forgetConversation(const QString &eventId, const QString &conversation);

Q_SIGNALS:
    void knownMessageIdsChanged();
    // A reply was added, changed state or went.
    void repliesChanged();

private:
    QCoro::Task<webservice::ApiStatus> deliver(QUuid id);
    DJReply *replyWith(const QUuid &id);
    // Failed replies and replies on their way of the listed event whose copy
    // the list holds count as sent.
    void settleFailedReplies();
    // A reply on its way longer than kServerSlow: unsure, and the list is read.
    void replySlow(const QUuid &id);
    // Reads the message list of the list's event again (ListReread).
    QCoro::Task<> readList();
    void restoreUnsent();
    // Writes the unsent replies to the preferences when they changed.
    void keepUnsent();

    EventServiceApi &m_api;
    SettingsStore &m_settings;
    MessageStore &m_messageStore;
    QSet<qint64> m_knownMessageIds;
    QList<DJReply> m_replies;
    QByteArray m_keptBytes; // what keepUnsent last found stored or wrote
    ReplyGeneration &m_messageLists;
    ListReread m_reread {[this] { return readList(); }};
    WritesOut m_writes;
};

} // namespace jukora::live
