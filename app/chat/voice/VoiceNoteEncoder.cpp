#include "chat/voice/VoiceNoteEncoder.h"

#include "core/AppException.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

QString avErrorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

[[noreturn]] void fail(const QString &what, int code)
{
    throw AppException(QStringLiteral("Unable to encode the voice note (%1: %2).").arg(what, avErrorText(code)));
}

[[noreturn]] void fail(const QString &what)
{
    throw AppException(QStringLiteral("Unable to encode the voice note (%1).").arg(what));
}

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

int VoiceNotePcmFormat::bytesPerFrame() const
{
    return av_get_bytes_per_sample(sampleFormat(sample)) * channels;
}

struct VoiceNoteEncoder::Private
{
    QString path;
    VoiceNotePcmFormat input;
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    SwrContext *resampler = nullptr;
    AVAudioFifo *fifo = nullptr;
    AVPacket *packet = nullptr;
    uint8_t **converted = nullptr; // planar buffers for the resampler's output
    int convertedCapacity = 0;
    QByteArray partialFrame; // input bytes short of one whole frame
    qint64 frames = 0;
    int64_t nextPts = 0;
    bool open = false;

    ~Private() { release(); }

    void release()
    {
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
            stream = nullptr;
        }
        avcodec_free_context(&codec);
        swr_free(&resampler);
        if (fifo) {
            av_audio_fifo_free(fifo);
            fifo = nullptr;
        }
        av_packet_free(&packet);
        freeConverted();
        partialFrame.clear();
        open = false;
    }

    void freeConverted()
    {
        if (converted) {
            av_freep(&converted[0]);
            av_freep(&converted);
        }
        convertedCapacity = 0;
    }

    void ensureConverted(int samples)
    {
        if (samples <= convertedCapacity)
            return;
        freeConverted();
        const int ret = av_samples_alloc_array_and_samples(
            &converted, nullptr, codec->ch_layout.nb_channels, samples, codec->sample_fmt, 0);
        if (ret < 0)
            fail(QStringLiteral("buffer"), ret);
        convertedCapacity = samples;
    }

    void queueConverted(int samples)
    {
        if (samples <= 0)
            return;
        if (av_audio_fifo_write(fifo, reinterpret_cast<void **>(converted), samples) < samples)
            fail(QStringLiteral("buffer"));
    }

    void sendFrame(AVFrame *frame)
    {
        int ret = avcodec_send_frame(codec, frame);
        if (ret < 0)
            fail(QStringLiteral("encoder"), ret);
        while (true) {
            ret = avcodec_receive_packet(codec, packet);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return;
            if (ret < 0)
                fail(QStringLiteral("encoder"), ret);
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            ret = av_interleaved_write_frame(format, packet);
            if (ret < 0)
                fail(QStringLiteral("writing"), ret);
        }
    }

    // Encodes every whole encoder frame waiting; with `last`, also the rest.
    void encodeQueued(bool last)
    {
        const int frameSize = codec->frame_size > 0 ? codec->frame_size : 1024;
        const bool smallLast = codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
        while (av_audio_fifo_size(fifo) >= frameSize || (last && av_audio_fifo_size(fifo) > 0)) {
            const int available = std::min(frameSize, av_audio_fifo_size(fifo));
            AVFrame *frame = av_frame_alloc();
            if (!frame)
                fail(QStringLiteral("memory"));
            frame->nb_samples = available < frameSize && !smallLast ? frameSize : available;
            frame->format = codec->sample_fmt;
            frame->sample_rate = codec->sample_rate;
            int ret = av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
            if (ret >= 0)
                ret = av_frame_get_buffer(frame, 0);
            if (ret < 0) {
                av_frame_free(&frame);
                fail(QStringLiteral("buffer"), ret);
            }
            if (frame->nb_samples > available)
                av_samples_set_silence(frame->data, available, frame->nb_samples - available,
                    codec->ch_layout.nb_channels, codec->sample_fmt);
            av_audio_fifo_read(fifo, reinterpret_cast<void **>(frame->data), available);
            frame->pts = nextPts;
            nextPts += frame->nb_samples;
            try {
                sendFrame(frame);
            } catch (...) {
                av_frame_free(&frame);
                throw;
            }
            av_frame_free(&frame);
        }
    }
};

VoiceNoteEncoder::VoiceNoteEncoder() : d(std::make_unique<Private>())
{ }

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

