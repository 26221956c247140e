#include "espeak_engine.h"

#include <espeak-ng/speak_lib.h>

#include <QLoggingCategory>
#include <algorithm>
#include <cctype>

Q_LOGGING_CATEGORY(lcEspeak, "zarvek.speech")

namespace speech::espeak {
namespace {

int g_rate = 0;  // 0 before a successful initialisation, -1 after a failed one
std::vector<int16_t>* g_collect = nullptr;

int collectSamples(short* wav, int count, espeak_EVENT*) {
    if (g_collect && wav && count > 0) g_collect->insert(g_collect->end(), wav, wav + count);
    return 0;
}

bool setVoice(const std::string& name) { return espeak_SetVoiceByName(name.c_str()) == EE_OK; }

}  // namespace

bool ensureInitialized() {
    if (g_rate == 0) {
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr,
                                           espeakINITIALIZE_DONT_EXIT);
        g_rate = rate > 0 ? rate : -1;
        if (g_rate > 0) espeak_SetSynthCallback(collectSamples);
        else qCDebug(lcEspeak) << "espeak-ng could not start";
    }
    return g_rate > 0;
}

std::string voiceForLanguage(const std::string& hint) {
    if (!ensureInitialized()) return kDefaultVoice;
    std::string tag = hint;
    std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char c) {
        return c == '_' ? '-' : char(std::tolower(c));
    });
    if (!tag.empty() && setVoice(tag)) return tag;
    const std::string lang = tag.substr(0, tag.find('-'));
    if (!lang.empty() && setVoice(lang)) return lang;
    return kDefaultVoice;
}

std::string phonemesIpa(const std::string& voice, const std::string& text) {
    if (!ensureInitialized() || !setVoice(voice)) return {};
    std::string out;
    const void* p = text.c_str();
    // Returns one clause per call and advances p; null at the end.
    while (p) {
        const char* part = espeak_TextToPhonemes(&p, espeakCHARS_UTF8, 0x02 | ('_' << 8));
        if (!part) break;
        if (!out.empty() && *part) out += ' ';
        out += part;
    }
    return out;
}

bool synthesize(const std::string& text, const std::string& voice, int wpm, Pcm& out) {
    if (!ensureInitialized() || !setVoice(voice)) return false;
    espeak_SetParameter(espeakRATE, wpm, 0);
    out.sampleRate = g_rate;
    out.channels = 1;
    out.samples.clear();
    g_collect = &out.samples;
    const espeak_ERROR e = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                        espeakCHARS_UTF8, nullptr, nullptr);
    g_collect = nullptr;
    return e == EE_OK;
}

}  // namespace speech::espeak
