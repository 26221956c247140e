/*
 * Assembles the ladder's steps from either a published record or cards generated from a seed, and
 * keeps the students' counters and exam attempts in memory. stepBody builds the common part; step
 * adds one student's home preparation to it, and packageStep adds practice questions instead. The
 * content methods are static and read the model through one shared pointer, which of() sets on its
 * first call, so of() must run before published steps or phases can be seen. Resetting the model
 * clears the counters and loads the attempts again from its exam results.
 */
#include "routes/student_ladder.h"

#include "demo_org.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Three words for each of the steps with content.
const char* const kWords[][3] = {
    {"apple", "olma", "epl"},        {"book", "kitob", "buk"},         {"water", "suv", "uoter"},
    {"hello", "salom", "helou"},     {"friend", "do'st", "frend"},     {"name", "ism", "neym"},
    {"mother", "ona", "mazer"},      {"father", "ota", "fazer"},       {"sister", "opa", "sister"},
    {"house", "uy", "haus"},         {"door", "eshik", "dor"},         {"window", "deraza", "uindou"},
    {"bread", "non", "bred"},        {"milk", "sut", "milk"},          {"tea", "choy", "ti"},
    {"red", "qizil", "red"},         {"green", "yashil", "grin"},      {"white", "oq", "uayt"},
    {"one", "bir", "uan"},           {"two", "ikki", "tu"},            {"three", "uch", "sri"},
    {"dog", "it", "dog"},            {"cat", "mushuk", "ket"},         {"bird", "qush", "byord"},
    {"school", "maktab", "skul"},    {"teacher", "o'qituvchi", "ticher"}, {"pen", "ruchka", "pen"},
    {"morning", "ertalab", "morning"}, {"evening", "kechqurun", "ivning"}, {"night", "tun", "nayt"},
    {"sun", "quyosh", "san"},        {"moon", "oy", "mun"},            {"star", "yulduz", "star"},
    {"city", "shahar", "siti"},      {"street", "ko'cha", "strit"},    {"road", "yo'l", "roud"},
    {"big", "katta", "big"},         {"small", "kichik", "smol"},      {"new", "yangi", "nyu"},
    {"happy", "xursand", "hepi"},    {"tired", "charchagan", "tayerd"}, {"hungry", "och", "hangri"},
    {"run", "yugurmoq", "ran"},      {"read", "o'qimoq", "rid"},       {"write", "yozmoq", "rayt"},
    {"today", "bugun", "tudey"},     {"tomorrow", "ertaga", "tumorou"}, {"yesterday", "kecha", "yesterdey"},
    {"winter", "qish", "uinter"},    {"summer", "yoz", "sammer"},      {"spring", "bahor", "spring"},
    {"doctor", "shifokor", "doktor"}, {"market", "bozor", "market"},   {"money", "pul", "mani"},
    {"family", "oila", "femili"},    {"child", "bola", "chayld"},      {"work", "ish", "uork"},
    {"question", "savol", "kueschen"}, {"answer", "javob", "enser"},   {"lesson", "dars", "lesson"},
};

// Minutes are not padded and never roll into hours: 185 seconds is "3:05", 3600 is "60:00".
QString durationLabel(qint64 sec) { return QStringLiteral("%1:%2").arg(sec / 60).arg(sec % 60, 2, 10, QLatin1Char('0')); }

