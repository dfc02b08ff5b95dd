/*
 * Encodes generated tones through VoiceNoteEncoder and judges the result by decoding the file
 * again with FFmpeg, so codec, length, level and channel count are read from the file and not from
 * the encoder. tone() supplies the PCM, the encoder takes it through open, write and finish, and
 * decodeFile() reports what a reader finds. Further tests check that an aborted or destroyed
 * encoder leaves no file, and that VoiceNoteFiles keeps recordings in a folder only the owner can
 * enter.
 */
#include "chat/voice/VoiceNoteEncoder.h"
#include "chat/voice/VoiceNoteRecorder.h"
#include "core/AppException.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>

#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// Lets the enum travel through QTest::addColumn and QFETCH, which store values as QVariant. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(VoiceNotePcmFormat::Sample)

namespace {

// What a decoder makes of a file.
struct Decoded
{
    AVCodecID codec = AV_CODEC_ID_NONE;
    int profile = FF_PROFILE_UNKNOWN;
    int sampleRate = 0;
    int channels = 0;
    qint64 bitRate = 0;
    qint64 samples = 0; // decoded samples per channel
    qint64 duration = 0; // the container's duration, in samples
    // Measured only for planar float output; other sample formats leave it at 0.
    double peak = 0; // largest absolute sample value
    QString error;
};

// Failures come back as text in error, with the fields not reached still at their defaults. Once
// the file is open, every path runs through the common release calls at the end.
Decoded decodeFile(const QString &path)
{
    Decoded out;
    AVFormatContext *format = nullptr;
    const QByteArray native = QFile::encodeName(path);
    // A failed open frees the context itself, and packet and frame are not allocated yet, so
    // returning here leaks nothing.
    if (avformat_open_input(&format, native.constData(), nullptr, nullptr) < 0) {
        out.error = QStringLiteral("cannot open");
        return out;
    }
    AVCodecContext *codec = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // Captures by reference, so it sees the codec context that is assigned further down. One
    // packet may yield no frame or several; the loop ends on a negative result, which covers both
    // "needs more input" and "end of stream".
    auto drain = [&] {
        while (avcodec_receive_frame(codec, frame) >= 0) {
            out.samples += frame->nb_samples;
            if (frame->format == AV_SAMPLE_FMT_FLTP) {
                // Planar float keeps one data plane per channel, so each plane is scanned for
                // nb_samples values.
                for (int c = 0; c < frame->ch_layout.nb_channels; ++c) {
                    const float *data = reinterpret_cast<const float *>(frame->data[c]);
                    for (int i = 0; i < frame->nb_samples; ++i)
                        out.peak = std::max(out.peak, double(std::fabs(data[i])));
                }
            }
        }
    };
    int streamIndex = -1;
    if (avformat_find_stream_info(format, nullptr) < 0
        || (streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)) < 0) {
        out.error = QStringLiteral("no audio stream");
    } else {
        const AVCodecParameters *par = format->streams[streamIndex]->codecpar;
        out.codec = par->codec_id;
        out.profile = par->profile;
        out.sampleRate = par->sample_rate;
        out.channels = par->ch_layout.nb_channels;
        out.bitRate = par->bit_rate;
        const AVStream *stream = format->streams[streamIndex];
        // Converts from stream time base units to samples: 1500 units of 1/1000 s at 44100 Hz
        // become 66150. The lower limit of 1 keeps the denominator from being zero when the file
        // states no rate.
        out.duration = av_rescale_q(stream->duration, stream->time_base, AVRational{1, std::max(1, par->sample_rate)});
        const AVCodec *decoder = avcodec_find_decoder(par->codec_id);
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, par);
        // The context can be allocated without a decoder, so a codec that FFmpeg doesn't know is
        // caught here, before anything is decoded.
        if (!decoder || avcodec_open2(codec, decoder, nullptr) < 0) {
            out.error = QStringLiteral("no decoder");
        } else {
            while (av_read_frame(format, packet) >= 0) {
                if (packet->stream_index == streamIndex && avcodec_send_packet(codec, packet) >= 0)
                    drain();
                // Each packet read holds a reference to its data, which must be dropped before the
                // packet is reused, also for packets of other streams.
                av_packet_unref(packet);
            }
            // A null packet tells the decoder that the input has ended. It then hands out frames
            // it was still holding; without this step the sample count could fall short.
            avcodec_send_packet(codec, nullptr);
            drain();
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return out;
}

// A 440 Hz tone at half scale, interleaved, in the given sample format.
QByteArray tone(const VoiceNotePcmFormat &format, qint64 frames)
{
    QByteArray out;
    out.reserve(frames * format.bytesPerFrame());
    for (qint64 i = 0; i < frames; ++i) {
        // The time is i / sampleRate, so the pitch stays at 440 Hz whatever the rate: a period
        // takes about 100 frames at 44100 Hz and about 36 at 16000 Hz.
        const double value = 0.5 * std::sin(2 * std::numbers::pi * 440.0 * double(i) / format.sampleRate);
        for (int c = 0; c < format.channels; ++c) {
            switch (format.sample) {
            case VoiceNotePcmFormat::Sample::UInt8: {
                // Unsigned 8-bit sound has its silence at 128, so the half-scale tone runs from 64
                // to 191.
                const quint8 v = quint8(128 + value * 127);
                out.append(reinterpret_cast<const char *>(&v), sizeof v);
                break;
            }
            case VoiceNotePcmFormat::Sample::Int16: {
                // Half scale gives a peak of 16383.
                const qint16 v = qint16(value * 32767);
                out.append(reinterpret_cast<const char *>(&v), sizeof v);
                break;
            }
            case VoiceNotePcmFormat::Sample::Int32: {
                const qint32 v = qint32(value * 2147483647.0);
                out.append(reinterpret_cast<const char *>(&v), sizeof v);
                break;
            }
            case VoiceNotePcmFormat::Sample::Float: {
                const float v = float(value);
                out.append(reinterpret_cast<const char *>(&v), sizeof v);
                break;
            }
            }
        }
    }
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. Because the class is declared in a .cpp file, its .moc must be included
// at the end.
class VoiceNoteEncoderTest : public QObject
{
    Q_OBJECT

private slots:
    void encodesAacLcAtTheNoteFormat_data()
    {
        QTest::addColumn<VoiceNotePcmFormat::Sample>("sample");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("maxChunk"); // bytes fed per write, at most (odd sizes split frames)

        using S = VoiceNotePcmFormat::Sample;
        QTest::newRow("capture format, small uneven pieces") << S::Int16 << 44100 << 2 << 1.5 << 777;
        QTest::newRow("capture format, one large write") << S::Int16 << 44100 << 2 << 2.0 << 1;
        QTest::newRow("mono float at 48 kHz") << S::Float << 48000 << 1 << 1.25 << 4093;
        QTest::newRow("32-bit at 16 kHz") << S::Int32 << 16000 << 2 << 0.8 << 1000;
        QTest::newRow("8-bit at 22.05 kHz") << S::UInt8 << 22050 << 1 << 1.0 << 333;
        // 0.01 s at 44100 Hz is 441 frames, less than the 1024 samples of one AAC-LC frame, so
        // finish() has to encode a partly filled frame.
        QTest::newRow("shorter than one encoder frame") << S::Int16 << 44100 << 2 << 0.01 << 4096;
    }

    void encodesAacLcAtTheNoteFormat()
    {
        QFETCH(VoiceNotePcmFormat::Sample, sample);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(double, seconds);
        QFETCH(int, maxChunk);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("note.m4a"));
        const VoiceNotePcmFormat input{sample, rate, channels};
        const qint64 frames = qint64(seconds * rate);
        const QByteArray pcm = tone(input, frames);

        VoiceNoteEncoder encoder;
        // The default Output is used for every row, so the checks below also pin its values:
        // AAC-LC, 44100 Hz, stereo, whatever the input format.
        encoder.open(path, input, VoiceNoteEncoder::Output{});
        QVERIFY(encoder.isOpen());
        auto *random = QRandomGenerator::global();
        for (qsizetype done = 0; done < pcm.size();) {
            // A maxChunk of 1 stands for "everything in one write". Otherwise a piece has 1 to
            // maxChunk bytes, never 0, so the loop always moves on, and the last piece is cut to
            // what remains.
            const qsizetype piece
                = maxChunk <= 1 ? pcm.size() : std::min<qsizetype>(1 + random->bounded(maxChunk), pcm.size() - done);
            encoder.write(pcm.constData() + done, piece);
            done += piece;
        }
        // Counted in input frames at the input rate: one second at 22050 Hz gives 22050, although
        // the file holds about 44100 samples. Bytes of a frame split between two writes must be
        // carried over for this to match.
        QCOMPARE(encoder.framesWritten(), frames);
        encoder.finish();
        QVERIFY(!encoder.isOpen());

        const Decoded decoded = decodeFile(path);
        QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
        QCOMPARE(decoded.codec, AV_CODEC_ID_AAC);
        QCOMPARE(decoded.profile, FF_PROFILE_AAC_LOW);
        QCOMPARE(decoded.sampleRate, 44100);
        QCOMPARE(decoded.channels, 2);
        // The file states the sound's own length (the encoder's priming and
        // last-frame padding are marked as such); a decoder hands out whole
        // frames, so at most one frame more.
        const qint64 expected = qint64(seconds * 44100);
        QVERIFY2(std::llabs(decoded.duration - expected) <= 64,
            qPrintable(QStringLiteral("the file says %1 samples, expected %2").arg(decoded.duration).arg(expected)));
        QVERIFY2(decoded.samples >= expected - 64 && decoded.samples < expected + 1024 + 64,
            qPrintable(QStringLiteral("decoded %1 samples, expected %2").arg(decoded.samples).arg(expected)));
        // The 441-sample row is too short for an average bit rate or level to say much.
        if (seconds >= 0.5) {
            QVERIFY2(decoded.bitRate > 64000 && decoded.bitRate < 192000, qPrintable(QString::number(decoded.bitRate)));
            // The tone peaks at 0.5. The wide range allows for lossy coding and conversion, yet
            // fails on silence or on sound driven to full scale.
            QVERIFY2(decoded.peak > 0.3 && decoded.peak < 0.8, qPrintable(QString::number(decoded.peak)));
        }
    }

    void abortAndFailuresLeaveNoFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dropped.m4a"));
        {
            VoiceNoteEncoder encoder;
            encoder.open(path, VoiceNotePcmFormat{}, VoiceNoteEncoder::Output{});
            const QByteArray pcm = tone(VoiceNotePcmFormat{}, 44100);
            encoder.write(pcm.constData(), pcm.size());
            encoder.abort();
            // Checked while the encoder still lives, so the removal must come from abort() and not
            // from the destructor.
            QVERIFY(!QFile::exists(path));
        }
        {
            // Destroyed unfinished: the half-written file goes too.
            VoiceNoteEncoder encoder;
            encoder.open(path, VoiceNotePcmFormat{}, VoiceNoteEncoder::Output{});
            // open() alone already creates the file, which gives the check after this block its
            // meaning.
            QVERIFY(QFile::exists(path));
        }
        QVERIFY(!QFile::exists(path));

        VoiceNoteEncoder encoder;
        // open() doesn't create missing parent folders. After the failure the encoder stays
        // closed, and write() and finish() throw instead of quietly doing nothing.
        QVERIFY_THROWS_EXCEPTION(
            AppException, encoder.open(dir.filePath(QStringLiteral("missing/x.m4a")), VoiceNotePcmFormat{}, {}));
        QVERIFY(!encoder.isOpen());
        QVERIFY_THROWS_EXCEPTION(AppException, encoder.write("abcd", 4));
        QVERIFY_THROWS_EXCEPTION(AppException, encoder.finish());
    }

