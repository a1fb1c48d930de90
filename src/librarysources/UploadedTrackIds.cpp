#include "UploadedTrackIds.h"

#include <QHash>
#include <QPair>

namespace jukora::librarysources {

namespace {

QString composedText(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

using Key = QPair<QString, QString>;
constexpr qint64 kNotFound = -1;

// Gives each wanted key the id of the first fetched track that has it. The
// fetched list is walked once, in order, and only until every key has its
// track: the few uploaded records are indexed, not the whole event.
void findFirst(QHash<Key, qint64> &wanted, const QList<Track> &fetched, Key (*keyOf)(const Track &, bool), bool sameSource)
{
    qsizetype open = wanted.size();
    for (auto track = fetched.cbegin(); open > 0 && track != fetched.cend(); ++track) {
        const auto slot = wanted.find(keyOf(*track, sameSource));
        if (slot != wanted.end() && *slot == kNotFound) {
            *slot = track->id;
            --open;
        }
    }
}

Key sourceIdKey(const Track &track, bool sameSource)
{
    return qMakePair(sameSource ? composedText(track.source) : QString(), composedText(track.sourceId));
}

Key titleArtistKey(const Track &track, bool)
{
    return qMakePair(composedText(track.title), composedText(track.artist));
}

} // namespace

QList<qint64> uploadedTrackIds(const QList<TrackInput> &uploaded, const QList<Track> &fetched, SourceIdMatch match)
{
    const bool sameSource = match == SourceIdMatch::sameSource;
    QList<std::optional<Key>> sourceKeys;
    sourceKeys.reserve(uploaded.size());
    QHash<Key, qint64> bySourceId;
    for (const TrackInput &record : uploaded) {
        std::optional<Key> key;
        if (record.sourceId && !record.sourceId->isEmpty()) {
            key = qMakePair(sameSource ? composedText(record.source.value_or(QString())) : QString(), composedText(*record.sourceId));
            bySourceId.insert(*key, kNotFound);
        }
        sourceKeys.append(std::move(key));
    }
    findFirst(bySourceId, fetched, sourceIdKey, sameSource);

    // Title and artist only for the records their source id did not find.
    QList<std::optional<Key>> nameKeys(uploaded.size());
    QHash<Key, qint64> byTitleAndArtist;
    for (qsizetype i = 0; i < uploaded.size(); ++i) {
        if (sourceKeys[i] && bySourceId.value(*sourceKeys[i]) != kNotFound)
            continue;
        nameKeys[i] = qMakePair(composedText(uploaded[i].title), composedText(uploaded[i].artist));
        byTitleAndArtist.insert(*nameKeys[i], kNotFound);
    }
    findFirst(byTitleAndArtist, fetched, titleArtistKey, sameSource);

    QList<qint64> ids;
    ids.reserve(uploaded.size());
    for (qsizetype i = 0; i < uploaded.size(); ++i) {
        const qint64 id = nameKeys[i] ? byTitleAndArtist.value(*nameKeys[i]) : bySourceId.value(*sourceKeys[i]);
        if (id != kNotFound)
            ids.append(id);
    }
    return ids;
}

} // namespace jukora::librarysources
