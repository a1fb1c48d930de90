#pragma once

#include "FileAvailability.h"
#include "RequestRowActions.h"
#include "RequestRows.h"

#include "live/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace jukora::live {
class AppStore;
}
Q_MOC_INCLUDE("live/AppStore.h")

namespace jukora::console {

// What the three request tabs of the compact window share: the store, a list
// derived from it on every change, and the rows model.
class CompactRequestListTab : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(jukora::live::AppStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(jukora::console::RequestRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)

public:
    explicit CompactRequestListTab(QObject *parent = nullptr);

    live::AppStore *store() const;
    void setStore(live::AppStore *store);
    RequestRowsModel *rows() const { return m_rows; }
    bool isEmpty() const { return m_rows->count() == 0; }

Q_SIGNALS:
    void storeChanged();
    void isEmptyChanged();

protected:
    // The requests the tab lists, in order.
    virtual QList<MusicRequest> listed() const = 0;
    virtual void decorate(QList<RequestRowFields> &) {}
    virtual void onRefreshed() {}
    void refresh();

    QPointer<live::AppStore> m_store;
    RequestRowsModel *m_rows;

private:
    QList<QMetaObject::Connection> m_connections;
    TrackPathIndex m_paths;
    bool m_deckReady = false; // as the rows were last built
};

// Pending requests, most votes first.
class CompactRequestsTab : public CompactRequestListTab {
    Q_OBJECT
    QML_NAMED_ELEMENT(CompactRequestsTabModel)
public:
    using CompactRequestListTab::CompactRequestListTab;
protected:
    QList<MusicRequest> listed() const override;
};

// Tabs whose rows show the track file's availability and offer it for dragging.
class CompactFileRowsTab : public CompactRequestListTab {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit CompactFileRowsTab(QObject *parent = nullptr);
    ~CompactFileRowsTab() override;

    // Tests: their clock and cloud client.
    void setServices(live::Scheduler *scheduler, CloudFileProvider *provider);
    AvailabilityBoard &board();

    Q_INVOKABLE void rowAppeared(qint64 requestId);
    Q_INVOKABLE void rowDisappeared(qint64 requestId);
    Q_INVOKABLE void downloadFromCloud(qint64 requestId);

protected:
    void decorate(QList<RequestRowFields> &rows) override;

private:
    std::optional<QString> pathOf(qint64 requestId) const;

    live::SchedulerChoice m_scheduler;
    CloudFileProvider *m_provider = nullptr;
    std::unique_ptr<NoCloudFileProvider> m_ownProvider;
    std::unique_ptr<AvailabilityBoard> m_board;
};

// Open requests with votes, at most 20, ranked.
class CompactTopVotesTab : public CompactFileRowsTab {
    Q_OBJECT
    QML_NAMED_ELEMENT(CompactTopVotesTabModel)
public:
    using CompactFileRowsTab::CompactFileRowsTab;
protected:
    QList<MusicRequest> listed() const override;
};

// Confirmed requests not exported yet, and how many were exported.
class CompactWishlistTab : public CompactFileRowsTab {
    Q_OBJECT
    QML_NAMED_ELEMENT(CompactWishlistTabModel)
    Q_PROPERTY(int exportedCount READ exportedCount NOTIFY exportedCountChanged)
public:
    using CompactFileRowsTab::CompactFileRowsTab;
    int exportedCount() const { return m_exportedCount; }
Q_SIGNALS:
    void exportedCountChanged();
protected:
    QList<MusicRequest> listed() const override;
    void onRefreshed() override;
private:
    int m_exportedCount = 0;
};

// The rows' actions.
class CompactRequestRow : public RequestRowActions {
    Q_OBJECT
    QML_NAMED_ELEMENT(CompactRequestRowModel)
public:
    using RequestRowActions::RequestRowActions;
};

class CompactTopVoteRow : public RequestRowActions {
    Q_OBJECT
    QML_NAMED_ELEMENT(CompactTopVoteRowModel)
public:
    using RequestRowActions::RequestRowActions;
};

class CompactWishlistRow : public RequestRowActions {
    Q_OBJECT
    QML_NAMED_ELEMENT(CompactWishlistRowModel)
public:
    using RequestRowActions::RequestRowActions;
};

} // namespace jukora::console