// The generated cards of a step: for the first twenty steps the three words
// they always had first, then words of the bank picked from the seed, no
// English word or Uzbek meaning twice in one step.
QList<LadderWord> generatedWords(qint64 stepId, quint64 seed) {
    static QHash<qint64, QList<LadderWord>> cache;
    static quint64 cachedSeed = 0;
    // The cache holds the steps of one seed at a time. Without this clearing, a changed seed would
    // go on serving the old cards.
    if (cachedSeed != seed) cache.clear(), cachedSeed = seed;
    if (const auto it = cache.constFind(stepId); it != cache.cend()) return *it;
    int bankSize = 0;
    const demo_org::Word* bank = demo_org::wordBank(&bankSize);
    QList<LadderWord> out;
    QSet<QString> used;
    // One set guards both languages; the "uz:" prefix keeps an Uzbek "non" from clashing with an
    // English word spelled the same. A rejected pair adds nothing, and ids follow the list size,
    // so they run without gaps: w-7-1, w-7-2 and so on.
    auto take = [&](const QString& en, const QString& uz, const QString& pron) {
        if (used.contains(en) || used.contains(QStringLiteral("uz:") + uz)) return;
        used << en << QStringLiteral("uz:") + uz;
        out.push_back({QStringLiteral("w-%1-%2").arg(stepId).arg(out.size() + 1), en, uz, pron});
    };
    if (stepId <= 20)
        for (int k = 0; k < 3; ++k) {
            // The index holds for steps 1 to 20 only: step 1 reads rows 0 to 2, step 20 rows 57 to
            // 59, the end of the table.
            const auto& w = kWords[(stepId - 1) * 3 + k];
            take(QString::fromUtf8(w[0]), QString::fromUtf8(w[1]), QString::fromUtf8(w[2]));
        }
    // Start value from seed and step; the unsigned arithmetic wraps by design. The same seed and
    // step draw the same cards after a restart, so card ids keep their meaning.
    quint64 x = seed * 0x9E3779B97F4A7C15ull + quint64(stepId) * 0xD1B54A32D192ED03ull;
    // A draw that take rejects adds no card and the loop tries again, so the bank must hold enough
    // distinct pairs to fill kCards.
    while (out.size() < StudentLadder::kCards) {
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDull;
        x ^= x >> 29;
        const demo_org::Word& w = bank[x % quint64(bankSize)];
        take(QString::fromUtf8(w.en), QString::fromUtf8(w.uz), QString::fromUtf8(w.en));
        // Moves the state on after each draw. The shifts and multiplications alone would keep a
        // zero at zero and pick the same word for ever.
        x += 0x9E3779B97F4A7C15ull;
    }
    cache.insert(stepId, out);
    return out;
}

// Without a model, or without a whole number stored as contentSeed, the seed is 16, so content can
// still be generated.
quint64 seedOf(const ServerState* model) {
    return model ? quint64(model->section(QStringLiteral("counters")).value("contentSeed").toInteger(16)) : 16;
}


QJsonObject homePrepJson(const HomePrep& p, qint64 totalCards) {
    return QJsonObject{
        {"video", QJsonObject{{"watchCount", p.watchCount},
                              {"requiredViews", StudentLadder::kRequiredViews},
                              {"isReady", p.watchCount >= StudentLadder::kRequiredViews}}},
        {"vocab", QJsonObject{{"seenCards", p.seenCards}, {"knownCards", 0}, {"totalCards", totalCards}}},
        {"practice", QJsonObject{{"attempts", p.attempts}}}};
}

}  // namespace

// Not owned: the ServerState given to of() must outlive every use of the ladder.
const ServerState* StudentLadder::model_ = nullptr;

StudentLadder& StudentLadder::of(ServerState& state) {
    static StudentLadder ladder;
    // Only the first call binds a model; later calls ignore their argument and return the same
    // ladder. The pointer is set before reset(), which would otherwise return early and load no
    // exam results.
    if (!model_) {
        model_ = &state;
        ladder.reset();
        state.onReset([] { ladder.reset(); });
    }
    return ladder;
}

