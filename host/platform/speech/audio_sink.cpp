/*
 * Plays finished samples or a sound file through Qt's default output, or imitates that playback
 * against the host clock while logging it. createAudioSink chooses between the two from the
 * environment. On a device, QAudioSink pulls from a buffer or from a StreamDevice, which decodes
 * and converts as it is read. The logging sink pulls a file's frames from a timer, and its
 * playing() depends on the computed end time alone. In both, a new playback replaces the one
 * before.
 */
#include "audio_sink.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QTimer>

#include <speex/speex_resampler.h>
#include <sndfile.h>

#include <algorithm>
#include <deque>

namespace speech {

// One log for the logging sinks of every role; a caller can also empty it through the reference.
std::vector<std::string>& sinkEventLog() {
    static std::vector<std::string> log;
    return log;
}

namespace {

// A file as the device wants it: read a piece at a time, down-mixed to mono
// and resampled only when the device cannot take it as it is.
class StreamDevice : public QIODevice {
public:
    StreamDevice(std::unique_ptr<SoundStream> stream, int rate, int channels)
        : stream_(std::move(stream)), rate_(rate), channels_(channels) {
        // The parameter has been moved from, so the body must use stream_. The resampler has one
        // channel: a differing rate is valid only together with channels == 1, which is how
        // playStream falls back.
        if (rate_ != stream_->sampleRate()) {
            int err = 0;
            resampler_ = speex_resampler_init(1, spx_uint32_t(stream_->sampleRate()), spx_uint32_t(rate_),
                                              SPEEX_RESAMPLER_QUALITY_DEFAULT, &err);
        }
    }
    ~StreamDevice() override {
        if (resampler_) speex_resampler_destroy(resampler_);
    }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return ended_ && pending_.empty(); }
    // A nominal 65536 bytes, since the converted size is not known before decoding; 0 once the
    // file has ended and pending_ is drained.
    qint64 bytesAvailable() const override { return atEnd() ? 0 : 1 << 16; }

protected:
    qint64 readData(char* data, qint64 maxlen) override {
        auto* out = reinterpret_cast<int16_t*>(data);
        // Rounds down to whole frames so that left and right are not split between reads: 10 bytes
        // of stereo are 5 samples, of which 4 are handed out.
        const size_t want = size_t(maxlen / qint64(sizeof(int16_t))) / size_t(channels_) * size_t(channels_);
        while (pending_.size() < want && !ended_) fill(want - pending_.size());
        // Fewer than want are left only when the file has ended; with nothing left the read
        // returns 0.
        const size_t n = std::min(want, pending_.size());
        std::copy(pending_.begin(), pending_.begin() + std::ptrdiff_t(n), out);
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(n));
        return qint64(n * sizeof(int16_t));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Reads one block of 256 to 8192 source frames, whatever small or large amount is asked for.
    // With resampling the yield differs from the request: 1000 frames from 48000 Hz become about
    // 500 at 24000 Hz, so readData calls again until it has enough.
    void fill(size_t samples) {
        const int inCh = stream_->channels();
        const int64_t frames = std::clamp<int64_t>(int64_t(samples) / channels_, 256, 8192);
        raw_.resize(size_t(frames) * size_t(inCh));
        const int64_t got = stream_->read(raw_.data(), frames);
        if (got <= 0) ended_ = true;
        if (!resampler_ && inCh == channels_) {
            pending_.insert(pending_.end(), raw_.begin(), raw_.begin() + std::ptrdiff_t(got * inCh));
            return;
        }
        // Mono at the device's rate (the fallback format is mono).
        mono_.resize(size_t(std::max<int64_t>(got, 0)));
        // The average, not the sum, keeps the mix within 16 bits: 1000 and 3000 give 2000.
        for (int64_t i = 0; i < got; ++i) {
            float v = 0;
            for (int c = 0; c < inCh; ++c) v += raw_[size_t(i * inCh + c)];
            mono_[size_t(i)] = v / float(inCh);
        }
        if (!resampler_) {
            for (float v : mono_) pending_.push_back(int16_t(std::clamp(v, -32768.f, 32767.f)));
            return;
        }
        // The input consumed is not checked after the call, so the output needs room to spare or
        // samples would be lost: 256 frames from 22050 to 44100 Hz give about 512 samples, and the
        // room is (256 + 64) * 2 + 64 = 704.
        out_.resize(size_t(double(mono_.size() + 64) * rate_ / stream_->sampleRate()) + 64);
        spx_uint32_t inLen = spx_uint32_t(mono_.size()), outLen = spx_uint32_t(out_.size());
        // The resampler keeps its filter history between calls, so consecutive blocks join without
        // a break. On return outLen holds the number of samples produced.
        speex_resampler_process_float(resampler_, 0, mono_.data(), &inLen, out_.data(), &outLen);
        // Filtering can overshoot the 16-bit range, so the value is clamped before the cast.
        for (spx_uint32_t i = 0; i < outLen; ++i) pending_.push_back(int16_t(std::clamp(out_[i], -32768.f, 32767.f)));
    }

