/*
 * Holds a cover address and lets only absolute web addresses through as the image source.
 */
#include "TrackArtworkView.h"

namespace jukora::library {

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
    // A relative text such as cover.jpg can parse as valid but has no host, so it gives the
    // placeholder.
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" ? url : QUrl();
}

} // namespace jukora::library

#include "moc_TrackArtworkView.cpp"
