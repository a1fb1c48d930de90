#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// Starts the jukora-service executable in `process` with `arguments`. It
// ends with the test, however the test ends (jukora::test::endWithThisProcess);
// `inChild` runs in the child before the service (its limits, say).
void startService(QProcess &process, const QStringList &arguments, std::function<void()> inChild = {});
// Starts a busy program (a shell that spins) in `process`, which ends with
// the test as the service does.
void startBusyLoop(QProcess &process);
// Waits until the service started in `process` says where it listens, giving
// up at the shared deadline or when it ends. Its port, or 0; what it printed
// is appended to `output`.
quint16 waitUntilListening(QProcess &process, QByteArray *output = nullptr);
// Asks the process to end and waits until it has (killed if it will not).
void endProcess(QProcess &process);

// The jukora-service executable as a process of its own on a free loopback
// port, with an in-memory store and the dev routes (sign-in codes).
class ServiceProcess
{
public:
    explicit ServiceProcess(const QStringList &arguments = {});
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess &) = delete;
    ServiceProcess &operator=(const ServiceProcess &) = delete;

    // 0 until it said where it listens.
    quint16 port() const { return m_port; }
    QString base() const;
    qint64 pid() const { return m_process.processId(); }
    // Its resident memory (VmRSS) in KiB, or -1.
    qint64 residentKb() const;
    // Its open file descriptors (every socket holds one).
    int openFiles() const;
    // The CPU time it used so far (user and system), in ms.
    qint64 cpuMs() const;
    // The pages it was given so far without reading a disk (minor faults):
    // each fresh page of memory it touches counts one.
    qint64 minorFaults() const;
    // What it printed so far.
    QString output();

private:
    QProcess m_process;
    QByteArray m_output;
    quint16 m_port = 0;
};
