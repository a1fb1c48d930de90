/*
 * Runs the open conversation: shows its messages with the local replies, keeps a draft per
 * session, and sends replies, bans and declines as coroutines. show() and reset() set what is
 * displayed, and m_shown marks when that becomes another conversation or none. A ban or decline
 * notes the mark before it waits and shows its outcome only if the mark is still current, while
 * its busy flag is cleared either way. A ban leaves the guest's open request ids and their event
 * behind for runDecline().
 */
#include "ConversationDetailPanel.h"

#include "model/LocalizedString.h"

#include "BannedGuestRequests.h"

#include "MessagesView.h"

#include "live/MessageDesk.h"

#include "model/ReplyTemplates.h"
#include "webservice/APIClient.h"

#include <algorithm>

namespace jukora::messages {

ConversationDetailPanel::ConversationDetailPanel(MessagesView &view)
    : QObject(&view)
    , m_view(view)
    , m_chat(new ChatListModel(this))
{
}

void ConversationDetailPanel::show(const Conversation &conversation, const QList<live::DJReply> &sentReplies)
{
    const bool changed = !(conversation == m_conversation) || sentReplies != m_sentReplies;
    // A new message in the same session keeps the mark, so a running ban can still show its
    // outcome; another session makes the mark stale.
    if (conversation.sessionId != m_conversation.sessionId)
        m_shown.bump();
    m_conversation = conversation;
    m_sentReplies = sentReplies;
    if (!changed)
        return;
    m_chat->setRows(displayMessages(m_conversation, m_sentReplies));
    Q_EMIT conversationChanged();
    Q_EMIT stateChanged(); // isSending follows the replies
}

bool ConversationDetailPanel::isSending() const
{
    return std::any_of(m_sentReplies.cbegin(), m_sentReplies.cend(),
                       [](const live::DJReply &r) { return r.holdsConversation(); });
}

void ConversationDetailPanel::reset()
{
    // Outcomes still on their way carry the old mark and set no notice after this. The drafts are
    // not cleared here, so typed texts survive.
    m_shown.bump();
    m_conversation = {};
    m_sentReplies.clear();
    m_chat->setRows({});
    m_errorMessage.clear();
    m_showBanDialog = false;
    m_notice.clear();
    m_bannedOpenRequests.clear();
    // A running send, ban or decline still ends; its flag clears then.
    Q_EMIT conversationChanged();
    Q_EMIT stateChanged();
}

QString ConversationDetailPanel::guestName() const
{
    return shownGuestName(m_conversation.guestName);
}

QString ConversationDetailPanel::threadCount() const
{
    return localizedCount(QStringLiteral("messages_thread_count"), m_conversation.messages.size());
}

QString ConversationDetailPanel::banDialogTitle() const
{
    return screenText(QStringLiteral("Gast sperren: ")) + shownGuestName(m_conversation.guestName);
}

QString ConversationDetailPanel::banDialogMessage() const
{
    return screenText(QStringLiteral("Gerät: ")) + shortDeviceId(deviceId());
}

QStringList ConversationDetailPanel::quickReplies() const
{
    // Read anew at each call, so nothing here has to be refreshed when the settings change.
    const AppSettings &settings = m_view.settingsInUse();
    return defaultReplyTemplates(settings.language, settings);
}

void ConversationDetailPanel::setReplyText(const QString &text)
{
    if (replyText() == text)
        return;
    // An empty text removes the entry, so the hash holds only sessions with something typed;
    // replyText() gives an empty string for a missing one.
    if (text.isEmpty())
        m_drafts.remove(m_conversation.sessionId);
    else
        m_drafts.insert(m_conversation.sessionId, text);
    Q_EMIT stateChanged();
}

void ConversationDetailPanel::setShowBanDialog(bool on)
{
    if (m_showBanDialog == on)
        return;
    m_showBanDialog = on;
    Q_EMIT stateChanged();
}

void ConversationDetailPanel::setError(const QString &text)
{
    m_errorMessage = text;
    Q_EMIT stateChanged();
}

webservice::APIClient *ConversationDetailPanel::client()
{
    return m_view.client([this](const QString &text) { setError(text); });
}

void ConversationDetailPanel::sendReply(const QString &text)
{
    if (isSending())
        return;
    const QString content = trimmedOfWhitespaceAndNewlines(text);
    if (content.isEmpty() || m_conversation.messages.isEmpty() || m_conversation.messages.last().sessionId.isEmpty())
        return;
    // A QCoro task starts at once and runs on without being awaited, so the returned task can be
    // dropped.
    runReply(content);
}

QCoro::Task<> ConversationDetailPanel::runReply(QString text)
{
    live::MessageDesk *desk = m_view.messages();
    if (m_conversation.messages.isEmpty() || !desk)
        co_return;
    // The reply goes to the event of the list the conversation is in, and
    // from here on lives in the desk: the text field is free for the next.
    live::ReplyTarget target = desk->targetOf(m_conversation.messages.last());
    target.conversation = m_conversation.sessionId;
    // The draft goes before the wait: removed afterwards, it would take along a text typed while
    // the reply was being sent.
    m_drafts.remove(m_conversation.sessionId);
    m_errorMessage.clear();
    Q_EMIT stateChanged();
    // No member is touched after this wait, so it needs no check that the panel still exists.
    co_await desk->sendReply(std::move(target), std::move(text));
}

void ConversationDetailPanel::sendReplyAgain(const QString &itemId)
{
    if (live::MessageDesk *desk = m_view.messages())
        desk->sendAgain(QUuid::fromString(itemId));
}

void ConversationDetailPanel::discardReply(const QString &itemId)
{
    if (live::MessageDesk *desk = m_view.messages())
        desk->discardReply(QUuid::fromString(itemId));
}

void ConversationDetailPanel::banGuest(bool permanent)
{
    // The dialog closes even when no ban follows.
    setShowBanDialog(false);
    if (m_isBanning || deviceId().isEmpty())
        return;
    runBan(permanent);
}

QCoro::Task<> ConversationDetailPanel::runBan(bool permanent)
{
    // The panel is a child of the view and can be destroyed during a wait, so self is checked
    // after each one before a member is used.
    QPointer<ConversationDetailPanel> self(this);
    // Copied before the first wait, as the name is below: show() may replace m_conversation
    // meanwhile.
    const QString device = deviceId();
    // The ban and its decline offer belong to the event of the list the
    // conversation is in, and only while that is the active one.
    const std::optional<QString> listed = m_view.listEventIfActive();
    if (!listed) {
        setError(m_view.refusalText());
        co_return;
    }
    const QString banEvent = *listed;
    // An empty event id becomes a ban without an event; openRequestsOfDevice() then finds no ids
    // for it.
    const std::optional<QString> eventId = banEvent.isEmpty() ? std::nullopt : std::optional<QString>(banEvent);
    // Duration and type go together: a temporary ban has 60 minutes and "temp", a permanent one no
    // duration and "permanent".
    const std::optional<qint64> duration = permanent ? std::nullopt : std::optional<qint64>(kTemporaryBanMinutes);
    const QString type = permanent ? QStringLiteral("permanent") : QStringLiteral("temp");
    // Stored as the kind of ban; the ban list words it in the language of the moment.
    const QString reason = GuestBan::messagesViewReason();
    const QString name = m_conversation.guestName.trimmed();
    const live::ReplyGeneration::Value shown = m_shown.current();
    webservice::APIClient *api = client();
    if (!api)
        co_return;
    // Set only once there is a client: set earlier, the return above would leave it on and block
    // later bans. The previous offer goes too, so a decline cannot reach the guest banned before.
    m_isBanning = true;
    m_notice.clear();
    m_bannedOpenRequests.clear();
    Q_EMIT stateChanged();
    const webservice::ApiResult<qint64> result = co_await api->createBan(device, eventId, reason, type, duration);
    if (!self)
        co_return;
    if (!result) {
        // Its answer lost, the ban may have taken effect: the ban list tells.
        std::optional<bool> listed = false;
        // The ban list is asked only when the ban may have taken effect; otherwise `listed` stays
        // false and the failure's own text is shown.
        if (result.failure().mayHaveActed())
            listed = co_await banListed(self, shown, device, eventId);
        if (!self)
            co_return;
        // Three outcomes: true goes on like a successful ban, false shows the failure, and nothing
        // (the list could not be read) shows the unsure line. Hence the comparison with true; a
        // plain test would only tell whether there is an answer.
        if (listed != std::optional(true)) {
            m_isBanning = false;
            if (m_shown.isCurrent(shown))
                m_errorMessage
                    = listed ? result.failure().localizedDescription() : webservice::ApiFailure::unsureDescription();
            Q_EMIT stateChanged();
            co_return;
        }
        if (m_shown.isCurrent(shown))
            m_errorMessage.clear();
    }
    // The guest's open requests are offered for declining with the confirmation.
    const webservice::ApiResult<QList<qint64>> open = co_await openRequestsOfDevice(*api, banEvent, device);
    if (!self)
        co_return;
    m_isBanning = false;
    if (m_shown.isCurrent(shown)) {
        m_notice = screenText(QStringLiteral("moderation_banned_notice")).arg(shownGuestName(name));
        // When the requests could not be read, the notice still confirms the ban and there is just
        // no offer.
        if (open) {
            m_bannedOpenRequests = *open;
            m_bannedOpenRequestsEvent = banEvent;
        }
    }
    Q_EMIT stateChanged();
}

QCoro::Task<std::optional<bool>> ConversationDetailPanel::banListed(QPointer<ConversationDetailPanel> self,
                                                                    live::ReplyGeneration::Value shown, QString device,
                                                                    std::optional<QString> eventId)
{
    if (m_shown.isCurrent(shown)) {
        m_errorMessage = webservice::ApiFailure::unsureDescription();
        Q_EMIT stateChanged();
    }
    webservice::APIClient *api = client();
    if (!api)
        co_return std::nullopt;
    const webservice::ApiResult<QList<GuestBan>> bans = co_await api->fetchBans();
    // The caller checks self again, so a destroyed panel is not taken for an unreadable list.
    if (!self || !bans)
        co_return std::nullopt;
    // The event must match as well: a ban of the device at another event does not show that this
    // one took effect.
    co_return std::any_of(bans->cbegin(), bans->cend(),
                          [&](const GuestBan &ban) { return ban.deviceId == device && ban.eventId == eventId; });
}

QString ConversationDetailPanel::declineOffer() const
{
    return declineOfferText(m_bannedOpenRequests.size());
}

QCoro::Task<> ConversationDetailPanel::runDecline()
{
    if (m_isDeclining || m_bannedOpenRequests.isEmpty())
        co_return;
    QPointer<ConversationDetailPanel> self(this);
    // Copied because reset() or a new ban can empty the member during the wait; the count in the
    // notice also comes from this copy.
    const QList<qint64> ids = m_bannedOpenRequests;
    const QString eventId = m_bannedOpenRequestsEvent;
    const live::ReplyGeneration::Value shown = m_shown.current();
    // Offered for the ban's event: declined only while it is the active one.
    if (const SettingsStore *settings = m_view.settings(); !settings || !live::EventTicket(*settings, eventId).stillActive()) {
        // The offer is withdrawn with the refusal; a new one needs another ban.
        m_bannedOpenRequests.clear();
        m_errorMessage = m_view.refusalText();
        Q_EMIT stateChanged();
        co_return;
    }
    webservice::APIClient *api = client();
    if (!api)
        co_return;
    m_isDeclining = true;
    m_notice.clear();
    Q_EMIT stateChanged();
    const QStringList failures = co_await declineRequests(*api, eventId, ids);
    if (!self)
        co_return;
    m_isDeclining = false;
    // The offer goes even when some declines failed. Of 3 ids with 2 failures, the error counts 2
    // and quotes the first text.
    if (m_shown.isCurrent(shown)) {
        m_bannedOpenRequests.clear();
        if (failures.isEmpty())
            m_notice = declinedNoticeText(ids.size());
        else
            m_errorMessage =
                    localizedCount(QStringLiteral("moderation_decline_failed"), failures.size()).arg(failures.first());
    }
    Q_EMIT stateChanged();
}

} // namespace jukora::messages

#include "moc_ConversationDetailPanel.cpp"
