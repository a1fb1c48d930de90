#pragma once

#include "RequestRows.h"

#include "live/NavigationState.h"
#include "live/RequestDesk.h"
#include "ui/ReceivedObject.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace jukora::console {

// The dashboard card of the five most-voted pending requests.
class RecentRequestsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RecentRequestsViewModel)
    Q_PROPERTY(jukora::live::RequestDesk *requests READ requests WRITE setRequests NOTIFY requestsChanged) // the pending requests
    Q_PROPERTY(jukora::live::NavigationState *navigation READ navigation WRITE setNavigation NOTIFY navigationChanged) // where "view all" goes
    Q_PROPERTY(jukora::ui::CountedListModel *rows READ rows CONSTANT) // RequestRowsModel, as its counted base QML knows

public:
    static constexpr qsizetype kShownRequests = 5;

    explicit RecentRequestsView(QObject *parent = nullptr);

    live::RequestDesk *requests() const { return m_requests.get(); }
    void setRequests(live::RequestDesk *requests);
    live::NavigationState *navigation() const { return m_navigation.get(); }
    void setNavigation(live::NavigationState *navigation);
    RequestRowsModel *rows() const { return m_rows; }

    // The header's "view all".
    Q_INVOKABLE void showAllRequests();

Q_SIGNALS:
    void requestsChanged();
    void navigationChanged();

private:
    void refresh();

    // clang-format 14 indents the bodies of these lambdas to the initialiser's brace: laid out by hand.
    // clang-format off
    ui::ReceivedObject<live::RequestDesk> m_requests {this, [this] {
        Q_EMIT requestsChanged();
        refresh();
    }};
    // clang-format on
    ui::ReceivedObject<live::NavigationState> m_navigation {this, [this] { Q_EMIT navigationChanged(); }};
    RequestRowsModel *m_rows;
};

} // namespace jukora::console
