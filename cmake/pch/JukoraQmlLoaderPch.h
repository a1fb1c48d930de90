// Precompiled once for the compiled QML's loader that Qt generates for every QML
// module of the app (JUKORA_QML_HELPER_PCH, cmake/Jukora.cmake): what that file
// includes, nothing of ours.
#pragma once

#include <QtCore/qdir.h>
#include <QtCore/qhash.h>
#include <QtCore/qstring.h>
#include <QtCore/qurl.h>
#include <QtQml/qqmlprivate.h>
