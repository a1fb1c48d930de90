// Precompiled once and shared by every test executable (JUKORA_TEST_PCH,
// cmake/Jukora.cmake): the library set plus GoogleTest. Qt's test headers stay
// out: they test which Qt modules a target links (QT_WIDGETS_LIB, ...), and a
// header shared by targets that link different modules must not depend on it.
#pragma once

#include "JukoraPch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
