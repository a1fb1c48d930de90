#pragma once

#include "live/ActionGuard.h"

namespace jukora::library {

// The generations of one kind of load (a `live::ReplyGeneration` bumped per
// load): a load writes its result only while it is the newest started
// (`isCurrent`), and the busy flag belongs to the newest load that began, so
// a stale load that ends neither writes nor clears the flag of a newer one. `drop()` makes every running load stale
// without starting one (the flag stays with the running one until it ends).
class LoadGate {
public:
    // A new load; `begin` it when it really starts.
    quint64 next() { return m_generation.bump(); }
    void drop() { m_generation.bump(); }
    bool isCurrent(quint64 generation) const { return m_generation.isCurrent(generation); }
    // Starts the load: it owns the busy flag from now on.
    void begin(quint64 generation)
    {
        m_busyGeneration = generation;
        m_busy = true;
    }
    // Ends the load; true when that cleared the busy flag.
    bool end(quint64 generation)
    {
        if (generation != m_busyGeneration || !m_busy)
            return false;
        m_busy = false;
        return true;
    }
    bool busy() const { return m_busy; }

private:
    live::ReplyGeneration m_generation;
    quint64 m_busyGeneration = 0;
    bool m_busy = false;
};

} // namespace jukora::library
