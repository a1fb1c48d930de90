/*
 * Turns the message desk's messages into rows, marks the rows of banned guests and keeps a reply
 * state per message id. A change of messages, bans or language ends in refresh(), which rebuilds
 * the rows and then drops the reply states of messages no longer listed. Bans come from
 * loadBans(), a coroutine that runs one read at a time and repeats it when something changed
 * meanwhile. A reply passes the checks in sendReply() and goes out in runSend(); from then on its
 * progress is read back from the desk, not from the reply state.
 */
#include "CompactMessagesTab.h"

#include "ConsoleRules.h"

#include "live/MessageStore.h"
#include "webservice/APIClient.h"

#include "live/DemoRecords.h"
#include "model/AppSettings.h"
#include "model/LocalizedString.h"
#include "model/ReplyTemplates.h"
#include "model/Tr.h"

#include <QDateTime>
#include <QDebug>
#include <QSet>

#include <algorithm>

namespace jukora::console {

CompactMessagesTab::CompactMessagesTab(QObject *parent)
    : QObject(parent)
    , m_rows(new MessageRowsModel(this))
{
    connect(m_rows, &MessageRowsModel::countChanged, this, &CompactMessagesTab::isEmptyChanged);
    connect(m_rows, &MessageRowsModel::heldChanged, this, &CompactMessagesTab::closeAreasOfSentReplies);
    // Times are shown in the interface language's form, also after a switch.
    connect(&Tr::instance(), &Tr::languageChanged, this, [this] {
        // The cached time texts are in the old language, so they go before refresh() builds the
        // rows with the new locale.
        m_times.clear();
        refresh();
    });
}

void CompactMessagesTab::setMessages(live::MessageDesk *messages)
{
    if (!m_messages.reset(messages))
        return;
    if (messages) {
        m_messages.keep(connect(messages->messageStore(), &live::MessageStore::messagesChanged, this,
                                &CompactMessagesTab::refresh));
        // Every list the service sends, changed or not, reads the bans again:
        // a list comes also when a guest was banned automatically.
        m_messages.keep(connect(messages->messageStore(), &live::MessageStore::messagesWritten, this,
                                &CompactMessagesTab::loadBans));
        m_messages.keep(connect(messages, &live::MessageDesk::repliesChanged, this,
                                &CompactMessagesTab::deskRepliesChanged));
    }
    Q_EMIT messagesChanged();
    refresh();
}

void CompactMessagesTab::setSettings(SettingsStore *settings)
{
    if (m_settings.reset(settings))
        Q_EMIT settingsChanged();
}

webservice::APIClient *CompactMessagesTab::client() const
{
    return m_client;
}

void CompactMessagesTab::setClient(webservice::APIClient *client)
{
    if (m_client == client)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_clientConnections))
        disconnect(connection);
    // The old client's connections are cut first, so a ban reported by it can no longer mark rows
    // here.
    m_clientConnections.clear();
    m_client = client;
    if (client) {
        m_clientConnections.append(
            connect(client, &webservice::APIClient::guestBanned, this, &CompactMessagesTab::onGuestBanned));
        m_clientConnections.append(connect(client, &webservice::APIClient::banLifted, this, [this] {
            m_banChanges.bump();
            loadBans();
        }));
    }
    Q_EMIT clientChanged();
    loadBans();
}

QString CompactMessagesTab::listEventId() const
{
    return m_messages ? m_messages->listEventId() : QString();
}

// The stored set counts only for the event it was read for: with bans of event A and a list now of
// event B, no device is banned until the next read is in.
QSet<QString> CompactMessagesTab::bannedDevices() const
{
    return m_bannedAt == listEventId() ? m_bannedDevices : QSet<QString>();
}

void CompactMessagesTab::onGuestBanned(const QString &deviceId, const QString &eventId)
{
    // A read still out may have been answered before this ban: it is read again.
    m_banChanges.bump();
    const QString listed = listEventId();
    // A ban without an event id is taken as one at the listed event. A ban at another event leaves
    // the marks alone but still causes a new read.
    if (eventId.isEmpty() || eventId == listed) {
        // Devices left from another event are dropped before the insert, so the set never mixes
        // two events.
        if (m_bannedAt != listed) {
            m_bannedDevices.clear();
            m_bannedAt = listed;
        }
        m_bannedDevices.insert(deviceId);
        refresh();
    }
    loadBans();
}

