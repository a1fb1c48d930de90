// MessageDesk: the guests' messages and the DJ's replies.

#include "live/MessageDesk.h"

#include "live/EventServiceApi.h"
#include "live/MessageStore.h"

#include "model/SettingsStore.h"

#include <QPointer>

#include <algorithm>

namespace jukora::live {

MessageDesk::MessageDesk(EventServiceApi &api, SettingsStore &settings, MessageStore &messageStore, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_settings(settings)
    , m_messageStore(messageStore)
{
}

void MessageDesk::setKnownMessageIds(const QSet<qint64> &ids)
{
    if (m_knownMessageIds == ids)
        return;
    m_knownMessageIds = ids;
    emit knownMessageIdsChanged();
}

QString MessageDesk::listEventId() const
{
    const QString &listed = m_messageStore.eventId();
    return listed.isEmpty() ? m_settings.current().activeEventId : listed;
}

ReplyTarget MessageDesk::targetOf(const GuestMessage &answered) const
{
    return ReplyTarget {listEventId(), answered.sessionId, answered.id, answered.sessionId};
}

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
    m_replies.append(reply);
    co_return co_await deliver(reply.id);
}

QCoro::Task<webservice::ApiStatus> MessageDesk::sendAgain(QUuid id)
{
    const DJReply *reply = replyWith(id);
    if (!reply || reply->state != DJReply::State::failed)
        co_return webservice::APIError::unknownError();
    co_return co_await deliver(id);
}

QCoro::Task<webservice::ApiStatus> MessageDesk::deliver(QUuid id)
{
    DJReply *reply = replyWith(id);
    reply->state = DJReply::State::sending;
    reply->error.clear();
    reply->sentAt = QDateTime::currentDateTimeUtc();
    const ReplyTarget target = reply->target;
    const QString content = reply->content;
    emit repliesChanged();

    QPointer<MessageDesk> self(this);
    const webservice::ApiStatus result
        = co_await m_api.replyToMessage(target.eventId, target.messageId, content, target.sessionId);
    // Discarded or forgotten meanwhile: nothing left to mark.
    if (!self || !(reply = replyWith(id)))
        co_return result;
    if (result) {
        reply->state = DJReply::State::sent;
    } else {
        reply->state = DJReply::State::failed;
        reply->error = result.failure().localizedDescription(m_settings.preferences());
    }
    emit repliesChanged();
    co_return result;
}

void MessageDesk::discardReply(const QUuid &id)
{
    const qsizetype removed
        = m_replies.removeIf([&id](const DJReply &r) { return r.id == id && r.state == DJReply::State::failed; });
    if (removed > 0)
        emit repliesChanged();
}

QList<DJReply> MessageDesk::repliesIn(const QString &eventId, const QString &conversation) const
{
    QList<DJReply> replies;
    for (const DJReply &reply : m_replies) {
        if (reply.target.eventId == eventId && reply.target.conversation == conversation)
            replies.append(reply);
    }
    return replies;
}

bool MessageDesk::isSendingIn(const QString &eventId, const QString &conversation) const
{
    return std::any_of(m_replies.cbegin(), m_replies.cend(), [&](const DJReply &r) {
        return r.state == DJReply::State::sending && r.target.eventId == eventId && r.target.conversation == conversation;
    });
}

void MessageDesk::forgetConversation(const QString &eventId, const QString &conversation)
{
    const qsizetype removed = m_replies.removeIf([&](const DJReply &r) {
        return r.target.eventId == eventId && r.target.conversation == conversation;
    });
    if (removed > 0)
        emit repliesChanged();
}

} // namespace jukora::live

#include "moc_MessageDesk.cpp"
