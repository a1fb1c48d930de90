// The guest page and QR code the QR screen, the dashboard card and the
// marketing designers share: links follow every change, a new code is due
// only when the loaded event's id changes, and a replaced session is let go.

#include "LiveObjectsRig.h"

#include "live/EventSession.h"
#include "model/SettingsStore.h"

#include "live/GuestPageQRCode.h"
#include "platform/QRCodeImage.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::live::test;

namespace {
DJEvent guestPageEvent(const QString &id)
{
    DJEvent event;
    event.id = id;
    event.eventName = QStringLiteral("Party ") + id;
    return event;
}
} // namespace

TEST(GuestPageQRCode, FollowsTheLoadedEventsId)
{
    LiveObjectsRig rig;
    rig.api.baseUrl = QStringLiteral("http://127.0.0.1:9/");
    rig.make();
    rig.session->setEvent(guestPageEvent(QStringLiteral("a")));

    GuestPageQRCode code(12, 300);
    QSignalSpy due(&code, &GuestPageQRCode::eventIdChanged);
    QSignalSpy links(&code, &GuestPageQRCode::linksChanged);
    code.follow(rig.session.get(), rig.settings.get()); // the id it finds is the starting point
    EXPECT_EQ(due.size(), 0);
    EXPECT_EQ(code.guestLink(), QStringLiteral("http://127.0.0.1:9/a"));
    EXPECT_EQ(code.eventLink(u"/dj/"), QStringLiteral("http://127.0.0.1:9/dj/a"));
    EXPECT_TRUE(GuestPageQRCode::isWebAddress(code.guestLink()));

    ASSERT_TRUE(code.regenerate());
    EXPECT_EQ(code.image().deviceIndependentSize().width(), 300);

    struct Step {
        std::optional<QString> id;
        int due;
    };
    // The same id again, a new one, none, none again, back to one.
    const QList<Step> steps {{QStringLiteral("a"), 0}, {QStringLiteral("b"), 1}, {std::nullopt, 2},
                             {std::nullopt, 2}, {QStringLiteral("b"), 3}};
    for (const Step &step : steps) {
        links.clear();
        rig.session->setEvent(step.id ? std::optional(guestPageEvent(*step.id)) : std::nullopt);
        EXPECT_EQ(due.size(), step.due) << step.id.value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_FALSE(links.isEmpty());
    }

    // Without an event the last code stays.
    rig.session->setEvent(std::nullopt);
    const QImage last = code.image();
    EXPECT_FALSE(code.regenerate());
    EXPECT_EQ(code.image(), last);
    EXPECT_FALSE(GuestPageQRCode::isWebAddress(code.guestLink()));

    // A replaced session no longer reaches it.
    LiveObjectsRig other;
    other.make();
    code.follow(other.session.get(), other.settings.get());
    due.clear();
    rig.session->setEvent(guestPageEvent(QStringLiteral("c")));
    EXPECT_EQ(due.size(), 0);
    EXPECT_FALSE(code.hasEvent());
}
