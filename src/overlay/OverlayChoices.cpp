/*
 * Builds the lists behind the designer's pickers. The values of animations, ambients, positions
 * and fonts come from the vocabulary tables, while their localisation keys are written out by hand
 * here. Values, keys and symbols belong together by index alone, and nothing checks this at run
 * time, so a new, removed or moved table entry needs the same change in the lists beside it.
 */
#include "OverlayChoices.h"

#include "model/OverlayVocabularies.h"

namespace jukora::overlay {

namespace {

// Takes the texts in table order, which makes that order the one the key lists have to follow.
template <typename Names>
QStringList wireTexts(const Names &names)
{
    QStringList out;
    for (const auto &entry : names)
        out << entry.text.toString();
    return out;
}

// The literals are read as Latin-1, so the entries must stay within that character set; plain
// ASCII keys do.
QStringList keys(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *key : list)
        out << QString::fromLatin1(key);
    return out;
}

} // namespace

QStringList OverlayChoices::animationValues() { return wireTexts(kOverlayAnimationNames); }
QStringList OverlayChoices::animationKeys()
{
    // Entry i labels entry i of animationValues(); a key inserted in the middle shifts the label
    // of each one after it.
    return keys({"overlay_anim_slide_right", "overlay_anim_slide_left", "overlay_anim_slide_top",
                 "overlay_anim_slide_bottom", "overlay_anim_fade_in", "overlay_anim_zoom_in", "overlay_anim_zoom_pop",
                 "overlay_anim_bounce", "overlay_anim_elastic", "overlay_anim_3d_perspective", "overlay_anim_3d_flip",
                 "overlay_anim_swing", "overlay_anim_glitch", "overlay_anim_neon_flicker", "overlay_anim_scanline_wipe",
                 "overlay_anim_wipe_top", "overlay_anim_pixel_fade", "overlay_anim_typewriter"});
}
QStringList OverlayChoices::ambientValues() { return wireTexts(kOverlayAmbientNames); }
QStringList OverlayChoices::ambientKeys()
{
    return keys({"overlay_ambient_auto", "overlay_ambient_none", "overlay_ambient_glow_pulse",
                 "overlay_ambient_border_cycle", "overlay_ambient_pulse_ring", "overlay_ambient_fire",
                 "overlay_ambient_shimmer", "overlay_ambient_rainbow"});
}
QStringList OverlayChoices::positionValues() { return wireTexts(kWidgetPositionNames); }
QStringList OverlayChoices::positionKeys()
{
    return keys({"overlay_pos_bottom_left", "overlay_pos_bottom_right", "overlay_pos_bottom_center",
                 "overlay_pos_top_left", "overlay_pos_top_right", "overlay_pos_top_center", "overlay_pos_custom"});
}
// Runs parallel to positionKeys() with seven entries each: index 0 pairs "arrow.down.left" with
// overlay_pos_bottom_left, and index 6 pairs the hand with overlay_pos_custom.
QStringList OverlayChoices::positionSymbols()
{
    return keys({"arrow.down.left", "arrow.down.right", "arrow.down", "arrow.up.left", "arrow.up.right", "arrow.up",
                 "hand.point.up.left"});
}
QStringList OverlayChoices::fontValues() { return wireTexts(kOverlayFontNames); }
QStringList OverlayChoices::prefixValues()
{
    // These values are the English wordings themselves, whatever language the labels are shown in.
    // The last one is an empty text and pairs with overlay_prefix_none.
    return {QStringLiteral("Sponsored by"), QStringLiteral("Powered by"), QStringLiteral("Supported by"),
            QStringLiteral("Hosted by"),    QStringLiteral("Presented by"), QString()};
}
QStringList OverlayChoices::prefixKeys()
{
    return keys({"overlay_prefix_sponsored_by", "overlay_prefix_powered_by", "overlay_prefix_supported_by",
                 "overlay_prefix_hosted_by", "overlay_prefix_presented_by", "overlay_prefix_none"});
}

} // namespace jukora::overlay

#include "moc_OverlayChoices.cpp"
