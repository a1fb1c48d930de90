/*
 * Drives the guest-message screen: it groups the store's messages into conversations, feeds them
 * to the list model and the detail panel, and sends deletions, templates and broadcasts to the web
 * service. The change signals of the store and the desk lead to refresh(), which regroups and
 * redraws. Deletions first check that the list shown is of the active event, then hide the
 * messages locally and send the requests; a failed one reloads the list. The requests are QCoro
 * tasks that start at once and run on after their caller returned, so they look at guarded
 * pointers before touching the view or the store again.
 */
#include "MessagesView.h"

#include "live/EventRoster.h"
#include "ui/HandedIn.h"

#include "ConversationDetailPanel.h"

#include "live/MessageStore.h"
#include "live/Scheduler.h"
#include "model/DateTimeText.h"
#include "model/LocalizedString.h"
#include "model/ReplyTemplates.h"
#include "model/SavedEvent.h"
#include "webservice/APIClient.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

#include <QCoroTimer>

namespace jukora::messages {

// Shared by every deletion task of one view: at most kPerTurn starts pass in
// one turn of the event loop; the rest wait for the next turn. Held by shared
// pointer, so tasks still running after the view went away keep it alive.
class MessagesView::StartGate {
public:
    static constexpr int kPerTurn = 4;

