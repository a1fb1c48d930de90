#pragma once

#include "FileAvailability.h"
#include "RequestRowActions.h"
#include "RequestRows.h"
#include "SessionTrackPaths.h"

#include "live/Scheduler.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace jukora::console {

// What the three request tabs of the compact window share: the requests, a
// list derived from them on every change (with the event's tracks, the DJ
// program's decks and the settings in use), and the rows model.
class CompactRequestListTab : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(jukora::live::RequestDesk *requests READ requests WRITE setRequests NOTIFY requestsChanged) // the requests and the export memory
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged)     // the event's tracks (library marks)
    Q_PROPERTY(jukora::live::DeckHandOff *deck READ deck WRITE setDeck NOTIFY deckChanged)                 // the DJ program (deck buttons)
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged)      // the settings in use
    Q_PROPERTY(jukora::console::RequestRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)

public:
    explicit CompactRequestListTab(QObject *parent = nullptr);

    live::RequestDesk *requests() const { return m_requests.get(); }
    void setRequests(live::RequestDesk *requests);
    live::EventSession *session() const { return m_session.session(); }
    void setSession(live::EventSession *session);
    live::DeckHandOff *deck() const { return m_deck.get(); }
    void setDeck(live::DeckHandOff *deck);
    SettingsStore *settings() const { return m_settings.get(); }
    void setSettings(SettingsStore *settings);
    RequestRowsModel *rows() const { return m_rows; }
    bool isEmpty() const { return m_rows->count() == 0; }

Q_SIGNALS:
    void requestsChanged();
    void sessionChanged();
    void deckChanged();
    void settingsChanged();
    void isEmptyChanged();

protected:
    // The requests the tab lists, in order.
    virtual QList<MusicRequest> listed() const = 0;
    virtual void decorate(QList<RequestRowFields> &) {}
    virtual void onRefreshed() {}
    void refresh();

    ui::ReceivedObject<live::RequestDesk> m_requests {this, [this] {
        emit requestsChanged();
        refresh();
    }};
    RequestRowsModel *m_rows;

private:
    const AppSettings &settingsInUse() const;

    SessionTrackPaths m_session {this, [this] { refresh(); }, [this] {
        emit sessionChanged();
        refresh();
    }};
    ui::ReceivedObject<live::DeckHandOff> m_deck {this, [this] {
        emit deckChanged();
        refresh();
    }};
    ui::ReceivedObject<SettingsStore> m_settings {this, [this] {
        emit settingsChanged();
        refresh();
    }};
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
