#pragma once

#include "StoryCanvas.h"

#include <QMutex>
#include <QObject>
#include <QSize>
#include <QStringList>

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

    // The finished video, handed over once: the caller owns the file from
    // then on. Empty before a successful end.
    QString takeVideo();
    // Why the music could not be laid under the video; empty when it was,
    // or when there was none. The video without music is then the result.
    QString musicError() const { return m_musicError; }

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
    QString m_silentPath;
    QString m_finalPath;
    std::optional<StoryMusic> m_music;
    int m_workers;
    std::atomic<bool> m_cancelled {false};
    std::thread m_thread;
    Timing m_timing;
    QString m_musicError;
    QString m_result;
};

} // namespace jukora::media
