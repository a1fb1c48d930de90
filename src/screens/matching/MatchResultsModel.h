#pragma once

// The results of a match session as list rows. Rows follow the session as the
// run appends results (a batch is one insertion at the end) and as the DJ
// settles a version (one row changes); the counts of the tiles are kept as
// results arrive and change, so neither costs a pass over the whole list.

#include "MatchRules.h"

#include "model/PlaylistImportSession.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace jukora::matchscreens {

class MatchResultsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qint64 autoCount READ autoCount NOTIFY countsChanged)
    Q_PROPERTY(qint64 reviewCount READ reviewCount NOTIFY countsChanged)
    Q_PROPERTY(qint64 missingCount READ missingCount NOTIFY countsChanged)
    Q_PROPERTY(qint64 confirmedCount READ confirmedCount NOTIFY countsChanged)

public:
    enum Role {
        ResultIdRole = Qt::UserRole + 1,
        TitleRole,
        ArtistRole,
        DurationTextRole,
        StatusRole, // "exact", "fuzzy", "multiple", "notFound"
        MatchTitleRole,
        MatchDetailRole,
        BadgeTextRole,
        CandidatesRole, // [{id, label}] of a result with several candidates
    };

    explicit MatchResultsModel(QObject *parent = nullptr);

    // Follows this session from now on (nothing: no rows).
    void setSession(PlaylistImportSession *session);
    PlaylistImportSession *session() const { return m_session; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    qint64 autoCount() const { return m_counts.exact + m_counts.fuzzy; }
    qint64 reviewCount() const { return m_counts.multiple; }
    qint64 missingCount() const { return m_counts.notFound; }
    qint64 confirmedCount() const { return m_counts.confirmed; }

    const PlaylistMatchResult *resultAt(int row) const;

Q_SIGNALS:
    void countsChanged();

private:
    struct Counts {
        qint64 exact = 0;
        qint64 fuzzy = 0;
        qint64 multiple = 0;
        qint64 notFound = 0;
        qint64 confirmed = 0;
        void add(quint8 countedAs, int sign);
    };
    static quint8 countedAs(const PlaylistMatchResult &result);

    void resetFromSession();
    void onAppended(qsizetype first, qsizetype count);
    void onReplaced(qsizetype index);

    QPointer<PlaylistImportSession> m_session;
    qsizetype m_rows = 0;
    Counts m_counts;
    // What each row counted as (status and whether it has a confirmed
    // track), so that a replaced row can be taken back out.
    QList<quint8> m_countedAs;
};

} // namespace jukora::matchscreens
