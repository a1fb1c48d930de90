#pragma once

#include "CompactRequestListTab.h"
#include "FileAvailability.h"

#include "live/Scheduler.h"

#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace jukora::console {

// Tabs whose rows show the track file's availability and offer it for dragging.
class CompactFileRowsTab : public jukora::console::CompactRequestListTab {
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

} // namespace jukora::console
