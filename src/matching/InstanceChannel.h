#pragma once

// Keeps Jukora to one running process per user. A second process (started by
// the desktop for a "jukora://" address, for instance the Spotify sign-in
// callback) hands its addresses to the first over a local socket and quits.
//
// The socket lives in a folder only this user may enter, so no other local
// user can take its name first and receive the addresses (a sign-in
// callback carries a code). It is reachable by the same user only. Each message is one line of
// at most kMaxMessageBytes; a peer that sends more, or nothing within the
// time limit, is dropped. Only "jukora:" addresses are passed on.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace jukora::matching {

class InstanceChannel : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxMessageBytes = 8192;
    static constexpr int kTimeoutMs = 2000;

    explicit InstanceChannel(QString name = defaultName(), QObject *parent = nullptr);
    ~InstanceChannel() override;

    // The socket's path: "jukora-instance" in $XDG_RUNTIME_DIR, the user's
    // own folder; without a usable one, "instance" in "jukora-<user id>"
    // under the temporary folder, made with mode 0700. A folder serves only
    // when it is a real folder (no link) of this user that nobody else may
    // enter or write; empty when neither does (no single instance then).
    static QString defaultName();
    static QString socketPath(const QString &runtimeDir, const QString &tempDir);

    // The "jukora:" addresses among the program arguments.
    static QList<QUrl> addressesIn(const QStringList &arguments);

    // Sends the addresses to the running process. False when none answers
    // (this process is then the first).
    bool sendToRunning(const QList<QUrl> &addresses) const;

    // Becomes the running process: starts listening. False when another
    // process listens already.
    bool listen();

Q_SIGNALS:
    void addressReceived(const QUrl &address);

private:
    void onConnection();

    QString m_name;
    QLocalServer m_server;
};

} // namespace jukora::matching
