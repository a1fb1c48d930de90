#pragma once

#include "live/ActionGuard.h"
#include "live/EventSession.h"
#include "live/Scheduler.h"

#include "webservice/ApiResult.h"

#include "model/DJEvent.h"
#include "model/Envelopes.h"
#include "model/MusicRequest.h"
#include "model/SavedEvent.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace jukora {
class SettingsStore;
}

namespace jukora::live {

class EventServiceApi;

// What an EventRoster works with; each lives at least as long as it.
struct EventRosterParts {
    EventServiceApi &api;    // the DJ's event list, the switches' calls, a live event's lists
    SettingsStore &settings; // the saved events live in its preferences
    EventSession &session;   // the active event: its record, its switches
    Scheduler &scheduler;    // the rounds over an event left live
};

// What a switch (or a go online of the active event) left undone, which
// retry() makes again: the event to take online and whether its online call
// failed, and the event active before it when its offline call failed.
struct SwitchLeftUndone {
    SavedEvent event;
    bool online = false;
    QString previousEventId;
};

// How a switch, a go online or a retry ended: the service's answers, and
// whether it connected anew (a connect's error then tells too).
struct EventSwitchEnd {
    EventSwitchOutcome outcome;
    bool connected = false;
};

// The DJ's events, one owner for the whole program: the saved events (the
// stored list, merged with the service's), which of them the service has
// live as it last said, and the switch of the live event with its retry. A
// switch or a retry the DJ started runs to its end here, whatever screen
// shows; the events screen shows and asks. While an event other than the
// active one is still live at the service (its offline call was refused),
// its guests' request and message lists are read every kOtherLiveRound and
// handed on (otherEventLists) until the service has it offline.
class EventRoster : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The live store owns the DJ's events.")
    // A switch, go online, go offline or retry runs.
    Q_PROPERTY(bool isSwitching READ isSwitching NOTIFY isSwitchingChanged)
    // The line the sidebar and the compact window show beside the active
    // event: an outcome not known yet, or another event still live. Empty
    // when there is nothing to say.
    Q_PROPERTY(QString notice READ notice NOTIFY liveChanged)

public:
    // How often an event left live has its lists read.
    static constexpr std::chrono::seconds kOtherLiveRound {15};

    explicit EventRoster(EventRosterParts parts, QObject *parent = nullptr);
    ~EventRoster() override;

    // ---- The saved events ---------------------------------------------------------

    // The stored list in stored order.
    QList<SavedEvent> savedEvents() const;
    // The first saved event with this id.
    std::optional<SavedEvent> savedEvent(const QString &id) const;
    // Replaces the entry with the event's id as a whole, or appends it.
    void upsert(const SavedEvent &event);
    // Changes the first entry with this id in place; false when none has it.
    bool change(const QString &id, const std::function<void(SavedEvent &)> &edit);
    // Deletes the event on this computer only; the service's list does not bring it back.
    void removeLocally(const QString &id);
    // Forgets every saved event (another service is chosen).
    void forgetAll();
    // Merges the service's list into the saved events (stored at once);
    // the stored entries the service lists, in stored order.
    QList<SavedEvent> mergeServiceList(const QList<DJOwnedEvent> &events);

    // ---- What the service has live ---------------------------------------------------

    // Reads the service's list of the DJ's events: merged into the saved
    // ones, and what it says is live noted (unless an answer to a switch
    // came after it was asked for). The entries it lists; none when it failed.
    QCoro::Task<std::optional<QList<SavedEvent>>> refresh();
    // Reads the service's list of the DJ's events and notes what it says is
    // live, as refresh() does, without merging it (the start-up merges it).
    QCoro::Task<webservice::ApiResult<QList<DJOwnedEvent>>> readServiceList();
    // The event shows live: the active event's loaded record says so, or the
    // service last said so of it.
    bool isLive(const QString &id) const;
    // The event's own online or offline call got no answer, or has been out
    // longer than kServerSlow: what it did is unsure until it answers or the
    // service's next list tells. Meanwhile the event shows what that list says.
    bool isUnsure(const QString &id) const { return m_unsure.contains(id); }
    // The events other than the active one that show live, in saved order.
    QStringList otherLiveIds() const;
    QString notice() const;

