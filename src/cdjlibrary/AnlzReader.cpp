/*
 * Reads the tagged sections of analysis files and rebuilds them as the blobs for waveforms, beat
 * grid and cues. A blob function looks up the track's file path, gets the section from
 * CDJAnlzCache, which parses the file on a miss, and copies the entries out. The file's numbers
 * are big-endian and those written are little-endian, so fields are converted one by one. Lengths
 * and counts from the file are checked against the bytes present before use. The cache's map is
 * the one state shared between calls.
 */
#include "AnlzReader.h"

#include "cdjlink/CDJBytes.h"
#include "cdjlink/CDJRecords.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <array>

namespace jukora::cdjlink {

namespace {

using Rgb = std::array<quint8, 3>;

// Colours a hot cue shows on the players, by the colour code of the analysis
// file; the few overrides win over the main table.
std::optional<Rgb> hotCueColor(quint32 code)
{
    switch (code) {
    case 0:
    case 32:
        return Rgb {0xFF, 0xE8, 0x00};
    case 38:
        return Rgb {0xFF, 0x5E, 0x00};
    case 42:
        return Rgb {0xFF, 0x00, 0x00};
    default:
        break;
    }
    static constexpr std::array<quint32, 62> table {
        0x305AFF, 0x5073FF, 0x508CFF, 0x50A0FF, 0x50B4FF, 0x50B0F2, 0x50AEE8, 0x45ACDB, 0x00E0FF, 0x19DAF0,
        0x32D2E6, 0x21B4B9, 0x20AAA0, 0x1FA392, 0x19A08C, 0x14A584, 0x14AA7D, 0x10B176, 0x30D26E, 0x37DE5A,
        0x3CEB50, 0x28E214, 0x7DC13D, 0x8CC832, 0x9BD723, 0xA5E116, 0xA5DC0A, 0xAAD208, 0xB4C805, 0xB4BE04,
        0xBAB404, 0xC3AF04, 0xE1AA00, 0xFFA000, 0xFF9600, 0xFF8C00, 0xFF7500, 0xE0641B, 0xE0461E, 0xE0301E,
        0xE02823, 0xE62828, 0xFF376F, 0xFF2D6F, 0xFF127B, 0xF51E8C, 0xEB2DA0, 0xE637B4, 0xDE44CF, 0xDE448D,
        0xE630B4, 0xE619DC, 0xE600FF, 0xDC00FF, 0xCC00FF, 0xB432FF, 0xB93CFF, 0xC542FF, 0xAA5AFF, 0xAA72FF,
        0x8272FF, 0x6473FF,
    };
    // Codes start at 1, so code 1 takes table[0], 0x305AFF, and gives 0x30, 0x5A, 0xFF. Beyond 62
    // there is no colour and the caller picks its own.
    if (code < 1 || code > table.size())
        return std::nullopt;
    const quint32 rgb = table[code - 1];
    return Rgb {quint8(rgb >> 16), quint8(rgb >> 8), quint8(rgb)};
}

quint32 clampedU32(qint64 value)
{
    return quint32(std::clamp<qint64>(value, 0, 0xFFFFFFFFLL));
}

QString anlzPath(const CDJTrack &track, const QString &key)
{
    const auto it = track.anlz.constFind(key);
    // A missing key and an entry without a value both give an empty path, which callers take as no
    // file.
    return it == track.anlz.cend() || !it.value() ? QString() : *it.value();
}

// The section when the track's file has it with at least `minBytes` (its header).
std::optional<CDJAnlzSection> trackSection(CDJAnlzCache &cache, const CDJTrack &track, const QString &key,
                                           const char *fourcc, qsizetype minBytes)
{
    const QString path = anlzPath(track, key);
    if (path.isEmpty())
        return std::nullopt;
    auto section = cache.section(path, QString::fromLatin1(fourcc));
    // The minimum lets callers read the header fields at fixed offsets without checking each one.
    if (!section || section->bytes.size() < minBytes)
        return std::nullopt;
    return section;
}

// Bytes of the section from `from` on, at most `count` of them (none when `from` lies past the end).
QByteArray entriesFrom(const QByteArray &section, qint64 from, qint64 count)
{
    const qint64 available = std::max<qint64>(0, section.size() - from);
    return section.mid(from, std::min(count, available));
}

} // namespace

CDJAnlzCache &CDJAnlzCache::shared()
{
    static CDJAnlzCache cache;
    return cache;
}

QList<CDJAnlzSection> CDJAnlzCache::parse(const QByteArray &file)
{
    QList<CDJAnlzSection> sections;
    if (file.size() < 12 || QString::fromUtf8(file.left(4)) != QLatin1String("PMAI"))
        return sections;
    const qint64 size = file.size();
    // The file header's own length tells where the first section starts.
    qint64 p = readU32BE(4, file);
    // 64-bit positions: no sum of two 32-bit lengths can wrap.
    while (p >= 0 && size - p >= 12) {
        const qint64 length = readU32BE(p + 8, file);
        // A length under 12 could leave p in place and loop forever; one past the end means a cut
        // file. Either way the sections found so far are kept.
        if (length < 12 || p + length > size)
            break;
        sections.append({QString::fromUtf8(file.mid(p, 4)), file.mid(p, length)});
        p += length;
    }
    return sections;
}

QList<CDJAnlzSection> CDJAnlzCache::sections(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    const QDateTime modifiedAt = info.exists() ? info.lastModified() : QDateTime();
    const double modified = modifiedAt.isValid() ? double(modifiedAt.toMSecsSinceEpoch()) / 1000.0 : 0.0;
    {
        // The lock ends with this block, so a slow read does not hold up requests for other files.
        // Two threads that miss together both parse the file, and the later insert replaces the
        // earlier.
        QMutexLocker locker(&m_lock);
        const auto it = m_cache.constFind(path);
        if (it != m_cache.cend() && it->modified == modified)
            return it->sections;
    }
    QFile file;
    if (platform::openRegularFile(file, path, kMaxFileBytes))
        return {};
    // The open file's size: read(n) allocates n bytes whatever the file holds.
    const QByteArray bytes = file.read(file.size());
    // Returning before the insert means such a file is not cached and is read again at the next
    // request.
    if (bytes.size() < 12 || QString::fromUtf8(bytes.left(4)) != QLatin1String("PMAI"))
        return {};
    QList<CDJAnlzSection> parsed = parse(bytes);
    QMutexLocker locker(&m_lock);
    // The time was taken before the read, so if the file changes meanwhile, the newer time makes
    // the next request read it again.
    m_cache.insert(path, Entry {modified, parsed});
    return parsed;
}

std::optional<CDJAnlzSection> CDJAnlzCache::section(const QString &path, const QString &fourcc)
{
    for (const CDJAnlzSection &section : sections(path)) {
        if (section.fourcc == fourcc)
            return section;
    }
    return std::nullopt;
}

void CDJAnlzCache::clear()
{
    QMutexLocker locker(&m_lock);
    m_cache.clear();
}

std::optional<QByteArray> previewWaveform(const CDJTrack &track, CDJAnlzCache &cache)
{
    const auto pwav = trackSection(cache, track, QStringLiteral("DAT"), "PWAV", 20);
    if (!pwav)
        return std::nullopt;
    const QByteArray &s = pwav->bytes;
    // At most 400 columns of two bytes each, so they end before offset 800, where the small
    // waveform begins.
    const QByteArray columns = entriesFrom(s, readU32BE(4, s), std::min<qint64>(readU32BE(12, s), 400));
    QByteArray out(900, '\0');
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const quint8 b = quint8(columns[i]);
        // One byte holds two values: 0xB3 splits into 0x13 from the low five bits and 5 from the
        // high three.
        out[2 * i] = char(b & 0x1F);
        out[2 * i + 1] = char(b >> 5);
    }
    // This section is optional; without it the last 100 bytes stay zero.
    if (const auto tiny = trackSection(cache, track, QStringLiteral("DAT"), "PWV2", 20)) {
        const QByteArray &t = tiny->bytes;
        writeBytes(entriesFrom(t, readU32BE(4, t), std::min<qint64>(readU32BE(12, t), 100)), 800, out);
    }
    return out;
}