// References obtained from prep() or attempts do not survive this call. The loaded attempts keep
// the model's ids and do not advance nextAttempt.
void StudentLadder::reset() {
    prep_.clear();
    attempts.clear();
    attemptOrder.clear();
    nextAttempt = 1;
    // The model's finished exams come first, as if taken before.
    if (!model_) return;
    for (const QJsonValue& v : model_->list(QStringLiteral("examResults"))) {
        const QJsonObject o = v.toObject();
        Attempt a;
        a.id = o.value("id").toString();
        a.studentId = o.value("studentId").toString();
        a.checkpoint = o.value("checkpoint").toInteger();
        a.mistakes = o.value("mistakes").toInteger();
        a.status = o.value("status").toString();
        a.cardStatus = o.value("cardStatus").toString();
        a.finished = true;
        // Only the number of questions is known, so blank items stand for them and items.size()
        // still gives the total. With 20 questions, next becomes 20, past the last one, and
        // nothing is left to ask.
        for (qint64 k = 0; k < o.value("questions").toInteger(); ++k) a.items.push_back(ExamItem{});
        a.next = int(a.items.size());
        for (const QJsonValue& w : o.value("wrongSteps").toArray()) a.wrongSteps << w.toInteger();
        attempts.insert(a.id, a);
        attemptOrder << a.id;
    }
}

std::optional<QJsonObject> StudentLadder::authored(qint64 stepId) {
    if (!model_) return std::nullopt;
    // The first published record for the step wins. Drafts are passed over, so a draft ahead of a
    // published record does not hide it.
    for (const QJsonValue& v : model_->list(QStringLiteral("authoredSteps")))
        if (v.toObject().value("stepId").toInteger() == stepId && v.toObject().value("isPublished").toBool())
            return v.toObject();
    return std::nullopt;
}

bool StudentLadder::hasContent(qint64 stepId) { return stepId >= 1 && stepId <= kTotalSteps; }

// Published vocabulary replaces the generated cards as a whole; the two are never mixed. A
// published step with an empty vocabulary falls back to generated cards, and a step out of range
// gives an empty list.
QList<LadderWord> StudentLadder::words(qint64 stepId) {
    QList<LadderWord> out;
    if (!hasContent(stepId)) return out;
    if (const auto saved = authored(stepId)) {
        for (const QJsonValue& v : saved->value("vocabulary").toArray()) {
            const QJsonObject w = v.toObject();
            out.push_back({w.value("id").toString(), w.value("en").toString(), w.value("uz").toString(),
                           w.value("pronunciation").toString()});
        }
        if (!out.isEmpty()) return out;
    }
    return generatedWords(stepId, seedOf(model_));
}

// Falls back to step 1 when the model, the student or the stored value is missing, and lifts a
// stored 0 to 1.
qint64 StudentLadder::currentStep(const QString& studentId) const {
    if (!model_) return 1;
    const auto s = model_->rowById(QStringLiteral("students"), studentId);
    return s ? std::max<qint64>(1, s->value("stats").toObject().value("currentStep").toInteger()) : 1;
}

