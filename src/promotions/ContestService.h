#pragma once

#include "live/ActionGuard.h"
#include "live/ContestServiceApi.h"
#include "model/ContestDTO.h"
#include "webservice/ApiResult.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace jukora::webservice {
class APIClient;
}

namespace jukora::contests {

// The DJ's contests for the whole application: loads them, applies the list
// actions and the live channel's contest events, and records which contest is
// active. The screens reach it through the router and show its list
// (`contests`, `contestsChanged`).
//
// Demo contests (ids starting with "demo-contest-") live only here: changes
// to them are made locally, and what needs the web service (drawing, a new
// round, duplicating, announcing) fails with a clear text instead.
class ContestService : public QObject, public live::ContestServiceApi {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString activeContestId READ activeContestId NOTIFY activeContestChanged)

public:
    static constexpr auto kDemoPrefix = "demo-contest-";

    explicit ContestService(webservice::APIClient &client, QObject *parent = nullptr);

    webservice::APIClient &client() const { return m_client; }
    static bool isDemo(const QString &contestId);
    // The text a web-service action on a demo contest fails with.
    static QString demoRefusal();

    const QList<ContestDTO> &contests() const { return m_contests; }
    // Replaces the list; observers hear of it even when nothing changed.
    void setContests(QList<ContestDTO> contests);
    // The first contest with the id, or null.
    const ContestDTO *find(const QString &contestId) const;
    const std::optional<ContestDTO> &activeContest() const { return m_activeContest; }
    QString activeContestId() const { return m_activeContest ? m_activeContest->id : QString(); }
    bool isLoading() const { return m_isLoading; }
    QString errorMessage() const { return m_errorMessage; }

    QCoro::Task<> loadContests() override;
    QCoro::Task<webservice::ApiStatus> rename(QString contestId, QString title);
    QCoro::Task<webservice::ApiStatus> updateNotifyAllOnWin(QString contestId, bool notifyAllOnWin);
    QCoro::Task<webservice::ApiStatus> saveDesign(ContestDesign design, QString contestId);
    void updateLocalActiveState(const QString &contestId, bool isActive);
    QCoro::Task<webservice::ApiResult<ContestDTO>> duplicate(QString contestId);
    QCoro::Task<webservice::ApiStatus> deleteHistoryEntry(QString contestId, QString historyEntryId);
    QCoro::Task<webservice::ApiStatus> remove(QString contestId);
    // A draw, or a pick of `pickedEntryId`: the list is reloaded, and the
    // returned winner becomes the contest's unless a new round of that
    // contest began while the reply was on its way (the reload then shows
    // what the service holds).
    QCoro::Task<webservice::ApiResult<ContestWinnerDTO>> drawWinner(QString contestId,
                                                                     std::optional<QString> pickedEntryId);
    // Moves the winner to the history and empties the entries; the list is
    // reloaded on success. Draws still on their way lose their round.
    QCoro::Task<webservice::ApiStatus> startNewRound(QString contestId);
    // A created contest goes to the front of the list.
    void insertFront(ContestDTO contest);

    void handleContestUpdated(QJsonObject payload) override;
    void handleContestEntry(QJsonObject payload) override;
    void modifyContests(const std::function<void(QList<ContestDTO> &)> &change) override;

Q_SIGNALS:
    // After every assignment of the list.
    void contestsChanged();
    void activeContestChanged();
    void isLoadingChanged();
    void errorMessageChanged();

private:
    // Every contest with the id replaced by change(copy).
    void replaceContest(const QString &contestId, const std::function<void(ContestDTO &)> &change);
    void setActiveContest(std::optional<ContestDTO> contest);
    void setLoading(bool on);
    void setErrorMessage(const QString &text);

    webservice::APIClient &m_client;
    QList<ContestDTO> m_contests;
    QHash<QString, live::ReplyGeneration> m_rounds; // per contest id
    std::optional<ContestDTO> m_activeContest;
    bool m_isLoading = false;
    QString m_errorMessage;
};

} // namespace jukora::contests