std::optional<QByteArray> detailWaveform(const CDJTrack &track, CDJAnlzCache &cache)
{
    const auto pwv3 = trackSection(cache, track, QStringLiteral("EXT"), "PWV3", 24);
    if (!pwv3)
        return std::nullopt;
    const QByteArray &s = pwv3->bytes;
    const qint64 h = readU32BE(4, s);
    // Two 32-bit factors: the product fits 64 unsigned bits, and is cut to the section before the sum.
    const quint64 announced = quint64(readU32BE(12, s)) * quint64(readU32BE(16, s));
    // With a header of 24 and 1000 entries of 1 byte the data ends at 1024; a section of only 600
    // bytes ends it at 600.
    const qint64 end = std::min<qint64>(s.size(), h + qint64(std::min<quint64>(announced, quint64(s.size()))));
    if (end <= h)
        return std::nullopt;
    return s.mid(h, end - h);
}

std::optional<QByteArray> beatGrid(const CDJTrack &track, CDJAnlzCache &cache)
{
    const auto pqtz = trackSection(cache, track, QStringLiteral("DAT"), "PQTZ", 24);
    if (!pqtz)
        return std::nullopt;
    const QByteArray &s = pqtz->bytes;
    const qint64 h = readU32BE(4, s);
    const qint64 beats = readU32BE(20, s);
    // Unlike the waveforms, a grid that is cut short is refused whole. The check also bounds the
    // allocation below: two beats after a header of 24 need 40 bytes and give 52.
    if (beats == 0 || s.size() < h + 8 * beats)
        return std::nullopt;
    QByteArray out(20 + 16 * beats, '\0');
    writeU32LE(0x80000, 0, out);
    writeU32LE(quint32(beats), 4, out);
    writeU32LE(quint32(16 * beats), 8, out);
    writeU32LE(1, 12, out);
    writeU32LE(1, 16, out);
    for (qint64 i = 0; i < beats; ++i) {
        const qint64 from = h + 8 * i;
        const qint64 to = 20 + 16 * i;
        writeU16LE(readU16BE(from, s), to, out);
        writeU16LE(readU16BE(from + 2, s), to + 2, out);
        writeU32LE(readU32BE(from + 4, s), to + 4, out);
        // A beat fills 8 of its 16 output bytes; the other half is 0xFF.
        out.replace(to + 8, 8, QByteArray(8, char(0xFF)));
    }
    return out;
}

