#pragma once

// A stand-in for the Apple Music platform layer that is available and
// answers from tables the test fills in.

#include "matching/AppleMusicPlatform.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>

namespace jukora::matching::test {

// A platform whose catalogue and script answers the test decides.
class FakeAppleMusic : public AppleMusicPlatform {
public:
    bool authorized = true;
    QMap<QString, QString> songByIsrc;  // isrc -> song id
    QMap<QString, QString> songByTerm;  // "title artist" -> song id
    std::variant<int, AppleMusicRequestFailure> postAnswer = 201;
    AppleMusicScriptOutcome scriptOutcome {AppleMusicScriptOutcome::Kind::completed, std::nullopt, 2};
    QStringList isrcRequests;
    QStringList searchTerms;
    QList<QByteArray> posted;
    QStringList scripts;

    bool isAvailable() const override { return true; }
    QCoro::Task<bool> requestAuthorization() override { co_return authorized; }
    QCoro::Task<std::optional<QList<AppleMusicCatalogSong>>> songsWithIsrc(QString isrc) override
    {
        isrcRequests.append(isrc);
        QList<AppleMusicCatalogSong> out;
        if (songByIsrc.contains(isrc))
            out.append({songByIsrc.value(isrc), isrc, std::nullopt, std::nullopt});
        co_return out;
    }
    QCoro::Task<std::optional<QList<AppleMusicCatalogSong>>> songsWithId(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QList<AppleMusicCatalogSong>>> searchSongs(QString term, int limit) override
    {
        searchTerms.append(term);
        if (!songByTerm.contains(term))
            co_return std::nullopt; // a failed search counts as not found
        co_return QList<AppleMusicCatalogSong> {{songByTerm.value(term), std::nullopt, std::nullopt, std::nullopt}};
    }
    QCoro::Task<std::variant<int, AppleMusicRequestFailure>> postLibraryRequest(QString path, QByteArray body) override
    {
        posted.append(path.toUtf8() + ' ' + body);
        const std::variant<int, AppleMusicRequestFailure> answer = postAnswer; // never move the member out
        co_return answer;
    }
    QCoro::Task<AppleMusicScriptOutcome> runMusicAppScript(QString source) override
    {
        scripts.append(source);
        const AppleMusicScriptOutcome answer = scriptOutcome;
        co_return answer;
    }
};

} // namespace jukora::matching::test
