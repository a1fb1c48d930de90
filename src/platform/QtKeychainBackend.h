#pragma once

#include "SecretBackend.h"

namespace jukora::platform {

// The desktop's Secret Service (GNOME Keyring, KWallet) through qtkeychain.
// The plaintext-file fallback of qtkeychain is switched off: when no secret
// store answers, reads give nothing and writes are dropped.
//
// qtkeychain works asynchronously; each call here runs its job and waits for
// it in a local event loop (at most kTimeoutMs, long enough for an unlock
// prompt), so callers see a plain synchronous store.
class QtKeychainBackend : public SecretBackend {
public:
    static constexpr int kTimeoutMs = 30000;

    std::optional<QByteArray> read(const QString &service, const QString &account) override;
    bool write(const QString &service, const QString &account, const QByteArray &data) override;
    bool remove(const QString &service, const QString &account) override;
};

} // namespace jukora::platform
