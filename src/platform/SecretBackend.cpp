#include "SecretBackend.h"

namespace jukora::platform {

QCoro::Task<std::optional<QByteArray>> MemorySecretBackend::readAsync(QString service, QString account)
{
    if (m_unavailable)
        co_return std::nullopt;
    co_return item(service, account);
}

QCoro::Task<bool> MemorySecretBackend::writeAsync(QString service, QString account, QByteArray data)
{
    if (m_unavailable)
        co_return false;
    m_items.insert({service, account}, data);
    co_return true;
}

QCoro::Task<bool> MemorySecretBackend::removeAsync(QString service, QString account)
{
    if (m_unavailable)
        co_return false;
    m_items.remove({service, account});
    co_return true;
}

} // namespace jukora::platform
