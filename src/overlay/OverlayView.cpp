/*
 * Keeps a working copy of the overlay configuration and passes each real change on to the overlay
 * feed. Edits by key, preset, saved theme, logo or colour build a changed copy and end in
 * setConfig(), which compares, stores, signals and then calls handOn(). Status flows the other
 * way: signals of the feed's server are re-emitted so that bindings read the running state and
 * client count again. loadOnAppear() should run when the screen is shown, as it replaces the
 * working copy with the feed's configuration. Without a feed the edits stay in the working copy.
 */
#include "OverlayView.h"

#include <algorithm>

#include "LocalAddress.h"
#include "OverlayServer.h"

#include "live/OverlayFeed.h"
#include "model/HexColor.h"
#include "model/LocalizedString.h"
#include "platform/Clipboard.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QUrl>

namespace jukora::overlay {

live::OverlayFeed *OverlayView::overlayFeed() const
{
    return m_overlayFeed.get();
}

namespace {

// The feed exposes its server through an interface, while the client count and the change signals
// need the concrete class. The result is null without a feed or with another kind of server, and
// callers must allow for that.
OverlayServer *overlayServerOf(live::OverlayFeed *feed)
{
    return feed ? dynamic_cast<OverlayServer *>(&feed->overlayServer()) : nullptr;
}

// Goes by the file name's last suffix in lower case, not by the content: "Logo.PNG" gives
// image/png. Any other suffix, or none, falls back to image/jpeg.
QString logoMimeType(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (extension == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (extension == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    if (extension == QLatin1String("svg"))
        return QStringLiteral("image/svg+xml");
    return QStringLiteral("image/jpeg");
}

} // namespace

OverlayView::OverlayView(QObject *parent) : QObject(parent) {}

void OverlayView::setOverlayFeed(live::OverlayFeed *overlayFeed)
{
    if (!m_overlayFeed.reset(overlayFeed))
        return;
    if (OverlayServer *server = overlayServerOf(m_overlayFeed.get())) {
        // One handler serves both server signals, because the running state and the client count
        // share serverChanged and the status text is made from both.
        const auto changed = [this] {
            Q_EMIT serverChanged();
            Q_EMIT statusChanged();
        };
        m_overlayFeed.keep(connect(server, &OverlayServer::isRunningChanged, this, changed));
        m_overlayFeed.keep(connect(server, &OverlayServer::connectedClientsChanged, this, changed));
    }
    feedReplaced();
}

// All three signals are needed: the server property is bound to overlayFeedChanged, the running
// state and client count to serverChanged, and the status text and browser address to
// statusChanged.
void OverlayView::feedReplaced()
{
    Q_EMIT overlayFeedChanged();
    Q_EMIT serverChanged();
    Q_EMIT statusChanged();
}

void OverlayView::setAdService(live::AdServiceApi *adService)
{
    if (!m_adService.reset(adService))
        return;
    // The list can change while the service stays the same, so its signal is passed on; the emit
    // below covers the switch to another service.
    m_adService.connect(&live::AdServiceApi::adsChanged, &OverlayView::hasOverlayAdsChanged);
    Q_EMIT adServiceChanged();
    Q_EMIT hasOverlayAdsChanged();
}

void OverlayView::loadOnAppear()
{
    // If the feed's configuration differs from the working copy, setConfig() also hands the same
    // value back to the feed; if it is equal, nothing is emitted.
    if (m_overlayFeed)
        setConfig(m_overlayFeed->overlayConfig());
    setLocalIP(localIPv4Address().value_or(QStringLiteral("localhost")));
}

QVariantMap OverlayView::configMap() const
{
    return m_config.toJson().toVariantMap();
}

// The single way into m_config. The equality check ends loops in which a binding writes back the
// value it was just given. The copy is stored before the signals, so a slot that calls in again
// builds on the new value, and handOn() then passes on whatever is newest.
void OverlayView::setConfig(const OverlayConfig &config)
{
    if (m_config == config)
        return;
    m_config = config;
    Q_EMIT configChanged();
    // The port is part of both the status text and the browser address, and both listen to this
    // signal.
    Q_EMIT statusChanged();
    handOn();
}

void OverlayView::handOn()
{
    if (!m_overlayFeed)
        return;
    m_overlayFeed->setOverlayConfig(m_config);
    m_overlayFeed->updateOverlayConfig();
}

// Changes one member by way of JSON: write the configuration out, replace the value, decode the
// whole again. "customTheme.primaryColor" splits into two parts and edits the nested theme;
// "showSponsor" edits the top level. Deeper paths and other parents are refused. True means the
// value was accepted, even if it equals the old one and setConfig() does nothing.
bool OverlayView::set(const QString &key, const QVariant &value)
{
    const QStringList path = key.split(QLatin1Char('.'));
    QJsonObject object = m_config.toJson();
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (path.size() == 1) {
        // Only keys that toJson() writes can be set, so a member that it left out while empty
        // could not be reached from here.
        if (!object.contains(key))
            return false;
        object.insert(key, json);
    } else if (path.size() == 2 && path.first() == QLatin1String("customTheme")) {
        QJsonObject theme = object.value(path.first()).toObject();
        if (!theme.contains(path.last()))
            return false;
        theme.insert(path.last(), json);
        // QJsonObject is a value type: theme is a copy, and the edit would be lost without putting
        // it back.
        object.insert(path.first(), theme);
    } else {
        return false;
    }
    // Decoding is the type check. When it fails, m_config has not been touched, because the edits
    // were made on the JSON copy.
    json::Result<OverlayConfig> changed = json::decodeValue<OverlayConfig>(object);
    if (!changed)
        return false;
    setConfig(*changed);
    return true;
}

// Asks through the server interface, so unlike connectedClients() it also works for a server that
// is not an OverlayServer.
bool OverlayView::serverRunning() const
{
    return m_overlayFeed && m_overlayFeed->overlayServer().isRunning();
}

qint64 OverlayView::connectedClients() const
{
    const OverlayServer *server = overlayServerOf(m_overlayFeed.get());
    return server ? server->connectedClients() : 0;
}

QObject *OverlayView::serverObject() const
{
    return overlayServerOf(m_overlayFeed.get());
}

QString OverlayView::statusText() const
{
    if (!serverRunning())
        return localizedString(QStringLiteral("overlay_stopped"));
    // With port 8765 and two clients the text ends in "8765 · 2 Client(s)".
    return localizedString(QStringLiteral("overlay_running_on_port")) + QLatin1Char(' ') + QString::number(m_config.port)
        + QStringLiteral(" \u00B7 ") + QString::number(connectedClients()) + QStringLiteral(" Client(s)");
}

void OverlayView::setLocalIP(const QString &ip)
{
    if (m_localIP == ip)
        return;
    m_localIP = ip;
    Q_EMIT localIPChanged();
    // browserSourceURL has no signal of its own and is refreshed through this one.
    Q_EMIT statusChanged();
}

QString OverlayView::browserSourceURL() const
{
    return QStringLiteral("http://") + m_localIP + QLatin1Char(':') + QString::number(m_config.port);
}

void OverlayView::copyBrowserSourceURL() const
{
    platform::copyTextToClipboard(browserSourceURL());
}

void OverlayView::setShowAdvanced(bool show)
{
    if (m_showAdvanced == show)
        return;
    m_showAdvanced = show;
    Q_EMIT showAdvancedChanged();
}

// A tile's position is the index that choosePreset() casts to OverlayThemePreset, so
// kOverlayThemePresetNames has to list the presets in enum order, starting at 0.
QVariantList OverlayView::presetTiles() const
{
    QVariantList tiles;
    for (const auto &entry : kOverlayThemePresetNames) {
        const OverlayThemeConfig t = presetTheme(entry.value);
        tiles.append(QVariantMap {{QStringLiteral("name"), t.name},
                                  {QStringLiteral("previewEmoji"), t.previewEmoji},
                                  {QStringLiteral("nowPlayingEmoji"), t.nowPlayingEmoji},
                                  {QStringLiteral("widgetBackground"), t.widgetBackground},
                                  {QStringLiteral("primaryColor"), t.primaryColor},
                                  {QStringLiteral("textColor"), t.textColor},
                                  {QStringLiteral("borderColor"), t.borderColor},
                                  {QStringLiteral("borderWidth"), t.borderWidth}});
    }
    return tiles;
}

int OverlayView::selectedPresetIndex() const
{
    // -1 matches no tile, so none is marked while a custom theme is in use.
    return m_config.useCustomTheme ? -1 : int(m_config.selectedPreset);
}

void OverlayView::choosePreset(int index)
{
    if (index < 0 || index >= int(std::size(kOverlayThemePresetNames)))
        return;
    OverlayConfig changed = m_config;
    changed.selectedPreset = OverlayThemePreset(index);
    // The preset is also copied into customTheme, so a later edit of a single colour starts from
    // the preset's look and not from an older theme.
    changed.customTheme = presetTheme(changed.selectedPreset);
    changed.useCustomTheme = false;
    setConfig(changed);
}

QVariantList OverlayView::savedThemeRows() const
{
    QVariantList rows;
    for (const SavedOverlayTheme &saved : m_config.savedThemes) {
        rows.append(QVariantMap {{QStringLiteral("name"), saved.name},
                                 {QStringLiteral("previewEmoji"), saved.theme.previewEmoji},
                                 {QStringLiteral("active"), m_config.useCustomTheme && m_config.customTheme == saved.theme}});
    }
    return rows;
}

void OverlayView::applySavedTheme(int index)
{
    if (index < 0 || index >= m_config.savedThemes.size())
        return;
    OverlayConfig changed = m_config;
    changed.customTheme = m_config.savedThemes.at(index).theme;
    changed.useCustomTheme = true;
    setConfig(changed);
}

void OverlayView::editSavedTheme(int index)
{
    // Checked again because applySavedTheme() does not report a bad index, and the advanced
    // section would open for it.
    if (index < 0 || index >= m_config.savedThemes.size())
        return;
    applySavedTheme(index);
    setShowAdvanced(true);
}

void OverlayView::deleteSavedTheme(int index)
{
    if (index < 0 || index >= m_config.savedThemes.size())
        return;
    const QUuid id = m_config.savedThemes.at(index).id;
    OverlayConfig changed = m_config;
    // Matches by id, since names may repeat. The theme in use is a copy in customTheme, so
    // deleting its saved entry does not change the overlay.
    changed.savedThemes.removeIf([&id](const SavedOverlayTheme &t) { return t.id == id; });
    setConfig(changed);
}

void OverlayView::saveCurrentTheme(const QString &typedName)
{
    OverlayConfig changed = m_config;
    SavedOverlayTheme saved;
    saved.id = QUuid::createUuid();
    // With two themes saved, an empty name becomes "Custom 3". After a deletion a number can come
    // up again; the id still tells the entries apart.
    saved.name = typedName.isEmpty() ? QStringLiteral("Custom %1").arg(m_config.savedThemes.size() + 1) : typedName;
    saved.theme = m_config.customTheme;
    changed.savedThemes.append(saved);
    setConfig(changed);
}

bool OverlayView::logoShown() const
{
    return !m_config.sponsorLogoURL.isEmpty();
}

QString OverlayView::logoPreviewURL() const
{
    const QString &url = m_config.sponsorLogoURL;
    if (!url.startsWith(QLatin1String("data:")))
        return QString();
    // Bindings read this after every configuration change, so the costly decoding runs only when
    // the text differs from the one checked last.
    if (url != m_checkedLogo) {
        m_checkedLogo = url;
        // Takes the part after the last comma, a character that base64 does not use. The strict
        // option makes a stray character fail instead of being skipped, so a URL without a comma
        // fails on its colon.
        const auto bytes = QByteArray::fromBase64Encoding(url.section(QLatin1Char(','), -1).toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        m_checkedLogoIsImage = bytes && !QImage::fromData(*bytes).isNull();
    }
    return m_checkedLogoIsImage ? url : QString();
}

void OverlayView::setLogoHint(const QString &hint)
{
    if (m_logoHint == hint)
        return;
    m_logoHint = hint;
    Q_EMIT logoHintChanged();
}

bool OverlayView::setLogoFromFile(const QUrl &file)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    QFile in(path);
    if (QFileInfo(path).size() > kMaxLogoBytes) {
        // Read whole and pushed with every change, a huge logo would stall
        // the designer and every overlay page.
        setLogoHint(localizedString(QStringLiteral("overlay_logo_too_large")));
        return false;
    }
    if (!in.open(QIODevice::ReadOnly)) {
        setLogoHint(localizedString(QStringLiteral("overlay_logo_unreadable")));
        return false;
    }
    // Reads one byte past the limit, so a file that grew after the size check, or reported a wrong
    // size, is still caught: 5242880 bytes pass, 5242881 are refused.
    const QByteArray bytes = in.read(kMaxLogoBytes + 1);
    if (bytes.isEmpty() || bytes.size() > kMaxLogoBytes) {
        setLogoHint(localizedString(bytes.isEmpty() ? QStringLiteral("overlay_logo_unreadable")
                                                    : QStringLiteral("overlay_logo_too_large")));
        return false;
    }
    setLogoHint(QString());
    // Goes through set(), so the logo is stored and handed on like any other edit. Base64 adds a
    // third: 5242880 bytes become 6990508 characters.
    return set(QStringLiteral("sponsorLogoURL"),
               QStringLiteral("data:") + logoMimeType(path) + QStringLiteral(";base64,")
                   + QString::fromLatin1(bytes.toBase64()));
}

bool OverlayView::hasOverlayAds() const
{
    if (!m_adService)
        return false;
    const QList<EventAd> ads = m_adService->ads();
    return std::any_of(ads.begin(), ads.end(), [](const EventAd &ad) { return ad.showInOverlay; });
}

void OverlayView::sendTestAd()
{
    if (!m_adService || !m_overlayFeed)
        return;
    // The local list keeps the iterator and the design reference below valid until the broadcast
    // is done.
    const QList<EventAd> ads = m_adService->ads();
    const auto first = std::find_if(ads.begin(), ads.end(), [](const EventAd &ad) { return ad.showInOverlay; });
    if (first == ads.end() || !first->design)
        return;
    const live::AdServiceApi &service = *m_adService;
    const AdDesign &design = *first->design;
    live::OverlayEvent event;
    event.type = live::OverlayEventType::adShow;
    event.adHtml = m_config.adWidgetUseOriginalDesign
        ? service.overlayAdCardOriginalHTML(*first, design)
        : service.overlayAdCardThemedHTML(design.emoji, design.headline, design.subtext);
    m_overlayFeed->overlayServer().broadcast(event, true);
}

QColor OverlayView::colorFromHex(const QString &text) const
{
    // The qualification is required: a bare colorFromHex would find this member and call itself
    // without end.
    return jukora::colorFromHex(text);
}

bool OverlayView::setColor(const QString &key, const QColor &color)
{
    return set(key, hexString(color));
}

} // namespace jukora::overlay

#include "moc_OverlayView.cpp"
