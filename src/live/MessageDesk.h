#pragma once

#include "webservice/ApiResult.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

namespace jukora {
class SettingsStore;
}

namespace jukora::live {

class EventServiceApi;
class MessageStore;

// The guests' messages of the connected event and the DJ's replies to them.
// One instance, owned by AppStore.
class MessageDesk : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("live/MessageStore.h")
    Q_PROPERTY(jukora::live::MessageStore *messageStore READ messageStore CONSTANT)               // the event's guest messages
    Q_PROPERTY(QSet<qint64> knownMessageIds READ knownMessageIds NOTIFY knownMessageIdsChanged) // messages seen by "new-message"

public:
    // Replies go to the active event of `settings`.
    MessageDesk(EventServiceApi &api, SettingsStore &settings, MessageStore &messageStore, QObject *parent = nullptr);

    MessageStore *messageStore() const { return &m_messageStore; }

    const QSet<qint64> &knownMessageIds() const { return m_knownMessageIds; }
    void setKnownMessageIds(const QSet<qint64> &ids);

    // Sends the DJ's reply to a guest message of the active event; the outcome
    // goes to the caller.
    QCoro::Task<webservice::ApiStatus> replyToMessage(qint64 messageId, QString content, QString sessionId);

signals:
    void knownMessageIdsChanged();

private:
    EventServiceApi &m_api;
    SettingsStore &m_settings;
    MessageStore &m_messageStore;
    QSet<qint64> m_knownMessageIds;
};

} // namespace jukora::live
