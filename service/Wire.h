#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>

// Small helpers shared by the route families: time stamps, random
// identifiers, hashing, and the JSON forms of stored rows as the app reads them.
namespace Wire {

qint64 nowMs();
QString isoNow();
QString isoFromMs(qint64 ms);

QString randomToken(int bytes = 32);          // base64url, no padding
QString randomUuid();                         // canonical upper-case UUID text
QString randomDigits(int count);
QByteArray sha256Hex(const QByteArray &data);
// Compares without leaking where the texts differ or how long they are.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

QJsonObject objectFromText(const QString &text);
QJsonArray arrayFromText(const QString &text);
QString toText(const QJsonObject &object);
QString toText(const QJsonArray &array);

// Requests and messages go out as whole lists on every change, so they are
// written straight to JSON text, read by column index from a query that
// selects these columns in this order.
extern const char *const kRequestColumns;
extern const char *const kMessageColumns;
void appendRequest(QByteArray &out, const QSqlQuery &row);
// The session and device ids are given (the query selects them too).
void appendMessage(QByteArray &out, const QSqlQuery &row, const QString &sessionId, const QString &deviceId);
void appendString(QByteArray &out, const QString &text);
// A library's tracks go out whole (the DJ's app reads 50,000 at once): the
// same keys as track(), written straight to JSON text from these columns.
extern const char *const kTrackColumns;
void appendTrack(QByteArray &out, const QSqlQuery &row);

// Row encoders of the other records: the keys are those the app decodes.
QJsonObject track(const QSqlRecord &row);
QJsonObject library(const QSqlRecord &row);
QJsonObject profile(const QSqlRecord &row);
QJsonObject ad(const QSqlRecord &row);
QJsonObject ban(const QSqlRecord &row);
QJsonObject notification(const QSqlRecord &row);

} // namespace Wire
