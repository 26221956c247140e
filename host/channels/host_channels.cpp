// The speech-recognition channel "uz.zarvek/stt" and the audio channel
// "uz.zarvek/audio". Everything runs on the main thread: channel calls arrive
// through the messenger, the 50 ms poll through the event loop, and every
// call is answered once, before the handler returns, never with an error.
// Only the Prepare* set-up may run elsewhere, on a loader's worker beforehand.
#include "host_channels.h"

#include "host_channels_testing.h"

#include "engine/method_channel.h"
#include "speech/audio_input.h"
#include "speech/espeak_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

// Two sets of static state, stt() and audio(), stand behind the two channels. A listen call makes
// sure of a recogniser, builds a grammar from the candidates, sets a deadline and starts a timer;
// PollRecognitionEvents later ends it with one onResult or onError sent through NotifyApp. A speak
// call tries a local file first and falls back to the synthesised voice. Creating the recogniser
// or the voice is tried once and the outcome kept, so a failure lasts until resetSpeechAndAudio.
// Time and timers go through clock(), which a test can replace.
Q_LOGGING_CATEGORY(lcHostSpeech, "zarvek.host.speech")

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodCall;
using engine::MethodResult;

namespace {

constexpr const char* kSpeechChannel = "uz.zarvek/stt";
constexpr const char* kAudioChannel = "uz.zarvek/audio";
// Half the system's 100 ms: the answer arrives up to 50 ms sooner, for a tick
// that costs well under a millisecond when nothing is heard.
constexpr int kPollIntervalMs = 50;
// Used when timeoutMs is absent or not an integer.
constexpr int kDefaultTimeoutMs = 7000;
constexpr const char* kLabel = "inproc dvigatel";
constexpr const char* kNotHeard = "Ovoz eshitilmadi — qayta gapiring yoki variantni bosing";
constexpr const char* kGrammarFailed = "Nutqni tanish sozlanmadi — variantni bosing";
constexpr const char* kEngineListed = " · dvigatel ro'yxatda bor";
// The system text names the Windows language pack; here the model package is what is missing.
constexpr const char* kEngineMissing =
    " · NUTQNI TANISH DVIGATELI O'RNATILMAGAN (pocketsphinx-en-us paketi kerak)";

// Null means the system clock. The pointer is not owned, so a clock set here has to outlive its
// use.
speech::HostClock* g_clock = nullptr;
speech::HostClock& clock() { return g_clock ? *g_clock : speech::systemClock(); }

// Handed to the long-lived speech objects, so a clock swapped in later (by a
// test) is the one their input and sinks follow.
class CurrentClock : public speech::HostClock {
public:
    uint64_t tickCountMs() const override { return clock().tickCountMs(); }
    void setTimer(int id, int ms, std::function<void()> fire) override { clock().setTimer(id, ms, std::move(fire)); }
    void killTimer(int id) override { clock().killTimer(id); }
    bool timerRunning(int id) const override { return clock().timerRunning(id); }
};

// One static object, so the reference stays valid after the caller returns; setClock changes where
// it forwards to, not the object itself.
speech::HostClock& currentClock() {
    static CurrentClock c;
    return c;
}

// Declared in release order: the status text, grammar, context, recogniser,
// then the channel object.
struct SpeechState {
    std::unique_ptr<engine::MethodChannel> channel;
    std::unique_ptr<speech::Recognizer> recognizer;
    std::unique_ptr<speech::RecoContext> context;
    std::unique_ptr<speech::RecoGrammar> grammar;
    std::string status;
    // Set once something can fire the poll timer; StopListening touches the timer only when it is
    // true.
    bool pumpReady = false;
    bool listening = false;
    // In the milliseconds of clock().tickCountMs(), not a duration.
    uint64_t deadline = 0;
    // Tells which grammar mode is in use, so StopListening switches off dictation or the answer
    // rule, not both.
    bool dictationActive = false;
    bool recognizerAttempted = false;

