#include "app/ScreenMemory.h"

#include <algorithm>

#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <sys/mman.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifndef MADV_PAGEOUT
#define MADV_PAGEOUT 21
#endif

namespace jukora::app {

namespace {

// The web engine's library: its code and constants, 150 MB mapped, some
// 57 MB of it resident from the first web view on.
constexpr char kWebEngineLibrary[] = "libQt6WebEngineCore.so";

bool showsWebView(const QQuickItem *item)
{
    if (item->inherits("QQuickWebEngineView"))
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.cbegin(), children.cend(), showsWebView);
}

bool anyWebViewShown()
{
    const QWindowList windows = QGuiApplication::allWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [](QWindow *window) {
        const auto *quick = qobject_cast<QQuickWindow *>(window);
        return quick && quick->contentItem() && showsWebView(quick->contentItem());
    });
}

} // namespace

qint64 ScreenMemory::pageOutFileMappings(const QByteArray &pathPart)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (pathPart.isEmpty() || !maps.open(QIODevice::ReadOnly))
        return 0;
    qint64 advised = 0;
    // "start-end perms offset dev inode path"; written mappings (data,
    // relocations) hold the process's own pages and are left alone.
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || !fields.at(5).contains(pathPart) || fields.at(1).contains('w'))
            continue;
        const QList<QByteArray> range = fields.at(0).split('-');
        bool startOk = false, endOk = false;
        const quintptr start = range.value(0).toULongLong(&startOk, 16);
        const quintptr end = range.value(1).toULongLong(&endOk, 16);
        if (!startOk || !endOk || end <= start)
            continue;
        if (::madvise(reinterpret_cast<void *>(start), end - start, MADV_PAGEOUT) == 0)
            advised += qint64(end - start);
    }
    return advised;
}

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
    // The web engine cannot be stopped inside the process: from its first
    // view on, its code stays resident while it idles. With no web view
    // shown, those pages go back to the system until a preview shows again.
    m_webEnginePagedOut = anyWebViewShown() ? 0 : pageOutFileMappings(kWebEngineLibrary);
    ++m_releases;
}

} // namespace jukora::app

#include "moc_ScreenMemory.cpp"
