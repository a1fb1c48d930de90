#include "StoryExport.h"

#include "StoryVideo.h"

#include <QElapsedTimer>
#include <QFile>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace jukora::media {

StoryExportJob::StoryExportJob(std::shared_ptr<StoryFrameInputs> inputs, SocialFormat format, int frames,
                               QString outputPath, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_format(format)
    , m_frames(frames)
    , m_path(std::move(outputPath))
{
}

StoryExportJob::~StoryExportJob()
{
    cancel();
    if (m_thread.joinable())
        m_thread.join();
}

void StoryExportJob::start()
{
    m_thread = std::thread([this] { run(); });
}

void StoryExportJob::cancel()
{
    m_cancelled = true;
}

void StoryExportJob::run()
{
    const QSize size = pixelSize(m_format);
    QString error;
    StoryVideoWriter writer;
    bool ok = m_frames > 0 && writer.open(m_path, size.width(), size.height(), &error);
    if (m_frames <= 0)
        error = QStringLiteral("a story needs at least one frame");

    // Rendered frames wait here for the encoder; a few at most.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<int, QImage>> ready;
    bool stop = false;
    double renderMs = 0;
    std::thread renderer;
    if (ok) {
        renderer = std::thread([&] {
            QElapsedTimer timer;
            for (int i = 0; i < m_frames; ++i) {
                {
                    std::unique_lock lock(mutex);
                    wake.wait(lock, [&] { return stop || ready.size() < 4; });
                    if (stop)
                        return;
                }
                timer.start();
                AnimatedStoryCanvasView view = m_inputs->snapshot();
                view.config.format = m_format;
                view.progress = double(i) / double(m_frames);
                QImage frame = view.render();
                renderMs += double(timer.nsecsElapsed()) / 1e6;
                std::lock_guard lock(mutex);
                ready.emplace_back(i, std::move(frame));
                wake.notify_all();
            }
        });
    }
    for (int i = 0; ok && i < m_frames; ++i) {
        std::pair<int, QImage> next;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return !ready.empty() || m_cancelled; });
            if (m_cancelled) {
                ok = false;
                error = QStringLiteral("cancelled");
                break;
            }
            next = std::move(ready.front());
            ready.pop_front();
            wake.notify_all();
        }
        ok = writer.writeFrame(next.second, next.first, &error);
        Q_EMIT progress(i + 1, m_frames);
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
        wake.notify_all();
    }
    if (renderer.joinable())
        renderer.join();
    if (ok)
        ok = writer.finish(&error);
    if (m_frames > 0) {
        m_timing = {renderMs / m_frames, writer.conversionMs() / m_frames, writer.encodingMs() / m_frames};
    }
    if (!ok)
        QFile::remove(m_path);
    Q_EMIT finished(ok, ok ? QString() : error);
}

} // namespace jukora::media