    // The grammar was built on the context and the context on the recogniser, so each goes before
    // the object it was built on.
    ~SpeechState() {
        grammar.reset();
        context.reset();
        recognizer.reset();
    }
};

struct AudioState {
    std::unique_ptr<engine::MethodChannel> channel;
    std::unique_ptr<speech::MediaPlayer> player;
    std::unique_ptr<speech::Voice> voice;  // the last speech object to go
    bool voiceAttempted = false;
    // True from a successful open until CloseAudioAlias; the player object itself outlives the
    // file.
    bool aliasOpen = false;
};

SpeechState& stt() {
    static SpeechState s;
    return s;
}

AudioState& audio() {
    static AudioState a;
    return a;
}

std::string FormatHresult(int32_t code) {
    char buf[16];
    // The step through uint32_t stops a negative code from being sign-extended in a 64-bit long:
    // -1 prints as 0xFFFFFFFF. Those ten characters and the terminator fit the buffer of 16.
    std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(static_cast<uint32_t>(code)));
    return buf;
}

// ---- speech ---------------------------------------------------------------

void NotifyApp(const std::string& method, const std::string& text) {
    auto& s = stt();
    if (!s.channel) return;
    EncodableMap args{{EncodableValue(method == "onError" ? "message" : "text"), EncodableValue(text)}};
    s.channel->invokeMethod(method, EncodableValue(std::move(args)));
}

// Can be called when nothing is running, since each part is checked first. The recogniser, context
// and grammar are kept for the next listen, and the app is told nothing; a caller that owes it a
// message sends one afterwards.
void StopListening() {
    auto& s = stt();
    s.listening = false;
    if (s.pumpReady) clock().killTimer(host_channels_testing::kSpeechTimerId);
    if (s.grammar) {
        if (s.dictationActive) s.grammar->setDictationState(false);
        else s.grammar->setRuleState(false);
    }
    if (s.recognizer) s.recognizer->setRecoState(false);
}

// A decoder loaded by PrepareSpeechChannel, on whichever thread ran it.
std::mutex g_preparedLock;
std::unique_ptr<speech::Recognizer> g_prepared;

// Hands the prepared decoder over at most once. One loaded from a different model folder is
// discarded, and a null result means the caller has to load its own.
std::unique_ptr<speech::Recognizer> TakePrepared(const speech::ModelToken& token) {
    std::lock_guard<std::mutex> hold(g_preparedLock);
    if (g_prepared && g_prepared->model().folder != token.folder) g_prepared.reset();
    return std::move(g_prepared);
}

// Works on a local recogniser and stores it only after the model and the microphone were both
// accepted. On failure the status names the step and its code, and the stored objects stay as they
// were.
bool CreateRecognizer(const std::string& label) {
    auto& s = stt();
    const auto token = speech::findModelToken();
    if (!token) {
        s.status = label + " ochilmadi " + FormatHresult(speech::kErrNotFound);
        return false;
    }
    auto rec = TakePrepared(*token);
    if (!rec) {
        rec = std::make_unique<speech::Recognizer>();
        if (const int32_t r = rec->setRecognizer(*token); r < 0) {
            s.status = label + " tokeni qabul qilinmadi " + FormatHresult(r);
            return false;
        }
    }
    // Needed for a prepared decoder too, because PrepareSpeechChannel loads only the model.
    if (const int32_t r = rec->setInput(speech::createDefaultAudioInput(currentClock())); r < 0) {
        s.status = label + " mikrofonga ulanmadi " + FormatHresult(r);
        return false;
    }
    // The old context and grammar refer to the old recogniser, so they go before the assignment
    // below destroys it.
    s.grammar.reset();
    s.context.reset();
    s.recognizer = std::move(rec);
    s.context = std::make_unique<speech::RecoContext>(*s.recognizer);
    return true;
}

bool EnsureRecognizer() {
    auto& s = stt();
    if (s.recognizer && s.context) return true;
    if (s.recognizerAttempted) return false;
    // Set before the attempt, so a failure is not repeated on every call and its status text
    // remains for diagnose.
    s.recognizerAttempted = true;
    // One recogniser kind on this platform: PocketSphinx in process.
    if (CreateRecognizer(kLabel)) {
        s.status = "dvigatel tayyor";
        return true;
    }
    // Looked up again to tell a model that is present but failed, for instance at the microphone,
    // from one that is not installed.
    const bool listed = speech::findModelToken().has_value();
    s.status += listed ? kEngineListed : kEngineMissing;
    qCDebug(lcHostSpeech) << "recogniser not available:" << s.status.c_str();
    return false;
}

