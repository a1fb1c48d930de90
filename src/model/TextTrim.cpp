/*
 * Narrows a window from both ends of the text and returns a copy of what is left inside it.
 */
#include "TextTrim.h"

namespace jukora {

QString trimmedOfSpacesAndTabs(const QString &text)
{
    const auto horizontal = [](QChar c) {
        return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && horizontal(text.at(start)))
        ++start;
    // Stopping at start makes a text of blanks alone come out empty.
    while (end > start && horizontal(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace jukora
