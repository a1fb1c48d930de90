/*
 * Generates a rekordbox database in a temporary folder by running a Python script, then opens it a
 * second time through Qt's SQLite driver so that tests can read the rows themselves. The
 * constructor reports trouble through m_error instead of throwing, so a test has to check the
 * fixture before using it. The connection lives under its own name until the destructor removes
 * it.
 */
#include "RekordboxFixture.h"
#include "Waits.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace jukora::test {

// The environment variable wins over the path compiled in.
QString RekordboxFixture::scriptPath()
{
    const QString source = qEnvironmentVariable("JUKORA_SOURCE_DIR", QStringLiteral(JUKORA_TEST_SOURCE_DIR));
    return source + QStringLiteral("/tests/rekordbox/make_fixture.py");
}

QString RekordboxFixture::python()
{
    return QStringLiteral("/usr/bin/python3");
}

// The random part of the connection name keeps two fixtures in one test apart.
RekordboxFixture::RekordboxFixture(int tracks, std::optional<int> playedContentId, std::optional<QString> key)
    : m_connection(QStringLiteral("rekordbox-fixture-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    QDir().mkpath(appSupportPath());
    // With -B Python writes no bytecode files into the source tree.
    QStringList arguments {QStringLiteral("-B"), scriptPath(), dbPath(), QStringLiteral("--tracks"),
                           QString::number(tracks), QStringLiteral("--share"),
                           m_dir.filePath(QStringLiteral("share"))};
    if (playedContentId)
        arguments << QStringLiteral("--played") << QString::number(*playedContentId);
    if (key)
        arguments << QStringLiteral("--key") << *key;
    QProcess process;
    process.start(python(), arguments);
    // The wait also fails if Python could not be started; stderr is empty then and errorString
    // gives the reason.
    if (!process.waitForFinished(jukora::test::kGiveUpMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("make_fixture.py failed: ") + QString::fromUtf8(process.readAllStandardError())
            + process.errorString();
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(dbPath());
    if (!db.open())
        m_error = db.lastError().text();
}

RekordboxFixture::~RekordboxFixture()
{
    {
        // The inner block ends this handle before removeDatabase, which must not run while one is
        // in use. The false keeps the look-up from opening the connection.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// Values fill the question marks in order. A failed query gives the same empty list as one without
// matches.
QList<QVariantList> RekordboxFixture::rows(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection));
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    QList<QVariantList> out;
    if (!query.exec())
        return out;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i);
        out << row;
    }
    return out;
}

QStringList RekordboxFixture::playlistContent(const QString &playlistId) const
{
    QStringList ids;
    const auto entries = rows(QStringLiteral("SELECT ContentID FROM djmdSongPlaylist WHERE PlaylistID = ? "
                                             "ORDER BY TrackNo"),
                              {playlistId});
    for (const QVariantList &row : entries)
        ids << row.value(0).toString();
    return ids;
}

} // namespace jukora::test
