/*
 * Starts the enrichment of all libraries from enrich() and publishes its progress as two flags,
 * busy and done, that one shared signal announces; once done is set, a further enrich() has no
 * effect.
 */
#include "StreamingEnrichmentBanner.h"
#include "ui/HandedIn.h"

#include "LibraryCalls.h"
#include "LibraryFormats.h"

#include <QPointer>

namespace jukora::library {

void StreamingEnrichmentBanner::setTrackCount(int count)
{
    if (m_trackCount == count)
        return;
    m_trackCount = count;
    Q_EMIT changed();
}

QString StreamingEnrichmentBanner::countText() const
{
    return library::countText(QStringLiteral("%lld Streaming-Tracks erkannt"), m_trackCount);
}

void StreamingEnrichmentBanner::enrich()
{
    if (m_isEnriching || m_enrichingDone)
        return;
    runEnrichment();
}

QCoro::Task<void> StreamingEnrichmentBanner::runEnrichment()
{
    // The banner may be destroyed during the await, so this guarded pointer is checked before a
    // member is touched again.
    QPointer<StreamingEnrichmentBanner> self(this);
    LocalSources *sources = ui::handedIn(m_sources, this, "localSources");
    if (!sources)
        co_return;
    m_isEnriching = true;
    Q_EMIT changed();
    co_await sources->enrichAllLibraries();
    if (!self)
        co_return;
    m_isEnriching = false;
    m_enrichingDone = true;
    Q_EMIT changed();
}

} // namespace jukora::library

#include "moc_StreamingEnrichmentBanner.cpp"