    std::unique_ptr<SoundStream> stream_;
    int rate_;
    int channels_;
    SpeexResamplerState* resampler_ = nullptr;
    bool ended_ = false;
    std::vector<int16_t> raw_;
    std::vector<float> mono_, out_;
    // Converted samples, interleaved in the device's format, that no read has taken yet.
    std::deque<int16_t> pending_;
};

class LoggingSink : public AudioSink {
public:
    LoggingSink(std::string role, HostClock& clock, QString logFile, QString wavFolder)
        : role_(std::move(role)), clock_(clock), logFile_(std::move(logFile)), wavFolder_(std::move(wavFolder)) {}

    bool play(const Pcm& pcm, const std::string& label) override {
        // Tested before untilMs_ is overwritten; a sound that has already run out gets no stop
        // line.
        if (playing()) log(role_ + " stop");
        untilMs_ = clock_.tickCountMs() + uint64_t(pcm.durationMs());
        endStream();
        if (!wavFolder_.isEmpty()) writeWavFile(QDir(wavFolder_).filePath(nextName()).toStdString(), pcm);
        log(role_ + " play " + label + " " + std::to_string(pcm.durationMs()) + "ms");
        return true;
    }
    bool playStream(std::unique_ptr<SoundStream> stream, const std::string& label) override {
        if (playing()) log(role_ + " stop");
        // Closes the previous stream's copy before copy_ is assigned again below.
        endStream();
        startMs_ = clock_.tickCountMs();
        untilMs_ = startMs_ + uint64_t(stream->durationMs());
        stream_ = std::move(stream);
        taken_ = 0;
        if (!wavFolder_.isEmpty()) {
            SF_INFO info{};
            info.samplerate = stream_->sampleRate();
            info.channels = stream_->channels();
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            copy_ = sf_open(QDir(wavFolder_).filePath(nextName()).toLocal8Bit().constData(), SFM_WRITE, &info);
        }
        // The samples are taken as a device takes them: what is due, every 20 ms.
        if (!pull_) {
            // Created at the first stream and reused afterwards; its ticks need a running event
            // loop on this thread.
            pull_ = std::make_unique<QTimer>();
            pull_->setInterval(20);
            QObject::connect(pull_.get(), &QTimer::timeout, pull_.get(), [this] { take(); });
        }
        pull_->start();
        log(role_ + " play " + label + " " + std::to_string(stream_->durationMs()) + "ms");
        return true;
    }
    void stop() override {
        // Done even when nothing counts as playing: the end time can pass while the stream and its
        // copy are still open.
        endStream();
        if (!playing()) return;
        untilMs_ = 0;
        log(role_ + " stop");
    }
    bool playing() const override { return clock_.tickCountMs() < untilMs_; }
    ~LoggingSink() override { endStream(); }

private:
    QString nextName() {
        // Shared by all logging sinks, so the numbers follow the order of playback across roles:
        // 001-voice.wav, then 002-file.wav.
        static int counter = 0;
        return QStringLiteral("%1-%2.wav").arg(++counter, 3, 10, QChar('0')).arg(QString::fromStdString(role_));
    }
    void take() {
        if (!stream_) return;
        // Frames due since the start: at 22050 Hz, 441 after 20 ms and 882 after 40 ms. A late
        // tick makes up the difference in blocks of at most 4096 frames.
        const int64_t due = int64_t(clock_.tickCountMs() - startMs_) * stream_->sampleRate() / 1000;
        std::vector<int16_t> chunk;
        while (taken_ < due) {
            const int64_t n = std::min<int64_t>(due - taken_, 4096);
            chunk.resize(size_t(n) * size_t(stream_->channels()));
            const int64_t got = stream_->read(chunk.data(), n);
            // The file's end or a failed read closes the copy; untilMs_ stays, so playing() still
            // holds until the announced duration is over.
            if (got <= 0) {
                endStream();
                return;
            }
            // Counts frames, not samples. copy_ is null without a WAV folder or when the copy
            // could not be opened, and playback then goes on without it.
            if (copy_) sf_writef_short(static_cast<SNDFILE*>(copy_), chunk.data(), got);
            taken_ += got;
        }
    }
    // May be called repeatedly, as each member is left empty. A copy closed early holds just the
    // frames taken up to then.
    void endStream() {
        if (pull_) pull_->stop();
        stream_.reset();
        if (copy_) sf_close(static_cast<SNDFILE*>(copy_));
        copy_ = nullptr;
    }

