/*
 * Chooses between German and English for a browser and rewords one fixed announcement to match.
 * The request overload joins the headers into one list and hands it to the parsing overload, which
 * keeps the best item seen so far. The functions hold no state between calls apart from a compiled
 * pattern.
 */
#include "PageLanguage.h"

#include "HttpRequest.h"

#include <QList>
#include <QRegularExpression>

PageLanguage pageLanguage(const QByteArray &acceptLanguage)
{
    // Each item is a range ("de", "en-GB", "*") with an optional weight
    // ";q=0.8"; a weight of 0 refuses the range. An item that cannot be read
    // is skipped, never taken at full weight.
    double best = 0.0;
    PageLanguage chosen = PageLanguage::German;
    for (const QByteArray &item : acceptLanguage.split(',')) {
        const QList<QByteArray> parts = item.split(';');
        const QByteArray range = parts.first().trimmed().toLower();
        // "en-GB" is cut to "en"; a range without a dash is kept whole.
        const QByteArray primary = range.left(range.indexOf('-') < 0 ? range.size() : range.indexOf('-'));
        double weight = 1.0;
        bool readable = !range.isEmpty();
        for (qsizetype i = 1; i < parts.size() && readable; ++i) {
            const QByteArray parameter = parts.at(i).trimmed().toLower();
            if (!parameter.startsWith("q="))
                continue;
            weight = parameter.mid(2).toDouble(&readable);
            readable = readable && weight >= 0.0 && weight <= 1.0;
        }
        // The strict comparison lets the earlier item win a tie, and a weight of 0 cannot beat the
        // starting best. With "fr, en;q=0.5, de;q=0.7" the unsupported "fr" leaves best at 0,
        // English raises it to 0.5 and German then wins with 0.7.
        if (!readable || weight <= best)
            continue;
        if (primary == "de" || primary == "en") {
            best = weight;
            chosen = primary == "en" ? PageLanguage::English : PageLanguage::German;
        }
    }
    return chosen;
}

PageLanguage pageLanguage(const HttpRequest &request)
{
    QByteArray all;
    for (const auto &header : request.headers) {
        if (header.first == "accept-language")
            all += (all.isEmpty() ? QByteArray() : QByteArrayLiteral(",")) + header.second;
    }
    return pageLanguage(all);
}

QString languageTag(PageLanguage language)
{
    return language == PageLanguage::English ? QStringLiteral("en") : QStringLiteral("de");
}

QString broadcastForPage(const QString &content, PageLanguage language)
{
    if (language == PageLanguage::German)
        return content;
    // Static, so the pattern is built once. The name is matched lazily and ends at the first
    // occurrence of the fixed words; the dot also matches line breaks, so a prize of several lines
    // is captured whole.
    static const QRegularExpression announcement(
        QStringLiteral("^🎉 Gewinner: (.*?)! Bitte an der Bar melden\\. Preis: (.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = announcement.match(content);
    if (!match.hasMatch())
        return content;
    // Both values go into one arg() call, which fills the places in a single pass. With chained
    // calls, a name containing "%2" would be replaced by the prize.
    return QStringLiteral("🎉 Winner: %1! Please come to the bar. Prize: %2").arg(match.captured(1), match.captured(2));
}
