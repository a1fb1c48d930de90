#pragma once

#include <QByteArray>
#include <QString>

struct HttpRequest;

// The one language the service's pages speak to a browser: German or
// English, whichever of the two its Accept-Language prefers (by weight, then
// by order); German when it names neither.
enum class PageLanguage
{
    German,
    English,
};

PageLanguage pageLanguage(const QByteArray &acceptLanguage);
// Every Accept-Language header of the request, read as one list.
PageLanguage pageLanguage(const HttpRequest &request);

// The language's tag for `lang` and `Content-Language`: "de" or "en".
QString languageTag(PageLanguage language);

// A broadcast's text as a page in `language` shows it: the console's winner
// announcement, which the console words in German whatever the guests read
// ("🎉 Gewinner: <name>! Bitte an der Bar melden. Preis: <prize>"), has its
// fixed words in the page's language; the winner's name and the prize, and
// every other broadcast, stay as the DJ sent them.
QString broadcastForPage(const QString &content, PageLanguage language);
