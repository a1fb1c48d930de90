#pragma once

#include "AddressCosts.h"

#include <QString>

// Charges a client's address (AddressCosts) everything a piece of work for
// it costs the thread, by the thread's own CPU time: from the start of the
// socket's turn that brought it (EpollDispatcher) or from a given start, to
// the end of the scope. A client's scopes nest: only its outermost one
// charges, less what the client's own work charged itself within it.
//
// An HTTP connection charges this way everything from its accept to its
// close, the live channel a socket's close; both charge a closed client's
// freeing with chargeFreeing().
class ThreadCharge {
public:
    // What the scopes of one client share.
    struct Nesting {
        int depth = 0;
        qint64 chargedNs = 0; // charged by the client's own work within the outermost scope
        bool exempt = false;  // nothing is charged (a DJ's)
    };

    // Without `costs` nothing is counted. `key` and `nesting` outlive the scope.
    ThreadCharge(AddressCosts *costs, const QString &key, Nesting &nesting, qint64 startNs = -1);
    ~ThreadCharge();
    ThreadCharge(const ThreadCharge &) = delete;
    ThreadCharge &operator=(const ThreadCharge &) = delete;

    // Runs `free` (a closed client's deferred delete: the client and its
    // socket freed) and charges the address what that took; by the
    // thousand a second, freeing costs as much as a request. `key` must not
    // be freed with the client.
    template <typename Free> static void chargeFreeing(AddressCosts &costs, const QString &key, Free &&free)
    {
        const qint64 startNs = AddressCosts::threadCpuNs();
        free();
        costs.charge(key, AddressCosts::threadCpuNs() - startNs, AddressCosts::nowMs());
    }

private:
    AddressCosts *m_costs;
    const QString *m_key;
    Nesting *m_nesting;
    qint64 m_startNs = -1;
};
