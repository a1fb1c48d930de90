/*
 * Turns database rows into JSON and holds small helpers for time, random text, hashes and JSON
 * text. A row can be written in two ways. The append functions for requests, tracks and messages
 * put bytes straight into a buffer and read the query by column number, so each depends on the
 * order of its column list here. The others build a QJsonObject from a record by column name,
 * where the order does not matter. A track can go either way, so a key added to one form is
 * missing from the other until it is added there too.
 */
#include "Wire.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUuid>
#include <QVariant>

namespace Wire {

namespace {

// A NULL column leaves the key out altogether; an empty text that is not NULL is still sent as "".
void putOptionalText(QJsonObject &o, const QString &key, const QVariant &v)
{
    if (!v.isNull())
        o.insert(key, v.toString());
}

} // namespace

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString isoFromMs(qint64 ms)
{
    // UTC in whole seconds, the milliseconds cut: 1500 gives 1970-01-01T00:00:01Z.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

QString isoNow()
{
    return isoFromMs(nowMs());
}

QString randomToken(int bytes)
{
    // Rounded up to whole 32-bit words: 10 bytes need 3 words, of which the first 10 bytes are
    // used.
    QList<quint32> words((bytes + 3) / 4);
    // system() draws from the operating system's random source, not from a seeded sequence that
    // could be predicted.
    QRandomGenerator::system()->generate(words.begin(), words.end());
    const QByteArray raw(reinterpret_cast<const char *>(words.constData()), bytes);
    // Without padding, 32 bytes give 43 characters.
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomUuid()
{
    // QUuid writes lower case, so the letters are raised here; Snapshot::apply() lowers them again
    // for contests.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString randomDigits(int count)
{
    QString out;
    // Drawn digit by digit and kept as text, so leading zeros survive: 0427 is a valid result for
    // a count of 4.
    for (int i = 0; i < count; ++i)
        out.append(QChar('0' + QRandomGenerator::system()->bounded(10)));
    return out;
}

QByteArray sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // Hash first so the loop always runs over 32 bytes, whatever the lengths.
    const QByteArray ha = QCryptographicHash::hash(a, QCryptographicHash::Sha256);
    const QByteArray hb = QCryptographicHash::hash(b, QCryptographicHash::Sha256);
    // Differences are gathered with OR instead of leaving at the first one, so the time does not
    // tell how many bytes matched.
    unsigned char diff = 0;
    for (int i = 0; i < ha.size(); ++i)
        diff |= static_cast<unsigned char>(ha[i] ^ hb[i]);
    return diff == 0;
}

QJsonObject objectFromText(const QString &text)
{
    // Text that does not parse, or holds something other than an object, gives an empty object; a
    // caller cannot tell that from a stored {}.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QJsonArray arrayFromText(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

QString toText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString toText(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// appendRequest() reads these by number, from id at 0 to guest_name at 10. A column added or moved
// here must be followed there.
const char *const kRequestColumns =
    "id, track_id, title, artist, bpm, key_notation, vote_count, status, created_at, confirmed_at, guest_name";
// appendMessage() depends on this order in the same way. It passes over session_id and device_id,
// at 5 and 6, and writes what its caller gives instead.
const char *const kMessageColumns =
    "id, content, is_read, created_at, guest_name, session_id, device_id, is_dj_reply, message_type";

void appendString(QByteArray &out, const QString &text)
{
    static const char kHex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    for (char c : utf8) {
        // Without the cast a signed char above 0x7f would be negative, and the bytes of "é" would
        // count as control characters.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.append('\\');
            out.append(c);
        } else if (u < 0x20) {
            out.append("\\u00");
            out.append(kHex[u >> 4]);
            out.append(kHex[u & 0xf]);
        } else {
            out.append(c);
        }
    }
    out.append('"');
}

namespace {

// The JSON writer takes a document, not a bare number, so the value is wrapped as [127.5] and the
// brackets are cut off again.
void appendNumber(QByteArray &out, double value)
{
    // Same form as the JSON writer: whole numbers without a fraction.
    out.append(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
}

} // namespace

// The query must stand on a row and select kRequestColumns in that order. Punctuation is written
// by hand, so each key after the first brings its own comma.
void appendRequest(QByteArray &out, const QSqlQuery &row)
{
    out.append("{\"id\":").append(QByteArray::number(row.value(0).toLongLong()));
    out.append(",\"track_id\":").append(QByteArray::number(row.value(1).toLongLong()));
    out.append(",\"title\":");
    appendString(out, row.value(2).toString());
    out.append(",\"artist\":");
    appendString(out, row.value(3).toString());
    out.append(",\"bpm\":");
    const double bpm = row.value(4).toDouble();
    // A whole tempo skips the JSON writer: 128.0 is written as 128, while 127.5 goes through
    // appendNumber().
    if (bpm == static_cast<qint64>(bpm))
        out.append(QByteArray::number(static_cast<qint64>(bpm)));
    else
        appendNumber(out, bpm);
    out.append(",\"key_notation\":");
    appendString(out, row.value(5).toString());
    out.append(",\"vote_count\":").append(QByteArray::number(row.value(6).toLongLong()));
    out.append(",\"status\":");
    appendString(out, row.value(7).toString());
    out.append(",\"created_at\":");
    appendString(out, row.value(8).toString());
    // While NULL, the key is left out and not sent as null.
    if (!row.isNull(9)) {
        out.append(",\"confirmed_at\":");
        appendString(out, row.value(9).toString());
    }
    out.append(",\"guest_name\":");
    appendString(out, row.value(10).toString());
    out.append('}');
}

// appendTrack() writes columns 0 to 11 for every row; the six from folder_path on, 12 to 17, are
// optional.
const char *const kTrackColumns =
    "id, title, artist, genre, bpm, key_notation, duration_seconds, source, source_id, request_count, vote_count, "
    "hidden, folder_path, rekordbox_id, external_id, streaming_service, streaming_service_id, isrc";

void appendTrack(QByteArray &out, const QSqlQuery &row)
{
    out.append("{\"id\":").append(QByteArray::number(row.value(0).toLongLong()));
    out.append(",\"title\":");
    appendString(out, row.value(1).toString());
    out.append(",\"artist\":");
    appendString(out, row.value(2).toString());
    out.append(",\"genre\":");
    appendString(out, row.value(3).toString());
    out.append(",\"bpm\":");
    const double bpm = row.value(4).toDouble();
    if (bpm == static_cast<qint64>(bpm))
        out.append(QByteArray::number(static_cast<qint64>(bpm)));
    else
        appendNumber(out, bpm);
    out.append(",\"key_notation\":");
    appendString(out, row.value(5).toString());
    out.append(",\"duration_seconds\":").append(QByteArray::number(row.value(6).toLongLong()));
    out.append(",\"source\":");
    appendString(out, row.value(7).toString());
    out.append(",\"source_id\":");
    appendString(out, row.value(8).toString());
    out.append(",\"request_count\":").append(QByteArray::number(row.value(9).toLongLong()));
    out.append(",\"vote_count\":").append(QByteArray::number(row.value(10).toLongLong()));
    out.append(row.value(11).toInt() != 0 ? ",\"hidden\":true" : ",\"hidden\":false");
    // Not a column: the key is a fixed false, as in track().
    out.append(",\"is_hotlist\":false");
    static const char *const kOptional[] = {"folder_path", "rekordbox_id", "external_id", "streaming_service",
                                            "streaming_service_id", "isrc"};
    // kOptional must keep the order of the last six columns: i = 0 is folder_path at 12, i = 5 is
    // isrc at 17.
    for (int i = 0; i < 6; ++i) {
        if (row.isNull(12 + i))
            continue;
        out.append(",\"").append(kOptional[i]).append("\":");
        appendString(out, row.value(12 + i).toString());
    }
    out.append('}');
}

// The session and device ids come from the caller, so the row's own do not reach the output.
void appendMessage(QByteArray &out, const QSqlQuery &row, const QString &sessionId, const QString &deviceId)
{
    out.append("{\"id\":").append(QByteArray::number(row.value(0).toLongLong()));
    out.append(",\"content\":");
    appendString(out, row.value(1).toString());
    out.append(row.value(2).toInt() != 0 ? ",\"is_read\":true" : ",\"is_read\":false");
    out.append(",\"created_at\":");
    appendString(out, row.value(3).toString());
    out.append(",\"guest_name\":");
    appendString(out, row.value(4).toString());
    out.append(",\"session_id\":");
    appendString(out, sessionId);
    out.append(",\"device_id\":");
    appendString(out, deviceId);
    out.append(row.value(7).toInt() != 0 ? ",\"is_dj_reply\":true" : ",\"is_dj_reply\":false");
    out.append(",\"message_type\":");
    appendString(out, row.value(8).toString());
    out.append('}');
}

// The same keys as appendTrack(), read by name. A column the record lacks gives 0, false or an
// empty text, not an error.
QJsonObject track(const QSqlRecord &row)
{
    QJsonObject o{
        {"id", row.value("id").toLongLong()},
        {"title", row.value("title").toString()},
        {"artist", row.value("artist").toString()},
        {"genre", row.value("genre").toString()},
        {"bpm", row.value("bpm").toDouble()},
        {"key_notation", row.value("key_notation").toString()},
        {"duration_seconds", row.value("duration_seconds").toLongLong()},
        {"source", row.value("source").toString()},
        {"source_id", row.value("source_id").toString()},
        {"request_count", row.value("request_count").toLongLong()},
        {"vote_count", row.value("vote_count").toLongLong()},
        {"hidden", row.value("hidden").toInt() != 0},
        {"is_hotlist", false},
    };
    putOptionalText(o, "folder_path", row.value("folder_path"));
    putOptionalText(o, "rekordbox_id", row.value("rekordbox_id"));
    putOptionalText(o, "external_id", row.value("external_id"));
    putOptionalText(o, "streaming_service", row.value("streaming_service"));
    putOptionalText(o, "streaming_service_id", row.value("streaming_service_id"));
    putOptionalText(o, "isrc", row.value("isrc"));
    // Not part of kTrackColumns, so it is sent only when the query adds it and it is not NULL.
    if (row.contains("position") && !row.value("position").isNull())
        o.insert("position", row.value("position").toLongLong());
    return o;
}

// A record without a track_count column gives 0, so the query has to select a count under that
// name.
QJsonObject library(const QSqlRecord &row)
{
    return QJsonObject{
        {"id", row.value("id").toLongLong()},
        {"name", row.value("name").toString()},
        {"track_count", row.value("track_count").toLongLong()},
        {"created_at", row.value("created_at").toString()},
    };
}

// Keys are in camel case here, unlike the other rows. socials and tip_settings are stored as JSON
// text and sent as nested objects, {} if they do not parse.
QJsonObject profile(const QSqlRecord &row)
{
    return QJsonObject{
        {"id", row.value("id").toLongLong()},
        {"profileName", row.value("profile_name").toString()},
        {"djPin", row.value("dj_pin").toString()},
        {"website", row.value("website").toString()},
        {"bio", row.value("bio").toString()},
        {"logoUrl", row.value("logo_url").toString()},
        {"socials", objectFromText(row.value("socials").toString())},
        {"tipSettings", objectFromText(row.value("tip_settings").toString())},
        {"createdAt", row.value("created_at").toString()},
        {"updatedAt", row.value("updated_at").toString()},
    };
}

QJsonObject ad(const QSqlRecord &row)
{
    return QJsonObject{
        {"id", row.value("id").toString()},
        {"name", row.value("name").toString()},
        {"display_mode", row.value("display_mode").toString()},
        {"schedule_mode", row.value("schedule_mode").toString()},
        {"show_in_overlay", row.value("show_in_overlay").toInt() != 0},
        {"show_count", row.value("show_count").toLongLong()},
        {"created_at", row.value("created_at").toString()},
        {"emoji", row.value("emoji").toString()},
        {"design", objectFromText(row.value("design").toString())},
    };
}

// created_at and expires_at are numbers here, where notification() sends text. A missing event_id
// key means the column is NULL.
QJsonObject ban(const QSqlRecord &row)
{
    QJsonObject o{
        {"id", row.value("id").toLongLong()},
        {"device_id", row.value("device_id").toString()},
        {"reason", row.value("reason").toString()},
        {"ban_type", row.value("ban_type").toString()},
        {"created_by", row.value("created_by").toString()},
        {"created_at", row.value("created_at").toLongLong()},
    };
    putOptionalText(o, "event_id", row.value("event_id"));
    if (!row.value("expires_at").isNull())
        o.insert("expires_at", row.value("expires_at").toLongLong());
    return o;
}

QJsonObject notification(const QSqlRecord &row)
{
    QJsonObject o{
        {"id", row.value("id").toLongLong()},
        {"type", row.value("type").toString()},
        {"title", row.value("title").toString()},
        {"message", row.value("message").toString()},
        {"severity", row.value("severity").toString()},
        {"is_read", row.value("is_read").toInt() != 0},
        {"created_at", row.value("created_at").toString()},
    };
    putOptionalText(o, "action_url", row.value("action_url"));
    putOptionalText(o, "expires_at", row.value("expires_at"));
    return o;
}

} // namespace Wire
