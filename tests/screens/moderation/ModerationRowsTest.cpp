// The ban and device rows, the settings form's rules and the add-ban
// sheet's form, without a service.

#include "moderation/AddBanSheet.h"
#include "moderation/ModerationView.h"

#include "messages/MessagesView.h"

#include "TestPreferences.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::moderation;
using jukora::messages::screenText;

namespace {

// Builds a ban that differs between cases only in type, expiry, creator and event. The id and the
// 36-character device id are fixed, and reason and guestName stay at their defaults until a test
// sets them. Passing std::nullopt as eventId makes a ban without an event, which the rows show as
// global.
GuestBan ban(QString type, std::optional<qint64> expires, QString createdBy = QStringLiteral("dj"),
             std::optional<QString> eventId = QStringLiteral("evt1"))
{
    GuestBan b;
    b.id = 7;
    b.deviceId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    b.banType = std::move(type);
    b.expiresAt = expires;
    b.createdBy = std::move(createdBy);
    b.eventId = std::move(eventId);
    return b;
}

} // namespace

// Checks how BanRow::look turns a stored ban into what the row shows: first type and expiry, then
// the badges, then the wording of the reason, and last the guest's name. `blank` is made halfway
// and used again at the end.
TEST(BanRow, LookByTypeExpiryAndOrigin)
{
    const qint64 past = 1'000'000'000; // 2001: shown the same way
    struct Case {
        const char *name;
        GuestBan ban;
        bool permanentLook;
        bool expires;
    };
    // The two flags are decided apart. The permanent look needs the exact lower-case type
    // "permanent" or a missing expiry, while `expires` follows the expiry alone. So a "permanent"
    // ban with an expiry has both, and "Permanent" with one counts as temporary.
    const Case cases[] = {
        {"temp with expiry", ban("temp", past), false, true},
        {"temp without expiry", ban("temp", std::nullopt), true, false},
        {"permanent with expiry", ban("permanent", past), true, true},
        {"permanent without expiry", ban("permanent", std::nullopt), true, false},
        {"other case of permanent", ban("Permanent", past), false, true},
    };
    // Locale and zone are fixed because the date text depends on both: 1,000,000,000 seconds after
    // the epoch is 2001-09-09 01:46:40 UTC, "09.09.01" in German short form. A zone two or more
    // hours behind UTC would show the 8th.
    const QLocale locale(QLocale::German);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BanRow::Look look = BanRow::look(c.ban, locale, QTimeZone::utc());
        EXPECT_EQ(look.permanentLook, c.permanentLook);
        EXPECT_EQ(look.expires, c.expires);
        if (c.expires) {
            EXPECT_TRUE(look.expiry.contains(QStringLiteral("09.09.01"))) << look.expiry.toStdString();
        } else {
            EXPECT_EQ(look.expiry, screenText(QStringLiteral("Permanent")));
        }
        // The first 16 characters of the id, then an ellipsis.
        EXPECT_EQ(look.deviceId, QStringLiteral("0f8fad5b-d9cb-46\u2026"));
    }

    struct Badge {
        QString createdBy;
        std::optional<QString> eventId;
        bool autoBadge;
        bool global;
    };
    // The auto badge needs exactly "auto", so "AUTO" and "Auto" get none. Global means no event id
    // at all: the QString() in the third row is a present but empty id, and so not global.
    const Badge badges[] = {
        {"auto", QStringLiteral("evt1"), true, false}, {"AUTO", std::nullopt, false, true},
        {"Auto", QString(), false, false},             {"dj", std::nullopt, false, true},
    };
    for (const Badge &b : badges) {
        SCOPED_TRACE(b.createdBy.toStdString());
        const BanRow::Look look = BanRow::look(ban("temp", past, b.createdBy, b.eventId));
        EXPECT_EQ(look.showsAuto, b.autoBadge);
        EXPECT_EQ(look.showsGlobal, b.global);
    }

    GuestBan blank = ban("temp", past);
    blank.reason = QStringLiteral("   ");
    EXPECT_EQ(BanRow::look(blank).reason, QStringLiteral("   ")); // shown, untrimmed

    // The service's own reasons of its automatic bans read in the interface
    // language; a DJ's reason, even in the same words, is shown as written.
    const struct {
        const char *createdBy;
        const char *reason;
        QString shown;
    } reasons[] = {
        {"auto", "Automatic: too many messages", screenText(QStringLiteral("moderation_auto_reason_messages"))},
        {"auto", "Automatic: too many requests", screenText(QStringLiteral("moderation_auto_reason_requests"))},
        {"auto", "Automatic: too many votes", QStringLiteral("Automatic: too many votes")},
        {"dj", "Automatic: too many messages", QStringLiteral("Automatic: too many messages")},
    };
    // Rewording needs both the creator "auto" and a known text. The third row has an unknown text
    // and the fourth another creator, so both come out unchanged.
    for (const auto &r : reasons) {
        GuestBan made = ban("temp", past, QString::fromLatin1(r.createdBy));
        made.reason = QString::fromLatin1(r.reason);
        EXPECT_EQ(BanRow::look(made).reason, r.shown) << r.createdBy << " " << r.reason;
    }
    // Without this the first row above would also hold if look() passed the reason straight
    // through.
    EXPECT_NE(screenText(QStringLiteral("moderation_auto_reason_messages")), QStringLiteral("Automatic: too many messages"));

    // The app's own bans carry their kind; those an earlier version stored
    // in English read in the interface language too. A reason the DJ typed
    // stays as written, whatever the language.
    const struct {
        const char *reason;
        const char *german, *english;
    } kinds[] = {
        {"Manuell gesperrt", "Manuell gesperrt", "Banned manually"},
        {"Banned manually", "Manuell gesperrt", "Banned manually"},
        {"Gesperrt aus Nachrichten-Ansicht", "Gesperrt aus Nachrichten-Ansicht", "Banned from the messages view"},
        {"Banned from the messages view", "Gesperrt aus Nachrichten-Ansicht", "Banned from the messages view"},
        {"Spam im Chat", "Spam im Chat", "Spam im Chat"},
    };
    const jukora::test::TestPreferences prefs;
    for (const char *language : {"en", "de"}) {
        AppSettings settings;
        settings.language = QString::fromLatin1(language);
        // look() is given no language here; it picks up the saved one, so the save has to come
        // before the checks.
        settings.save();
        for (const auto &k : kinds) {
            GuestBan made = ban("permanent", std::nullopt);
            made.reason = QString::fromUtf8(k.reason);
            // These bans keep the helper's creator "dj": unlike the service's own reasons, the
            // app's are recognised by their text alone. The first letter of the language picks the
            // expected column.
            EXPECT_EQ(BanRow::look(made).reason, QString::fromUtf8(*language == 'd' ? k.german : k.english))
                << language << " " << k.reason;
        }
    }

    // The guest's name leads the row; without one, the name every screen gives an unnamed guest.
    EXPECT_EQ(BanRow::look(blank).guestName, messages::shownGuestName(QString()));
    // The name is trimmed for display, unlike the reason. The check for an unnamed guest has to
    // run before this assignment.
    blank.guestName = QStringLiteral("  Zoë ");
    EXPECT_EQ(BanRow::look(blank).guestName, QStringLiteral("Zoë"));
}

