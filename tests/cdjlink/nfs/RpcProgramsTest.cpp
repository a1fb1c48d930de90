/*
 * Checks the parts beneath the sockets with byte tables: parsing of RPC calls, XDR reading, record
 * marking, and the replies of the port mapper and mount programs. Input is built with the support
 * header's helpers and results are compared as whole byte strings, so a change in any reply byte
 * fails. For the two programs an empty optional means that no reply is given, and the log line is
 * checked along with the reply. Much of the input is truncated or carries huge lengths, which must
 * neither be read past the end nor wrap around.
 */
#include "NfsTestSupport.h"

#include <gtest/gtest.h>

using namespace jukora::cdjlink;
using namespace jukora::cdjlink::test;

TEST(RpcCallParse, AcceptsWellFormedCallsAndDropsTheRest)
{
    struct Case {
        const char *name;
        QByteArray message;
        std::optional<RpcCall> expected;
    };
    const QByteArray args = words({7, 8});
    // A verifier of 3 bytes takes 4 with its padding. If the padding were not skipped, the
    // arguments would start one byte early.
    QByteArray oddVerifier = words({9, 0, 2, 100003, 2, 1, 1, 0, 0, 3}) + QByteArray("vvv\0", 4) + args;
    // Rounding up to a multiple of four in 32 bits would wrap: 0xffffffff + 3 is 2, which rounds
    // down to 0, and 0xfffffffd + 3 is 0. Such a length would then pass as an empty body, so both
    // calls must be refused.
    QByteArray hugeCredential = words({9, 0, 2, 100003, 2, 1, 1, 0xffffffff, 0, 0});
    QByteArray hugeVerifier = words({9, 0, 2, 100003, 2, 1, 1, 0, 0, 0xfffffffd});
    const Case cases[] = {
        {"bare call", callMessage(5, 100000, 2, 0), RpcCall{5, 100000, 2, 0, {}}},
        {"credential of 5 bytes is skipped with its padding", callMessage(6, 100005, 1, 1, args, 5),
         RpcCall{6, 100005, 1, 1, args}},
        {"verifier of 3 bytes is skipped with its padding", oddVerifier, RpcCall{9, 100003, 2, 1, args}},
        {"39 bytes", callMessage(5, 100000, 2, 0).first(39), std::nullopt},
        {"reply instead of call", words({5, 1, 2, 100000, 2, 0, 0, 0, 0, 0}), std::nullopt},
        {"credential runs past the end", callMessage(5, 100000, 2, 0, {}, 8).first(44), std::nullopt},
        {"verifier length missing", words({5, 0, 2, 100000, 2, 0, 0, 8, 1, 2, 3}), std::nullopt},
        {"credential length near 2^32", hugeCredential, std::nullopt},
        {"verifier length near 2^32", hugeVerifier, std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseRpcCall(c.message), c.expected) << c.name;
}

TEST(XdrReader, MissingWordsReadAsZeroAndShortValuesAsEmpty)
{
    XdrReader reader(words({3}) + "abc" + QByteArray(1, '\0') + words({42}) + QByteArray(3, 'x'));
    // The value takes 4 length bytes, 3 data bytes and 1 of padding. The next read gives 42 only
    // if the padding was skipped.
    EXPECT_EQ(reader.opaque(), "abc");
    EXPECT_EQ(reader.word(), 42u);
    EXPECT_EQ(reader.word(), 0u);   // three bytes left: not a word
    EXPECT_EQ(reader.word(), 0u);

    XdrReader shortHandle(QByteArray(31, 'h') + words({1}));
    EXPECT_TRUE(shortHandle.handle().size() == 32);   // 35 bytes hold a whole handle
    XdrReader tooShort(QByteArray(31, 'h'));
    EXPECT_TRUE(tooShort.handle().isEmpty());
    // The failed handle read used up the 31 bytes; had it left them in place, this word would be
    // made of 'h' characters.
    EXPECT_EQ(tooShort.word(), 0u);

    XdrReader longOpaque(words({100}) + "abcd" + words({5}));
    EXPECT_TRUE(longOpaque.opaque().isEmpty());
    EXPECT_EQ(longOpaque.word(), 0u);   // reading goes on at the end
    // The same wrap-around as in the call parser: rounded up in 32 bits, this length would become
    // 0.
    XdrReader hugeOpaque(words({0xffffffff}) + "abcd");
    EXPECT_TRUE(hugeOpaque.opaque().isEmpty());
}

TEST(RecordMarking, SplitsTheStreamIntoFragments)
{
    const QByteArray first = callMessage(1, 100003, 2, 0);
    const QByteArray second = callMessage(2, 100003, 2, 0);
    // A clear top bit announces further fragments in the RPC standard, but this reader hands out
    // each fragment as a message and does not join them.
    const QByteArray stream = recordMarked(first) + words({quint32(second.size())}) + second;   // top bit clear

    RecordMarkReader split;
    QList<QByteArray> messages;
    // The stream is 2 * 44 = 88 bytes, so this makes twelve pieces of 7 and one of 4. The piece at
    // 42 holds the end of the first record, the whole second mark and one byte of its message.
    for (qsizetype i = 0; i < stream.size(); i += 7)
        ASSERT_EQ(split.append(stream.mid(i, 7), messages), RecordMarkReader::Result::ok);
    EXPECT_EQ(messages, (QList<QByteArray>{first, second}));
    EXPECT_EQ(split.buffered(), 0);

    RecordMarkReader together;
    messages.clear();
    // After the two calls come a mark of length 0, which yields an empty message, and a mark for
    // 16 bytes of which only 4 follow. The 8 bytes left over are that mark and "part".
    together.append(stream + words({0x80000000u}) + words({0x80000010u}) + "part", messages);
    EXPECT_EQ(messages, (QList<QByteArray>{first, second, QByteArray()}));
    EXPECT_EQ(together.buffered(), 8);   // the incomplete fourth fragment waits
}

TEST(RecordMarking, OverlongFragmentIsRefusedForGood)
{
    RecordMarkReader reader;
    QList<QByteArray> messages;
    // A length of exactly 1 MiB is still accepted. Only the mark is sent, so no message comes out
    // and the list stays empty for the check at the end.
    EXPECT_EQ(reader.append(words({0x80000000u | (1024 * 1024)}), messages), RecordMarkReader::Result::ok);
    RecordMarkReader hostile;
    // Without the top bit the length is 0x7fffffff. The reader refuses it on sight of the mark and
    // keeps none of the bytes.
    EXPECT_EQ(hostile.append(words({0xffffffffu}) + "x", messages), RecordMarkReader::Result::fragmentTooLong);
    EXPECT_EQ(hostile.buffered(), 0);
    // Even a well-formed record is refused now: once a fragment has been rejected, the reader no
    // longer knows where the next mark starts.
    EXPECT_EQ(hostile.append(recordMarked(callMessage(1, 100003, 2, 0)), messages),
              RecordMarkReader::Result::fragmentTooLong);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(recordMarked("abcd"), words({0x80000004u}) + "abcd");
}

TEST(PortMapper, AnswersNullAndGetportOnly)
{
    struct Case {
        const char *name;
        RpcCall call;
        std::optional<QByteArray> reply;
        QString logLine;
    };
    const NfsPorts ports;
    // Arguments are program, version and protocol (6 is TCP, 17 UDP). An unknown program gets port
    // 0 as its answer, while a wrong mapper version or another procedure gets no reply. The
    // version asked for and an odd protocol number do not stop the lookup, and missing words count
    // as 0.
    const Case cases[] = {
        {"null", {1, 100000, 2, 0, {}}, replyHeader(1), {}},
        {"mount over tcp", {2, 100000, 2, 3, words({100005, 1, 6})}, replyHeader(2) + words({38251}),
         "NFS Portmap GETPORT prog=100005 v1 proto=tcp → 38251"},
        {"nfs over udp", {3, 100000, 2, 3, words({100003, 2, 17})}, replyHeader(3) + words({2049}),
         "NFS Portmap GETPORT prog=100003 v2 proto=udp → 2049"},
        {"itself", {4, 100000, 2, 3, words({100000, 2, 17})}, replyHeader(4) + words({0}),
         "NFS Portmap GETPORT prog=100000 v2 proto=udp → 0"},
        {"other protocol number", {5, 100000, 2, 3, words({100003, 3, 99})}, replyHeader(5) + words({2049}),
         "NFS Portmap GETPORT prog=100003 v3 proto=99 → 2049"},
        {"truncated arguments read as zero", {6, 100000, 2, 3, words({100005}) + "ab"},
         replyHeader(6) + words({38251}), "NFS Portmap GETPORT prog=100005 v0 proto=0 → 38251"},
        {"version 3", {7, 100000, 3, 3, words({100005, 1, 17})}, std::nullopt, {}},
        {"mount program on the port mapper", {8, 100005, 1, 0, {}}, std::nullopt, {}},
        {"dump", {9, 100000, 2, 4, {}}, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        LogLines log;
        EXPECT_EQ(portMapperReply(c.call, ports, log.sink()), c.reply) << c.name;
        // An empty logLine stands for no log output at all, not for an empty line.
        EXPECT_EQ(log.lines, c.logLine.isEmpty() ? QStringList() : QStringList{c.logLine}) << c.name;
    }

    // Four different numbers show which field is used: protocol 6 picks the last one, the NFS port
    // for TCP.
    NfsPorts testPorts{1000, 1001, 1002, 1003};
    LogLines log;
    EXPECT_EQ(portMapperReply({1, 100000, 2, 3, words({100003, 2, 6})}, testPorts, log.sink()),
              replyHeader(1) + words({1003}));
}

TEST(MountProgram, MountsEverythingAsRootAndListsOneExport)
{
    LogLines log;
    // One instance serves the whole table because it counts the EXPORT calls, so the order of the
    // export rows matters.
    MountProgram mount(QStringLiteral("192.168.1.20"), log.sink());
    const QByteArray root(32, '\0');
    struct Case {
        const char *name;
        RpcCall call;
        std::optional<QByteArray> reply;
        QString logLine;
    };
    // An XDR list puts 1 before each entry and 0 after the last: one export with one group, then
    // the end of the groups and the end of the exports. The mask in the group is not passed in;
    // only the address is.
    const QByteArray exportReply = words({1}) + xdrString("/C/") + words({1}) + xdrString("192.168.1.20/255.255.0.0")
                                   + words({0, 0});
    // MNT returns the root handle whatever the path, even with none. The path matters only for the
    // log, where zero bytes are dropped and a line break is written as \x0a, so that a caller
    // cannot start a log line of its own.
    const Case cases[] = {
        {"null", {1, 100005, 3, 0, {}}, replyHeader(1), {}},
        {"mnt /C/", {2, 100005, 1, 1, xdrString("/C/")}, replyHeader(2) + words({0}) + root,
         "NFS MOUNT MNT \"/C/\" → Root-Handle"},
        {"mnt with zero bytes", {3, 100005, 1, 1, xdrString(QByteArray("/\0C\0/", 5))},
         replyHeader(3) + words({0}) + root, "NFS MOUNT MNT \"/C/\" → Root-Handle"},
        {"mnt with a line break", {4, 100005, 1, 1, xdrString("/x\nINFO y")}, replyHeader(4) + words({0}) + root,
         "NFS MOUNT MNT \"/x\\x0aINFO y\" → Root-Handle"},
        {"mnt without arguments", {5, 100005, 1, 1, {}}, replyHeader(5) + words({0}) + root,
         "NFS MOUNT MNT \"\" → Root-Handle"},
        {"umnt", {6, 100005, 1, 3, xdrString("/C/")}, replyHeader(6), "NFS MOUNT UMNT"},
        {"umntall", {7, 100005, 1, 4, {}}, replyHeader(7), "NFS MOUNT UMNT"},
        {"dump", {8, 100005, 1, 2, {}}, std::nullopt, {}},
        {"procedure 6", {9, 100005, 1, 6, {}}, std::nullopt, {}},
        {"export 1", {10, 100005, 1, 5, {}}, replyHeader(10) + exportReply, "NFS MOUNT EXPORT #1 → \"/C/\""},
        {"export 2", {11, 100005, 1, 5, {}}, replyHeader(11) + exportReply, "NFS MOUNT EXPORT #2 → \"/C/\""},
        {"export 3", {12, 100005, 1, 5, {}}, replyHeader(12) + exportReply, "NFS MOUNT EXPORT #3 → \"/C/\""},
        {"export 4 is answered, not logged", {13, 100005, 1, 5, {}}, replyHeader(13) + exportReply, {}},
    };
    for (const Case &c : cases) {
        // Only the log is cleared between cases; the mount program keeps its count.
        log.lines.clear();
        EXPECT_EQ(mount.reply(c.call), c.reply) << c.name;
        EXPECT_EQ(log.lines, c.logLine.isEmpty() ? QStringList() : QStringList{c.logLine}) << c.name;
    }
    // A path of a megabyte is logged as its first 200 characters and a marker.
    log.lines.clear();
    mount.reply({14, 100005, 1, 1, xdrString(QByteArray(1024 * 1024, 'p'))});
    // 1048576 characters less the 200 shown leave the 1048376 in the marker.
    EXPECT_EQ(log.lines, QStringList{u"NFS MOUNT MNT \""_qs + QString(200, u'p') + u"…[+1048376]\" → Root-Handle"_qs});
    // The group is 24 characters: length 24, no padding.
    EXPECT_EQ(mount.exportGroup().size(), 24);
}