    void log(const std::string& line) {
        sinkEventLog().push_back(line);
        if (logFile_.isEmpty()) return;
        // Opened and closed for each line, so an event is in the file by the time the call that
        // logged it returns.
        QFile f(logFile_);
        if (f.open(QIODevice::Append | QIODevice::Text)) f.write((line + "\n").c_str());
    }

    std::string role_;
    HostClock& clock_;
    QString logFile_;
    QString wavFolder_;
    uint64_t startMs_ = 0;
    // Host clock time at which the current sound ends; 0 before the first and after a stop.
    uint64_t untilMs_ = 0;
    std::unique_ptr<SoundStream> stream_;
    int64_t taken_ = 0;  // frames of the stream taken so far
    void* copy_ = nullptr;  // SNDFILE of the wav: copy
    std::unique_ptr<QTimer> pull_;
};

class DeviceSink : public AudioSink {
public:
    bool play(const Pcm& pcm, const std::string&) override {
        // Must come before data_ is replaced below, because the old buffer reads from it. The old
        // sound is therefore cut off even if this call then returns false.
        stop();
        const QAudioDevice dev = QMediaDevices::defaultAudioOutput();
        if (dev.isNull()) return false;
        QAudioFormat f;
        f.setSampleRate(pcm.sampleRate);
        f.setChannelCount(pcm.channels);
        f.setSampleFormat(QAudioFormat::Int16);
        Pcm converted;
        const Pcm* src = &pcm;
        if (!dev.isFormatSupported(f)) {
            // Fall back to the device's preferred rate, mono or stereo as the source.
            const QAudioFormat pref = dev.preferredFormat();
            converted = toMono(pcm, pref.sampleRate());
            f.setSampleRate(pref.sampleRate());
            f.setChannelCount(1);
            if (!dev.isFormatSupported(f)) return false;
            src = &converted;
        }
        // Copies the samples, so the caller's Pcm may go while the sound is still playing.
        data_ = QByteArray(reinterpret_cast<const char*>(src->samples.data()),
                           qsizetype(src->samples.size() * sizeof(int16_t)));
        buffer_ = std::make_unique<QBuffer>(&data_);
        buffer_->open(QIODevice::ReadOnly);
        sink_ = std::make_unique<QAudioSink>(dev, f);
        sink_->start(buffer_.get());
        return sink_->error() == QAudio::NoError;
    }
    bool playStream(std::unique_ptr<SoundStream> stream, const std::string&) override {
        stop();
        const QAudioDevice dev = QMediaDevices::defaultAudioOutput();
        if (dev.isNull()) return false;
        QAudioFormat f;
        f.setSampleRate(stream->sampleRate());
        f.setChannelCount(stream->channels());
        f.setSampleFormat(QAudioFormat::Int16);
        if (!dev.isFormatSupported(f)) {
            // The fallback is mono because StreamDevice resamples a single channel.
            f.setSampleRate(dev.preferredFormat().sampleRate());
            f.setChannelCount(1);
            if (!dev.isFormatSupported(f)) return false;
        }
        streamDevice_ = std::make_unique<StreamDevice>(std::move(stream), f.sampleRate(), f.channelCount());
        streamDevice_->open(QIODevice::ReadOnly);
        sink_ = std::make_unique<QAudioSink>(dev, f);
        sink_->start(streamDevice_.get());
        return sink_->error() == QAudio::NoError;
    }
    // The sink goes first, as it pulls from the buffer or stream device released after it.
    void stop() override {
        if (sink_) sink_->stop();
        sink_.reset();
        buffer_.reset();
        streamDevice_.reset();
    }
    // Qt leaves ActiveState for IdleState when the data runs out, so a finished sound reads as not
    // playing although sink_ still exists.
    bool playing() const override { return sink_ && sink_->state() == QAudio::ActiveState; }

private:
    QByteArray data_;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<StreamDevice> streamDevice_;
    // Declared last so that it is destroyed first, before the sources it reads from.
    std::unique_ptr<QAudioSink> sink_;
};

}  // namespace

std::unique_ptr<AudioSink> createAudioSink(const std::string& role, HostClock& clock) {
    const QString choice = QString::fromLocal8Bit(qgetenv("ZARVEK_AUDIO_SINK"));
    if (choice == "null") return std::make_unique<LoggingSink>(role, clock, QString(), QString());
    if (choice.startsWith("null:")) return std::make_unique<LoggingSink>(role, clock, choice.mid(5), QString());
    if (choice.startsWith("wav:")) {
        const QString dir = choice.mid(4);
        // The folder must exist before the copies and events.log are opened, since opening a file
        // does not create it.
        QDir().mkpath(dir);
        return std::make_unique<LoggingSink>(role, clock, QDir(dir).filePath("events.log"), dir);
    }
    return std::make_unique<DeviceSink>();
}

}  // namespace speech
