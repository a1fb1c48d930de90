/*
 * Gives QML a fixed track list as title and artist rows in the list's order, with a count line
 * taken from the same list.
 */
#include "AppleMusicNotFoundSheet.h"

#include "model/LocalizedString.h"

#include <QVariantMap>

namespace jukora::matchscreens {

// Takes the list by value and moves it into a const member, which is what lets the properties be
// constant.
AppleMusicNotFoundSheet::AppleMusicNotFoundSheet(QList<matching::AppleMusicNotFound> tracks, QObject *parent)
    : QObject(parent)
    , m_tracks(std::move(tracks))
{
}

QVariantList AppleMusicNotFoundSheet::trackItems() const
{
    QVariantList items;
    items.reserve(m_tracks.size());
    for (const matching::AppleMusicNotFound &track : m_tracks)
        items.append(QVariantMap {{QStringLiteral("title"), track.title}, {QStringLiteral("artist"), track.artist}});
    return items;
}

QString AppleMusicNotFoundSheet::countLine() const
{
    return localizedCount(QStringLiteral("applemusic_not_found_count"), m_tracks.size());
}

} // namespace jukora::matchscreens

#include "moc_AppleMusicNotFoundSheet.cpp"