QJsonObject StudentLadder::stepBody(qint64 stepId) {
    const auto saved = authored(stepId);
    // Generated steps are DEVELOPMENT at 5, 10, 15 and so on, otherwise LESSON. MONOLOGUE can come
    // only from a published record.
    const QString kind = saved ? saved->value("kind").toString() : stepId % 5 == 0 ? "DEVELOPMENT" : "LESSON";
    QJsonArray vocab;
    for (const LadderWord& w : words(stepId))
        vocab.append(QJsonObject{{"id", w.id},
                                 {"kind", "WORD"},
                                 {"en", w.en},
                                 {"uz", w.uz},
                                 {"pronunciation", w.pronunciation},
                                 {"audioUrl", QStringLiteral("https://media.zarvek.uz/a/%1.mp3").arg(w.id)}});
    QJsonArray videos;
    if (saved) {
        for (const QJsonValue& v : saved->value("videos").toArray()) {
            const QJsonObject o = v.toObject();
            const qint64 sec = o.value("durationSec").toInteger();
            videos.append(QJsonObject{{"id", o.value("id")},
                                      {"title", o.value("title")},
                                      {"url", o.value("url")},
                                      {"durationSec", sec},
                                      {"durationLabel", durationLabel(sec)}});
        }
    } else {
        // The length is made up from the step number and stays between 180 and 419 seconds: step 7
        // gives 187, "3:07", and step 250 gives 190, "3:10".
        videos.append(QJsonObject{{"id", QStringLiteral("vid-%1").arg(stepId)},
                                  {"title", QStringLiteral("%1-qadam videosi").arg(stepId)},
                                  {"url", QStringLiteral("https://media.zarvek.uz/v/%1.mp4").arg(stepId)},
                                  {"durationSec", 180 + stepId % 240},
                                  {"durationLabel", durationLabel(180 + stepId % 240)},
                                  {"sizeBytes", QString::number(1048576 * stepId)}});
    }
    // Each end of the range is checked separately, so a record may set one and leave the other to
    // its default. By default step 10 reviews 7 to 10, and step 2 is held at 1 to 2.
    const qint64 reviewFrom = saved && saved->contains("reviewFrom") ? saved->value("reviewFrom").toInteger()
                                                                    : std::max<qint64>(1, stepId - 3);
    const qint64 reviewTo = saved && saved->contains("reviewTo") ? saved->value("reviewTo").toInteger() : stepId;
    // The check for empty vocabulary protects first(), which must not be called on an empty list;
    // a step out of range has no words. Step 1 is titled "1-qadam: apple" when generated.
    const QString title = saved ? saved->value("title").toString()
                                : QStringLiteral("%1-qadam: %2").arg(stepId).arg(vocab.isEmpty() ? QString() : words(stepId).first().en);
    QJsonObject s{{"id", stepId},
                  {"kind", kind},
                  {"kindLabel", kind == "DEVELOPMENT" ? "Rivojlantirish" : kind == "MONOLOGUE" ? "Monolog" : "Dars"},
                  {"title", title},
                  {"instruction", saved ? saved->value("instruction").toString()
                                        : QStringLiteral("Videoni ko'ring, so'zlarni takrorlang")},
                  {"phase", StudentLadder::phaseOf(stepId).value("code")},
                  {"contentVersion", saved ? saved->value("contentVersion").toInteger() : 1},
                  {"review", QJsonObject{{"label", QStringLiteral("Takror: %1–%2 qadamlar").arg(reviewFrom).arg(reviewTo)}}},
                  {"videos", videos},
                  {"vocabulary", vocab}};
    if (kind == "DEVELOPMENT")
        s.insert("developmentText", saved ? saved->value("developmentText").toString()
                                          : QStringLiteral("O'zingiz haqingizda uch gap ayting"));
    if (kind == "MONOLOGUE") s.insert("monologueText", saved ? saved->value("monologueText").toString() : QString());
    return s;
}

QJsonObject StudentLadder::phaseOf(qint64 stepId) {
    return model_ ? demo_org::phaseOf(model_->list(QStringLiteral("phases")), stepId) : QJsonObject{};
}

// prepOf reads without creating an entry, so viewing a step leaves no counters behind, unlike
// prep().
QJsonObject StudentLadder::step(const QString& studentId, qint64 stepId) const {
    QJsonObject s = stepBody(stepId);
    s.insert("homePrep", homePrepJson(prepOf(studentId, stepId), words(stepId).size()));
    return s;
}

