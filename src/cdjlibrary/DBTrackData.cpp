/*
 * Answers a player's requests about a single track: each method looks the track up in the shared
 * library by an id taken from the request and returns one reply message. Metadata, track info and
 * track detail are menus, so their rows go through replyMenuAvailable and reach the player with
 * its later render request. Artwork, analysis sections, waveforms, beat grid and cues are sent
 * directly as a blob in the reply. Each method also has a reply for an unknown track or absent
 * data, so the player gets an answer either way.
 */
#include "AnlzReader.h"
#include "DBSession.h"

#include "cdjlink/CDJBytes.h"
#include "cdjlink/CDJLibrary.h"
#include "cdjlink/nfs/NfsFileSource.h"
#include "platform/LogText.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>

namespace jukora::cdjlink {

namespace {

constexpr qint64 kMaxArtworkBytes = 32768;

// Clamps instead of truncating: -1 becomes 0, and 0x100000000 becomes 0xFFFFFFFF where a plain
// cast would wrap to 0.
quint32 dataU32(qint64 value)
{
    return quint32(std::clamp<qint64>(value, 0, 0xFFFFFFFFLL));
}

QString colorName(qint64 color)
{
    // The position in the list is the colour number, so the order must not change: 2 gives "Red".
    // Number 0 and anything outside 1 to 8 give an empty text.
    static const QStringList names {QString(),           QStringLiteral("Pink"),   QStringLiteral("Red"),
                                    QStringLiteral("Orange"), QStringLiteral("Yellow"), QStringLiteral("Green"),
                                    QStringLiteral("Aqua"),   QStringLiteral("Blue"),   QStringLiteral("Purple")};
    return color >= 0 && color < names.size() ? names[color] : QString();
}

// Fills only the four fields that most rows need; the rest keep the defaults of CDJMenuItem, and
// callers set artId, track, label2 or the flags on the returned row.
CDJMenuItem dataRow(int itemType, quint32 parent, quint32 id, const QString &label1 = {})
{
    CDJMenuItem row;
    row.itemType = itemType;
    row.parent = parent;
    row.id = id;
    row.label1 = label1;
    return row;
}

// A number argument read as up to four characters, lowest byte first, zero bytes left out.
QString fourCharText(const CDJDbRequest &request, qsizetype i)
{
    if (!request.isNumber(i))
        return {};
    const quint32 value = request.number(i);
    QByteArray bytes;
    // The value 0x00545845 yields 0x45, 0x58, 0x54 and a skipped zero, which is the text "EXT".
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = char((value >> shift) & 0xFF);
        if (c != 0)
            bytes.append(c);
    }
    return QString::fromUtf8(bytes);
}

// The track id of a track-data request: argument 1 when it is a number.
quint32 requestedTrackId(const CDJDbRequest &request)
{
    // A request with fewer than two arguments asks for id 0 and takes the same path as any other
    // id the library may not know.
    return request.args.size() >= 2 ? request.number(1) : 0;
}

} // namespace

QByteArray CDJDbSession::metadataReply(const CDJDbRequest &request)
{
    const auto track = m_context.library->track(requestedTrackId(request));
    // An unknown track is answered with a count of 0 and no list is kept, so there is nothing for
    // the player to render.
    if (!track) {
        logRequest(QStringLiteral("Metadata → Track unbekannt"), request);
        return countReply(request, 0x2002, 0);
    }
    const CDJTrack &t = *track;
    logRequest(QStringLiteral("Metadata \"%1 – %2\"").arg(t.artist, t.title), request);
    CDJMenuItem title = dataRow(0x04, 0, t.id, t.title);
    // Artwork is addressed by track id, because artworkReply looks its argument up as a track; 0
    // marks a track without artwork.
    title.artId = t.artwork ? t.id : 0;
    // The row owns a copy of the track, so rendering it later does not depend on this lookup's
    // result.
    title.track = std::make_shared<const CDJTrack>(t);
    title.isTitle = true;
    title.isMeta = true;
    // A stored key id wins. Without one, a track that has no key text gets 0x7FFFFFFF, while a
    // track with key text but no id keeps 0.
    const quint32 keyId = t.keyId != 0 ? t.keyId : (t.key.isEmpty() ? 0x7FFFFFFFu : 0);
    const QList<CDJMenuItem> rows {
        title,
        dataRow(0x07, 1, t.id, t.artist),
        dataRow(0x02, 1, t.id, t.album),
        dataRow(0x0b, 0, dataU32(t.duration)),
        dataRow(0x0d, 1, dataU32(t.bpm100)),
        dataRow(0x0f, 1, keyId, t.key),
        dataRow(0x0a, 0, dataU32(t.rating)),
        dataRow(0x13, 0, dataU32(t.color), colorName(t.color)),
        dataRow(0x06, 1, 0, t.genre),
        dataRow(0x2e, 1, t.id),
        dataRow(0x23, 0, t.id, t.comment),
        dataRow(0x0e, 1, 0),
        dataRow(0x10, 0, 0),
        dataRow(0x11, 1, dataU32(t.year)),
        dataRow(0x28, 0, 0),
        dataRow(0x29, 0, 0),
    };
    return replyMenuAvailable(request, rows);
}

