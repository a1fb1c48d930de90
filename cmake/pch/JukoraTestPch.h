// Precompiled into every test executable (cmake/Jukora.cmake): the library
// set plus GoogleTest and Qt's test helpers.
#pragma once

#include "JukoraPch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
