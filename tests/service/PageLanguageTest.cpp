/*
 * Checks how a browser's Accept-Language header picks between German and English. The first test
 * calls the parser directly with a table of header values; the second sends raw HTTP requests to a
 * running service and looks for the chosen language in the replies, error pages and caching header
 * included. It also covers the redirect that adds the console's missing slash.
 */
#include "ServiceHarness.h"

#include "service/PageLanguage.h"

#include <gtest/gtest.h>

#include <utility>

// Which language the service's pages speak to a browser.

TEST(PageLanguage, TheBrowsersPreferredOfGermanAndEnglishElseGerman)
{
    struct Case
    {
        const char *name;
        QByteArray acceptLanguage;
        PageLanguage expected;
    };
    // The two skipped-weight rows pair a bad English item with German at 0.1. Were "q=high" read
    // as the default weight 1, or "q=2" capped at 1, English would win, so a German result shows
    // that the item was dropped.
    const Case cases[] = {
        {"no header", "", PageLanguage::German},
        {"English browser", "en-US,en;q=0.9", PageLanguage::English},
        {"German browser that also reads English", "de-DE,de;q=0.9,en;q=0.8", PageLanguage::German},
        {"neither language", "fr-FR,fr;q=0.9", PageLanguage::German},
        {"English after another language", "fr-FR, en;q=0.5, de;q=0.4", PageLanguage::English},
        {"weight before order", "en;q=0.5, de;q=0.8", PageLanguage::German},
        {"equal weights keep the order", "en;q=0.7, de;q=0.7", PageLanguage::English},
        {"English refused", "en;q=0, fr", PageLanguage::German},
        {"capitals and a region", "EN-gb", PageLanguage::English},
        {"unreadable weight is skipped", "en;q=high, de;q=0.1", PageLanguage::German},
        {"weight above one is skipped", "en;q=2, de;q=0.1", PageLanguage::German},
        {"wildcard", "*", PageLanguage::German},
        {"a longer word is not its prefix", "english, deutsch", PageLanguage::German},
        {"spaces and empty items", " , en ; q=0.3 ,", PageLanguage::English},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pageLanguage(c.acceptLanguage), c.expected) << c.name;
}

TEST(PageLanguage, PagesCarryTheLanguageTheBrowserAskedFor)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    // The 200 rows for /e1 and /dj/e1 need this event to exist; /nope is never created, which
    // gives the 404 rows.
    h.createEvent(dj.accessToken, "e1");
    const auto page = [&h](const QByteArray &path, const QByteArray &acceptLanguage) {
        QByteArray head = "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n";
        // A null array leaves the header out altogether, while an empty but non-null one would
        // still send an Accept-Language line.
        if (!acceptLanguage.isNull())
            head += "Accept-Language: " + acceptLanguage + "\r\n";
        return h.raw(head + "\r\n");
    };
    struct Case
    {
        const char *name;
        QByteArray path;
        QByteArray acceptLanguage;
        QByteArray status;
        // The closing quote and bracket are part of the match, so a request for "en-GB" must yield
        // exactly "en", without its region.
        QByteArray root;
        QByteArray text;
    };
    const Case cases[] = {
        {"guest page, English", "/e1", "en-US,en;q=0.9", "200", "<html lang=\"en\">", ""},
        {"guest page, German", "/e1", "de-AT", "200", "<html lang=\"de\">", ""},
        {"guest page, no header", "/e1", QByteArray(), "200", "<html lang=\"de\">", ""},
        {"DJ page, English", "/dj/e1", "en", "200", "<html lang=\"en\">", ""},
        {"web console, English", "/console/", "en-GB", "200", "<html lang=\"en\">", ""},
        {"web console, German", "/console/", "de", "200", "<html lang=\"de\">", ""},
        {"unknown event, English", "/nope", "en", "404", "<html lang=\"en\">", "This event does not exist."},
        {"unknown event, German", "/nope", "fr, de;q=0.5", "404", "<html lang=\"de\">", "Dieses Event gibt es nicht."},
    };
    for (const Case &c : cases) {
        const QByteArray reply = page(c.path, c.acceptLanguage);
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 " + c.status)) << c.name << "\n" << reply.left(200).toStdString();
        EXPECT_TRUE(reply.contains(c.root)) << c.name;
        EXPECT_TRUE(reply.contains(c.text)) << c.name;
        // Without Vary, a cache could hand one visitor's German page to an English browser at the
        // same address; the 404 replies must carry it too.
        EXPECT_TRUE(reply.contains("Vary: Accept-Language")) << c.name;
    }
    // The console's address as the app shows it, without the slash, leads to
    // the page (the browser keeps the fragment with the session).
    for (const auto &[path, location] : {std::pair {"/console", "Location: /console/\r\n"},
                                         std::pair {"/console?x=1", "Location: /console/?x=1\r\n"}}) {
        const QByteArray reply = page(path, "en");
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 308 ")) << path << "\n" << reply.left(200).toStdString();
        // The expected text ends in CRLF, so nothing may follow the slash in the first case, and
        // the second must keep its query.
        EXPECT_TRUE(reply.contains(location)) << path << "\n" << reply.left(300).toStdString();
    }
}
