/*
 * Encodes story pictures into an H.264 MP4, lays decoded music under it as AAC, and reads
 * durations and waveform peaks from media files. A picture goes through StoryVideoConverter into a
 * YUV frame, through writePicture() into the encoder, and through drainEncoder() into the file;
 * the writer needs open() first, then pictures with rising indexes, then finish() once. On the
 * sound side AudioSource decodes and Resampler converts, and decodeMusicExcerpt() hands the
 * trimmed samples to a sink, which the mix fills an AAC encoder from. Failures return false or an
 * empty value, with a text in the error pointer where one is given. Small owner structs release
 * the libav objects on each early return.
 */
#include "StoryVideo.h"

#include "MappedMemory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace jukora::media {

namespace {

QString avText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

// True means failure. libav reports errors as negative numbers, so a useful result such as a
// stream index or a sample count passes as success.
bool avFailed(int code, const char *what, QString *error)
{
    if (code >= 0)
        return false;
    if (error)
        *error = QStringLiteral("%1: %2").arg(QString::fromLatin1(what), avText(code));
    return true;
}

// Returns false so that a caller can set the text and leave in one statement.
bool storyFail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Owns an opened input. Closing accepts a null context, so a file that failed to open needs no
// special case.
struct InputFile {
    AVFormatContext *format = nullptr;
    ~InputFile() { avformat_close_input(&format); }
    bool open(const QString &path, QString *error)
    {
        const QByteArray name = QFile::encodeName(path);
        if (avFailed(avformat_open_input(&format, name.constData(), nullptr, nullptr), "opening the file", error))
            return false;
        // Reads ahead into the file to fill in stream parameters that the container's header
        // leaves out.
        return !avFailed(avformat_find_stream_info(format, nullptr), "reading the file's streams", error);
    }
};

} // namespace

// The owners the writer's private part holds, outside the anonymous
// namespace: that part belongs to a class with linkage.
namespace storyvideo {

// Owns the MP4 being written. The destructor closes a file that an early return left open but does
// not delete it; after a normal end avio_closep() has already cleared pb, so it is not closed
// twice.
struct OutputFile {
    AVFormatContext *format = nullptr;
    bool headerWritten = false;
    ~OutputFile()
    {
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
    bool open(const QString &path, QString *error)
    {
        const QByteArray name = QFile::encodeName(path);
        // The container is named outright, so the file name's ending does not decide it.
        if (avFailed(avformat_alloc_output_context2(&format, nullptr, "mp4", name.constData()), "preparing the MP4", error))
            return false;
        return !avFailed(avio_open(&format->pb, name.constData(), AVIO_FLAG_WRITE), "opening the file for writing", error);
    }
};

struct CodecContext {
    AVCodecContext *ctx = nullptr;
    ~CodecContext() { avcodec_free_context(&ctx); }
};

} // namespace storyvideo

using storyvideo::CodecContext;
using storyvideo::OutputFile;

namespace {

struct Packet {
    AVPacket *p = av_packet_alloc();
    ~Packet() { av_packet_free(&p); }
};

struct Frame {
    AVFrame *f = av_frame_alloc();
    ~Frame() { av_frame_free(&f); }
};

// Sends the encoder's finished packets to the file.
bool drainEncoder(AVCodecContext *encoder, AVFormatContext *file, AVStream *stream, QString *error)
{
    Packet packet;
    for (;;) {
        const int r = avcodec_receive_packet(encoder, packet.p);
        // Both are normal ends: the encoder wants another frame first, or it was flushed and has
        // given its last packet.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (avFailed(r, "encoding", error))
            return false;
        // The encoder counts in its own time base, while the muxer may have chosen another for the
        // stream when the header was written. From 1/30 to 1/15360, for example, time 3 becomes
        // 1536.
        av_packet_rescale_ts(packet.p, encoder->time_base, stream->time_base);
        packet.p->stream_index = stream->index;
        // The call takes over the packet's data and leaves the packet blank, so the next round can
        // reuse it without a release.
        if (avFailed(av_interleaved_write_frame(file, packet.p), "writing the file", error))
            return false;
    }
}

// The story's pictures are BT.709 in studio range, for frames and encoder alike.
template<typename Described>
void describeStoryColors(Described *d)
{
    // Frame and encoder context name these fields alike, hence one template. The tags have to
    // agree with the coefficients used in bgraToYuv420(), or players show shifted colours.
    d->color_primaries = AVCOL_PRI_BT709;
    d->color_trc = AVCOL_TRC_BT709;
    d->colorspace = AVCOL_SPC_BT709;
    d->color_range = AVCOL_RANGE_MPEG;
}

} // namespace

StoryVideoPicture::StoryVideoPicture() = default;

StoryVideoPicture::~StoryVideoPicture()
{
    av_frame_free(&m_frame);
}

// The source is left without a frame. It remains usable: convert() allocates a new frame for an
// empty picture.
StoryVideoPicture::StoryVideoPicture(StoryVideoPicture &&other) noexcept
    : m_frame(std::exchange(other.m_frame, nullptr))
{
}

StoryVideoPicture &StoryVideoPicture::operator=(StoryVideoPicture &&other) noexcept
{
    // Without this test a move onto itself would free the frame it is meant to keep.
    if (this != &other) {
        av_frame_free(&m_frame);
        m_frame = std::exchange(other.m_frame, nullptr);
    }
    return *this;
}

namespace {

// BT.709 in 16-bit fixed point, scaled to studio range (luma 16…235, chroma 16…240).
constexpr int kYr = 11966, kYg = 40254, kYb = 4064;
// The factors of each chroma channel add up to about zero (-1 here, 0 for the next), so any grey
// comes out as 128.
constexpr int kUr = -6596, kUg = -22189, kUb = 28784;
constexpr int kVr = 28784, kVg = -26145, kVb = -2639;

// The two row loops are plain loops over whole pixels, written for the
// compiler's vector code; GCC makes that only with its full loop optimisation.
#if defined(__GNUC__) && !defined(__clang__)
#define STORY_VECTOR_LOOPS __attribute__((optimize("O3")))
#else
#define STORY_VECTOR_LOOPS
#endif

// The luma of one row.
STORY_VECTOR_LOOPS void lumaRow(const uint32_t *__restrict pixels, int width, uint8_t *__restrict luma)
{
    for (int x = 0; x < width; ++x) {
        // A pixel is read as one 32-bit word, 0xAARRGGBB; the alpha byte is not used.
        const uint32_t p = pixels[x];
        const int r = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), b = int(p & 0xff);
        // 16 << 16 is the studio black level and 1 << 15 rounds to nearest. Black gives 16; white
        // gives (56284 × 255 + 1081344) >> 16 = 235.
        luma[x] = uint8_t((kYr * r + kYg * g + kYb * b + (16 << 16) + (1 << 15)) >> 16);
    }
}

// The chroma of one row of 2 × 2 blocks from two picture rows (the same row
// twice at an odd bottom edge).
STORY_VECTOR_LOOPS void chromaRow(const uint32_t *upper, const uint32_t *lower, int width, uint8_t *__restrict u,
                                  uint8_t *__restrict v)
{
    const int pairs = width / 2;
    for (int x = 0; x < pairs; ++x) {
        const uint32_t a = upper[2 * x], b = upper[2 * x + 1], c = lower[2 * x], d = lower[2 * x + 1];
        // The channels are summed over the four pixels and not averaged; the two extra bits are
        // taken off by the shift of 18 below.
        const int r = int((a >> 16) & 0xff) + int((b >> 16) & 0xff) + int((c >> 16) & 0xff) + int((d >> 16) & 0xff);
        const int g = int((a >> 8) & 0xff) + int((b >> 8) & 0xff) + int((c >> 8) & 0xff) + int((d >> 8) & 0xff);
        const int bl = int(a & 0xff) + int(b & 0xff) + int(c & 0xff) + int(d & 0xff);
        // Pure blue has a sum of 1020, and 28784 × 1020 is just under 112 << 18, which with the
        // offset of 128 and the rounding gives 240, the top of the range.
        u[x] = uint8_t((kUr * r + kUg * g + kUb * bl + (128 << 18) + (1 << 17)) >> 18);
        v[x] = uint8_t((kVr * r + kVg * g + kVb * bl + (128 << 18) + (1 << 17)) >> 18);
    }
    // At width 5 the loop above covers columns 0 to 3, and column 4 fills the chroma sample at
    // index 2. Doubling keeps the sum at four pixels' weight, so the same shift applies.
    if (width % 2) {   // the last column alone: its two pixels count twice
        const uint32_t a = upper[width - 1], c = lower[width - 1];
        const int r = 2 * (int((a >> 16) & 0xff) + int((c >> 16) & 0xff));
        const int g = 2 * (int((a >> 8) & 0xff) + int((c >> 8) & 0xff));
        const int bl = 2 * (int(a & 0xff) + int(c & 0xff));
        u[pairs] = uint8_t((kUr * r + kUg * g + kUb * bl + (128 << 18) + (1 << 17)) >> 18);
        v[pairs] = uint8_t((kVr * r + kVg * g + kVb * bl + (128 << 18) + (1 << 17)) >> 18);
    }
}

} // namespace

