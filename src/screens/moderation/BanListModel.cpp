/*
 * Turns bans into rows ready to show. BanRow::look() works out the display values of one ban, and
 * BanListModel only hands the stored values out by role. The texts are fixed when a row is made,
 * so a change of language needs the rows made again, which ModerationView::showBans() does. The
 * lifting flag is not part of a ban and is filled in there too.
 */
#include "BanListModel.h"

#include "messages/Conversations.h"
#include "messages/MessagesView.h"
#include "model/DateTimeText.h"

#include <QDateTime>

namespace jukora::moderation {

using messages::screenText;
using messages::shortDeviceId;
using messages::shownGuestName;

namespace {

// The web service words the reasons of its automatic bans itself, the same
// in every language, and the app stores its own bans' reasons as fixed texts
// (GuestBan::manualReason); a row shows the known ones in the interface
// language, also those stored in English by earlier versions. A reason the
// DJ typed shows as it stands.
QString shownReason(const GuestBan &ban)
{
    // The creator is checked first, so these wordings are translated only for automatic bans; the
    // same words typed by a DJ reach the last return unchanged. An automatic reason not known here
    // shows as it came.
    if (ban.createdBy == QLatin1String("auto")) {
        if (ban.reason == QLatin1String("Automatic: too many messages"))
            return screenText(QStringLiteral("moderation_auto_reason_messages"));
        if (ban.reason == QLatin1String("Automatic: too many requests"))
            return screenText(QStringLiteral("moderation_auto_reason_requests"));
        return ban.reason;
    }
    // manualReason() serves both as the stored value to compare with and as the key of the
    // translated text.
    if (ban.reason == GuestBan::manualReason() || ban.reason == QLatin1String("Banned manually"))
        return screenText(GuestBan::manualReason());
    if (ban.reason == GuestBan::messagesViewReason() || ban.reason == QLatin1String("Banned from the messages view"))
        return screenText(GuestBan::messagesViewReason());
    return ban.reason;
}

} // namespace

BanRow::Look BanRow::look(const GuestBan &ban, const QLocale &locale, const QTimeZone &zone)
{
    Look look;
    look.banId = ban.id;
    // Trimmed first, so a name of blanks counts as no name.
    look.guestName = shownGuestName(ban.guestName.trimmed());
    look.deviceId = shortDeviceId(ban.deviceId);
    // Either condition is enough: a ban without an expiry time looks permanent whatever its type
    // says. The expires flag below follows the expiry time alone, so a "permanent" ban that has
    // one gets the permanent look together with a date.
    look.permanentLook = ban.banType == QLatin1String("permanent") || !ban.expiresAt;
    look.showsAuto = ban.createdBy == QLatin1String("auto");
    look.showsGlobal = !ban.eventId.has_value();
    look.reason = shownReason(ban);
    look.expires = ban.expiresAt.has_value();
    if (ban.expiresAt) {
        // expiresAt counts seconds since the epoch, so the moment does not depend on the zone; the
        // zone only goes along for the text.
        const QString when =
            shortDateTimeText(QDateTime::fromSecsSinceEpoch(*ban.expiresAt, QTimeZone::utc()), locale, zone);
        look.expiry = screenText(QStringLiteral("Läuft ab: %@")).replace(QLatin1String("%@"), when);
    } else {
        look.expiry = screenText(QStringLiteral("Permanent"));
    }
    return look;
}

QVariant BanListModel::rowData(const BanRow::Look &row, int, int role) const
{
    switch (role) {
    case BanIdRole: return row.banId;
    case DeviceIdRole: return row.deviceId;
    case PermanentLookRole: return row.permanentLook;
    case ShowsAutoRole: return row.showsAuto;
    case ShowsGlobalRole: return row.showsGlobal;
    case ReasonRole: return row.reason;
    case ExpiryRole: return row.expiry;
    case ExpiresRole: return row.expires;
    case GuestNameRole: return row.guestName;
    case LiftingRole:
        return row.lifting;
    default: return {};
    }
}

QHash<int, QByteArray> BanListModel::roleNames() const
{
    // QML reads a row's values by these names; a role missing here could not be reached by name,
    // even with a case in rowData().
    return {{BanIdRole, "banId"},         {DeviceIdRole, "deviceId"},       {PermanentLookRole, "permanentLook"},
            {ShowsAutoRole, "showsAuto"}, {ShowsGlobalRole, "showsGlobal"}, {ReasonRole, "reason"},
            {ExpiryRole, "expiry"},       {ExpiresRole, "expires"},         {GuestNameRole, "guestName"},
            {LiftingRole, "lifting"}};
}

} // namespace jukora::moderation

#include "moc_BanListModel.cpp"
