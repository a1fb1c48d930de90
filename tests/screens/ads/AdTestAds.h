/*
 * Builds complete ads for the ad tests and reduces ad lists to names, so one expectation can check
 * content and order.
 */
#pragma once

#include "model/EventAd.h"

#include <QStringList>
#include <QUuid>

namespace jukora::ads::test {

inline AdDesign plainDesign()
{
    // The activation test searches the sent HTML for "Happy Hour", so changing that text breaks
    // it.
    return {QStringLiteral("Happy Hour"), QStringLiteral("bis 23 Uhr"), QStringLiteral("🍹"), AdFontPreset::modern,
            AdBackground::gradient(AdGradientPreset::purple), QStringLiteral("#FFFFFF"), QStringLiteral("#F59E0B"),
            false};
}

// A designed ad with a fresh id, eight seconds long.
inline EventAd makeAd(const QString &name, AdScheduleMode mode = AdScheduleMode::manual, qint64 interval = 15)
{
    EventAd ad;
    ad.id = QUuid::createUuid();
    ad.name = name;
    ad.design = plainDesign();
    // The interval, in minutes, goes in unclamped: a test passes 0 and expects a one-minute wait.
    ad.schedule = {mode, interval, 8, 0};
    ad.createdAt = QDateTime::fromSecsSinceEpoch(1'760'000'000, Qt::UTC);
    return ad;
}

inline QStringList namesOf(const QList<EventAd> &ads)
{
    // List order and duplicate names are kept.
    QStringList out;
    for (const EventAd &ad : ads)
        out << ad.name;
    return out;
}

} // namespace jukora::ads::test
