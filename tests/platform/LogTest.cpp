#include "platform/Log.h"

#include <QDebug>

#include <gtest/gtest.h>

TEST(Log, LinesArePrintedRawAndCaptured)
{
    jukora::log::Capture capture;
    qInfo().noquote() << "[AppStore] connecting to" << "event-1";
    qWarning().noquote() << "[APIClient] serverUrl: http://127.0.0.1";
    ASSERT_EQ(capture.lines().size(), 2);
    EXPECT_EQ(capture.lines().at(0), QStringLiteral("[AppStore] connecting to event-1"));
    EXPECT_TRUE(capture.contains(QStringLiteral("serverUrl: http://127.0.0.1")));
}
