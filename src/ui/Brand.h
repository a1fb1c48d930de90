#pragma once

#include <QColor>

namespace jukora::ui::brand {

// The brand's colours, shared by the start-up screen and its particle layer.
inline QColor purple() { return QColor::fromRgbF(0.55f, 0.36f, 0.85f); }
inline QColor gold() { return QColor::fromRgbF(0.95f, 0.75f, 0.25f); }
inline QColor deepPurple() { return QColor::fromRgbF(0.15f, 0.08f, 0.25f); }
inline QColor darkBackground() { return QColor::fromRgbF(0.08f, 0.04f, 0.14f); }

} // namespace jukora::ui::brand
