#pragma once

// Fakes of the store's neighbours: desktop notifications, contests and ads.

#include "live/AdServiceApi.h"
#include "live/ContestServiceApi.h"
#include "live/LocalNotifier.h"

#include <QList>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace jukora::live::test {

class FakeNotifier : public LocalNotifier {
public:
    struct Posted {
        QString title;
        QString body;
        bool withSound = false;
        // Lets a test compare a whole notification, sound flag included, in one expectation.
        bool operator==(const Posted &) const = default;
    };
    QList<Posted> posted;
    void post(QString title, QString body, bool withSound) override { posted.append({title, body, withSound}); }
};

class FakeContests : public ContestServiceApi {
public:
    QStringList calls;
    // Just the kind of update is noted; the JSON is dropped.
    void handleContestUpdated(QJsonObject) override { calls << QStringLiteral("updated"); }
    void handleContestEntry(QJsonObject) override { calls << QStringLiteral("entry"); }
    QCoro::Task<> loadContests() override;
};

class FakeAds : public AdServiceApi {
public:
    QStringList calls;
    // Held for the test to call: setActiveAdId stores the id without invoking it.
    AdActivated onActivated;
    std::optional<QUuid> active;
    void setOnAdActivated(AdActivated callback) override { onActivated = std::move(callback); }
    std::optional<QUuid> activeAdId() const override { return active; }
    void setActiveAdId(std::optional<QUuid> id) override { active = id; }
    QCoro::Task<> fetchAds() override;
    // The prefix shows which of the two builders made the card, and the text after it which input
    // it was given. The third argument is left out of the result.
    QString overlayAdCardThemedHTML(QString emoji, QString headline, QString) const override
    {
        return QStringLiteral("themed:") + emoji + headline;
    }
    QString overlayAdCardOriginalHTML(EventAd ad, AdDesign) const override { return QStringLiteral("original:") + ad.name; }
    QList<EventAd> list;
    QList<EventAd> ads() const override { return list; }
    void modifyAds(const std::function<void(QList<EventAd> &)> &edit) override
    {
        // The edit works on the list in place and the signal follows, so a listener that calls
        // ads() sees the new state. It is emitted even when the edit changed nothing.
        edit(list);
        Q_EMIT adsChanged();
    }
};

} // namespace jukora::live::test