QCoro::Task<> CompactMessagesTab::loadBans()
{
    if (!m_client)
        co_return;
    // Calls made during a read only set the flag, so three of them lead to one further read, not
    // three.
    if (m_bansLoading) {
        m_bansStale = true;
        co_return;
    }
    // The tab may be destroyed while the read is out; after the co_await no member is touched
    // before this pointer is checked.
    QPointer<CompactMessagesTab> self(this);
    m_bansLoading = true;
    do {
        m_bansStale = false;
        QPointer<webservice::APIClient> client = m_client;
        // Taken before the read starts, so a ban made or lifted while waiting shows as a
        // difference afterwards.
        const live::ReplyGeneration::Value bansAt = m_banChanges.current();
        const webservice::ApiResult<QList<GuestBan>> bans = co_await client->fetchBans();
        if (!self)
            co_return;
        if (!bans) {
            // The last bans read stay; the next change of the messages reads again.
            qWarning().noquote() << "[CompactMessagesTab] bans not read:" << bans.failure().logText();
            // In a do-while, continue goes to the condition: a failed read is repeated only if
            // another was asked for meanwhile, and otherwise the loop ends and frees
            // m_bansLoading.
            continue;
        }
        // A ban made or lifted meanwhile may be missing: the next read has it.
        if (!m_banChanges.isCurrent(bansAt)) {
            m_bansStale = true;
            continue;
        }
        // The bans of the event the list is of now, whichever it was at the ask.
        const QString eventId = listEventId();
        QSet<QString> banned = devicesBannedAt(*bans, eventId, QDateTime::currentSecsSinceEpoch());
        // The event is compared too: an equal set read for another event must still move
        // m_bannedAt, or bannedDevices() would go on returning nothing.
        if (banned != m_bannedDevices || eventId != m_bannedAt) {
            m_bannedDevices = std::move(banned);
            m_bannedAt = eventId;
            refresh();
        }
    } while (m_bansStale && m_client);
    m_bansLoading = false;
}

// False for a message no longer listed. A message without a device id cannot be matched to a ban,
// so it may be answered.
bool CompactMessagesTab::mayReply(qint64 messageId) const
{
    const std::optional<GuestMessage> answered = message(messageId);
    return answered && (answered->deviceId.isEmpty() || !bannedDevices().contains(answered->deviceId));
}

void CompactMessagesTab::refresh()
{
    // The bound grows with the rows last set: with 10 rows the cache is emptied once it holds more
    // than 1064 texts.
    if (m_times.size() > 4 * m_rows->count() + 1024)
        m_times.clear(); // texts of messages long gone
    QList<MessageRowsModel::Row> rows =
        m_messages ? MessageRowsModel::buildRows(m_messages->messageStore()->messages(), &m_times,
                                                 QLocale(Tr::instance().language()))
                   : QList<MessageRowsModel::Row>();
    const QSet<QString> banned = bannedDevices();
    for (MessageRowsModel::Row &row : rows)
        row.guestBanned = !row.message.deviceId.isEmpty() && banned.contains(row.message.deviceId);
    m_rows->setRows(std::move(rows));
    // A message that left the list takes its reply state along.
    QSet<qint64> listed;
    // Read from the model, because the local list was moved into it above.
    for (const MessageRowsModel::Row &row : m_rows->rows())
        listed.insert(row.message.id);
    m_replies.removeIf([&listed](const auto &entry) { return !listed.contains(entry.key()); });
}

// Returns a copy, so the caller's message stays valid when a later refresh() replaces the rows.
std::optional<GuestMessage> CompactMessagesTab::message(qint64 messageId) const
{
    for (const MessageRowsModel::Row &row : m_rows->rows()) {
        if (row.message.id == messageId)
            return row.message;
    }
    return std::nullopt;
}

QList<live::DJReply> CompactMessagesTab::deskReplies(qint64 messageId) const
{
    QList<live::DJReply> replies;
    const std::optional<GuestMessage> answered = message(messageId);
    if (!m_messages || !answered)
        return replies;
    const live::ReplyTarget target = m_messages->targetOf(*answered);
    // A conversation can hold replies to several messages; the filter keeps those that answer this
    // one.
    for (const live::DJReply &reply : m_messages->repliesIn(target.eventId, target.conversation)) {
        if (reply.target.messageId == messageId)
            replies.append(reply);
    }
    return replies;
}

bool CompactMessagesTab::isSending(qint64 messageId) const
{
    const QList<live::DJReply> replies = deskReplies(messageId);
    return std::any_of(replies.cbegin(), replies.cend(),
                       [](const live::DJReply &r) { return r.state == live::DJReply::State::sending; });
}

QList<live::DJReply> CompactMessagesTab::failedReplies(qint64 messageId) const
{
    QList<live::DJReply> replies = deskReplies(messageId);
    replies.removeIf([](const live::DJReply &r) { return r.state != live::DJReply::State::failed; });
    return replies;
}

void CompactMessagesTab::sendAgain(const QUuid &replyId)
{
    if (m_messages)
        m_messages->sendAgain(replyId);
}