    void notesGoToAPrivateFolder()
    {
        QTemporaryDir base;
        VoiceNoteFiles::setBaseDirectoryForTesting(base.path());
        // The base directory is shared by the whole process. A failing check returns from the test
        // early, and the guard still resets it for later tests.
        const auto restore = qScopeGuard([] { VoiceNoteFiles::setBaseDirectoryForTesting({}); });

        const QString path = VoiceNoteFiles::newRecordingPath(1700000000123);
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("voice_note_1700000000123.m4a"));
        const QString folder = QFileInfo(path).absolutePath();
        // The added slash demands a place below the base; a sibling whose name merely begins the
        // same would not pass.
        QVERIFY(folder.startsWith(base.path() + QLatin1Char('/')));
        struct stat info
        { };
        // lstat() looks at the entry itself and doesn't follow a link. It also shows that asking
        // for a path has created the folder.
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0700);

        // A folder left open to others is closed again.
        QVERIFY(QFile::setPermissions(folder,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                | QFileDevice::ExeOther));
        QCOMPARE(VoiceNoteFiles::directory(), folder);
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0700);

        // A link planted where the folder goes is never written through.
        QVERIFY(QDir(folder).removeRecursively());
        QTemporaryDir elsewhere;
        // The link leads to an existing, writable folder, so following it would work. Only an
        // explicit refusal of links makes the next call throw.
        QVERIFY(QFile::link(elsewhere.path(), folder));
        QVERIFY_THROWS_EXCEPTION(AppException, VoiceNoteFiles::newRecordingPath());
        // Removes the link and not its target, which frees the name for the plain file.
        QVERIFY(QFile::remove(folder));
        // A plain file there is refused as well.
        QFile plain(folder);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY_THROWS_EXCEPTION(AppException, VoiceNoteFiles::directory());
    }
};

PARLOHAUS_TEST(VoiceNoteEncoderTest)
#include "VoiceNoteEncoderTest.moc"
