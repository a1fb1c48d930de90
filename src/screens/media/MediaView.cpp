/*
 * Keeps the hub's selected tab and translates between the enum and the stored text that QML binds
 * to. One table serves the lookups in both directions and the list for the bar, so the order of
 * its rows is the order of the tabs. A text from QML passes through fromRawValue to
 * setSelectedTab, which signals real changes only.
 */
#include "MediaView.h"
#include "StoryExport.h"

namespace jukora::media {

namespace {

struct MediaTabEntry {
    MediaTab tab;
    const char16_t *raw;
    const char *titleKey;
    const char *symbol;
};

constexpr MediaTabEntry kMediaTabs[] = {
    {MediaTab::qrCode, u"QR-Code", "media_tab_qr_code", "qrcode"},
    {MediaTab::qrPrint, u"QR Drucken", "media_tab_qr_print", "printer.fill"},
    {MediaTab::social, u"Social Media", "media_tab_social", "photo.on.rectangle.angled"},
    {MediaTab::animated, u"Animiert", "media_tab_animated", "play.circle.fill"},
};

} // namespace

MediaView::MediaView(QObject *parent)
    : QObject(parent)
{
}

void MediaView::setExports(StoryExports *exports)
{
    if (exports == m_exports)
        return;
    // Stored before the signal, so handlers already read the new object. Afterwards a running
    // export or a finished video moves the hub to the story tab; a null pointer leaves the tab
    // alone.
    m_exports = exports;
    Q_EMIT exportsChanged();
    if (exports && (exports->isRunning() || !exports->finishedVideo().isEmpty()))
        setSelectedTab(MediaTab::animated);
}

void MediaView::setSelectedTab(MediaTab tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    Q_EMIT selectedTabChanged();
}

QString MediaView::selectedTabText() const
{
    return rawValue(m_tab);
}

void MediaView::setSelectedTabText(const QString &text)
{
    // The match is exact, so a text such as "qr-code" is ignored: the tab stays and nothing is
    // signalled.
    if (const std::optional<MediaTab> tab = fromRawValue(text))
        setSelectedTab(*tab);
}

QVariantList MediaView::tabs() const
{
    QVariantList list;
    for (const MediaTabEntry &e : kMediaTabs) {
        list << QVariantMap {{QStringLiteral("value"), QString::fromUtf16(e.raw)},
                             {QStringLiteral("titleKey"), QString::fromLatin1(e.titleKey)},
                             {QStringLiteral("symbol"), QString::fromLatin1(e.symbol)}};
    }
    return list;
}

QString MediaView::rawValue(MediaTab tab)
{
    for (const MediaTabEntry &e : kMediaTabs)
        if (e.tab == tab)
            return QString::fromUtf16(e.raw);
    return QString();
}

std::optional<MediaTab> MediaView::fromRawValue(const QString &text)
{
    for (const MediaTabEntry &e : kMediaTabs)
        if (text == QString::fromUtf16(e.raw))
            return e.tab;
    return std::nullopt;
}

} // namespace jukora::media

#include "moc_MediaView.cpp"
