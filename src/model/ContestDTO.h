#pragma once

// Contests as the web service sends them, with their entries, winners and
// their look on the guest page.

#include "model/EventAd.h"
#include "model/Json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace jukora {

enum class ContestType {
    tombola,     // "tombola"
    voteRaffle,  // "voteRaffle"
    trivia,      // "trivia"
    luckyTicket, // "luckyTicket"
    bestMessage, // "bestMessage"
};

inline constexpr std::array kAllContestTypes {ContestType::tombola, ContestType::voteRaffle, ContestType::trivia,
                                              ContestType::luckyTicket, ContestType::bestMessage};

// Exact, case-sensitive raw texts.
bool fromWire(QStringView text, ContestType &out);
QString toWire(ContestType type);

// The type a screen works with: a text that names no type behaves as a tombola.
ContestType contestTypeOf(QStringView typeText);

// The German name and the line guests read, looked up under the system's
// languages (not the language chosen in the settings); the German text is the
// key and shows as it stands where a table lacks it.
QString displayName(ContestType type);
QString guestText(ContestType type);

// The look of a contest on the guest page. Always coded with all four keys.
struct ContestDesign {
    AdBackground backgroundStyle = AdBackground::gradient(AdGradientPreset::purple);
    AdFontPreset fontPreset = AdFontPreset::modern;
    QString textColor = QStringLiteral("#FFFFFF");
    QString accentColor = QStringLiteral("#F59E0B");

    bool operator==(const ContestDesign &) const = default; // colour texts compare exactly
    static ContestDesign decode(json::Reader &r);
    QJsonObject toJson() const;
};

struct ContestEntryDTO {
    QString id;
    QString sessionId;
    QString guestName;
    std::optional<qint64> ticketNumber;
    QString enteredAt;
    std::optional<QString> entryContent; // the guest's message or answer

    static ContestEntryDTO decode(json::Reader &r);
    QJsonObject toJson() const;
};

// Winner of the current round; also the reply of a draw.
struct ContestWinnerDTO {
    QString guestName;
    std::optional<qint64> ticketNumber;
    std::optional<QString> drawnAt;
    std::optional<QString> verifyUrl;
    std::optional<bool> redeemed;

    static ContestWinnerDTO decode(json::Reader &r);
    QJsonObject toJson() const;
};

// Winner of an earlier round.
struct ContestWinnerHistoryDTO {
    QString id;
    qint64 round = 0;
    QString guestName;
    std::optional<qint64> ticketNumber;
    std::optional<QString> verifyUrl;
    bool redeemed = false; // required here, unlike in the current winner
    std::optional<QString> drawnAt;

    static ContestWinnerHistoryDTO decode(json::Reader &r);
    QJsonObject toJson() const;
};

struct ContestDTO {
    QString id;
    QString type; // kept as received; see fromWire(QStringView, ContestType &)
    QString title;
    QString prize;
    QString description;
    std::optional<QString> triviaQuestion;
    std::optional<QString> triviaAnswer;
    std::optional<QStringList> triviaWrongAnswers;
    bool isActive = false;
    qint64 participationCount = 0;
    qint64 currentRound = 1;
    std::optional<QList<ContestEntryDTO>> entries;
    std::optional<ContestWinnerDTO> winner;
    std::optional<QList<ContestWinnerHistoryDTO>> winnersHistory;
    QString createdAt;
    QString emoji = QStringLiteral("🎁");
    std::optional<ContestDesign> design;
    bool notifyAllOnWin = false;

    static ContestDTO decode(json::Reader &r);
    QJsonObject toJson() const;
};

struct ContestListResponse {
    QList<ContestDTO> contests;

    static ContestListResponse decode(json::Reader &r);
    QJsonObject toJson() const;
};

struct ContestSingleResponse {
    ContestDTO contest;

    static ContestSingleResponse decode(json::Reader &r);
    QJsonObject toJson() const;
};

struct ContestWinnerResponse {
    ContestWinnerDTO winner;

    static ContestWinnerResponse decode(json::Reader &r);
    QJsonObject toJson() const;
};

} // namespace jukora
