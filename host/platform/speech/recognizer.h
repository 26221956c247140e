// The recogniser layer over PocketSphinx, shaped like the three objects the
// speech channel drives: a recogniser bound to a model and an audio input, a
// recognition context with an event queue, and a grammar holding either the
// answer rule (a JSGF rule of whole phrases) or free dictation (the model's
// language model). Methods return 0 or a negative result code.
//
// Nothing decodes on its own: the context's getEvent() takes the audio that has
// arrived since the last call through the room filter and the voice gate; an
// utterance starts only with a voice and ends after kEndSilenceFrames at the
// room's floor, and a recognition is queued then. The work per poll tick is one tick's audio.
#pragma once

#include "audio_input.h"
#include "room_filter.h"
#include "voice_gate.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ps_decoder_s;

namespace speech {

constexpr int32_t kOk = 0;
constexpr int32_t kErrFail = int32_t(0x80004005);          // generic failure
constexpr int32_t kErrNotFound = int32_t(0x80070002);      // model files missing
constexpr int32_t kErrNoDevice = int32_t(0x80070015);      // no audio input
constexpr int32_t kErrInvalid = int32_t(0x80070057);       // nothing usable in the text
constexpr int32_t kErrNotReady = int32_t(0x8007139F);      // object in the wrong state

// Where the acoustic model, dictionary and language model live.
struct ModelToken {
    std::string folder;
};
// ZARVEK_STT_MODEL, else the packaged en-us model; none when its files are missing.
std::optional<ModelToken> findModelToken();

// When an answer is taken as heard: the answer rule's best path, scored
// against a free phone loop over the same audio, may fall at most this far
// behind it (natural log per speech frame). Short answers get an allowance
// spread over their frames, as the loop fits a few frames more freely than
// any word. Chosen from the spoken matrix in bench/speech.
// Besides, the phones the free loop heard must lie near the answer's own: at
// most maxPhoneDistance edits per phone of the answer's pronunciation.
// And the answer must lead every other option, heard again over the same
// audio, by at least minRivalLead (natural log over the utterance), and an
// Uzbek one the best of the everyday words it is heard against by minDecoyLead.
struct RejectRule {
    double perFrame = -3.5;
    double shortAllowance = -80.0;
    double maxPhoneDistance = 1e9;
    double minRivalLead = -1e300;
    double minDecoyLead = -1e300;
    bool takes(double confidence, int frames, double phoneDistance = 0) const {
        return frames > 0 && confidence >= perFrame + shortAllowance / frames && phoneDistance <= maxPhoneDistance;
    }
    bool needsRivals() const { return minRivalLead > -1e299 || minDecoyLead > -1e299; }
    bool leads(double rivalLead, double decoyLead = 1e9) const {
        return rivalLead >= minRivalLead && decoyLead >= minDecoyLead;
    }
    static RejectRule takeAll() { return {-1e300, 0, 1e300, -1e300, -1e300}; }
    // Answers in English words (the model's dictionary) and in Uzbek ones
    // (pronunciations made by rule, which fit any voice less closely).
    static RejectRule english() { return {-2.5, -80.0, 2.0, -20.0}; }
    static RejectRule uzbek() { return {-2.0, -150.0, 1e9, -20.0, 20.0}; }
};

// Frames (10 ms) at the room's floor that end an utterance.
constexpr int kEndSilenceFrames = 15;
// An utterance no answer could fill (a loud machine that never stops) ends here and is judged.
constexpr int kMaxUtteranceFrames = 600;
// An utterance starts when this many of the last kVoiceWindowFrames frames
// held a voice (the gate's: pitched, above the floor, and the filter's detector agreeing); the frames before it (kLeadInFrames) are heard with it, so
// the first sound is not lost to the decision.
constexpr int kVoiceStartFrames = 6;
constexpr int kVoiceWindowFrames = 12;
constexpr int kLeadInFrames = 30;
// A word starting in a listen's first second is heard from the listen's first frame.
constexpr int kOpeningWordFrames = 100;
// Frames at the start of a listen that only teach the room filter its floor.
constexpr int kLearnFrames = 10;
// A room whose floor after the filter (the gate's scale, 10 log10 of the mean
// square sample) stands above this is loud: machines 10 dB under the voice
// sit at 46-58, pink noise at -40 dBFS at 41-43, a quiet room near 0. A word
// starting in a loud room is judged and heard through the harder filter.
constexpr double kLoudRoomFloorDb = 45.0;
// A floor taught by an input swinging more than this held a word already
// begun; it measures the word, not the room, which is then not taken for loud.
constexpr double kLoudRoomSpreadDb = 9.0;

struct RecoEvent {
    // Unrecognised: a voice was heard, but the best answer fits it too poorly to
    // be taken for the one the student said (dropped like a false recognition).
    enum class Kind { Recognition, FalseRecognition, Unrecognised };
    RecoEvent() = default;
    RecoEvent(Kind k, std::string t) : kind(k), text(std::move(t)) {}
    Kind kind = Kind::FalseRecognition;
    std::string text;  // the answer as the candidate gives it, or the dictated words
    std::string best;  // for an unrecognised answer, the candidate it came closest to
    // Answer rule against the phone loop per speech frame; 0 for dictation.
    double confidence = 0;
    int frames = 0;  // speech frames behind the confidence
    // Edits from the free loop's phones to the answer's pronunciation, per phone of it.
    double phoneDistance = 0;
    // The pronunciation the rule's path took and the phones the free loop heard (for tuning runs).
    std::string answerPhones, loopPhones;
    // The room's floor when the utterance started, and whether the decoder heard it as a loud room.
    double roomFloorDb = 0;
    bool loudRoom = false;
    // The whole utterance: its frames, the answer rule against the phone loop
    // over all of them (natural log per frame), and how far the answer leads
    // the best of the other options over the same audio (natural log in all;
    // huge when there is no other option or it was not heard again).
    int utteranceFrames = 0;
    double wholeConfidence = 0;
    double rivalLead = 1e9;
    // How far the answer leads the best everyday word an Uzbek answer is heard
    // against (natural log in all; huge when none was heard).
    double decoyLead = 1e9;
    // Other voices: frames with a voice in this listen before the utterance,
    // and in the utterance away from the answer's words (before and after them).
    int voiceBefore = 0, voiceAround = 0, voiceAfter = 0;
    int answerPhoneCount = 0, loopPhoneCount = 0;
    bool voicesRoom = false;  // judged as a room holding other voices
};

// A room holding other voices: voice before the student began, voice going
// on around and after the word, or a free loop hearing far more phones than
// the answer has. A hearing there is taken only when the whole utterance fits
// the answer nearly as well as the free loop and it leads every other option
// by rivalLead. On the matrix's tuning voices no such margin told the
// student's word from the neighbours' (wrong options and talkers alone led
// the others as far as right answers did), so none is taken there.
// Chosen from the spoken matrix in bench/speech.
struct VoicesRule {
    static constexpr double kNone = 1e8;  // no lead is enough
    int voiceBefore = 20;        // voiced frames earlier in the listen
    int voiceAround = 20;        // voiced frames in the utterance, away from the words
    double loopPhonesPer = 2.0;  // loop phones per answer phone (and 3 more)
    double wholePerFrame = -1e300;
    double rivalLead = kNone;
    bool holdsVoices(const RecoEvent& e) const {
        return e.voiceBefore >= voiceBefore || e.voiceAround + e.voiceAfter >= voiceAround ||
               (e.answerPhoneCount > 0 && e.loopPhoneCount > loopPhonesPer * e.answerPhoneCount + 3);
    }
    bool takesAny() const { return rivalLead < kNone; }
    bool takes(const RecoEvent& e) const {
        return takesAny() && e.wholeConfidence >= wholePerFrame && e.rivalLead >= rivalLead;
    }
    static VoicesRule never() { return {1 << 30, 1 << 30, 1e9, -1e300, -1e300}; }
};

class Recognizer {
public:
    Recognizer();
    ~Recognizer();
    Recognizer(const Recognizer&) = delete;
    Recognizer& operator=(const Recognizer&) = delete;

