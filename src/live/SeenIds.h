#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "live/Scheduler.h"

#include <chrono>
#include <optional>

namespace jukora::platform {
class PreferencesStore;
}

namespace jukora::live {

// The records of one kind (an event's requests, or its messages) that the
// console has already been handed, kept per event in the preferences
// ("<prefix><event id>") so that a restart brings none of them back as news.
// The service always sends an event's whole list, so what is kept is the ids
// of the latest list: an id no longer listed is forgotten, and at most
// kMaxStored ids are kept, the highest ones.
//
// The preferences file is written whole on every change, so a busy evening's
// pushes are written at most once per kWriteDelay: the record is written when
// the delay ends, when another event's record is taken up, and as the object
// goes (the application's quit), so nothing seen is lost.
class SeenIds {
public:
    static constexpr qsizetype kMaxStored = 5000;
    static constexpr std::chrono::seconds kWriteDelay {3};

    // `scheduler` times the gathered writes; it outlives this object.
    SeenIds(platform::PreferencesStore &preferences, Scheduler &scheduler, QString keyPrefix);
    ~SeenIds();
    SeenIds(const SeenIds &) = delete;
    SeenIds &operator=(const SeenIds &) = delete;

    // `ids` is the event's whole list as it arrived now: returns those of
    // them not seen before, and keeps the list as seen.
    QSet<qint64> see(const QString &eventId, const QList<qint64> &ids);
    // The event's list was shown without arriving as news (the connect's
    // load): an event seen before keeps its own record, one never seen takes
    // this list as what the DJ has seen of it.
    void start(const QString &eventId, const QList<qint64> &ids);
    // What is seen of the event the last call was about.
    const QSet<qint64> &ids() const { return m_ids; }
    // Writes the record now when a change of it is waiting.
    void flush();

private:
    // Holds the event's record (read from the preferences when another
    // event's was held); false when it has none.
    bool hold(const QString &eventId);
    void keep(const QList<qint64> &ids);
    QString keyOf(const QString &eventId) const { return m_keyPrefix + eventId; }

    platform::PreferencesStore &m_preferences;
    Scheduler &m_scheduler;
    const QString m_keyPrefix;
    std::optional<QString> m_eventId; // the event m_ids are of; none before the first call
    bool m_recorded = false;          // the event has a record (in memory or stored)
    QSet<qint64> m_ids;
    QList<qint64> m_unwritten;                  // the sorted record waiting to be written
    std::optional<Scheduler::TaskId> m_writeAt; // the waiting write's turn
};

} // namespace jukora::live
