#pragma once

#include "SecretBackend.h"

namespace jukora::platform {

// The desktop's Secret Service (GNOME Keyring, KWallet) through qtkeychain.
// The plaintext-file fallback of qtkeychain is switched off: when no secret
// store answers, reads answer "failed" (never "not found") and writes are
// dropped. The secret library reports a dismissed unlock prompt as "not
// found", so a read that found nothing is checked with a search of the
// Secret Service (which never prompts): a matching item, locked or not, or a
// failed search makes it "failed".
//
// qtkeychain works asynchronously: each call awaits its job (at most
// kTimeoutMs, long enough for an unlock prompt) without blocking anything and
// without a nested event loop. After the wait it touches only the job, never
// the backend, so a caller that ends meanwhile frees nothing it needs.
class QtKeychainBackend : public SecretBackend {
public:
    static constexpr int kTimeoutMs = 30000;
    // A search of the store (no prompt) answers at once or not at all.
    static constexpr int kSearchTimeoutMs = 5000;

    QCoro::Task<SecretRead> readAsync(QString service, QString account) override;
    QCoro::Task<bool> writeAsync(QString service, QString account, QByteArray data) override;
    QCoro::Task<bool> removeAsync(QString service, QString account) override;
};

} // namespace jukora::platform
