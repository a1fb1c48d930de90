#pragma once

// The closed vocabularies of the overlay's configuration and themes. Their wire
// texts are part of the stored configuration: several are German display texts,
// and changing one makes every stored configuration that uses it unreadable.

#include "model/WireNames.h"

#include <QString>

namespace jukora {

// A web font; the wire text is its CSS font-family name.
enum class OverlayFont {
    orbitron = 0,        // "Orbitron"
    rajdhani = 1,        // "Rajdhani"
    exo2 = 2,            // "Exo 2"
    pressStart = 3,      // "Press Start 2P"
    vt323 = 4,           // "VT323"
    bebasNeue = 5,       // "Bebas Neue"
    specialElite = 6,    // "Special Elite"
    bangers = 7,         // "Bangers"
    courierPrime = 8,    // "Courier Prime"
    permanentMarker = 9, // "Permanent Marker"
    inter = 10,          // "Inter"
    spaceGrotesk = 11,   // "Space Grotesk"
    sora = 12,           // "Sora"
    montserrat = 13      // "Montserrat"
};

// Entry animation of the widgets.
enum class OverlayAnimation {
    slideFromRight = 0,   // "Slide von rechts"
    slideFromLeft = 1,    // "Slide von links"
    slideFromTop = 2,     // "Slide von oben"
    slideFromBottom = 3,  // "Slide von unten"
    fadeIn = 4,           // "Einblenden"
    zoomIn = 5,           // "Zoom einfahren"
    zoomPop = 6,          // "Zoom herausspringen"
    bounce = 7,           // "Bounce"
    elastic = 8,          // "Elastisch"
    perspective3D = 9,    // "3D Klappen (oben)"
    flipSide = 10,        // "3D Flip (Seite)"
    swingIn = 11,         // "Pendel-Schwung"
    glitch = 12,          // "Glitch"
    neonFlicker = 13,     // "Neon Flackern"
    scanlineWipe = 14,    // "Scanline-Wipe"
    wipeFromTop = 15,     // "Wipe von oben"
    pixelFade = 16,       // "Pixel-Auflösung"
    typewriter = 17       // "Schreibmaschine"
};

// Ambient effect on visible widgets; `automatic` lets the theme decide.
enum class OverlayAmbient {
    automatic = 0,   // "Automatisch"
    none = 1,        // "Aus"
    glowPulse = 2,   // "Pulsierendes Leuchten"
    borderCycle = 3, // "Rahmen-Farbwechsel"
    pulseRing = 4,   // "Pulsierender Ring"
    fire = 5,        // "Feuer / Glut"
    shimmer = 6,     // "Lichtschimmer"
    rainbow = 7      // "Regenbogen"
};

// Where a widget is anchored; `custom` uses the configuration's X/Y percentages.
enum class WidgetPosition {
    bottomLeft = 0,   // "Unten links"
    bottomRight = 1,  // "Unten rechts"
    bottomCenter = 2, // "Unten mittig"
    topLeft = 3,      // "Oben links"
    topRight = 4,     // "Oben rechts"
    topCenter = 5,    // "Oben mittig"
    custom = 6        // "Benutzerdefiniert"
};

enum class SponsorDisplayMode {
    text = 0, // "Text"
    logo = 1  // "Logo"
};

enum class NowPlayingVoteStyle {
    bar = 0,    // "bar"
    counter = 1 // "counter"
};

// Canvas size of the designer's preview; the wire text uses U+00D7.
enum class OverlayPreviewResolution {
    hd720 = 0,  // "1280 × 720"
    fullHD = 1, // "1920 × 1080"
    qhd = 2,    // "2560 × 1440"
    uhd4k = 3   // "3840 × 2160"
};

inline constexpr json::WireName<OverlayFont> kOverlayFontNames[] = {
    {OverlayFont::orbitron, u"Orbitron"},
    {OverlayFont::rajdhani, u"Rajdhani"},
    {OverlayFont::exo2, u"Exo 2"},
    {OverlayFont::pressStart, u"Press Start 2P"},
    {OverlayFont::vt323, u"VT323"},
    {OverlayFont::bebasNeue, u"Bebas Neue"},
    {OverlayFont::specialElite, u"Special Elite"},
    {OverlayFont::bangers, u"Bangers"},
    {OverlayFont::courierPrime, u"Courier Prime"},
    {OverlayFont::permanentMarker, u"Permanent Marker"},
    {OverlayFont::inter, u"Inter"},
    {OverlayFont::spaceGrotesk, u"Space Grotesk"},
    {OverlayFont::sora, u"Sora"},
    {OverlayFont::montserrat, u"Montserrat"},
};

inline constexpr json::WireName<OverlayAnimation> kOverlayAnimationNames[] = {
    {OverlayAnimation::slideFromRight, u"Slide von rechts"},
    {OverlayAnimation::slideFromLeft, u"Slide von links"},
    {OverlayAnimation::slideFromTop, u"Slide von oben"},
    {OverlayAnimation::slideFromBottom, u"Slide von unten"},
    {OverlayAnimation::fadeIn, u"Einblenden"},
    {OverlayAnimation::zoomIn, u"Zoom einfahren"},
    {OverlayAnimation::zoomPop, u"Zoom herausspringen"},
    {OverlayAnimation::bounce, u"Bounce"},
    {OverlayAnimation::elastic, u"Elastisch"},
    {OverlayAnimation::perspective3D, u"3D Klappen (oben)"},
    {OverlayAnimation::flipSide, u"3D Flip (Seite)"},
    {OverlayAnimation::swingIn, u"Pendel-Schwung"},
    {OverlayAnimation::glitch, u"Glitch"},
    {OverlayAnimation::neonFlicker, u"Neon Flackern"},
    {OverlayAnimation::scanlineWipe, u"Scanline-Wipe"},
    {OverlayAnimation::wipeFromTop, u"Wipe von oben"},
    {OverlayAnimation::pixelFade, u"Pixel-Aufl\u00F6sung"},
    {OverlayAnimation::typewriter, u"Schreibmaschine"},
};

inline constexpr json::WireName<OverlayAmbient> kOverlayAmbientNames[] = {
    {OverlayAmbient::automatic, u"Automatisch"},
    {OverlayAmbient::none, u"Aus"},
    {OverlayAmbient::glowPulse, u"Pulsierendes Leuchten"},
    {OverlayAmbient::borderCycle, u"Rahmen-Farbwechsel"},
    {OverlayAmbient::pulseRing, u"Pulsierender Ring"},
    {OverlayAmbient::fire, u"Feuer / Glut"},
    {OverlayAmbient::shimmer, u"Lichtschimmer"},
    {OverlayAmbient::rainbow, u"Regenbogen"},
};

inline constexpr json::WireName<WidgetPosition> kWidgetPositionNames[] = {
    {WidgetPosition::bottomLeft, u"Unten links"},
    {WidgetPosition::bottomRight, u"Unten rechts"},
    {WidgetPosition::bottomCenter, u"Unten mittig"},
    {WidgetPosition::topLeft, u"Oben links"},
    {WidgetPosition::topRight, u"Oben rechts"},
    {WidgetPosition::topCenter, u"Oben mittig"},
    {WidgetPosition::custom, u"Benutzerdefiniert"},
};

inline constexpr json::WireName<SponsorDisplayMode> kSponsorDisplayModeNames[] = {
    {SponsorDisplayMode::text, u"Text"}, {SponsorDisplayMode::logo, u"Logo"}};

inline constexpr json::WireName<NowPlayingVoteStyle> kNowPlayingVoteStyleNames[] = {
    {NowPlayingVoteStyle::bar, u"bar"}, {NowPlayingVoteStyle::counter, u"counter"}};

inline constexpr json::WireName<OverlayPreviewResolution> kOverlayPreviewResolutionNames[] = {
    {OverlayPreviewResolution::hd720, u"1280 \u00D7 720"},
    {OverlayPreviewResolution::fullHD, u"1920 \u00D7 1080"},
    {OverlayPreviewResolution::qhd, u"2560 \u00D7 1440"},
    {OverlayPreviewResolution::uhd4k, u"3840 \u00D7 2160"},
};

inline bool fromWire(QStringView t, OverlayFont &out) { return json::fromWireName(kOverlayFontNames, t, out); }
inline QString toWire(OverlayFont v) { return json::toWireName(kOverlayFontNames, v); }
inline bool fromWire(QStringView t, OverlayAnimation &out) { return json::fromWireName(kOverlayAnimationNames, t, out); }
inline QString toWire(OverlayAnimation v) { return json::toWireName(kOverlayAnimationNames, v); }
inline bool fromWire(QStringView t, OverlayAmbient &out) { return json::fromWireName(kOverlayAmbientNames, t, out); }
inline QString toWire(OverlayAmbient v) { return json::toWireName(kOverlayAmbientNames, v); }
inline bool fromWire(QStringView t, WidgetPosition &out) { return json::fromWireName(kWidgetPositionNames, t, out); }
inline QString toWire(WidgetPosition v) { return json::toWireName(kWidgetPositionNames, v); }
inline bool fromWire(QStringView t, SponsorDisplayMode &out) { return json::fromWireName(kSponsorDisplayModeNames, t, out); }
inline QString toWire(SponsorDisplayMode v) { return json::toWireName(kSponsorDisplayModeNames, v); }
inline bool fromWire(QStringView t, NowPlayingVoteStyle &out) { return json::fromWireName(kNowPlayingVoteStyleNames, t, out); }
inline QString toWire(NowPlayingVoteStyle v) { return json::toWireName(kNowPlayingVoteStyleNames, v); }
inline bool fromWire(QStringView t, OverlayPreviewResolution &out)
{
    return json::fromWireName(kOverlayPreviewResolutionNames, t, out);
}
inline QString toWire(OverlayPreviewResolution v) { return json::toWireName(kOverlayPreviewResolutionNames, v); }

} // namespace jukora