    // ---- Switching -------------------------------------------------------------------

    // Takes the event online: the connected event by its online call alone,
    // another by a switch (the active one's offline call first). Of
    // overlapping switches only the newest tells (the others end superseded).
    QCoro::Task<EventSwitchEnd> goOnline(SavedEvent event);
    // The active event's offline call.
    QCoro::Task<webservice::ApiStatus> goOffline();
    // Takes a listed event other than the active one offline.
    QCoro::Task<webservice::ApiStatus> takeOffline(QString id);
    // What the last switch left undone; none once it went through.
    const std::optional<SwitchLeftUndone> &leftUndone() const { return m_undone; }
    // Makes every call the last switch left undone again, in the switch's
    // order; a switch begun meanwhile overtakes it (it ends superseded).
    QCoro::Task<EventSwitchEnd> retry();
    // Before a switch made elsewhere (a create that switches to its event)
    // to `nextId`: the event active so far keeps showing what its record
    // says until the service confirms it offline.
    void noteSwitchBegins(const QString &nextId);
    // A switch made elsewhere ended so.
    void noteSwitchEnded(const SavedEvent &event, const EventSwitchOutcome &outcome);
    bool isSwitching() const { return m_switching > 0; }

Q_SIGNALS:
    void savedEventsChanged();
    // What shows live (or unsure) may have changed.
    void liveChanged();
    void isSwitchingChanged();
    // A round read the lists of an event live beside the active one.
    void otherEventLists(const QString &eventId, const QString &eventName, const QList<jukora::MusicRequest> &requests,
                         const QList<jukora::GuestMessage> &messages);

private:
    QString activeEventId() const;
    // The service said (or confirmed by a call) that the event is live or not.
    void noteLive(const QString &id, bool live);
    // A call of the event's own got no answer: unsure until the next list.
    void noteUnsure(const QString &id, const webservice::ApiStatus &result);
    // The list the service sent: what it has live, the active event's record too while unsure.
    void applyList(const QList<DJOwnedEvent> &events);
    // A switch's offline call that failed, of an event a list read since
    // has offline, is taken as done.
    void settleByList(EventSwitchOutcome &outcome) const;
    // An online or offline call of the event went out: once it has been out
    // kServerSlow, its outcome is unsure and the service's list is read.
    void callSent(const QString &id);
    // It answered: done (liveConfirmed tells) or failed (the list read
    // meanwhile stands; the caller tells the rest).
    void callAnswered(const QString &id, const webservice::ApiStatus &result);
    void begin();
    void end();
    // Refreshes the list after an action, unawaited.
    void refreshLater();
    // Starts or stops the rounds over events left live.
    void followOtherLive();
    QCoro::Task<> otherLiveRound();

    EventRosterParts m_parts;
    int m_switching = 0;
    std::optional<SwitchLeftUndone> m_undone;
    // Whether the service has each event live, as it last said: its list, or
    // an answer to a switch. The active event's row follows its record.
    QHash<QString, bool> m_liveAtService;
    // The events whose own call got no answer, until a list tells.
    QSet<QString> m_unsure;
    // The online and offline calls out, per event; the clock of the first
    // one out; the events whose call has been out longer than kServerSlow
    // (unsure while it is out, whatever a list says).
    QHash<QString, int> m_callsOut;
    QHash<QString, Scheduler::TaskId> m_slowCalls;
    QSet<QString> m_held;
    // Bumped by each list asked for and each answer noted, so that an older
    // list never overwrites a newer answer.
    ReplyGeneration m_liveAnswers;
    // The list asked for last, while it has not come.
    std::optional<ReplyGeneration::Value> m_listAsked;
    std::optional<Scheduler::TaskId> m_round;
};

} // namespace jukora::live
