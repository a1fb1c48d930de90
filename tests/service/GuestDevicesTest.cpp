// Guests' devices as the service counts them: only a credential the service
// signed names a device, and a device without one counts as new to its
// address once per event, not at every action.

#include "ServiceHarness.h"

#include "service/GuestDevices.h"
#include "service/HttpRequest.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The credential ("<id>.<tag>") of a Set-Cookie value.
QByteArray credentialOf(const QByteArray &setCookie)
{
    const QByteArray pair = setCookie.left(setCookie.indexOf(';'));
    return pair.mid(pair.indexOf('=') + 1);
}

std::optional<QString> deviceFor(const GuestDevices &devices, const QByteArray &cookieHeader)
{
    HttpRequest request;
    request.headers.append({"cookie", cookieHeader});
    return devices.credentialDevice(request);
}

} // namespace

// A phone that makes up credentials must not pass for many devices: one
// that the service did not sign, or signed for another id, names none.
TEST(GuestDevices, OnlyACredentialTheServiceSignedNamesADevice)
{
    const QHostAddress phone(QStringLiteral("192.0.2.10"));
    GuestDevices devices(QByteArray(32, 'k'), 10, 3'600'000, 100);
    const QByteArray credential = credentialOf(devices.issue(phone, 0).value());
    const QByteArray second = credentialOf(devices.issue(phone, 0).value());
    GuestDevices otherService(QByteArray(32, 'o'), 10, 3'600'000, 100);
    const QByteArray foreign = credentialOf(otherService.issue(phone, 0).value());

    const QByteArray id = credential.left(credential.indexOf('.'));
    const QByteArray tag = credential.mid(credential.indexOf('.') + 1);
    const QByteArray secondTag = second.mid(second.indexOf('.') + 1);
    QByteArray changedTag = tag;
    changedTag[0] = changedTag[0] == 'A' ? 'B' : 'A';
    const QByteArray madeUpId(22, 'x');
    const QString device = QString::fromLatin1(GuestDevices::kCredentialPrefix) + QString::fromLatin1(id);

    struct Case
    {
        const char *what;
        QByteArray cookie;
        std::optional<QString> device;
    };
    const Case cases[] = {
        {"its own credential", "jk_device=" + credential, device},
        {"among other cookies", "theme=dark; jk_device=" + credential + "; lang=de", device},
        {"after a made-up one", "jk_device=" + madeUpId + ".forged; jk_device=" + credential, device},
        {"a made-up id and tag", "jk_device=" + madeUpId + ".forged", std::nullopt},
        {"a made-up id with a real tag", "jk_device=" + madeUpId + "." + tag, std::nullopt},
        {"the id with another id's tag", "jk_device=" + id + "." + secondTag, std::nullopt},
        {"the tag with one character changed", "jk_device=" + id + "." + changedTag, std::nullopt},
        {"the tag cut short", "jk_device=" + id + "." + tag.chopped(1), std::nullopt},
        {"no tag", "jk_device=" + id + ".", std::nullopt},
        {"signed with another service's key", "jk_device=" + foreign, std::nullopt},
        {"under a longer cookie name", "xjk_device=" + credential, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(deviceFor(devices, c.cookie), c.device);
    }
}

// A guest without a credential (cookies off, a script) is one new device of
// its address at the event, however often it acts; only another new device
// waits for the address's next hour.
TEST(GuestDevices, AGuestWithoutACredentialCountsAsNewOnlyAtItsFirstAction)
{
    ServiceConfig config = ServiceHarness::testConfig();
    config.newGuestDevicesPerAddress = 3;
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    ASSERT_EQ(h.send("PATCH", "/api/events/e1/preferences", {{"maxRequestsPerGuest", 10}}, dj.accessToken).status, 200);

    const QStringList phones {"phone-aaaa", "phone-bbbb", "phone-cccc"};
    for (int round = 0; round < 4; ++round) {
        for (const QString &phone : phones) {
            SCOPED_TRACE(QStringLiteral("%1, action %2").arg(phone).arg(round + 1).toStdString());
            const auto reply = h.guestRequest("e1", phone, QStringLiteral("Song %1 of %2").arg(round).arg(phone));
            EXPECT_EQ(reply.status, 201) << reply.raw.toStdString();
        }
    }
    const auto fourth = h.guestRequest("e1", "phone-dddd", "Song");
    EXPECT_EQ(fourth.status, 429) << fourth.raw.toStdString();
    EXPECT_EQ(fourth.json.value("code").toString(), QStringLiteral("new_device_limit"));
}
