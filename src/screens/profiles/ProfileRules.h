#pragma once

// The rules of the profile screens: logo addresses, link counts, the list's
// rows and count line, and new PINs.

#include "model/DJProfile.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace jukora::profiles {

// A profile's logo address as the screens load it: a `logoUrl` that does not
// begin with "http" is put behind `serverUrl`; the result loads only when it
// is an http or https address with a host. Nothing for an empty `logoUrl`.
std::optional<QUrl> logoAddress(const QString &logoUrl, const QString &serverUrl);

// The non-empty social links (of seven) and tip links (of five: the custom
// label is not a link).
int socialLinkCount(const DJProfileSocials &socials);
int tipLinkCount(const DJProfileTipSettings &tips);

// One row of the profile list: the profile and whether its editor shows.
class ProfileListRow {
public:
    ProfileListRow(const DJProfileEntry &profile, bool isActive) : m_profile(profile), m_isActive(isActive) {}

    int socialLinkCount() const { return profiles::socialLinkCount(m_profile.socials); }
    int tipLinkCount() const { return profiles::tipLinkCount(m_profile.tipSettings); }
    // "profiles_social_count" / "profiles_tip_count"; empty for a count of 0.
    QString socialCountText() const;
    QString tipCountText() const;
    bool showsGlobe() const { return !m_profile.website.isEmpty(); }
    // What the layout binds: {id, profileName, isActive, socialText, tipText,
    // hasWebsite, logoUrl (completed with the server's address, or empty)}.
    QVariantMap toRow(const QString &serverUrl) const;

private:
    DJProfileEntry m_profile;
    bool m_isActive;
};

// Four digits with leading zeros of a uniform draw 0..9999 from the system's
// random source.
QString randomProfilePin();

// The list header's count line: "profiles_count" with the number and
// "profiles_count_suffix" unless the number is 1.
QString profilesCountText(qsizetype count);

} // namespace jukora::profiles
