/*
 * Splits text into user-perceived characters with Qt's boundary finder, or unit by unit for plain
 * ASCII. The boundary list also holds the text's end, so the count is one less than its size.
 */
#include "Graphemes.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace jukora {

namespace {

bool isPlainAscii(const QString &text)
{
    // A carriage return leaves the fast path because "\r\n" has to count as one character.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80 && c != u'\r'; });
}

} // namespace

QList<qsizetype> graphemeBoundaries(const QString &text)
{
    QList<qsizetype> bounds;
    if (isPlainAscii(text)) {
        bounds.reserve(text.size() + 1);
        for (qsizetype i = 0; i <= text.size(); ++i)
            bounds.append(i);
        return bounds;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    bounds.append(0);
    while (finder.toNextBoundary() > 0)
        bounds.append(finder.position());
    if (bounds.last() != text.size())
        bounds.append(text.size());
    return bounds;
}

qsizetype graphemeCount(const QString &text)
{
    if (isPlainAscii(text))
        return text.size();
    return graphemeBoundaries(text).size() - 1;
}

} // namespace jukora