// Has three outcomes: a count of 0 for an unknown track, an empty menu for an entry without a
// file, and seven rows for a loadable track. Unlike metadataReply, it replaces a missing duration
// or tempo with a default.
QByteArray CDJDbSession::trackInfoReply(const CDJDbRequest &request)
{
    const auto track = m_context.library->track(requestedTrackId(request));
    if (!track) {
        logRequest(QStringLiteral("TrackInfo → Track unbekannt"), request);
        return countReply(request, 0x2102, 0);
    }
    const CDJTrack &t = *track;
    // An entry without a file path exists only to be shown in a list, so it gets an empty menu
    // rather than file data.
    if (t.filePath.isEmpty()) {
        logRequest(QStringLiteral("TrackInfo → virtueller Eintrag (Nachricht), nicht ladbar"), request);
        return replyMenuAvailable(request, {});
    }
    // Zero or negative values never go out in this reply: a duration of 0 is sent as 180 seconds
    // and a bpm100 of 0 as 12000. The other two menu replies send the stored numbers, only
    // clamped.
    const qint64 duration = t.duration > 0 ? t.duration : 180;
    const qint64 tempo = t.bpm100 > 0 ? t.bpm100 : 12000;
    const QString fileName = QLatin1Char('/') + t.fileName();
    logRequest(QStringLiteral("TrackInfo \"%1\" → %2 (%3 B, dec=%4, %5s)")
                   .arg(t.title, fileName)
                   .arg(t.fileSize)
                   .arg(t.fileTypeCode())
                   .arg(duration),
               request);
    // The first row has the same item type as a title row but carries the file type code as its
    // id; the isTrackInfo flag tells the two apart.
    CDJMenuItem head = dataRow(0x04, 0, dataU32(t.fileTypeCode()));
    head.isTrackInfo = true;
    // The row of type 0x00 describes the file itself: its parent field holds the low 32 bits of
    // the file size, its id the track and its label the name with a leading slash.
    const QList<CDJMenuItem> rows {
        head,
        dataRow(0x0b, 0, dataU32(duration)),
        dataRow(0x0d, 0, dataU32(tempo)),
        dataRow(0x23, 0, t.id, t.comment),
        dataRow(0x00, quint32(quint64(t.fileSize) & 0xFFFFFFFFu), t.id, fileName),
        dataRow(0x2f, 0, 1),
        dataRow(0x0f, 0, t.keyId, t.key),
    };
    return replyMenuAvailable(request, rows);
}

// Differs from metadataReply in how rows are identified: artist, genre and album carry an id
// computed from their name, and the key a code computed from its text, where metadataReply mostly
// uses the track id. An unknown track gets an empty menu instead of a bare count.
QByteArray CDJDbSession::trackDetailReply(const CDJDbRequest &request)
{
    const auto track = m_context.library->track(requestedTrackId(request));
    if (!track) {
        logRequest(QStringLiteral("Track-Detail → Track unbekannt"), request);
        return replyMenuAvailable(request, {});
    }
    const CDJTrack &t = *track;
    logRequest(QStringLiteral("Track-Detail \"%1\"").arg(t.title), request);
    // The leading row names the track in its parent field and leaves the id at 0, the reverse of
    // most rows here.
    CDJMenuItem head = dataRow(0x4f, t.id, 0);
    head.f8Override = 1;
    CDJMenuItem title = dataRow(0x04, t.id, t.id, t.title);
    title.artId = t.artwork ? t.id : 0;
    title.track = std::make_shared<const CDJTrack>(t);
    title.isTitle = true;
    // The key text goes into the second label; the first stays empty, unlike in the other two
    // menus.
    CDJMenuItem key = dataRow(0x0f, t.keyId, CDJMenuItem::keyCode(t.key));
    key.label2 = t.key;
    const QList<CDJMenuItem> rows {
        head,
        title,
        dataRow(0x07, 0, CDJMenuItem::nameId(t.artist), t.artist),
        dataRow(0x12, 0, 1),
        dataRow(0x06, 0, CDJMenuItem::nameId(t.genre), t.genre),
        key,
        dataRow(0x0b, 0, dataU32(t.duration)),
        dataRow(0x02, 0, CDJMenuItem::nameId(t.album), t.album),
        dataRow(0x0d, 0, dataU32(t.bpm100)),
        dataRow(0x37, 0, t.id),
        dataRow(0x36, 0, 0),
        dataRow(0x0e, 0, 0),
        dataRow(0x23, 0, t.id, t.comment),
    };
    return replyMenuAvailable(request, rows);
}

