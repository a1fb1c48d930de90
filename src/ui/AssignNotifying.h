#pragma once

// A view's setter: writes `value` into `field` and emits `changed` on
// `object`, only when the value differs.

#include <QtCore/qobjectdefs.h>

namespace jukora::ui {

template <typename Object, typename T>
bool assignNotifying(Object *object, T &field, const T &value, void (Object::*changed)())
{
    if (field == value)
        return false;
    field = value;
    Q_EMIT(object->*changed)();
    return true;
}

} // namespace jukora::ui
