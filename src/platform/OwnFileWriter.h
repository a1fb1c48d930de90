#pragma once

// Writing the program's own small files without the caller waiting for the
// disk: a file's whole new content is handed over and written on a thread of
// the writer's own (writeOwnFile: beside the file, synced, renamed over it).

#include "platform/RegularFile.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace jukora::platform {

// Each write() hands the file's whole content and returns at once; one
// thread writes the files in the order they were handed, creating the folder
// first. Content handed again for a file before its turn replaces the older
// one, which is never written. pending() answers what is handed and not yet
// written, so a reader of the file sees the newest content. A write the disk
// refuses is logged and dropped. finish() and the destructor wait until
// everything handed is written (the quit).
class OwnFileWriter {
public:
    using Write = std::function<std::optional<RegularFileCheck>(const QString &path, const QByteArray &bytes)>;

    // `write` writes one file (tests hand one that waits or counts).
    explicit OwnFileWriter(Write write = writeOwnFile);
    ~OwnFileWriter();
    OwnFileWriter(const OwnFileWriter &) = delete;
    OwnFileWriter &operator=(const OwnFileWriter &) = delete;

    void write(const QString &path, QByteArray bytes);
    std::optional<QByteArray> pending(const QString &path) const;
    void finish();

private:
    struct Handed {
        QByteArray bytes;
        quint64 number = 0; // the hand-over's, so that a newer one is not dropped once the older is written
    };
    // On the writer's thread: writes until nothing is left.
    void drain();

    Write m_write;
    mutable QMutex m_mutex;
    QHash<QString, Handed> m_handed; // handed, not yet on disk
    QStringList m_queue;             // the files waiting for their turn, in order
    quint64 m_handOvers = 0;
    bool m_draining = false;
    QThreadPool m_thread; // one thread
};

} // namespace jukora::platform
