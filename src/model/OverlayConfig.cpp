/*
 * Works out which ambient effect the overlay shows and converts the overlay's configuration to and
 * from JSON. The JSON form holds the settings as chosen, including an automatic ambient style;
 * effectiveAmbient resolves that choice from the current fields at each call and stores nothing.
 * Reading and writing use the same keys in the same order, and every key is required on reading,
 * so the two lists have to change together.
 */
#include "OverlayConfig.h"

namespace jukora {

// The result is never automatic, so a caller needs no case for it. The tests run from strongest to
// weakest: the switch that turns the effect off, an explicit style, the custom theme, and last the
// preset.
OverlayAmbient OverlayConfig::effectiveAmbient() const
{
    // Wins over everything below: with the effect switched off, a chosen fire style still gives
    // none, while ambientStyle keeps its value for when it is switched on again.
    if (!ambientEnabled)
        return OverlayAmbient::none;
    // An explicit style holds for presets and custom themes alike. It can itself be none, which
    // also shows no effect.
    if (ambientStyle != OverlayAmbient::automatic)
        return ambientStyle;
    // Must come before the switch, because selectedPreset keeps a value while a custom theme is in
    // use. With synthwave still selected, the custom theme gives glowPulse and not rainbow.
    if (useCustomTheme)
        return OverlayAmbient::glowPulse;
    // Lists each preset without a default label, so that a compiler can point out a newly added
    // preset that has no effect assigned.
    switch (selectedPreset) {
    case OverlayThemePreset::futuristic:
    case OverlayThemePreset::arcade:
    case OverlayThemePreset::aurora:
        return OverlayAmbient::borderCycle;
    case OverlayThemePreset::synthwave:
        return OverlayAmbient::rainbow;
    case OverlayThemePreset::retro:
    case OverlayThemePreset::glass:
    case OverlayThemePreset::minimal:
        return OverlayAmbient::glowPulse;
    case OverlayThemePreset::sunset:
        return OverlayAmbient::fire;
    }
    // Only a value outside the listed presets gets here; it is given the same effect as a custom
    // theme.
    return OverlayAmbient::glowPulse;
}

// Values are taken over as read: this function adds no check of ranges or of one field against
// another. A field added as required is also demanded of documents saved before the key existed.
OverlayConfig OverlayConfig::decode(json::Reader &r)
{
    OverlayConfig c;
    c.enabled = r.required<bool>(u"enabled");
    c.port = r.required<qint64>(u"port");
    // The preset and the custom theme are both read whichever is in use; useCustomTheme only says
    // which one counts.
    c.selectedPreset = r.required<OverlayThemePreset>(u"selectedPreset");
    c.customTheme = r.required<OverlayThemeConfig>(u"customTheme");
    c.useCustomTheme = r.required<bool>(u"useCustomTheme");
    c.savedThemes = r.required<QList<SavedOverlayTheme>>(u"savedThemes");
    c.animationStyle = r.required<OverlayAnimation>(u"animationStyle");
    // The switch and the style are separate values, so the raw style is restored here even when
    // the effect is off.
    c.ambientEnabled = r.required<bool>(u"ambientEnabled");
    c.ambientStyle = r.required<OverlayAmbient>(u"ambientStyle");
    c.showNowPlaying = r.required<bool>(u"showNowPlaying");
    c.showNowPlayingVotes = r.required<bool>(u"showNowPlayingVotes");
    c.nowPlayingVoteStyle = r.required<NowPlayingVoteStyle>(u"nowPlayingVoteStyle");
    c.showRequestAccepted = r.required<bool>(u"showRequestAccepted");
    c.showBroadcast = r.required<bool>(u"showBroadcast");
    c.showGuestCount = r.required<bool>(u"showGuestCount");
    c.showAdWidget = r.required<bool>(u"showAdWidget");
    c.showSponsor = r.required<bool>(u"showSponsor");
    // Only these four widgets have a duration; the guest count and the sponsor have a position and
    // a show flag but no time of their own.
    c.nowPlayingDuration = r.required<double>(u"nowPlayingDuration");
    c.requestDuration = r.required<double>(u"requestDuration");
    c.broadcastDuration = r.required<double>(u"broadcastDuration");
    c.adWidgetDuration = r.required<double>(u"adWidgetDuration");
    // Each widget has its own position, and nothing here keeps two widgets from holding the same
    // one.
    c.nowPlayingPosition = r.required<WidgetPosition>(u"nowPlayingPosition");
    c.requestPosition = r.required<WidgetPosition>(u"requestPosition");
    c.broadcastPosition = r.required<WidgetPosition>(u"broadcastPosition");
    c.guestCountPosition = r.required<WidgetPosition>(u"guestCountPosition");
    c.adWidgetPosition = r.required<WidgetPosition>(u"adWidgetPosition");
    c.adWidgetUseOriginalDesign = r.required<bool>(u"adWidgetUseOriginalDesign");
    c.sponsorPosition = r.required<WidgetPosition>(u"sponsorPosition");
    c.sponsorMode = r.required<SponsorDisplayMode>(u"sponsorMode");
    c.sponsorPrefix = r.required<QString>(u"sponsorPrefix");
    c.sponsorName = r.required<QString>(u"sponsorName");
    c.sponsorLogoURL = r.required<QString>(u"sponsorLogoURL");
    c.sponsorTextColor = r.required<QString>(u"sponsorTextColor");
    c.sponsorTextSize = r.required<double>(u"sponsorTextSize");
    // The coordinates are required whatever position the widget has, so a document must contain
    // them even for widgets that do not use them. The ad widget has no such pair and no scale
    // either.
    c.nowPlayingCustomX = r.required<double>(u"nowPlayingCustomX");
    c.nowPlayingCustomY = r.required<double>(u"nowPlayingCustomY");
    c.requestCustomX = r.required<double>(u"requestCustomX");
    c.requestCustomY = r.required<double>(u"requestCustomY");
    c.broadcastCustomX = r.required<double>(u"broadcastCustomX");
    c.broadcastCustomY = r.required<double>(u"broadcastCustomY");
    c.guestCountCustomX = r.required<double>(u"guestCountCustomX");
    c.guestCountCustomY = r.required<double>(u"guestCountCustomY");
    c.sponsorCustomX = r.required<double>(u"sponsorCustomX");
    c.sponsorCustomY = r.required<double>(u"sponsorCustomY");
    c.nowPlayingScale = r.required<double>(u"nowPlayingScale");
    c.requestScale = r.required<double>(u"requestScale");
    c.broadcastScale = r.required<double>(u"broadcastScale");
    c.guestCountScale = r.required<double>(u"guestCountScale");
    c.sponsorScale = r.required<double>(u"sponsorScale");
    return c;
}

// Writes every field, including those that are not in effect at the moment, such as the custom
// theme while a preset is used. This is needed because decode accepts no missing key.
QJsonObject OverlayConfig::toJson() const
{
    // The key texts are the stored format: renaming a member is harmless, but changing a text here
    // means changing it in decode and losing the match with documents already saved. The finished
    // chain converts to a QJsonObject on return.
    return json::Writer()
        .set(QStringLiteral("enabled"), enabled)
        .set(QStringLiteral("port"), port)
        .set(QStringLiteral("selectedPreset"), selectedPreset)
        .set(QStringLiteral("customTheme"), customTheme)
        .set(QStringLiteral("useCustomTheme"), useCustomTheme)
        .set(QStringLiteral("savedThemes"), savedThemes)
        .set(QStringLiteral("animationStyle"), animationStyle)
        .set(QStringLiteral("ambientEnabled"), ambientEnabled)
        .set(QStringLiteral("ambientStyle"), ambientStyle)
        .set(QStringLiteral("showNowPlaying"), showNowPlaying)
        .set(QStringLiteral("showNowPlayingVotes"), showNowPlayingVotes)
        .set(QStringLiteral("nowPlayingVoteStyle"), nowPlayingVoteStyle)
        .set(QStringLiteral("showRequestAccepted"), showRequestAccepted)
        .set(QStringLiteral("showBroadcast"), showBroadcast)
        .set(QStringLiteral("showGuestCount"), showGuestCount)
        .set(QStringLiteral("showAdWidget"), showAdWidget)
        .set(QStringLiteral("showSponsor"), showSponsor)
        .set(QStringLiteral("nowPlayingDuration"), nowPlayingDuration)
        .set(QStringLiteral("requestDuration"), requestDuration)
        .set(QStringLiteral("broadcastDuration"), broadcastDuration)
        .set(QStringLiteral("adWidgetDuration"), adWidgetDuration)
        .set(QStringLiteral("nowPlayingPosition"), nowPlayingPosition)
        .set(QStringLiteral("requestPosition"), requestPosition)
        .set(QStringLiteral("broadcastPosition"), broadcastPosition)
        .set(QStringLiteral("guestCountPosition"), guestCountPosition)
        .set(QStringLiteral("adWidgetPosition"), adWidgetPosition)
        .set(QStringLiteral("adWidgetUseOriginalDesign"), adWidgetUseOriginalDesign)
        .set(QStringLiteral("sponsorPosition"), sponsorPosition)
        .set(QStringLiteral("sponsorMode"), sponsorMode)
        .set(QStringLiteral("sponsorPrefix"), sponsorPrefix)
        .set(QStringLiteral("sponsorName"), sponsorName)
        .set(QStringLiteral("sponsorLogoURL"), sponsorLogoURL)
        .set(QStringLiteral("sponsorTextColor"), sponsorTextColor)
        .set(QStringLiteral("sponsorTextSize"), sponsorTextSize)
        .set(QStringLiteral("nowPlayingCustomX"), nowPlayingCustomX)
        .set(QStringLiteral("nowPlayingCustomY"), nowPlayingCustomY)
        .set(QStringLiteral("requestCustomX"), requestCustomX)
        .set(QStringLiteral("requestCustomY"), requestCustomY)
        .set(QStringLiteral("broadcastCustomX"), broadcastCustomX)
        .set(QStringLiteral("broadcastCustomY"), broadcastCustomY)
        .set(QStringLiteral("guestCountCustomX"), guestCountCustomX)
        .set(QStringLiteral("guestCountCustomY"), guestCountCustomY)
        .set(QStringLiteral("sponsorCustomX"), sponsorCustomX)
        .set(QStringLiteral("sponsorCustomY"), sponsorCustomY)
        .set(QStringLiteral("nowPlayingScale"), nowPlayingScale)
        .set(QStringLiteral("requestScale"), requestScale)
        .set(QStringLiteral("broadcastScale"), broadcastScale)
        .set(QStringLiteral("guestCountScale"), guestCountScale)
        .set(QStringLiteral("sponsorScale"), sponsorScale);
}

} // namespace jukora
