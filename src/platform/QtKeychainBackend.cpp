#include "QtKeychainBackend.h"

#include <QDebug>
#include <QEventLoop>
#include <QStringDecoder>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace jukora::platform {

namespace {

struct Outcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
};

// Starts the job and waits for it. A job that outlives the wait deletes itself
// once it finishes; the caller must not touch it after a timeout.
Outcome runJob(QKeychain::Job *job, const char *what)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);

    QEventLoop loop;
    Outcome outcome;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
        outcome.finished = true;
        outcome.error = done->error();
        outcome.errorString = done->errorString();
        loop.quit();
    });
    QTimer::singleShot(QtKeychainBackend::kTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome.finished)
        loop.exec();

    if (!outcome.finished) {
        QObject::disconnect(job, nullptr, &loop, nullptr);
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        qInfo().noquote() << "[Keychain]" << what << "timed out; the secret store did not answer";
        return outcome;
    }
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        qInfo().noquote() << "[Keychain]" << what << "failed:" << outcome.errorString;
    return outcome;
}

} // namespace

std::optional<QByteArray> QtKeychainBackend::read(const QString &service, const QString &account)
{
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    const Outcome outcome = runJob(job, "read");
    if (!outcome.finished)
        return std::nullopt;
    std::optional<QByteArray> data;
    if (outcome.error == QKeychain::NoError)
        data = job->binaryData();
    job->deleteLater();
    return data;
}

bool QtKeychainBackend::write(const QString &service, const QString &account, const QByteArray &data)
{
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    // Text items stay readable by the desktop's own tools; anything else is
    // stored as binary (qtkeychain then keeps it Base64-encoded).
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(data);
    if (utf8.hasError())
        job->setBinaryData(data);
    else
        job->setTextData(text);
    const Outcome outcome = runJob(job, "write");
    if (!outcome.finished)
        return false;
    job->deleteLater();
    return outcome.error == QKeychain::NoError;
}

bool QtKeychainBackend::remove(const QString &service, const QString &account)
{
    auto *job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    const Outcome outcome = runJob(job, "delete");
    if (!outcome.finished)
        return false;
    job->deleteLater();
    return outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound;
}

} // namespace jukora::platform
