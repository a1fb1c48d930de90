#include "UploadedTrackIds.h"

#include <QHash>
#include <QPair>

namespace jukora::librarysources {

namespace {

QString composedText(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace

QList<qint64> uploadedTrackIds(const QList<TrackInput> &uploaded, const QList<Track> &fetched)
{
    // Filled from the back, so that of equal keys the first fetched track's
    // id is the one left.
    QHash<QString, qint64> bySourceId;
    QHash<QPair<QString, QString>, qint64> byTitleAndArtist;
    bySourceId.reserve(fetched.size());
    byTitleAndArtist.reserve(fetched.size());
    for (auto track = fetched.crbegin(); track != fetched.crend(); ++track) {
        bySourceId.insert(composedText(track->sourceId), track->id);
        byTitleAndArtist.insert(qMakePair(composedText(track->title), composedText(track->artist)), track->id);
    }

    QList<qint64> ids;
    ids.reserve(uploaded.size());
    for (const TrackInput &record : uploaded) {
        if (record.sourceId && !record.sourceId->isEmpty()) {
            const auto found = bySourceId.constFind(composedText(*record.sourceId));
            if (found != bySourceId.constEnd()) {
                ids.append(*found);
                continue;
            }
        }
        const auto found = byTitleAndArtist.constFind(qMakePair(composedText(record.title), composedText(record.artist)));
        if (found != byTitleAndArtist.constEnd())
            ids.append(*found);
    }
    return ids;
}

} // namespace jukora::librarysources