// A non-empty list activates a rule made of the candidates; an empty one activates free dictation.
// False means the listen must not start.
bool BuildAnswerGrammar(const std::vector<std::string>& candidates) {
    auto& s = stt();
    if (!s.context) return false;
    if (!s.grammar) s.grammar = std::make_unique<speech::RecoGrammar>(*s.context);
    if (!candidates.empty()) {
        if (s.dictationActive) {
            s.grammar->setDictationState(false);
            s.dictationActive = false;
        }
        // The grammar object is reused between listens, so the previous question's words are
        // cleared before the new ones go in.
        s.grammar->clearRule();
        for (const std::string& c : candidates) {
            if (c.empty()) continue;
            // A candidate that cannot be added is left out; the others stay.
            s.grammar->addWordTransition(c);
        }
        if (const int32_t r = s.grammar->commit(); r < 0) {
            s.status = "grammatika yozilmadi " + FormatHresult(r);
            return false;
        }
        if (const int32_t r = s.grammar->setRuleState(true); r < 0) {
            s.status = "qoida yoqilmadi " + FormatHresult(r);
            return false;
        }
        s.status = "grammatika tayyor (" + std::to_string(candidates.size()) + " variant)";
        return true;
    }
    if (s.grammar->loadDictation() < 0) return false;
    // Set before dictation is switched on, so a later StopListening addresses dictation even if
    // the next call fails.
    s.dictationActive = true;
    return s.grammar->setDictationState(true) >= 0;
}

// The timer's callback. It drains the waiting events before it looks at the deadline, so an answer
// already queued wins over a timeout in the same tick.
void PollRecognitionEvents() {
    auto& s = stt();
    if (!s.listening || !s.context) return;
    speech::RecoEvent e;
    while (s.context->getEvent(e)) {
        if (e.kind == speech::RecoEvent::Kind::Recognition) {
            // Stopped before the app is told, so a listen the app starts in response is not
            // cancelled here. Events still queued are purged by the next Listen.
            StopListening();
            NotifyApp("onResult", e.text);
            return;
        }
        // False recognitions, and answers too unsure to be the one the student
        // said, are dropped without a message; the listen goes on.
        if (e.kind == speech::RecoEvent::Kind::Unrecognised)
            qCDebug(lcHostSpeech) << "answer not taken, confidence" << e.confidence;
    }
    // A listen started at tick 1000 with the default 7000 ms ends at the first poll at or after
    // 8000.
    if (clock().tickCountMs() >= s.deadline) {
        StopListening();
        NotifyApp("onError", kNotHeard);
    }
}

bool EnsurePump() {
    auto& s = stt();
    // The poll needs an event loop unless a test drives the clock.
    if (!s.pumpReady) s.pumpReady = g_clock != nullptr || QCoreApplication::instance() != nullptr;
    return s.pumpReady;
}

// Answers true once listening has begun, not once something was heard; the outcome follows as a
// separate message. Items that are not strings are skipped, and without any candidates the listen
// uses dictation.
void Listen(const EncodableValue& args, MethodResult& result) {
    auto& s = stt();
    if (!EnsureRecognizer()) return result.success(EncodableValue(false));
    if (!EnsurePump()) return result.success(EncodableValue(false));
    std::vector<std::string> candidates;
    int32_t timeout = kDefaultTimeoutMs;
    if (args.is<EncodableMap>()) {
        if (const auto* list = args.find("candidates"); list && list->is<EncodableList>()) {
            for (const auto& item : *list->getIf<EncodableList>())
                if (const auto* str = item.getIf<std::string>()) candidates.push_back(*str);
        }
        if (const auto* t = args.find("timeoutMs")) {
            if (const auto* i32 = t->getIf<int32_t>()) timeout = *i32;
            else if (const auto* i64 = t->getIf<int64_t>()) timeout = static_cast<int32_t>(static_cast<uint32_t>(*i64));
        }
    }
    // Recognitions left from the previous listen belong to another question.
    s.context->purgeEvents();
    if (!BuildAnswerGrammar(candidates)) {
        // The app gets this message as well as the false answer below, so it has a text to show.
        NotifyApp("onError", kGrammarFailed);
        return result.success(EncodableValue(false));
    }
    s.recognizer->setRecoState(true);
    // Set before the timer starts, because the poll returns at once while this is false.
    s.listening = true;
    // The signed step keeps a negative timeout negative: tick 5000 with -1000 gives 4000, already
    // past, so the first poll ends the listen.
    s.deadline = clock().tickCountMs() + static_cast<uint64_t>(static_cast<int64_t>(timeout));
    clock().setTimer(host_channels_testing::kSpeechTimerId, kPollIntervalMs, PollRecognitionEvents);
    result.success(EncodableValue(true));
}

