/*
 * Keeps text items in the secret store as UTF-8 bytes, each found by service and account name.
 * Writes and removals pass on the backend's answer.
 */
#include "KeychainService.h"

#include <QStringDecoder>

namespace jukora::webservice {

KeychainService::KeychainService(platform::SecretBackend &backend, QString service)
    : m_backend(backend), m_service(std::move(service))
{
}

QCoro::Task<platform::SecretText> KeychainService::read(QString account) const
{
    // The reference and the copied name live in the coroutine frame, so resuming does not need
    // this object.
    platform::SecretBackend &backend = m_backend;
    const QString service = m_service;
    const platform::SecretRead read = co_await backend.readAsync(service, account);
    // Passes the outcome on unchanged, keeping a failed read distinct from a missing item.
    if (!read.found())
        co_return platform::SecretText {read.outcome, {}};
    // Stateless makes a sequence cut off at the end count as an error; hasError is meaningful only
    // after the conversion to QString has run.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(read.data);
    if (utf8.hasError())
        co_return platform::SecretText::nothingStored();
    co_return platform::SecretText::foundData(std::move(text));
}

QCoro::Task<bool> KeychainService::save(QString value, QString account)
{
    platform::SecretBackend &backend = m_backend;
    const QString service = m_service;
    const QByteArray bytes = value.toUtf8();
    co_return co_await backend.writeAsync(service, account, bytes);
}

QCoro::Task<bool> KeychainService::remove(QString account)
{
    platform::SecretBackend &backend = m_backend;
    const QString service = m_service;
    co_return co_await backend.removeAsync(service, account);
}

} // namespace jukora::webservice
