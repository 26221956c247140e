// Local recordings: a file is opened (its header read with libsndfile, so a
// file that cannot be read fails at once) and then started on an audio sink,
// which reads it a piece at a time while it sounds: a long recording starts
// at once and the window never waits for it.
#pragma once

#include "audio_sink.h"
#include "pcm.h"

#include <memory>
#include <string>

namespace speech {

class MediaPlayer {
public:
    explicit MediaPlayer(std::unique_ptr<AudioSink> sink) : sink_(std::move(sink)) {}
    static std::unique_ptr<MediaPlayer> create(HostClock& clock);

    // 0 when the file is open; non-zero when it cannot be read as sound.
    int open(const std::string& path);
    // 0 when playback has started; it then goes on by itself.
    int play();
    void close();
    bool isOpen() const { return open_; }
    AudioSink& sink() { return *sink_; }

private:
    std::unique_ptr<AudioSink> sink_;
    std::unique_ptr<SoundStream> stream_;
    std::string path_;
    bool open_ = false;
};

}  // namespace speech
