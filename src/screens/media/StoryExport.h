#pragma once

#include "StoryCanvas.h"

#include <QMutex>
#include <QObject>
#include <QSize>

#include <atomic>
#include <memory>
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

// Renders the story frame by frame and encodes it into an MP4. Rendering runs
// on one worker and conversion with encoding on another, so the stages
// overlap; progress and the end are signalled to the thread that owns the job.
// Any failure ends the export and removes the partial file.
class StoryExportJob : public QObject {
    Q_OBJECT

public:
    // Size and frame count are fixed at the start; format changes made during
    // the export do not reach it.
    StoryExportJob(std::shared_ptr<StoryFrameInputs> inputs, SocialFormat format, int frames, QString outputPath,
                   QObject *parent = nullptr);
    ~StoryExportJob() override;

    void start();
    void cancel();
    const QString &outputPath() const { return m_path; }

    // Milliseconds per frame spent in each stage, once finished.
    struct Timing {
        double render = 0;
        double conversion = 0;
        double encoding = 0;
    };
    Timing timing() const { return m_timing; }

Q_SIGNALS:
    void progress(int done, int total);
    void finished(bool ok, const QString &error);

private:
    void run();

    std::shared_ptr<StoryFrameInputs> m_inputs;
    SocialFormat m_format;
    int m_frames;
    QString m_path;
    std::atomic<bool> m_cancelled {false};
    std::thread m_thread;
    Timing m_timing;
};

} // namespace jukora::media
