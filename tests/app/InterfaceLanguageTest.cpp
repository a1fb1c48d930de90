#include "app/InterfaceLanguage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

using jukora::app::applyInterfaceLanguage;

// Qt's own texts follow the interface language: the standard buttons
// (qtbase), the message dialog (qtdeclarative) and the file dialog's labels,
// which no catalog of Qt carries; back in English nothing is translated.
TEST(InterfaceLanguage, QtsOwnDialogsSpeakTheChosenLanguage)
{
    ASSERT_TRUE(applyInterfaceLanguage(QStringLiteral("de")));
    EXPECT_EQ(QLocale().language(), QLocale::German);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(QCoreApplication::translate("MessageDialog", "Show Details..."), QStringLiteral("Details einblenden..."));
    EXPECT_EQ(QCoreApplication::translate("FileDialog", "File name"), QStringLiteral("Dateiname"));
    EXPECT_EQ(QCoreApplication::translate("FolderDialog", "File name"), QStringLiteral("Dateiname"));
    EXPECT_EQ(QCoreApplication::translate("SomethingElse", "File name"), QStringLiteral("File name"));

    ASSERT_TRUE(applyInterfaceLanguage(QStringLiteral("en")));
    EXPECT_EQ(QLocale().language(), QLocale::English);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(QCoreApplication::translate("FileDialog", "File name"), QStringLiteral("File name"));
}
