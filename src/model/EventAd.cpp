/*
 * Converts sponsor ads between structs and two JSON shapes. The stored form goes through decode
 * and toJson, is strict, and reports missing or unusable values through the reader. The web
 * service's form is read by fromServerDictionary, which refuses an ad only for its id and replaces
 * other unusable values with fallbacks. Both rest on the fromWire and toWire pairs for the enums,
 * where toWire holds the spelling and fromWire searches for the value that produces it.
 */
#include "EventAd.h"

#include "IsoDateTime.h"


#include <cmath>

namespace jukora {

namespace {

// Tries each listed value and compares its toWire text, so the spelling lives in one place. The
// match is exact, including case. Without a match out keeps its old value, and callers rely on
// this by setting a default beforehand. A value absent from the list can be written but never read
// back.
template <typename E, std::size_t N>
bool enumFromWire(QStringView text, const std::array<E, N> &all, E &out)
{
    for (E value : all) {
        if (text == toWire(value)) {
            out = value;
            return true;
        }
    }
    return false;
}

// Stored times count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceDateMs = Q_INT64_C(978307200000);
constexpr double kLatestStoredTime = 1e12; // seconds either side, some 30,000 years

// Checks the 8-4-4-4-12 layout: 36 characters, hyphens at indexes 8, 13, 18 and 23, hex digits of
// either case elsewhere. This is narrower than QUuid::fromString, which also takes text in braces;
// such text has 38 characters and is refused here.
bool isUuidText(QStringView text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

// Date, "T", time to the second, zone designator; no fractional seconds.
std::optional<QDateTime> internetDateTime(const QString &text)
{
    const std::optional<QDateTime> time = parseIsoDateTime(text);
    // Brought to UTC whatever zone the text names: 12:47:05+01:00 becomes 11:47:05 UTC.
    return time ? std::optional(time->toUTC()) : std::nullopt;
}

// A missing key and a value of another type both give nothing. An empty string counts as present,
// so a caller's value_or fallback does not replace it.
std::optional<QString> textAt(const QJsonObject &object, QStringView key)
{
    const QJsonValue v = object.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

} // namespace

// The candidates are listed here, as this enum has no shared array in the header; a new content
// type must be added to this list and to toWire.
bool fromWire(QStringView text, AdContentType &out)
{
    return enumFromWire(text, std::array {AdContentType::image, AdContentType::designed}, out);
}

// Every value other than image is written as "designed", so a third enumerator would need its own
// branch.
QString toWire(AdContentType value)
{
    return value == AdContentType::image ? QStringLiteral("image") : QStringLiteral("designed");
}

bool fromWire(QStringView text, AdDisplayMode &out)
{
    return enumFromWire(text, kAllAdDisplayModes, out);
}

QString toWire(AdDisplayMode value)
{
    return value == AdDisplayMode::interstitial ? QStringLiteral("interstitial") : QStringLiteral("banner");
}

bool fromWire(QStringView text, AdScheduleMode &out)
{
    return enumFromWire(text, kAllAdScheduleModes, out);
}

// The switch has no default, which lets compilers warn about an unhandled enumerator. The return
// after it serves values outside the enum. A new mode also has to join kAllAdScheduleModes, or
// fromWire will not recognise it.
QString toWire(AdScheduleMode value)
{
    switch (value) {
    case AdScheduleMode::manual:
        return QStringLiteral("manual");
    case AdScheduleMode::interval:
        return QStringLiteral("interval");
    case AdScheduleMode::continuous:
        return QStringLiteral("continuous");
    }
    return QStringLiteral("manual");
}

bool fromWire(QStringView text, AdFontPreset &out)
{
    return enumFromWire(text, kAllAdFontPresets, out);
}

QString toWire(AdFontPreset value)
{
    switch (value) {
    case AdFontPreset::modern:
        return QStringLiteral("modern");
    case AdFontPreset::elegant:
        return QStringLiteral("elegant");
    case AdFontPreset::energetic:
        return QStringLiteral("energetic");
    case AdFontPreset::minimal:
        return QStringLiteral("minimal");
    case AdFontPreset::neon:
        return QStringLiteral("neon");
    }
    return QStringLiteral("modern");
}

bool fromWire(QStringView text, AdGradientPreset &out)
{
    return enumFromWire(text, kAllAdGradientPresets, out);
}

QString toWire(AdGradientPreset value)
{
    switch (value) {
    case AdGradientPreset::purple:
        return QStringLiteral("purple");
    case AdGradientPreset::amber:
        return QStringLiteral("amber");
    case AdGradientPreset::rose:
        return QStringLiteral("rose");
    case AdGradientPreset::teal:
        return QStringLiteral("teal");
    case AdGradientPreset::midnight:
        return QStringLiteral("midnight");
    case AdGradientPreset::fire:
        return QStringLiteral("fire");
    }
    return QStringLiteral("purple");
}

AdBackground AdBackground::gradient(AdGradientPreset preset)
{
    AdBackground b;
    b.m_kind = Kind::gradient;
    b.m_preset = preset;
    return b;
}

// The text is stored without a format check, so whoever draws it must cope with any string.
AdBackground AdBackground::solidColor(QString color)
{
    AdBackground b;
    b.m_kind = Kind::solidColor;
    b.m_color = std::move(color);
    return b;
}

AdBackground AdBackground::dark()
{
    AdBackground b;
    b.m_kind = Kind::dark;
    return b;
}

bool AdBackground::operator==(const AdBackground &other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::gradient:
        return m_preset == other.m_preset;
    case Kind::solidColor:
        return m_color == other.m_color;
    case Kind::dark:
        return true;
    }
    return true;
}

// A gradient or solid colour must carry "value", and leaving it out is a failure. An unknown
// preset name is not: "ocean" gives purple. For every other type "value" is not looked at.
AdBackground AdBackground::decode(json::Reader &r)
{
    const QString type = r.required<QString>(u"type");
    if (type == u"gradient") {
        AdGradientPreset preset = AdGradientPreset::purple;
        fromWire(r.required<QString>(u"value"), preset); // an unknown preset stays purple
        return gradient(preset);
    }
    if (type == u"solidColor")
        return solidColor(r.required<QString>(u"value"));
    return dark();
}

// Writes just the payload that belongs to the kind. Because unknown types decode to dark, they
// come out as "dark" here and their original text is not kept.
QJsonObject AdBackground::toJson() const
{
    switch (m_kind) {
    case Kind::gradient:
        return json::Writer().set(QStringLiteral("type"), QStringLiteral("gradient")).set(QStringLiteral("value"), toWire(m_preset));
    case Kind::solidColor:
        return json::Writer().set(QStringLiteral("type"), QStringLiteral("solidColor")).set(QStringLiteral("value"), m_color);
    case Kind::dark:
        break;
    }
    return json::Writer().set(QStringLiteral("type"), QStringLiteral("dark"));
}

AdDesign AdDesign::decode(json::Reader &r)
{
    AdDesign d;
    d.headline = r.required<QString>(u"headline");
    d.subtext = r.required<QString>(u"subtext");
    d.emoji = r.required<QString>(u"emoji");
    d.fontPreset = r.required<AdFontPreset>(u"fontPreset");
    d.backgroundStyle = r.required<AdBackground>(u"backgroundStyle");
    d.textColor = r.required<QString>(u"textColor");
    d.accentColor = r.required<QString>(u"accentColor");
    d.showLogo = r.required<bool>(u"showLogo");
    return d;
}

QJsonObject AdDesign::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("headline"), headline)
        .set(QStringLiteral("subtext"), subtext)
        .set(QStringLiteral("emoji"), emoji)
        .set(QStringLiteral("fontPreset"), fontPreset)
        .set(QStringLiteral("backgroundStyle"), backgroundStyle)
        .set(QStringLiteral("textColor"), textColor)
        .set(QStringLiteral("accentColor"), accentColor)
        .set(QStringLiteral("showLogo"), showLogo);
}