QJsonArray StudentLadder::practiceQuestions(qint64 stepId) {
    // Each word asked both ways; wrong options come from the neighbouring steps.
    // Four options: the answer, the two next cards of the step and a card of
    // the neighbouring step.
    QJsonArray out;
    const QList<LadderWord> own = words(stepId);
    // The last step looks back to 1999, because 2001 has no content.
    QList<LadderWord> near = words(stepId < kTotalSteps ? stepId + 1 : stepId - 1);
    if (near.isEmpty()) near = generatedWords(stepId < kTotalSteps ? stepId + 1 : stepId - 1, seedOf(model_));
    for (int k = 0; k < own.size(); ++k) {
        const LadderWord& w = own.at(k);
        // The two lists grow in step, with the answer first in both. Nothing here shuffles them,
        // and correctAnswer carries the text, not a position.
        QStringList uz{w.uz}, en{w.en};
        // The index wraps round: the last of 12 cards borrows cards 1 and 2. The bound on j keeps
        // a short list from wrapping back to the word itself.
        for (int j = 1; j <= 2 && j < own.size(); ++j) {
            const LadderWord& o = own.at((k + j) % own.size());
            uz << o.uz;
            en << o.en;
        }
        for (const LadderWord& n : near) {
            if (uz.size() >= 4) break;
            // A neighbour is taken only if both its meaning and its English are new, which keeps
            // the lists equally long and adds no repeated option.
            if (!uz.contains(n.uz) && !en.contains(n.en)) uz << n.uz, en << n.en;
        }
        const QString audio = QStringLiteral("https://media.zarvek.uz/a/%1.mp3").arg(w.id);
        out.append(QJsonObject{{"id", QStringLiteral("pq-%1-%2-a").arg(stepId).arg(k + 1)},
                               {"vocabId", w.id},
                               {"stepId", stepId},
                               {"type", "EN_TO_UZ"},
                               {"prompt", QStringLiteral("\"%1\" so'zining tarjimasi").arg(w.en)},
                               {"speakText", w.en},
                               {"audioUrl", audio},
                               {"options", QJsonArray::fromStringList(uz)},
                               {"correctAnswer", w.uz}});
        out.append(QJsonObject{{"id", QStringLiteral("pq-%1-%2-b").arg(stepId).arg(k + 1)},
                               {"vocabId", w.id},
                               {"stepId", stepId},
                               {"type", "UZ_TO_EN"},
                               {"prompt", QStringLiteral("\"%1\" inglizcha qanday?").arg(w.uz)},
                               {"speakText", w.uz},
                               {"options", QJsonArray::fromStringList(en)},
                               {"correctAnswer", w.en}});
    }
    return out;
}

QJsonObject StudentLadder::packageStep(qint64 stepId) {
    QJsonObject s = stepBody(stepId);
    s.insert("practiceQuestions", practiceQuestions(stepId));
    return s;
}

// Looks for the id in the user record, then in the student row pointing to the user, and last
// takes the user's own id. None is returned only for other roles.
std::optional<QString> StudentLadder::studentIdOf(const ServerState& state, const QJsonObject& user) {
    if (user.value("role").toString() != QLatin1String("STUDENT")) return std::nullopt;
    const QString id = user.value("student").toObject().value("id").toString();
    if (!id.isEmpty()) return id;
    for (const QJsonValue& s : state.list(QStringLiteral("students")))
        if (s.toObject().value("userId").toString() == user.value("id").toString())
            return s.toObject().value("id").toString();
    return user.value("id").toString();
}

QString StudentLadder::fullNameOf(const ServerState& state, const QString& studentId) {
    for (const QJsonValue& s : state.list(QStringLiteral("students")))
        if (s.toObject().value("id").toString() == studentId) return s.toObject().value("fullName").toString();
    for (const QJsonValue& u : state.list(QStringLiteral("users"))) {
        const QJsonObject o = u.toObject();
        if (o.value("student").toObject().value("id").toString() == studentId) return o.value("fullName").toString();
    }
    return {};
}

Reply badRequest(const QString& message) { return Reply::error(400, message); }

std::optional<qint64> intOf(const QJsonObject& body, const char* key) {
    const QJsonValue v = body.value(QLatin1String(key));
    // 3 and 3.0 pass. For 3.5 toInteger() gives its default 0, which differs from 3.5, so the
    // value is refused, as are strings, booleans and a missing key.
    if (!v.isDouble() || v.toDouble() != double(v.toInteger())) return std::nullopt;
    return v.toInteger();
}

QString normalizedSpeech(const QString& text) {
    static const QRegularExpression nonWord(QStringLiteral("[^\\p{L}\\p{N}']+"));
    QString t = text.toLower();
    // Runs before the pattern: U+2019 is punctuation and would split "don’t" in two, while U+02BB
    // counts as a letter and would stay, never matching a plain apostrophe. "Don’t STOP!" ends as
    // "don't stop".
    t.replace(QChar(0x2019), QLatin1Char('\'')).replace(QChar(0x02BB), QLatin1Char('\''));
    return t.replace(nonWord, QStringLiteral(" ")).simplified();
}
