#pragma once

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace jukora::platform {

// The operating system's store of small secrets (tokens, identifiers): one
// item per (service, account) pair holding a few bytes. Calls never throw; a
// failed write or removal leaves the store as it was.
//
// A secret store may keep a call waiting for as long as an unlock prompt is
// open. Code on the main thread uses the coroutine forms (…Async), which
// never run a nested event loop: a caller that can be destroyed meanwhile (a
// screen) guards itself across the co_await. The plain forms wait in place
// and remain only for callers not yet moved to the coroutine forms.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;

    // The item's bytes, or nothing when there is no item or it cannot be read.
    virtual std::optional<QByteArray> read(const QString &service, const QString &account) = 0;
    // Replaces the item's bytes, adding the item when it does not exist yet.
    // Returns false when the store refused or could not be reached.
    virtual bool write(const QString &service, const QString &account, const QByteArray &data) = 0;
    // Removes the item; removing a missing item counts as done.
    virtual bool remove(const QString &service, const QString &account) = 0;

    // The same as coroutines. The defaults call the plain forms (for stores
    // that answer at once).
    virtual QCoro::Task<std::optional<QByteArray>> readAsync(QString service, QString account);
    virtual QCoro::Task<bool> writeAsync(QString service, QString account, QByteArray data);
    virtual QCoro::Task<bool> removeAsync(QString service, QString account);
};

// Keeps the items in memory only (tests, and the fallback of nothing).
class MemorySecretBackend : public SecretBackend {
public:
    std::optional<QByteArray> read(const QString &service, const QString &account) override;
    bool write(const QString &service, const QString &account, const QByteArray &data) override;
    bool remove(const QString &service, const QString &account) override;

    // Test hooks: the raw items, and a switch that makes every call fail.
    QMap<QPair<QString, QString>, QByteArray> items() const { return m_items; }
    void setItem(const QString &service, const QString &account, const QByteArray &data) { m_items.insert({service, account}, data); }
    void setUnavailable(bool unavailable) { m_unavailable = unavailable; }

private:
    QMap<QPair<QString, QString>, QByteArray> m_items;
    bool m_unavailable = false;
};

} // namespace jukora::platform
