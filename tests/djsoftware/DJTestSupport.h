#pragma once

// Helpers of the DJ software tests: files in temporary folders and the
// installed XML checker.

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace jukora::djsoftware::test {

QByteArray readBytes(const QString &path);
void writeBytes(const QString &path, const QByteArray &bytes);
// The bytes given as hexadecimal text ("76 72 73 6E ...").
QByteArray hexBytes(const char *hex);
// xmllint --noout on the file; fails when the tool is missing.
::testing::AssertionResult wellFormedXml(const QString &path);

} // namespace jukora::djsoftware::test
