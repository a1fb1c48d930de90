#pragma once

#include "SecretBackend.h"

namespace jukora::platform {

// The desktop's Secret Service (GNOME Keyring, KWallet) through qtkeychain.
// The plaintext-file fallback of qtkeychain is switched off: when no secret
// store answers, reads answer "failed" (never "not found") and writes are
// dropped.
//
// qtkeychain works asynchronously: each call awaits its job (at most
// kTimeoutMs, long enough for an unlock prompt) without blocking anything and
// without a nested event loop. After the wait it touches only the job, never
// the backend, so a caller that ends meanwhile frees nothing it needs.
class QtKeychainBackend : public SecretBackend {
public:
    static constexpr int kTimeoutMs = 30000;

    QCoro::Task<SecretRead> readAsync(QString service, QString account) override;
    QCoro::Task<bool> writeAsync(QString service, QString account, QByteArray data) override;
    QCoro::Task<bool> removeAsync(QString service, QString account) override;
};

} // namespace jukora::platform
