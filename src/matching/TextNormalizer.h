#pragma once

// The text form in which the matcher compares titles and artists, and its
// character bigrams. A character here is a user-perceived character (an
// extended grapheme cluster); characters compare by canonical equivalence,
// which holds because every text is brought to NFC before it is split.

#include <QString>
#include <QStringList>

namespace jukora::matching {

struct NormalizedText {
    // Lower-cased, "featuring"/"feat."/"&" rewritten, parenthesised parts
    // dropped, only ASCII letters, numeric characters and spaces kept, runs of
    // spaces collapsed, trimmed.
    QString text;
    // The same before the character filter, trimmed. Two texts whose filtered
    // forms are both empty are the same text only when these agree (a title in
    // Cyrillic or CJK script filters to nothing).
    QString unfiltered;
};

NormalizedText normalizeForMatching(const QString &raw);

// Whether the filter left nothing of the text, or nothing but digits of a
// text that had letters (of a script the filter drops: "Звезда 1" gives
// "1"). Such a text is only like another that was the same before the filter.
bool lostItsLetters(const NormalizedText &normalized);

// Bigrams of a normalised text: the pairs of adjacent characters in order,
// repeats included; a text of fewer than two characters gives itself as the
// only member (so the empty text gives one empty bigram).
QStringList matchingBigrams(const QString &normalized);

// The user-perceived characters of a text, in order (exposed for tests).
QStringList graphemeClusters(const QString &text);

namespace detail {
// The general path through ICU, also for pure ASCII input (tests compare it
// with the ASCII shortcut that normalizeForMatching takes).
NormalizedText normalizeWithIcu(const QString &raw);
bool isAscii(const QString &text);
} // namespace detail

} // namespace jukora::matching
