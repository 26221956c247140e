// Where the host's sound goes. The product plays through Qt Multimedia's
// default output; tests pick a sink that logs (and can keep WAV copies) with
// the environment variable ZARVEK_AUDIO_SINK:
//   unset           the default output device
//   "null"          nothing sounds; events go to the in-memory log
//   "null:<file>"   the same, each event also appended as a line to <file>
//   "wav:<folder>"  each playback written to <folder>/NNN-<role>.wav, events to <folder>/events.log
// Event lines: "<role> play <label> <ms>ms", "<role> stop". The logging sinks
// take a file's samples at the pace of the host clock, as a device would.
#pragma once

#include "host_clock.h"
#include "pcm.h"

#include <memory>
#include <string>
#include <vector>

namespace speech {

class AudioSink {
public:
    virtual ~AudioSink() = default;
    // Starts playing at once and returns; what played before is cut off.
    virtual bool play(const Pcm& pcm, const std::string& label) = 0;
    // The same for a file: read and converted a piece at a time while it sounds.
    virtual bool playStream(std::unique_ptr<SoundStream> stream, const std::string& label) = 0;
    virtual void stop() = 0;
    virtual bool playing() const = 0;
};

// role is "voice" or "file".
std::unique_ptr<AudioSink> createAudioSink(const std::string& role, HostClock& clock);

// Every event of the logging sinks in this process, oldest first.
std::vector<std::string>& sinkEventLog();

}  // namespace speech
