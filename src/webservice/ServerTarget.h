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

    // Where requests for `baseUrl` are sent: `baseUrl` itself, unless a test
    // routed that address to a local stand-in. Only the transport follows a
    // route; every comparison of servers (token slots, the address that issued
    // a copy) still uses the address the settings name.
    static QString reachableUrl(const QString &baseUrl);
    // Tests: sends requests for `baseUrl` (such as the development server's
    // fixed address) to `localUrl`; an empty `localUrl` removes the route.
    static void routeForTesting(const QString &baseUrl, const QString &localUrl);

    // " (devMode=true, mode=dedicated)" as the log lines show it.
    QString modeDescription() const;
};

} // namespace jukora::webservice