// Walks the picture two rows at a time, since one chroma row serves two luma rows. At an odd
// height the last row stands in for its missing neighbour: height 5 ends at y = 4 with chroma row
// 2, so the chroma planes need (height + 1) / 2 rows.
void bgraToYuv420(const uint8_t *bgra, int stride, int width, int height, uint8_t *const planes[3],
                  const int planeStrides[3])
{
    for (int y = 0; y < height; y += 2) {
        const auto *upper = reinterpret_cast<const uint32_t *>(bgra + qsizetype(y) * stride);
        const auto *lower = y + 1 < height ? reinterpret_cast<const uint32_t *>(bgra + qsizetype(y + 1) * stride) : upper;
        lumaRow(upper, width, planes[0] + qsizetype(y) * planeStrides[0]);
        // At an odd bottom edge there is no second luma row, and writing one would run past the
        // plane.
        if (y + 1 < height)
            lumaRow(lower, width, planes[0] + qsizetype(y + 1) * planeStrides[0]);
        chromaRow(upper, lower, width, planes[1] + qsizetype(y / 2) * planeStrides[1],
                  planes[2] + qsizetype(y / 2) * planeStrides[2]);
    }
}

namespace {

// The release callback of av_buffer_create(). The mapping's size travels in the opaque pointer
// itself, so nothing extra has to be allocated or freed for it.
void unmapPlanes(void *bytes, uint8_t *pages)
{
    unmapPages(pages, reinterpret_cast<uintptr_t>(bytes));
}

// The three planes of a picture in one mapping of their own (see
// MappedMemory.h), each row 64-byte aligned and the encoder's read-ahead
// padding after the last, as av_frame_get_buffer() lays them out.
bool mapPlanes(AVFrame *f)
{
    // Rounded up, as bgraToYuv420() writes a chroma row for an odd last row too.
    const int chromaHeight = (f->height + 1) / 2;
    f->linesize[0] = FFALIGN(f->width, 64);
    f->linesize[1] = f->linesize[2] = FFALIGN((f->width + 1) / 2, 64);
    // At 1080 × 1920 the rows take 1088 and 576 bytes, so luma is 2088960 bytes and each chroma
    // plane 552960, 3194880 together before the padding.
    const size_t luma = size_t(f->linesize[0]) * size_t(f->height);
    const size_t chroma = size_t(f->linesize[1]) * size_t(chromaHeight);
    const size_t bytes = luma + 2 * chroma + AV_INPUT_BUFFER_PADDING_SIZE;
    void *pages = mapPages(bytes);
    if (!pages)
        return false;
    // From here the buffer reference owns the mapping, and the last holder to let go of it, which
    // may be the encoder, unmaps it.
    f->buf[0] = av_buffer_create(static_cast<uint8_t *>(pages), bytes, unmapPlanes, reinterpret_cast<void *>(bytes), 0);
    if (!f->buf[0]) {
        // A failed av_buffer_create() has not taken the pages over, so they are returned by hand.
        unmapPages(pages, bytes);
        return false;
    }
    f->data[0] = f->buf[0]->data;
    f->data[1] = f->data[0] + luma;
    f->data[2] = f->data[1] + chroma;
    return true;
}

} // namespace