    int32_t setRecognizer(const ModelToken& token);  // loads the decoder
    int32_t setInput(std::unique_ptr<AudioInput> input);  // null: no device
    int32_t setRecoState(bool active);
    bool active() const { return active_; }
    // Answers the rule does not take are unrecognised (the benchmark takes all to see every score).
    void setRejectRule(RejectRule rule) { reject_ = rejectUzbek_ = rule; }
    void setVoicesRule(VoicesRule rule) { voices_ = rule; }
    // Every answer is heard again against the other options, not only in a room of voices (for tuning runs).
    void setAlwaysHearRivals(bool always) { alwaysRivals_ = always; }
    // Everyday words Uzbek answers are not heard against (for tuning runs: the words said outside the options).
    void setDecoysLeftOut(std::vector<std::string> words) { decoysLeftOut_ = std::move(words); }
    // Frames without a voice that end an utterance (for tuning runs).
    void setEndSilenceFrames(int frames) { endSilenceFrames_ = frames; }
    // Voiced frames of the window that start one, and the frames heard before it (for tuning runs).
    void setVoiceStartFrames(int frames) { voiceStartFrames_ = frames; }
    void setLeadInFrames(int frames) { leadInFrames_ = frames; }
    // The decoder hears the room filter's cleaned audio, or what the input gave (for tuning runs).
    void setHearCleaned(bool cleaned) { hearCleaned_ = cleaned; }
    // Every frame's gate verdict goes here while set (for tuning runs).
    struct FrameTrace {
        double periodicity, aboveFloorDb;
        bool detected, voice, speech, inUtterance;
    };
    void setTrace(std::vector<FrameTrace>* trace) { trace_ = trace; }
    // The room filter's suppression level, 0..3; before setRecognizer (for tuning runs).
    void setSuppression(int level) { suppression_ = level; }
    // The floor above which a room counts as loud (for tuning runs).
    void setLoudRoomFloorDb(double db) { loudRoomFloorDb_ = db; }

