#pragma once

// A secret store whose answers wait, as one waiting for an unlock prompt: each
// call waits until the test opens the gate (open() lets the calls waiting now
// go on; release() also answers every later call at once). The items are kept
// in memory as MemorySecretBackend keeps them.

#include "platform/SecretBackend.h"

#include <QTimer>

#include <QCoroSignal>
#include <QCoroTask>

namespace jukora::test {

class HeldSecretBackend : public platform::MemorySecretBackend {
public:
    int waiting = 0; // calls waiting at the gate now
    int calls = 0;   // every call so far

    HeldSecretBackend() { m_gate.setSingleShot(true); }

    void open() { m_gate.start(0); }
    void release()
    {
        m_held = false;
        open();
    }
    void hold() { m_held = true; }

    QCoro::Task<platform::SecretRead> readAsync(QString service, QString account) override
    {
        co_await heldUntilOpen();
        co_return co_await MemorySecretBackend::readAsync(service, account);
    }
    QCoro::Task<bool> writeAsync(QString service, QString account, QByteArray data) override
    {
        co_await heldUntilOpen();
        co_return co_await MemorySecretBackend::writeAsync(service, account, data);
    }
    QCoro::Task<bool> removeAsync(QString service, QString account) override
    {
        co_await heldUntilOpen();
        co_return co_await MemorySecretBackend::removeAsync(service, account);
    }

private:
    QCoro::Task<> heldUntilOpen()
    {
        ++calls;
        if (!m_held)
            co_return;
        ++waiting;
        co_await qCoro(&m_gate, &QTimer::timeout);
        --waiting;
    }

    QTimer m_gate;
    bool m_held = true;
};

} // namespace jukora::test
