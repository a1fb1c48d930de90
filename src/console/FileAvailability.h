#pragma once

#include "live/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace jukora::console {

// Where a request's track file is: on this computer, being downloaded, only
// in a cloud folder, or unknown (no path, or no file at it).
enum class FileAvailability { local, downloading, cloudOnly, unknown };
QString availabilityName(FileAvailability availability);

// What a cloud-sync client says about a file.
enum class CloudStatus {
    current,       // downloaded and up to date
    downloaded,    // downloaded
    notDownloaded, // a placeholder only
};

// The cloud-sync client of this computer. On Linux no client reports a file's
// download status, so the existence of the file decides (CloudFiles::none()).
class CloudFileProvider {
public:
    virtual ~CloudFileProvider() = default;
    // Nothing when the file lies in no cloud folder or no status is known.
    virtual std::optional<CloudStatus> status(const QString &resolvedPath) const = 0;
    // Asks the client to fetch the file; the outcome shows in later statuses.
    virtual void startDownload(const QString &resolvedPath) = 0;
};

// Linux: no client reports statuses; a download cannot be started.
class NoCloudFileProvider final : public CloudFileProvider {
public:
    std::optional<CloudStatus> status(const QString &) const override { return std::nullopt; }
    void startDownload(const QString &resolvedPath) override;
};

// The availability of the compact rows' files, kept per request id so that it
// moves with its request when the list is sorted again. A row that comes into
// view checks once; the download button starts polling every 2 s until the
// file is local or the row leaves the view.
class AvailabilityBoard : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval {2000};
    using PathLookup = std::function<std::optional<QString>(qint64 requestId)>;

    AvailabilityBoard(PathLookup paths, CloudFileProvider &provider, live::Scheduler &scheduler,
                      QObject *parent = nullptr);
    ~AvailabilityBoard() override;

    FileAvailability availability(qint64 requestId) const;
    bool isPolling(qint64 requestId) const;

    // The row came into view, or a poll tick.
    void checkFileAvailability(qint64 requestId);
    // The download button.
    void downloadFromCloud(qint64 requestId);
    // The row left the view.
    void stopPolling(qint64 requestId);
    // Forgets the rows of requests no longer listed.
    void keepOnly(const QList<qint64> &requestIds);

Q_SIGNALS:
    void availabilityChanged(qint64 requestId);

private:
    struct Row {
        FileAvailability availability = FileAvailability::unknown;
        std::optional<live::Scheduler::TaskId> poll;
    };
    void set(qint64 requestId, FileAvailability availability);
    void schedulePoll(qint64 requestId);
    static QString resolved(const QString &path);

    PathLookup m_paths;
    CloudFileProvider &m_provider;
    live::Scheduler &m_scheduler;
    QHash<qint64, Row> m_rows;
};

} // namespace jukora::console
