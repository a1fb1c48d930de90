#pragma once

#include "platform/SecretBackend.h"

#include <QString>

#include <optional>

namespace jukora::webservice {

// The sign-in secrets (refresh tokens, DJ identifiers, the login method and
// their copies per server) as text items of the system's secret store, keyed by
// account name under one service name. Synchronous, and silent: a read that
// finds nothing readable gives nothing, a failed save or delete leaves the
// store as it was.
class KeychainService {
public:
    static constexpr auto kApplicationService = "com.jukora.app";

    explicit KeychainService(platform::SecretBackend &backend,
                             QString service = QString::fromLatin1(kApplicationService));

    const QString &service() const { return m_service; }

    // The item's text; nothing when there is no item or its data is not UTF-8.
    // An item holding the empty text reads as the empty text.
    std::optional<QString> read(const QString &account) const;
    // Stores the UTF-8 bytes of the value, replacing any earlier value.
    void save(const QString &value, const QString &account);
    // Deletes the item; a missing item is fine.
    void remove(const QString &account);

private:
    platform::SecretBackend &m_backend;
    QString m_service;
};

} // namespace jukora::webservice
