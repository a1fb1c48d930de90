#include "SecretBackend.h"

namespace jukora::platform {

QCoro::Task<std::optional<QByteArray>> SecretBackend::readAsync(QString service, QString account)
{
    co_return read(service, account);
}

QCoro::Task<bool> SecretBackend::writeAsync(QString service, QString account, QByteArray data)
{
    co_return write(service, account, data);
}

QCoro::Task<bool> SecretBackend::removeAsync(QString service, QString account)
{
    co_return remove(service, account);
}

std::optional<QByteArray> MemorySecretBackend::read(const QString &service, const QString &account)
{
    if (m_unavailable)
        return std::nullopt;
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        return std::nullopt;
    return *it;
}

bool MemorySecretBackend::write(const QString &service, const QString &account, const QByteArray &data)
{
    if (m_unavailable)
        return false;
    m_items.insert({service, account}, data);
    return true;
}

bool MemorySecretBackend::remove(const QString &service, const QString &account)
{
    if (m_unavailable)
        return false;
    m_items.remove({service, account});
    return true;
}

} // namespace jukora::platform
