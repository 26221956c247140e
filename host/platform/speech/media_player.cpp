#include "media_player.h"

namespace speech {

std::unique_ptr<MediaPlayer> MediaPlayer::create(HostClock& clock) {
    return std::make_unique<MediaPlayer>(createAudioSink("file", clock));
}

int MediaPlayer::open(const std::string& path) {
    close();
    Pcm pcm;
    if (!readSoundFile(path, pcm)) return 1;
    pcm_ = std::move(pcm);
    path_ = path;
    open_ = true;
    return 0;
}

int MediaPlayer::play() {
    // A file with no sound opens but has nothing to play.
    if (!open_ || pcm_.samples.empty()) return 1;
    return sink_->play(pcm_, path_) ? 0 : 1;
}

void MediaPlayer::close() {
    if (!open_) return;
    sink_->stop();
    pcm_ = Pcm{};
    path_.clear();
    open_ = false;
}

}  // namespace speech