StoryVideoConverter::StoryVideoConverter() = default;

StoryVideoConverter::~StoryVideoConverter() = default;

// Converts into the frame the picture already holds when its size fits, and allocates one
// otherwise. A failed allocation leaves the picture empty, ready for another attempt.
bool StoryVideoConverter::convert(const QImage &frame, StoryVideoPicture &picture, QString *error)
{
    // These formats share the pixel layout that the row loops read; another format would be taken
    // apart wrongly.
    if (frame.format() != QImage::Format_ARGB32_Premultiplied && frame.format() != QImage::Format_ARGB32
        && frame.format() != QImage::Format_RGB32)
        return storyFail(error, QStringLiteral("a frame of the wrong kind"));
    QElapsedTimer timer;
    timer.start();
    const int width = frame.width();
    const int height = frame.height();
    // A reference to the picture's own pointer, so freeing or allocating through it updates the
    // picture.
    AVFrame *&f = picture.m_frame;
    if (f && (f->width != width || f->height != height))
        av_frame_free(&f);
    // A new frame has no other holder. A reused one may still be referenced by the encoder;
    // av_frame_make_writable() then gives it a buffer of its own, so that the drawing below cannot
    // change a picture still being encoded.
    if (!f) {
        f = av_frame_alloc();
        if (!f)
            return storyFail(error, QStringLiteral("out of memory preparing a video frame"));
        f->format = AV_PIX_FMT_YUV420P;
        f->width = width;
        f->height = height;
        // Set at allocation only; the tags stay with the frame when it is reused.
        describeStoryColors(f);
        if (!mapPlanes(f)) {
            av_frame_free(&f);
            return storyFail(error, QStringLiteral("out of memory preparing a video frame"));
        }
    } else if (avFailed(av_frame_make_writable(f), "preparing a video frame", error)) {
        return false;
    }
    bgraToYuv420(frame.constBits(), int(frame.bytesPerLine()), width, height, f->data, f->linesize);
    m_ms += double(timer.nsecsElapsed()) / 1e6;
    return true;
}

struct StoryVideoWriter::Private {
    // First, so that it outlasts the encoder and its buffers.
    SmallPagesScope smallPages;
    OutputFile file;
    CodecContext encoder;
    AVStream *stream = nullptr;
    // Used by writeFrame() alone. A caller of writePicture() brings pictures converted elsewhere,
    // and that time is not part of conversionMs().
    StoryVideoConverter converter;
    StoryVideoPicture picture;
    int width = 0;
    int height = 0;
    bool finished = false;
    double encodeMs = 0;
};

StoryVideoWriter::StoryVideoWriter()
    : d(std::make_unique<Private>())
{
}

StoryVideoWriter::~StoryVideoWriter() = default;

double StoryVideoWriter::conversionMs() const { return d->converter.milliseconds(); }
double StoryVideoWriter::encodingMs() const { return d->encodeMs; }

