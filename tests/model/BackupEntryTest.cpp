/*
 * Checks how replies about backups, restores and migrations are decoded from JSON and encoded
 * again. Many cases go through test::decodeOutcome, which gives "ok" or the path of the field that
 * failed, so one text comparison covers both the result and the place of the error. The replies
 * differ in strictness: a list needs its limit, its entries and their ids, and a creation needs
 * its success flag, whereas restore and migration replies may be empty. Round trips then show that
 * encoder and decoder agree on the keys.
 */
#include "model/BackupEntry.h"

#include "DecodeOutcome.h"

#include <gtest/gtest.h>

using namespace jukora;

TEST(Backup, ListReply)
{
    const auto list = json::decode<BackupListResponse>(
        R"({"maxBackups":5,"backups":[{"id":3},)"
        R"({"id":4,"dj_email":"dj@x","reason":"manual","file_size":2048,"data_counts":{"events":2,"tracks":900}}]})");
    ASSERT_TRUE(list.ok()) << list.error().describe().toStdString();
    EXPECT_EQ(list->maxBackups, 5);
    ASSERT_EQ(list->backups.size(), 2);
    BackupEntry bare;
    bare.id = 3;
    // Comparing with an entry that has nothing but its id set shows that all other fields are
    // optional and stay at their defaults.
    EXPECT_EQ(list->backups[0], bare);
    EXPECT_EQ(list->backups[1].dataCounts, (QMap<QString, qint64> {{"events", 2}, {"tracks", 900}}));
    EXPECT_EQ(list->backups[1].fileSize, 2048);

    struct Case {
        const char *name;
        QString outcome;
        QString expected;
    };
    // Paths lead from the outer object to the culprit, with list positions in brackets and map
    // keys after a dot: the text "2" under "events" in the first backup gives
    // "backups[0].data_counts.events". A creation reply without a backup still decodes, so callers
    // have to check for it.
    const Case cases[] = {
        {"without maxBackups", test::decodeOutcome<BackupListResponse>(R"({"backups":[]})"), QStringLiteral("maxBackups")},
        {"without backups", test::decodeOutcome<BackupListResponse>(R"({"maxBackups":5})"), QStringLiteral("backups")},
        {"backup without id", test::decodeOutcome<BackupListResponse>(R"({"maxBackups":5,"backups":[{"reason":"x"}]})"),
         QStringLiteral("backups[0].id")},
        {"count that is no integer",
         test::decodeOutcome<BackupListResponse>(R"({"maxBackups":5,"backups":[{"id":1,"data_counts":{"events":"2"}}]})"),
         QStringLiteral("backups[0].data_counts.events")},
        {"create without backup", test::decodeOutcome<BackupCreateResponse>(R"({"success":true})"), QStringLiteral("ok")},
        {"create without success", test::decodeOutcome<BackupCreateResponse>(R"({"backup":{}})"), QStringLiteral("success")},
        {"restore reply may be empty", test::decodeOutcome<GenericSuccessResponse>(R"({})"), QStringLiteral("ok")},
        {"restore message as number", test::decodeOutcome<GenericSuccessResponse>(R"({"message":1})"), QStringLiteral("message")},
        {"migration counts", test::decodeOutcome<MigrationResponse>(R"({"counts":{"events":1},"mode":"merge"})"),
         QStringLiteral("ok")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.outcome, c.expected) << c.name;
}

TEST(Backup, CreateAndMigrationValues)
{
    const auto created = json::decode<BackupCreateResponse>(
        R"({"success":true,"backup":{"id":11,"fileSize":100,"createdAt":"c","expiresAt":"e"}})");
    ASSERT_TRUE(created.ok());
    // The expected detail is listed as id, size, creation and expiry; the creation reply supplies
    // them under camel-case keys.
    EXPECT_EQ(created->backup, (BackupCreateDetail {11, 100, QStringLiteral("c"), QStringLiteral("e")}));
    EXPECT_FALSE(json::decode<BackupCreateResponse>(R"({"success":false})")->backup.has_value());

    const auto migrated = json::decode<MigrationResponse>(R"({"success":false,"message":"Code falsch"})");
    ASSERT_TRUE(migrated.ok());
    EXPECT_EQ(migrated->success, false);
    EXPECT_EQ(migrated->message, QStringLiteral("Code falsch"));
    EXPECT_FALSE(migrated->counts.has_value());

    EXPECT_EQ(toWire(MigrationMode::replace), QStringLiteral("replace"));
    EXPECT_EQ(toWire(MigrationMode::merge), QStringLiteral("merge"));
    MigrationMode mode = MigrationMode::replace;
    EXPECT_TRUE(fromWire(u"merge", mode));
    EXPECT_EQ(mode, MigrationMode::merge);
    // The letter case counts, as with the other wire texts: "Replace" is refused although
    // "replace" is valid.
    EXPECT_FALSE(fromWire(u"Replace", mode));
}

TEST(Backup, StrictTypesAndKeyStyles)
{
    struct Case {
        const char *name;
        QString outcome;
        QString expected;
    };
    // Types are not converted: 1 is no success flag and 1.5 is no size. Null counts as missing for
    // an optional field. A date such as "soon" passes, because dates are kept as text and not
    // parsed while decoding; code that needs a real date has to handle that itself.
    const Case cases[] = {
        {"size that is no integer", test::decodeOutcome<BackupListResponse>(R"({"maxBackups":5,"backups":[{"id":1,"file_size":1.5}]})"),
         QStringLiteral("backups[0].file_size")},
        {"null size", test::decodeOutcome<BackupListResponse>(R"({"maxBackups":5,"backups":[{"id":1,"file_size":null}]})"),
         QStringLiteral("ok")},
        {"create success as number", test::decodeOutcome<BackupCreateResponse>(R"({"success":1})"), QStringLiteral("success")},
        {"restore success as number", test::decodeOutcome<GenericSuccessResponse>(R"({"success":1})"), QStringLiteral("success")},
        {"migration success as number", test::decodeOutcome<MigrationResponse>(R"({"success":1})"), QStringLiteral("success")},
        {"migration without success", test::decodeOutcome<MigrationResponse>(R"({})"), QStringLiteral("ok")},
        {"date that is no date", test::decodeOutcome<BackupListResponse>(R"({"maxBackups":1,"backups":[{"id":1,"created_at":"soon"}]})"),
         QStringLiteral("ok")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.outcome, c.expected) << c.name;

    // The list entry and the creation detail describe a backup in different key styles.
    const auto list = json::decode<BackupListResponse>(R"({"maxBackups":3,"backups":[{"id":1,"fileSize":5,"createdAt":"c"}]})");
    ASSERT_TRUE(list.ok());
    // Unknown keys are ignored, so the wrong style raises no error and merely leaves the fields
    // empty. List entries read "file_size" and "created_at", the creation detail "fileSize" and
    // "createdAt"; sharing one decoder between them would lose these values silently.
    EXPECT_FALSE(list->backups[0].fileSize.has_value());
    EXPECT_FALSE(list->backups[0].createdAt.has_value());
    const auto created = json::decode<BackupCreateResponse>(R"({"success":true,"backup":{"id":2,"file_size":5,"created_at":"c"}})");
    ASSERT_TRUE(created.ok());
    // The same mix-up the other way round: the id has one spelling in both styles and survives,
    // the snake-case size and date do not.
    EXPECT_EQ(created->backup, (BackupCreateDetail {2, std::nullopt, std::nullopt, std::nullopt}));
}

TEST(Backup, EncodesWithTheSameKeysAndLeavesEmptyFieldsOut)
{
    BackupEntry full;
    full.id = 7;
    full.djEmail = QStringLiteral("dj@x");
    full.serverUrl = QStringLiteral("https://s");
    full.reason = QStringLiteral("self_service");
    full.fileSize = 1024;
    full.dataCounts = QMap<QString, qint64> {{"events", 2}};
    full.createdAt = QStringLiteral("2026-01-02T03:04:05Z");
    BackupEntry bare;
    bare.id = 8;
    // A full and a bare entry share one list, so the round trip covers set and unset optional
    // fields at once.
    const BackupListResponse list {{full, bare}, 4};
    const auto back = json::decode<BackupListResponse>(json::encodeToBytes(list));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, list);
    // Unset fields are left out altogether and not written as null.
    EXPECT_EQ(bare.toJson().keys(), QStringList {QStringLiteral("id")});

    const BackupCreateResponse created {true, BackupCreateDetail {9, 10, QStringLiteral("c"), std::nullopt}};
    EXPECT_EQ(*json::decode<BackupCreateResponse>(json::encodeToBytes(created)), created);
    // QJsonObject returns its keys sorted, hence this order and not that of the struct. The unset
    // expiry date has no key.
    EXPECT_EQ(created.backup->toJson().keys(), (QStringList {"createdAt", "fileSize", "id"}));
    const MigrationResponse migrated {false, QStringLiteral("no"), QMap<QString, qint64> {{"tracks", 3}}, QStringLiteral("merge")};
    EXPECT_EQ(*json::decode<MigrationResponse>(json::encodeToBytes(migrated)), migrated);
    // A default restore reply has nothing set, so it encodes to an empty object, the same form
    // that decodes as "ok" above.
    EXPECT_TRUE(GenericSuccessResponse {}.toJson().isEmpty());
}
