/*
 * Hands a picture to the clipboard or, through the desktop portal on the D-Bus session bus, to the
 * mail program. Failures with a message go through refuse, which fills the optional error text and
 * returns false, so a caller can return its result directly. A mail first needs a picture and an
 * answering portal; then the PNG is written to a temporary folder and passed on as an open
 * descriptor. The D-Bus calls block the calling thread until a reply or a timeout.
 */
#include "SharingService.h"

#include "model/LocalizedString.h"
#include "platform/LogText.h"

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

// The reason in the interface language; the system's own words, when there
// are any, go to the log.
bool refuse(QString *error, const char *key, const QString &systemText = QString())
{
    if (!systemText.isEmpty())
        qWarning().noquote() << QStringLiteral("[Sharing] %1: %2").arg(QLatin1String(key), log::logSafe(systemText));
    if (error)
        *error = localizedString(QString::fromLatin1(key));
    return false;
}

} // namespace

bool SharingService::copyImage(const QImage &image, QString *error)
{
    // The clipboard belongs to QGuiApplication, so a process with only a core application gets a
    // null pointer here instead of calling into a missing GUI.
    QClipboard *clipboard = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                                          : nullptr;
    if (image.isNull())
        return refuse(error, "share_error_no_picture");
    if (!clipboard)
        return refuse(error, "share_error_no_clipboard");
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
    // The version itself is not used: a normal reply shows that the portal offers the mail
    // interface, while a missing service, an error or two seconds of silence counts as
    // unavailable.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool SharingService::emailImage(const QImage &image, const QString &fileName, QString *error)
{
    if (image.isNull())
        return refuse(error, "share_error_no_picture");
    if (!emailAvailable())
        return refuse(error, "share_error_no_email");
    // The portal reads the attachment through the descriptor; the file itself
    // stays in a folder only this user can read.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/jukora-share-XXXXXX"));
    // The folder is static: later mails share it, a file of the same name is overwritten, and it
    // is removed when the program ends normally.
    if (!folder.isValid())
        return refuse(error, "share_error_attachment", QStringLiteral("no temporary folder"));
    QString safeName = fileName;
    // A slash would be read as a subfolder that does not exist: "Rock/Pop.png" becomes
    // "Rock-Pop.png".
    safeName.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString path = folder.filePath(safeName);
    if (!image.save(path, "PNG"))
        return refuse(error, "share_error_attachment", path + QStringLiteral(": the picture could not be written"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(error, "share_error_attachment", file.errorString());
    // Qt must know the list type before it can marshal it inside the options; registering it again
    // on later calls does no harm.
    qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
    // QDBusUnixFileDescriptor duplicates the handle, so the file object may close its own when the
    // method returns.
    const QList<QDBusUnixFileDescriptor> fds {QDBusUnixFileDescriptor(file.handle())};
    QVariantMap options;
    options.insert(QStringLiteral("attachment_fds"), QVariant::fromValue(fds));
    QDBusMessage compose = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kEmailInterface,
                                                          QStringLiteral("ComposeEmail"));
    compose << QString() << options;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(compose, QDBus::Block, 10000);
    // A reply means the portal accepted the request, not that the mail was sent. An empty error
    // message gets a fixed text, because refuse logs only when it has one.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return refuse(error, "share_error_email_refused",
                      reply.errorMessage().isEmpty() ? QStringLiteral("no reason given") : reply.errorMessage());
    return true;
}

} // namespace jukora::media

#include "moc_SharingService.cpp"
