// Precompiled once for the plugin import and plugin class that Qt generates for
// every QML module of the app (JUKORA_QML_HELPER_PCH, cmake/Jukora.cmake): what
// those two files include, nothing of ours.
#pragma once

#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>
