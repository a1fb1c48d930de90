#include "StoryExport.h"

#include "StoryVideo.h"

#include "model/LocalizedString.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QStorageInfo>
#include <QUuid>

#include <condition_variable>
#include <map>
#include <vector>
#include <mutex>

#include <sched.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace jukora::media {

namespace {

// The cores this process may run on (its affinity), at least one.
int availableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

// An export's frames, planes and encoder buffers were freed by the workers
// that made them, into their own allocator arenas, and glibc keeps freed pages
// of those arenas resident; handing them back leaves the process as large as
// it was before the export, however long the evening goes on.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// The encoder allocates its frame buffers itself on the exporting thread. glibc
// raises its mmap threshold each time a mapped block is freed, so after the
// first export those buffers come from the thread's arena, whose top (huge
// pages, which x264 asks for) malloc_trim does not give back: a second export
// in a row could leave 20–35 MB behind. A fixed threshold keeps every block
// of a megabyte or more a mapping of its own, returned when it is freed. Set
// once, before the first export; it holds for the whole process.
void keepLargeBlocksMapped()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 1024 * 1024); });
#endif
}

QString temporaryVideoPath(const QString &folder, const char *prefix)
{
    return QDir(folder).filePath(QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                 + QStringLiteral(".mp4"));
}

} // namespace

StoryExportJob::StoryExportJob(std::shared_ptr<StoryFrameInputs> inputs, SocialFormat format, int frames,
                               QString temporaryFolder, std::optional<StoryMusic> music, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_format(format)
    , m_frames(frames)
    , m_folder(temporaryFolder)
    , m_silentPath(temporaryVideoPath(temporaryFolder, "jk-anim-"))
    , m_finalPath(music ? temporaryVideoPath(temporaryFolder, "jk-final-") : QString())
    , m_music(std::move(music))
    , m_workers(std::clamp(availableCores(), 1, 4))
    , m_fullBelow(kStoryFolderFullBytes)
{
}

StoryExportJob::~StoryExportJob()
{
    cancel();
    if (m_thread.joinable())
        m_thread.join();
    removeOwnedFiles(QString()); // the finished video too, unless it was taken
}

void StoryExportJob::start()
{
    m_thread = std::thread([this] { run(); });
}

void StoryExportJob::cancel()
{
    m_cancelled = true;
}

void StoryExportJob::setRenderWorkers(int workers)
{
    m_workers = std::clamp(workers, 1, 4);
}

QString StoryExportJob::takeVideo()
{
    const QString video = std::exchange(m_result, QString());
    // From here on the file is the caller's.
    for (QString *owned : {&m_silentPath, &m_finalPath}) {
        if (*owned == video)
            owned->clear();
    }
    return video;
}

void StoryExportJob::removeOwnedFiles(const QString &keep)
{
    for (const QString &path : {m_silentPath, m_finalPath}) {
        if (!path.isEmpty() && path != keep)
            QFile::remove(path);
    }
}

void StoryExportJob::run()
{
    QString error;
    bool ok = encode(m_silentPath, &error);
    if (ok && m_music) {
        Q_EMIT mixing();
        QString mixError;
        if (mixStoryAudio(m_silentPath, m_music->path, m_music->startSeconds, m_finalPath, &mixError, &m_cancelled)) {
            m_result = m_finalPath;
        } else if (m_cancelled) {
            ok = false;
            error = QStringLiteral("cancelled");
        } else {
            // The silent video is still good: it is offered rather than nothing.
            m_musicError = mixError.isEmpty() ? QStringLiteral("mixing failed") : mixError;
            m_result = m_silentPath;
        }
    } else if (ok) {
        m_result = m_silentPath;
    }
    if (!ok) {
        m_result.clear();
        // Before the files go: a full folder has its room back afterwards.
        const QStorageInfo storage(m_folder);
        m_outOfSpace = !m_cancelled && storage.isValid() && storage.bytesAvailable() >= 0
                       && storage.bytesAvailable() < m_fullBelow;
    }
    removeOwnedFiles(m_result);
    Q_EMIT finished(ok, ok ? QString() : error);
}

bool StoryExportJob::encode(const QString &path, QString *error)
{
    if (m_frames <= 0) {
        *error = QStringLiteral("a story needs at least one frame");
        return false;
    }
    const QSize size = pixelSize(m_format);
    StoryVideoWriter writer;
    if (!writer.open(path, size.width(), size.height(), error))
        return false;

    // Workers claim frames in order and hand them back converted; the encoder
    // takes them in order. A worker runs at most `window` frames ahead of the
    // encoder, so only a few pictures wait at any time.
    const int window = m_workers;
    std::mutex mutex;
    std::condition_variable wake;
    std::map<int, StoryVideoPicture> ready;
    // Pictures the encoder is done with, handed back to the workers: a fresh
    // picture of this size would be mapped and cleared by the system anew.
    std::vector<StoryVideoPicture> spare;
    int nextToRender = 0;
    int nextToEncode = 0;
    bool stop = false;
    QString workerError;
    double renderMs = 0;
    double convertMs = 0;

    // One backdrop for every worker.
    const auto backdrop = std::make_shared<StoryBackdrop>();
    const auto work = [&] {
        StoryVideoConverter converter;
        StoryFrameRenderer renderer(backdrop);
        QImage image;
        StoryVideoPicture picture;
        double myRenderMs = 0;
        QElapsedTimer timer;
        for (;;) {
            int i = 0;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stop || nextToRender >= m_frames || nextToRender < nextToEncode + window; });
                if (stop || nextToRender >= m_frames)
                    break;
                i = nextToRender++;
                if (!spare.empty()) {
                    picture = std::move(spare.back());
                    spare.pop_back();
                }
            }
            timer.start();
            AnimatedStoryCanvasView view = m_inputs->snapshot();
            view.config.format = m_format;
            view.progress = double(i) / double(m_frames);
            renderer.render(view, image);
            myRenderMs += double(timer.nsecsElapsed()) / 1e6;
            QString convertError;
            const bool converted = converter.convert(image, picture, &convertError);
            std::lock_guard lock(mutex);
            if (!converted) {
                workerError = convertError;
                stop = true;
            } else {
                ready.emplace(i, std::move(picture));
            }
            wake.notify_all();
        }
        std::lock_guard lock(mutex);
        renderMs += myRenderMs;
        convertMs += converter.milliseconds();
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < m_workers; ++w)
        workers.emplace_back(work);

    bool ok = true;
    for (int i = 0; ok && i < m_frames; ++i) {
        StoryVideoPicture picture;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return ready.count(i) > 0 || stop || m_cancelled; });
            if (m_cancelled) {
                *error = QStringLiteral("cancelled");
                ok = false;
                break;
            }
            if (ready.count(i) == 0) {
                *error = workerError;
                ok = false;
                break;
            }
            picture = std::move(ready.at(i));
            ready.erase(i);
            nextToEncode = i + 1;
            wake.notify_all();
        }
        ok = writer.writePicture(picture, i, error);
        {
            std::lock_guard lock(mutex);
            spare.push_back(std::move(picture));
        }
        Q_EMIT progress(i + 1, m_frames);
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
        wake.notify_all();
    }
    for (std::thread &worker : workers)
        worker.join();
    if (ok)
        ok = writer.finish(error);
    m_timing = {renderMs / m_frames, convertMs / m_frames, writer.encodingMs() / m_frames};
    return ok;
}

