#pragma once

#include "model/MusicRequest.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace jukora::live {
class AppStore;
}
Q_MOC_INCLUDE("live/AppStore.h")

namespace jukora::console {

// The actions a request row offers, for one request. Each press starts its own
// task; nothing is disabled while it runs and the row changes no list: the
// request moves when the live channel delivers the changed list. A failed
// confirm, decline or played shows at the row (errorText, kept by the store,
// so a row made anew shows it too) until one of them goes through; deck
// loading reports through the DJ software manager.
class RequestRowActions : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(jukora::live::AppStore *store READ store WRITE setStore NOTIFY storeChanged)
    /// The row's request (a MusicRequest, as the rows model hands it out).
    Q_PROPERTY(QVariant request READ requestValue WRITE setRequestValue NOTIFY requestChanged)
    /// Why the last confirm, decline or played of this request failed; empty when none did.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    explicit RequestRowActions(QObject *parent = nullptr);

    live::AppStore *store() const;
    void setStore(live::AppStore *store);
    const MusicRequest &request() const { return m_request; }
    void setRequest(const MusicRequest &request);
    QVariant requestValue() const { return QVariant::fromValue(m_request); }
    void setRequestValue(const QVariant &value);
    QString errorText() const { return m_errorText; }

    Q_INVOKABLE void confirm();
    Q_INVOKABLE void decline();
    Q_INVOKABLE void markPlayed();
    // deck: 1 to 4.
    Q_INVOKABLE void loadToDeck(int deck);
    // "artist - title" on the clipboard.
    Q_INVOKABLE void copySearchText();

Q_SIGNALS:
    void storeChanged();
    void requestChanged();
    void errorTextChanged();

private:
    void updateErrorText();

    QPointer<live::AppStore> m_store;
    QMetaObject::Connection m_errorConnection;
    MusicRequest m_request;
    QString m_errorText;
};

// A row of the requests screen.
class RequestDetailRow : public RequestRowActions {
    Q_OBJECT
    QML_NAMED_ELEMENT(RequestDetailRowModel)
public:
    using RequestRowActions::RequestRowActions;
};

} // namespace jukora::console
