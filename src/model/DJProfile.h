#pragma once

// The signed-in DJ's account and the DJ's public profiles shown to guests.

#include "model/Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace jukora {

// The account as the service reports it. Decoded only.
struct DJProfile {
    QString uuid;
    std::optional<QString> email;
    std::optional<QString> displayName;
    std::optional<QString> role;
    std::optional<QString> createdAt;
    std::optional<QString> lastLogin;

    bool operator==(const DJProfile &) const = default;
    static DJProfile decode(json::Reader &r);
};

struct DJProfileSocials {
    QString instagram;
    QString tiktok;
    QString soundcloud;
    QString youtube;
    QString mixcloud;
    QString facebook;
    QString whatsappGroup;

    bool operator==(const DJProfileSocials &) const = default;
    static DJProfileSocials decode(json::Reader &r);
    QJsonObject toJson() const;
};

struct DJProfileTipSettings {
    QString paypal;
    QString venmo;
    QString cashapp;
    QString revolut;
    QString customLabel; // a tip link of the DJ's own choice
    QString customUrl;

    bool operator==(const DJProfileTipSettings &) const = default;
    static DJProfileTipSettings decode(json::Reader &r);
    QJsonObject toJson() const;
};

// PIN of a profile entry that arrives without one.
inline const QString kDefaultProfilePin = QStringLiteral("0000");

// One public profile; never fails for missing keys.
struct DJProfileEntry {
    qint64 id = 0;
    QString profileName;
    QString djPin = kDefaultProfilePin;
    QString website;
    QString bio;
    QString logoUrl;
    DJProfileSocials socials;
    DJProfileTipSettings tipSettings;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    bool operator==(const DJProfileEntry &) const = default;
    static DJProfileEntry decode(json::Reader &r);
    QJsonObject toJson() const;
};

struct DJProfilesResponse {
    QList<DJProfileEntry> profiles;

    bool operator==(const DJProfilesResponse &) const = default;
    static DJProfilesResponse decode(json::Reader &r);
};

struct DJProfileResponse {
    DJProfileEntry profile;

    bool operator==(const DJProfileResponse &) const = default;
    static DJProfileResponse decode(json::Reader &r);
};

} // namespace jukora
