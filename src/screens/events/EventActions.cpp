#include "EventActions.h"

#include "live/DeckHandOff.h"
#include "live/EventSession.h"
#include "model/SettingsStore.h"

namespace jukora::events {

EventActions::EventActions(live::EventSession &session, live::DeckHandOff &deck, SettingsStore &settings,
                           QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_deck(deck)
    , m_settings(settings)
{
}

void EventActions::begin()
{
    if (m_running++ == 0)
        Q_EMIT runningChanged();
}

void EventActions::end()
{
    if (--m_running == 0)
        Q_EMIT runningChanged();
    Q_EMIT finished();
}

QCoro::Task<EventActions::UploadedPictures> EventActions::uploadPictures(EventManagementCalls &api, QString eventId,
                                                                         QByteArray banner, QByteArray logo)
{
    UploadedPictures out;
    for (int i = 0; i < 2; ++i) {
        const bool isBanner = i == 0;
        const QByteArray data = isBanner ? banner : logo;
        if (data.isEmpty())
            continue;
        const QString type = isBanner ? QStringLiteral("banner") : QStringLiteral("logo");
        const webservice::ApiResult<QString> uploaded = co_await api.uploadImage(data, type, eventId);
        if (!uploaded)
            out.failures << (isBanner ? QStringLiteral("Banner: ") : QStringLiteral("Logo: ")) + uploaded.failure().localizedDescription();
        else if (isBanner)
            out.bannerUrl = *uploaded;
        else
            out.logoUrl = *uploaded;
    }
    co_return out;
}

} // namespace jukora::events

#include "moc_EventActions.cpp"
