#pragma once

// A fake of the profile screens' web-service calls, with replies that can
// wait on the test clock, with the small live objects of fakes (ScreenRig).

#include "ScreenRig.h"

#include "ProfilesCalls.h"

#include "live/SchedulerDelay.h"

#include <QStringList>

namespace jukora::profiles::test {

using namespace jukora::live::test;

// Notes every call and answers with what its handler returns; each call's
// reply waits `replyDelay` on the test clock when one is set (later calls
// may be given shorter delays through `delays`, in call order).
class FakeProfilesCalls : public ProfilesCalls {
public:
    QStringList calls;
    ManualScheduler *clock = nullptr;
    std::chrono::milliseconds replyDelay {0};
    QList<std::chrono::milliseconds> delays; // taken one per call before replyDelay

    std::function<ApiResult<QList<DJProfileEntry>>()> profiles = [] { return QList<DJProfileEntry>(); };
    std::function<ApiResult<DJProfileEntry>(DJProfileEntry)> create = [](DJProfileEntry p) {
        p.id = 41;
        return ApiResult<DJProfileEntry>(p);
    };
    std::function<ApiResult<DJProfileEntry>(DJProfileEntry)> update = [](DJProfileEntry p) {
        return ApiResult<DJProfileEntry>(p);
    };
    std::function<ApiStatus(qint64)> remove = [](qint64) { return ApiStatus(Done {}); };
    std::function<ApiResult<QString>(qint64)> upload = [](qint64 id) {
        return ApiResult<QString>(QStringLiteral("http://img/logo-%1.png").arg(id));
    };
    std::function<ApiResult<QList<SingleEventStats>>()> stats = [] { return QList<SingleEventStats>(); };

    QList<DJProfileEntry> sent;

    QCoro::Task<ApiResult<QList<DJProfileEntry>>> fetchProfiles() override
    {
        calls << QStringLiteral("fetchProfiles");
        auto answer = profiles(); // as the service stands when the call is made
        co_await reply();
        co_return answer;
    }
    QCoro::Task<ApiResult<DJProfileEntry>> createProfile(DJProfileEntry profile) override
    {
        calls << QStringLiteral("createProfile");
        sent << profile;
        co_await reply();
        co_return create(profile);
    }
    QCoro::Task<ApiResult<DJProfileEntry>> updateProfile(DJProfileEntry profile) override
    {
        calls << QStringLiteral("updateProfile %1").arg(profile.id);
        sent << profile;
        co_await reply();
        co_return update(profile);
    }
    QCoro::Task<ApiStatus> deleteProfile(qint64 id) override
    {
        calls << QStringLiteral("deleteProfile %1").arg(id);
        co_await reply();
        co_return remove(id);
    }
    QCoro::Task<ApiResult<QString>> uploadProfileLogo(qint64 id, QByteArray) override
    {
        calls << QStringLiteral("uploadProfileLogo %1").arg(id);
        co_await reply();
        co_return upload(id);
    }
    QCoro::Task<ApiResult<QList<SingleEventStats>>> fetchDJStats() override
    {
        calls << QStringLiteral("fetchDJStats");
        auto answer = stats(); // as the service stands when the call is made
        co_await reply();
        co_return answer;
    }

private:
    QCoro::Task<> reply()
    {
        std::chrono::milliseconds delay = replyDelay;
        if (!delays.isEmpty())
            delay = delays.takeFirst();
        if (!clock || delay.count() <= 0)
            co_return;
        co_await live::SchedulerDelay(*clock, delay);
    }
};

inline DJProfileEntry makeProfile(qint64 id, const QString &name)
{
    DJProfileEntry p;
    p.id = id;
    p.profileName = name;
    p.djPin = QStringLiteral("1234");
    return p;
}

} // namespace jukora::profiles::test
