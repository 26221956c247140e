#include "audio_sink.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMediaDevices>

namespace speech {

std::vector<std::string>& sinkEventLog() {
    static std::vector<std::string> log;
    return log;
}

namespace {

class LoggingSink : public AudioSink {
public:
    LoggingSink(std::string role, HostClock& clock, QString logFile, QString wavFolder)
        : role_(std::move(role)), clock_(clock), logFile_(std::move(logFile)), wavFolder_(std::move(wavFolder)) {}

    bool play(const Pcm& pcm, const std::string& label) override {
        if (playing()) log(role_ + " stop");
        untilMs_ = clock_.tickCountMs() + uint64_t(pcm.durationMs());
        if (!wavFolder_.isEmpty()) {
            static int counter = 0;
            const QString name = QStringLiteral("%1-%2.wav").arg(++counter, 3, 10, QChar('0'))
                                     .arg(QString::fromStdString(role_));
            writeWavFile(QDir(wavFolder_).filePath(name).toStdString(), pcm);
        }
        log(role_ + " play " + label + " " + std::to_string(pcm.durationMs()) + "ms");
        return true;
    }
    void stop() override {
        if (!playing()) return;
        untilMs_ = 0;
        log(role_ + " stop");
    }
    bool playing() const override { return clock_.tickCountMs() < untilMs_; }

private:
    void log(const std::string& line) {
        sinkEventLog().push_back(line);
        if (logFile_.isEmpty()) return;
        QFile f(logFile_);
        if (f.open(QIODevice::Append | QIODevice::Text)) f.write((line + "\n").c_str());
    }

    std::string role_;
    HostClock& clock_;
    QString logFile_;
    QString wavFolder_;
    uint64_t untilMs_ = 0;
};

class DeviceSink : public AudioSink {
public:
    bool play(const Pcm& pcm, const std::string&) override {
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
        data_ = QByteArray(reinterpret_cast<const char*>(src->samples.data()),
                           qsizetype(src->samples.size() * sizeof(int16_t)));
        buffer_ = std::make_unique<QBuffer>(&data_);
        buffer_->open(QIODevice::ReadOnly);
        sink_ = std::make_unique<QAudioSink>(dev, f);
        sink_->start(buffer_.get());
        return sink_->error() == QAudio::NoError;
    }
    void stop() override {
        if (sink_) sink_->stop();
        sink_.reset();
        buffer_.reset();
    }
    bool playing() const override { return sink_ && sink_->state() == QAudio::ActiveState; }

private:
    QByteArray data_;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QAudioSink> sink_;
};

}  // namespace

std::unique_ptr<AudioSink> createAudioSink(const std::string& role, HostClock& clock) {
    const QString choice = QString::fromLocal8Bit(qgetenv("ZARVEK_AUDIO_SINK"));
    if (choice == "null") return std::make_unique<LoggingSink>(role, clock, QString(), QString());
    if (choice.startsWith("null:")) return std::make_unique<LoggingSink>(role, clock, choice.mid(5), QString());
    if (choice.startsWith("wav:")) {
        const QString dir = choice.mid(4);
        QDir().mkpath(dir);
        return std::make_unique<LoggingSink>(role, clock, QDir(dir).filePath("events.log"), dir);
    }
    return std::make_unique<DeviceSink>();
}

}  // namespace speech
