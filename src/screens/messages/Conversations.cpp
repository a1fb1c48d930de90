/*
 * Groups a flat message list into conversations and lays one of them out as a chat.
 * groupConversations picks a key for a message, collects the messages per key, sorts each group by
 * time text and then sorts the groups by their ordering key. orderingKey and conversationDeviceId
 * walk a conversation from its end, so they count on the sort done in buildConversation.
 * displayMessages takes such a conversation, adds the local replies that unechoedReplies leaves
 * over, and orders the result by parsed times instead of text.
 */
#include "Conversations.h"

#include "model/IsoDateTime.h"
#include "model/LocalizedString.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace jukora::messages {

namespace {

// Compares UTF-16 code units and ignores the locale, so the order does not depend on the system's
// language. A '.' sorts before a 'Z', which is why a time with a fraction comes first.
bool timeTextLess(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

} // namespace

std::optional<GuestMessage> Conversation::latestMessage() const
{
    if (messages.isEmpty())
        return std::nullopt;
    // Messages of one second keep the order they were written in: the
    // service's id grows with each, and a later one in the list (a later
    // arrival) wins among equal ids.
    const GuestMessage *latest = &messages.first();
    for (const GuestMessage &m : messages) {
        const bool sameTime = m.createdAt == latest->createdAt;
        if (timeTextLess(latest->createdAt, m.createdAt) || (sameTime && m.id >= latest->id))
            latest = &m;
    }
    return *latest;
}

qint64 Conversation::unreadCount() const
{
    return std::count_if(messages.begin(), messages.end(),
                         [](const GuestMessage &m) { return !m.isRead && !m.isDjReply; });
}

// An answer from the DJ does not move a conversation: with a guest message at 20:10 and a reply at
// 20:15 the key is the 20:10 text. The backward walk finds the latest guest message only while the
// list is sorted by time text.
QString Conversation::orderingKey() const
{
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (!it->isDjReply)
            return it->createdAt;
    }
    const std::optional<GuestMessage> latest = latestMessage();
    return latest ? latest->createdAt : QString();
}

std::optional<QString> conversationKey(const GuestMessage &message)
{
    // Must come before the general session rule, or these messages would gather in a conversation
    // keyed "dj-reply". A DJ reply with that session passes and is grouped under it.
    if (message.sessionId == QLatin1String("dj-reply") && !message.isDjReply)
        return std::nullopt;
    if (!message.sessionId.isEmpty())
        return message.sessionId;
    // The id keeps messages without a session apart: 7 and 8 become "unknown-7" and "unknown-8"
    // instead of sharing one empty key.
    return QStringLiteral("unknown-") + QString::number(message.id);
}

namespace {

Conversation buildConversation(const QString &key, QList<GuestMessage> messages)
{
    // Stable, so messages with equal time texts stay in the order of the incoming list.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const GuestMessage &a, const GuestMessage &b) { return timeTextLess(a.createdAt, b.createdAt); });
    QString name;
    // Needs the sorted list: the first hit from the end is the newest name. A later guest message
    // with an empty name does not erase an earlier one.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (!it->isDjReply && !it->guestName.isEmpty()) {
            name = it->guestName;
            break;
        }
    }
    return Conversation {key, name, std::move(messages)};
}

} // namespace

// The hash gives no fixed order, so a caller that needs one sorts the result with
// compareConversations.
QList<Conversation> buildConversations(const ConversationGroups &groups)
{
    QList<Conversation> out;
    out.reserve(groups.size());
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        out.append(buildConversation(it.key(), it.value()));
    return out;
}

bool compareConversations(const Conversation &a, const Conversation &b)
{
    // The swapped arguments make the order descending; an empty key therefore comes last.
    return timeTextLess(b.orderingKey(), a.orderingKey());
}

