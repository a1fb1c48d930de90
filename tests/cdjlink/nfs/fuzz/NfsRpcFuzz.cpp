// libFuzzer target for everything that reads RPC input from the network:
// call parsing, record marking, the port mapper, MOUNT and the NFS procedures
// (over a small file library in a temporary folder).
#include "cdjlink/nfs/NfsFileService.h"
#include "cdjlink/nfs/NfsPrograms.h"
#include "cdjlink/nfs/RpcMessage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace jukora::cdjlink;

namespace {

struct Fixture {
    QTemporaryDir dir;
    NfsFixedFileSource source;
    Fixture()
    {
        QFile file(dir.filePath(QStringLiteral("a.mp3")));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(40000, 'a'));
        file.close();
        source = NfsFixedFileSource({{1, QStringLiteral("mp3"), file.fileName()},
                                     {2, QStringLiteral("flac"), dir.filePath(QStringLiteral("missing.flac"))}});
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture fixture;
    static const NfsLogSink quiet = [](const QString &, const QString &) {};
    static NfsFileService files(fixture.source, 16384, quiet, [] { return 0u; });
    static MountProgram mount(QStringLiteral("10.0.0.1"), quiet);

    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    // The input as one datagram.
    if (const auto call = parseRpcCall(input)) {
        portMapperReply(*call, NfsPorts{}, quiet);
        mount.reply(*call);
        // The first LOOKUP of the known names fills the handle table, so that
        // later inputs reach GETATTR and READ of a real file.
        files.handleNfs(call->xid, call->procedure, call->arguments);
    }

    // The input as a TCP stream, cut into pieces at the first byte's size.
    RecordMarkReader reader;
    QList<QByteArray> messages;
    const qsizetype step = size ? 1 + data[0] % 97 : 1;
    for (qsizetype at = 0; at < input.size(); at += step) {
        if (reader.append(input.sliced(at, std::min(step, input.size() - at)), messages)
            == RecordMarkReader::Result::fragmentTooLong)
            break;
    }
    for (const QByteArray &message : messages) {
        if (const auto call = parseRpcCall(message))
            files.handleNfs(call->xid, call->procedure, call->arguments);
    }

    // And as bare arguments of each served NFS procedure.
    for (quint32 procedure : {1u, 4u, 6u, 16u, 17u})
        files.handleNfs(1, procedure, input);
    XdrReader xdr(input);
    xdr.word();
    xdr.opaque();
    xdr.handle();
    return 0;
}
