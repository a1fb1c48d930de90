#include "CrateScan.h"

#include "platform/RegularFile.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jukora::djsoftware {

namespace {

bool isCrateControlOrFormat(QChar c)
{
    if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
        return false;
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

// Swaps the count big-endian units at in into out; true when any of them is
// a surrogate.
bool swapUtf16BigEndian(const uchar *in, char16_t *out, qsizetype count)
{
    qsizetype i = 0;
    bool surrogates = false;
#if defined(__SSE2__)
    const __m128i surrogateMask = _mm_set1_epi16(short(0xF800));
    const __m128i surrogateBits = _mm_set1_epi16(short(0xD800));
    __m128i seen = _mm_setzero_si128();
    for (; i + 8 <= count; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 2 * i));
        const __m128i swapped = _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), swapped);
        seen = _mm_or_si128(seen, _mm_cmpeq_epi16(_mm_and_si128(swapped, surrogateMask), surrogateBits));
    }
    surrogates = _mm_movemask_epi8(seen) != 0;
#endif
    for (; i < count; ++i) {
        const char16_t c = char16_t(in[2 * i] << 8 | in[2 * i + 1]);
        out[i] = c;
        surrogates |= (c & 0xF800) == 0xD800;
    }
    return surrogates;
}

// Every surrogate stands in a high-low pair.
bool surrogatesPaired(const char16_t *text, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        if (QChar::isHighSurrogate(text[i])) {
            if (i + 1 >= n || !QChar::isLowSurrogate(text[i + 1]))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(text[i])) {
            return false;
        }
    }
    return true;
}

// The bytes of one crate as the scan asks for them, front to back: all of
// them at once, or read from the file a block at a time into one buffer that
// is used again for every block, so that a large crate never needs a copy of
// its own size in memory.
class CrateBytes {
public:
    explicit CrateBytes(QByteArray bytes)
        : m_buffer(std::move(bytes)), m_data(m_buffer.constData()), m_end(m_buffer.size()), m_size(m_buffer.size())
    {
    }
    CrateBytes(QFile &file, qint64 size) : m_file(&file), m_size(size) {}

    qint64 size() const { return m_size; }
    // A read of the file failed or came up short of its size.
    bool failed() const { return m_failed; }

    // The n bytes at pos, valid until the next call; null when they cannot be
    // read. Positions never go back before an earlier call's position.
    const char *bytes(qint64 pos, qint64 n)
    {
        if (pos + n > m_end && !fill(pos, n))
            return nullptr;
        return m_data + (pos - m_start);
    }

    // The position of the first "ptrk" tag at from or later that begins
    // before limit; -1 when there is none.
    qint64 findTag(qint64 from, qint64 limit)
    {
        while (from < limit) {
            // The held bytes of the tags that begin before limit, at least one tag's.
            if (std::min(m_end, limit + 3) - from < 4 && !bytes(from, std::min(kBlock, limit + 3 - from)))
                return -1;
            const char *at = m_data + (from - m_start);
            const qint64 count = std::min(m_end, limit + 3) - from - 3; // tag starts to look at
            const char *end = at + count;
            for (const char *p = at; (p = static_cast<const char *>(std::memchr(p, 'p', end - p))); ++p) {
                if (std::memcmp(p + 1, "trk", 3) == 0)
                    return from + (p - at);
            }
            from += count;
        }
        return -1;
    }

private:
    static constexpr qint64 kBlock = 64 * 1024;

    // Keeps the held bytes from pos on and reads on until n bytes from pos are held.
    bool fill(qint64 pos, qint64 n)
    {
        if (!m_file || pos + n > m_size)
            return false;
        const qint64 kept = std::max<qint64>(m_end - pos, 0);
        const qint64 want = std::min(std::max(n, kBlock), m_size - pos);
        if (m_buffer.size() < want)
            m_buffer.resize(std::max(want, kBlock));
        char *buffer = m_buffer.data();
        if (kept > 0)
            std::memmove(buffer, buffer + (pos - m_start), size_t(kept));
        else if (pos != m_end && !m_file->seek(pos))
            return fail();
        qint64 held = kept;
        while (held < want) {
            const qint64 got = m_file->read(buffer + held, want - held);
            if (got <= 0)
                return fail();
            held += got;
        }
        m_data = buffer;
        m_start = pos;
        m_end = pos + held;
        return true;
    }

    bool fail()
    {
        m_failed = true;
        return false;
    }

    QFile *m_file = nullptr;
    QByteArray m_buffer; // all of the crate, or the blocks read of the file
    const char *m_data = nullptr; // the byte at m_start
    qint64 m_start = 0;
    qint64 m_end = 0; // the bytes [m_start, m_end) of the crate are held
    qint64 m_size = 0;
    bool m_failed = false;
};

QStringList scan(CrateBytes &crate)
{
    QStringList paths;
    const qint64 size = crate.size();
    qint64 p = 0;
    // A tag counts only where p < size - 8.
    while ((p = crate.findTag(p, size - 8)) >= 0) {
        const char *head = crate.bytes(p, 8);
        if (!head)
            break;
        const qint64 length = qFromBigEndian<quint32>(head + 4);
        if (length == 0 || p + 8 + length > size) {
            ++p;
            continue;
        }
        const char *value = crate.bytes(p + 8, length);
        if (!value)
            break;
        if (std::optional<QString> path = decodeCrateText(value, length))
            paths.append(std::move(*path));
        p += 8 + length;
    }
    return paths;
}

} // namespace

std::optional<QString> decodeCrateText(const char *data, qsizetype n)
{
    if (n % 2 != 0)
        return std::nullopt;
    const qsizetype count = n / 2;
    QString text(count, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    // Only text that holds surrogates needs its pairs checked.
    if (swapUtf16BigEndian(reinterpret_cast<const uchar *>(data), out, count) && !surrogatesPaired(out, count))
        return std::nullopt;
    qsizetype begin = 0;
    qsizetype end = count;
    while (begin < end && isCrateControlOrFormat(text.at(begin)))
        ++begin;
    while (end > begin && isCrateControlOrFormat(text.at(end - 1)))
        --end;
    if (begin == 0 && end == count)
        return text;
    return text.mid(begin, end - begin);
}

QStringList scanCratePaths(const QByteArray &bytes)
{
    CrateBytes crate(bytes);
    return scan(crate);
}

std::optional<QStringList> readCratePaths(QFile &file)
{
    if (file.isSequential()) { // no size to go by
        CrateBytes crate(file.readAll());
        return scan(crate);
    }
    CrateBytes crate(file, file.size());
    QStringList paths = scan(crate);
    if (crate.failed())
        return std::nullopt;
    return paths;
}

std::optional<QStringList> readCratePaths(const QString &cratePath)
{
    // Only a regular file within the cap: a FIFO or device named "x.crate"
    // would block a pool thread or read without end.
    QFile file;
    if (platform::openRegularFile(file, cratePath, platform::kCrateFileCap, QIODevice::Unbuffered))
        return std::nullopt;
    return readCratePaths(file);
}

} // namespace jukora::djsoftware
