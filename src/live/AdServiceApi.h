#pragma once

#include "model/EventAd.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace jukora::live {

// What AppStore uses of the sponsor ad service. Demo ads (the ids the demo
// mode remembers) exist only in memory: the service must never send them to
// the web service.
class AdServiceApi : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application hands in its ad service.")

public:
    using QObject::QObject;
    ~AdServiceApi() override = default;

    // Called with each ad the service has just shown on the guest page, and
    // the event it was shown for (the active one may be another by then).
    using AdActivated = std::function<void(EventAd ad, QString eventId)>;
    virtual void setOnAdActivated(AdActivated callback) = 0;
    virtual std::optional<QUuid> activeAdId() const = 0;
    virtual void setActiveAdId(std::optional<QUuid> id) = 0;
    // Reloads the DJ's ads; reports no failure.
    virtual QCoro::Task<> fetchAds() = 0;

    // The overlay's ad card, in the overlay theme or in the ad's own design.
    virtual QString overlayAdCardThemedHTML(QString emoji, QString headline, QString subtext) const = 0;
    virtual QString overlayAdCardOriginalHTML(EventAd ad, AdDesign design) const = 0;

    // The DJ's ads in display order (the overlay designer's test button).
    virtual QList<EventAd> ads() const = 0;
    // Edits the list in memory; demo mode adds and removes its ads this way.
    virtual void modifyAds(const std::function<void(QList<EventAd> &)> &edit) = 0;

Q_SIGNALS:
    // The list of ads changed: an edit, a reload, a refused new ad leaving.
    void adsChanged();
};

// Where no ad service runs (the overlay server): never activates an ad; every operation logs
// "[Ads] not available in this build: …"; the active ad id is kept.
class UnavailableAdService final : public AdServiceApi {
public:
    void setOnAdActivated(AdActivated callback) override;
    std::optional<QUuid> activeAdId() const override { return m_activeAdId; }
    void setActiveAdId(std::optional<QUuid> id) override { m_activeAdId = id; }
    QCoro::Task<> fetchAds() override;
    QString overlayAdCardThemedHTML(QString emoji, QString headline, QString subtext) const override;
    QString overlayAdCardOriginalHTML(EventAd ad, AdDesign design) const override;
    QList<EventAd> ads() const override { return m_ads; }
    void modifyAds(const std::function<void(QList<EventAd> &)> &edit) override;

private:
    std::optional<QUuid> m_activeAdId;
    QList<EventAd> m_ads;
};

} // namespace jukora::live
