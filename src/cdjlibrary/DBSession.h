#pragma once

#include "DBMenus.h"
#include "DBMessage.h"

#include "model/CDJLinkSettings.h"

#include <QHash>
#include <QList>

#include <deque>
#include <functional>
#include <memory>

namespace jukora::cdjlink {

class CDJAnlzCache;
class CDJLibrary;

using CDJDbLogSink = std::function<void(const QString &tag, const QString &message)>;

// What every session of one database server shares: the library, the current
// settings, the analysis cache and where log lines and tag-list changes go.
// Used on the server's thread only (the library has its own lock).
struct CDJDbContext {
    std::shared_ptr<CDJLibrary> library;
    CDJLinkSettings settings;
    CDJAnlzCache *anlz = nullptr;
    CDJDbLogSink log;
    // When set, a session's lines go here with its peer's address (the link
    // log limits each peer) instead of to `log`.
    std::function<void(const QString &peer, const QString &tag, const QString &message)> peerLog;
    std::function<void(const QList<quint32> &)> onTagListChanged;
    // Artwork is sent only from files inside this folder (the track cache's artwork).
    QString artworkFolder;
    // Tags change guests' requests: only players the link has discovered may set them (none: everyone).
    std::function<bool(const QString &host)> isDiscoveredPlayer;
    CDJTitleOrder titles {menuCollator()};
    // The library's tracks in title order, kept while the library's track map stays the same.
    QMap<quint32, CDJTrack> sortedSource;
    QList<std::shared_ptr<const CDJTrack>> sortedByTitle;
    // Per track in that order: title, a space and artist, lower-cased, each
    // followed by a line break, in one text; searchStarts holds where each begins.
    QString sortedSearchText;
    QList<qsizetype> searchStarts;
    // The all-tracks menu of each (sort entry, default column) asked for, kept with sortedByTitle.
    QHash<std::pair<qint64, int>, QList<CDJMenuItem>> allTrackRows;
};

// The request handling of one database connection: turns each request into
// its reply messages and keeps the menu lists prepared for the player's
// following render requests. Knows nothing of sockets.
class CDJDbSession final {
public:
    // Lists parked under a transaction id that no render request has taken
    // yet; a player renders each list right after asking for it, so beyond
    // this many the oldest are dropped.
    static constexpr qsizetype kMaxParkedLists = 32;
    // All-tracks menus kept ready, one per order a player asked for.
    static constexpr qsizetype kMaxKeptOrders = 8;
    // One render reply at most; well below the server's queue cap per session.
    static constexpr qsizetype kMaxRenderReplyBytes = 1024 * 1024;

    CDJDbSession(int id, CDJDbContext &context, QString peer = {})
        : m_id(id), m_context(context), m_peer(std::move(peer))
    {
    }

    int id() const { return m_id; }
    // The reply messages, in order; empty for requests that get no answer.
    QList<QByteArray> dispatch(const CDJDbRequest &request);

    // The menu state, for tests.
    const QList<CDJMenuItem> &last() const { return m_last; }
    qsizetype parkedCount() const { return m_pendingByTx.size(); }

    // The menu number of a request: the second-highest byte of argument 0.
    static int menuNumber(const CDJDbRequest &request);
    // One 0x4000 message [t, n]; nothing is parked.
    static QByteArray countReply(const CDJDbRequest &request, quint16 type, quint32 count);

private:
    void logRequest(const QString &what, const CDJDbRequest &request) const;
    void log(const QString &tag, const QString &message) const;
    void storeItems(const CDJDbRequest &request, const QList<CDJMenuItem> &rows);
    QByteArray replyMenuAvailable(const CDJDbRequest &request, const QList<CDJMenuItem> &rows);
    QList<CDJMenuItem> rootItems() const;
    QList<CDJMenuItem> trackItems(const QList<quint32> &ids, qint64 sortId) const;
    const QList<std::shared_ptr<const CDJTrack>> &tracksByTitle();
    const QList<CDJMenuItem> &allTrackRows(qint64 sortId);
    QList<QByteArray> renderMenu(const CDJDbRequest &request);
    QByteArray renderRow(const CDJDbRequest &request, const CDJMenuItem &row, const QSet<quint32> &tagged) const;

    // The browsing menus.
    QByteArray allTracks(const CDJDbRequest &request);
    QByteArray playlistOrFolder(const CDJDbRequest &request);
    QByteArray tagList(const CDJDbRequest &request);
    QByteArray search(const CDJDbRequest &request);
    QByteArray sortMenu(const CDJDbRequest &request);
    QByteArray setTag(const CDJDbRequest &request);
    QByteArray listPosition(const CDJDbRequest &request);

    // The track data.
    QByteArray metadataReply(const CDJDbRequest &request);
    QByteArray trackInfoReply(const CDJDbRequest &request);
    QByteArray trackDetailReply(const CDJDbRequest &request);
    QByteArray artworkReply(const CDJDbRequest &request);
    QByteArray anlzTagReply(const CDJDbRequest &request);
    QByteArray waveformPreviewReply(const CDJDbRequest &request);
    QByteArray beatGridReply(const CDJDbRequest &request);
    QByteArray waveformDetailReply(const CDJDbRequest &request);
    QByteArray cueListReply(const CDJDbRequest &request);

    const int m_id;
    CDJDbContext &m_context;
    const QString m_peer;
    QHash<quint32, QList<CDJMenuItem>> m_pendingByTx;
    std::deque<quint32> m_parkOrder;  // transaction ids of m_pendingByTx, oldest first
    QHash<int, QList<CDJMenuItem>> m_pendingByMenu;
    QList<CDJMenuItem> m_last;
};

} // namespace jukora::cdjlink
