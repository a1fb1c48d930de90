#pragma once

#include "model/EventPreferences.h"

namespace jukora {

// Reply of the event preferences fetch: {"preferences": {...}}. Decode-only.
struct PreferencesResponse {
    EventPreferences preferences;

    bool operator==(const PreferencesResponse &) const = default;

    static PreferencesResponse decode(json::Reader &r)
    {
        return {r.required<EventPreferences>(u"preferences")};
    }
};

} // namespace jukora
