/*
 * Turns overlay events into compact JSON bytes and reads them back. Writing goes from
 * overlayEventObject, which names the members, to encodeOverlayEvent; reading goes through a local
 * record type handed to json::decode, from which decodeOverlayEvent moves the event out. The two
 * directions share no table of keys, so a key changed on one side must be changed on the other,
 * and in the page script, which reads the same names.
 */
#include "OverlayEventJson.h"

#include <QJsonDocument>

namespace jukora::overlay {

QJsonObject overlayEventObject(const live::OverlayEvent &event)
{
    return json::Writer()
        .set(QStringLiteral("type"), live::toWire(event.type))
        .set(QStringLiteral("title"), event.title)
        .set(QStringLiteral("artist"), event.artist)
        .set(QStringLiteral("guestName"), event.guestName)
        .set(QStringLiteral("content"), event.content)
        .set(QStringLiteral("guestCount"), event.guestCount)
        .set(QStringLiteral("config"), event.config)
        .set(QStringLiteral("adHtml"), event.adHtml)
        .set(QStringLiteral("upVotes"), event.upVotes)
        .set(QStringLiteral("downVotes"), event.downVotes);
}

QByteArray encodeOverlayEvent(const live::OverlayEvent &event)
{
    return QJsonDocument(overlayEventObject(event)).toJson(QJsonDocument::Compact);
}

namespace {

// Carries the static decode function for json::decode, with the event as its one member.
struct OverlayEventRecord {
    live::OverlayEvent event;
    static OverlayEventRecord decode(json::Reader &r)
    {
        live::OverlayEvent e;
        // The type is the one member read as required, so {"type":"guestCount","guestCount":12}
        // decodes with the other members absent.
        e.type = r.required<live::OverlayEventType>(u"type");
        e.title = r.optional<QString>(u"title");
        e.artist = r.optional<QString>(u"artist");
        e.guestName = r.optional<QString>(u"guestName");
        e.content = r.optional<QString>(u"content");
        e.guestCount = r.optional<qint64>(u"guestCount");
        e.config = r.optional<OverlayConfig>(u"config");
        e.adHtml = r.optional<QString>(u"adHtml");
        e.upVotes = r.optional<qint64>(u"upVotes");
        e.downVotes = r.optional<qint64>(u"downVotes");
        return {std::move(e)};
    }
};

} // namespace

json::Result<live::OverlayEvent> decodeOverlayEvent(const QByteArray &bytes)
{
    json::Result<OverlayEventRecord> record = json::decode<OverlayEventRecord>(bytes);
    // A failed read passes its error on unchanged; the record must not be dereferenced in that
    // case.
    if (!record)
        return record.error();
    // The record is local and not used again, so its strings are moved into the result instead of
    // copied.
    return std::move(*record).event;
}

} // namespace jukora::overlay