void CompactMessagesTab::discardReply(const QUuid &replyId)
{
    if (m_messages)
        m_messages->discardReply(replyId);
}

QStringList CompactMessagesTab::quickReplies() const
{
    const AppSettings settings = m_settings ? m_settings->current() : AppSettings::defaults();
    return defaultReplyTemplates(settings.language, settings);
}

void CompactMessagesTab::toggleReply(qint64 messageId)
{
    // A ban stops an area from being opened, not from being closed: if the guest is banned while
    // it is open, the DJ can still close it, but not open it again.
    if (!mayReply(messageId) && !m_replies.value(messageId).showReply)
        return;
    ReplyState &state = m_replies[messageId];
    state.showReply = !state.showReply;
    // The DJ's own press replaces the pending automatic close, which would otherwise shut a
    // reopened area when the list is let go.
    state.closesWhenLetGo = false;
    Q_EMIT replyStateChanged(messageId);
}

void CompactMessagesTab::closeAreasOfSentReplies()
{
    // heldChanged comes for both directions; only letting go closes the areas.
    if (m_rows->isHeld())
        return;
    for (auto it = m_replies.begin(); it != m_replies.end(); ++it) {
        if (!it->closesWhenLetGo)
            continue;
        it->closesWhenLetGo = false;
        it->showReply = false;
        Q_EMIT replyStateChanged(it.key());
    }
}

void CompactMessagesTab::setReplyText(qint64 messageId, const QString &text)
{
    ReplyState &state = m_replies[messageId];
    if (state.replyText == text)
        return;
    state.replyText = text;
    // The DJ writes the next one: the area stays.
    state.closesWhenLetGo = false;
    Q_EMIT replyStateChanged(messageId);
}

void CompactMessagesTab::sendQuickReply(qint64 messageId, const QString &text)
{
    // Checked before the text is set, so a press during sending does not overwrite what the DJ has
    // typed for the next reply.
    if (isSending(messageId))
        return;
    setReplyText(messageId, text);
    sendReply(messageId);
}

void CompactMessagesTab::sendReply(qint64 messageId)
{
    // value() gives an empty state for an unknown id without adding an entry, so a refused send
    // leaves m_replies as it was.
    const ReplyState state = m_replies.value(messageId);
    const std::optional<GuestMessage> target = message(messageId);
    if (isSending(messageId) || state.replyText.isEmpty() || !target || target->sessionId.isEmpty() || !m_messages
        || !mayReply(messageId))
        return;
    runSend(messageId);
}

QCoro::Task<> CompactMessagesTab::runSend(qint64 messageId)
{
    QPointer<CompactMessagesTab> self(this);
    // Held apart from m_messages, so the reply goes through the desk that was set at the press.
    QPointer<live::MessageDesk> messages(m_messages.get());
    const std::optional<GuestMessage> target = message(messageId);
    if (!messages || !target)
        co_return;
    // This reference is used only before the co_await: while waiting, refresh() may remove the
    // entry or other inserts may move it, so the entry is looked up again afterwards.
    ReplyState &state = m_replies[messageId];
    const QString text = state.replyText;
    // A demo message gets an explanation under the field instead of a send, and the text stays in
    // the field.
    if (live::isDemoMessageId(messageId)) {
        state.error = localizedString(QStringLiteral("compact_reply_demo"));
        Q_EMIT replyStateChanged(messageId);
        co_return;
    }
    // From the press on the reply lives in the desk, with the conversation
    // view's copy: the field is free for the next, and a failure stays with
    // the desk (shown under the row) until sent again or discarded.
    state.replyText.clear();
    state.error.clear();
    Q_EMIT replyStateChanged(messageId);
    // To the event of the message answered, whichever is active by the answer.
    live::ReplyTarget to = messages->targetOf(*target);
    const webservice::ApiStatus result = co_await messages->sendReply(std::move(to), text);
    // The message may have left the list while the reply was out; without the contains() check,
    // operator[] would create a new state for it.
    if (!self || !self->m_replies.contains(messageId))
        co_return;
    if (result) {
        ReplyState &sent = self->m_replies[messageId];
        // With the pointer over the list the open area is only marked, and
        // closeAreasOfSentReplies() closes it later. If the DJ has already closed it there is
        // nothing to defer.
        if (self->m_rows->isHeld() && sent.showReply)
            sent.closesWhenLetGo = true;
        else
            sent.showReply = false;
        Q_EMIT self->replyStateChanged(messageId);
    } else {
        qWarning().noquote() << QStringLiteral("[CompactMessagesTab] reply to message %1 failed: %2").arg(messageId).arg(result.failure().logText());
    }
}

} // namespace jukora::console

#include "moc_CompactMessagesTab.cpp"
