#include "recognizer.h"

#include "decoys.h"
#include "phonetics.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/jsgf.h>

#include <QFileInfo>
#include <algorithm>
#include <cstddef>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcEspeak)

namespace speech {
namespace {

constexpr const char* kDefaultModel = "/usr/share/pocketsphinx/model/en-us";
constexpr const char* kDictationSearch = "zarvekDictation";
constexpr const char* kPhoneSearch = "zarvekPhones";
// Scores are in the decoders' log base 1.0001, shifted down by 10 bits;
// confidences are in natural log.
constexpr double kLogBase = 1.0000999950003333e-4 * 1024;

std::string modelFile(const ModelToken& t, const char* name) { return t.folder + "/" + name; }

// What ps_set_jsgf_string does, without leaking the parsed grammar (this
// PocketSphinx release never frees it, one grammar per listen).
bool setJsgfSearch(ps_decoder_t* ps, const std::string& name, const std::string& text) {
    jsgf_t* jsgf = jsgf_parse_string(text.c_str(), nullptr);
    if (!jsgf) return false;
    bool ok = false;
    if (jsgf_rule_t* rule = jsgf_get_public_rule(jsgf)) {
        const float lw = float(cmd_ln_float_r(ps_get_config(ps), "-lw"));
        if (fsg_model_t* fsg = jsgf_build_fsg(jsgf, rule, ps_get_logmath(ps), lw)) {
            ok = ps_set_fsg(ps, name.c_str(), fsg) >= 0;
            fsg_model_free(fsg);  // the search keeps its own reference
        }
    }
    jsgf_grammar_free(jsgf);
    return ok;
}

}  // namespace

std::optional<ModelToken> findModelToken() {
    const QByteArray env = qgetenv("ZARVEK_STT_MODEL");
    ModelToken t{env.isEmpty() ? std::string(kDefaultModel) : env.toStdString()};
    for (const char* f : {"en-us/mdef", "cmudict-en-us.dict", "en-us.lm.bin"}) {
        if (!QFileInfo::exists(QString::fromStdString(modelFile(t, f)))) return std::nullopt;
    }
    return t;
}

Recognizer::Recognizer() = default;

Recognizer::~Recognizer() {
    if (input_) input_->stop();
    if (phones_) ps_free(phones_);
    if (rivals_) ps_free(rivals_);
    if (ps_) ps_free(ps_);
}

int32_t Recognizer::setRecognizer(const ModelToken& token) {
    if (ps_) return kErrNotReady;
    // PocketSphinx logs every step of its set-up to stderr.
    err_set_logfp(nullptr);
    const std::string hmm = modelFile(token, "en-us");
    const std::string dict = modelFile(token, "cmudict-en-us.dict");
    // Both decoders hear the same frames; the room filter decides where an
    // utterance starts and ends, so the front end keeps every frame it gets.
    auto configure = [&](bool phoneLoop) {
        // The phone loop needs no word dictionary. The HMM cap bounds a
        // dictation tick; answer rules stay far below it. Word-exit and
        // look-ahead pruning are off: they cut correct paths in fast speech.
        return cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), phoneLoop ? "-allphone_ci" : "-dict",
                           phoneLoop ? "yes" : dict.c_str(), "-samprate", "16000", "-dither", "yes", "-seed", "7",
                           "-remove_silence", "no", "-maxhmmpf", "3000", "-beam", "1e-80", "-wbeam", "1e-60",
                           "-pbeam", "1e-80", nullptr);
    };
    cmd_ln_t* config = configure(false);
    if (!config) return kErrFail;
    ps_ = ps_init(config);
    cmd_ln_free_r(config);  // the decoder keeps its own reference
    if (!ps_) return kErrNotFound;
    // The other options are heard again on a decoder of their own, so the
    // answer decoder's running state (its cepstral mean) sees each word once.
    if (cmd_ln_t* rc = configure(false)) {
        rivals_ = ps_init(rc);
        cmd_ln_free_r(rc);
    }
    if (cmd_ln_t* pc = configure(true)) {
        phones_ = ps_init(pc);
        cmd_ln_free_r(pc);
    }
    // Without the phone loop every answer is taken as heard, as before.
    // An unconstrained loop: the phone language model is English and would
    // count Uzbek phone sequences against the answer.
    if (phones_ && (ps_set_allphone(phones_, kPhoneSearch, nullptr) < 0 || ps_set_search(phones_, kPhoneSearch) < 0)) {
        ps_free(phones_);
        phones_ = nullptr;
    }
    room_ = std::make_unique<RoomFilter>(suppression_);
    model_ = token;
    return kOk;
}

