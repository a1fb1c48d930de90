#pragma once

// The story video's file work on FFmpeg's libraries: writing frames as H.264
// into an MP4, laying a music excerpt under a finished video, reading a music
// file's length and waveform. Every call checks every return code and reports
// a failure as text; nothing here touches the screen.

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct AVFrame;

namespace jukora::media {

// One frame converted for the encoder: YUV 4:2:0, BT.709, studio range.
class StoryVideoPicture {
public:
    StoryVideoPicture();
    ~StoryVideoPicture();
    StoryVideoPicture(StoryVideoPicture &&other) noexcept;
    StoryVideoPicture &operator=(StoryVideoPicture &&other) noexcept;
    StoryVideoPicture(const StoryVideoPicture &) = delete;
    StoryVideoPicture &operator=(const StoryVideoPicture &) = delete;

private:
    friend class StoryVideoConverter;
    friend class StoryVideoWriter;
    AVFrame *m_frame = nullptr;
};

// One BGRA picture (QImage's 32-bit formats, alpha ignored) as YUV 4:2:0,
// BT.709, studio range: a luma value per pixel, and per 2 × 2 block (cut at an
// odd edge) the chroma of its mean colour. Rounds to the nearest value.
void bgraToYuv420(const uint8_t *bgra, int stride, int width, int height, uint8_t *const planes[3],
                  const int planeStrides[3]);

// Converts BGRA frames (QImage's 32-bit formats) for the encoder. One
// converter serves one thread; several may run side by side.
class StoryVideoConverter {
public:
    StoryVideoConverter();
    ~StoryVideoConverter();
    StoryVideoConverter(const StoryVideoConverter &) = delete;
    StoryVideoConverter &operator=(const StoryVideoConverter &) = delete;

    bool convert(const QImage &frame, StoryVideoPicture &picture, QString *error);
    // Time spent converting, in milliseconds.
    double milliseconds() const { return m_ms; }

private:
    double m_ms = 0;
};

// H.264 in MP4 at 30 frames per second, 8 Mbit/s on average, BT.709 YUV 4:2:0.
class StoryVideoWriter {
public:
    static constexpr int kFrameRate = 30;
    static constexpr qint64 kBitRate = 8'000'000;
    // Slice threads of the H.264 encoder, whatever the number of cores.
    static constexpr int kEncoderThreads = 4;

    StoryVideoWriter();
    ~StoryVideoWriter();
    StoryVideoWriter(const StoryVideoWriter &) = delete;
    StoryVideoWriter &operator=(const StoryVideoWriter &) = delete;

    bool open(const QString &path, int width, int height, QString *error);
    // Hands one converted frame to the encoder with the presentation time
    // `index` / 30 s.
    bool writePicture(StoryVideoPicture &picture, qint64 index, QString *error);
    // Converts one BGRA frame, then writes it.
    bool writeFrame(const QImage &frame, qint64 index, QString *error);
    // Flushes the encoder and closes the file.
    bool finish(QString *error);

    // For the benchmark: time spent converting (in writeFrame) and encoding, in milliseconds.
    double conversionMs() const;
    double encodingMs() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The music excerpt's start: `start` held within 0…max(0, track − duration).
double excerptStart(double start, double trackDuration, double storyDuration);

// Copies the video's H.264 packets unchanged and adds the music from
// `startSeconds`, decoded and resampled to 48 kHz stereo and encoded as AAC,
// cut at the video's length (a shorter track gives the audio there is).
// `cancel`, when given, stops the mix early (a failure with the text "cancelled").
bool mixStoryAudio(const QString &videoPath, const QString &musicPath, double startSeconds, const QString &outputPath,
                   QString *error, const std::atomic<bool> *cancel = nullptr);

// How decoded music is handed over: float planes (one per channel) or signed
// 16-bit samples interleaved in one plane.
enum class ExcerptSamples { floatPlanar, int16Interleaved };
using ExcerptSink = std::function<bool(uint8_t *const *planes, int samples)>;
// Decodes a music file's best audio track from `startSeconds`, resampled to
// `rate` and `channels`, and hands the samples to `take` in order until it
// returns false or the track ends. The mix and the listening preview both
// read music through here.
bool decodeMusicExcerpt(const QString &path, double startSeconds, int rate, int channels, ExcerptSamples kind,
                        const ExcerptSink &take, QString *error);

// The length of a media file in seconds; nothing when it is unknown, not
// finite or not positive, or the file does not open.
std::optional<double> mediaDuration(const QString &path);

// Folds a stream of magnitudes into a fixed number of peaks without holding
// the stream: it keeps at most 2 × kBlocks block peaks, and when they are
// full, neighbours merge and the block length doubles. A three-hour track
// thus needs a few kilobytes instead of every sample.
class WaveformPeaks {
public:
    static constexpr int kBlocks = 2048;

    void add(float magnitude);
    // The peaks of `buckets` equal slices of everything added, scaled so that
    // the loudest is 1; with fewer blocks than buckets, one block per bucket
    // and zeros after them. Empty when nothing was added.
    QList<float> buckets(int buckets = 150) const;

private:
    std::vector<float> m_blocks;
    qint64 m_blockLength = 1;
    qint64 m_inBlock = 0;
    float m_blockPeak = 0;
};

// The waveform of the file's first audio track at display resolution:
// `buckets` peaks of |s| / 32768 over the track decoded to 16-bit mono at
// 11,025 Hz, the loudest scaled to 1. Decoded as a stream: no more than one
// decoded frame is held at a time. Empty when the file has no readable audio.
QList<float> decodeWaveform(const QString &path, int buckets = 150);

// Folds magnitudes into `buckets` peaks scaled so that the loudest is 1:
// bucket size max(n / buckets, 1); what lies beyond buckets × size is left out.
QList<float> waveformBuckets(const QList<float> &magnitudes, int buckets = 150);

// "m:ss": whole seconds, negatives as 0, minutes unbounded.
QString formatTime(double seconds);

// Moves `source` over `target`: first to a temporary name beside the target
// (a second link, or a copy when the two lie on different file systems), then
// renamed over it, so a failure leaves an existing target untouched and the
// source where it was. The source is removed after a successful move; `error`
// gets the reason of a failure.
bool moveFileIntoPlace(const QString &source, const QString &target, QString *error);

} // namespace jukora::media
