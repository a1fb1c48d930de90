/*
 * Answers each call from a map in memory, without suspending, and lets the two switches imitate a
 * store that refuses.
 */
#include "SecretBackend.h"

namespace jukora::platform {

QCoro::Task<SecretRead> MemorySecretBackend::readAsync(QString service, QString account)
{
    if (m_unavailable || m_readsFail)
        co_return SecretRead::readFailed();
    const std::optional<QByteArray> stored = item(service, account);
    // An item stored with empty bytes still counts as found; only a missing key gives
    // nothingStored().
    co_return stored ? SecretRead::foundData(*stored) : SecretRead::nothingStored();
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
