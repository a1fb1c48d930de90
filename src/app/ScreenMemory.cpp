#include "app/ScreenMemory.h"

#include <QQmlEngine>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace jukora::app {

ScreenMemory::ScreenMemory(QQmlEngine &engine, live::Scheduler &clock, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_clock(clock)
{
}

ScreenMemory::~ScreenMemory()
{
    m_clock.cancel(m_pending);
}

void ScreenMemory::screenLeft()
{
    m_clock.cancel(m_pending);
    m_pending = m_clock.schedule(kSettleTime, [this] {
        m_pending = 0;
        release();
    });
}

void ScreenMemory::release()
{
    m_clock.cancel(m_pending);
    m_pending = 0;
    // The left screen's script objects hold its components; once they are
    // collected, components no object uses are dropped (a later visit loads
    // them again from the compiled cache in the binary).
    m_engine.collectGarbage();
    m_engine.trimComponentCache();
#ifdef __GLIBC__
    // The screen's items, models and images were freed into the allocator's
    // arenas (the main thread's and those of the threads that loaded them),
    // which keep the freed pages resident unless asked to give them back.
    malloc_trim(0);
#endif
    ++m_releases;
}

} // namespace jukora::app

#include "moc_ScreenMemory.cpp"
