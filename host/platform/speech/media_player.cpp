/*
 * Holds one opened recording at a time and hands its stream to the sink when it is played.
 */
#include "media_player.h"

namespace speech {

std::unique_ptr<MediaPlayer> MediaPlayer::create(HostClock& clock) {
    return std::make_unique<MediaPlayer>(createAudioSink("file", clock));
}

int MediaPlayer::open(const std::string& path) {
    close();
    auto stream = SoundStream::open(path);
    if (!stream) return 1;
    stream_ = std::move(stream);
    path_ = path;
    open_ = true;
    return 0;
}

int MediaPlayer::play() {
    // A file with no sound opens but has nothing to play.
    if (!open_ || !stream_ || stream_->frames() <= 0) return 1;
    // The stream moves to the sink, so a second play() answers 1 until open() is called again.
    return sink_->playStream(std::move(stream_), path_) ? 0 : 1;
}

void MediaPlayer::close() {
    if (!open_) return;
    sink_->stop();
    stream_.reset();
    path_.clear();
    open_ = false;
}

}  // namespace speech
