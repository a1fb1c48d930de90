/*
 * Turns profile data into what the screens show: loadable logo addresses, link counts, list rows
 * and the count line, and draws PINs for new profiles. Nothing here keeps state between calls, and
 * counts of zero become empty texts in a row.
 */
#include "ProfileRules.h"

#include "model/LocalizedString.h"

#include <QRandomGenerator>

namespace jukora::profiles {

std::optional<QUrl> logoAddress(const QString &logoUrl, const QString &serverUrl)
{
    if (logoUrl.isEmpty())
        return std::nullopt;
    // Trailing slashes are dropped so that a server ending in "/" and a logo path "/a.png" join
    // with one slash, not two.
    QString base = serverUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString text = logoUrl.startsWith(QLatin1String("http")) ? logoUrl : base + logoUrl;
    // Strict parsing rejects malformed text instead of repairing it. The prefix test above is
    // loose: "httpx/a.png" passes it unchanged but is refused here, having neither scheme nor
    // host.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

int socialLinkCount(const DJProfileSocials &s)
{
    int count = 0;
    for (const QString *link : {&s.instagram, &s.tiktok, &s.soundcloud, &s.youtube, &s.mixcloud, &s.facebook,
                                &s.whatsappGroup})
        count += link->isEmpty() ? 0 : 1;
    return count;
}

int tipLinkCount(const DJProfileTipSettings &t)
{
    int count = 0;
    for (const QString *link : {&t.paypal, &t.venmo, &t.cashapp, &t.revolut, &t.customUrl})
        count += link->isEmpty() ? 0 : 1;
    return count;
}

QString ProfileListRow::socialCountText() const
{
    const int count = socialLinkCount();
    return count > 0 ? localizedString(QStringLiteral("profiles_social_count")).arg(count) : QString();
}

QString ProfileListRow::tipCountText() const
{
    const int count = tipLinkCount();
    return count > 0 ? localizedCount(QStringLiteral("profiles_tip_count"), count) : QString();
}

QVariantMap ProfileListRow::toRow(const QString &serverUrl) const
{
    const std::optional<QUrl> logo = logoAddress(m_profile.logoUrl, serverUrl);
    return {
        {QStringLiteral("id"), m_profile.id},
        {QStringLiteral("profileName"), m_profile.profileName},
        {QStringLiteral("isActive"), m_isActive},
        {QStringLiteral("socialText"), socialCountText()},
        {QStringLiteral("tipText"), tipCountText()},
        {QStringLiteral("hasWebsite"), showsGlobe()},
        {QStringLiteral("logoUrl"), logo ? logo->toString() : QString()},
    };
}

QString randomProfilePin()
{
    // bounded() excludes its upper limit, so 9999 is the highest draw; a draw of 42 becomes
    // "0042".
    return QString::asprintf("%04d", int(QRandomGenerator::system()->bounded(10000)));
}

QString profilesCountText(qsizetype count)
{
    // Zero takes the suffix as well. The number is filled in first, then the suffix, as each arg()
    // replaces the lowest-numbered placeholder left.
    const QString suffix = count == 1 ? QString() : localizedString(QStringLiteral("profiles_count_suffix"));
    return localizedString(QStringLiteral("profiles_count")).arg(count).arg(suffix);
}

} // namespace jukora::profiles
