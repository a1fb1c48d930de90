/*
 * Turns the model's preset tables into plain lists and maps that layouts can read, and forwards
 * the colour text conversions to the model's functions. It holds no state: each call builds its
 * list anew.
 */
#include "DesignPresets.h"

#include "model/AdStyle.h"
#include "model/HexColor.h"

namespace jukora::ui {

DesignPresets::DesignPresets(QObject *parent)
    : QObject(parent)
{
}

QVariantList DesignPresets::fontPresets()
{
    QVariantList out;
    for (AdFontPreset preset : kAllAdFontPresets)
        out.append(QVariantMap {{QStringLiteral("raw"), toWire(preset)}, {QStringLiteral("name"), displayName(preset)}});
    return out;
}

QVariantList DesignPresets::gradientPresets()
{
    QVariantList out;
    for (AdGradientPreset preset : kAllAdGradientPresets) {
        const auto [first, second] = colors(preset);
        out.append(QVariantMap {{QStringLiteral("raw"), toWire(preset)},
                                {QStringLiteral("first"), first},
                                {QStringLiteral("second"), second}});
    }
    return out;
}

QStringList DesignPresets::bgModes()
{
    QStringList out;
    for (BgMode mode : kAllBgModes)
        out.append(rawValue(mode));
    return out;
}

QColor DesignPresets::colorFromHex(const QString &text)
{
    // The namespace is spelled out because the bare name would find this member first and call
    // itself without end.
    return jukora::colorFromHex(text);
}

QString DesignPresets::hexStringFromColor(const QColor &color)
{
    return jukora::hexStringFromColor(color);
}

QVariantList DesignPresets::gradientColors(const QString &raw)
{
    AdGradientPreset preset;
    // preset has no initial value, so it is read only after fromWire() reports success; other
    // texts return the fallback pair here.
    if (!fromWire(raw, preset))
        return {QColor::fromRgba(adswatch::purple), QColor::fromRgba(adswatch::indigo)};
    const auto [first, second] = colors(preset);
    return {first, second};
}

} // namespace jukora::ui

#include "moc_DesignPresets.cpp"
