#pragma once

#include "model/Json.h"
#include "model/OverlayThemeConfig.h"
#include "model/OverlayVocabularies.h"

#include <QList>
#include <QString>

namespace jukora {

// Everything the DJ sets for the stream overlay. Kept, encoded, in
// AppSettings::overlayConfigData. Decoding needs every key: there is no
// per-key fallback, so a configuration that lacks one reads as a failure
// (and AppSettings::overlayConfig() then gives the defaults).
struct OverlayConfig {
    bool enabled = false;
    qint64 port = 8765;
    OverlayThemePreset selectedPreset = OverlayThemePreset::futuristic;
    OverlayThemeConfig customTheme = presetTheme(OverlayThemePreset::futuristic);
    bool useCustomTheme = false;
    QList<SavedOverlayTheme> savedThemes;
    OverlayAnimation animationStyle = OverlayAnimation::slideFromRight;
    bool ambientEnabled = true;
    OverlayAmbient ambientStyle = OverlayAmbient::automatic;
    bool showNowPlaying = true;
    bool showNowPlayingVotes = false;
    NowPlayingVoteStyle nowPlayingVoteStyle = NowPlayingVoteStyle::bar;
    bool showRequestAccepted = true;
    bool showBroadcast = true;
    bool showGuestCount = false;
    bool showAdWidget = false;
    bool showSponsor = false;
    double nowPlayingDuration = 8;   // seconds
    double requestDuration = 5;
    double broadcastDuration = 12;
    double adWidgetDuration = 10;
    WidgetPosition nowPlayingPosition = WidgetPosition::bottomLeft;
    WidgetPosition requestPosition = WidgetPosition::bottomLeft;
    WidgetPosition broadcastPosition = WidgetPosition::topCenter;
    WidgetPosition guestCountPosition = WidgetPosition::topRight;
    WidgetPosition adWidgetPosition = WidgetPosition::topCenter;
    bool adWidgetUseOriginalDesign = true;
    WidgetPosition sponsorPosition = WidgetPosition::bottomRight;
    SponsorDisplayMode sponsorMode = SponsorDisplayMode::text;
    QString sponsorPrefix = QStringLiteral("Sponsored by");
    QString sponsorName;
    QString sponsorLogoURL;  // empty or a data URL
    QString sponsorTextColor = QStringLiteral("#FFFFFF");
    double sponsorTextSize = 16;  // CSS pixels
    // Centre of a widget in percent of the page when its position is custom.
    double nowPlayingCustomX = 12;
    double nowPlayingCustomY = 85;
    double requestCustomX = 85;
    double requestCustomY = 85;
    double broadcastCustomX = 50;
    double broadcastCustomY = 15;
    double guestCountCustomX = 90;
    double guestCountCustomY = 8;
    double sponsorCustomX = 88;
    double sponsorCustomY = 92;
    double nowPlayingScale = 1.0;
    double requestScale = 1.0;
    double broadcastScale = 1.0;
    double guestCountScale = 1.0;
    double sponsorScale = 1.0;

    bool operator==(const OverlayConfig &) const = default;

    // The ambient effect in force; never `automatic`.
    OverlayAmbient effectiveAmbient() const;

    static OverlayConfig decode(json::Reader &reader);
    QJsonObject toJson() const;
};

} // namespace jukora
