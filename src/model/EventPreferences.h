#pragma once

#include "model/Json.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace jukora {

// The settings of one event that shape the guest page and the DJ's work during
// it. Loaded from and saved to the web service and kept with each saved event.
// JSON keys are the field names; a missing or null key reads as its default.
struct EventPreferences {
    QString eventName;
    QString djName;
    QString eventType = QStringLiteral("club");  // club, wedding, corporate, festival or private
    std::optional<QString> bannerUrl;
    std::optional<QString> logoUrl;
    std::optional<QString> accentColor;
    std::optional<QString> welcomeMessage;
    qint64 maxRequestsPerGuest = 3;
    qint64 maxVotesPerGuest = 15;
    bool tipEnabled = false;
    QString tipPaypalLink;
    QList<qint64> tipAmounts {1, 2, 5};
    std::optional<qint64> djProfileId;
    std::optional<QString> activeDjSoftware;
    std::optional<qint64> activePlaylistId;
    std::optional<QString> djSoftwarePlaylistId;     // older single-program form
    QMap<QString, QString> djSoftwarePlaylistIds;    // DJ program -> playlist id in it
    bool showNowPlaying = true;
    bool voteOnlyMode = false;
    qint64 voteOnlyThreshold = 0;
    qint64 voteOnlyCustomThreshold = 0;
    bool activityVoteOnlyEnabled = false;
    qint64 activityVoteOnlyThreshold = 50;
    qint64 activityVoteOnlyWindowMinutes = 5;
    qint64 messageCooldownSeconds = 30;
    qint64 guestMessageCooldownMinutes = 0;
    std::optional<QString> startsAt;
    std::optional<qint64> activeLibraryId;
    QList<qint64> libraryIds;

    bool operator==(const EventPreferences &) const = default;

    static const EventPreferences &defaults();
    static bool isKnownEventType(const QString &type);
    // The tip amounts of a comma-separated text: empty pieces dropped, each
    // piece trimmed of blanks and tabs and kept when it is a whole decimal
    // number (optional sign) that fits; text order kept. [1, 2, 5] when no
    // piece is a number.
    static QList<qint64> parseTipAmounts(const QString &text);
    // The amounts as the forms show them: "1, 2, 5".
    static QString tipAmountsText(const QList<qint64> &amounts);

    static EventPreferences decode(json::Reader &reader);
    QJsonObject toJson() const;
};

} // namespace jukora