QList<Conversation> groupConversations(const QList<GuestMessage> &messages)
{
    // Keys in the order they first appear, so equal ordering keys come out
    // the same way on every call.
    QHash<QString, qsizetype> slot;
    QList<QString> keys;
    QList<QList<GuestMessage>> collected;
    for (const GuestMessage &m : messages) {
        const std::optional<QString> key = conversationKey(m);
        if (!key)
            continue;
        // The slot is the key's index in both keys and collected, so the two lists must grow
        // together.
        auto found = slot.constFind(*key);
        if (found == slot.cend()) {
            found = slot.insert(*key, keys.size());
            keys.append(*key);
            collected.append(QList<GuestMessage>());
        }
        collected[*found].append(m);
    }
    struct Keyed {
        QString order;
        Conversation conversation;
    };
    QList<Keyed> keyed;
    keyed.reserve(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        Conversation c = buildConversation(keys.at(i), std::move(collected[i]));
        // Taken before c is moved from, and kept beside it so the sort need not walk the messages
        // again for each comparison.
        QString order = c.orderingKey();
        keyed.append(Keyed {std::move(order), std::move(c)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) { return timeTextLess(b.order, a.order); });
    QList<Conversation> out;
    out.reserve(keyed.size());
    for (Keyed &k : keyed)
        out.append(std::move(k.conversation));
    return out;
}

QList<live::DJReply> unechoedReplies(const Conversation &conversation, const QList<live::DJReply> &sentReplies)
{
    if (sentReplies.isEmpty())
        return {};
    QList<const GuestMessage *> server;
    for (const GuestMessage &m : conversation.messages) {
        if (m.isDjReply)
            server.append(&m);
    }
    QList<live::DJReply> waiting;
    for (const live::DJReply &reply : sentReplies) {
        // Decided before the search, so a failed reply cannot use up a server message that belongs
        // to another reply.
        if (reply.state == live::DJReply::State::failed) {
            waiting.append(reply);
            continue;
        }
        auto echo = std::find_if(server.begin(), server.end(),
                                 [&](const GuestMessage *s) { return s && live::isCopyOf(*s, reply); });
        if (echo != server.end())
            *echo = nullptr; // matched once, it matches nothing else
        else
            waiting.append(reply);
    }
    return waiting;
}

QList<ChatItem> displayMessages(const Conversation &conversation, const QList<live::DJReply> &sentReplies,
                                const QLocale &locale, const QTimeZone &zone)
{
    const auto timeText = [&](const QDateTime &moment) {
        return locale.toString(moment.toTimeZone(zone).time(), QLocale::ShortFormat);
    };
    QList<ChatItem> items;
    items.reserve(conversation.messages.size() + sentReplies.size());
    for (const GuestMessage &m : conversation.messages) {
        const QDateTime when = parseIsoDateTime(m.createdAt).value_or(distantPast());
        items.append(ChatItem {!m.isDjReply, m.content, timeText(when), QStringLiteral("g-") + QString::number(m.id), when,
                               live::DJReply::State::sent, QString()});
    }
    for (const live::DJReply &reply : unechoedReplies(conversation, sentReplies))
        items.append(ChatItem {false, reply.content, timeText(reply.sentAt), reply.id.toString(QUuid::WithoutBraces),
                               reply.sentAt, reply.state, reply.error});
    // Parsed moments decide here, so server messages may change places against the conversation's
    // text order.
    std::stable_sort(items.begin(), items.end(), [](const ChatItem &a, const ChatItem &b) { return a.sortDate < b.sortDate; });
    return items;
}

QString conversationDeviceId(const Conversation &conversation)
{
    for (auto it = conversation.messages.crbegin(); it != conversation.messages.crend(); ++it) {
        if (!it->deviceId.isEmpty())
            return it->deviceId;
    }
    return {};
}

QString trimmedOfWhitespaceAndNewlines(const QString &text)
{
    return text.trimmed();
}


QString firstGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype position = 0;
    // The finder returns -1 at the end of the text, so a short text comes back whole. For "e" plus
    // a combining accent plus "x" and a count of 1, the first boundary is at 2 and both code units
    // of the accented letter are kept.
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        position = next;
        ++taken;
    }
    return text.left(position);
}

QString shownGuestName(const QString &name)
{
    return name.trimmed().isEmpty() ? systemLocalizedString(QStringLiteral("Gast")) : name;
}

QString shortDeviceId(const QString &deviceId)
{
    return firstGraphemes(deviceId, 16) + QChar(0x2026);
}

bool canonicallyEqual(const QString &a, const QString &b)
{
    // The plain comparison spares equal texts the normalization. "é" as one code point and "e"
    // with a combining accent differ there but match in form C.
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace jukora::messages
