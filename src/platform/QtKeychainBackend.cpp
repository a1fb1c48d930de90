#include "QtKeychainBackend.h"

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
    SecretRead read = SecretRead::readFailed(); // locked, prompt dismissed, no store
    if (outcome.error == QKeychain::NoError)
        read = SecretRead::foundData(job->binaryData());
    else if (outcome.error == QKeychain::EntryNotFound)
        read = SecretRead::nothingStored();
    job->deleteLater();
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