AdSchedule AdSchedule::decode(json::Reader &r)
{
    AdSchedule s;
    s.mode = r.required<AdScheduleMode>(u"mode");
    s.intervalMinutes = r.required<qint64>(u"intervalMinutes");
    s.durationSeconds = r.required<qint64>(u"durationSeconds");
    s.startDelay = r.required<qint64>(u"startDelay");
    return s;
}

QJsonObject AdSchedule::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("mode"), mode)
        .set(QStringLiteral("intervalMinutes"), intervalMinutes)
        .set(QStringLiteral("durationSeconds"), durationSeconds)
        .set(QStringLiteral("startDelay"), startDelay);
}

// QUuid prints lower case in braces by default; both are changed here. Reading accepts either
// case, so an id stored in lower case is written back in upper case.
QString adIdText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Reads every key in turn and leaves it to the reader to remember a failure, so the returned ad is
// meaningful only if the reader has not failed.
EventAd EventAd::decode(json::Reader &r)
{
    EventAd ad;
    const QString idText = r.required<QString>(u"id");
    // The format is judged only if nothing has failed so far; otherwise a missing id would also be
    // reported as a malformed one.
    if (!r.failed() && !isUuidText(idText))
        r.fail(QStringLiteral("id"), QStringLiteral("expected a UUID"));
    ad.id = QUuid::fromString(idText);
    ad.name = r.required<QString>(u"name");
    ad.type = r.required<AdContentType>(u"type");
    ad.imageUrl = r.optional<QString>(u"imageUrl");
    ad.design = r.optional<AdDesign>(u"design");
    ad.displayMode = r.required<AdDisplayMode>(u"displayMode");
    ad.schedule = r.required<AdSchedule>(u"schedule");
    ad.isEnabled = r.required<bool>(u"isEnabled");
    ad.showCount = r.required<qint64>(u"showCount");
    // The range test below is phrased as "not within the limit" so that NaN, for which every
    // comparison is false, is refused as well.
    const double created = r.required<double>(u"createdAt");
    // A damaged file could hold any number; keep the millisecond count in range.
    if (!r.failed() && !(std::abs(created) <= kLatestStoredTime))
        r.fail(QStringLiteral("createdAt"), QStringLiteral("time out of range"));
    // At the limit the product is 1e15 ms, well inside qint64. A stored 0.5 becomes 500 +
    // 978307200000 = 978307200500 ms. Rounding, not truncating, keeps a product that lands just
    // below a whole millisecond from losing one. After a failure createdAt stays unset.
    if (!r.failed())
        ad.createdAt = QDateTime::fromMSecsSinceEpoch(qRound64(created * 1000.0) + kReferenceDateMs, Qt::UTC);
    ad.showInOverlay = r.required<bool>(u"showInOverlay");
    return ad;
}

