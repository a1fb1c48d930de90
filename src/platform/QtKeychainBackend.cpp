#include "QtKeychainBackend.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QStringDecoder>

#include <qt6keychain/keychain.h>

#include <QCoroSignal>

#include <chrono>

namespace jukora::platform {

namespace keychainjob {

struct Outcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
};

// Starts the job and awaits it without a nested event loop. A job that outlives
// the wait deletes itself once it finishes; the caller must not touch it then.
QCoro::Task<Outcome> awaitJob(QKeychain::Job *job, const char *what)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    Outcome outcome;
    // Started from the event loop, so the wait below is in place before the
    // job can finish.
    QMetaObject::invokeMethod(job, &QKeychain::Job::start, Qt::QueuedConnection);
    const auto done = co_await qCoro(job, &QKeychain::Job::finished, std::chrono::milliseconds(QtKeychainBackend::kTimeoutMs));
    if (!done) {
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        qInfo().noquote() << "[Keychain]" << what << "timed out; the secret store did not answer";
        co_return outcome;
    }
    outcome.finished = true;
    outcome.error = job->error();
    outcome.errorString = job->errorString();
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        qInfo().noquote() << "[Keychain]" << what << "failed:" << outcome.errorString;
    co_return outcome;
}

// Whether the Secret Service holds an item for (service, account), asked
// without unlocking anything (a search shows locked items too).
enum class Holding { none, some, unknown, noService };

qsizetype countPaths(const QVariant &list)
{
    const QDBusArgument paths = list.value<QDBusArgument>();
    qsizetype count = 0;
    paths.beginArray();
    while (!paths.atEnd()) {
        QDBusObjectPath path;
        paths >> path;
        ++count;
    }
    paths.endArray();
    return count;
}

QCoro::Task<Holding> secretServiceHolding(QString service, QString account)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return Holding::noService;
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    search.setAutoStartService(false); // only a store that runs; none is started for this
    QDBusArgument attributes;
    attributes.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    for (const auto &[name, value] : {std::pair {QStringLiteral("user"), account}, std::pair {QStringLiteral("server"), service}}) {
        attributes.beginMapEntry();
        attributes << name << value;
        attributes.endMapEntry();
    }
    attributes.endMap();
    search << QVariant::fromValue(attributes);
    QDBusPendingCallWatcher watcher(bus.asyncCall(search, QtKeychainBackend::kSearchTimeoutMs));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher.reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString name = reply.errorName();
        if (name == QDBusError::errorString(QDBusError::ServiceUnknown)
            || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            co_return Holding::noService;
        qInfo().noquote() << "[Keychain] search failed:" << reply.errorMessage();
        co_return Holding::unknown;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        co_return Holding::unknown;
    co_return countPaths(reply.arguments().at(0)) + countPaths(reply.arguments().at(1)) > 0 ? Holding::some : Holding::none;
}

void fillWriteJob(QKeychain::WritePasswordJob &job, const QByteArray &data)
{
    // Text items stay readable by the desktop's own tools; anything else is
    // stored as binary (qtkeychain then keeps it Base64-encoded).
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(data);
    if (utf8.hasError())
        job.setBinaryData(data);
    else
        job.setTextData(text);
}

} // namespace keychainjob

QCoro::Task<SecretRead> QtKeychainBackend::readAsync(QString service, QString account)
{
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    const keychainjob::Outcome outcome = co_await keychainjob::awaitJob(job, "read");
    if (!outcome.finished)
        co_return SecretRead::readFailed();
    SecretRead read = SecretRead::readFailed(); // locked, prompt refused, no store
    const bool notFound = outcome.error == QKeychain::EntryNotFound;
    if (outcome.error == QKeychain::NoError)
        read = SecretRead::foundData(job->binaryData());
    job->deleteLater();
    if (notFound) {
        // The secret library answers a read whose unlock prompt was dismissed
        // as if no item matched: "no item" holds only when the store, searched
        // without a prompt, holds none either. (Without a Secret Service on
        // the bus the answer came from another store, and stands.)
        const keychainjob::Holding holding = co_await keychainjob::secretServiceHolding(service, account);
        if (holding == keychainjob::Holding::none || holding == keychainjob::Holding::noService)
            read = SecretRead::nothingStored();
        else
            qInfo().noquote() << "[Keychain] read found nothing, but the store holds a matching item or could not be searched";
    }
    co_return read;
}

QCoro::Task<bool> QtKeychainBackend::writeAsync(QString service, QString account, QByteArray data)
{
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    keychainjob::fillWriteJob(*job, data);
    const keychainjob::Outcome outcome = co_await keychainjob::awaitJob(job, "write");
    if (!outcome.finished)
        co_return false;
    job->deleteLater();
    co_return outcome.error == QKeychain::NoError;
}

QCoro::Task<bool> QtKeychainBackend::removeAsync(QString service, QString account)
{
    auto *job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    const keychainjob::Outcome outcome = co_await keychainjob::awaitJob(job, "delete");
    if (!outcome.finished)
        co_return false;
    job->deleteLater();
    co_return outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound;
}

} // namespace jukora::platform