// Sends the picture only if the track names one, the file lies in the artwork folder, it opens as
// a regular file and it fits the size limit. Failing any of these leads to the closing reply,
// which has no picture bytes.
QByteArray CDJDbSession::artworkReply(const CDJDbRequest &request)
{
    const quint32 artId = requestedTrackId(request);
    const auto track = m_context.library->track(artId);
    // Only a regular file inside the artwork folder, whatever the track's field names.
    const std::optional<QString> artwork = track && track->artwork && !track->artwork->isEmpty()
        ? servable::artworkFile(*track->artwork, m_context.artworkFolder)
        : std::nullopt;
    // Logs only a picture that was named but refused; a track without artwork is an ordinary case
    // and passes silently.
    if (track && track->artwork && !track->artwork->isEmpty() && !artwork)
        logRequest(QStringLiteral("Artwork %1 außerhalb des Artwork-Ordners – nicht gesendet").arg(artId), request);
    if (artwork) {
        // The size is checked before reading, so a large file is never loaded;
        // only a regular file is opened, without waiting on a FIFO.
        QFile file;
        // An empty result means the file is open and ready to read. Of the possible problems only
        // an oversized file is logged; the others go straight to the closing reply.
        const std::optional<platform::RegularFileCheck> problem = platform::openRegularFile(file, *artwork, kMaxArtworkBytes);
        if (problem && problem->problem == platform::RegularFileProblem::tooLarge) {
            logRequest(QStringLiteral("Artwork %1 B > 32 KB – übersprungen").arg(QFileInfo(*artwork).size()), request);
        } else if (!problem) {
            // Asks for one byte more than the limit, so a file that grew after the size check
            // shows up as 32769 bytes and is dropped instead of being sent cut off.
            const QByteArray bytes = file.read(kMaxArtworkBytes + 1);
            if (bytes.size() <= kMaxArtworkBytes) {
                logRequest(QStringLiteral("Artwork %1 → %2 B").arg(artId).arg(bytes.size()), request);
                return blobReply(request.txid, 0x4002, request.type, bytes);
            }
        }
    }
    // Declares the blob without carrying it; players expect exactly this.
    return buildDbMessage(request.txid, 0x4002,
                          {CDJOutArg::i32(request.type), CDJOutArg::i32(50), CDJOutArg::i32(0)},
                          {4, QByteArray(1, kDbKindBlob), std::nullopt});
}

// Argument 1 is the track, argument 2 the section tag and argument 3 the extension of the analysis
// file to search, the last two packed as characters in a number.
QByteArray CDJDbSession::anlzTagReply(const CDJDbRequest &request)
{
    const quint32 trackId = request.number(1);
    const QString tag = fourCharText(request, 2);
    QString extension = fourCharText(request, 3);
    if (extension.isEmpty())
        extension = QStringLiteral("EXT");
    // Only "2EX" and "DAT" select their own file; any other extension is looked up as "EXT", while
    // the log still shows what the player asked for.
    const QString fileKey = extension == QLatin1String("2EX") || extension == QLatin1String("DAT")
                                ? extension
                                : QStringLiteral("EXT");
    const auto track = m_context.library->track(trackId);
    QString path;
    if (track) {
        const auto it = track->anlz.constFind(fileKey);
        // The map can hold an extension without a path, so finding the key is not enough. In both
        // cases the path stays empty and the cache is not asked.
        if (it != track->anlz.cend() && it.value())
            path = *it.value();
    }
    const auto section = path.isEmpty() ? std::nullopt : m_context.anlz->section(path, tag);
    if (section) {
        const QByteArray blob = lengthPrefixedLE(section->bytes);
        logRequest(QStringLiteral("ANLZ %1/%2 → %3 B").arg(log::logSafe(tag), log::logSafe(extension)).arg(blob.size()), request);
        return blobReply(request.txid, 0x4f02, request.type, blob, 1);
    }
    logRequest(QStringLiteral("ANLZ %1/%2 → nicht vorhanden%3")
                   .arg(tag, extension, track ? QString() : QStringLiteral(" (Track unbekannt)")),
               request);
    return buildDbMessage(request.txid, 0x4f02,
                          {CDJOutArg::i32(request.type), CDJOutArg::i32(50), CDJOutArg::i32(0), CDJOutArg::i32(0)},
                          {5, {}, QByteArray::fromHex("0606060306")});
}

