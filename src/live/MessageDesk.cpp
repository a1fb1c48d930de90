// MessageDesk: the guests' messages and the DJ's replies.

#include "live/MessageDesk.h"

#include "live/ActionGuard.h"
#include "live/EventServiceApi.h"
#include "live/MessageStore.h"

#include "model/IsoDateTime.h"
#include "model/Json.h"
#include "model/SettingsStore.h"
#include "model/StoredDocument.h"
#include "platform/PreferencesStore.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

namespace jukora::live {

namespace {

// A failed reply as the preferences keep it.
struct KeptReply {
    QString id;
    QString content;
    QString sentAt; // with milliseconds
    QString firstSentAt; // likewise; empty in what earlier versions kept: sentAt
    QString error;
    QString eventId;
    QString conversation;
    qint64 messageId = 0;
    QString sessionId;

    // The values are matched to the fields by position, so their order must follow the
    // declarations above, and the keys must be those of toJson. Only firstSentAt and error may be
    // missing.
    static KeptReply decode(json::Reader &r)
    {
        return {r.required<QString>(u"id"),
                r.required<QString>(u"content"),
                r.required<QString>(u"sentAt"),
                r.value<QString>(u"firstSentAt", QString()),
                r.value<QString>(u"error", QString()),
                r.required<QString>(u"eventId"),
                r.required<QString>(u"conversation"),
                r.required<qint64>(u"messageId"),
                r.required<QString>(u"sessionId")};
    }

