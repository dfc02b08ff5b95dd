/*
 * Turns raw sound into an AAC file with FFmpeg, whose functions are reached through a table of
 * pointers that ffmpeg() loads on first use. Sound passes from write through the resampler into a
 * sample queue; encodeQueued cuts the queue into encoder-sized frames, and sendFrame moves the
 * resulting packets into the file. The order of calls is open, write as often as needed, then
 * finish or abort; write and finish throw when no file is open. The FFmpeg handles live in
 * Private, whose release copes with a partly built set, so a failure halfway through open is
 * cleaned up like any other.
 */
#include "chat/voice/VoiceNoteEncoder.h"

#include "core/AppException.h"

#include <QByteArray>
#include <QFile>
#include <QLibrary>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavformat/avformat.h>
#include <libavformat/version.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
#include <libavutil/version.h>
#include <libswresample/swresample.h>
#include <libswresample/version.h>
}

namespace {

// FFmpeg is loaded when the first voice note is encoded, not with the
// program: its libraries, and the codec libraries they pull in, would
// otherwise load and relocate at every start.
#define PARLOHAUS_FFMPEG_FUNCTIONS(X)                                                                                  \
    X(avcodec, avcodec_alloc_context3)                                                                                 \
    X(avcodec, avcodec_find_encoder)                                                                                   \
    X(avcodec, avcodec_free_context)                                                                                   \
    X(avcodec, avcodec_open2)                                                                                          \
    X(avcodec, avcodec_parameters_from_context)                                                                        \
    X(avcodec, avcodec_receive_packet)                                                                                 \
    X(avcodec, avcodec_send_frame)                                                                                     \
    X(avcodec, av_packet_alloc)                                                                                        \
    X(avcodec, av_packet_free)                                                                                         \
    X(avcodec, av_packet_rescale_ts)                                                                                   \
    X(avformat, avformat_alloc_output_context2)                                                                        \
    X(avformat, avformat_free_context)                                                                                 \
    X(avformat, avformat_new_stream)                                                                                   \
    X(avformat, avformat_write_header)                                                                                 \
    X(avformat, av_interleaved_write_frame)                                                                            \
    X(avformat, av_write_trailer)                                                                                      \
    X(avformat, avio_closep)                                                                                           \
    X(avformat, avio_open)                                                                                             \
    X(avutil, av_audio_fifo_alloc)                                                                                     \
    X(avutil, av_audio_fifo_free)                                                                                      \
    X(avutil, av_audio_fifo_read)                                                                                      \
    X(avutil, av_audio_fifo_size)                                                                                      \
    X(avutil, av_audio_fifo_write)                                                                                     \
    X(avutil, av_channel_layout_copy)                                                                                  \
    X(avutil, av_channel_layout_default)                                                                               \
    X(avutil, av_channel_layout_uninit)                                                                                \
    X(avutil, av_dict_free)                                                                                            \
    X(avutil, av_dict_set)                                                                                             \
    X(avutil, av_frame_alloc)                                                                                          \
    X(avutil, av_frame_free)                                                                                           \
    X(avutil, av_frame_get_buffer)                                                                                     \
    X(avutil, av_freep)                                                                                                \
    X(avutil, av_log_set_level)                                                                                        \
    X(avutil, av_samples_alloc_array_and_samples)                                                                      \
    X(avutil, av_samples_set_silence)                                                                                  \
    X(avutil, av_strerror)                                                                                             \
    X(swresample, swr_alloc_set_opts2)                                                                                 \
    X(swresample, swr_convert)                                                                                         \
    X(swresample, swr_free)                                                                                            \
    X(swresample, swr_get_out_samples)                                                                                 \
    X(swresample, swr_init)

// Holds one typed pointer for each name in the list above, so a new FFmpeg call needs its name
// added there first. The error stays empty when every pointer was found.
struct FfmpegApi
{
// The type comes from the FFmpeg headers, so a call through the pointer is checked like a direct
// one. Naming a function inside decltype does not use it, so this creates no link-time need for
// the library.
#define PARLOHAUS_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    PARLOHAUS_FFMPEG_FUNCTIONS(PARLOHAUS_FFMPEG_POINTER)
#undef PARLOHAUS_FFMPEG_POINTER
    QString error; // why the libraries could not be used
};

// Stops at the first library or function that cannot be found and returns with error set. The
// pointers after that point are still null, so the table may be used only after error was checked,
// as ffmpeg() does.
FfmpegApi loadFfmpeg()
{
    FfmpegApi api;
    // The versions the program was built against.
    QLibrary avcodec(QStringLiteral("avcodec"), LIBAVCODEC_VERSION_MAJOR);
    QLibrary avformat(QStringLiteral("avformat"), LIBAVFORMAT_VERSION_MAJOR);
    QLibrary avutil(QStringLiteral("avutil"), LIBAVUTIL_VERSION_MAJOR);
    QLibrary swresample(QStringLiteral("swresample"), LIBSWRESAMPLE_VERSION_MAJOR);
    // avutil goes first because the other three depend on it. The major versions are fixed because
    // this code reads and writes FFmpeg structs directly, and their layout may change between
    // major versions. A QLibrary going out of scope does not unload its library, so the resolved
    // addresses outlive these locals.
    for (QLibrary *library : {&avutil, &swresample, &avcodec, &avformat}) {
        if (!library->load()) {
            api.error = library->errorString();
            return api;
        }
    }
// The library argument picks the local QLibrary of the same name. The return is part of the macro,
// so the first missing function ends loadFfmpeg and is the one named in the error.
#define PARLOHAUS_FFMPEG_RESOLVE(library, name)                                                                        \
    api.name = reinterpret_cast<decltype(api.name)>(library.resolve(#name));                                           \
    if (!api.name) {                                                                                                   \
        api.error = QStringLiteral("%1 is missing").arg(QLatin1String(#name));                                         \
        return api;                                                                                                    \
    }
    PARLOHAUS_FFMPEG_FUNCTIONS(PARLOHAUS_FFMPEG_RESOLVE)
#undef PARLOHAUS_FFMPEG_RESOLVE
    return api;
}

// The loaded libraries (they stay loaded); throws AppException when they
// cannot be loaded.
const FfmpegApi &ffmpeg()
{
    // Filled once, by the first call. A failed load is remembered too: later calls throw the same
    // error without trying to load again.
    static const FfmpegApi api = loadFfmpeg();
    if (!api.error.isEmpty())
        throw AppException(QStringLiteral("Unable to encode the voice note (the FFmpeg libraries cannot be used: %1).")
                               .arg(api.error));
    return api;
}

QString avErrorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg().av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

// The first argument names the stage and the code supplies FFmpeg's own reason, so a full disk
// during writing reads "Unable to encode the voice note (writing: ...)". Neither overload returns,
// so code after a failed check may rely on the checked value.
[[noreturn]] void fail(const QString &what, int code)
{
    throw AppException(QStringLiteral("Unable to encode the voice note (%1: %2).").arg(what, avErrorText(code)));
}

[[noreturn]] void fail(const QString &what)
{
    throw AppException(QStringLiteral("Unable to encode the voice note (%1).").arg(what));
}

// Gives the packed formats, where the channels alternate within one buffer, because write hands
// the resampler a single input pointer. The planar variants would expect one buffer per channel.
AVSampleFormat sampleFormat(VoiceNotePcmFormat::Sample sample)
{
    switch (sample) {
    case VoiceNotePcmFormat::Sample::UInt8:
        return AV_SAMPLE_FMT_U8;
    case VoiceNotePcmFormat::Sample::Int16:
        return AV_SAMPLE_FMT_S16;
    case VoiceNotePcmFormat::Sample::Int32:
        return AV_SAMPLE_FMT_S32;
    case VoiceNotePcmFormat::Sample::Float:
        return AV_SAMPLE_FMT_FLT;
    }
    return AV_SAMPLE_FMT_S16;
}

} // namespace

// A frame is one sample for each channel. Int16 stereo takes 2 * 2 = 4 bytes, UInt8 mono 1 byte,
// and Int32 and Float both count 4 bytes per sample, so Float stereo takes 8.
int VoiceNotePcmFormat::bytesPerFrame() const
{
    const int bytesPerSample = sample == Sample::UInt8 ? 1 : sample == Sample::Int16 ? 2 : 4;
    return bytesPerSample * channels;
}

struct VoiceNoteEncoder::Private
{
    // Survives release, because abort needs it after the handles are gone to remove the file.
    QString path;
    VoiceNotePcmFormat input;
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    // Belongs to format and is freed with it, so it is only set to null, never freed by itself.
    AVStream *stream = nullptr;
    SwrContext *resampler = nullptr;
    AVAudioFifo *fifo = nullptr;
    AVPacket *packet = nullptr;
    uint8_t **converted = nullptr; // planar buffers for the resampler's output
    // Counted in samples per channel, not in bytes.
    int convertedCapacity = 0;
    QByteArray partialFrame; // input bytes short of one whole frame
    // Counts input frames at the input's rate, while nextPts counts samples at the output's rate;
    // the two differ when the rates do. It is reset by open and not by release, so the total can
    // still be read after finish.
    qint64 frames = 0;
    int64_t nextPts = 0;
    bool open = false;

    ~Private() { release(); }

    // Frees whatever exists and leaves the pointers null, so it can run twice or after an open
    // that failed halfway. It does not delete the file; that is abort's part.
    void release()
    {
        partialFrame.clear();
        open = false;
        // Nothing was made: the libraries are not loaded just to free nothing
        // (and a destructor never meets their load error).
        if (!format && !codec && !resampler && !fifo && !packet && !converted)
            return;
        // The file is closed before the container is freed, because freeing an output context does
        // not close its pb, and the handle would be out of reach afterwards.
        if (format) {
            if (format->pb)
                ffmpeg().avio_closep(&format->pb);
            ffmpeg().avformat_free_context(format);
            format = nullptr;
            stream = nullptr;
        }
        // The codec, resampler and packet calls take the pointer's address, accept null and set it
        // to null. The queue's call does neither for the caller's pointer, hence its own check and
        // reset.
        ffmpeg().avcodec_free_context(&codec);
        ffmpeg().swr_free(&resampler);
        if (fifo) {
            ffmpeg().av_audio_fifo_free(fifo);
            fifo = nullptr;
        }
        ffmpeg().av_packet_free(&packet);
        freeConverted();
    }

    // FFmpeg allocates one block for all channels plus an array of pointers into it. The block has
    // to go first, since its address is stored in the array.
    void freeConverted()
    {
        if (converted) {
            ffmpeg().av_freep(&converted[0]);
            ffmpeg().av_freep(&converted);
        }
        convertedCapacity = 0;
    }

    // Grows the buffer and never shrinks it. Growing discards the old contents, so this must be
    // called before swr_convert fills the buffer, not between converting and queueing.
    void ensureConverted(int samples)
    {
        if (samples <= convertedCapacity)
            return;
        freeConverted();
        const int ret = ffmpeg().av_samples_alloc_array_and_samples(
            &converted, nullptr, codec->ch_layout.nb_channels, samples, codec->sample_fmt, 0);
        if (ret < 0)
            fail(QStringLiteral("buffer"), ret);
        convertedCapacity = samples;
    }

    // Zero samples is a normal case, since the resampler may hold back input until more arrives.
    // The comparison catches both a short write and a negative error code.
    void queueConverted(int samples)
    {
        if (samples <= 0)
            return;
        if (ffmpeg().av_audio_fifo_write(fifo, reinterpret_cast<void **>(converted), samples) < samples)
            fail(QStringLiteral("buffer"));
    }

    // Gives the encoder one frame, then takes out every packet that is ready. One frame may yield
    // no packet at all, because the encoder works with a delay. A null frame tells the encoder
    // that the sound has ended, and the loop then collects what it still held.
    void sendFrame(AVFrame *frame)
    {
        int ret = ffmpeg().avcodec_send_frame(codec, frame);
        if (ret < 0)
            fail(QStringLiteral("encoder"), ret);
        while (true) {
            ret = ffmpeg().avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input and EOF that it is drained after the null
            // frame; both are the normal end of this loop.
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return;
            if (ret < 0)
                fail(QStringLiteral("encoder"), ret);
            // The encoder stamps packets in its own time base, but writing the header may have
            // changed the stream's, so the stamps are converted to the one the container uses.
            ffmpeg().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // This call takes over the packet's data and leaves the packet blank, so the same
            // packet object can serve the next round.
            ret = ffmpeg().av_interleaved_write_frame(format, packet);
            if (ret < 0)
                fail(QStringLiteral("writing"), ret);
        }
    }

    // Encodes every whole encoder frame waiting; with `last`, also the rest.
    void encodeQueued(bool last)
    {
        // An encoder without a fixed frame size reports 0, and 1024 is then used. With frames of
        // 1024 and 2500 samples waiting, two frames are encoded and 452 samples stay queued; with
        // last set, those 452 go out as well.
        const int frameSize = codec->frame_size > 0 ? codec->frame_size : 1024;
        const bool smallLast = codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
        while (ffmpeg().av_audio_fifo_size(fifo) >= frameSize || (last && ffmpeg().av_audio_fifo_size(fifo) > 0)) {
            const int available = std::min(frameSize, ffmpeg().av_audio_fifo_size(fifo));
            AVFrame *frame = ffmpeg().av_frame_alloc();
            if (!frame)
                fail(QStringLiteral("memory"));
            // A short final frame is kept short if the encoder accepts that. Otherwise it is
            // filled up: 452 samples become a frame of 1024, with 572 samples of silence at the
            // end.
            frame->nb_samples = available < frameSize && !smallLast ? frameSize : available;
            frame->format = codec->sample_fmt;
            frame->sample_rate = codec->sample_rate;
            int ret = ffmpeg().av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
            // The buffer is sized from the sample count, format and channel layout, so all three
            // must be set on the frame before this call.
            if (ret >= 0)
                ret = ffmpeg().av_frame_get_buffer(frame, 0);
            if (ret < 0) {
                ffmpeg().av_frame_free(&frame);
                fail(QStringLiteral("buffer"), ret);
            }
            if (frame->nb_samples > available)
                ffmpeg().av_samples_set_silence(frame->data, available, frame->nb_samples - available,
                    codec->ch_layout.nb_channels, codec->sample_fmt);
            ffmpeg().av_audio_fifo_read(fifo, reinterpret_cast<void **>(frame->data), available);
            // The codec's time base is one tick per output sample, so the running sample count is
            // the timestamp: 0, 1024, 2048 for full frames of 1024.
            frame->pts = nextPts;
            nextPts += frame->nb_samples;
            try {
                sendFrame(frame);
            } catch (...) {
                // The frame is a plain C object that no destructor frees, so it is released here
                // before the error travels on.
                ffmpeg().av_frame_free(&frame);
                throw;
            }
            ffmpeg().av_frame_free(&frame);
        }
    }
};

VoiceNoteEncoder::VoiceNoteEncoder() : d(std::make_unique<Private>())
{ }

// Private would free the handles by itself but leave the half-written file on disk; abort also
// removes it.
VoiceNoteEncoder::~VoiceNoteEncoder()
{
    if (d->open)
        abort();
}

bool VoiceNoteEncoder::isOpen() const
{
    return d->open;
}

qint64 VoiceNoteEncoder::framesWritten() const
{
    return d->frames;
}

QString VoiceNoteEncoder::path() const
{
    return d->path;
}

// Builds the chain from container to file, and each stage reads settings of the one before. On
// failure everything built so far is released and the error is passed on.
void VoiceNoteEncoder::open(const QString &path, const VoiceNotePcmFormat &input, const Output &output)
{
    // An unfinished recording is dropped first, while path still names its file. That also happens
    // when the new formats are then refused.
    if (d->open)
        abort();
    if (input.sampleRate <= 0 || input.channels <= 0 || output.sampleRate <= 0 || output.channels <= 0)
        fail(QStringLiteral("unsupported sound format"));
    // The libraries' progress chatter stays out of the app's output.
    static const bool quiet = [] {
        // Runs once, on the first open that gets this far. It is also where a failed library load
        // surfaces, before the path or any handle is set.
        ffmpeg().av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    Q_UNUSED(quiet);
    d->path = path;
    d->input = input;
    d->frames = 0;
    d->nextPts = 0;
    const QByteArray nativePath = QFile::encodeName(path);
    try {
        // "ipod" is FFmpeg's name for its .m4a flavour of the MPEG-4 container. Naming it fixes
        // the container whatever the path's extension.
        int ret = ffmpeg().avformat_alloc_output_context2(&d->format, nullptr, "ipod", nativePath.constData());
        if (ret < 0 || !d->format)
            fail(QStringLiteral("container"), ret);

        const AVCodec *codec = ffmpeg().avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            fail(QStringLiteral("no AAC encoder"));
        d->codec = ffmpeg().avcodec_alloc_context3(codec);
        if (!d->codec)
            fail(QStringLiteral("memory"));
        // FFmpeg's AAC encoder takes planar float samples, so the resampler below converts every
        // input to this format.
        d->codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        d->codec->bit_rate = output.bitRate;
        d->codec->sample_rate = output.sampleRate;
        d->codec->profile = FF_PROFILE_AAC_LOW;
        d->codec->time_base = AVRational{1, output.sampleRate};
        ffmpeg().av_channel_layout_default(&d->codec->ch_layout, output.channels);
        // MPEG-4 keeps the codec's setup data in the file header instead of in the packets. The
        // flag must be set before avcodec_open2, which produces that data.
        if (d->format->oformat->flags & AVFMT_GLOBALHEADER)
            d->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ret = ffmpeg().avcodec_open2(d->codec, codec, nullptr);
        if (ret < 0)
            fail(QStringLiteral("encoder"), ret);

        d->stream = ffmpeg().avformat_new_stream(d->format, nullptr);
        if (!d->stream)
            fail(QStringLiteral("memory"));
        d->stream->time_base = d->codec->time_base;
        // Copies the opened codec's settings into the stream, so it has to follow avcodec_open2
        // and come before the header is written.
        ret = ffmpeg().avcodec_parameters_from_context(d->stream->codecpar, d->codec);
        if (ret < 0)
            fail(QStringLiteral("encoder"), ret);

        AVChannelLayout inputLayout{};
        ffmpeg().av_channel_layout_default(&inputLayout, input.channels);
        // The output's layout, format and rate come first in this call, the input's after them.
        ret = ffmpeg().swr_alloc_set_opts2(&d->resampler, &d->codec->ch_layout, d->codec->sample_fmt, output.sampleRate,
            &inputLayout, sampleFormat(input.sample), input.sampleRate, 0, nullptr);
        ffmpeg().av_channel_layout_uninit(&inputLayout);
        if (ret < 0)
            fail(QStringLiteral("converter"), ret);
        ret = ffmpeg().swr_init(d->resampler);
        if (ret < 0)
            fail(QStringLiteral("converter"), ret);

        // Four encoder frames are room to start with, for example 4 * 1024 = 4096 samples; the
        // queue grows by itself when more is written. frame_size is known only once the codec is
        // open.
        d->fifo = ffmpeg().av_audio_fifo_alloc(d->codec->sample_fmt, d->codec->ch_layout.nb_channels,
            d->codec->frame_size > 0 ? d->codec->frame_size * 4 : 4096);
        d->packet = ffmpeg().av_packet_alloc();
        if (!d->fifo || !d->packet)
            fail(QStringLiteral("memory"));

        // The file is opened only after all other parts were built, so a failure before this point
        // leaves whatever is at the path untouched: abort removes a file only when pb is set.
        ret = ffmpeg().avio_open(&d->format->pb, nativePath.constData(), AVIO_FLAG_WRITE);
        if (ret < 0)
            fail(QStringLiteral("file"), ret);
        d->open = true;
        AVDictionary *options = nullptr;
        // The index goes to the front so players can start before the end.
        ffmpeg().av_dict_set(&options, "movflags", "+faststart", 0);
        ret = ffmpeg().avformat_write_header(d->format, &options);
        // The header call leaves the options it did not use in the dictionary, so it is freed
        // whether the call worked or not.
        ffmpeg().av_dict_free(&options);
        if (ret < 0)
            fail(QStringLiteral("header"), ret);
    } catch (...) {
        abort();
        throw;
    }
}

// Accepts input cut at any byte. An error leaves the encoder open, so the caller still has to call
// abort or let the destructor do it.
void VoiceNoteEncoder::write(const char *data, qsizetype bytes)
{
    if (!d->open)
        fail(QStringLiteral("not open"));
    if (bytes <= 0)
        return;
    const int frameBytes = d->input.bytesPerFrame();
    QByteArray joined;
    const char *start = data;
    qsizetype length = bytes;
    // Bytes kept from the last call are put in front of the new ones. With 4-byte frames, 10 bytes
    // give 2 frames and keep 2 bytes; 6 more make 8, which is 2 further frames with nothing kept.
    if (!d->partialFrame.isEmpty()) {
        joined = d->partialFrame + QByteArray::fromRawData(data, bytes);
        start = joined.constData();
        length = joined.size();
    }
    const qsizetype wholeFrames = length / frameBytes;
    // start points into data or joined, never into partialFrame, so overwriting partialFrame here
    // does not disturb the bytes about to be converted.
    d->partialFrame = QByteArray(start + wholeFrames * frameBytes, length - wholeFrames * frameBytes);

    // Converted in slices so a large write never needs a large buffer.
    constexpr qsizetype slice = 4096;
    for (qsizetype done = 0; done < wholeFrames; done += slice) {
        // 10000 frames are handled as 4096, 4096 and 1808.
        const int count = int(std::min(slice, wholeFrames - done));
        // The resampler's estimate is an upper limit that includes samples it still holds from
        // earlier calls, so the output always fits in one conversion.
        d->ensureConverted(ffmpeg().swr_get_out_samples(d->resampler, count));
        const uint8_t *in[] = {reinterpret_cast<const uint8_t *>(start + done * frameBytes)};
        const int got = ffmpeg().swr_convert(d->resampler, d->converted, d->convertedCapacity, in, count);
        if (got < 0)
            fail(QStringLiteral("converter"), got);
        d->queueConverted(got);
        // Counts what went in, not what came out: 48000 frames at 48000 Hz count as 48000 even
        // when the output has 44100.
        d->frames += count;
        d->encodeQueued(false);
    }
}

// Empties each stage in the order the sound passes through them, since each may still feed the
// next. Bytes short of one whole input frame are dropped.
void VoiceNoteEncoder::finish()
{
    if (!d->open)
        fail(QStringLiteral("not open"));
    try {
        // What the converter still holds, then the encoder's own delay.
        d->ensureConverted(std::max(ffmpeg().swr_get_out_samples(d->resampler, 0), 1));
        const int got = ffmpeg().swr_convert(d->resampler, d->converted, d->convertedCapacity, nullptr, 0);
        if (got < 0)
            fail(QStringLiteral("converter"), got);
        d->queueConverted(got);
        d->encodeQueued(true);
        // The encoder accepts no sound after this null frame, so the queue has to be empty by now.
        d->sendFrame(nullptr);
        const int ret = ffmpeg().av_write_trailer(d->format);
        if (ret < 0)
            fail(QStringLiteral("writing"), ret);
        // Closing writes out the bytes still buffered, and its result is the last chance to notice
        // a failed write; release would ignore it.
        const int closed = ffmpeg().avio_closep(&d->format->pb);
        if (closed < 0)
            fail(QStringLiteral("writing"), closed);
    } catch (...) {
        abort();
        throw;
    }
    // With the handles gone, a later abort sees no open file and leaves the finished one in place.
    d->release();
}

// Can be called in any state; with nothing open it removes nothing.
void VoiceNoteEncoder::abort()
{
    // Must be read before release, which clears format. The file is removed only after release has
    // closed it, as some systems refuse to delete an open file.
    const bool hadFile = d->format && d->format->pb;
    d->release();
    if (hadFile && !d->path.isEmpty())
        QFile::remove(d->path);
}
