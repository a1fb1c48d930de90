#pragma once

// Guest conversations: the flat message list of the event grouped per guest
// session, and the chat of one conversation with the DJ's local replies.
//
// Times are compared as plain text wherever conversations and messages are
// ordered, never parsed: "…00.500Z" sorts before "…00Z" although it is the
// later time. That is how the service's texts have always been ordered; keep it.

#include "live/MessageDesk.h"
#include "model/TextTrim.h"
#include "model/MusicRequest.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <optional>

namespace jukora::messages {

// One guest session's messages, oldest first by their time text.
struct Conversation {
    QString sessionId; // the session, or "unknown-<message id>" for a message without one
    QString guestName; // the latest name a guest message gave; empty when none did
    QList<GuestMessage> messages;

    // The message with the greatest time text; among equal texts the one
    // with the greatest id, the last in the list among equal ids.
    std::optional<GuestMessage> latestMessage() const;
    // Unread guest messages; unread DJ replies are not counted.
    qint64 unreadCount() const;
    // What the list is ordered by: the time of the latest guest message, else
    // of the latest message, else empty.
    QString orderingKey() const;

    bool operator==(const Conversation &) const = default;
};


// The messages collected per key, each list in store order.
using ConversationGroups = QHash<QString, QList<GuestMessage>>;

// The key a message is grouped under, or nothing for a message left out
// (session "dj-reply" that is not a DJ reply).
std::optional<QString> conversationKey(const GuestMessage &message);
// One conversation per key, unordered.
QList<Conversation> buildConversations(const ConversationGroups &groups);
// True when a is shown before b: the later ordering key first.
bool compareConversations(const Conversation &a, const Conversation &b);
// The conversations of a message list, newest guest message first.
QList<Conversation> groupConversations(const QList<GuestMessage> &messages);

// One entry of the chat.
struct ChatItem {
    bool isGuest = true;
    QString content;
    QString timestamp; // time of day as shown
    QString id;        // "g-<message id>" or the local reply's UUID
    QDateTime sortDate;
    live::DJReply::State state = live::DJReply::State::sent; // a local reply's
    QString error;     // why a failed local reply did not go out

    bool operator==(const ChatItem &) const = default;
};

// The local replies still waiting for the service's copy. Each local reply
// is matched one to one with a server DJ reply that may be its copy
// (live::isCopyOf); a reply matched once matches nothing else. So a
// second "Danke!" shows at once although an earlier "Danke!" is on the server.
// A failed reply has no copy there: it always waits.
QList<live::DJReply> unechoedReplies(const Conversation &conversation, const QList<live::DJReply> &sentReplies);

// The chat: server messages and the unechoed local replies, oldest first;
// entries with equal times keep server messages first, in conversation order.
// A time that does not read is the distant past (1 January of year 1, UTC).
QList<ChatItem> displayMessages(const Conversation &conversation, const QList<live::DJReply> &sentReplies,
                                const QLocale &locale = QLocale(), const QTimeZone &zone = QTimeZone::systemTimeZone());

// The device a ban acts on: the last non-empty device id, DJ replies included.
QString conversationDeviceId(const Conversation &conversation);

// ---- Text helpers --------------------------------------------------------------

// Trims white space and line breaks at both ends.
QString trimmedOfWhitespaceAndNewlines(const QString &text);
// Spaces and tabs at both ends (model/TextTrim.h).
using jukora::trimmedOfSpacesAndTabs;
// The first `count` user-perceived characters (grapheme clusters).
QString firstGraphemes(const QString &text, int count);
// A guest's name as every list, question and notice shows it: "Gast" for a
// guest who gave none (or only white space).
QString shownGuestName(const QString &name);
// A device id as rows and dialogs show it: its first 16 characters and "…", always.
QString shortDeviceId(const QString &deviceId);
// Text equality under Unicode canonical equivalence (case matters).
bool canonicallyEqual(const QString &a, const QString &b);

} // namespace jukora::messages