    QJsonObject toJson() const
    {
        return json::Writer()
            .set(QStringLiteral("id"), id)
            .set(QStringLiteral("content"), content)
            .set(QStringLiteral("sentAt"), sentAt)
            .set(QStringLiteral("firstSentAt"), firstSentAt)
            .set(QStringLiteral("error"), error)
            .set(QStringLiteral("eventId"), eventId)
            .set(QStringLiteral("conversation"), conversation)
            .set(QStringLiteral("messageId"), messageId)
            .set(QStringLiteral("sessionId"), sessionId);
    }
};

// Handed to replaceStoredDocument by keepUnsent, as the test of whether a stored document can be
// read as a list of replies.
bool decodesAsKeptReplies(const QByteArray &bytes)
{
    return json::decode<QList<KeptReply>>(bytes).ok();
}

} // namespace

// Matches a listed message to a reply by its text and time, as the reply's own id is not part of
// the comparison. The conversation is left to the caller. A listed message whose time does not
// parse is never a copy.
bool isCopyOf(const GuestMessage &listed, const DJReply &reply)
{
    if (!listed.isDjReply || listed.content != reply.content)
        return false;
    const std::optional<QDateTime> listedAt = parseIsoDateTime(listed.createdAt);
    // Measured from the first attempt, not the latest: if the attempt at 20:01 arrived although it
    // seemed to fail, and another went out at 20:05, the copy dated 20:01 must still count. The
    // slack allows for a service clock that runs behind this one.
    const QDateTime &first = reply.firstSentAt.isValid() ? reply.firstSentAt : reply.sentAt;
    return listedAt && *listedAt >= first.addSecs(-kReplyEchoSlackSeconds);
}

MessageDesk::MessageDesk(EventServiceApi &api, SettingsStore &settings, MessageStore &messageStore, Scheduler &clock,
                         ReplyGeneration &messageLists, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_settings(settings)
    , m_messageStore(messageStore)
    , m_messageLists(messageLists)
    , m_writes(clock, [this](const QString &key) { replySlow(QUuid::fromString(key)); })
{
    // Done before any list is handled, so that replies left from the last run can be settled by
    // the first list that comes in.
    restoreUnsent();
    connect(&m_messageStore, &MessageStore::messagesChanged, this, &MessageDesk::settleFailedReplies);
}

// Brings back the replies that had failed when the console last ran. They return as failed, so
// they can be sent again or discarded.
void MessageDesk::restoreUnsent()
{
    const std::optional<QByteArray> stored = m_settings.preferences().bytes(QString::fromLatin1(kUnsentRepliesKey));
    if (!stored)
        return;
    // Remembered even when the bytes turn out unreadable, so keepUnsent sees that something is
    // stored and replaces it, even by an empty list.
    m_keptBytes = *stored;
    const json::Result<QList<KeptReply>> kept = json::decode<QList<KeptReply>>(*stored);
    if (!kept) {
        // Kept aside by the next write (replaceStoredDocument).
        qWarning().noquote() << QStringLiteral("[Messages] the unsent replies kept here do not read: %1").arg(kept.error().describe());
        return;
    }
    for (const KeptReply &k : *kept) {
        DJReply reply;
        reply.id = QUuid::fromString(k.id);
        const std::optional<QDateTime> sentAt = parseIsoDateTimeWithFraction(k.sentAt);
        // A record without a usable id, time, event or conversation is skipped alone and the
        // others still load. It disappears from the preferences with the next write, which is
        // built from m_replies.
        if (reply.id.isNull() || !sentAt || k.eventId.isEmpty() || k.conversation.isEmpty())
            continue;
        reply.content = k.content;
        reply.sentAt = *sentAt;
        const std::optional<QDateTime> firstSentAt = parseIsoDateTimeWithFraction(k.firstSentAt);
        // The first attempt is never later than the latest one: 20:09 with a sentAt of 20:05
        // becomes 20:05, and a missing or unreadable time takes sentAt.
        reply.firstSentAt = firstSentAt ? std::min(*firstSentAt, *sentAt) : *sentAt;
        reply.state = DJReply::State::failed;
        reply.error = k.error;
        reply.target = ReplyTarget {k.eventId, k.conversation, k.messageId, k.sessionId};
        reply.unsent = true;
        m_replies.append(reply);
    }
}

// Writes the replies marked unsent to the preferences. A failure sets that mark and only success
// or the list clears it, so a reply being sent again stays stored if the console closes meanwhile.
// A reply on its first attempt is not stored. Since m_replies grows at the end, trimming from the
// front drops the oldest.
void MessageDesk::keepUnsent()
{
    QList<KeptReply> kept;
    for (const DJReply &reply : std::as_const(m_replies)) {
        if (!reply.unsent)
            continue;
        kept.append(KeptReply {reply.id.toString(QUuid::WithoutBraces), reply.content,
                               reply.sentAt.toUTC().toString(Qt::ISODateWithMs),
                               reply.firstSentAt.toUTC().toString(Qt::ISODateWithMs), reply.error, reply.target.eventId,
                               reply.target.conversation, reply.target.messageId, reply.target.sessionId});
    }
    // The newest, when there are too many.
    if (kept.size() > kMaxKeptReplies)
        kept.remove(0, kept.size() - kMaxKeptReplies);
    const QByteArray bytes = json::encodeToBytes(kept);
    // Nothing is written when the content is unchanged, nor an empty list where none was stored
    // before.
    if (bytes == m_keptBytes || (kept.isEmpty() && m_keptBytes.isEmpty()))
        return;
    if (!replaceStoredDocument(m_settings.preferences(), QString::fromLatin1(kUnsentRepliesKey),
                               QString::fromLatin1(kUnsentRepliesKey) + QStringLiteral(".unreadable"), bytes,
                               decodesAsKeptReplies, QStringLiteral("[Messages] "))) {
        qWarning().noquote() << QStringLiteral("[Messages] the unsent replies could not be kept in the preferences");
        return;
    }
    // Updated only after a successful write, so after a failure the next call tries again.
    m_keptBytes = bytes;
}

void MessageDesk::setKnownMessageIds(const QSet<qint64> &ids)
{
    if (m_knownMessageIds == ids)
        return;
    m_knownMessageIds = ids;
    Q_EMIT knownMessageIdsChanged();
}

QString MessageDesk::listEventId() const
{
    return listEventOf(m_settings, m_messageStore.eventId());
}

// The answered message's session serves twice: as the conversation the reply is shown in and as
// the session named to the service. The event is fixed here too, so sending again after a change
// of event still goes to the original one.
ReplyTarget MessageDesk::targetOf(const GuestMessage &answered) const
{
    return ReplyTarget {listEventId(), answered.sessionId, answered.id, answered.sessionId};
}

// The pointer goes into m_replies and is valid only until the list is changed; look it up again
// after every co_await.
DJReply *MessageDesk::replyWith(const QUuid &id)
{
    for (DJReply &reply : m_replies) {
        if (reply.id == id)
            return &reply;
    }
    return nullptr;
}

QCoro::Task<webservice::ApiStatus> MessageDesk::sendReply(ReplyTarget target, QString content)
{
    DJReply reply;
    reply.id = QUuid::createUuid();
    reply.content = std::move(content);
    reply.target = std::move(target);
    // Listed before it is sent, because deliver looks the reply up by id.
    m_replies.append(reply);
    co_return co_await deliver(reply.id);
}

QCoro::Task<webservice::ApiStatus> MessageDesk::sendAgain(QUuid id)
{
    const DJReply *reply = replyWith(id);
    // Only a failed reply may go again. A second press while the first is on its way finds the
    // state sending and gets an error, with nothing sent twice.
    if (!reply || reply->state != DJReply::State::failed)
        co_return webservice::APIError::unknownError();
    co_return co_await deliver(id);
}

// One attempt at a reply, first or repeated. The id must be in m_replies, since the lookup is not
// checked; sendReply has just added it and sendAgain has just found it.
QCoro::Task<webservice::ApiStatus> MessageDesk::deliver(QUuid id)
{
    DJReply *reply = replyWith(id);
    reply->state = DJReply::State::sending;
    reply->unsure = false;
    reply->error.clear();
    reply->sentAt = QDateTime::currentDateTimeUtc();
    // Set once and kept over later attempts, while sentAt moves with each one; isCopyOf relies on
    // the difference.
    if (!reply->firstSentAt.isValid())
        reply->firstSentAt = reply->sentAt;
    // Copied before the signal and the wait, during which replies can be added or removed and the
    // pointer can go stale.
    const ReplyTarget target = reply->target;
    const QString content = reply->content;
    Q_EMIT repliesChanged();

    QPointer<MessageDesk> self(this);
    // The key must be the id as text, since the slow-reply callback turns it back into a QUuid and
    // settleFailedReplies settles under the same form.
    const WritesOut::Ticket write = m_writes.sent(id.toString());
    const webservice::ApiStatus result
        = co_await m_api.replyToMessage(target.eventId, target.messageId, content, target.sessionId);
    // The desk can be destroyed during the wait, so no member may be touched before this check.
    if (!self)
        co_return result;
    // Settled by the list meanwhile (sent), or discarded or forgotten:
    // nothing left to mark.
    if (!m_writes.answered(write) || !(reply = replyWith(id)))
        co_return result;
    reply->unsure = false;
    if (result) {
        reply->state = DJReply::State::sent;
        // Clearing the mark makes the keepUnsent below remove the reply from the preferences.
        reply->unsent = false;
    } else {
        reply->state = DJReply::State::failed;
        reply->error = result.failure().localizedDescription(m_settings.preferences());
        reply->unsent = true;
        // Only the list tells whether it arrived; soon, once.
        if (result.failure().mayHaveActed())
            m_reread.ask();
    }
    keepUnsent();
    Q_EMIT repliesChanged();
    // The service's copy may have come before the failure.
    if (!result)
        settleFailedReplies();
    // The caller gets the answer of this attempt, even a failure whose reply was just marked sent
    // from the list.
    co_return result;
}

// Marks replies as sent when the message list shows that they arrived, whatever their own answer
// said. Despite the name, it covers those still sending as well as the failed ones.
void MessageDesk::settleFailedReplies()
{
    const QString eventId = listEventId();
    bool settled = false;
    for (DJReply &reply : m_replies) {
        // The store holds one event's messages, so replies to other events can't be judged now and
        // keep their state.
        if (reply.state == DJReply::State::sent || reply.target.eventId != eventId)
            continue;
        // The conversation's copies, less one for each of our other replies
        // that went out with this text (each takes one copy).
        const auto copies = std::count_if(
            m_messageStore.messages().cbegin(), m_messageStore.messages().cend(),
            [&](const GuestMessage &m) { return m.sessionId == reply.target.conversation && isCopyOf(m, reply); });
        // With two replies "Yes" in one conversation, one sent and one failed, a single listed
        // copy belongs to the sent one (1 <= 1) and the other stays failed; a second copy settles
        // it. Replies settled earlier in this loop count as sent too, so one copy never settles
        // two.
        const auto taken = std::count_if(m_replies.cbegin(), m_replies.cend(), [&](const DJReply &other) {
            return other.state == DJReply::State::sent && other.target.eventId == eventId
                   && other.target.conversation == reply.target.conversation && other.content == reply.content;
        });
        if (copies <= taken)
            continue;
        // One on its way is done: its answer, when it comes, changes nothing.
        m_writes.settle(reply.id.toString());
        reply.state = DJReply::State::sent;
        reply.error.clear();
        reply.unsure = false;
        reply.unsent = false;
        settled = true;
    }
    if (!settled)
        return;
    keepUnsent();
    Q_EMIT repliesChanged();
}

// Called when an answer is long in coming. The state stays sending, so sendAgain still refuses the
// reply; it is only shown as unsure until its answer or the list decides.
void MessageDesk::replySlow(const QUuid &id)
{
    DJReply *reply = replyWith(id);
    // The reply may have been answered, settled or forgotten by now; then there is nothing to
    // mark.
    if (!reply || reply->state != DJReply::State::sending)
        return;
    reply->unsure = true;
    reply->error = webservice::ApiFailure::unsureDescription(m_settings.preferences());
    Q_EMIT repliesChanged();
    m_reread.ask();
}

QCoro::Task<> MessageDesk::readList()
{
    const QString eventId = listEventId();
    if (eventId.isEmpty())
        co_return;
    QPointer<MessageDesk> self(this);
    // Noted before the request, to tell whether another list came during the wait: if the
    // generation was 7 here and is 8 afterwards, this answer is dropped rather than put over the
    // newer list.
    const ReplyGeneration::Value listsAt = m_messageLists.current();
    const webservice::ApiResult<QList<GuestMessage>> listed = co_await m_api.fetchMessages(eventId);
    if (!self)
        co_return;
    if (!listed) {
        qInfo().noquote() << QStringLiteral("[Messages] the list read for a reply on its way failed: %1")
                                 .arg(plainDescription(listed.failure()));
        // A failed read leaves the stored list and the replies' states as they were.
        co_return;
    }
    // A list pushed meanwhile is at least as new; another event's is not shown.
    if (m_messageLists.isCurrent(listsAt) && isListOfActiveEvent(m_settings, eventId))
        m_messageStore.setMessagesOf(eventId, *listed);
}

// Removes a failed reply only. One on its way stays, since it may still arrive and its answer
// needs a place to be marked.
void MessageDesk::discardReply(const QUuid &id)
{
    const qsizetype removed
        = m_replies.removeIf([&id](const DJReply &r) { return r.id == id && r.state == DJReply::State::failed; });
    if (removed == 0)
        return;
    keepUnsent();
    Q_EMIT repliesChanged();
}

// Copies in the order of m_replies: restored ones first, then as they were written. Sending a
// reply again does not move it.
QList<DJReply> MessageDesk::repliesIn(const QString &eventId, const QString &conversation) const
{
    QList<DJReply> replies;
    for (const DJReply &reply : m_replies) {
        if (reply.target.eventId == eventId && reply.target.conversation == conversation)
            replies.append(reply);
    }
    return replies;
}

// Which replies count is decided by DJReply::holdsConversation, not by the sending state alone.
bool MessageDesk::isSendingIn(const QString &eventId, const QString &conversation) const
{
    return std::any_of(m_replies.cbegin(), m_replies.cend(), [&](const DJReply &r) {
        return r.holdsConversation() && r.target.eventId == eventId && r.target.conversation == conversation;
    });
}

// Unlike discardReply, this removes replies in every state. A request already on its way is not
// called back; deliver and replySlow then find no reply under its id and change nothing.
void MessageDesk::forgetConversation(const QString &eventId, const QString &conversation)
{
    const qsizetype removed = m_replies.removeIf([&](const DJReply &r) {
        return r.target.eventId == eventId && r.target.conversation == conversation;
    });
    if (removed == 0)
        return;
    // Also takes the forgotten replies out of the preferences, or the next start would bring them
    // back.
    keepUnsent();
    Q_EMIT repliesChanged();
}

} // namespace jukora::live

#include "moc_MessageDesk.cpp"