void HandleSpeechCall(const MethodCall& call, std::unique_ptr<MethodResult> result) {
    const std::string& m = call.method;
    if (m == "isSupported" || m == "ensurePermission") {
        result->success(EncodableValue(EnsureRecognizer()));
    } else if (m == "diagnose") {
        // Its result is ignored: the call is made so that status holds a text, whether of success
        // or of failure.
        EnsureRecognizer();
        result->success(EncodableValue(stt().status));
    } else if (m == "listen") {
        Listen(call.arguments, *result);
    } else if (m == "stop" || m == "cancel") {
        StopListening();
        result->success();
    } else {
        result->notImplemented();
    }
}

// ---- audio ----------------------------------------------------------------

std::string ArgumentString(const EncodableValue& args, const char* key) {
    // A missing argument and one of another type both come back as an empty string, which Speak
    // treats as not given.
    const auto* v = args.find(key);
    const auto* s = v ? v->getIf<std::string>() : nullptr;
    return s ? *s : std::string();
}

// Only a value held as a double is used; anything else gives the fallback.
double ArgumentReal(const EncodableValue& args, const char* key, double fallback) {
    const auto* v = args.find(key);
    const auto* d = v ? v->getIf<double>() : nullptr;
    return d ? *d : fallback;
}

bool EnsureVoice() {
    auto& a = audio();
    if (a.voice) return true;
    if (a.voiceAttempted) return false;
    a.voiceAttempted = true;
    a.voice = speech::Voice::create(currentClock());
    return a.voice != nullptr;
}

void CloseAudioAlias() {
    auto& a = audio();
    if (!a.aliasOpen) return;
    if (a.player) a.player->close();
    a.aliasOpen = false;
}

// False tells Speak to fall back to the voice. Web addresses are refused by their prefix.
bool PlayLocalFile(const std::string& path) {
    auto& a = audio();
    if (path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0) return false;
    const QString p = QString::fromStdString(path);
    if (p.isEmpty() || !QFileInfo::exists(p)) return false;
    // Comes after the path checks, so a path that does not exist leaves the file now playing
    // alone.
    CloseAudioAlias();
    if (!a.player) a.player = speech::MediaPlayer::create(currentClock());
    if (a.player->open(path) != 0) return false;
    // Set between open and play, because CloseAudioAlias does nothing without it and a failed play
    // has to close the file.
    a.aliasOpen = true;
    if (a.player->play() != 0) {
        CloseAudioAlias();
        return false;
    }
    return true;
}

// (rate - 1) x 10 truncated toward zero; values that cannot be a voice rate are
// held to the scale's ends rather than converted out of range.
long VoiceRate(double rate) {
    // 1.25 gives 2.5 and then 2; 0.85 gives about -1.5 and then -1. A rate of 1.0 gives 0.
    const double r = (rate - 1.0) * 10.0;
    // Clamping does not remove a NaN, and converting one to long is undefined.
    if (std::isnan(r)) return 0;
    return static_cast<long>(std::trunc(std::clamp(r, -1000.0, 1000.0)));
}

// True means that playing or speaking was started. The file comes first; the text is used when
// there is no file or it would not play.
void Speak(const EncodableValue& args, MethodResult& result) {
    if (!args.is<EncodableMap>()) return result.success(EncodableValue(false));
    const std::string path = ArgumentString(args, "audioUrl");
    if (!path.empty() && PlayLocalFile(path)) return result.success(EncodableValue(true));
    const std::string text = ArgumentString(args, "text");
    if (!text.empty() && EnsureVoice()) {
        auto& voice = *audio().voice;
        voice.setRate(VoiceRate(ArgumentReal(args, "rate", 1.0)));  // a refused rate does not stop speech
        // Asynchronous, so the call is answered while the speech goes on; the purge flag lets a
        // new text replace the one being spoken.
        const int32_t r = voice.speak(text, speech::kSpeakAsync | speech::kSpeakPurgeBeforeSpeak,
                                      ArgumentString(args, "language"));
        return result.success(EncodableValue(r >= 0));
    }
    result.success(EncodableValue(false));
}

