/*
 * Plays a music excerpt on the default sound output. play() first stops the previous sound and
 * fixes a 16-bit format, then a worker thread decodes the whole excerpt into one byte array; the
 * watcher's finished handler, in the player's own thread, puts it in m_buffer and starts a sink
 * reading from there. The generation number ties the two halves together: stop() raises it, so a
 * result that arrives for an older number is dropped.
 */
#include "StoryPreviewPlayer.h"

#include "StoryVideo.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QFutureWatcher>
#include <QMediaDevices>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace jukora::media {

AudioSinkPreviewPlayer::AudioSinkPreviewPlayer(QObject *parent)
    : QObject(parent)
{
}

AudioSinkPreviewPlayer::~AudioSinkPreviewPlayer()
{
    // The sink reads from m_buffer, which is destroyed before it as the later member, so the sink
    // has to go first.
    stop();
}

bool AudioSinkPreviewPlayer::play(const QString &path, double startSeconds, double seconds)
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format = device.preferredFormat();
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format) || format.sampleRate() <= 0 || format.channelCount() <= 0)
        return false;

    // Taken after stop() has raised the number, so it stays valid until the next stop() or play().
    const quint64 generation = m_generation;
    auto *watcher = new QFutureWatcher<QByteArray>(this);
    connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [this, watcher, generation, device, format] {
        watcher->deleteLater();
        if (generation != m_generation)
            return; // stopped or replaced while the excerpt was read
        const QByteArray pcm = watcher->result();
        if (pcm.isEmpty())
            return;
        // QBuffer takes new data only while it is closed.
        m_buffer.close();
        m_buffer.setData(pcm);
        m_buffer.open(QIODevice::ReadOnly);
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_sink->start(&m_buffer);
    });
    const int rate = format.sampleRate();
    const int channels = format.channelCount();
    // The worker captures plain copies and nothing of the player, so it may run on after the
    // player is gone.
    watcher->setFuture(QtConcurrent::run([path, startSeconds, seconds, rate, channels] {
        const qsizetype frameBytes = qsizetype(channels) * 2;
        // The size in bytes at two bytes per sample: 15 seconds of stereo at 48000 are 720000 × 4
        // = 2880000.
        const qsizetype limit = qsizetype(std::llround(std::max(seconds, 0.0) * rate)) * frameBytes;
        QByteArray pcm;
        pcm.reserve(limit);
        decodeMusicExcerpt(
            path, std::max(startSeconds, 0.0), rate, channels, ExcerptSamples::int16Interleaved,
            [&](uint8_t *const *planes, int samples) {
                // The last block is cut to what still fits, and reaching the limit ends the
                // decoding early.
                const qsizetype bytes = std::min(qsizetype(samples) * frameBytes, limit - pcm.size());
                pcm.append(reinterpret_cast<const char *>(planes[0]), bytes);
                return pcm.size() < limit;
            },
            nullptr);
        return pcm;
    }));
    return true;
}

void AudioSinkPreviewPlayer::stop()
{
    ++m_generation;
    if (m_sink) {
        m_sink->stop();
        m_sink.reset();
    }
    m_buffer.close();
}

} // namespace jukora::media

#include "moc_StoryPreviewPlayer.cpp"
