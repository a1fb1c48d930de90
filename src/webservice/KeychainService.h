#pragma once

#include "platform/SecretBackend.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace jukora::webservice {

// The sign-in secrets (refresh tokens, DJ identifiers, the login method and
// their copies per server) as text items of the system's secret store, keyed by
// account name under one service name. Every call is a coroutine (the store
// may wait for an unlock prompt); a read tells a stored text from no item
// and from a store that could not be read (which never counts as "no item"),
// a failed save or delete leaves the store as it was and answers false. A call touches nothing of this object after its wait, so the caller
// may end meanwhile as long as the secret store itself lives on.
class KeychainService {
public:
    static constexpr auto kApplicationService = "com.jukora.app";

    explicit KeychainService(platform::SecretBackend &backend,
                             QString service = QString::fromLatin1(kApplicationService));

    const QString &service() const { return m_service; }

    // The item's text; not found when there is no item or its data is not
    // UTF-8 (nothing usable is stored); failed when the store could not be
    // read. An item holding the empty text reads as the empty text.
    QCoro::Task<platform::SecretText> read(QString account) const;
    // Stores the UTF-8 bytes of the value, replacing any earlier value.
    QCoro::Task<bool> save(QString value, QString account);
    // Deletes the item; a missing item is fine.
    QCoro::Task<bool> remove(QString account);

private:
    platform::SecretBackend &m_backend;
    QString m_service;
};

} // namespace jukora::webservice
