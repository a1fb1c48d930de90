#pragma once

#include "StoryCanvas.h"

#include <QMutex>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace jukora::media {

// What every frame of an export draws, as the screen stands: the screen
// writes it whenever the DJ changes a setting, the export takes a copy per
// frame, so changes made during an export reach the remaining frames.
class StoryFrameInputs {
public:
    void set(const AnimatedStoryCanvasView &view)
    {
        QMutexLocker lock(&m_mutex);
        m_view = view;
    }
    AnimatedStoryCanvasView snapshot() const
    {
        QMutexLocker lock(&m_mutex);
        return m_view;
    }

private:
    mutable QMutex m_mutex;
    AnimatedStoryCanvasView m_view;
};

// The music laid under an exported story: the file and the excerpt's start.
struct StoryMusic {
    QString path;
    double startSeconds = 0;
};

// Renders the story frame by frame, encodes it into an MP4 and, with music,
// lays the excerpt under it. Frames are rendered and converted on several
// workers and encoded in order on another, so the stages overlap; progress
// and the end are signalled to the thread that owns the job.
//
// The job owns its temporary files ("jk-anim-…" and "jk-final-…" in the
// temporary folder): whatever way it ends (failed, cancelled, or destroyed
// while still running), it removes them. The finished video stays until the
// job is destroyed, unless the owner takes it with takeVideo() first.
// Room below which a failed export's temporary folder counts as full.
constexpr qint64 kStoryFolderFullBytes = 8 * 1024 * 1024;

class StoryExportJob : public QObject {
    Q_OBJECT

public:
    // Size and frame count are fixed at the start; format changes made during
    // the export do not reach it.
    StoryExportJob(std::shared_ptr<StoryFrameInputs> inputs, SocialFormat format, int frames, QString temporaryFolder,
                   std::optional<StoryMusic> music = std::nullopt, QObject *parent = nullptr);
    ~StoryExportJob() override;

    void start();
    // Stops the work; the job then ends with finished(false, "cancelled").
    void cancel();
    // The render workers (1 to 4); by default one per available core.
    void setRenderWorkers(int workers);
    // The room below which the temporary folder counts as full after a
    // failure; kStoryFolderFullBytes unless set.
    void setFullBelow(qint64 bytes) { m_fullBelow = bytes; }

    // The finished video, handed over once: the caller owns the file from
    // then on. Empty before a successful end.
    QString takeVideo();
    // Why the music could not be laid under the video; empty when it was,
    // or when there was none. The video without music is then the result.
    QString musicError() const { return m_musicError; }
    // A failed export found its temporary folder (nearly) full: the video had
    // no room. Looked at before the job's files are removed again.
    bool ranOutOfSpace() const { return m_outOfSpace; }
    const QString &temporaryFolder() const { return m_folder; }

    // Milliseconds per frame spent in each stage, once finished.
    struct Timing {
        double render = 0;
        double conversion = 0;
        double encoding = 0;
    };
    Timing timing() const { return m_timing; }

Q_SIGNALS:
    void progress(int done, int total);
    // The picture is written; the music is being laid under it.
    void mixing();
    void finished(bool ok, const QString &error);

private:
    void run();
    bool encode(const QString &path, QString *error);
    void removeOwnedFiles(const QString &keep);

    std::shared_ptr<StoryFrameInputs> m_inputs;
    SocialFormat m_format;
    int m_frames;
    QString m_folder;
    QString m_silentPath;
    QString m_finalPath;
    std::optional<StoryMusic> m_music;
    int m_workers;
    std::atomic<bool> m_cancelled {false};
    std::thread m_thread;
    Timing m_timing;
    QString m_musicError;
    QString m_result;
    bool m_outOfSpace = false;
    qint64 m_fullBelow;
};

// The line a failed export shows, in the interface language: the video could
// not be made, and why (no room in `temporaryFolder`, else the system's words
// in `error`). Never a failed save: nothing was being saved.
QString storyExportFailureText(const QString &error, bool outOfSpace, const QString &temporaryFolder);

// The story exports of the application. An export belongs here, not to the
// screen that started it: the DJ may leave the screen and the export runs on
// until it ends or the DJ cancels it; the next story screen shows its
// progress, its outcome and the finished video that waits to be saved. The
// video stays until it is saved, discarded by the DJ or replaced by the video
// of a new export once that one is done (a new export cancelled or failed
// leaves it); a save dialog closed without a file leaves it, and quitting with
// it unsaved asks first (QuitGuard). One export runs at a time.
class StoryExports : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application hands in the story exports.")

public:
    explicit StoryExports(QObject *parent = nullptr);
    // Stops a running export; a finished video nobody saved is removed.
    ~StoryExports() override;

    // The application's one instance, made at first use as a child of the
    // application object.
    static StoryExports &shared();

    // Starts an export; false while another one runs.
    bool start(std::shared_ptr<StoryFrameInputs> inputs, SocialFormat format, int frames, const QString &temporaryFolder,
               std::optional<StoryMusic> music);
    // The DJ's cancel: the export ends without a video and without a message.
    void cancel();
    bool isRunning() const { return m_running; }
    double progress() const { return m_progress; }
    // The inputs of the running export, else those of the finished video
    // that waits; null otherwise. A story screen that comes back draws and
    // edits these.
    std::shared_ptr<StoryFrameInputs> inputs() const;
    // The finished video; empty while none waits.
    QString finishedVideo() const { return m_finishedPath; }
    // The finished video was moved to the DJ's place: it is no longer ours.
    void releaseVideo();
    // The finished video is not wanted: it is removed.
    void discardVideo();
    // True the first time it is asked for the finished video, false after and
    // while none waits: the save dialog opens by itself once per video.
    bool takeSaveOffer();
    // Why the last export failed, or why its music is missing; empty after a
    // clean end or a cancel.
    QString outcomeText() const { return m_outcome; }
    void clearOutcome();
    StoryExportJob *job() const { return m_job.get(); }

Q_SIGNALS:
    void progressChanged();
    void finishedVideoChanged();
    // The export and its music are done (whether or not it worked).
    void ended();

private:
    void onFinished(bool ok, const QString &error);

    std::unique_ptr<StoryExportJob> m_job;
    std::shared_ptr<StoryFrameInputs> m_inputs;      // of the running export
    std::shared_ptr<StoryFrameInputs> m_videoInputs; // of the finished video
    bool m_running = false;
    bool m_cancelRequested = false;
    double m_progress = 0;
    QString m_finishedPath;
    bool m_saveOffered = false;
    QString m_outcome;
};

} // namespace jukora::media