// Sets up file, stream and encoder, and writes the header last, because the header describes the
// opened encoder. After a failure the parts made so far stay with the writer until it is
// destroyed.
bool StoryVideoWriter::open(const QString &path, int width, int height, QString *error)
{
    d->width = width;
    d->height = height;
    if (!d->file.open(path, error))
        return false;
    // Asked for by name because the options below are libx264's own.
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return storyFail(error, QStringLiteral("the H.264 encoder (libx264) is not available"));
    d->stream = avformat_new_stream(d->file.format, nullptr);
    d->encoder.ctx = avcodec_alloc_context3(codec);
    if (!d->stream || !d->encoder.ctx)
        return storyFail(error, QStringLiteral("out of memory preparing the video"));
    AVCodecContext *c = d->encoder.ctx;
    c->width = width;
    c->height = height;
    // One tick is one frame, so a picture's index serves directly as its timestamp.
    c->time_base = AVRational {1, kFrameRate};
    c->framerate = AVRational {kFrameRate, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->bit_rate = kBitRate;
    describeStoryColors(c);
    // MP4 keeps the codec's parameter sets in the file's header, so the encoder has to deliver
    // them up front instead of inside the stream.
    if (d->file.format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *options = nullptr;
    // The story's flat colours and sharp text lose nothing visible to the
    // quicker analysis at this rate, and the encoder keeps up with rendering.
    av_dict_set(&options, "preset", "superfast", 0);
    // Memory: each of x264's frame threads (1.5 per core by default) holds
    // whole frames with their sub-pixel planes, about 12 MB each at
    // 1080 × 1920, and B-frames and the threads' lookahead hold more. Slice
    // threads work on one frame together, so a fixed number of them keeps
    // the encoder's share small on any machine at about the same speed.
    c->thread_count = kEncoderThreads;
    c->max_b_frames = 0;
    av_dict_set(&options, "x264-params", "sliced-threads=1:sync-lookahead=0", 0);
    const int opened = avcodec_open2(c, codec, &options);
    // avcodec_open2() leaves the options it did not use in the dictionary, so it is freed after
    // success and failure alike.
    av_dict_free(&options);
    if (avFailed(opened, "starting the H.264 encoder", error))
        return false;
    // Only after the encoder is open, since opening it fills in the parameter sets that are copied
    // here.
    if (avFailed(avcodec_parameters_from_context(d->stream->codecpar, c), "describing the video", error))
        return false;
    // A wish, which the muxer may replace while writing the header; drainEncoder() therefore reads
    // the stream's value again for each packet.
    d->stream->time_base = c->time_base;
    d->stream->avg_frame_rate = c->framerate;
    if (avFailed(avformat_write_header(d->file.format, nullptr), "writing the MP4 header", error))
        return false;
    d->file.headerWritten = true;
    return true;
}

// Encodes one picture and writes whatever packets are ready, which need not include this one's.
// The index is the time in frames and has to rise from call to call. The picture stays the
// caller's and may be converted into again.
bool StoryVideoWriter::writePicture(StoryVideoPicture &picture, qint64 index, QString *error)
{
    // Refuses pictures before the encoder exists and after finish(), which has already told it
    // that no more will come.
    if (!d->encoder.ctx || d->finished)
        return storyFail(error, QStringLiteral("the video is not open"));
    AVFrame *f = picture.m_frame;
    if (!f || f->width != d->width || f->height != d->height)
        return storyFail(error, QStringLiteral("a frame of the wrong size"));
    QElapsedTimer timer;
    timer.start();
    f->pts = index;
    // Draining after each picture keeps room in the encoder, so the next send is not turned away
    // for want of it.
    const bool ok = !avFailed(avcodec_send_frame(d->encoder.ctx, f), "encoding a frame", error)
                    && drainEncoder(d->encoder.ctx, d->file.format, d->stream, error);
    d->encodeMs += double(timer.nsecsElapsed()) / 1e6;
    return ok;
}

// Converts and encodes in one call, on the calling thread, through a single picture that is
// reused.
bool StoryVideoWriter::writeFrame(const QImage &frame, qint64 index, QString *error)
{
    // Checked before converting: the converter would accept another size and replace the reusable
    // picture for nothing.
    if (frame.width() != d->width || frame.height() != d->height)
        return storyFail(error, QStringLiteral("a frame of the wrong size"));
    return d->converter.convert(frame, d->picture, error) && writePicture(d->picture, index, error);
}

bool StoryVideoWriter::finish(QString *error)
{
    if (!d->encoder.ctx || d->finished)
        return storyFail(error, QStringLiteral("the video is not open"));
    // Set before the work, so that after a failure here neither another picture nor a second
    // finish() is accepted.
    d->finished = true;
    // A null frame tells the encoder that the input has ended, and it releases the packets it
    // still holds.
    if (avFailed(avcodec_send_frame(d->encoder.ctx, nullptr), "finishing the encoder", error))
        return false;
    if (!drainEncoder(d->encoder.ctx, d->file.format, d->stream, error))
        return false;
    // The index lists the packets' places, so it comes after the last of them; an MP4 of this kind
    // cannot be played without it.
    if (avFailed(av_write_trailer(d->file.format), "writing the MP4 index", error))
        return false;
    // Closed here and not left to the destructor, because the last buffered bytes are written now
    // and a full disk may show only at this point.
    return !avFailed(avio_closep(&d->file.format->pb), "closing the file", error);
}

// Moves the start back so that the excerpt fills the story where the track allows. With a track of
// 200 seconds and a story of 15, a start of 190 becomes 185; a track of 10 seconds starts at 0, as
// does a negative start.
double excerptStart(double start, double trackDuration, double storyDuration)
{
    return std::max(0.0, std::min(start, std::max(0.0, trackDuration - storyDuration)));
}

namespace {

// The decoder of a file's best audio stream.
struct AudioSource {
    InputFile input;
    CodecContext decoder;
    int stream = -1;

    bool open(const QString &path, QString *error)
    {
        if (!input.open(path, error))
            return false;
        const AVCodec *codec = nullptr;
        stream = av_find_best_stream(input.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        // Covers a file without sound as well as one whose sound has no decoder; the plain text
        // replaces the one from libav.
        if (avFailed(stream, "finding the audio", error) || !codec)
            return storyFail(error, QStringLiteral("the file has no audio this program can read"));
        decoder.ctx = avcodec_alloc_context3(codec);
        if (!decoder.ctx)
            return storyFail(error, QStringLiteral("out of memory"));
        // The decoder learns the sample rate, channels and setup data from the container, and
        // needs them before it is opened.
        if (avFailed(avcodec_parameters_to_context(decoder.ctx, input.format->streams[stream]->codecpar),
                     "reading the audio's parameters", error))
            return false;
        return !avFailed(avcodec_open2(decoder.ctx, codec, nullptr), "starting the audio decoder", error);
    }
    AVRational timeBase() const { return input.format->streams[stream]->time_base; }

    // Decodes every frame from the current position; `take` returns false to stop.
    bool decode(const std::function<bool(AVFrame *)> &take, QString *error)
    {
        // Each round feeds at most one packet and then takes out all the frames that are ready.
        // The result is true at the end of the track and also when `take` stops the work, so a
        // caller that stops because of an error has to remember that itself.
        Packet packet;
        Frame frame;
        bool more = true;
        bool flushing = false;
        while (more) {
            if (!flushing) {
                const int r = av_read_frame(input.format, packet.p);
                if (r == AVERROR_EOF) {
                    flushing = true;
                    // At the end of the file an empty packet makes the decoder give up the frames
                    // it held back; the loop ends when it reports its own end.
                    if (avFailed(avcodec_send_packet(decoder.ctx, nullptr), "finishing the audio", error))
                        return false;
                } else if (avFailed(r, "reading the audio", error)) {
                    return false;
                } else {
                    // Packets of other streams, such as a cover picture, are read and passed over.
                    if (packet.p->stream_index == stream) {
                        const int sent = avcodec_send_packet(decoder.ctx, packet.p);
                        // A damaged packet is skipped; the rest of the track still plays.
                        if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
                            av_packet_unref(packet.p);
                            // The code is negative here, so this stores the text and returns
                            // false.
                            return !avFailed(sent, "decoding the audio", error);
                        }
                    }
                    av_packet_unref(packet.p);
                }
            }
            for (;;) {
                const int r = avcodec_receive_frame(decoder.ctx, frame.f);
                if (r == AVERROR(EAGAIN))
                    break;
                if (r == AVERROR_EOF) {
                    more = false;
                    break;
                }
                // A frame that cannot be decoded is left out, like a damaged packet above.
                if (r == AVERROR_INVALIDDATA)
                    continue;
                if (avFailed(r, "decoding the audio", error))
                    return false;
                const bool go = take(frame.f);
                // The frame is only lent to `take`, which has to copy or convert what it wants to
                // keep.
                av_frame_unref(frame.f);
                if (!go)
                    return true;
            }
        }
        return true;
    }
};

// A channel layout that starts zeroed and is released however its scope ends:
// libav's layout functions free what a layout already holds before they write
// it, so a layout must never hold stack leftovers.
struct ChannelLayout {
    AVChannelLayout layout {};
    ChannelLayout() = default;
    ChannelLayout(const ChannelLayout &) = delete;
    ChannelLayout &operator=(const ChannelLayout &) = delete;
    ~ChannelLayout() { av_channel_layout_uninit(&layout); }
};

// Converts sample format, rate and channel count together. It keeps samples back between calls, so
// one instance has to see a track's frames in order.
struct Resampler {
    SwrContext *swr = nullptr;
    Resampler() = default;
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;
    ~Resampler() { swr_free(&swr); }
    bool open(const AVCodecContext *in, int outRate, int outChannels, AVSampleFormat outFormat, QString *error)
    {
        ChannelLayout outLayout;
        av_channel_layout_default(&outLayout.layout, outChannels);
        ChannelLayout inLayout;
        // Some files give a channel count without saying which channels they are. The usual layout
        // for that count is assumed then, and mono when even the count is missing.
        if (in->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || in->ch_layout.nb_channels == 0)
            av_channel_layout_default(&inLayout.layout, std::max(1, in->ch_layout.nb_channels));
        else if (avFailed(av_channel_layout_copy(&inLayout.layout, &in->ch_layout), "reading the audio's channels", error))
            return false;
        if (avFailed(swr_alloc_set_opts2(&swr, &outLayout.layout, outFormat, outRate, &inLayout.layout, in->sample_fmt,
                                         in->sample_rate, 0, nullptr),
                     "preparing the resampler", error))
            return false;
        return !avFailed(swr_init(swr), "starting the resampler", error);
    }
};

// Decodes `source` from `startSeconds` (seeking there, then dropping what the
// seek left before it), resampled to `rate` and `channels`, and hands the
// samples to `take` in order until it returns false or the track ends.
bool decodeMusicExcerpt(AudioSource &source, double startSeconds, int rate, int channels, ExcerptSamples kind,
                        const ExcerptSink &take, QString *error)
{
    const AVRational base = source.timeBase();
    if (startSeconds > 0) {
        // From seconds through microseconds to the stream's unit: 12.5 seconds are 12500000 and,
        // in a time base of 1/44100, 551250.
        const int64_t target = av_rescale_q(int64_t(startSeconds * AV_TIME_BASE), AV_TIME_BASE_Q, base);
        // Seeking backward lands at or before the wanted time. What comes too early can be dropped
        // below, but samples that were jumped over could not be recovered.
        if (avFailed(av_seek_frame(source.input.format, source.stream, target, AVSEEK_FLAG_BACKWARD), "seeking in the music",
                     error))
            return false;
    }
    const AVSampleFormat format = kind == ExcerptSamples::floatPlanar ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    const bool planar = av_sample_fmt_is_planar(format);
    const int bytesPerSample = av_get_bytes_per_sample(format);
    Resampler resampler;
    if (!resampler.open(source.decoder.ctx, rate, channels, format, error))
        return false;
    int64_t toDrop = -1; // samples before the excerpt's start, known at the first frame
    uint8_t **converted = nullptr;
    int capacityHeld = 0;
    // The allocation has two parts, the samples behind converted[0] and the array of plane
    // pointers, so the samples go first while the array can still be read.
    const auto freeConverted = qScopeGuard([&] {
        if (converted)
            av_freep(&converted[0]);
        av_freep(&converted);
    });
    // decode() reports success when the callback stops it, so failures inside the callback are
    // kept here.
    bool ok = true;
    const bool decoded = source.decode(
        [&](AVFrame *frame) {
            if (toDrop < 0) {
                const double frameStart = frame->pts != AV_NOPTS_VALUE ? double(frame->pts) * av_q2d(base) : 0.0;
                // Measured once, at the first frame, in output samples. With a start of 10 seconds
                // and a frame that begins at 9.98, 0.02 × 48000 = 960 samples are dropped. After
                // this the value is never negative, so the test does not pass again.
                toDrop = std::max<int64_t>(0, std::llround((startSeconds - frameStart) * rate));
            }
            // An upper bound that includes what the resampler still holds; the conversion may
            // return fewer.
            const int wanted = swr_get_out_samples(resampler.swr, frame->nb_samples);
            if (avFailed(wanted, "resampling the audio", error)) {
                ok = false;
                return false;
            }
            const int capacity = std::max(wanted, 1);
            // The buffer only grows, so after the largest frame no more allocations are needed.
            if (capacity > capacityHeld) {
                if (converted)
                    av_freep(&converted[0]);
                av_freep(&converted);
                if (avFailed(av_samples_alloc_array_and_samples(&converted, nullptr, channels, capacity, format, 0),
                             "allocating audio", error)) {
                    ok = false;
                    return false;
                }
                capacityHeld = capacity;
            }
            const int n = swr_convert(resampler.swr, converted, capacity, const_cast<const uint8_t **>(frame->extended_data),
                                      frame->nb_samples);
            if (avFailed(n, "resampling the audio", error)) {
                ok = false;
                return false;
            }
            // With 960 samples to drop and 1024 converted, 64 are handed on. With 3000 to drop the
            // whole block goes and 1976 remain for the following ones.
            const int skip = int(std::min<int64_t>(toDrop, n));
            toDrop -= skip;
            if (n == skip)
                return true;
            uint8_t *planes[AV_NUM_DATA_POINTERS] = {};
            // Planar samples have one plane per channel, each moved on by skip samples.
            // Interleaved ones share plane 0, where a step covers all channels: 10 stereo samples
            // of 16 bits are 10 × 2 × 2 = 40 bytes.
            for (int c = 0; c < (planar ? channels : 1); ++c)
                planes[c] = converted[c] + skip * bytesPerSample * (planar ? 1 : channels);
            return take(planes, n - skip);
        },
        error);
    return decoded && ok;
}

} // namespace

// Opens the file for one excerpt and closes it on return; the overload above works on a source
// that is already open.
bool decodeMusicExcerpt(const QString &path, double startSeconds, int rate, int channels, ExcerptSamples kind,
                        const ExcerptSink &take, QString *error)
{
    AudioSource source;
    return source.open(path, error) && decodeMusicExcerpt(source, startSeconds, rate, channels, kind, take, error);
}

// Copies the finished picture unchanged and encodes the music beside it, cut to the picture's
// length. The video file is only read. A failure or a cancel leaves a partial output file, which
// the caller has to remove. `cancel` may be null and is looked at while the music is decoded.
bool mixStoryAudio(const QString &videoPath, const QString &musicPath, double startSeconds, const QString &outputPath,
                   QString *error, const std::atomic<bool> *cancel)
{
    InputFile video;
    if (!video.open(videoPath, error))
        return false;
    const int videoStream = av_find_best_stream(video.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (avFailed(videoStream, "finding the video", error))
        return false;
    AudioSource music;
    if (!music.open(musicPath, error))
        return false;

    OutputFile out;
    if (!out.open(outputPath, error))
        return false;
    AVStream *videoOut = avformat_new_stream(out.format, nullptr);
    if (!videoOut)
        return storyFail(error, QStringLiteral("out of memory"));
    const AVStream *videoIn = video.format->streams[videoStream];
    if (avFailed(avcodec_parameters_copy(videoOut->codecpar, videoIn->codecpar), "copying the video's parameters", error))
        return false;
    // The tag belongs to the source container; zero lets the MP4 muxer choose its own.
    videoOut->codecpar->codec_tag = 0;
    videoOut->time_base = videoIn->time_base;
    videoOut->avg_frame_rate = videoIn->avg_frame_rate;

    const AVCodec *aac = avcodec_find_encoder_by_name("aac");
    if (!aac)
        return storyFail(error, QStringLiteral("the AAC encoder is not available"));
    CodecContext encoder;
    encoder.ctx = avcodec_alloc_context3(aac);
    AVStream *audioOut = avformat_new_stream(out.format, nullptr);
    if (!encoder.ctx || !audioOut)
        return storyFail(error, QStringLiteral("out of memory"));
    AVCodecContext *e = encoder.ctx;
    constexpr int kRate = 48000;
    e->sample_rate = kRate;
    av_channel_layout_default(&e->ch_layout, 2);
    e->sample_fmt = AV_SAMPLE_FMT_FLTP;
    e->bit_rate = 192000;
    e->time_base = AVRational {1, kRate};
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER)
        e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avFailed(avcodec_open2(e, aac, nullptr), "starting the AAC encoder", error))
        return false;
    if (avFailed(avcodec_parameters_from_context(audioOut->codecpar, e), "describing the audio", error))
        return false;
    audioOut->time_base = e->time_base;
    if (avFailed(avformat_write_header(out.format, nullptr), "writing the MP4 header", error))
        return false;

    // The picture, packet for packet; its end is the length the music is cut to.
    Packet packet;
    int64_t videoEnd = 0;
    for (;;) {
        const int r = av_read_frame(video.format, packet.p);
        if (r == AVERROR_EOF)
            break;
        if (avFailed(r, "reading the video", error))
            return false;
        if (packet.p->stream_index == videoStream) {
            // Taken before the rescaling below changes the packet's times, because videoEnd is
            // counted in the input's time base.
            if (packet.p->pts != AV_NOPTS_VALUE)
                videoEnd = std::max<int64_t>(videoEnd, packet.p->pts + packet.p->duration);
            av_packet_rescale_ts(packet.p, videoIn->time_base, videoOut->time_base);
            packet.p->stream_index = videoOut->index;
            // The byte position in the source file means nothing in the new one.
            packet.p->pos = -1;
            // The picture is handed over before any sound; the interleaving writer may hold
            // packets back to order them with the audio that follows.
            if (avFailed(av_interleaved_write_frame(out.format, packet.p), "writing the video", error))
                return false;
        }
        // Releases packets of other streams; one that was written is blank already.
        av_packet_unref(packet.p);
    }
    const double videoSeconds = double(videoEnd) * av_q2d(videoIn->time_base);
    // The length in samples: 300 pictures at 30 a second last 10 seconds, which is 480000.
    const int64_t wanted = int64_t(std::llround(videoSeconds * kRate));

    // The music from the excerpt's start.
    AVAudioFifo *fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, 4096);
    if (!fifo)
        return storyFail(error, QStringLiteral("out of memory"));
    const auto freeFifo = qScopeGuard([&] { av_audio_fifo_free(fifo); });
    // Also the next chunk's timestamp, since the encoder's time base is one sample.
    int64_t written = 0; // samples handed to the encoder
    Frame chunk;
    // AAC takes frames of a fixed size, and only the last may be shorter, while the decoder
    // delivers blocks of any length. The queue evens this out; a frame size of 0 means that the
    // encoder sets no size.
    const int chunkSize = e->frame_size > 0 ? e->frame_size : 1024;
    const auto encodeChunks = [&](bool last) {
        while (written < wanted && (av_audio_fifo_size(fifo) >= chunkSize || (last && av_audio_fifo_size(fifo) > 0))) {
            // The third limit cuts the music at the picture's end. At 480000 samples and chunks of
            // 1024, 468 full chunks make 479232 and the last one holds 768.
            const int n = int(std::min<int64_t>({int64_t(chunkSize), int64_t(av_audio_fifo_size(fifo)), wanted - written}));
            // Each chunk gets a new buffer, because the encoder may still refer to the one it was
            // sent before.
            av_frame_unref(chunk.f);
            chunk.f->nb_samples = n;
            chunk.f->format = AV_SAMPLE_FMT_FLTP;
            chunk.f->sample_rate = kRate;
            if (avFailed(av_channel_layout_copy(&chunk.f->ch_layout, &e->ch_layout), "allocating audio", error)
                || avFailed(av_frame_get_buffer(chunk.f, 0), "allocating audio", error))
                return false;
            if (av_audio_fifo_read(fifo, reinterpret_cast<void **>(chunk.f->data), n) < n)
                return storyFail(error, QStringLiteral("reading buffered audio failed"));
            chunk.f->pts = written;
            written += n;
            if (avFailed(avcodec_send_frame(e, chunk.f), "encoding the audio", error)
                || !drainEncoder(e, out.format, audioOut, error))
                return false;
        }
        return true;
    };
    bool ok = true;
    const bool decoded = decodeMusicExcerpt(
        music, startSeconds, kRate, 2, ExcerptSamples::floatPlanar,
        [&](uint8_t *const *planes, int n) {
            // The queue copies the samples, so the decoder's buffer may be overwritten after the
            // return.
            if (av_audio_fifo_write(fifo, reinterpret_cast<void **>(const_cast<uint8_t **>(planes)), n) < n
                || !encodeChunks(false)) {
                ok = false;
                return false;
            }
            // Stops the decoding as soon as the picture is covered, so the rest of a long track is
            // not read.
            return written < wanted && !(cancel && cancel->load());
        },
        error);
    // Asked before the result is judged, because decoding stopped by a cancel otherwise looks like
    // a normal end.
    if (cancel && cancel->load())
        return storyFail(error, QStringLiteral("cancelled"));
    // Sends the remainder that is shorter than a chunk. Music that ends before the picture is not
    // filled up; the sound track is then simply shorter.
    if (!decoded || !ok || !encodeChunks(true))
        return false;
    // An empty frame flushes the encoder; its last packets have to be in the file before the index
    // is written.
    if (avFailed(avcodec_send_frame(e, nullptr), "finishing the audio", error) || !drainEncoder(e, out.format, audioOut, error))
        return false;
    if (avFailed(av_write_trailer(out.format), "writing the MP4 index", error))
        return false;
    // Closing writes what is still buffered, so its result decides whether the file is complete.
    return !avFailed(avio_closep(&out.format->pb), "closing the file", error);
}

