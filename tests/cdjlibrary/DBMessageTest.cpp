/*
 * Checks the byte format of the database messages from both sides against hand-written hex. The
 * reader tests append bytes to a CDJDbReader, call next() and look at the status, the parsed
 * request and what is left in buffer(). The writer tests compare encodeDbString() and
 * buildDbMessage() with the expected bytes, and the last one feeds a built message back into the
 * reader. Each case gets its own reader, so no leftover bytes pass from one case to the next.
 */
#include "cdjlibrary/DBMessage.h"

#include <gtest/gtest.h>

using namespace jukora::cdjlink;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The root-menu request of transaction 5 without arguments: 32 bytes.
const char *const kRootRequest = "11 87 23 49 ae 11 00 00 00 05 10 10 00 0f 00 14 00 00 00 0c 00 00 00 00 00 00 00 00 00 00 00 00";

// A request header with the given type, count and tag list, for argument tests.
QByteArray requestHead(const char *type, const char *count, const char *tags)
{
    const QByteArray tagBytes = hex(tags);
    // The length in front of the tag list is its real size in eight hex digits: "06 02" gives
    // 00000002. Unlike the list in kRootRequest it is not filled up to twelve bytes, so argument
    // fields follow right behind the last tag.
    return hex("11 87 23 49 ae 11 00 00 00 07 10") + hex(type) + hex("0f") + hex(count) + hex("14")
           + QByteArray::fromHex(QByteArray::number(quint32(tagBytes.size()), 16).rightJustified(8, '0')) + tagBytes;
}

using Status = CDJDbReader::Result::Status;

} // namespace

TEST(DBMessageReader, ParsesWholeMessagesAndConsumesExactlyTheirBytes)
{
    struct Case {
        const char *name;
        QByteArray input;
        qsizetype consumed;
    };
    const QByteArray root = hex(kRootRequest);
    // The third input has 4 + 32 + 36 = 72 bytes. Its length field announces 64, so 4 + 64 = 68
    // are consumed: the message and 32 bytes of filling. The last four 'x' lie outside the frame
    // and stay.
    const Case cases[] = {
        {"plain", root, 32},
        {"without the leading field tag", root.mid(1), 31},
        {"behind a frame length of 64", hex("00 00 00 40") + root + QByteArray(36, 'x'), 68},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CDJDbReader reader;
        reader.append(c.input);
        const auto result = reader.next();
        ASSERT_EQ(result.status, Status::message);
        EXPECT_EQ(result.request.txid, 5u);
        EXPECT_EQ(result.request.type, 0x1000);
        // The transaction sits in the low 32 bits and the type above them, here 0x100000000005.
        EXPECT_EQ(result.request.header(), 5u | (quint64(0x1000) << 32));
        EXPECT_TRUE(result.request.args.isEmpty());
        EXPECT_EQ(c.input.size() - reader.buffer().size(), c.consumed);
    }
}

// The rest of a message may arrive in a later segment, so an incomplete read must not eat bytes.
// Each input is cut at each inner position: the first part has to stay whole, and adding the
// second part has to give the message.
TEST(DBMessageReader, EveryPrefixIsIncompleteAndLeavesTheBuffer)
{
    // The string length 3 counts 16-bit units, not bytes: 0041, 0000 and 0042.
    const QByteArray message = requestHead("20 02", "02", "06 02") + hex("11 00 01 00 02")
                               + hex("26 00 00 00 03 00 41 00 00 00 42");
    // The framed input is 4 + 32 + 32 = 68 bytes, just what its length of 64 asks for. Cuts inside
    // the zero filling are incomplete too, although the message itself is already there.
    for (const QByteArray &whole : {message, hex("00 00 00 40") + hex(kRootRequest) + QByteArray(32, '\0')}) {
        for (qsizetype cut = 1; cut < whole.size(); ++cut) {
            CDJDbReader reader;
            reader.append(whole.left(cut));
            ASSERT_EQ(reader.next().status, Status::incomplete) << "cut at " << cut;
            ASSERT_EQ(reader.buffer(), whole.left(cut));
            reader.append(whole.mid(cut));
            ASSERT_EQ(reader.next().status, Status::message) << "cut at " << cut;
            ASSERT_TRUE(reader.buffer().isEmpty());
        }
    }
    // The string keeps its two letters; the zero unit between them is dropped.
    CDJDbReader reader;
    reader.append(message);
    const auto result = reader.next();
    ASSERT_EQ(result.request.args.size(), 2);
    EXPECT_EQ(result.request.number(0), 0x00010002u);
    EXPECT_EQ(result.request.text(1), u"AB"_qs);
}

