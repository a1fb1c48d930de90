/*
 * Turns a track's service name into a symbol, a colour role and a tooltip for QML. setService
 * stores the name and its look together and then sends the one signal that covers all properties,
 * so handlers read matching values; the tooltip is worked out on each read.
 */
#include "StreamingServiceBadge.h"

namespace jukora::ui {

// The look is set here because setService returns early for an empty name on a new badge.
StreamingServiceBadge::StreamingServiceBadge(QObject *parent)
    : QObject(parent)
    , m_look(lookFor(QString()))
{
}

StreamingServiceBadge::Look StreamingServiceBadge::lookFor(const QString &service)
{
    if (service == u"beatport" || service == u"beatport_legacy")
        return {QStringLiteral("b.circle.fill"), QStringLiteral("green")};
    if (service == u"tidal")
        return {QStringLiteral("waveform"), QStringLiteral("teal")};
    if (service == u"spotify")
        return {QStringLiteral("s.circle.fill"), QStringLiteral("green")};
    if (service == u"apple_music")
        return {QStringLiteral("applelogo"), QStringLiteral("pink")};
    if (service == u"soundcloud")
        return {QStringLiteral("cloud.fill"), QStringLiteral("orange")};
    return {QStringLiteral("music.note"), QStringLiteral("secondary")};
}

QString capitalizedWords(const QString &text)
{
    QString out = text;
    bool wordStart = true;
    for (QChar &c : out) {
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return out;
}

QString StreamingServiceBadge::tooltipFor(const QString &service)
{
    // Underscores go first, since only white space starts a new word: "beatport_legacy" becomes
    // "Beatport Legacy".
    return capitalizedWords(QString(service).replace(u'_', u' '));
}

void StreamingServiceBadge::setService(const QString &service)
{
    if (m_service == service)
        return;
    m_service = service;
    m_look = lookFor(service);
    Q_EMIT serviceChanged();
}

} // namespace jukora::ui

#include "moc_StreamingServiceBadge.cpp"