// The length the container states, in seconds. Nothing is returned for a file that cannot be
// opened, or whose length is unknown or not above zero.
std::optional<double> mediaDuration(const QString &path)
{
    InputFile input;
    if (!input.open(path, nullptr) || input.format->duration == AV_NOPTS_VALUE)
        return std::nullopt;
    // libav gives a container's duration in microseconds.
    const double seconds = double(input.format->duration) / AV_TIME_BASE;
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::nullopt;
    return seconds;
}

// Keeps the loudest magnitude per block of samples in bounded memory, without knowing the track's
// length beforehand. When 2 × kBlocks blocks are reached they are merged in pairs, so a longer
// track gets coarser blocks and not more of them.
void WaveformPeaks::add(float magnitude)
{
    m_blockPeak = std::max(m_blockPeak, magnitude);
    if (++m_inBlock < m_blockLength)
        return;
    m_blocks.push_back(m_blockPeak);
    m_inBlock = 0;
    m_blockPeak = 0;
    // Past this point each block is complete and of equal length, so pairs can be merged: peaks
    // 0.2, 0.7, 0.1, 0.4 become 0.7, 0.4. Working in place is possible because the pair read is
    // never before the slot written.
    if (m_blocks.size() < size_t(2 * kBlocks))
        return;
    // Full: neighbours merge into blocks twice as long.
    for (size_t k = 0; k < size_t(kBlocks); ++k)
        m_blocks[k] = std::max(m_blocks[2 * k], m_blocks[2 * k + 1]);
    m_blocks.resize(size_t(kBlocks));
    // Later blocks must cover as many samples as the merged ones, or the time scale would bend.
    m_blockLength *= 2;
}

