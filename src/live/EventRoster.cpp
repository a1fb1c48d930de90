// EventRoster: the DJ's saved events, which of them the service has live, and
// the switch of the live event with its retry.

#include "live/EventRoster.h"

#include "live/AppStoreLog.h"
#include "live/EventServiceApi.h"

#include "model/IsoDateTime.h"
#include "model/LocalizedString.h"
#include "model/SettingsStore.h"

#include <QDateTime>
#include <QPointer>

namespace jukora::live {

using webservice::ApiFailure;
using webservice::ApiResult;
using webservice::ApiStatus;

EventRoster::EventRoster(EventRosterParts parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
{
    // The active event's row follows its loaded record.
    connect(&m_parts.session, &EventSession::eventChanged, this, &EventRoster::liveChanged);
    connect(&m_parts.session, &EventSession::isAuthenticatedChanged, this, &EventRoster::liveChanged);
    connect(&m_parts.settings, &SettingsStore::changed, this, &EventRoster::liveChanged);
    // Every switch's answer, whoever switched and whether or not it was superseded.
    connect(&m_parts.session, &EventSession::liveConfirmed, this, &EventRoster::noteLive);
    connect(&m_parts.session, &EventSession::liveCallSent, this, &EventRoster::callSent);
    connect(&m_parts.session, &EventSession::liveCallAnswered, this, &EventRoster::callAnswered);
    connect(this, &EventRoster::liveChanged, this, &EventRoster::followOtherLive);
}

EventRoster::~EventRoster()
{
    if (m_round)
        m_parts.scheduler.cancel(*m_round);
    for (const Scheduler::TaskId task : std::as_const(m_slowCalls))
        m_parts.scheduler.cancel(task);
}

QString EventRoster::activeEventId() const
{
    return m_parts.settings.current().activeEventId;
}

// ---- The saved events -------------------------------------------------------------------

QList<SavedEvent> EventRoster::savedEvents() const
{
    return SavedEvent::loadAll(m_parts.settings.preferences());
}

std::optional<SavedEvent> EventRoster::savedEvent(const QString &id) const
{
    const QList<SavedEvent> events = savedEvents();
    const qsizetype index = indexOfSavedEvent(events, id);
    return index < 0 ? std::nullopt : std::optional<SavedEvent>(events.at(index));
}

void EventRoster::upsert(const SavedEvent &event)
{
    SavedEvent::upsert(event, m_parts.settings.preferences());
    Q_EMIT savedEventsChanged();
}

bool EventRoster::change(const QString &id, const std::function<void(SavedEvent &)> &edit)
{
    QList<SavedEvent> events = savedEvents();
    const qsizetype index = indexOfSavedEvent(events, id);
    if (index < 0)
        return false;
    edit(events[index]);
    SavedEvent::saveAll(events, m_parts.settings.preferences());
    Q_EMIT savedEventsChanged();
    return true;
}

void EventRoster::removeLocally(const QString &id)
{
    SavedEvent::removeLocally(id, m_parts.settings.preferences());
    m_liveAtService.remove(id);
    m_unsure.remove(id);
    Q_EMIT savedEventsChanged();
    Q_EMIT liveChanged();
}

void EventRoster::forgetAll()
{
    SavedEvent::saveAll({}, m_parts.settings.preferences());
    m_liveAtService.clear();
    m_unsure.clear();
    m_undone.reset();
    Q_EMIT savedEventsChanged();
    Q_EMIT liveChanged();
}

QList<SavedEvent> EventRoster::mergeServiceList(const QList<DJOwnedEvent> &events)
{
    const QList<SavedEvent> listed = SavedEvent::mergeServerEvents(
        events, isoDateTimeText(QDateTime::currentDateTimeUtc()), m_parts.settings.preferences());
    Q_EMIT savedEventsChanged();
    return listed;
}

// ---- What the service has live -------------------------------------------------------------

QCoro::Task<std::optional<QList<SavedEvent>>> EventRoster::refresh()
{
    QPointer<EventRoster> self(this);
    const ApiResult<QList<DJOwnedEvent>> events = co_await readServiceList();
    if (!self || !events)
        co_return std::nullopt;
    co_return mergeServiceList(*events);
}

QCoro::Task<ApiResult<QList<DJOwnedEvent>>> EventRoster::readServiceList()
{
    QPointer<EventRoster> self(this);
    const ReplyGeneration::Value asked = m_liveAnswers.bump();
    m_listAsked = asked;
    ApiResult<QList<DJOwnedEvent>> events = co_await m_parts.api.fetchEvents();
    if (self && m_listAsked == asked)
        m_listAsked.reset();
    // What is live at the service: from the newest list, unless an answer
    // to a switch came after it was asked for.
    if (self && events && m_liveAnswers.isCurrent(asked))
        applyList(*events);
    co_return events;
}

void EventRoster::applyList(const QList<DJOwnedEvent> &events)
{
    const QString active = activeEventId();
    for (const DJOwnedEvent &event : events) {
        m_liveAtService.insert(event.id, event.isActive);
        if (!m_unsure.contains(event.id))
            continue;
        // A call still out stays unsure: it may yet act.
        if (!m_held.contains(event.id))
            m_unsure.remove(event.id);
        // The list tells what the call whose answer was lost did.
        const std::optional<DJEvent> &record = m_parts.session.event();
        if (event.id == active && record && record->id == event.id && record->isActive != event.isActive) {
            const bool live = event.isActive;
            m_parts.session.modifyEvent([live](DJEvent &shown) { shown.isActive = live; });
        }
        // The online call that seemed to fail went through: nothing is left to retry.
        if (event.isActive && m_undone && m_undone->event.id == event.id && m_undone->previousEventId.isEmpty())
            m_undone.reset();
        detail::logLine(QStringLiteral("the event list says %1 is %2")
                            .arg(event.id, event.isActive ? QStringLiteral("live") : QStringLiteral("offline")));
    }
    Q_EMIT liveChanged();
}

void EventRoster::callSent(const QString &id)
{
    if (m_callsOut[id]++ > 0)
        return;
    m_slowCalls.insert(id, m_parts.scheduler.schedule(kServerSlow, [this, id] {
        m_slowCalls.remove(id);
        // Its answer may never come: say so, and show what the service has now.
        detail::logLine(
            QStringLiteral("the call taking %1 online or offline has no answer yet; reading the event list").arg(id));
        m_held.insert(id);
        m_unsure.insert(id);
        Q_EMIT liveChanged();
        refreshLater();
    }));
}

void EventRoster::callAnswered(const QString &id, const ApiStatus &result)
{
    if (--m_callsOut[id] > 0)
        return;
    m_callsOut.remove(id);
    if (const std::optional<Scheduler::TaskId> clock = m_slowCalls.take(id))
        m_parts.scheduler.cancel(*clock);
    // Done: liveConfirmed follows. Failed: the list read meanwhile stands,
    // and the caller tells (an answer lost to the event's own call is unsure
    // until the next list; a switch's connect reads the event's record).
    if (m_held.remove(id) && !result && m_unsure.remove(id))
        Q_EMIT liveChanged();
}

void EventRoster::noteLive(const QString &id, bool live)
{
    if (id.isEmpty())
        return;
    m_liveAnswers.bump();
    m_liveAtService.insert(id, live);
    m_unsure.remove(id);
    Q_EMIT liveChanged();
}

void EventRoster::noteUnsure(const QString &id, const ApiStatus &result)
{
    if (id.isEmpty() || result || !ApiFailure(result.failure()).mayHaveActed())
        return;
    // A list asked for before now may be older than what the call did.
    m_liveAnswers.bump();
    m_unsure.insert(id);
    Q_EMIT liveChanged();
}

bool EventRoster::isLive(const QString &id) const
{
    // The connected event's record, once it is loaded. Until a switch's
    // connect reads the new event's record, the record is the previous
    // event's: it says nothing of this one.
    if (!id.isEmpty() && id == activeEventId() && m_parts.session.isAuthenticated()) {
        const std::optional<DJEvent> &record = m_parts.session.event();
        if (record && record->id == id)
            return record->isActive;
    }
    // Otherwise what the service last said of the event, never what a call
    // that failed was meant to do.
    return m_liveAtService.value(id, false);
}

QStringList EventRoster::otherLiveIds() const
{
    const QString active = activeEventId();
    QStringList ids;
    for (auto it = m_liveAtService.cbegin(); it != m_liveAtService.cend(); ++it) {
        if (it.value() && it.key() != active)
            ids.append(it.key());
    }
    if (ids.size() < 2)
        return ids;
    // In saved order, so the lines keep their places.
    QStringList ordered;
    for (const SavedEvent &event : savedEvents()) {
        if (ids.contains(event.id) && !ordered.contains(event.id))
            ordered.append(event.id);
    }
    for (const QString &id : std::as_const(ids)) {
        if (!ordered.contains(id))
            ordered.append(id);
    }
    return ordered;
}

QString EventRoster::notice() const
{
    platform::PreferencesStore &preferences = m_parts.settings.preferences();
    if (isUnsure(activeEventId()))
        return ApiFailure::unsureDescription(preferences);
    const QStringList others = otherLiveIds();
    if (others.isEmpty())
        return {};
    QStringList lines;
    for (const QString &id : others) {
        const std::optional<SavedEvent> event = savedEvent(id);
        lines << localizedString(QStringLiteral("event_still_live_notice"), preferences)
                     .arg(event && !event->eventName.isEmpty() ? event->eventName : id);
    }
    return lines.join(QLatin1Char('\n'));
}

// ---- Switching ---------------------------------------------------------------------------------

void EventRoster::begin()
{
    if (m_switching++ == 0)
        Q_EMIT isSwitchingChanged();
}

void EventRoster::end()
{
    if (--m_switching == 0)
        Q_EMIT isSwitchingChanged();
}

void EventRoster::refreshLater()
{
    // A list asked for since the last answer was noted tells as much.
    if (m_listAsked && m_liveAnswers.isCurrent(*m_listAsked))
        return;
    refresh();
}

void EventRoster::noteSwitchBegins(const QString &nextId)
{
    // The row of the event live so far shows what its record says now; once
    // the switch made another one active, the same holds until the service
    // confirms it offline.
    const QString active = activeEventId();
    if (!active.isEmpty() && active != nextId)
        noteLive(active, isLive(active));
}

void EventRoster::settleByList(EventSwitchOutcome &outcome) const
{
    // The offline call of the event live before failed, but a list read
    // since the switch began has it offline: that is done.
    if (!outcome.previousOffline && !outcome.previousEventId.isEmpty()
        && !m_liveAtService.value(outcome.previousEventId, true))
        outcome.previousOffline = webservice::Done {};
}

void EventRoster::noteSwitchEnded(const SavedEvent &event, const EventSwitchOutcome &outcome)
{
    if (outcome.superseded)
        return;
    // A create's offline call of the event live before goes by the screen's calls.
    if (!outcome.previousEventId.isEmpty() && outcome.previousOffline)
        noteLive(outcome.previousEventId, false);
    const bool previousLive = !outcome.previousOffline;
    if (!outcome.online || previousLive)
        m_undone = SwitchLeftUndone {event, !outcome.online, previousLive ? outcome.previousEventId : QString()};
    else
        m_undone.reset();
}

QCoro::Task<EventSwitchEnd> EventRoster::goOnline(SavedEvent event)
{
    QPointer<EventRoster> self(this);
    begin();
    m_undone.reset();
    noteSwitchBegins(event.id);
    EventSwitchEnd ended;
    if (event.id == activeEventId() && m_parts.session.isAuthenticated()) {
        // The connected event: only its online call, no connect.
        ended.outcome.online = co_await m_parts.session.setEventOnline();
        if (!self)
            co_return ended;
        noteUnsure(event.id, ended.outcome.online);
    } else {
        ended.outcome = co_await m_parts.session.setEventActive(event);
        if (!self)
            co_return ended;
        settleByList(ended.outcome);
        ended.connected = true;
    }
    noteSwitchEnded(event, ended.outcome);
    end();
    refreshLater();
    co_return ended;
}

QCoro::Task<ApiStatus> EventRoster::goOffline()
{
    QPointer<EventRoster> self(this);
    const QString eventId = activeEventId();
    begin();
    const ApiStatus result = co_await m_parts.session.setEventOffline();
    if (!self)
        co_return result;
    noteUnsure(eventId, result);
    end();
    refreshLater();
    co_return result;
}

QCoro::Task<ApiStatus> EventRoster::takeOffline(QString id)
{
    QPointer<EventRoster> self(this);
    begin();
    const ApiStatus result = co_await m_parts.session.takeEventOffline(id);
    if (!self)
        co_return result;
    noteUnsure(id, result);
    end();
    refreshLater();
    co_return result;
}

QCoro::Task<EventSwitchEnd> EventRoster::retry()
{
    QPointer<EventRoster> self(this);
    EventSwitchEnd ended;
    if (!m_undone) {
        ended.outcome.superseded = true;
        co_return ended;
    }
    const SwitchLeftUndone undone = *std::exchange(m_undone, std::nullopt);
    begin();
    EventSession &session = m_parts.session;
    // A switch begun after this one, here or elsewhere, has the last word
    // and tells its own end: the retry stops at its next answer.
    const ReplyGeneration::Value switches = session.switchesBegun();
    const auto overtaken = [&session, switches] { return session.switchesBegun() != switches; };
    // The calls that failed, in the switch's order: the event live before
    // goes offline first, then the new one online.
    EventSwitchOutcome &outcome = ended.outcome;
    outcome.previousEventId = undone.previousEventId;
    if (!undone.previousEventId.isEmpty()) {
        outcome.previousOffline = co_await session.takeEventOffline(undone.previousEventId);
        if (!self)
            co_return ended;
    }
    bool superseded = overtaken();
    if (!superseded && undone.online) {
        if (undone.event.id == activeEventId() && session.isAuthenticated()) {
            outcome.online = co_await session.setEventOnline();
            if (!self)
                co_return ended;
            superseded = overtaken();
            noteUnsure(undone.event.id, outcome.online);
        } else {
            const EventSwitchOutcome again = co_await session.setEventActive(undone.event);
            if (!self)
                co_return ended;
            superseded = again.superseded;
            outcome.online = again.online;
            // The event active until now went offline in the switch: when the
            // retry's own offline call went well, that one is what may be live.
            if (outcome.previousOffline && !again.previousOffline) {
                outcome.previousEventId = again.previousEventId;
                outcome.previousOffline = again.previousOffline;
            }
            ended.connected = true;
        }
    }
    outcome.superseded = superseded;
    settleByList(outcome);
    noteSwitchEnded(undone.event, outcome);
    end();
    if (!superseded)
        refreshLater();
    co_return ended;
}

// ---- An event left live ----------------------------------------------------------------------------

void EventRoster::followOtherLive()
{
    const bool others = !otherLiveIds().isEmpty();
    if (others && !m_round) {
        m_round = m_parts.scheduler.schedule(kOtherLiveRound, [this] {
            m_round.reset();
            otherLiveRound();
        });
    } else if (!others && m_round) {
        m_parts.scheduler.cancel(*std::exchange(m_round, std::nullopt));
    }
}

QCoro::Task<> EventRoster::otherLiveRound()
{
    QPointer<EventRoster> self(this);
    // The list first: an event the service has offline by now is left alone.
    co_await refresh();
    if (!self)
        co_return;
    const QStringList ids = otherLiveIds();
    for (const QString &id : ids) {
        const ApiResult<QList<MusicRequest>> requests = co_await m_parts.api.fetchRequests(id);
        if (!self)
            co_return;
        const ApiResult<QList<GuestMessage>> messages = co_await m_parts.api.fetchMessages(id);
        if (!self)
            co_return;
        // Only while it is still another event than the active one.
        if (id == activeEventId() || !requests || !messages)
            continue;
        const std::optional<SavedEvent> saved = savedEvent(id);
        Q_EMIT otherEventLists(id, saved ? saved->eventName : id, *requests, *messages);
    }
    followOtherLive();
}

} // namespace jukora::live

#include "moc_EventRoster.cpp"
