/*
 * Turns titles and artists into comparable text and cuts such text into pairs of neighbouring
 * characters. normalizeForMatching sends pure ASCII input to a shortcut and everything else
 * through ICU; both ways lower-case, rewrite the spellings of "featuring" and "&", drop
 * parenthesised parts, and build the filtered and unfiltered forms side by side. matchingBigrams
 * expects text that has been normalised already, because its ASCII branch counts units as
 * characters. The only state kept between calls is one break iterator per thread, so the functions
 * need no lock.
 */
#include "matching/TextNormalizer.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace jukora::matching {

namespace detail {

// Picks the path in normalizeForMatching and the way of counting characters in matchingBigrams.
// The empty text counts as ASCII.
bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace detail

namespace {

// The length is passed along, so a NUL inside the text does not end it. ICU counts in 32 bits,
// hence the cast.
icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Boundaries of the extended grapheme clusters of a text (offsets in UTF-16
// units, first 0, last the length). One iterator per thread: the matcher runs
// on a worker as well as on the main thread.
QList<qsizetype> clusterBoundaries(const QString &text)
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator;
    if (!iterator) {
        UErrorCode status = U_ZERO_ERROR;
        iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // A failed creation leaves the pointer empty: this call uses the fallback below, and the
        // next one tries again.
        if (U_FAILURE(status))
            iterator.reset();
    }
    // Even the empty text has the boundary 0, so bounds.size() - 1 is the number of clusters and
    // never negative.
    QList<qsizetype> bounds;
    bounds.append(0);
    if (text.isEmpty())
        return bounds;
    if (!iterator) { // no ICU data: fall back to code points
        for (qsizetype i = 0; i < text.size();) {
            // A surrogate pair stays whole, but a combining mark becomes a character of its own on
            // this path.
            i += (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
            bounds.append(i);
        }
        return bounds;
    }
    const icu::UnicodeString u = toIcu(text);
    // The iterator reads u in place, so u must stay alive and unchanged until the loop ends. Each
    // later call sets its own text before moving the iterator.
    iterator->setText(u);
    for (int32_t b = iterator->next(); b != icu::BreakIterator::DONE; b = iterator->next())
        bounds.append(b);
    return bounds;
}

// Expects lower-case text. "featuring" is replaced wherever it stands, while "feat" and "&" need a
// space on both sides, so "defeat" and "r&b" stay as they are. "a feat. b & c" becomes "a ft. b
// and c"; the dot goes later, in the filtered form only.
void applyReplacements(QString &text)
{
    text.replace(QStringLiteral("featuring"), QStringLiteral("ft."));
    text.replace(QStringLiteral(" feat. "), QStringLiteral(" ft. "));
    text.replace(QStringLiteral(" feat "), QStringLiteral(" ft. "));
    text.replace(QStringLiteral(" & "), QStringLiteral(" and "));
}

void collapseAndTrim(QString &text)
{
    // One pass only halves a run (four spaces become two), so it repeats until no pair is left.
    while (text.contains(QStringLiteral("  ")))
        text.replace(QStringLiteral("  "), QStringLiteral(" "));
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space; };
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    text = text.mid(start, end - start);
}

// normalizeAscii in one pass, for the texts none of the replacements touch
// (no "feat", no "&"): lower case, the parts in parentheses dropped, the
// filtered text with its spaces collapsed and trimmed, the unfiltered one
// trimmed. Nothing when a replacement could apply.
std::optional<NormalizedText> normalizePlainAscii(const QString &raw)
{
    const qsizetype size = raw.size();
    const auto *units = reinterpret_cast<const char16_t *>(raw.utf16());
    // Neither result can be longer than the input, so both buffers start at full size, are filled
    // through raw pointers and are cut to length afterwards.
    QString out(size, Qt::Uninitialized);
    QString unfiltered(size, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    char16_t *u = reinterpret_cast<char16_t *>(unfiltered.data());
    qsizetype outSize = 0;
    qsizetype unfilteredSize = 0;
    int depth = 0;
    for (qsizetype i = 0; i < size; ++i) {
        char16_t c = units[i];
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        // This test is wider than applyReplacements: it also stops at "defeat" and inside
        // parentheses. That costs only the slower path, never a different result. The OR with 0x20
        // lower-cases the units ahead, which the loop has not reached yet.
        if (c == u'&' || (c == u'f' && i + 3 < size && (units[i + 1] | 0x20) == u'e' && (units[i + 2] | 0x20) == u'a'
                           && (units[i + 3] | 0x20) == u't'))
            return std::nullopt;
        if (c == u'(') {
            ++depth;
            continue;
        }
        // A ")" without a partner is dropped and depth stays at 0, while a "(" that is never
        // closed drops the rest of the text.
        if (c == u')') {
            if (depth > 0)
                --depth;
            continue;
        }
        if (depth != 0)
            continue;
        u[unfilteredSize++] = c;
        // A space is written only after a character that is not a space, so at most one is left at
        // the end: "a - b" gives "a b".
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            o[outSize++] = c;
        else if (c == u' ' && outSize > 0 && o[outSize - 1] != u' ')
            o[outSize++] = c;
    }
    if (outSize > 0 && o[outSize - 1] == u' ')
        --outSize;
    out.truncate(outSize);
    // QString::trimmed's white space, as far as ASCII has it.
    const auto isSpace = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    qsizetype start = 0;
    qsizetype end = unfilteredSize;
    while (start < end && isSpace(u[start]))
        ++start;
    while (end > start && isSpace(u[end - 1]))
        --end;
    // The end is cut first, because removing the front would shift the offset held in end.
    unfiltered.truncate(end);
    if (start > 0)
        unfiltered.remove(0, start);
    return NormalizedText {out, unfiltered};
}

NormalizedText normalizeAscii(const QString &raw)
{
    if (auto plain = normalizePlainAscii(raw))
        return std::move(*plain);
    QString lowered = raw.toLower(); // ASCII only: the default mapping is A-Z to a-z
    applyReplacements(lowered);
    QString unfiltered;
    QString out;
    unfiltered.reserve(lowered.size());
    out.reserve(lowered.size());
    int depth = 0;
    for (const QChar c : std::as_const(lowered)) {
        if (c == u'(') {
            ++depth;
            continue;
        }
        if (c == u')') {
            if (depth > 0)
                --depth;
            continue;
        }
        if (depth != 0)
            continue;
        unfiltered.append(c);
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u' ')
            out.append(c);
    }
    collapseAndTrim(out);
    return {out, unfiltered.trimmed()};
}

// The cluster must hold at least one unit. A letter stays only when it is ASCII and stands alone,
// so "é" is dropped. Numeric characters are judged by their first code point, whatever the script:
// "½" stays.
bool keepCluster(QStringView cluster)
{
    if (cluster == u" ")
        return true;
    char32_t cp = cluster.at(0).unicode();
    qsizetype units = 1;
    if (cluster.at(0).isHighSurrogate() && cluster.size() > 1 && cluster.at(1).isLowSurrogate()) {
        cp = QChar::surrogateToUcs4(cluster.at(0), cluster.at(1));
        units = 2;
    }
    if (cluster.size() == units && cp < 0x80 && u_hasBinaryProperty(UChar32(cp), UCHAR_ALPHABETIC))
        return true;
    return u_getIntPropertyValue(UChar32(cp), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

} // namespace

QStringList graphemeClusters(const QString &text)
{
    const QList<qsizetype> bounds = clusterBoundaries(text);
    QStringList clusters;
    clusters.reserve(bounds.size() - 1);
    for (qsizetype i = 1; i < bounds.size(); ++i)
        clusters.append(text.mid(bounds.at(i - 1), bounds.at(i) - bounds.at(i - 1)));
    return clusters;
}

namespace detail {

NormalizedText normalizeWithIcu(const QString &raw)
{
    icu::UnicodeString u = toIcu(raw);
    u.toLower(icu::Locale::getRoot()); // full default mapping, no locale rules
    UErrorCode status = U_ZERO_ERROR;
    // Composing comes after lower-casing, which can itself produce a separate mark: "İ" becomes
    // "i" plus U+0307. If ICU reports an error, the lower-cased text goes on uncomposed.
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString composed = nfc->normalize(u, status);
        if (U_SUCCESS(status))
            u = composed;
    }
    QString text = fromIcu(u);
    applyReplacements(text);

    const QList<qsizetype> bounds = clusterBoundaries(text);
    QString unfiltered;
    QString out;
    int depth = 0;
    for (qsizetype i = 1; i < bounds.size(); ++i) {
        const QStringView cluster = QStringView(text).mid(bounds.at(i - 1), bounds.at(i) - bounds.at(i - 1));
        // Whole clusters are compared, so a parenthesis that carries a combining mark does not
        // open or close a part.
        if (cluster == u"(") {
            ++depth;
            continue;
        }
        if (cluster == u")") {
            if (depth > 0)
                --depth;
            continue;
        }
        if (depth != 0)
            continue;
        unfiltered.append(cluster);
        if (keepCluster(cluster))
            out.append(cluster);
    }
    collapseAndTrim(out);
    return {out, unfiltered.trimmed()};
}

} // namespace detail

NormalizedText normalizeForMatching(const QString &raw)
{
    if (detail::isAscii(raw))
        return normalizeAscii(raw);
    return detail::normalizeWithIcu(raw);
}

// One surviving letter is enough for false. A title that was digits from the start, such as
// "1999", also gives false, because its unfiltered form has no letters either.
bool lostItsLetters(const NormalizedText &normalized)
{
    if (normalized.text.isEmpty())
        return true;
    if (std::any_of(normalized.text.cbegin(), normalized.text.cend(), [](QChar c) { return c.isLetter(); }))
        return false;
    return std::any_of(normalized.unfiltered.cbegin(), normalized.unfiltered.cend(), [](QChar c) { return c.isLetter(); });
}

QStringList matchingBigrams(const QString &normalized)
{
    QStringList out;
    if (detail::isAscii(normalized)) {
        // After normalisation an ASCII text holds no multi-unit cluster
        // (CR LF, the only one, is filtered out), so units are characters.
        if (normalized.size() < 2)
            return {normalized};
        out.reserve(normalized.size() - 1);
        // "abc" gives "ab" and "bc".
        for (qsizetype i = 0; i + 1 < normalized.size(); ++i)
            out.append(normalized.mid(i, 2));
        return out;
    }
    const QList<qsizetype> bounds = clusterBoundaries(normalized);
    const qsizetype count = bounds.size() - 1;
    if (count < 2)
        return {normalized};
    out.reserve(count - 1);
    // Character i starts at bounds[i], so the pair of i and i + 1 ends at bounds[i + 2]. Four
    // characters have five boundaries and give three pairs.
    for (qsizetype i = 0; i + 1 < count; ++i)
        out.append(normalized.mid(bounds.at(i), bounds.at(i + 2) - bounds.at(i)));
    return out;
}

} // namespace jukora::matching