// Reduces the blocks to the wanted number of bars, scaled so that the loudest is 1. It changes
// nothing in the collector. `buckets` has to be above zero, which decodeWaveform() checks.
QList<float> WaveformPeaks::buckets(int buckets) const
{
    QList<float> blocks(m_blocks.begin(), m_blocks.end());
    // The unfinished block at the end of the track counts too, or its last sounds would be
    // missing.
    if (m_inBlock > 0)
        blocks.append(m_blockPeak);
    if (blocks.size() <= buckets)
        return waveformBuckets(blocks, buckets);
    QList<float> out(buckets, 0.0f);
    const qsizetype n = blocks.size();
    for (int b = 0; b < buckets; ++b) {
        // The bounds are computed from the whole each time, so rounding does not add up and no
        // block is left out: 10 blocks in 4 buckets are split at 0, 2, 5, 7 and 10.
        const qsizetype first = qsizetype(b) * n / buckets;
        const qsizetype end = std::max(qsizetype(b + 1) * n / buckets, first + 1);
        out[b] = *std::max_element(blocks.begin() + first, blocks.begin() + end);
    }
    const float peak = *std::max_element(out.begin(), out.end());
    // Silence stays at zero; dividing by its peak would not give numbers.
    if (peak > 0)
        for (float &v : out)
            v /= peak;
    return out;
}