    // For the context and grammar.
    ps_decoder_s* decoder() const { return ps_; }
    const ModelToken& model() const { return model_; }
    // Makes this search the decoder's, restarting the utterance around the switch.
    // uzbek: the rule's words carry Uzbek pronunciations (its answers are judged by the Uzbek rule).
    int32_t useSearch(const std::string& name, std::map<std::string, std::string> phraseText, bool uzbek = false);
    void dropSearch(const std::string& name);
    // A word for the answer rules (and the decoder that hears their rivals).
    int32_t addWord(const std::string& name, const std::string& phones);
    void noSearch();
    // One decoding step over the audio that has arrived; ends utterances.
    void pump(std::deque<RecoEvent>& queue);

private:
    void startUtterance();
    void endUtterance(std::deque<RecoEvent>* queue);
    void hearFrame(int16_t* frame, std::deque<RecoEvent>& queue);
    void decode(const int16_t* samples, size_t n);
    double confidenceOf(int32_t ruleScore, int* frames);
    double phoneDistance(std::string* answerPhones, std::string* loopPhones);
    void measureVoices(RecoEvent& e);
    // The answer heard again alone, against the other options and against the everyday words.
    void hearAgain(const std::string& hyp, RecoEvent& e);
    int32_t hearRivals(const std::string& body, bool* heard);
    std::string decoyBody();

