// What the channel tests reach inside the host's process-wide speech and audio
// state: the clock behind the 50 ms poll and the deadline, a fresh start
// between cases, and the objects the handlers drive. Not for product code.
#pragma once

#include "speech/host_clock.h"
#include "speech/media_player.h"
#include "speech/recognizer.h"
#include "speech/voice.h"

#include <cstdint>
#include <string>

namespace host_channels_testing {

constexpr int kSpeechTimerId = 0x5701;

// Null goes back to the system clock. Takes effect for timers set afterwards.
void setClock(speech::HostClock* clock);
// Releases the recogniser, grammar, voice and player so the next call sets
// them up again (reading the environment again).
void resetSpeechAndAudio();

const std::string& speechStatus();
speech::RecoContext* recoContext();
speech::RecoGrammar* grammar();
bool listening();
bool dictationActive();
uint64_t listenDeadline();
bool audioAliasOpen();
speech::Voice* voice();
// Runs the event loop until the voice has no text left to prepare (at most ms).
void waitForSpeech(int ms = 10000);
speech::MediaPlayer* player();

}  // namespace host_channels_testing