// Decodes the track to low-rate mono and feeds it straight to the peaks, so the samples are not
// kept. An error on the way is not reported: the part decoded until then is drawn. The list is
// empty when the file cannot be opened or gives no sample.
QList<float> decodeWaveform(const QString &path, int buckets)
{
    AudioSource source;
    if (buckets <= 0 || !source.open(path, nullptr))
        return {};
    Resampler resampler;
    if (!resampler.open(source.decoder.ctx, 11025, 1, AV_SAMPLE_FMT_S16, nullptr))
        return {};
    WaveformPeaks peaks;
    bool any = false;
    std::vector<int16_t> samples;
    source.decode(
        [&](AVFrame *frame) {
            const int capacity = swr_get_out_samples(resampler.swr, frame->nb_samples);
            if (capacity < 0)
                return false;
            samples.resize(size_t(std::max(capacity, 1)));
            uint8_t *out[1] = {reinterpret_cast<uint8_t *>(samples.data())};
            const int n = swr_convert(resampler.swr, out, capacity, const_cast<const uint8_t **>(frame->extended_data),
                                      frame->nb_samples);
            // Widened to int first, since the magnitude of -32768 does not fit 16 bits; it yields
            // exactly 1. A negative n, a failed conversion, adds nothing.
            for (int i = 0; i < n; ++i)
                peaks.add(float(std::abs(int(samples[size_t(i)]))) / 32768.0f);
            // Tells a silent track, which gives a flat waveform, from one without any decoded
            // samples.
            any = any || n > 0;
            return true;
        },
        nullptr);
    return any ? peaks.buckets(buckets) : QList<float>();
}

