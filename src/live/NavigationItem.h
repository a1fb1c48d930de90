/*
 * Declares the destinations as an enum known to Qt's meta-object system, in a namespace of its own
 * that carries Q_NAMESPACE, as Q_ENUM_NS requires.
 */
#pragma once

#include <QObject>

namespace jukora::live::navigation {
Q_NAMESPACE

// The main window's destinations.
enum class NavigationItem {
    dashboard,
    requests,
    messages,
    library,
    playlists,
    musikImport,
    profiles,
    events,
    qrCode,
    statistics,
    settings,
    webConsole,
    overlay,
    contests,
    adManager,
    media,
    moderation,
};
Q_ENUM_NS(NavigationItem)

} // namespace jukora::live::navigation

namespace jukora::live {
using navigation::NavigationItem;
}