TEST(DeviceRow, NamesCountsAndBan)
{
    GuestDevice device;
    device.id = device.deviceId = QStringLiteral("abc");
    DeviceRow::Look look = DeviceRow::look(device);
    // The ellipsis is added even when the id is too short to be cut.
    EXPECT_EQ(look.deviceId, QStringLiteral("abc\u2026"));
    EXPECT_TRUE(look.names.isEmpty());
    EXPECT_TRUE(look.requests.startsWith(QLatin1Char('0'))) << look.requests.toStdString();
    device.guestNames = {QStringLiteral("Anna"), QStringLiteral("<b>Ben</b>")};
    device.requestCount = 1;
    device.isBanned = true;
    look = DeviceRow::look(device);
    // Names are joined with a comma and a space, and markup in them is neither escaped nor
    // removed.
    EXPECT_EQ(look.names, QStringLiteral("Anna, <b>Ben</b>"));
    EXPECT_TRUE(look.isBanned);

    DeviceListModel model;
    // The tester watches the model's signals and aborts on a broken item-model contract, so the
    // setRows calls are checks in themselves: growing from empty, with two equal rows, then
    // shrinking.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows({look, look});
    model.setRows({look});
    EXPECT_EQ(model.count(), 1);
    BanListModel bans;
    QAbstractItemModelTester banTester(&bans, QAbstractItemModelTester::FailureReportingMode::Fatal);
    bans.setRows({BanRow::look(ban("temp", 5))});
    bans.setRows({});
}