// Takes the loudest value of each run of equal length and scales the result to a peak of 1. With
// fewer values than buckets a run is one value long: 3 values in 5 buckets fill the first three
// and leave two at zero.
QList<float> waveformBuckets(const QList<float> &magnitudes, int buckets)
{
    QList<float> out;
    if (magnitudes.isEmpty() || buckets <= 0)
        return out;
    out = QList<float>(buckets, 0.0f);
    const qsizetype size = std::max<qsizetype>(magnitudes.size() / buckets, 1);
    for (int i = 0; i < buckets; ++i) {
        const qsizetype first = i * size;
        if (first >= magnitudes.size())
            break;
        const qsizetype end = std::min(first + size, magnitudes.size());
        out[i] = *std::max_element(magnitudes.begin() + first, magnitudes.begin() + end);
    }
    const float peak = *std::max_element(out.begin(), out.end());
    if (peak > 0)
        for (float &v : out)
            v /= peak;
    return out;
}

// Minutes and two-digit seconds, rounded down: 65.9 gives 1:05. There is no hour part, so 3600
// gives 60:00. Negative values and NaN fail the comparison and give 0:00.
QString formatTime(double seconds)
{
    const qint64 whole = seconds > 0 ? qint64(seconds) : 0;
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// Puts the video under its final name through a temporary name in the target's folder. On failure
// the source is still there, the temporary name is removed again and a target that existed before
// is untouched.
bool moveFileIntoPlace(const QString &source, const QString &target, QString *error)
{
    const QFileInfo info(target);
    // Short and fixed in length, so any name the folder takes also takes this one.
    const QString temporary =
        info.dir().filePath(QStringLiteral(".jukora-%1.part").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    const QByteArray from = QFile::encodeName(source);
    const QByteArray between = QFile::encodeName(temporary);
    // A second name for the video within one file system, else a copy beside
    // the target. Either way the video keeps its own name until the target is
    // in place, so no failure below can lose it.
    if (::link(from.constData(), between.constData()) != 0) {
        // Reached when the target lies on another file system or its file system has no hard
        // links.
        QFile video(source);
        if (!video.copy(temporary)) {
            const QString reason = video.errorString();
            QFile::remove(temporary);
            return storyFail(error, reason);
        }
    }
    // Both names are in one folder, so the rename replaces an existing target in a single step; a
    // half-copied video does not appear under that name.
    if (std::rename(between.constData(), QFile::encodeName(target).constData()) != 0) {
        // Read before the removal, which may change errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        return storyFail(error, reason);
    }
    // After a link this takes away just the old name, and the data lives on under the target. The
    // move counts as done even if the old name cannot be removed.
    QFile::remove(source);
    return true;
}

} // namespace jukora::media
