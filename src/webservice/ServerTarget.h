#pragma once

#include "model/AppSettings.h"

#include <QString>

#include <optional>

namespace jukora::webservice {

// The web service that requests go to right now, read afresh from the stored
// settings for every request.
//
// A process may be started with a server override (JUKORA_SERVER_URL or
// --server, for local runs against a stand-in service). It acts exactly like
// the dedicated server mode with that address, but lives only in memory: the
// stored settings are neither read for the address nor written.
struct ServerTarget {
    QString baseUrl;
    bool developerMode = false;
    ServerMode mode = ServerMode::production;
    // Which server's copies of the sign-in belong to this target. Follows the
    // address actually used, so a token is only ever sent back to the server
    // that issued it: developer mode off means production whatever the stored
    // mode says, and dedicated mode without an address means production.
    ServerMode tokenSlot = ServerMode::production;

    static ServerTarget current();
    static ServerTarget fromSettings(const AppSettings &settings);

    // The override; an empty text clears it.
    static void setOverride(const QString &baseUrl);
    static std::optional<QString> override();

    // " (devMode=true, mode=dedicated)" as the log lines show it.
    QString modeDescription() const;
};

} // namespace jukora::webservice
