#include "SongKey.h"

#include <QChar>
#include <QList>

QString songKey(const QString &text)
{
    const QList<uint> points = text.normalized(QString::NormalizationForm_KD).toCaseFolded().toUcs4();
    QList<uint> kept;
    kept.reserve(points.size());
    bool gap = false;
    for (const uint c : points) {
        const QChar::Category category = QChar::category(char32_t(c));
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing)
            continue;
        if (QChar::isLetterOrNumber(char32_t(c))) {
            if (gap && !kept.isEmpty())
                kept.append(uint(' '));
            gap = false;
            // Qt folds case one character to one; "ß" folds to "ss" in full.
            if (c == 0x00DF || c == 0x1E9E)
                kept.append(uint('s'));
            kept.append(c == 0x00DF || c == 0x1E9E ? uint('s') : c);
        } else if (QChar::isSpace(char32_t(c))) {
            gap = true;
        }
        // Punctuation and symbols are left out: "Don't" is "dont".
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size());
}
