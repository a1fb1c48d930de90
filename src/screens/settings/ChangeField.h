#pragma once

namespace jukora::settings {

// Sets `field` to `value`; whether that changed it (the caller then notifies).
template <typename T>
bool changeField(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace jukora::settings