    // Takes the pointer by value so that the coroutine's own frame keeps the gate alive while it
    // sleeps.
    static QCoro::Task<> pass(std::shared_ptr<StartGate> gate)
    {
        // A loop, not a single check: all waiting tasks wake in the same turn. With 10 starts
        // wanted, four pass at once; in the next turn the other six wake, four pass and two find
        // the count at 4 again and sleep once more.
        while (gate->m_passed >= kPerTurn)
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // Only the first pass of a turn sees 0 and arms the reset, so there is one timer per batch
        // however many tasks pass.
        if (gate->m_passed++ == 0) {
            // Registered before the waiting tasks sleep again, so the count
            // is reset before they wake in the next turn.
            QTimer::singleShot(0, [gate] { gate->m_passed = 0; });
        }
    }

private:
    int m_passed = 0;
};

QString screenText(const QString &key)
{
    return systemLocalizedString(key);
}

// ---- MessagesView -------------------------------------------------------------------

MessagesView::MessagesView(QObject *parent)
    : QObject(parent)
    , m_list(new ConversationListModel(this))
    , m_panel(new ConversationDetailPanel(*this))
{
    // Each deletion task copies this pointer, so separate deletions count against the same limit.
    m_deleteGate = std::make_shared<StartGate>();
}

MessagesView::~MessagesView() = default;

void MessagesView::setMessageStore(live::MessageStore *messages)
{
    if (!m_messages.reset(messages))
        return;
    // Changes made to the store from this view come back through this signal too, so refresh() can
    // run in the middle of a method that calls the store and replace m_conversations there.
    m_messages.connect(&live::MessageStore::messagesChanged, &MessagesView::refresh);
    Q_EMIT messageStoreChanged();
    // The new store's present list has to be drawn by hand, as it gives no change signal just for
    // being handed in.
    refresh();
}

void MessagesView::setMessages(live::MessageDesk *desk)
{
    if (!m_desk.reset(desk))
        return;
    m_desk.connect(&live::MessageDesk::repliesChanged, &MessagesView::refresh);
    Q_EMIT messagesChanged();
    refresh();
}

// The desk's answer wins even when it is empty; the store is asked only without a desk, and the
// settings only when the store has no event either. Without a desk, a store holding event A while
// B is active gives A, which lets the callers notice the mismatch.
QString MessagesView::listEventId() const
{
    if (m_desk)
        return m_desk->listEventId();
    if (m_messages && !m_messages->eventId().isEmpty())
        return m_messages->eventId();
    return settingsInUse().activeEventId;
}

std::optional<QString> MessagesView::listEventIfActive() const
{
    const QString eventId = listEventId();
    // Without settings this refuses, rather than comparing with the defaults that settingsInUse()
    // would give.
    if (m_settings && live::EventTicket(*m_settings, eventId).stillActive())
        return eventId;
    // Each refusal leaves a log line, so this is for real attempts at an action; refresh() makes
    // the same test with the ticket directly and logs nothing.
    qInfo().noquote() << QStringLiteral("[Messages] refused: the list is of event %1, the active one is %2")
                             .arg(eventId, settingsInUse().activeEventId);
    return std::nullopt;
}

QString MessagesView::refusalText() const
{
    // Missing settings and a switched event are both refusals, but need different texts: only the
    // second is put right by the new event's list coming in.
    return ui::handedIn(m_settings.get(), this, "settings") ? live::listOfAnotherEventText() : ui::notAvailableText();
}

// Call this before an action changes anything, and use the id it returns for the whole action:
// asking listEventId() again after a wait could give another event. Success also clears the text
// of an earlier refusal.
std::optional<QString> MessagesView::listEventForAction()
{
    if (std::optional<QString> eventId = listEventIfActive()) {
        clearActionError();
        return eventId;
    }
    m_actionError = refusalText();
    Q_EMIT actionErrorChanged();
    return std::nullopt;
}

void MessagesView::clearActionError()
{
    if (m_actionError.isEmpty())
        return;
    m_actionError.clear();
    Q_EMIT actionErrorChanged();
}

QList<live::DJReply> MessagesView::repliesIn(const QString &sessionId) const
{
    return m_desk ? m_desk->repliesIn(listEventId(), sessionId) : QList<live::DJReply>();
}

void MessagesView::setSettings(SettingsStore *settings)
{
    if (!m_settings.reset(settings))
        return;
    // Both the broadcast templates and the panel's quick replies are read from the settings, so
    // one change has to announce both. It is also called once below, for the values the new
    // settings already hold.
    const auto templatesChanged = [this] {
        Q_EMIT broadcastChanged();
        Q_EMIT m_panel->quickRepliesChanged();
    };
    m_settings.connect(&SettingsStore::changed, templatesChanged);
    Q_EMIT settingsChanged();
    templatesChanged();
}

void MessagesView::setClient(webservice::APIClient *client)
{
    // A plain pointer, neither owned nor watched: the client has to outlive this view and the
    // requests still running.
    m_client = client;
}

webservice::APIClient *MessagesView::client() const
{
    return ui::handedIn(m_client, this, "client");
}

webservice::APIClient *MessagesView::client(const std::function<void(const QString &)> &show) const
{
    return ui::handedIn(m_client, this, "client", show);
}

live::Scheduler &MessagesView::scheduler()
{
    return m_scheduler.get();
}

std::optional<Conversation> MessagesView::openConversation() const
{
    // The flag decides, not an empty id, so a conversation whose session id is empty could still
    // be the open one. The result is a copy and stays valid when refresh() replaces the list.
    if (!m_hasOpen)
        return std::nullopt;
    for (const Conversation &c : m_conversations) {
        if (c.sessionId == m_openSessionId)
            return c;
    }
    return std::nullopt;
}

bool MessagesView::showsNoMessages() const
{
    return !m_messages || m_messages->messages().isEmpty();
}

qint64 MessagesView::unreadCount() const
{
    return m_messages ? m_messages->unreadCount() : 0;
}

void MessagesView::refresh()
{
    // Regrouping comes first, since the rows, the open conversation and the signals' readers all
    // look at m_conversations.
    m_conversations = m_messages ? groupConversations(m_messages->messages()) : QList<Conversation>();
    // A refusal spoke of the previous event's list: once the list shown is
    // the active event's, it no longer holds.
    if (!m_actionError.isEmpty() && m_settings && live::EventTicket(*m_settings, listEventId()).stillActive())
        clearActionError();
    refreshRows();
    // An open conversation that has left the list only empties the panel; m_hasOpen and its id
    // stay. If its messages return, as after a failed deletion, the next refresh shows it again.
    if (const std::optional<Conversation> open = openConversation())
        m_panel->show(*open, repliesIn(open->sessionId));
    else
        m_panel->reset();
    Q_EMIT listChanged();
    // The selection's properties depend on the list too: allSelected compares the selection with
    // the number of conversations.
    Q_EMIT selectionChanged();
}

// Rebuilds every row from the conversations, the selection and the open id, so it has to follow
// any change of these. It emits nothing itself; the callers send the signals.
void MessagesView::refreshRows()
{
    QList<ConversationRow::Look> rows;
    rows.reserve(m_conversations.size());
    for (const Conversation &c : std::as_const(m_conversations))
        rows.append(ConversationRow::look(c, m_selectedSessionIds.contains(c.sessionId),
                                          m_hasOpen && c.sessionId == m_openSessionId));
    m_list->setRows(std::move(rows));
}

void MessagesView::setIsSelectMode(bool on)
{
    if (m_isSelectMode == on)
        return;
    // The selected ids are left alone here; cancelSelectMode() is the way out that also empties
    // them.
    m_isSelectMode = on;
    Q_EMIT selectionChanged();
}

QString MessagesView::selectAllLabel() const
{
    // Tests the same condition as toggleSelectAll(), so the label names what a click will do.
    return screenText(allSelected() ? QStringLiteral("messages_select_none") : QStringLiteral("messages_select_all"));
}

QString MessagesView::deleteSelectedLabel() const
{
    if (m_selectedSessionIds.isEmpty())
        return screenText(QStringLiteral("messages_delete_selected_empty"));
    return screenText(QStringLiteral("messages_delete_selected_count")).arg(m_selectedSessionIds.size());
}

void MessagesView::setShowDeleteAllConfirm(bool on)
{
    // Setting true again while the question is open must not move the limit. If the newest id is
    // 40 when it opens and 41 arrives, m_deleteAllUpTo stays 40 and message 41 survives the
    // confirmation.
    if (m_showDeleteAllConfirm == on)
        return;
    m_showDeleteAllConfirm = on;
    // The question is about the list shown as it opens: its event, and its
    // newest message, past which nothing is deleted.
    m_deleteAllAskedFor = on ? std::optional<QString>(listEventId()) : std::nullopt;
    m_deleteAllUpTo = on ? newestShownMessage() : 0;
    Q_EMIT sheetsChanged();
}

QString MessagesView::deleteAllEventText() const
{
    // With several events on this computer, the DJ sees which one's messages go.
    const std::optional<SavedEvent> saved = m_roster ? m_roster->savedEvent(listEventId()) : std::nullopt;
    if (saved && !saved->eventName.trimmed().isEmpty())
        return screenText(QStringLiteral("messages_delete_all_event")).arg(saved->eventName);
    return {};
}

void MessagesView::setShowTemplateEditor(bool on)
{
    if (m_showTemplateEditor == on)
        return;
    m_showTemplateEditor = on;
    Q_EMIT sheetsChanged();
}

void MessagesView::setShowBroadcastSheet(bool on)
{
    if (m_showBroadcastSheet == on)
        return;
    m_showBroadcastSheet = on;
    // Bumped on opening and on closing alike, so a send started in one showing of the sheet finds
    // its value outdated as soon as that showing ends, even if the sheet is open again by then.
    m_broadcastSheet.bump();
    Q_EMIT sheetsChanged();
}

void MessagesView::setShowFontSizePopover(bool on)
{
    if (m_showFontSizePopover == on)
        return;
    m_showFontSizePopover = on;
    Q_EMIT sheetsChanged();
}

void MessagesView::setBroadcastText(const QString &text)
{
    if (m_broadcastText == text)
        return;
    m_broadcastText = text;
    Q_EMIT broadcastChanged();
}

QStringList MessagesView::broadcastTemplates() const
{
    const AppSettings &settings = settingsInUse();
    return templatesOffered(settings.broadcastTemplates, settings.language);
}

void MessagesView::selectConversation(const QString &sessionId)
{
    if (m_isSelectMode) {
        // remove() answers false when the id was not selected, which makes the pair of lines a
        // toggle.
        if (!m_selectedSessionIds.remove(sessionId))
            m_selectedSessionIds.insert(sessionId);
        refreshRows();
        Q_EMIT selectionChanged();
        return;
    }
    const auto it = std::find_if(m_conversations.cbegin(), m_conversations.cend(),
                                 [&](const Conversation &c) { return c.sessionId == sessionId; });
    if (it == m_conversations.cend() || !m_messages)
        return;
    // The ids are copied out before the store is touched: a refresh() run by its signal replaces
    // m_conversations, and the iterator would then point into the old list.
    QSet<qint64> ids;
    for (const GuestMessage &m : it->messages)
        ids.insert(m.id);
    // Set before markRead(), so that a refresh the store sets off already draws this conversation
    // as open.
    m_hasOpen = true;
    m_openSessionId = sessionId;
    // One change for the whole conversation; the store keeps the marks for
    // every later list of the event.
    m_messages->markRead(ids);
    // Needed even after markRead(): with every message already read there may be no change to
    // signal, yet the panel still has to open.
    refresh();
}

void MessagesView::closeConversation()
{
    m_hasOpen = false;
    m_openSessionId.clear();
    refresh();
}

void MessagesView::deleteConversation(const QString &sessionId)
{
    const auto it = std::find_if(m_conversations.cbegin(), m_conversations.cend(),
                                 [&](const Conversation &c) { return c.sessionId == sessionId; });
    if (it == m_conversations.cend() || !m_messages)
        return;
    const std::optional<QString> eventId = listEventForAction();
    if (!eventId)
        return;
    // Collected before the desk and the store are told, as either may lead to refresh() and make
    // the iterator invalid.
    QSet<qint64> ids;
    for (const GuestMessage &m : it->messages)
        ids.insert(m.id);
    if (m_desk)
        m_desk->forgetConversation(*eventId, sessionId);
    deleteMessages(*eventId, sessionId, ids);
}

namespace {

// The log's line for `count` of `of` deletions in a conversation that failed
// as `failure` did: refused, or answer lost and the outcome unsure.
void logDeletes(int count, qsizetype of, const QString &sessionId, const webservice::ApiFailure &failure)
{
    // The last two values go in with one arg() call, which fills both places in a single pass; a
    // percent sign followed by a digit in the session id is thus not taken for a place marker.
    qWarning().noquote() << QStringLiteral("[Messages] deleting %1 of %2 messages of conversation %3: %4")
                                .arg(count)
                                .arg(of)
                                .arg(sessionId, failure.outcomeLogText());
}

} // namespace

// The parameters are values because the task outlives the caller's variables; a reference would
// dangle after the first wait.
QCoro::Task<> MessagesView::deleteMessages(QString eventId, QString sessionId, QSet<qint64> ids, bool hidden)
{
    if (!m_messages || ids.isEmpty())
        co_return;
    QPointer<MessagesView> self(this);
    QPointer<live::MessageStore> messages(m_messages.get());
    webservice::APIClient *given = this->client();
    if (!given)
        co_return; // nothing is deleted (logged)
    webservice::APIClient &client = *given;
    if (!hidden)
        messages->beginDeleting(ids);

    // Requests start a few at a time (shared with every other deletion of
    // this view) with the event loop running in between, so a large selection
    // never stalls the window; the task then waits for every one.
    const std::shared_ptr<StartGate> gate = m_deleteGate;
    std::vector<std::pair<qint64, QCoro::Task<webservice::ApiStatus>>> calls;
    calls.reserve(ids.size());
    for (qint64 id : std::as_const(ids)) {
        co_await StartGate::pass(gate);
        // The request is under way once its task is stored here, so the loop further down only
        // collects answers and the requests overlap.
        calls.emplace_back(id, client.deleteMessageOf(eventId, id));
    }
    // The failures by what they mean: refused, or answer lost (it may have
    // been deleted), each counted with the last of its kind for the log.
    int refused = 0;
    int unsure = 0;
    std::optional<webservice::ApiFailure> lastRefused;
    std::optional<webservice::ApiFailure> lastUnsure;
    // Holds just the confirmed ids. Of five messages with three deleted, one refused and one
    // answer lost, it has three; the store gets all five with these three as deleted, and the log
    // gets two lines, each "1 of 5".
    QSet<qint64> deleted;
    for (auto &[id, call] : calls) {
        const webservice::ApiStatus result = co_await std::move(call);
        if (result) {
            deleted.insert(id);
        } else if (result.failure().mayHaveActed()) {
            ++unsure;
            lastUnsure = result.failure();
        } else {
            ++refused;
            lastRefused = result.failure();
        }
    }
    // Settles the marks beginDeleting() set, for every id and whatever the outcome; this is also
    // done when the view itself is gone.
    if (messages)
        messages->endDeleting(ids, deleted);
    if (!lastRefused && !lastUnsure)
        co_return;
    if (lastRefused)
        logDeletes(refused, ids.size(), sessionId, *lastRefused);
    if (lastUnsure)
        logDeletes(unsure, ids.size(), sessionId, *lastUnsure);
    // What the service kept shows again.
    if (self)
        co_await self->refetchMessages(eventId);
}

QCoro::Task<> MessagesView::refetchMessages(QString eventId)
{
    if (eventId.isEmpty())
        co_return;
    // Everything needed after the wait is fetched now, since the view may be gone when the answer
    // comes.
    QPointer<live::MessageStore> messages(m_messages.get());
    QPointer<SettingsStore> settings(m_settings.get());
    webservice::APIClient *api = client();
    if (!api)
        co_return;
    const webservice::ApiResult<QList<GuestMessage>> list = co_await api->fetchMessagesOf(eventId);
    if (!list) {
        qWarning().noquote() << QStringLiteral("[Messages] reloading the messages failed: %1").arg(list.failure().logText());
        co_return;
    }
    // The active event may have changed during the request; the answer is then dropped instead of
    // replacing the new event's list.
    if (messages && settings && live::isListOfActiveEvent(*settings, eventId))
        messages->setMessagesOf(eventId, *list);
}

void MessagesView::deleteSelectedConversations()
{
    // One change of the lists for the whole selection, then one deletion per
    // conversation. A refused deletion keeps the selection.
    const std::optional<QString> eventId = listEventForAction();
    if (!eventId)
        return;
    // Gathered completely before anything is changed, because the store's and the desk's signals
    // can replace m_conversations during the loop.
    QList<std::pair<QString, QSet<qint64>>> deletions;
    QSet<qint64> all;
    for (const Conversation &c : std::as_const(m_conversations)) {
        if (!m_selectedSessionIds.contains(c.sessionId))
            continue;
        QSet<qint64> ids;
        for (const GuestMessage &m : c.messages)
            ids.insert(m.id);
        if (ids.isEmpty())
            continue;
        all.unite(ids);
        deletions.append({c.sessionId, std::move(ids)});
    }
    if (m_messages && !all.isEmpty()) {
        m_messages->beginDeleting(all);
        for (auto &[sessionId, ids] : deletions) {
            if (m_desk)
                m_desk->forgetConversation(*eventId, sessionId);
            // Passes true as the ids were hidden together above. The tasks share the gate: with
            // three conversations of two messages each, the first two use up the turn's four
            // starts and the third begins in the next turn.
            deleteMessages(*eventId, sessionId, ids, true);
        }
    }
    // The selection ends once the deletions are started, not when they are answered; failures show
    // by the messages coming back.
    m_selectedSessionIds.clear();
    m_isSelectMode = false;
    refreshRows();
    Q_EMIT selectionChanged();
}

void MessagesView::toggleSelectAll()
{
    if (allSelected()) {
        m_selectedSessionIds.clear();
    } else {
        // Emptied first to drop ids of conversations no longer listed; allSelected() compares only
        // the counts, so leftovers would make it wrong after selecting all.
        m_selectedSessionIds.clear();
        for (const Conversation &c : std::as_const(m_conversations))
            m_selectedSessionIds.insert(c.sessionId);
    }
    refreshRows();
    Q_EMIT selectionChanged();
}

void MessagesView::cancelSelectMode()
{
    m_isSelectMode = false;
    m_selectedSessionIds.clear();
    refreshRows();
    Q_EMIT selectionChanged();
}

void MessagesView::clearAllMessages()
{
    // Takes the event and clears it in one step, so one answer to the question cannot serve a
    // second deletion.
    const std::optional<QString> asked = std::exchange(m_deleteAllAskedFor, std::nullopt);
    // Called without an open question, the limit is the newest message listed at this moment.
    const qint64 upTo = asked ? std::exchange(m_deleteAllUpTo, 0) : newestShownMessage();
    // Set directly rather than through the setter, which would also reset the values just taken; a
    // later setter call with false then finds nothing to change.
    m_showDeleteAllConfirm = false;
    Q_EMIT sheetsChanged();
    if (!m_messages)
        return;
    // The list shown is the one the DJ confirmed deleting: another event's
    // list that came in while the question was open is not.
    if (asked && *asked != listEventId()) {
        m_actionError = refusalText();
        Q_EMIT actionErrorChanged();
        return;
    }
    // The check above compares the list with the one asked about; this one compares it with the
    // active event. Both have to hold.
    const std::optional<QString> eventId = listEventForAction();
    if (!eventId)
        return;
    // A message that came after the question stays, here and at the service.
    QSet<qint64> ids;
    for (const GuestMessage &m : m_messages->messages()) {
        if (m.id <= upTo)
            ids.insert(m.id);
    }
    if (m_desk) {
        for (const Conversation &c : std::as_const(m_conversations)) {
            // One newer message keeps the whole conversation's replies. With a limit of 40, a
            // conversation of messages 38 and 41 loses 38 but keeps 41 and the replies.
            const bool stays = std::any_of(c.messages.cbegin(), c.messages.cend(),
                                           [upTo](const GuestMessage &m) { return m.id > upTo; });
            if (!stays)
                m_desk->forgetConversation(*eventId, c.sessionId);
        }
    }
    deleteAll(*eventId, ids, upTo);
}

qint64 MessagesView::newestShownMessage() const
{
    // Newest means the highest id, whatever the list's order; the delete-all limit relies on later
    // messages having higher ids.
    qint64 newest = 0;
    if (m_messages) {
        for (const GuestMessage &m : m_messages->messages())
            newest = std::max(newest, m.id);
    }
    return newest;
}

QCoro::Task<> MessagesView::deleteAll(QString eventId, QSet<qint64> ids, qint64 upTo)
{
    if (!m_messages)
        co_return;
    QPointer<MessagesView> self(this);
    QPointer<live::MessageStore> messages(m_messages.get());
    webservice::APIClient *api = client();
    if (!api)
        co_return; // nothing is deleted (logged)
    messages->beginDeleting(ids);
    // The limit goes along with the request, so the service too spares messages that arrived after
    // the question and that this list may not know yet.
    const webservice::ApiStatus result = co_await api->deleteAllMessagesOf(eventId, upTo);
    // A single request has a single outcome: either all ids count as deleted or none, and on
    // failure the reload below brings the service's real state.
    if (messages)
        messages->endDeleting(ids, result ? ids : QSet<qint64>());
    if (result)
        co_return;
    qWarning().noquote()
        << QStringLiteral("[Messages] deleting all messages: %1").arg(result.failure().outcomeLogText());
    if (self)
        co_await self->refetchMessages(eventId);
}

void MessagesView::openTemplateEditor()
{
    const AppSettings &settings = settingsInUse();
    // The editor works on copies, filled before it is shown. Closing it without saving leaves the
    // settings as they were, and the next opening overwrites the abandoned edits.
    m_editingReply = settings.replyTemplates;
    m_editingGuest = settings.guestMessageTemplates;
    m_editingBroadcast = settings.broadcastTemplates;
    setShowTemplateEditor(true);
}

void MessagesView::saveTemplates()
{
    if (!m_settings)
        return;
    const QList<ReplyTemplate> reply = m_editingReply;
    const QList<ReplyTemplate> guest = m_editingGuest;
    const QList<ReplyTemplate> broadcast = m_editingBroadcast;
    m_settings->update([&](AppSettings &s) {
        s.replyTemplates = reply;
        s.guestMessageTemplates = guest;
        s.broadcastTemplates = broadcast;
    });
    // The local save is already done, so a failed request loses nothing here.
    sendTemplates();
}

QCoro::Task<> MessagesView::sendTemplates()
{
    // The templates travel inside the event's preferences, whose PATCH
    // replaces them all: send preferences the event really has (its saved
    // record's, else the service's own), never defaults over them.
    if (!m_settings)
        co_return;
    // Read once, so that the preferences are fetched from and sent to the same event even if
    // another becomes active in between.
    const QString eventId = m_settings->current().activeEventId;
    if (eventId.isEmpty())
        co_return;
    webservice::APIClient *given = this->client();
    if (!given)
        co_return; // the templates stay local (logged)
    webservice::APIClient &client = *given;
    std::optional<EventPreferences> preferences;
    // The saved record spares a request; without a roster, a record or preferences in it, the
    // service is asked instead.
    if (const std::optional<SavedEvent> saved = m_roster ? m_roster->savedEvent(eventId) : std::nullopt;
        saved && saved->preferences)
        preferences = saved->effectivePreferences();
    if (!preferences) {
        const webservice::ApiResult<EventPreferences> fetched = co_await client.fetchPreferencesOf(eventId);
        if (!fetched) {
            qWarning().noquote() << QStringLiteral("[Messages] templates kept here only: the event's preferences could not be read: %1")
                                            .arg(fetched.failure().logText());
            co_return;
        }
        preferences = *fetched;
    }
    const webservice::ApiStatus sent = co_await client.updateTemplatePreferences(*preferences, eventId);
    if (!sent)
        qWarning().noquote() << QStringLiteral("[Messages] sending the templates failed: %1").arg(sent.failure().logText());
}

void MessagesView::openBroadcast()
{
    m_broadcastText.clear();
    m_broadcastDidSend = false;
    Q_EMIT broadcastChanged();
    setShowBroadcastSheet(true);
}

void MessagesView::submitBroadcast()
{
    const QString content = trimmedOfWhitespaceAndNewlines(m_broadcastText);
    // The second test stops a double click from sending twice; the flag stays set until the
    // sheet's delayed close has run.
    if (content.isEmpty() || m_isSendingBroadcast)
        return;
    sendBroadcast(content);
}

QCoro::Task<> MessagesView::sendBroadcast(QString content)
{
    QPointer<MessagesView> self(this);
    // Remembered before the wait and compared after it, to tell whether the sheet that started
    // this send is still the one showing.
    const live::ReplyGeneration::Value sheet = m_broadcastSheet.current();
    // To the guests of the event active when the DJ pressed send.
    const QString eventId = settingsInUse().activeEventId;
    webservice::APIClient *api = client([this](const QString &text) {
        m_broadcastError = text;
        Q_EMIT broadcastChanged();
    });
    if (!api)
        co_return;
    m_isSendingBroadcast = true;
    Q_EMIT broadcastChanged();
    const webservice::ApiStatus result = co_await api->sendBroadcastOf(eventId, content, std::nullopt);
    if (!self)
        co_return;
    // A sheet the DJ closed (and perhaps opened afresh) meanwhile shows nothing of this send.
    const bool sameSheet = m_broadcastSheet.isCurrent(sheet);
    // A failure shows its text only in its own sheet. A success whose sheet is gone just frees the
    // sending flag, without the confirmation or the delayed close.
    if (!result || !sameSheet) {
        if (!result && sameSheet)
            m_broadcastError = result.failure().localizedDescription();
        m_isSendingBroadcast = false;
        Q_EMIT broadcastChanged();
        co_return;
    }
    m_broadcastDidSend = true;
    Q_EMIT broadcastChanged();
    // The confirmation stays visible for 1200 ms, and m_isSendingBroadcast stays true meanwhile,
    // so the text cannot be sent again.
    scheduler().schedule(std::chrono::milliseconds(kBroadcastCloseDelayMs), [self, sheet] {
        if (!self)
            return;
        // Checked again because the sheet may have been closed and reopened during the delay; the
        // new one must stay open, while the flag is released either way.
        if (self->m_broadcastSheet.isCurrent(sheet))
            self->setShowBroadcastSheet(false);
        self->m_isSendingBroadcast = false;
        Q_EMIT self->broadcastChanged();
    });
}

void MessagesView::clearBroadcastError()
{
    if (m_broadcastError.isEmpty())
        return;
    m_broadcastError.clear();
    Q_EMIT broadcastChanged();
}

} // namespace jukora::messages

#include "moc_MessagesView.cpp"
