#pragma once

#include <QString>

// A song's title or artist in the form requests are compared in: decomposed
// (compatibility forms too), without accents and other combining marks,
// case-folded, letters and digits only, words split by single spaces.
// "Mr. Brightside" and "mr  brightside" give one key, "Beyoncé" and "BEYONCE" too,
// "Straße" and "STRASSE" as well.
QString songKey(const QString &text);
