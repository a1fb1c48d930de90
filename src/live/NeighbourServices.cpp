// The stand-ins for the contest and ad services where a program runs without
// them (the overlay server without the window).

#include "AdServiceApi.h"
#include "ContestServiceApi.h"
#include "NotAvailable.h"

namespace jukora::live {

void UnavailableContestService::handleContestUpdated(QJsonObject)
{
    logNotAvailable(QStringLiteral("Contests"), QStringLiteral("handleContestUpdated"));
}

void UnavailableContestService::handleContestEntry(QJsonObject)
{
    logNotAvailable(QStringLiteral("Contests"), QStringLiteral("handleContestEntry"));
}

// The co_return makes this body a coroutine, so a caller awaiting it gets a finished task after
// the log line.
QCoro::Task<> UnavailableContestService::loadContests()
{
    logNotAvailable(QStringLiteral("Contests"), QStringLiteral("loadContests"));
    co_return;
}

// The callback is dropped, so ads activated elsewhere are never reported through this object.
void UnavailableAdService::setOnAdActivated(AdActivated)
{
    logNotAvailable(QStringLiteral("Ads"), QStringLiteral("setOnAdActivated"));
}

QCoro::Task<> UnavailableAdService::fetchAds()
{
    logNotAvailable(QStringLiteral("Ads"), QStringLiteral("fetchAds"));
    co_return;
}

// Unlike its neighbours this one does its work without a log line: the edit runs on the list held
// here, and adsChanged follows even when the edit changed nothing.
void UnavailableAdService::modifyAds(const std::function<void(QList<EventAd> &)> &edit)
{
    edit(m_ads);
    Q_EMIT adsChanged();
}

// The caller gets a null string, which reads as empty HTML.
QString UnavailableAdService::overlayAdCardThemedHTML(QString, QString, QString) const
{
    logNotAvailable(QStringLiteral("Ads"), QStringLiteral("overlayAdCardThemedHTML"));
    return QString();
}

QString UnavailableAdService::overlayAdCardOriginalHTML(EventAd, AdDesign) const
{
    logNotAvailable(QStringLiteral("Ads"), QStringLiteral("overlayAdCardOriginalHTML"));
    return QString();
}

} // namespace jukora::live

#include "moc_AdServiceApi.cpp"
