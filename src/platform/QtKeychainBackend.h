#pragma once

#include "SecretBackend.h"

namespace jukora::platform {

// The desktop's Secret Service (GNOME Keyring, KWallet) through qtkeychain.
// The plaintext-file fallback of qtkeychain is switched off: when no secret
// store answers, reads give nothing and writes are dropped.
//
// qtkeychain works asynchronously. The coroutine forms await the job (at most
// kTimeoutMs, long enough for an unlock prompt) without blocking anything;
// the plain forms run the job in a local event loop, which lets any queued
// work (a click that deletes the caller) run inside the call.
class QtKeychainBackend : public SecretBackend {
public:
    static constexpr int kTimeoutMs = 30000;

    std::optional<QByteArray> read(const QString &service, const QString &account) override;
    bool write(const QString &service, const QString &account, const QByteArray &data) override;
    bool remove(const QString &service, const QString &account) override;

    QCoro::Task<std::optional<QByteArray>> readAsync(QString service, QString account) override;
    QCoro::Task<bool> writeAsync(QString service, QString account, QByteArray data) override;
    QCoro::Task<bool> removeAsync(QString service, QString account) override;
};

} // namespace jukora::platform
