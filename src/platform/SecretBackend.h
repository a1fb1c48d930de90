#pragma once

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace jukora::platform {

// What a read of one item found. A store that could not be asked (locked, its
// unlock prompt dismissed, no answer in time) is told apart from one without
// the item: a failed read never means that nothing is stored.
enum class SecretOutcome { found, notFound, failed };

template <typename T>
struct SecretAnswer {
    SecretOutcome outcome = SecretOutcome::failed;
    T data {}; // the item's content when found

    static SecretAnswer foundData(T content) { return {SecretOutcome::found, std::move(content)}; }
    static SecretAnswer nothingStored() { return {SecretOutcome::notFound, {}}; }
    static SecretAnswer readFailed() { return {SecretOutcome::failed, {}}; }
    bool found() const { return outcome == SecretOutcome::found; }
    bool failed() const { return outcome == SecretOutcome::failed; }
    // The content when found; nothing otherwise (ask failed() before taking
    // nothing as "no item").
    std::optional<T> value() const { return found() ? std::optional<T>(data) : std::nullopt; }
    bool operator==(const SecretAnswer &) const = default;
};

using SecretRead = SecretAnswer<QByteArray>; // an item's bytes
using SecretText = SecretAnswer<QString>;    // an item read as text

// The operating system's store of small secrets (tokens, identifiers): one
// item per (service, account) pair holding a few bytes. Calls never throw; a
// failed write or removal leaves the store as it was.
//
// A secret store may keep a call waiting for as long as an unlock prompt is
// open, so every call is a coroutine that waits without a nested event loop
// (a nested loop would let a click delete the caller inside its own call).
// A caller that can be destroyed meanwhile (a screen, a service a test owns)
// guards itself across the co_await, and an implementation touches nothing of
// itself after its own awaits that the caller's end could free.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;

    // The item's bytes, that there is no such item, or that the store could
    // not be read.
    virtual QCoro::Task<SecretRead> readAsync(QString service, QString account) = 0;
    // Replaces the item's bytes, adding the item when it does not exist yet.
    // False when the store refused or could not be reached.
    virtual QCoro::Task<bool> writeAsync(QString service, QString account, QByteArray data) = 0;
    // Removes the item; removing a missing item counts as done.
    virtual QCoro::Task<bool> removeAsync(QString service, QString account) = 0;
};

// Keeps the items in memory only (tests, and the fallback of nothing). Every
// call answers at once.
class MemorySecretBackend : public SecretBackend {
public:
    QCoro::Task<SecretRead> readAsync(QString service, QString account) override;
    QCoro::Task<bool> writeAsync(QString service, QString account, QByteArray data) override;
    QCoro::Task<bool> removeAsync(QString service, QString account) override;

    // Test hooks: the raw items, a switch that makes every call fail, and one
    // that makes only reads fail (a dismissed unlock prompt).
    QMap<QPair<QString, QString>, QByteArray> items() const { return m_items; }
    std::optional<QByteArray> item(const QString &service, const QString &account) const
    {
        const auto it = m_items.constFind({service, account});
        return it == m_items.cend() ? std::nullopt : std::optional<QByteArray>(*it);
    }
    void setItem(const QString &service, const QString &account, const QByteArray &data) { m_items.insert({service, account}, data); }
    void removeItem(const QString &service, const QString &account) { m_items.remove({service, account}); }
    void setUnavailable(bool unavailable) { m_unavailable = unavailable; }
    bool unavailable() const { return m_unavailable; }
    void setReadsFail(bool fail) { m_readsFail = fail; }

private:
    QMap<QPair<QString, QString>, QByteArray> m_items;
    bool m_unavailable = false;
    bool m_readsFail = false;
};

} // namespace jukora::platform