void VoiceNoteEncoder::open(const QString &path, const VoiceNotePcmFormat &input, const Output &output)
{
    if (d->open)
        abort();
    if (input.sampleRate <= 0 || input.channels <= 0 || output.sampleRate <= 0 || output.channels <= 0)
        fail(QStringLiteral("unsupported sound format"));
    // The libraries' progress chatter stays out of the app's output.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    Q_UNUSED(quiet);
    d->path = path;
    d->input = input;
    d->frames = 0;
    d->nextPts = 0;
    const QByteArray nativePath = QFile::encodeName(path);
    try {
        int ret = avformat_alloc_output_context2(&d->format, nullptr, "ipod", nativePath.constData());
        if (ret < 0 || !d->format)
            fail(QStringLiteral("container"), ret);

        const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            fail(QStringLiteral("no AAC encoder"));
        d->codec = avcodec_alloc_context3(codec);
        if (!d->codec)
            fail(QStringLiteral("memory"));
        d->codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        d->codec->bit_rate = output.bitRate;
        d->codec->sample_rate = output.sampleRate;
        d->codec->profile = FF_PROFILE_AAC_LOW;
        d->codec->time_base = AVRational{1, output.sampleRate};
        av_channel_layout_default(&d->codec->ch_layout, output.channels);
        if (d->format->oformat->flags & AVFMT_GLOBALHEADER)
            d->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ret = avcodec_open2(d->codec, codec, nullptr);
        if (ret < 0)
            fail(QStringLiteral("encoder"), ret);

        d->stream = avformat_new_stream(d->format, nullptr);
        if (!d->stream)
            fail(QStringLiteral("memory"));
        d->stream->time_base = d->codec->time_base;
        ret = avcodec_parameters_from_context(d->stream->codecpar, d->codec);
        if (ret < 0)
            fail(QStringLiteral("encoder"), ret);

        AVChannelLayout inputLayout{};
        av_channel_layout_default(&inputLayout, input.channels);
        ret = swr_alloc_set_opts2(&d->resampler, &d->codec->ch_layout, d->codec->sample_fmt, output.sampleRate,
            &inputLayout, sampleFormat(input.sample), input.sampleRate, 0, nullptr);
        av_channel_layout_uninit(&inputLayout);
        if (ret < 0)
            fail(QStringLiteral("converter"), ret);
        ret = swr_init(d->resampler);
        if (ret < 0)
            fail(QStringLiteral("converter"), ret);

        d->fifo = av_audio_fifo_alloc(d->codec->sample_fmt, d->codec->ch_layout.nb_channels,
            d->codec->frame_size > 0 ? d->codec->frame_size * 4 : 4096);
        d->packet = av_packet_alloc();
        if (!d->fifo || !d->packet)
            fail(QStringLiteral("memory"));

        ret = avio_open(&d->format->pb, nativePath.constData(), AVIO_FLAG_WRITE);
        if (ret < 0)
            fail(QStringLiteral("file"), ret);
        d->open = true;
        AVDictionary *options = nullptr;
        // The index goes to the front so players can start before the end.
        av_dict_set(&options, "movflags", "+faststart", 0);
        ret = avformat_write_header(d->format, &options);
        av_dict_free(&options);
        if (ret < 0)
            fail(QStringLiteral("header"), ret);
    } catch (...) {
        abort();
        throw;
    }
}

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
    if (!d->partialFrame.isEmpty()) {
        joined = d->partialFrame + QByteArray::fromRawData(data, bytes);
        start = joined.constData();
        length = joined.size();
    }
    const qsizetype wholeFrames = length / frameBytes;
    d->partialFrame = QByteArray(start + wholeFrames * frameBytes, length - wholeFrames * frameBytes);

    // Converted in slices so a large write never needs a large buffer.
    constexpr qsizetype slice = 4096;
    for (qsizetype done = 0; done < wholeFrames; done += slice) {
        const int count = int(std::min(slice, wholeFrames - done));
        d->ensureConverted(swr_get_out_samples(d->resampler, count));
        const uint8_t *in[] = {reinterpret_cast<const uint8_t *>(start + done * frameBytes)};
        const int got = swr_convert(d->resampler, d->converted, d->convertedCapacity, in, count);
        if (got < 0)
            fail(QStringLiteral("converter"), got);
        d->queueConverted(got);
        d->frames += count;
        d->encodeQueued(false);
    }
}

void VoiceNoteEncoder::finish()
{
    if (!d->open)
        fail(QStringLiteral("not open"));
    try {
        // What the converter still holds, then the encoder's own delay.
        d->ensureConverted(std::max(swr_get_out_samples(d->resampler, 0), 1));
        const int got = swr_convert(d->resampler, d->converted, d->convertedCapacity, nullptr, 0);
        if (got < 0)
            fail(QStringLiteral("converter"), got);
        d->queueConverted(got);
        d->encodeQueued(true);
        d->sendFrame(nullptr);
        const int ret = av_write_trailer(d->format);
        if (ret < 0)
            fail(QStringLiteral("writing"), ret);
        const int closed = avio_closep(&d->format->pb);
        if (closed < 0)
            fail(QStringLiteral("writing"), closed);
    } catch (...) {
        abort();
        throw;
    }
    d->release();
}

void VoiceNoteEncoder::abort()
{
    const bool hadFile = d->format && d->format->pb;
    d->release();
    if (hadFile && !d->path.isEmpty())
        QFile::remove(d->path);
}
