// The copies kept of stored documents that cannot be read.

#include "model/StoredDocument.h"

#include "TestPreferences.h"

#include <gtest/gtest.h>

using namespace jukora;

namespace {

bool readableText(const QByteArray &bytes)
{
    return !bytes.startsWith("broken");
}

} // namespace

TEST(StoredDocument, KeepsTheNewestThreeCopiesOfUnreadableDocuments)
{
    test::TestPreferences prefs;
    platform::PreferencesStore &store = prefs.store();
    const QString key = QStringLiteral("doc");
    const QString backup = QStringLiteral("doc.unreadable");
    store.setBytes(backup, "left by an older version"); // the former single copy stays untouched
    const QDateTime t0 = QDateTime::fromString(QStringLiteral("2026-12-14T09:00:00.000Z"), Qt::ISODateWithMs);

    // Each round finds an unreadable document and replaces it; the clock stands
    // still twice and goes back once, yet every copy gets a key of its own.
    struct Round {
        QByteArray found;
        QDateTime at;
    };
    const Round rounds[] = {
        {"broken 1", t0},
        {"broken 2", t0},
        {"broken 3", t0.addSecs(-60)},
        {"broken 4", t0.addSecs(60)},
        {"broken 5", QDateTime()},
    };
    for (const Round &round : rounds) {
        store.setBytes(key, round.found);
        replaceStoredDocument(store, key, backup, "fine", readableText, QStringLiteral("[Test] "), round.at);
        EXPECT_EQ(store.bytes(key), QByteArray("fine"));
    }
    // Replacing a readable document keeps nothing.
    replaceStoredDocument(store, key, backup, "fine again", readableText, QStringLiteral("[Test] "), t0.addSecs(120));

    const QStringList copies = unreadableCopyKeys(store, backup);
    ASSERT_EQ(copies.size(), kKeptUnreadableCopies);
    QList<QByteArray> kept;
    for (const QString &copy : copies)
        kept << store.bytes(copy).value_or(QByteArray());
    EXPECT_EQ(kept, (QList<QByteArray> {"broken 3", "broken 4", "broken 5"}));
    EXPECT_EQ(copies.at(1), QStringLiteral("doc.unreadable.2026-12-14T09:01:00.000Z"));
    EXPECT_EQ(store.bytes(backup), QByteArray("left by an older version"));
}