QJsonObject EventAd::toJson() const
{
    // Reverses decode: the reference date is subtracted as integers first, then the rest is
    // divided into seconds, so 978307200500 ms gives 0.5 again.
    const double created = double(createdAt.toMSecsSinceEpoch() - kReferenceDateMs) / 1000.0;
    return json::Writer()
        .set(QStringLiteral("id"), adIdText(id))
        .set(QStringLiteral("name"), name)
        .set(QStringLiteral("type"), type)
        .set(QStringLiteral("imageUrl"), imageUrl)
        .set(QStringLiteral("design"), design)
        .set(QStringLiteral("displayMode"), displayMode)
        .set(QStringLiteral("schedule"), schedule)
        .set(QStringLiteral("isEnabled"), isEnabled)
        .set(QStringLiteral("showCount"), showCount)
        .set(QStringLiteral("createdAt"), created)
        .set(QStringLiteral("showInOverlay"), showInOverlay);
}

// Works on the raw object instead of a reader, because a reader's required keys would reject the
// whole ad for one bad value. Only the id can do that here.
std::optional<EventAd> EventAd::fromServerDictionary(const QJsonObject &object)
{
    const auto idText = textAt(object, u"id");
    if (!idText || !isUuidText(*idText))
        return std::nullopt;

    EventAd ad;
    ad.id = QUuid::fromString(*idText);
    ad.name = textAt(object, u"name").value_or(QStringLiteral("Werbung"));
    // An empty optional compares unequal to any text, so a missing or mistyped mode ends up as
    // banner, like an unknown one.
    ad.displayMode = textAt(object, u"display_mode") == u"interstitial" ? AdDisplayMode::interstitial
                                                                        : AdDisplayMode::banner;
    ad.showCount = json::exactInteger(object.value(u"show_count")).value_or(0);
    // Neither the enabled state nor the type is taken from the object: an ad from the service
    // always starts disabled and designed, and its imageUrl stays empty.
    ad.isEnabled = false;
    ad.type = AdContentType::designed;

    // Accepts a boolean or a whole number: true and 1 switch the overlay on, false and 0 off.
    // Anything else leaves the struct's default, off.
    const QJsonValue overlay = object.value(u"show_in_overlay");
    if (overlay.isBool())
        ad.showInOverlay = overlay.toBool();
    else if (const auto flag = json::exactInteger(overlay))
        ad.showInOverlay = *flag != 0;

    const auto scheduleMode = textAt(object, u"schedule_mode");
    ad.schedule.mode = scheduleMode == u"interval"     ? AdScheduleMode::interval
                       : scheduleMode == u"continuous" ? AdScheduleMode::continuous
                                                       : AdScheduleMode::manual;
    // Only the mode comes from the service; these numbers are fixed and equal the defaults of
    // AdSchedule.
    ad.schedule.intervalMinutes = 15;
    ad.schedule.durationSeconds = 8;
    ad.schedule.startDelay = 0;

    const auto created = textAt(object, u"created_at");
    const auto createdAt = created ? internetDateTime(*created) : std::nullopt;
    // Without a readable time the ad counts as created now, so decoding the same object twice can
    // give different times.
    ad.createdAt = createdAt.value_or(QDateTime::currentDateTimeUtc());

    // With no design object the lookups in d find nothing, and the ad gets a purple gradient,
    // empty texts, the modern font and the default colours.
    const QJsonObject d = object.value(u"design").toObject(); // empty unless an object
    AdDesign design;
    // The background is spread over flat keys here, so AdBackground::decode can't read it. The
    // fallback differs too: an unknown type becomes a gradient, where the stored form gives dark.
    const QString bgType = textAt(d, u"bgType").value_or(QStringLiteral("gradient"));
    if (bgType == u"solidColor") {
        design.backgroundStyle = AdBackground::solidColor(textAt(d, u"solidColorHex").value_or(QStringLiteral("#6B21A8")));
    } else if (bgType == u"dark") {
        design.backgroundStyle = AdBackground::dark();
    } else {
        // Set before the lookup, since fromWire leaves it alone when the name is unknown; a
        // missing name has the same result.
        AdGradientPreset preset = AdGradientPreset::purple;
        if (const auto name = textAt(d, u"gradientPreset"))
            fromWire(*name, preset);
        design.backgroundStyle = AdBackground::gradient(preset);
    }
    design.headline = textAt(d, u"headline").value_or(QString());
    design.subtext = textAt(d, u"subtext").value_or(QString());
    // Looks in the design first, then at the top level of the ad, then uses the megaphone. An
    // empty string in the design wins over both.
    design.emoji = textAt(d, u"emoji").value_or(textAt(object, u"emoji").value_or(QStringLiteral("📣")));
    // The default has to be in place before fromWire, which changes it only for a known font name.
    design.fontPreset = AdFontPreset::modern;
    if (const auto font = textAt(d, u"fontPreset"))
        fromWire(*font, design.fontPreset);
    design.textColor = textAt(d, u"textColor").value_or(QStringLiteral("#ffffff"));
    design.accentColor = textAt(d, u"accentColor").value_or(QStringLiteral("#F59E0B"));
    const QJsonValue showLogo = d.value(u"showLogo");
    // Only a JSON true counts; a number such as 1 leaves the logo off, unlike show_in_overlay
    // above.
    design.showLogo = showLogo.isBool() && showLogo.toBool();
    // Assigned unconditionally, which is what guarantees a design on every ad returned from here.
    ad.design = design;
    return ad;
}

} // namespace jukora
