/*
 * Feeds the recogniser with 16-bit mono samples, either from a Qt audio source or from sound files
 * metered out by the host clock. createDefaultAudioInput picks one from the environment, or
 * returns null. After start(), each read() appends what has come due since the previous one and
 * does not wait for more; before start() or after stop() it appends nothing. Both inputs bring
 * other rates and channel counts to kRecognizerRate mono through toMono.
 */
#include "audio_input.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QLoggingCategory>
#include <QMediaDevices>

Q_DECLARE_LOGGING_CATEGORY(lcEspeak)

namespace speech {
namespace {

class MicInput : public AudioInput {
public:
    explicit MicInput(const QAudioDevice& device) : device_(device) {}
    bool start() override {
        // A repeated start keeps the running source and its buffered samples.
        if (source_) return true;
        QAudioFormat f;
        f.setSampleRate(kRecognizerRate);
        f.setChannelCount(1);
        f.setSampleFormat(QAudioFormat::Int16);
        if (!device_.isFormatSupported(f)) {
            // Take what the device offers and convert on every read.
            f = device_.preferredFormat();
            // The sample type stays Int16 even in the fallback, because read() reinterprets the
            // raw bytes as int16_t.
            f.setSampleFormat(QAudioFormat::Int16);
            if (!device_.isFormatSupported(f)) return false;
        }
        format_ = f;
        source_ = std::make_unique<QAudioSource>(device_, f);
        // A second of room: the poll reads only every 100 ms.
        source_->setBufferSize(f.bytesForDuration(1000000));
        io_ = source_->start();  // pull mode: read on our tick
        if (!io_) {
            source_.reset();
            return false;
        }
        return true;
    }
    void stop() override {
        if (source_) source_->stop();
        // The QIODevice belongs to the source and dies with it; null makes a later read() return
        // at once.
        io_ = nullptr;
        source_.reset();
    }
    void read(std::vector<int16_t>& out) override {
        if (!io_) return;
        const QByteArray bytes = io_->readAll();
        const auto* s = reinterpret_cast<const int16_t*>(bytes.constData());
        if (format_.sampleRate() == kRecognizerRate && format_.channelCount() == 1) {
            out.insert(out.end(), s, s + bytes.size() / 2);
            return;
        }
        Pcm chunk;
        chunk.sampleRate = format_.sampleRate();
        chunk.channels = format_.channelCount();
        chunk.samples.assign(s, s + bytes.size() / 2);
        const Pcm mono = toMono(chunk, kRecognizerRate);
        out.insert(out.end(), mono.samples.begin(), mono.samples.end());
    }

private:
    QAudioDevice device_;
    QAudioFormat format_;
    std::unique_ptr<QAudioSource> source_;
    QIODevice* io_ = nullptr;
};

// Digital silence is not what a microphone gives; a faint fixed noise keeps the
// recogniser's energy tracking sane.
int16_t comfortNoise() {
    // The remainder 0..6 less 3 gives values from -3 to 3. The fixed seed repeats the same
    // sequence in every run of the process.
    static uint32_t state = 12345;
    state = state * 1664525u + 1013904223u;
    return int16_t(int((state >> 16) % 7) - 3);
}

}  // namespace

std::unique_ptr<AudioInput> createDefaultAudioInput(HostClock& clock) {
    const QByteArray choice = qgetenv("ZARVEK_STT_INPUT");
    if (choice == "none") return nullptr;
    if (!choice.isEmpty()) return std::make_unique<WavFileInput>(choice.toStdString(), clock);
    const QAudioDevice dev = QMediaDevices::defaultAudioInput();
    if (dev.isNull()) return nullptr;
    return std::make_unique<MicInput>(dev);
}

WavFileInput::WavFileInput(std::string path, HostClock& clock)
    : path_(std::move(path)), folder_(QFileInfo(QString::fromStdString(path_)).isDir()), clock_(clock) {}

std::string WavFileInput::nextFile() {
    if (!folder_) return path_;
    const QDir dir(QString::fromStdString(path_));
    // Picks the first name greater than the last one taken: with a.wav, b.wav and c.wav there and
    // b.wav taken last, it returns c.wav. Once no greater name is left the result is empty, and
    // the listen hears noise alone.
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        const std::string n = name.toStdString();
        if (!lastName_.empty() && n <= lastName_) continue;
        lastName_ = n;
        return dir.filePath(name).toStdString();
    }
    return {};
}

bool WavFileInput::start() {
    if (running_) return true;
    // Emptied first, so a missing or unreadable file leaves no samples from the previous listen;
    // start() still succeeds and endMs_ equals startMs_.
    current_ = Pcm{};
    if (const std::string file = nextFile(); !file.empty()) {
        Pcm raw;
        std::string why;
        if (readSoundFile(file, raw, &why)) current_ = toMono(raw, kRecognizerRate);
        else qCDebug(lcEspeak) << "test input unreadable" << file.c_str() << why.c_str();
    }
    running_ = true;
    startMs_ = clock_.tickCountMs();
    endMs_ = startMs_ + uint64_t(current_.durationMs());
    delivered_ = 0;
    return true;
}

void WavFileInput::stop() { running_ = false; }

void WavFileInput::read(std::vector<int16_t>& out) {
    if (!running_) return;
    // Counted from the start and not from the last read, so rounding does not add up: 100 ms after
    // the start 1600 samples are due in all, and a late read catches up by itself.
    const int64_t due = int64_t(clock_.tickCountMs() - startMs_) * kRecognizerRate / 1000;
    const int64_t have = int64_t(current_.samples.size());
    for (; delivered_ < due; ++delivered_)
        out.push_back(delivered_ < have ? current_.samples[size_t(delivered_)] : comfortNoise());
}

}  // namespace speech