QByteArray CDJDbSession::waveformPreviewReply(const CDJDbRequest &request)
{
    // Argument 2 takes precedence if it is a non-zero number, otherwise argument 1 counts: with 7
    // in argument 1 and 0 in argument 2 the track is 7.
    const quint32 id = request.isNumber(2) && request.number(2) != 0 ? request.number(2) : request.number(1);
    const auto track = m_context.library->track(id);
    const auto data = track ? previewWaveform(*track, *m_context.anlz) : std::nullopt;
    if (!data) {
        logRequest(QStringLiteral("Waveform-Preview → keine"), request);
        // Without a waveform the reply is just these three numbers, with no blob declared, unlike
        // the closing reply of artworkReply.
        return buildDbMessage(request.txid, 0x4402,
                              {CDJOutArg::i32(0x2004), CDJOutArg::i32(0), CDJOutArg::i32(0)});
    }
    logRequest(QStringLiteral("Waveform-Preview → %1 B").arg(data->size()), request);
    return blobReply(request.txid, 0x4402, 0x2004, *data);
}

QByteArray CDJDbSession::beatGridReply(const CDJDbRequest &request)
{
    const auto track = m_context.library->track(request.number(1));
    const auto data = track ? beatGrid(*track, *m_context.anlz) : std::nullopt;
    if (!data) {
        logRequest(QStringLiteral("Beatgrid → keins"), request);
        // A missing grid still sends a blob, but an empty one, and the last number is 0 where a
        // found grid has 1.
        return blobReply(request.txid, 0x4602, 0x2204, {}, 0);
    }
    // The beat count is for the log only and takes 20 bytes of header and 16 bytes per beat: 1620
    // bytes give (1620 - 20) / 16 = 100.
    logRequest(QStringLiteral("Beatgrid → %1 Beats").arg((data->size() - 20) / 16), request);
    return blobReply(request.txid, 0x4602, 0x2204, *data, 1);
}

// Works like the preview, but reads the track id from argument 1 alone and adds a trailing 1 when
// it sends data.
QByteArray CDJDbSession::waveformDetailReply(const CDJDbRequest &request)
{
    const auto track = m_context.library->track(request.number(1));
    const auto data = track ? detailWaveform(*track, *m_context.anlz) : std::nullopt;
    if (!data) {
        logRequest(QStringLiteral("Waveform-Detail → keine"), request);
        return buildDbMessage(request.txid, 0x4a02,
                              {CDJOutArg::i32(0x2904), CDJOutArg::i32(0), CDJOutArg::i32(0)});
    }
    logRequest(QStringLiteral("Waveform-Detail → %1 B").arg(data->size()), request);
    return blobReply(request.txid, 0x4a02, 0x2904, *data, 1);
}

QByteArray CDJDbSession::cueListReply(const CDJDbRequest &request)
{
    const auto track = m_context.library->track(request.number(1));
    // An empty result covers both an unknown track and a track without a cue list, so both get the
    // same reply.
    const auto cues = track ? cueList(*track, *m_context.anlz) : std::nullopt;
    if (!cues) {
        logRequest(QStringLiteral("Cues (NXS2) → leer"), request);
        // Declares a blob and a count without carrying them; the second number is 1.
        return buildDbMessage(request.txid, 0x4e02,
                              {CDJOutArg::i32(0x2b04), CDJOutArg::i32(1), CDJOutArg::i32(0), CDJOutArg::i32(0)},
                              {5, {}, QByteArray::fromHex("0606060306")});
    }
    logRequest(QStringLiteral("Cues (NXS2) → %1 Einträge, %2 B").arg(cues->count).arg(cues->bytes.size()), request);
    // The number of cues travels beside the bytes, so both must come from the same cueList result.
    return blobReply(request.txid, 0x4e02, 0x2b04, cues->bytes, quint32(cues->count));
}

} // namespace jukora::cdjlink
