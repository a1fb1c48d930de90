/*
 * Holds the state behind the small QML views of the library screens. Setters that receive the
 * value already held return without a signal, so bindings are not woken for nothing. The banner
 * runs its enrichment at most once to the end, the cover turns text into an address that may be
 * loaded, and the name check looks at a trimmed copy and leaves the typed name alone.
 */
#include "LibraryWidgets.h"

#include "LibraryCalls.h"
#include "LibraryFormats.h"
#include "model/TextTrim.h"

#include "model/LocalizedString.h"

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
    // The banner can be destroyed while the enrichment runs, so its members are touched after the
    // wait only if this pointer still holds.
    QPointer<StreamingEnrichmentBanner> self(this);
    m_isEnriching = true;
    Q_EMIT changed();
    LocalSources &sources = m_sources ? *m_sources : applicationLocalSources();
    co_await sources.enrichAllLibraries();
    if (!self)
        co_return;
    m_isEnriching = false;
    m_enrichingDone = true;
    Q_EMIT changed();
}

void TrackArtworkView::setArtworkUrl(const QString &url)
{
    if (m_artworkUrl == url)
        return;
    m_artworkUrl = url;
    Q_EMIT changed();
}

QUrl TrackArtworkView::loadableUrl(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" ? url : QUrl();
}

void NameSheetBase::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

bool NameSheetBase::canConfirm() const
{
    return !trimmedOfSpacesAndTabs(m_name).isEmpty();
}

} // namespace jukora::library

#include "moc_LibraryWidgets.cpp"
