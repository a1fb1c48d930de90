#include "SharingService.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace jukora::media {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kEmailInterface = QStringLiteral("org.freedesktop.portal.Email");

} // namespace

bool SharingService::copyImage(const QImage &image, QString *error)
{
    QClipboard *clipboard = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                                          : nullptr;
    if (!clipboard || image.isNull()) {
        if (error)
            *error = QStringLiteral("the clipboard is not available");
        return false;
    }
    clipboard->setImage(image);
    return true;
}

bool SharingService::emailAvailable() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kEmailInterface << QStringLiteral("version");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool SharingService::emailImage(const QImage &image, const QString &fileName, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!emailAvailable())
        return fail(QStringLiteral("e-mail is not available: no desktop portal offers it"));
    // The portal reads the attachment through the descriptor; the file itself
    // stays in a folder only this user can read.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/jukora-share-XXXXXX"));
    if (!folder.isValid())
        return fail(QStringLiteral("no temporary folder for the attachment"));
    QString safeName = fileName;
    safeName.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString path = folder.filePath(safeName);
    if (!image.save(path, "PNG"))
        return fail(QStringLiteral("%1: the picture could not be written").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
    const QList<QDBusUnixFileDescriptor> fds {QDBusUnixFileDescriptor(file.handle())};
    QVariantMap options;
    options.insert(QStringLiteral("attachment_fds"), QVariant::fromValue(fds));
    QDBusMessage compose = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kEmailInterface,
                                                          QStringLiteral("ComposeEmail"));
    compose << QString() << options;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(compose, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return fail(reply.errorMessage().isEmpty() ? QStringLiteral("the desktop portal refused the e-mail")
                                                   : reply.errorMessage());
    return true;
}

} // namespace jukora::media

#include "moc_SharingService.cpp"
