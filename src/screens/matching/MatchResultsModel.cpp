/*
 * Presents a match session's results as list rows and keeps running totals for the tiles.
 * setSession ties the session's signals to onAppended, onReplaced and a full reset, which keep
 * three things in step: the row count, one byte per row and the totals. The row data itself stays
 * in the session, and data() reads it through resultAt() when a view asks. countsChanged goes out
 * after the reset, insertion or row change is done, so its listeners meet finished totals.
 */
#include "MatchResultsModel.h"

#include <QVariantMap>

namespace jukora::matchscreens {

// Packs a row into one byte: the status kind in the low seven bits, the confirmed track as bit
// 0x80. Counts::add takes it apart with the same two masks, so the kind values must stay below
// 128.
quint8 MatchResultsModel::countedAs(const PlaylistMatchResult &result)
{
    return quint8(result.status.kind()) | (result.confirmedTrack ? 0x80 : 0);
}

// The sign is 1 to count a row and -1 to take it out again. Kind and confirmation are counted
// apart, so an exact match with a confirmed track raises both exact and confirmed.
void MatchResultsModel::Counts::add(quint8 countedAs, int sign)
{
    switch (MatchStatus::Kind(countedAs & 0x7F)) {
    case MatchStatus::Kind::exactMatch:
        exact += sign;
        break;
    case MatchStatus::Kind::fuzzyMatch:
        fuzzy += sign;
        break;
    case MatchStatus::Kind::multipleMatches:
        multiple += sign;
        break;
    case MatchStatus::Kind::notFound:
        notFound += sign;
        break;
    }
    if (countedAs & 0x80)
        confirmed += sign;
}

MatchResultsModel::MatchResultsModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void MatchResultsModel::setSession(PlaylistImportSession *session)
{
    // Drops the old session's signals first; otherwise its batches would still land among the rows
    // of the new one. It also keeps a repeated call with the same session from connecting twice.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (session) {
        connect(session, &PlaylistImportSession::resultsAppended, this, &MatchResultsModel::onAppended);
        connect(session, &PlaylistImportSession::resultReplaced, this, &MatchResultsModel::onReplaced);
        // The QPointer is already null when destroyed() arrives, so the reset finds no session and
        // leaves an empty list.
        connect(session, &QObject::destroyed, this, &MatchResultsModel::resetFromSession);
    }
    resetFromSession();
}

void MatchResultsModel::resetFromSession()
{
    beginResetModel();
    m_counts = Counts();
    m_countedAs.clear();
    if (m_session) {
        m_countedAs.reserve(m_session->results().size());
        for (const PlaylistMatchResult &result : m_session->results())
            m_countedAs.append(countedAs(result));
    }
    m_rows = m_countedAs.size();
    for (const quint8 counted : std::as_const(m_countedAs))
        m_counts.add(counted, 1);
    endResetModel();
    Q_EMIT countsChanged();
}

void MatchResultsModel::onAppended(qsizetype first, qsizetype count)
{
    if (first != m_rows) { // not the tail we know: start over
        resetFromSession();
        return;
    }
    // The session already holds the batch here, while m_rows still has the old count that rowCount
    // reports. With 10 rows and a batch of 5 this announces rows 10 to 14, and m_rows becomes 15
    // before endInsertRows.
    beginInsertRows({}, int(first), int(first + count - 1));
    const QList<PlaylistMatchResult> &results = m_session->results();
    for (qsizetype i = first; i < first + count; ++i) {
        m_countedAs.append(countedAs(results.at(i)));
        m_counts.add(m_countedAs.constLast(), 1);
    }
    m_rows = first + count;
    endInsertRows();
    Q_EMIT countsChanged();
}

void MatchResultsModel::onReplaced(qsizetype index)
{
    if (index < 0 || index >= m_rows)
        return;
    // The old byte must come out before it is overwritten. A result going from multiple matches to
    // a confirmed exact match gives multiple -1, exact +1 and confirmed +1.
    m_counts.add(m_countedAs.at(index), -1);
    m_countedAs[index] = countedAs(m_session->results().at(index));
    m_counts.add(m_countedAs.at(index), 1);
    const QModelIndex changed = this->index(int(index));
    Q_EMIT dataChanged(changed, changed);
    Q_EMIT countsChanged();
}

int MatchResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows);
}

// The pointer leads into the session's own list: use it at once and do not keep it across an
// append or a replacement. Null for a row outside the list or without a session.
const PlaylistMatchResult *MatchResultsModel::resultAt(int row) const
{
    if (!m_session || row < 0 || row >= m_rows)
        return nullptr;
    return &m_session->results().at(row);
}

QVariant MatchResultsModel::data(const QModelIndex &index, int role) const
{
    const PlaylistMatchResult *result = resultAt(index.row());
    if (!result || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const MatchStatus &status = result->status;
    const RekordboxTrack *matched = status.track();
    switch (role) {
    case ResultIdRole:
        return result->id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case TitleRole:
        return result->spotifyTrack.title;
    case ArtistRole:
        return result->spotifyTrack.artist;
    case DurationTextRole:
        return formatMinutesSeconds(double(result->spotifyTrack.durationMs) / 1000.0);
    case StatusRole:
        switch (status.kind()) {
        case MatchStatus::Kind::exactMatch:
            return QStringLiteral("exact");
        case MatchStatus::Kind::fuzzyMatch:
            return QStringLiteral("fuzzy");
        case MatchStatus::Kind::multipleMatches:
            return QStringLiteral("multiple");
        case MatchStatus::Kind::notFound:
            return QStringLiteral("notFound");
        }
        return {};
    case MatchTitleRole:
        return matched ? matched->title : QString();
    case MatchDetailRole:
        return matched ? libraryTrackDetail(*matched) : QString();
    case BadgeTextRole:
        if (status.kind() == MatchStatus::Kind::exactMatch)
            return QStringLiteral("ISRC");
        if (status.kind() == MatchStatus::Kind::fuzzyMatch)
            return wholePercent(status.score());
        return QString();
    case CandidatesRole: {
        QVariantList candidates;
        for (const ScoredMatch &candidate : status.candidates())
            candidates.append(QVariantMap {{QStringLiteral("id"), candidate.id.toString(QUuid::WithoutBraces)},
                                           {QStringLiteral("label"), candidateLabel(candidate)}});
        return candidates;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> MatchResultsModel::roleNames() const
{
    return {{ResultIdRole, "resultId"},     {TitleRole, "title"},           {ArtistRole, "artist"},
            {DurationTextRole, "durationText"}, {StatusRole, "status"},      {MatchTitleRole, "matchTitle"},
            {MatchDetailRole, "matchDetail"}, {BadgeTextRole, "badgeText"}, {CandidatesRole, "candidates"}};
}

} // namespace jukora::matchscreens

#include "moc_MatchResultsModel.cpp"
