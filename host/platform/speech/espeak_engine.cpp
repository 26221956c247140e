/*
 * Turns text into samples or phonemes through one espeak-ng engine that starts on first use. The
 * current voice, rate and pitch belong to the whole process, so each call sets what it needs while
 * it holds the lock. Samples come back through a callback, which finds the caller's buffer and
 * cancel flag in globals set only around espeak_Synth.
 */
#include "espeak_engine.h"

#include <espeak-ng/speak_lib.h>

#include <QLoggingCategory>
#include <algorithm>
#include <cctype>
#include <mutex>

Q_LOGGING_CATEGORY(lcEspeak, "zarvek.speech")

namespace speech::espeak {
namespace {

// Everything below is espeak-ng's global state; every entry point holds this.
std::recursive_mutex g_lock;
int g_rate = 0;  // 0 before a successful initialisation, -1 after a failed one
// Points into the caller's Pcm during one espeak_Synth call and is null otherwise.
std::vector<int16_t>* g_collect = nullptr;
const std::atomic<bool>* g_cancel = nullptr;

int collectSamples(short* wav, int count, espeak_EVENT*) {
    // Returning 1 makes espeak-ng abandon the text.
    if (g_cancel && g_cancel->load()) return 1;
    // espeak-ng also calls with a null wav to mark the end of synthesis, which adds nothing.
    if (g_collect && wav && count > 0) g_collect->insert(g_collect->end(), wav, wav + count);
    return 0;
}

// Sentences, so that a long text never holds the lock for long.
std::vector<std::string> sentencesOf(const std::string& text) {
    // The parts joined together give back the text exactly; spaces and line breaks are kept.
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        cur += text[i];
        const char c = text[i];
        const bool end = (c == '.' || c == '!' || c == '?' || c == '\n') &&
                         (i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\n');
        // A short sentence such as "Salom." stays with the next until 40 bytes are gathered, and
        // "3.14" is not an end because a digit follows the point.
        if ((end && cur.size() >= 40) || cur.size() >= 400) {
            // A cut mid-word at 400 is moved back to the last space.
            size_t cut = cur.size();
            if (!end) {
                const size_t space = cur.rfind(' ');
                // With the last space at index 395 of 400 bytes, 396 go out and the other 4 start
                // the next part.
                if (space != std::string::npos && space > 0) cut = space + 1;
            }
            parts.push_back(cur.substr(0, cut));
            cur.erase(0, cut);
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// Changes the engine's current voice, so the caller must hold g_lock.
bool setVoice(const std::string& name) { return espeak_SetVoiceByName(name.c_str()) == EE_OK; }

}  // namespace

// Tries once: a failure is remembered as -1 and not tried again. Callers may already hold g_lock,
// which is why it is recursive.
bool ensureInitialized() {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (g_rate == 0) {
        // Synchronous output makes espeak_Synth return only when its callbacks are done, which the
        // globals above rely on.
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr,
                                           espeakINITIALIZE_DONT_EXIT);
        g_rate = rate > 0 ? rate : -1;
        if (g_rate > 0) espeak_SetSynthCallback(collectSamples);
        else qCDebug(lcEspeak) << "espeak-ng could not start";
    }
    return g_rate > 0;
}

std::string voiceForLanguage(const std::string& hint) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (!ensureInitialized()) return kDefaultVoice;
    std::string tag = hint;
    std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char c) {
        return c == '_' ? '-' : char(std::tolower(c));
    });
    // Selecting the voice is the test for having it: "uz_UZ" becomes "uz-uz", and if that fails
    // "uz" is tried.
    if (!tag.empty() && setVoice(tag)) return tag;
    const std::string lang = tag.substr(0, tag.find('-'));
    if (!lang.empty() && setVoice(lang)) return lang;
    return kDefaultVoice;
}

std::string phonemesIpa(const std::string& voice, const std::string& text) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (!ensureInitialized() || !setVoice(voice)) return {};
    std::string out;
    const void* p = text.c_str();
    // Returns one clause per call and advances p; null at the end.
    while (p) {
        const char* part = espeak_TextToPhonemes(&p, espeakCHARS_UTF8, 0x02 | ('_' << 8));
        if (!part) break;
        // A clause without phonemes adds no space.
        if (!out.empty() && *part) out += ' ';
        out += part;
    }
    return out;
}

// Empty text succeeds with no samples. After a failure or a cancel, out may hold the parts already
// spoken.
bool synthesize(const std::string& text, const std::string& voice, int wpm, Pcm& out,
                const std::atomic<bool>* cancel, int pitch) {
    if (!ensureInitialized()) return false;
    out.samples.clear();
    for (const std::string& part : sentencesOf(text)) {
        if (cancel && cancel->load()) return false;
        // The lock is taken anew for each part, and another thread may have changed the voice or
        // rate in between, so all are set again.
        std::lock_guard<std::recursive_mutex> hold(g_lock);
        if (!setVoice(voice)) return false;
        espeak_SetParameter(espeakRATE, wpm, 0);
        espeak_SetParameter(espeakPITCH, pitch >= 0 ? pitch : 50, 0);  // 50: espeak-ng's own
        out.sampleRate = g_rate;
        out.channels = 1;
        g_collect = &out.samples;
        g_cancel = cancel;
        const espeak_ERROR e = espeak_Synth(part.c_str(), part.size() + 1, 0, POS_CHARACTER, 0,
                                            espeakCHARS_UTF8, nullptr, nullptr);
        g_collect = nullptr;
        g_cancel = nullptr;
        if (e != EE_OK) return false;
    }
    // A cancel during the last part must still answer false, even if espeak_Synth returned EE_OK.
    return !(cancel && cancel->load());
}

}  // namespace speech::espeak