void HandleAudioCall(const MethodCall& call, std::unique_ptr<MethodResult> result) {
    const std::string& m = call.method;
    if (m == "isSupported") {
        result->success(EncodableValue(EnsureVoice()));
    } else if (m == "stop") {
        // Empty text with the purge flag cuts off current speech. A voice is not created merely to
        // be stopped.
        if (audio().voice) audio().voice->speak({}, speech::kSpeakPurgeBeforeSpeak);
        CloseAudioAlias();
        result->success();
    } else if (m == "speak") {
        Speak(call.arguments, *result);
    } else {
        result->notImplemented();
    }
}

}  // namespace

void PrepareAudioChannel() { speech::espeak::ensureInitialized(); }

// Loads the decoder without touching stt(), which belongs to the main thread; TakePrepared
// collects it later.
void PrepareSpeechChannel() {
    const auto token = speech::findModelToken();
    if (!token) return;
    auto rec = std::make_unique<speech::Recognizer>();
    if (rec->setRecognizer(*token) < 0) return;  // the channel tries again on first use and says why
    // Taken only after the slow load, so the main thread waits at most for a pointer to be stored.
    std::lock_guard<std::mutex> hold(g_preparedLock);
    g_prepared = std::move(rec);
}

void RegisterAudioChannel(engine::BinaryMessenger& hostMessenger) {
    auto& a = audio();
    a.channel = std::make_unique<engine::MethodChannel>(hostMessenger, kAudioChannel);
    a.channel->setMethodCallHandler(HandleAudioCall);
}

void RegisterSpeechChannel(engine::BinaryMessenger& hostMessenger) {
    auto& s = stt();
    // Without this the new channel would be built under the same name while the old one still
    // existed, and the old one would be destroyed after it.
    s.channel.reset();
    s.channel = std::make_unique<engine::MethodChannel>(hostMessenger, kSpeechChannel);
    s.channel->setMethodCallHandler(HandleSpeechCall);
}

// Removes only the channels and the running listen. The recogniser, voice and player stay for a
// later registration.
void UnregisterHostChannels() {
    // The messenger goes with the view; a late poll must not call into it.
    StopListening();
    stt().channel.reset();
    audio().channel.reset();
}

namespace host_channels_testing {

void setClock(speech::HostClock* c) {
    // Done before the swap, so the timer is killed on the clock that holds it.
    if (stt().listening) StopListening();
    g_clock = c;
    // Makes the next listen ask again whether anything can fire the timer.
    stt().pumpReady = false;
}

// Also clears the two attempted flags, so the next call tries the recogniser and the voice afresh.
// The channels and the clock are left in place.
void resetSpeechAndAudio() {
    StopListening();
    auto& s = stt();
    s.grammar.reset();
    s.context.reset();
    s.recognizer.reset();
    s.status.clear();
    s.pumpReady = false;
    s.listening = false;
    s.deadline = 0;
    s.dictationActive = false;
    s.recognizerAttempted = false;
    {
        std::lock_guard<std::mutex> hold(g_preparedLock);
        g_prepared.reset();
    }
    auto& a = audio();
    CloseAudioAlias();
    a.player.reset();
    a.voice.reset();
    a.voiceAttempted = false;
}

const std::string& speechStatus() { return stt().status; }
speech::RecoContext* recoContext() { return stt().context.get(); }
speech::RecoGrammar* grammar() { return stt().grammar.get(); }
bool listening() { return stt().listening; }
bool dictationActive() { return stt().dictationActive; }
uint64_t listenDeadline() { return stt().deadline; }
bool audioAliasOpen() { return audio().aliasOpen; }
speech::Voice* voice() { return audio().voice.get(); }

// Turns the event loop until the voice has finished preparing or ms have passed, then once more
// for events that are left. Without a voice it makes only that last turn.
void waitForSpeech(int ms) {
    QElapsedTimer t;
    t.start();
    while (audio().voice && audio().voice->preparing() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}
speech::MediaPlayer* player() { return audio().player.get(); }

}  // namespace host_channels_testing
