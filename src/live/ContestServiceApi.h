#pragma once

#include "model/ContestDTO.h"

#include <QJsonObject>
#include <QList>

#include <QCoroTask>

#include <functional>

namespace jukora::live {

// What AppStore uses of the contest service. Demo contests (ids starting with
// "demo-contest-") exist only in memory: the service must never send them
// to the web service.
class ContestServiceApi {
public:
    virtual ~ContestServiceApi() = default;

    // The "contest-updated" payload ("contestId", "isActive", "participationCount").
    virtual void handleContestUpdated(QJsonObject payload) = 0;
    // The "contest-entry" payload ("contestId", "count").
    virtual void handleContestEntry(QJsonObject payload) = 0;
    // Reloads the DJ's contests; reports no failure.
    virtual QCoro::Task<> loadContests() = 0;
    // Demo mode writes the list directly (no request). A service that keeps no
    // list has no demo contests either.
    virtual void modifyContests(const std::function<void(QList<ContestDTO> &)> &) {}
};

// Where no contest service runs (the overlay server): logs "[Contests] not available in this build: …".
class UnavailableContestService final : public ContestServiceApi {
public:
    void handleContestUpdated(QJsonObject payload) override;
    void handleContestEntry(QJsonObject payload) override;
    QCoro::Task<> loadContests() override;
};

} // namespace jukora::live
