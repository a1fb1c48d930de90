/*
 * Converts the DJ's account and public profiles between JSON and structs. The account insists on
 * its uuid, while a profile entry fills every gap with a default, nested social links and tip
 * settings included. The two response records wrap entries and do require their single key, so a
 * reply without it fails although an incomplete entry inside it does not. Entries, links and tip
 * settings can also be written back, under the same camelCase keys they are read from.
 */
#include "DJProfile.h"

namespace jukora {

DJProfile DJProfile::decode(json::Reader &r)
{
    DJProfile p;
    p.uuid = r.required<QString>(u"uuid");
    p.email = r.optional<QString>(u"email");
    p.displayName = r.optional<QString>(u"displayName");
    p.role = r.optional<QString>(u"role");
    p.createdAt = r.optional<QString>(u"createdAt");
    p.lastLogin = r.optional<QString>(u"lastLogin");
    return p;
}

// Links the service leaves out become empty text, so an empty string here means that there is no
// link.
DJProfileSocials DJProfileSocials::decode(json::Reader &r)
{
    DJProfileSocials s;
    s.instagram = r.value<QString>(u"instagram", {});
    s.tiktok = r.value<QString>(u"tiktok", {});
    s.soundcloud = r.value<QString>(u"soundcloud", {});
    s.youtube = r.value<QString>(u"youtube", {});
    s.mixcloud = r.value<QString>(u"mixcloud", {});
    s.facebook = r.value<QString>(u"facebook", {});
    s.whatsappGroup = r.value<QString>(u"whatsappGroup", {});
    return s;
}

QJsonObject DJProfileSocials::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("instagram"), instagram)
        .set(QStringLiteral("tiktok"), tiktok)
        .set(QStringLiteral("soundcloud"), soundcloud)
        .set(QStringLiteral("youtube"), youtube)
        .set(QStringLiteral("mixcloud"), mixcloud)
        .set(QStringLiteral("facebook"), facebook)
        .set(QStringLiteral("whatsappGroup"), whatsappGroup);
}

// Label and URL of the custom link are read independently; one can be set while the other is
// empty.
DJProfileTipSettings DJProfileTipSettings::decode(json::Reader &r)
{
    DJProfileTipSettings t;
    t.paypal = r.value<QString>(u"paypal", {});
    t.venmo = r.value<QString>(u"venmo", {});
    t.cashapp = r.value<QString>(u"cashapp", {});
    t.revolut = r.value<QString>(u"revolut", {});
    t.customLabel = r.value<QString>(u"customLabel", {});
    t.customUrl = r.value<QString>(u"customUrl", {});
    return t;
}

QJsonObject DJProfileTipSettings::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("paypal"), paypal)
        .set(QStringLiteral("venmo"), venmo)
        .set(QStringLiteral("cashapp"), cashapp)
        .set(QStringLiteral("revolut"), revolut)
        .set(QStringLiteral("customLabel"), customLabel)
        .set(QStringLiteral("customUrl"), customUrl);
}

// An object without any of these keys decodes to the same value as a default-constructed entry: id
// 0, empty texts, the default PIN and no time stamps.
DJProfileEntry DJProfileEntry::decode(json::Reader &r)
{
    DJProfileEntry e;
    e.id = r.value<qint64>(u"id", 0);
    e.profileName = r.value<QString>(u"profileName", {});
    // Once filled in, the default can't be told from a PIN that was sent, and toJson writes it out
    // like one.
    e.djPin = r.value<QString>(u"djPin", kDefaultProfilePin);
    e.website = r.value<QString>(u"website", {});
    e.bio = r.value<QString>(u"bio", {});
    e.logoUrl = r.value<QString>(u"logoUrl", {});
    // Without this key the fallback is a value-initialised record, in which every link is empty.
    e.socials = r.value<DJProfileSocials>(u"socials", {});
    e.tipSettings = r.value<DJProfileTipSettings>(u"tipSettings", {});
    e.createdAt = r.optional<QString>(u"createdAt");
    e.updatedAt = r.optional<QString>(u"updatedAt");
    return e;
}

QJsonObject DJProfileEntry::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("profileName"), profileName)
        .set(QStringLiteral("djPin"), djPin)
        .set(QStringLiteral("website"), website)
        .set(QStringLiteral("bio"), bio)
        .set(QStringLiteral("logoUrl"), logoUrl)
        .set(QStringLiteral("socials"), socials)
        .set(QStringLiteral("tipSettings"), tipSettings)
        .set(QStringLiteral("createdAt"), createdAt)
        .set(QStringLiteral("updatedAt"), updatedAt);
}

DJProfilesResponse DJProfilesResponse::decode(json::Reader &r)
{
    // The braces fill the struct's only member by position; a member added before it would change
    // what this initialises.
    return {r.required<QList<DJProfileEntry>>(u"profiles")};
}

DJProfileResponse DJProfileResponse::decode(json::Reader &r)
{
    return {r.required<DJProfileEntry>(u"profile")};
}

} // namespace jukora
