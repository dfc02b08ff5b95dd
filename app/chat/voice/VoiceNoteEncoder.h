#pragma once

#include <QString>

#include <memory>

// The raw sound the encoder is fed: interleaved samples.
struct VoiceNotePcmFormat
{
    enum class Sample { UInt8, Int16, Int32, Float };

    Sample sample = Sample::Int16;
    int sampleRate = 44100;
    int channels = 2;

    int bytesPerFrame() const;
};

// Encodes interleaved PCM into AAC-LC and writes it into an .m4a (MPEG-4
// audio) file. The input is converted (sample format, rate, channel count)
// to the output's, so any capture format can be fed. Work is done as data
// arrives, in small pieces; nothing runs in the background.
class VoiceNoteEncoder
{
public:
    struct Output
    {
        int bitRate = 128000;
        int sampleRate = 44100;
        int channels = 2;
    };

    VoiceNoteEncoder();
    ~VoiceNoteEncoder(); // an unfinished file is removed
    VoiceNoteEncoder(const VoiceNoteEncoder &) = delete;
    VoiceNoteEncoder &operator=(const VoiceNoteEncoder &) = delete;

    // Creates the file and writes its header. Throws AppException.
    void open(const QString &path, const VoiceNotePcmFormat &input, const Output &output);
    // Feeds PCM; a trailing partial frame is kept for the next call. Throws
    // AppException when encoding or writing fails.
    void write(const char *data, qsizetype bytes);
    // Encodes what is left and completes the file. Throws AppException (the
    // file is then removed).
    void finish();
    // Stops and removes the file.
    void abort();

    bool isOpen() const;
    // Input frames (one sample per channel) accepted so far.
    qint64 framesWritten() const;
    QString path() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