TEST(DBMessageReader, TwoMessagesInOneBufferComeOutOneByOne)
{
    CDJDbReader reader;
    reader.append(hex(kRootRequest) + hex(kRootRequest));
    EXPECT_EQ(reader.next().status, Status::message);
    EXPECT_EQ(reader.next().status, Status::message);
    // The third call meets an empty buffer, which counts as incomplete and not as an error.
    EXPECT_EQ(reader.next().status, Status::incomplete);
    EXPECT_TRUE(reader.buffer().isEmpty());
}

TEST(DBMessageReader, TrailingBlobsAreReadOnlyByTheWriteRequests)
{
    const QByteArray args = hex("11 00 00 00 09") + hex("14 00 00 00 02 ab cd");
    struct Case {
        const char *type;
        qsizetype read;
        qsizetype left;
    };
    // The number field takes 5 bytes, the blob 1 + 4 + 2 = 7. Type 0x1000 stops before the blob,
    // so those 7 bytes stay behind, while declaredCount still reports the 2 from the header.
    for (const Case &c : {Case {"10 00", 1, 7}, Case {"28 05", 2, 0}, Case {"27 05", 2, 0}}) {
        SCOPED_TRACE(c.type);
        CDJDbReader reader;
        reader.append(requestHead(c.type, "02", "06 03") + args);
        const auto result = reader.next();
        ASSERT_EQ(result.status, Status::message);
        EXPECT_EQ(result.request.declaredCount, 2);
        EXPECT_EQ(result.request.args.size(), c.read);
        EXPECT_EQ(reader.buffer().size(), c.left);
    }
}