TEST(ModerationView, TabsFromTitles)
{
    EXPECT_EQ(ModerationView::tabFromTitle(QStringLiteral("Geräte-Übersicht")), ModerationView::Tab::devices);
    EXPECT_EQ(ModerationView::tabFromTitle(QStringLiteral("Konfiguration")), ModerationView::Tab::settings);
    // Titles match by exact case, and an unknown one gives no tab instead of a default.
    EXPECT_FALSE(ModerationView::tabFromTitle(QStringLiteral("konfiguration")).has_value());
}

TEST(ModerationView, BlockListAndSteppers)
{
    ModerationView view;
    view.setNewBlockword(QStringLiteral("   "));
    EXPECT_FALSE(view.canAddBlockword());
    // Called although canAddBlockword() is false, to show that addBlockword() itself refuses a
    // blank word.
    view.addBlockword();
    EXPECT_TRUE(view.nameBlocklist().isEmpty());

    view.setNewBlockword(QStringLiteral("  Caf\u00E9\t"));
    view.addBlockword();
    // The word is stored trimmed, and the input is cleared only once a word is accepted; the
    // refused duplicate below stays in the field.
    EXPECT_EQ(view.nameBlocklist(), QStringList({QStringLiteral("Caf\u00E9")}));
    EXPECT_TRUE(view.newBlockword().isEmpty());
    // The same word decomposed is the same word; other capitals are not.
    view.setNewBlockword(QStringLiteral("Cafe\u0301"));
    view.addBlockword();
    EXPECT_EQ(view.nameBlocklist().size(), 1);
    EXPECT_EQ(view.newBlockword(), QStringLiteral("Cafe\u0301"));
    view.setNewBlockword(QStringLiteral("CAF\u00C9"));
    view.addBlockword();
    EXPECT_EQ(view.nameBlocklist().size(), 2);
    // Removal compares canonically as well: the decomposed spelling takes out the composed "Café"
    // and leaves "CAFÉ".
    view.removeBlockword(QStringLiteral("Cafe\u0301"));
    EXPECT_EQ(view.nameBlocklist(), QStringList({QStringLiteral("CAF\u00C9")}));

    struct Stepper {
        int index;
        int low;
        int high;
        std::function<int()> value;
    };
    const Stepper steppers[] = {
        {0, 1, 100, [&] { return view.messagesPerWindow(); }},
        {1, 1, 60, [&] { return view.windowMinutes(); }},
        {2, 5, 1440, [&] { return view.banDurationMinutes(); }},
    };
    // A step adds to the current value and is clamped to the range. The large steps overshoot
    // either end from anywhere in it, and the single steps after them show that the value stays at
    // the limit.
    for (const Stepper &s : steppers) {
        SCOPED_TRACE(s.index);
        view.step(s.index, -100000);
        EXPECT_EQ(s.value(), s.low);
        view.step(s.index, -1);
        EXPECT_EQ(s.value(), s.low);
        view.step(s.index, 100000);
        EXPECT_EQ(s.value(), s.high);
        view.step(s.index, 1);
        EXPECT_EQ(s.value(), s.high);
    }
    // Relies on the loop having left the ban duration at its upper limit.
    EXPECT_TRUE(view.durationLabel().contains(QStringLiteral("1440")));
    // Never loaded: nothing to save over the service's settings.
    EXPECT_FALSE(view.canSaveSettings());
}

// Follows one sheet through its setters; each check builds on the state the earlier ones left.
// Nothing is submitted, so the sheet needs no owner.
TEST(AddBanSheet, FormStartsEmptyAndKeepsTheHoursInRange)
{
    AddBanSheet sheet;
    EXPECT_EQ(sheet.banType(), QStringLiteral("temp"));
    EXPECT_EQ(sheet.durationHours(), 1);
    EXPECT_FALSE(sheet.scopeGlobal());
    EXPECT_FALSE(sheet.canSubmit());
    sheet.setDeviceId(QStringLiteral(" \t "));
    EXPECT_FALSE(sheet.canSubmit());
    sheet.setDeviceId(QStringLiteral(" x "));
    EXPECT_TRUE(sheet.canSubmit());
    // Hours are clamped to 1 to 168, a week (7 × 24): 0 becomes 1 and 500 becomes 168.
    sheet.setDurationHours(0);
    EXPECT_EQ(sheet.durationHours(), 1);
    sheet.setDurationHours(500);
    EXPECT_EQ(sheet.durationHours(), 168);
    // A detour through "permanent" must not lose the hours already chosen.
    sheet.setBanType(QStringLiteral("permanent"));
    sheet.setBanType(QStringLiteral("temp"));
    EXPECT_EQ(sheet.durationHours(), 168);
}
