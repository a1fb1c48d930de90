#pragma once

#include <QList>
#include <QString>

namespace jukora {

// Where each user-perceived character of the text begins, followed by the
// text's length: an emoji with a skin-tone modifier, a letter with combining
// marks or "\r\n" is one character. Plain ASCII takes a fast path.
QList<qsizetype> graphemeBoundaries(const QString &text);

// The number of user-perceived characters.
qsizetype graphemeCount(const QString &text);

} // namespace jukora