int32_t Recognizer::setInput(std::unique_ptr<AudioInput> input) {
    if (!input) return kErrNoDevice;
    input_ = std::move(input);
    return kOk;
}

int32_t Recognizer::setRecoState(bool active) {
    if (!ps_ || !input_) return kErrNotReady;
    if (active == active_) return kOk;
    active_ = active;
    if (active) {
        if (!input_->start()) {
            active_ = false;
            return kErrNoDevice;
        }
        // Each listen learns the room as it is now.
        room_->reset();
        gate_.reset();
        loudGate_.reset();
        loudRoom_ = false;
        framesSinceStart_ = 0;
        framesHeard_ = 0;
        recentVoice_.clear();
        leadIn_.clear();
        leadInLoud_.clear();
        leadInVoice_.clear();
        listenVoice_ = 0;
        partial_.clear();
        startUtterance();
    } else {
        endUtterance(nullptr);
        armed_ = false;
        input_->stop();
        buffer_.clear();
    }
    return kOk;
}

void Recognizer::startUtterance() {
    // Armed: the decoders start when a voice does.
    armed_ = active_ && !search_.empty();
}

void Recognizer::decode(const int16_t* samples, size_t n) {
    uttAudio_.insert(uttAudio_.end(), samples, samples + n);
    ps_process_raw(ps_, samples, n, FALSE, FALSE);
    if (phonesInUtterance_) ps_process_raw(phones_, samples, n, FALSE, FALSE);
}

double Recognizer::confidenceOf(int32_t ruleScore, int* framesOut) {
    if (!phonesInUtterance_) return 0;
    int32 loopScore = 0;
    ps_get_hyp(phones_, &loopScore);
    // Frames of the answer's words, leaving out silences and fillers.
    int frames = 0;
    for (ps_seg_t* seg = ps_seg_iter(ps_); seg; seg = ps_seg_next(seg)) {
        const char* w = ps_seg_word(seg);
        if (!w || *w == '<' || *w == '[' || *w == '+') continue;
        int sf = 0, ef = 0;
        ps_seg_frames(seg, &sf, &ef);
        frames += ef - sf + 1;
    }
    *framesOut = frames;
    if (frames <= 0) return 0;
    return double(ruleScore - loopScore) * kLogBase / double(frames);
}

