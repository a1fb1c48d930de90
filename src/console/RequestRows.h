#pragma once

// What every request row shows besides the request itself, worked out for a
// whole list at once, and the list model the layouts draw rows from.

#include "model/MusicRequest.h"
#include "model/Track.h"
#include "ui/RowListModel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora::console {

// The local file path of a library track by id: the first track with the id
// decides, as RequestDesk::localFilePath does. Paths are resolved on first use
// and kept until the tracks change.
class TrackPathIndex {
public:
    TrackPathIndex() = default;
    explicit TrackPathIndex(const QList<Track> &tracks);

    std::optional<QString> pathOf(qint64 trackId) const;

private:
    QList<Track> m_tracks;
    QHash<qint64, qsizetype> m_firstIndex;
    mutable QHash<qint64, std::optional<QString>> m_resolved;
};

// How often each track id occurs in a request list.
QHash<qint64, qsizetype> trackIdCounts(const QList<MusicRequest> &requests);

// One row's derived fields.
struct RequestRowFields {
    MusicRequest request;
    bool isDuplicate = false;           // the track id occurs more than once in the whole list
    std::optional<qint64> bpm;          // the BPM mark, when there is one
    bool isHot = false;                 // 10 votes or more
    std::optional<QString> localPath;   // the library mark: the track's file path
    bool canLoadToDeck = false;         // deck buttons D1 to D4
    QString availability = QStringLiteral("unknown"); // compact rows: local, downloading, cloudOnly, unknown
    bool operator==(const RequestRowFields &) const = default;
};

// The rows of `shown`, with the duplicate mark taken over `all` (the event's
// full list). `deckReady`: the event's software is VirtualDJ and its bridge is
// connected, so a row with a local path offers the deck buttons.
QList<RequestRowFields> buildRequestRows(const QList<MusicRequest> &shown, const QList<MusicRequest> &all,
                                         const TrackPathIndex &paths, bool deckReady);

// The rows as a list model. An update with the same requests in the same order
// changes rows in place; anything else resets the model.
class RequestRowsModel : public ui::RowListModel<RequestRowFields, qint64> {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        RequestIdRole = Qt::UserRole + 1,
        RequestRole,      // the MusicRequest, for the row's actions
        TitleRole,
        ArtistRole,
        GuestNameRole,
        KeyNotationRole,
        CreatedAtRole,
        VoteCountRole,
        StatusRole,       // wire value
        HasBpmRole,
        BpmRole,
        IsHotRole,
        IsDuplicateRole,
        InLibraryRole,
        LocalPathRole,
        CanLoadToDeckRole,
        AvailabilityRole,
        RankRole,         // place from 1
        RowIndexRole,     // place from 0
        TimeTextRole,     // the time of day the request came, as the DJ reads it
    };

    explicit RequestRowsModel(QObject *parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant rowData(const RequestRowFields &row, int rowIndex, int role) const override;
    qint64 rowKey(const RequestRowFields &row) const override { return row.request.id; }
    bool rowsShowTheirPlace() const override { return true; } // rank and row index
};

} // namespace jukora::console
