#pragma once

#include "RequestRowActions.h"
#include "RequestRows.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace jukora::live {
class AppStore;
}
Q_MOC_INCLUDE("live/AppStore.h")

namespace jukora::console {

// The dashboard card of the five most-voted pending requests.
class RecentRequestsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RecentRequestsViewModel)
    Q_PROPERTY(jukora::live::AppStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(jukora::console::RequestRowsModel *rows READ rows CONSTANT)

public:
    static constexpr qsizetype kShownRequests = 5;

    explicit RecentRequestsView(QObject *parent = nullptr);

    live::AppStore *store() const;
    void setStore(live::AppStore *store);
    RequestRowsModel *rows() const { return m_rows; }

    // The header's "view all".
    Q_INVOKABLE void showAllRequests();

Q_SIGNALS:
    void storeChanged();

private:
    void refresh();

    QPointer<live::AppStore> m_store;
    QMetaObject::Connection m_connection;
    RequestRowsModel *m_rows;
};

// One row of that card, with its confirm and decline buttons.
class RequestRowView : public RequestRowActions {
    Q_OBJECT
    QML_NAMED_ELEMENT(RequestRowViewModel)
public:
    using RequestRowActions::RequestRowActions;
};

} // namespace jukora::console