namespace {
std::vector<std::string> splitPhones(const char* text) {
    std::vector<std::string> out;
    std::string cur;
    for (const char* c = text; c && *c; ++c) {
        if (*c == ' ') {
            if (!cur.empty()) out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += *c;
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}
}  // namespace

double Recognizer::phoneDistance(std::string* answerPhones, std::string* loopPhones) {
    if (!phonesInUtterance_) return 0;
    // The answer's phones, as the rule's path pronounced each word.
    std::vector<std::string> said;
    for (ps_seg_t* seg = ps_seg_iter(ps_); seg; seg = ps_seg_next(seg)) {
        const char* w = ps_seg_word(seg);
        if (!w || *w == '<' || *w == '[' || *w == '+') continue;
        if (char* pron = ps_lookup_word(ps_, w)) {
            for (auto& p : splitPhones(pron)) said.push_back(std::move(p));
            ckd_free(pron);
        }
    }
    std::vector<std::string> heard;
    int32 score = 0;
    for (auto& p : splitPhones(ps_get_hyp(phones_, &score)))
        if (p != "SIL" && p[0] != '+') heard.push_back(std::move(p));
    auto join = [](const std::vector<std::string>& phones) {
        std::string out;
        for (const std::string& p : phones) out += (out.empty() ? "" : " ") + p;
        return out;
    };
    *answerPhones = join(said);
    *loopPhones = join(heard);
    if (said.empty()) return 0;
    return double(phoneEdits(*answerPhones, *loopPhones)) / double(said.size());
}

void Recognizer::measureVoices(RecoEvent& e) {
    // Segment frames count on from earlier utterances; the path's first segment is this one's start.
    int origin = -1, first = -1, last = -1;
    for (ps_seg_t* seg = ps_seg_iter(ps_); seg; seg = ps_seg_next(seg)) {
        const char* w = ps_seg_word(seg);
        int sf = 0, ef = 0;
        ps_seg_frames(seg, &sf, &ef);
        if (origin < 0) origin = sf;
        if (!w || *w == '<' || *w == '[' || *w == '+') continue;
        if (first < 0) first = sf - origin;
        last = ef - origin;
    }
    e.utteranceFrames = int(uttVoice_.size());
    e.voiceBefore = voiceBeforeUtt_;
    // A margin for the word's own voice the path's edges may leave out.
    constexpr int kEdge = 10;
    for (int i = 0; i < int(uttVoice_.size()); ++i) {
        if (!uttVoice_[size_t(i)]) continue;
        if (first < 0 || i < first - kEdge) ++e.voiceAround;
        else if (i > last + kEdge) ++e.voiceAfter;
    }
    if (phonesInUtterance_ && e.utteranceFrames > 0) {
        int32 loopScore = 0;
        ps_get_hyp(phones_, &loopScore);
        int32 score = 0;
        ps_get_hyp(ps_, &score);
        e.wholeConfidence = double(score - loopScore) * kLogBase / double(e.utteranceFrames);
    }
    auto count = [](const std::string& phones) { return int(splitPhones(phones.c_str()).size()); };
    e.answerPhoneCount = count(e.answerPhones);
    e.loopPhoneCount = count(e.loopPhones);
    e.voicesRoom = voices_.holdsVoices(e);
}

int32_t Recognizer::hearRivals(const std::string& body, bool* heard) {
    *heard = false;
    const std::string name = "zarvekRivals" + std::to_string(++rivalGeneration_);
    const std::string jsgf = "#JSGF V1.0;\ngrammar zarvekRivals;\npublic <zarvekRivals> = " + body + " ;\n";
    if (!setJsgfSearch(rivals_, name, jsgf) || ps_set_search(rivals_, name.c_str()) < 0) return 0;
    int32 score = 0;
    if (ps_start_utt(rivals_) == 0) {
        ps_process_raw(rivals_, uttAudio_.data(), uttAudio_.size(), FALSE, TRUE);
        ps_end_utt(rivals_);
        const char* h = ps_get_hyp(rivals_, &score);
        *heard = h && *h;
    }
    if (!lastRivals_.empty()) ps_unset_search(rivals_, lastRivals_.c_str());
    lastRivals_ = name;
    return score;
}

std::string Recognizer::decoyBody() {
    if (decoysMade_) return decoyBody_;
    decoysMade_ = true;
    decoyBody_.clear();
    // English answers are not heard against them: a list of English words raised
    // their outside words' rejection by under a point.
    if (!uzbekSearch_ || !rivals_) return decoyBody_;
    // Each option word's likeliest reading: a decoy that nearly is one is left out.
    std::vector<std::string> optionPhones;
    for (const auto& [tokens, text] : phraseText_)
        for (const std::string& token : splitPhones(tokens.c_str()))
            if (char* pron = ps_lookup_word(ps_, token.c_str())) {
                optionPhones.emplace_back(pron);
                ckd_free(pron);
            }
    std::vector<std::pair<std::string, std::string>> words;
    for (const std::string& w : uzbekDecoyWords()) {
        const std::vector<std::string> prons = uzbekPronunciations(w, 1);
        words.emplace_back(w, prons.empty() ? std::string() : prons.front());
    }
    std::string body;
    for (const std::string& w : decoysFor(words, optionPhones, decoysLeftOut_)) {
        const std::string token = "dz_" + grammarToken(w);
        if (char* known = ps_lookup_word(rivals_, token.c_str())) {
            ckd_free(known);
        } else {
            // As many readings as an option gets, so neither fits more freely.
            const std::vector<std::string> prons = uzbekPronunciations(w);
            for (size_t i = 0; i < prons.size(); ++i)
                ps_add_word(rivals_, (i == 0 ? token : token + "(" + std::to_string(i + 1) + ")").c_str(), prons[i].c_str(),
                            FALSE);
        }
        body += (body.empty() ? "" : " | ") + token;
    }
    if (!body.empty()) decoyBody_ = "( " + body + " )";
    return decoyBody_;
}

void Recognizer::hearAgain(const std::string& hyp, RecoEvent& e) {
    // The answer alone, every other option and the everyday words heard again
    // over the same audio as one whole utterance: all on the same decoder and
    // front end, so the scores compare (the live decoding's cepstral mean is not theirs).
    std::string others;
    for (const auto& [tokens, text] : phraseText_) {
        if (tokens == hyp) continue;
        if (!others.empty()) others += " | ";
        others += "( " + tokens + " )";
    }
    const std::string decoys = decoyBody();
    if ((others.empty() && decoys.empty()) || uttAudio_.empty()) return;
    // Not shown to lead when they cannot be heard.
    if (!rivals_) {
        e.rivalLead = e.decoyLead = -1e9;
        return;
    }
    bool answerHeard = false, othersHeard = false, decoysHeard = false;
    const int32 answer = hearRivals("( " + hyp + " )", &answerHeard);
    if (!answerHeard) {
        e.rivalLead = e.decoyLead = -1e9;
        return;
    }
    // A lead stays huge where nothing else reaches the end of this audio at all.
    if (!others.empty()) {
        const int32 rival = hearRivals(others, &othersHeard);
        if (othersHeard) e.rivalLead = double(answer - rival) * kLogBase;
    }
    if (!decoys.empty()) {
        const int32 decoy = hearRivals(decoys, &decoysHeard);
        if (decoysHeard) e.decoyLead = double(answer - decoy) * kLogBase;
    }
}

void Recognizer::endUtterance(std::deque<RecoEvent>* queue) {
    if (!inUtterance_) return;
    ps_end_utt(ps_);
    if (phonesInUtterance_) ps_end_utt(phones_);
    inUtterance_ = false;
    if (!queue) {
        phonesInUtterance_ = false;
        return;
    }
    int32 score = 0;
    // Copied at once: the decoder frees its text on the next ps_get_hyp (measureVoices asks again),
    // and a freed text may still read right or may not, as the heap happens to be.
    const char* decoded = ps_get_hyp(ps_, &score);
    const std::string heard = decoded ? decoded : "";
    RecoEvent e;
    e.roomFloorDb = roomFloorDb_;
    e.loudRoom = loudRoom_;
    if (!heard.empty()) {
        e.kind = RecoEvent::Kind::Recognition;
        auto it = phraseText_.find(heard);
        e.text = it != phraseText_.end() ? it->second : heard;
        // A grammar result that maps to no answer is not an answer.
        if (!phraseText_.empty() && it == phraseText_.end()) e.kind = RecoEvent::Kind::FalseRecognition;
        e.confidence = confidenceOf(score, &e.frames);
        e.phoneDistance = phoneDistance(&e.answerPhones, &e.loopPhones);
        measureVoices(e);
        const RejectRule& rule = uzbekSearch_ ? rejectUzbek_ : reject_;
        bool take = rule.takes(e.confidence, e.frames, e.phoneDistance);
        // The other options are heard again only when the answer would be taken but for them.
        if (e.kind == RecoEvent::Kind::Recognition && phonesInUtterance_ &&
            ((take && ((e.voicesRoom && voices_.takesAny()) || rule.needsRivals())) || alwaysRivals_))
            hearAgain(heard, e);
        take = take && rule.leads(e.rivalLead, e.decoyLead);
        // Among other voices a doubtful hearing is the neighbour's, not the student's.
        if (take && e.voicesRoom) take = voices_.takes(e);
        if (e.kind == RecoEvent::Kind::Recognition && phonesInUtterance_ && !take) {
            // A grammar always lands on some answer; one that fits this poorly was not said.
            e.kind = RecoEvent::Kind::Unrecognised;
            e.best = std::move(e.text);
            e.text.clear();
        }
    }
    phonesInUtterance_ = false;
    queue->push_back(std::move(e));
}

int32_t Recognizer::useSearch(const std::string& name, std::map<std::string, std::string> phraseText, bool uzbek) {
    if (!ps_) return kErrNotReady;
    const bool was = inUtterance_;
    // The decoder cannot switch searches mid-utterance; what was heard is dropped.
    endUtterance(nullptr);
    if (ps_set_search(ps_, name.c_str()) < 0) {
        if (was) startUtterance();
        return kErrFail;
    }
    search_ = name;
    phraseText_ = std::move(phraseText);
    uzbekSearch_ = uzbek;
    decoysMade_ = false;
    startUtterance();
    return kOk;
}

int32_t Recognizer::addWord(const std::string& name, const std::string& phones) {
    if (!ps_) return kErrNotReady;
    if (ps_add_word(ps_, name.c_str(), phones.c_str(), FALSE) < 0) return kErrFail;
    if (rivals_) ps_add_word(rivals_, name.c_str(), phones.c_str(), FALSE);
    return kOk;
}

void Recognizer::dropSearch(const std::string& name) {
    if (ps_ && !name.empty() && name != search_) ps_unset_search(ps_, name.c_str());
}

void Recognizer::noSearch() {
    endUtterance(nullptr);
    armed_ = false;
    search_.clear();
    phraseText_.clear();
}

void Recognizer::pump(std::deque<RecoEvent>& queue) {
    if (!active_ || !input_) return;
    buffer_.clear();
    input_->read(buffer_);
    if (buffer_.empty()) return;
    partial_.insert(partial_.end(), buffer_.begin(), buffer_.end());
    size_t at = 0;
    for (; at + RoomFilter::kFrameSamples <= partial_.size(); at += RoomFilter::kFrameSamples)
        hearFrame(partial_.data() + at, queue);
    partial_.erase(partial_.begin(), partial_.begin() + std::ptrdiff_t(at));
}

void Recognizer::hearFrame(int16_t* frame, std::deque<RecoEvent>& queue) {
    std::vector<int16_t> raw(frame, frame + RoomFilter::kFrameSamples);
    // The first frames of a listen teach the filter and the gate the room; no voice starts in them.
    const bool learning = framesSinceStart_ < kLearnFrames;
    int16_t stronger[RoomFilter::kFrameSamples];
    bool strongerDetected = false;
    const bool detected = room_->process(frame, stronger, &strongerDetected);
    // Both filters with their gates hear the whole listen; a loud room is
    // judged and heard through the harder one. Between words the room is
    // judged afresh (a listen opening on a word learns a floor too high until
    // its first pause); a word keeps the filter it started with.
    const VoiceGate::Verdict gentleVerdict = gate_.hear(raw.data(), frame, detected, learning, inUtterance_);
    const VoiceGate::Verdict loudVerdict = loudGate_.hear(raw.data(), stronger, strongerDetected, learning, inUtterance_);
    if (learning) ++framesSinceStart_;
    if (!inUtterance_)
        loudRoom_ = hearCleaned_ && !learning && gate_.floorDb() > loudRoomFloorDb_ &&
                    gate_.learntSpreadDb() <= kLoudRoomSpreadDb;
    const VoiceGate::Verdict& v = loudRoom_ ? loudVerdict : gentleVerdict;
    if (framesHeard_ < kOpeningWordFrames) ++framesHeard_;
    if (trace_) trace_->push_back({v.periodicity, v.aboveFloorDb, loudRoom_ ? strongerDetected : detected, v.voice, v.speech, inUtterance_});
    const int16_t* heard = !hearCleaned_ ? raw.data() : loudRoom_ ? stronger : frame;
    if (!armed_) return;
    if (!learning && v.voice) ++listenVoice_;
    if (inUtterance_) {
        uttVoice_.push_back(v.voice);
        decode(heard, RoomFilter::kFrameSamples);
        ++utteranceFrames_;
        // The word ends where the level falls back to the room's floor, not to silence.
        silentRun_ = v.speech ? 0 : silentRun_ + 1;
        if (silentRun_ >= endSilenceFrames_ || utteranceFrames_ >= kMaxUtteranceFrames) {
            endUtterance(&queue);
            recentVoice_.clear();
            leadIn_.clear();
            leadInLoud_.clear();
            leadInVoice_.clear();
        }
        return;
    }
    const int16_t* gentle = hearCleaned_ ? frame : raw.data();
    leadIn_.emplace_back(gentle, gentle + RoomFilter::kFrameSamples);
    leadInLoud_.emplace_back(stronger, stronger + RoomFilter::kFrameSamples);
    leadInVoice_.push_back(v.voice);
    // A word early in the listen is heard from the listen's first frame: it may have opened on it.
    const int keep = framesHeard_ < kOpeningWordFrames ? kOpeningWordFrames : leadInFrames_;
    while (int(leadIn_.size()) > keep) leadIn_.pop_front();
    while (int(leadInLoud_.size()) > keep) leadInLoud_.pop_front();
    while (int(leadInVoice_.size()) > keep) leadInVoice_.pop_front();
    recentVoice_.push_back(v.voice);
    if (int(recentVoice_.size()) > kVoiceWindowFrames) recentVoice_.pop_front();
    if (!v.openingWord && int(std::count(recentVoice_.begin(), recentVoice_.end(), true)) < voiceStartFrames_) return;
    if (ps_start_utt(ps_) != 0) return;
    inUtterance_ = true;
    silentRun_ = 0;
    utteranceFrames_ = 0;
    phonesInUtterance_ = phones_ && !phraseText_.empty() && ps_start_utt(phones_) == 0;
    roomFloorDb_ = gate_.floorDb();
    uttAudio_.clear();
    uttVoice_.assign(leadInVoice_.begin(), leadInVoice_.end());
    voiceBeforeUtt_ = listenVoice_ - int(std::count(leadInVoice_.begin(), leadInVoice_.end(), true));
    for (const auto& f : loudRoom_ ? leadInLoud_ : leadIn_) decode(f.data(), f.size());
    leadIn_.clear();
    leadInLoud_.clear();
    leadInVoice_.clear();
}

bool RecoContext::getEvent(RecoEvent& event) {
    if (queue_.empty()) rec_.pump(queue_);
    if (queue_.empty()) return false;
    event = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

RecoGrammar::~RecoGrammar() = default;

int32_t RecoGrammar::clearRule() {
    pending_.clear();
    return kOk;
}

std::string RecoGrammar::ensureWord(const std::string& word, bool uzbek) {
    ps_decoder_t* ps = ctx_.recognizer().decoder();
    // Uzbek words live beside the dictionary's, so "suv" is not read as the English acronym.
    const std::string token = (uzbek ? "uz_" : "") + grammarToken(word);
    if (char* known = ps_lookup_word(ps, token.c_str())) {
        ckd_free(known);
        return token;
    }
    const std::vector<std::string> prons = uzbek ? uzbekPronunciations(word) : fallbackPronunciations(word);
    int added = 0;
    for (size_t i = 0; i < prons.size(); ++i) {
        const std::string name = i == 0 ? token : token + "(" + std::to_string(i + 1) + ")";
        if (ctx_.recognizer().addWord(name, prons[i]) == kOk) ++added;
    }
    return added > 0 ? token : std::string();
}

int32_t RecoGrammar::addWordTransition(const std::string& phrase) {
    if (!ctx_.recognizer().decoder()) return kErrNotReady;
    std::vector<std::string> words = cleanWords(phrase);
    if (words.empty()) return kErrInvalid;
    pending_.push_back({std::move(words), phrase});
    return kOk;
}

int32_t RecoGrammar::commit() {
    ps_decoder_t* ps = ctx_.recognizer().decoder();
    if (!ps) return kErrNotReady;
    bool allUzbekLatin = !pending_.empty(), notEnglish = false;
    for (const Candidate& c : pending_)
        for (const std::string& w : c.words) {
            allUzbekLatin = allUzbekLatin && spelledAsUzbekLatin(w);
            if (notEnglish) continue;
            char* known = markedUzbek(w) ? nullptr : ps_lookup_word(ps, w.c_str());
            if (known) ckd_free(known);
            else notEnglish = true;
        }
    const bool uzbek = allUzbekLatin && notEnglish;
    std::vector<std::pair<std::string, std::string>> ready;
    std::string body;
    for (const Candidate& c : pending_) {
        std::string tokens;
        for (const std::string& w : c.words) {
            const std::string token = ensureWord(w, uzbek);
            if (token.empty()) {
                qCDebug(lcEspeak) << "no pronunciation for an answer word; candidate left out";
                tokens.clear();
                break;
            }
            if (!tokens.empty()) tokens += ' ';
            tokens += token;
        }
        if (tokens.empty()) continue;
        if (!body.empty()) body += " | ";
        body += "( " + tokens + " )";
        ready.emplace_back(std::move(tokens), c.text);
    }
    // A rule with no words cannot be heard; refuse it as the system recogniser does.
    if (body.empty()) return kErrInvalid;
    std::string jsgf = "#JSGF V1.0;\ngrammar zarvek;\npublic <zarvekAnswers> = " + body + " ;\n";
    const std::string name = "zarvekAnswers" + std::to_string(++generation_);
    if (!setJsgfSearch(ps, name, jsgf)) return kErrFail;
    ctx_.recognizer().dropSearch(committedSearch_);
    committedSearch_ = name;
    committedUzbek_ = uzbek;
    committed_ = std::move(ready);
    jsgf_ = std::move(jsgf);
    return kOk;
}

int32_t RecoGrammar::setRuleState(bool active) {
    Recognizer& rec = ctx_.recognizer();
    if (!active) {
        return kOk;  // the recogniser going inactive is what stops listening
    }
    if (committedSearch_.empty()) return kErrNotReady;
    std::map<std::string, std::string> phraseText;
    for (const auto& [tokens, text] : committed_) phraseText.emplace(tokens, text);  // first wins
    return rec.useSearch(committedSearch_, std::move(phraseText), committedUzbek_);
}

int32_t RecoGrammar::loadDictation() {
    if (dictationLoaded_) return kOk;
    Recognizer& rec = ctx_.recognizer();
    if (!rec.decoder()) return kErrNotReady;
    const std::string lm = rec.model().folder + "/en-us.lm.bin";
    if (ps_set_lm_file(rec.decoder(), kDictationSearch, lm.c_str()) < 0) return kErrFail;
    dictationLoaded_ = true;
    return kOk;
}

int32_t RecoGrammar::setDictationState(bool active) {
    if (!dictationLoaded_) return kErrNotReady;
    if (!active) return kOk;
    return ctx_.recognizer().useSearch(kDictationSearch, {});
}

}  // namespace speech
