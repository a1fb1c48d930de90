/*
 * Checks that messages sent through Qt's logging reach a Capture as plain lines, and that logSafe
 * turns text from outside into a single line of limited length. The two tests are independent: the
 * first needs its Capture alive before anything is logged, the second only compares strings.
 */
#include "platform/Log.h"
#include "platform/LogText.h"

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

TEST(LogText, ValuesFromOutsideStayOneBoundedLine)
{
    using jukora::log::logSafe;
    // The cap counts UTF-16 units of the output, while the number in the brackets counts units of
    // the input left off. With "abc\n" and a cap of 4, the escape would need two places and only
    // one is free, so it is dropped whole and one unit is reported. The 🎵 is a surrogate pair,
    // hence +2.
    const struct {
        const char *name;
        QString value;
        int maxChars;
        QString logged;
    } cases[] = {
        {"plain text unchanged", QStringLiteral("Ärzte – Schrei nach Liebe 🎵"), 200, QStringLiteral("Ärzte – Schrei nach Liebe 🎵")},
        {"line feed cannot start a forged line", QStringLiteral("x\n[OK] Claim abgeschlossen"), 200,
         QStringLiteral("x\\n[OK] Claim abgeschlossen")},
        {"carriage return, tab, backslash", QStringLiteral("a\rb\tc\\n"), 200, QStringLiteral("a\\rb\\tc\\\\n")},
        {"other controls and separators", QString(QChar(0)) + QString::fromUtf16(u"\u001b[31m\u0085\u2028\u202e"), 200,
         QStringLiteral("\\u{0000}\\u{001B}[31m\\u{0085}\\u{2028}\\u{202E}")},
        {"capped with the count left off", QString(300, u'a'), 200, QString(200, u'a') + QStringLiteral("…[+100]")},
        {"cap never splits an escape", QStringLiteral("abc\n"), 4, QStringLiteral("abc…[+1]")},
        {"cap never splits a surrogate pair", QStringLiteral("ab🎵"), 3, QStringLiteral("ab…[+2]")},
        {"exactly at the cap", QStringLiteral("abcd"), 4, QStringLiteral("abcd")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(logSafe(c.value, c.maxChars), c.logged) << c.name;
}
