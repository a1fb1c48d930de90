#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "live/Scheduler.h"

#include <chrono>
#include <optional>

namespace jukora::platform {
class OwnFileWriter;
class PreferencesStore;
} // namespace jukora::platform

namespace jukora::live {

// The records of one kind (an event's requests, or its messages) that the
// console has already been handed, kept per event in a file of its own
// ("<prefix><event id>.json" in the folder "seen" beside the preferences
// file) so that a restart brings none of them back as news. The service
// always sends an event's whole list, so what is kept is the ids of the
// latest list: an id no longer listed is forgotten, and at most kMaxStored
// ids are kept, the highest ones.
//
// The files are written by the writer's own thread, so the application's
// thread never waits for the disk. A busy evening's pushes are handed to it
// at most once per kWriteDelay: the record is handed when the delay ends,
// when another event's record is taken up, and as the object goes (the
// application's quit, whose writer then waits until it is on disk), so
// nothing seen is lost. A record kept in the preferences by an earlier
// version moves to its file when its event is first taken up.
class SeenIds {
public:
    static constexpr qsizetype kMaxStored = 5000;
    static constexpr std::chrono::seconds kWriteDelay {3};
    static constexpr auto kFolder = "seen";

    // `writer` and `scheduler` (which times the gathered writes) outlive this object.
    SeenIds(platform::PreferencesStore &preferences, platform::OwnFileWriter &writer, Scheduler &scheduler,
            QString keyPrefix);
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
    // Hands the record to the writer now when a change of it is waiting.
    void flush();
    // The file of an event's record.
    QString fileOf(const QString &eventId) const;

private:
    // Holds the event's record (read from its file when another event's was
    // held); false when it has none.
    bool hold(const QString &eventId);
    // The event's record as written or handed to the writer; none when it has none.
    std::optional<QSet<qint64>> stored(const QString &eventId);
    void keep(const QList<qint64> &ids);
    // Hands the waiting record to the writer.
    void handOver();

    platform::PreferencesStore &m_preferences;
    platform::OwnFileWriter &m_writer;
    Scheduler &m_scheduler;
    const QString m_keyPrefix;
    const QString m_folder;
    std::optional<QString> m_eventId; // the event m_ids are of; none before the first call
    bool m_recorded = false;          // the event has a record (in memory or stored)
    QSet<qint64> m_ids;
    QList<qint64> m_unwritten;                  // the sorted record waiting to be handed to the writer
    std::optional<Scheduler::TaskId> m_writeAt; // the waiting hand-over's turn
};

} // namespace jukora::live