TEST(DBMessageReader, OutOfStepStreamsAreDesyncsWithTheirReason)
{
    struct Case {
        const char *name;
        QByteArray input;
        QString reason;
    };
    const QByteArray root = hex(kRootRequest);
    // Each copy spoils the tag byte of one field. In the 32 bytes the magic's tag is at 0, the
    // transaction's at 5, the type's at 10, the count's at 13 and the tag list's at 15.
    QByteArray noTxid = root;
    noTxid[5] = 0x10;
    QByteArray noType = root;
    noType[10] = 0x11;
    QByteArray noArgc = root;
    noArgc[13] = 0x10;
    QByteArray noTags = root;
    noTags[15] = 0x11;
    // The huge frame's length is the first four bytes, 0x007fffff = 8388607, and the huge blob's
    // is 0x00200000 = 2097152; both exceed 1048576. The blob case needs a type that reads blobs,
    // as 0x1000 would leave the field untouched.
    const Case cases[] = {
        {"wrong magic", hex("11 00 00 00 00"), u"Magic falsch: 00 00 00 00"_qs},
        {"txid", noTxid, u"txid-Feld erwartet"_qs},
        {"type", noType, u"type-Feld erwartet"_qs},
        {"argc", noArgc, u"argc-Feld erwartet"_qs},
        {"tags", noTags, u"tags-Feld erwartet"_qs},
        {"unknown field tag", requestHead("20 02", "01", "06") + hex("07 00"), u"unbekanntes Feld-Tag 0x7 bei Typ 0x2002"_qs},
        // Hostile lengths: nothing waits for (or buffers) more than one message may hold.
        {"huge frame", hex("00 7f ff ff ff") + root, u"Nachricht über 1048576 B"_qs},
        {"huge tag list", hex("11 87 23 49 ae 11 00 00 00 01 10 10 00 0f 01 14 ff ff ff ff"), u"Nachricht über 1048576 B"_qs},
        {"huge blob", requestHead("27 05", "01", "03") + hex("14 00 20 00 00"), u"Nachricht über 1048576 B"_qs},
        {"huge string", requestHead("13 00", "01", "02") + hex("26 7f ff ff ff"), u"Nachricht über 1048576 B"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CDJDbReader reader;
        reader.append(c.input);
        const auto result = reader.next();
        EXPECT_EQ(result.status, Status::desync);
        EXPECT_EQ(result.reason, c.reason);
        // A desync consumes nothing: the reader does not skip ahead to look for the next message.
        EXPECT_EQ(reader.buffer(), c.input);
    }
}

TEST(DBMessageWriter, WritesFieldsAndTagListsByteForByte)
{
    struct Case {
        const char *name;
        QByteArray actual;
        QByteArray expected;
    };
    const QByteArray head = hex("11 87 23 49 ae 11 00 00 00 05 10 40 00 0f");
    // String lengths count 16-bit units including the closing zero: "A" gives 2, or 4 between fffa
    // and fffb. An empty string is never wrapped. Short tag lists are filled with zeros to twelve
    // bytes. The last braces hold the declared count, extra tags and a replacement list: {3, 06}
    // announces three arguments with tags 06 03 06 though only two fields follow, and the override
    // announces five with one field.
    const Case cases[] = {
        {"wrapped string", encodeDbString(u"A"_qs, true), hex("26 00 00 00 04 ff fa 00 41 ff fb 00 00")},
        {"plain string", encodeDbString(u"A"_qs, false), hex("26 00 00 00 02 00 41 00 00")},
        {"empty string", encodeDbString({}, false), hex("26 00 00 00 01 00 00")},
        {"empty wrapped string", encodeDbString({}, true), hex("26 00 00 00 01 00 00")},
        {"two numbers", buildDbMessage(5, 0x4000, {CDJOutArg::i32(0x1000), CDJOutArg::i32(3)}),
         head + hex("02 14 00 00 00 0c 06 06 00 00 00 00 00 00 00 00 00 00 11 00 00 10 00 11 00 00 00 03")},
        {"no arguments", buildDbMessage(5, 0x4201, {}),
         hex("11 87 23 49 ae 11 00 00 00 05 10 42 01 0f 00 14 00 00 00 0c") + QByteArray(12, '\0')},
        {"blob and declared extra", buildDbMessage(5, 0x4002, {CDJOutArg::i32(1), CDJOutArg::blob(hex("ab"))},
                                                   {3, hex("06"), std::nullopt}),
         hex("11 87 23 49 ae 11 00 00 00 05 10 40 02 0f 03 14 00 00 00 0c 06 03 06 00 00 00 00 00 00 00 00 00")
             + hex("11 00 00 00 01 14 00 00 00 01 ab")},
        {"tag override", buildDbMessage(5, 0x4e02, {CDJOutArg::i32(1)}, {5, {}, hex("06 06 06 03 06")}),
         hex("11 87 23 49 ae 11 00 00 00 05 10 4e 02 0f 05 14 00 00 00 0c 06 06 06 03 06 00 00 00 00 00 00 00")
             + hex("11 00 00 00 01")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual.toHex(' '), c.expected.toHex(' '));
    }
    // Sixteen arguments make a tag list of sixteen bytes.
    QList<CDJOutArg> sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.append(CDJOutArg::i32(i));
    // Twelve is the smallest size of the list, not its limit, so the length becomes 0x10 here.
    const QByteArray row = buildDbMessage(1, 0x4101, sixteen);
    // Magic (5), transaction (5), type (3) and the tag 0f come before the count, which puts it at
    // 14 and the tag list field at 15.
    EXPECT_EQ(quint8(row[14]), 16);
    EXPECT_EQ(row.mid(15, 5).toHex(' '), "14 00 00 00 10");
}

TEST(DBMessageWriter, ItsRepliesReadBackThroughTheReader)
{
    // The emoji takes two UTF-16 units, so a surrogate pair has to survive the trip. 0xFFFFFFFF
    // has to come back unsigned.
    const QByteArray message = buildDbMessage(
        9, 0x2002, {CDJOutArg::i32(7), CDJOutArg::str(u"Grüße 🎧"_qs), CDJOutArg::i32(0xFFFFFFFF)});
    CDJDbReader reader;
    reader.append(message);
    const auto result = reader.next();
    ASSERT_EQ(result.status, Status::message);
    EXPECT_EQ(result.request.txid, 9u);
    EXPECT_EQ(result.request.text(1), u"Grüße 🎧"_qs);
    EXPECT_EQ(result.request.number(2), 0xFFFFFFFFu);
    EXPECT_EQ(result.request.number(1), 0u);  // a text read as a number
    // Index 5 lies behind the three arguments and gives an empty text.
    EXPECT_EQ(result.request.text(5), QString());
}