    ps_decoder_s* ps_ = nullptr;
    // A free phone loop heard alongside the answer rule: what the audio scores
    // with no words imposed, the yardstick of the rule's confidence.
    ps_decoder_s* phones_ = nullptr;
    // The other options, heard again over an utterance's audio.
    ps_decoder_s* rivals_ = nullptr;
    int rivalGeneration_ = 0;
    std::string lastRivals_;
    bool phonesInUtterance_ = false;
    RejectRule reject_ = RejectRule::english();
    RejectRule rejectUzbek_ = RejectRule::uzbek();
    VoicesRule voices_;
    bool alwaysRivals_ = false;
    std::vector<std::string> decoysLeftOut_;
    std::string decoyBody_;  // the everyday words of this search, "" when none
    bool decoysMade_ = false;
    // The utterance as the decoders heard it, and each of its frames' voice verdict.
    std::vector<int16_t> uttAudio_;
    std::vector<bool> uttVoice_;
    std::deque<bool> leadInVoice_;
    int listenVoice_ = 0;        // voiced frames of this listen so far
    int voiceBeforeUtt_ = 0;     // of them, before the utterance being heard
    bool uzbekSearch_ = false;
    int endSilenceFrames_ = kEndSilenceFrames;
    int voiceStartFrames_ = kVoiceStartFrames;
    int leadInFrames_ = kLeadInFrames;
    bool hearCleaned_ = true;
    int suppression_ = RoomFilter::kDefaultSuppression;
    ModelToken model_;
    std::unique_ptr<AudioInput> input_;
    std::unique_ptr<RoomFilter> room_;
    VoiceGate gate_, loudGate_;
    std::vector<FrameTrace>* trace_ = nullptr;
    int utteranceFrames_ = 0;
    bool active_ = false;
    bool armed_ = false;        // a search is set: a voice starts an utterance
    bool inUtterance_ = false;  // the decoders are hearing one
    int framesSinceStart_ = 0;  // of this listen, while learning
    int framesHeard_ = 0;       // of this listen, up to kOpeningWordFrames
    int silentRun_ = 0;         // frames without a voice, in an utterance
    std::deque<bool> recentVoice_;
    std::deque<std::vector<int16_t>> leadIn_, leadInLoud_;
    double loudRoomFloorDb_ = kLoudRoomFloorDb;
    double roomFloorDb_ = 0;
    bool loudRoom_ = false;  // the room as the word being heard started in it
    std::vector<int16_t> partial_;  // samples short of a whole frame
    std::string search_;
    std::map<std::string, std::string> phraseText_;  // decoder words -> candidate text
    std::vector<int16_t> buffer_;
};

class RecoContext {
public:
    explicit RecoContext(Recognizer& recognizer) : rec_(recognizer) {}
    // Next queued event, decoding newly arrived audio first when the queue is empty.
    bool getEvent(RecoEvent& event);
    // Drops recognitions left from an earlier listen.
    void purgeEvents() { queue_.clear(); }
    size_t queued() const { return queue_.size(); }
    Recognizer& recognizer() { return rec_; }
    // Tests and the benchmark put a recognition in as if it had been heard.
    void queueForTesting(RecoEvent e) { queue_.push_back(std::move(e)); }

private:
    Recognizer& rec_;
    std::deque<RecoEvent> queue_;
};

class RecoGrammar {
public:
    explicit RecoGrammar(RecoContext& context) : ctx_(context) {}
    ~RecoGrammar();

    // The answer rule: cleared, filled with phrases, committed, switched on or off.
    // A rule whose words are all Uzbek Latin, one at least not English (o', g'
    // or missing from the dictionary), is heard with Uzbek pronunciations made
    // by rule, dictionary words too (suv, uy, aka); other rules keep the
    // dictionary's. Candidates no pronunciation can be made for are left out
    // at the commit.
    int32_t clearRule();
    int32_t addWordTransition(const std::string& phrase);  // one alternative path
    int32_t commit();
    int32_t setRuleState(bool active);
    int32_t loadDictation();
    int32_t setDictationState(bool active);

    // The JSGF text of the last commit (for tests and diagnostics).
    const std::string& committedJsgf() const { return jsgf_; }
    size_t alternatives() const { return committed_.size(); }

private:
    // The decoder word for a cleaned word, its pronunciations added when new; "" when none can be made.
    std::string ensureWord(const std::string& word, bool uzbek);

    struct Candidate {
        std::vector<std::string> words;  // cleaned
        std::string text;
    };
    RecoContext& ctx_;
    std::vector<Candidate> pending_;
    std::vector<std::pair<std::string, std::string>> committed_;  // tokens, candidate text
    std::string committedSearch_;
    bool committedUzbek_ = false;
    std::string jsgf_;
    int generation_ = 0;
    bool dictationLoaded_ = false;
};

}  // namespace speech