QByteArray cueEntry(quint32 hotCue, quint8 type, qint64 positionMs, qint64 loopEndMs, quint32 color)
{
    QByteArray e(124, '\0');
    writeU32LE(124, 0, e);
    e[4] = char(hotCue & 0xFF);
    e[6] = char(type);
    writeU16LE(1000, 10, e);
    writeU32LE(clampedU32(positionMs), 12, e);
    // The type alone decides: for anything but 2, loopEndMs is ignored and both end fields hold
    // 0xFFFFFFFF.
    const quint32 end = type == 2 ? clampedU32(loopEndMs) : 0xFFFFFFFFu;
    writeU32LE(end, 16, e);
    writeU32LE(end, 32, e);
    e[52] = 0x42;
    e[74] = 0x2C;
    // A memory cue carries just its colour id at 34; the colour bytes from 78 on stay zero.
    if (hotCue == 0) {
        e[34] = char(color & 0xFF);
        return e;
    }
    e[34] = char(0xFF);
    e[78] = char(color & 0xFF);
    // An unknown colour code shows as green.
    const Rgb rgb = hotCueColor(color).value_or(Rgb {0x00, 0xFF, 0x00});
    e[79] = char(rgb[0]);
    e[80] = char(rgb[1]);
    e[81] = char(rgb[2]);
    return e;
}

std::optional<CDJCueBlob> cueList(const CDJTrack &track, CDJAnlzCache &cache)
{
    CDJCueBlob result;
    // The export's own cue list wins over the analysis file.
    for (const CDJCue &cue : track.cues) {
        if (cue.kind >= 10)
            continue;
        // Kinds 2 to 9 become hot cues 1 to 8; lower kinds are memory cues.
        const quint32 hotCue = cue.kind >= 2 ? quint32(cue.kind - 1) : 0;
        const bool loop = cue.outMs > 0;
        result.bytes += cueEntry(hotCue, loop ? 2 : 1, cue.inMs, loop ? cue.outMs : -1, clampedU32(cue.colorIndex));
        ++result.count;
    }
    // If the loop skipped each cue, the analysis file is still tried.
    if (result.count > 0)
        return result;

    const QString path = anlzPath(track, QStringLiteral("EXT"));
    if (path.isEmpty())
        return std::nullopt;
    // Goes through all sections rather than section(), which would stop at the first PCO2.
    for (const CDJAnlzSection &section : cache.sections(path)) {
        const QByteArray &s = section.bytes;
        if (section.fourcc != QLatin1String("PCO2") || s.size() < 24)
            continue;
        const qint64 size = s.size();
        const quint32 entries = readU16BE(16, s);
        qint64 p = readU32BE(4, s);
        for (quint32 k = 0; k < entries; ++k) {
            // The fixed part of an entry is 44 bytes. A broken entry ends this section only;
            // entries already added stay and later sections are still read.
            if (p + 44 > size || s.mid(p, 4) != "PCP2")
                break;
            const qint64 length = readU32BE(p + 8, s);
            if (length < 44 || p + length > size)
                break;
            const quint32 hotCue = readU32BE(p + 12, s);
            const quint8 type = quint8(s[p + 16]);
            const quint32 position = readU32BE(p + 20, s);
            const quint32 loopEnd = readU32BE(p + 24, s);
            const quint8 colorId = quint8(s[p + 28]);
            const qint64 comment = readU32BE(p + 40, s);
            const qint64 codeAt = p + 44 + comment;
            // The colour code follows the comment. With a length of 60 and a comment of 10, 50
            // bytes remain and the code is at p + 54; a comment of 13 leaves 47, too few, and the
            // code is 0.
            const quint8 colorCode = length - comment >= 48 && codeAt < size ? quint8(s[codeAt]) : 0;
            // Advanced before the branches, so the continue below cannot read the same entry
            // twice.
            p += length;
            if (hotCue == 0) {
                if (type == 1 || type == 2) {
                    result.bytes += cueEntry(0, type, position, loopEnd, colorId);
                    ++result.count;
                }
                continue;
            }
            // A hot cue of type 0 is sent as a plain cue, whereas a memory cue of type 0 is
            // dropped above.
            result.bytes += cueEntry(hotCue, type == 0 ? 1 : type, position, loopEnd, colorCode);
            ++result.count;
        }
    }
    if (result.count == 0)
        return std::nullopt;
    return result;
}

} // namespace jukora::cdjlink
