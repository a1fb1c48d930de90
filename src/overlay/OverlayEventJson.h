#pragma once

// The JSON form of the messages pushed to the overlay pages: one object with
// "type" and the members the event carries; absent members are left out.

#include "live/OverlayServerApi.h"
#include "model/Json.h"
#include "model/WireNames.h"

#include <QByteArray>
#include <QJsonObject>

namespace jukora::live {

inline constexpr json::WireName<OverlayEventType> kOverlayEventTypeNames[] = {
    {OverlayEventType::nowPlaying, u"nowPlaying"},
    {OverlayEventType::requestAccepted, u"requestAccepted"},
    {OverlayEventType::broadcast, u"broadcast"},
    {OverlayEventType::guestCount, u"guestCount"},
    {OverlayEventType::config, u"config"},
    {OverlayEventType::initialState, u"initialState"},
    {OverlayEventType::adShow, u"adShow"},
    {OverlayEventType::nowPlayingVotes, u"nowPlayingVotes"},
};

inline bool fromWire(QStringView t, OverlayEventType &out) { return json::fromWireName(kOverlayEventTypeNames, t, out); }
inline QString toWire(OverlayEventType v) { return json::toWireName(kOverlayEventTypeNames, v); }

} // namespace jukora::live

namespace jukora::overlay {

QJsonObject overlayEventObject(const live::OverlayEvent &event);
// Compact UTF-8 JSON text of the event.
QByteArray encodeOverlayEvent(const live::OverlayEvent &event);
// Strict reading: "type" must be one of the event types; every other member
// may be missing or null; a member of the wrong JSON type fails.
json::Result<live::OverlayEvent> decodeOverlayEvent(const QByteArray &bytes);

} // namespace jukora::overlay