QString storyExportFailureText(const QString &error, bool outOfSpace, const QString &temporaryFolder)
{
    const QString reason
        = outOfSpace
              ? localizedString(QStringLiteral("anim_export_no_space")).arg(QDir::toNativeSeparators(temporaryFolder))
              : localizedString(QStringLiteral("save_reason_other")).arg(error);
    return localizedString(QStringLiteral("anim_export_failed")).arg(reason);
}

StoryExports::StoryExports(QObject *parent)
    : QObject(parent)
{
}

StoryExports::~StoryExports()
{
    m_job.reset(); // stops the export and removes its temporary files
    discardVideo();
}

StoryExports &StoryExports::shared()
{
    static QPointer<StoryExports> instance;
    if (!instance)
        instance = new StoryExports(QCoreApplication::instance());
    return *instance;
}

bool StoryExports::start(std::shared_ptr<StoryFrameInputs> inputs, SocialFormat format, int frames,
                         const QString &temporaryFolder, std::optional<StoryMusic> music)
{
    if (m_running)
        return false;
    keepLargeBlocksMapped();
    // A video that waits stays until this export has made its successor: a
    // cancel or a failure leaves the DJ the one there was.
    m_outcome.clear();
    m_cancelRequested = false;
    m_running = true;
    m_progress = 0;
    m_inputs = inputs;
    m_job = std::make_unique<StoryExportJob>(std::move(inputs), format, frames, temporaryFolder, std::move(music));
    connect(m_job.get(), &StoryExportJob::progress, this, [this](int done, int total) {
        m_progress = double(done) / double(total);
        Q_EMIT progressChanged();
    });
    connect(m_job.get(), &StoryExportJob::finished, this, &StoryExports::onFinished);
    Q_EMIT progressChanged();
    m_job->start();
    return true;
}

void StoryExports::cancel()
{
    if (!m_running || !m_job)
        return;
    m_cancelRequested = true;
    m_job->cancel();
}

void StoryExports::onFinished(bool ok, const QString &error)
{
    if (!ok) {
        // A cancel the DJ asked for needs no message.
        m_outcome = m_cancelRequested ? QString()
                                      : storyExportFailureText(error, m_job->ranOutOfSpace(), m_job->temporaryFolder());
    } else {
        // The new video replaces the one that waited.
        if (!m_finishedPath.isEmpty())
            QFile::remove(m_finishedPath);
        m_finishedPath = m_job->takeVideo();
        m_videoInputs = m_inputs;
        m_saveOffered = false;
        if (!m_job->musicError().isEmpty())
            m_outcome = localizedString(QStringLiteral("anim_music_failed")).arg(m_job->musicError());
    }
    m_running = false;
    m_inputs.reset();
    releaseFreedMemory();
    Q_EMIT finishedVideoChanged();
    Q_EMIT ended();
}

std::shared_ptr<StoryFrameInputs> StoryExports::inputs() const
{
    if (m_running)
        return m_inputs;
    return m_finishedPath.isEmpty() ? nullptr : m_videoInputs;
}

void StoryExports::releaseVideo()
{
    if (m_finishedPath.isEmpty())
        return;
    m_finishedPath.clear();
    m_videoInputs.reset();
    Q_EMIT finishedVideoChanged();
}

void StoryExports::discardVideo()
{
    if (m_finishedPath.isEmpty())
        return;
    QFile::remove(m_finishedPath);
    releaseVideo();
}

bool StoryExports::takeSaveOffer()
{
    if (m_finishedPath.isEmpty() || m_saveOffered)
        return false;
    m_saveOffered = true;
    return true;
}

void StoryExports::clearOutcome()
{
    m_outcome.clear();
}

} // namespace jukora::media

#include "moc_StoryExport.cpp"
