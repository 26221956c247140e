// Where the recogniser's audio comes from: 16 kHz mono 16-bit samples, pulled
// by the poll tick (nothing here runs on a thread of ours).
//
// The environment variable ZARVEK_STT_INPUT picks the input:
//   unset        the default input device through Qt Multimedia (none: no input)
//   "none"       no input device, as on a machine without a microphone
//   a WAV file   that file fed at the host clock's pace on every listen, then silence
//   a folder     on each listen, the next file in name order of those there at
//                that moment (after the one taken last), then silence
#pragma once

#include "host_clock.h"
#include "pcm.h"

#include <memory>
#include <string>
#include <vector>

namespace speech {

class AudioInput {
public:
    virtual ~AudioInput() = default;
    virtual bool start() = 0;
    virtual void stop() = 0;
    // Appends every sample that has arrived since the last read.
    virtual void read(std::vector<int16_t>& out) = 0;
};

// Null when the machine has no input device.
std::unique_ptr<AudioInput> createDefaultAudioInput(HostClock& clock);

class WavFileInput : public AudioInput {
public:
    // A file or a folder of files; the clock paces the feed in real time.
    WavFileInput(std::string path, HostClock& clock);
    bool start() override;
    void stop() override;
    void read(std::vector<int16_t>& out) override;
    // When the current recording's last sample is due (host clock), 0 before any.
    uint64_t speechEndMs() const { return endMs_; }

private:
    // The file this listen hears: the folder is read again on every listen.
    std::string nextFile();

    std::string path_;
    bool folder_ = false;
    std::string lastName_;  // in the folder, the name taken last
    HostClock& clock_;
    Pcm current_;
    bool running_ = false;
    uint64_t startMs_ = 0;
    uint64_t endMs_ = 0;
    int64_t delivered_ = 0;  // samples handed out since start
};

}  // namespace speech
