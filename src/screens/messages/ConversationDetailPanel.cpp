#include "ConversationDetailPanel.h"

#include "model/LocalizedString.h"

#include "BannedGuestRequests.h"

#include "MessagesView.h"

#include "model/ReplyTemplates.h"
#include "webservice/APIClient.h"

namespace jukora::messages {

ConversationDetailPanel::ConversationDetailPanel(MessagesView &view)
    : QObject(&view)
    , m_view(view)
    , m_chat(new ChatListModel(this))
{
}

void ConversationDetailPanel::show(const Conversation &conversation, const QList<DJSentReply> &sentReplies)
{
    const bool changed = !(conversation == m_conversation) || sentReplies != m_sentReplies;
    if (conversation.sessionId != m_conversation.sessionId)
        m_shown.bump();
    m_conversation = conversation;
    m_sentReplies = sentReplies;
    if (!changed)
        return;
    m_chat->setRows(displayMessages(m_conversation, m_sentReplies));
    emit conversationChanged();
}

void ConversationDetailPanel::reset()
{
    m_shown.bump();
    m_conversation = {};
    m_sentReplies.clear();
    m_chat->setRows({});
    m_replyText.clear();
    m_errorMessage.clear();
    m_showBanDialog = false;
    m_notice.clear();
    m_bannedOpenRequests.clear();
    // A running send, ban or decline still ends; its flag clears then.
    emit conversationChanged();
    emit stateChanged();
}

QString ConversationDetailPanel::guestName() const
{
    return m_conversation.guestName.isEmpty() ? screenText(QStringLiteral("Gast")) : m_conversation.guestName;
}

QString ConversationDetailPanel::threadCount() const
{
    return localizedCount(QStringLiteral("messages_thread_count"), m_conversation.messages.size());
}

QString ConversationDetailPanel::banDialogTitle() const
{
    const QString name = m_conversation.guestName.isEmpty() ? screenText(QStringLiteral("Unbekannt")) : m_conversation.guestName;
    return screenText(QStringLiteral("Gast sperren: ")) + name;
}

QString ConversationDetailPanel::banDialogMessage() const
{
    return screenText(QStringLiteral("Gerät: ")) + shortDeviceId(deviceId());
}

QStringList ConversationDetailPanel::quickReplies() const
{
    const AppSettings &settings = m_view.settingsInUse();
    return defaultReplyTemplates(settings.language, settings);
}

void ConversationDetailPanel::setReplyText(const QString &text)
{
    if (m_replyText == text)
        return;
    m_replyText = text;
    emit stateChanged();
}

void ConversationDetailPanel::setShowBanDialog(bool on)
{
    if (m_showBanDialog == on)
        return;
    m_showBanDialog = on;
    emit stateChanged();
}

void ConversationDetailPanel::setError(const QString &text)
{
    m_errorMessage = text;
    emit stateChanged();
}

void ConversationDetailPanel::sendReply(const QString &text)
{
    if (m_isSending)
        return;
    const QString content = trimmedOfWhitespaceAndNewlines(text);
    if (content.isEmpty() || m_conversation.messages.isEmpty() || m_conversation.messages.last().sessionId.isEmpty())
        return;
    runReply(content);
}

QCoro::Task<> ConversationDetailPanel::runReply(QString text)
{
    if (m_conversation.messages.isEmpty())
        co_return;
    QPointer<ConversationDetailPanel> self(this);
    const GuestMessage target = m_conversation.messages.last();
    const QString sessionId = m_conversation.sessionId;
    // The conversation is the active event's: the reply goes there, whatever
    // is active when it is sent.
    const QString eventId = m_view.settingsInUse().activeEventId;
    const live::ReplyGeneration::Value shown = m_shown.current();
    m_isSending = true;
    m_errorMessage.clear();
    emit stateChanged();
    const webservice::ApiStatus result = co_await m_view.client().replyToMessageOf(eventId, target.id, text, target.sessionId);
    if (!self)
        co_return;
    m_isSending = false;
    // The reply belongs to its conversation; the text field and the error
    // line to whichever conversation is shown now.
    if (result)
        m_view.addSentReply(sessionId, DJSentReply {QUuid::createUuid(), text, QDateTime::currentDateTimeUtc()});
    if (m_shown.isCurrent(shown)) {
        if (result)
            m_replyText.clear();
        else
            m_errorMessage = result.failure().localizedDescription();
    }
    emit stateChanged();
}

void ConversationDetailPanel::banGuest(bool permanent)
{
    setShowBanDialog(false);
    if (m_isBanning || deviceId().isEmpty())
        return;
    runBan(permanent);
}

QCoro::Task<> ConversationDetailPanel::runBan(bool permanent)
{
    QPointer<ConversationDetailPanel> self(this);
    const QString device = deviceId();
    const QString active = m_view.settingsInUse().activeEventId;
    const std::optional<QString> eventId = active.isEmpty() ? std::nullopt : std::optional<QString>(active);
    const std::optional<qint64> duration = permanent ? std::nullopt : std::optional<qint64>(kTemporaryBanMinutes);
    const QString type = permanent ? QStringLiteral("permanent") : QStringLiteral("temp");
    // Stored with the ban: written in the language the DJ reads when banning.
    const QString reason = systemLocalizedString(QStringLiteral("Gesperrt aus Nachrichten-Ansicht"));
    const QString name = m_conversation.guestName.trimmed();
    const live::ReplyGeneration::Value shown = m_shown.current();
    m_isBanning = true;
    m_notice.clear();
    m_bannedOpenRequests.clear();
    emit stateChanged();
    const webservice::ApiResult<qint64> result = co_await m_view.client().createBan(device, eventId, reason, type, duration);
    if (!self)
        co_return;
    if (!result) {
        m_isBanning = false;
        if (m_shown.isCurrent(shown))
            m_errorMessage = result.failure().localizedDescription();
        emit stateChanged();
        co_return;
    }
    // The guest's open requests are offered for declining with the confirmation.
    const webservice::ApiResult<QList<qint64>> open = co_await openRequestsOfDevice(m_view.client(), active, device);
    if (!self)
        co_return;
    m_isBanning = false;
    if (m_shown.isCurrent(shown)) {
        m_notice = screenText(QStringLiteral("moderation_banned_notice"))
                       .arg(name.isEmpty() ? screenText(QStringLiteral("moderation_unknown_guest")) : name);
        if (open) {
            m_bannedOpenRequests = *open;
            m_bannedOpenRequestsEvent = active;
        }
    }
    emit stateChanged();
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
    const QList<qint64> ids = m_bannedOpenRequests;
    const QString eventId = m_bannedOpenRequestsEvent;
    const live::ReplyGeneration::Value shown = m_shown.current();
    m_isDeclining = true;
    m_notice.clear();
    emit stateChanged();
    const QStringList failures = co_await declineRequests(m_view.client(), eventId, ids);
    if (!self)
        co_return;
    m_isDeclining = false;
    if (m_shown.isCurrent(shown)) {
        m_bannedOpenRequests.clear();
        if (failures.isEmpty())
            m_notice = declinedNoticeText(ids.size());
        else
            m_errorMessage =
                    localizedCount(QStringLiteral("moderation_decline_failed"), failures.size()).arg(failures.first());
    }
    emit stateChanged();
}

} // namespace jukora::messages

#include "moc_ConversationDetailPanel.cpp"
