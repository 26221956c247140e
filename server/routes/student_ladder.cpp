#include "routes/student_ladder.h"

#include <QRegularExpression>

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

const char* const kPhaseTitles[] = {"Boshlang'ich", "Asosiy", "Mustahkamlash", "Yuqori"};

QJsonObject homePrepJson(const HomePrep& p, qint64 totalCards) {
    return QJsonObject{
        {"video", QJsonObject{{"watchCount", p.watchCount},
                              {"requiredViews", StudentLadder::kRequiredViews},
                              {"isReady", p.watchCount >= StudentLadder::kRequiredViews}}},
        {"vocab", QJsonObject{{"seenCards", p.seenCards}, {"knownCards", 0}, {"totalCards", totalCards}}},
        {"practice", QJsonObject{{"attempts", p.attempts}}}};
}

QJsonObject stepBody(qint64 stepId) {
    const bool development = stepId % 5 == 0;
    QJsonArray vocab;
    for (const LadderWord& w : StudentLadder::words(stepId))
        vocab.append(QJsonObject{{"id", w.id},
                                 {"kind", "WORD"},
                                 {"en", w.en},
                                 {"uz", w.uz},
                                 {"pronunciation", w.pronunciation},
                                 {"audioUrl", QStringLiteral("https://media.zarvek.uz/a/%1.mp3").arg(w.id)}});
    QJsonObject s{{"id", stepId},
                  {"kind", development ? "DEVELOPMENT" : "LESSON"},
                  {"kindLabel", development ? "Rivojlantirish" : "Dars"},
                  {"title", QStringLiteral("%1-qadam: %2").arg(stepId).arg(StudentLadder::words(stepId).first().en)},
                  {"instruction", QStringLiteral("Videoni ko'ring, so'zlarni takrorlang")},
                  {"phase", StudentLadder::phaseOf(stepId).value("code")},
                  {"contentVersion", 1},
                  {"review", QJsonObject{{"label", QStringLiteral("Takror: %1–%2 qadamlar")
                                                       .arg(std::max<qint64>(1, stepId - 3))
                                                       .arg(stepId)}}},
                  {"videos", QJsonArray{QJsonObject{{"id", QStringLiteral("vid-%1").arg(stepId)},
                                                    {"title", QStringLiteral("%1-qadam videosi").arg(stepId)},
                                                    {"url", QStringLiteral("https://media.zarvek.uz/v/%1.mp4").arg(stepId)},
                                                    {"durationSec", 180 + stepId},
                                                    {"durationLabel", QStringLiteral("3:%1").arg(stepId, 2, 10, QLatin1Char('0'))},
                                                    {"sizeBytes", QString::number(1048576 * stepId)}}}},
                  {"vocabulary", vocab}};
    if (development) s.insert("developmentText", QStringLiteral("O'zingiz haqingizda uch gap ayting"));
    return s;
}

}  // namespace

StudentLadder& StudentLadder::of(ServerState& state) {
    static StudentLadder ladder;
    static bool registered = false;
    if (!registered) {
        registered = true;
        state.onReset([] { ladder.reset(); });
    }
    return ladder;
}

void StudentLadder::reset() {
    prep_.clear();
    current_.clear();
    attempts.clear();
    attemptOrder.clear();
    nextAttempt = 1;
}

QList<LadderWord> StudentLadder::words(qint64 stepId) {
    QList<LadderWord> out;
    if (!hasContent(stepId)) return out;
    for (int k = 0; k < 3; ++k) {
        const auto& w = kWords[(stepId - 1) * 3 + k];
        out.push_back({QStringLiteral("w-%1-%2").arg(stepId).arg(k + 1), QString::fromUtf8(w[0]), QString::fromUtf8(w[1]),
                       QString::fromUtf8(w[2])});
    }
    return out;
}

QJsonObject StudentLadder::phaseOf(qint64 stepId) {
    const qint64 p = (stepId - 1) / kEvery;  // 0-based phase of ten steps
    const qint64 from = p * kEvery + 1;
    const qint64 to = from + kEvery - 1;
    const QString title = p < 4 ? QString::fromUtf8(kPhaseTitles[p]) : QStringLiteral("Davomi");
    return QJsonObject{{"code", QStringLiteral("P%1").arg(p + 1)},
                       {"title", title},
                       {"from", from},
                       {"to", to},
                       {"position", stepId - from + 1},
                       {"total", kEvery},
                       {"percent", double(stepId - from) * 100.0 / double(kEvery)},
                       {"label", QStringLiteral("%1–%2 qadamlar").arg(from).arg(to)},
                       {"isCurrent", true}};
}

QJsonObject StudentLadder::step(const QString& studentId, qint64 stepId) const {
    QJsonObject s = stepBody(stepId);
    s.insert("homePrep", homePrepJson(prepOf(studentId, stepId), words(stepId).size()));
    return s;
}

QJsonArray StudentLadder::practiceQuestions(qint64 stepId) {
    // Each word asked both ways; wrong options come from the neighbouring steps.
    QJsonArray out;
    const QList<LadderWord> own = words(stepId);
    const qint64 other = stepId < kContentSteps ? stepId + 1 : stepId - 1;
    const QList<LadderWord> near = words(other);
    for (int k = 0; k < own.size(); ++k) {
        const LadderWord& w = own.at(k);
        QStringList uz{w.uz}, en{w.en};
        for (int j = 0; j < own.size(); ++j)
            if (j != k) uz << own.at(j).uz, en << own.at(j).en;
        uz << near.at(k).uz;
        en << near.at(k).en;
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
    if (!v.isDouble() || v.toDouble() != double(v.toInteger())) return std::nullopt;
    return v.toInteger();
}

QString normalizedSpeech(const QString& text) {
    static const QRegularExpression nonWord(QStringLiteral("[^\\p{L}\\p{N}']+"));
    QString t = text.toLower();
    t.replace(QChar(0x2019), QLatin1Char('\'')).replace(QChar(0x02BB), QLatin1Char('\''));
    return t.replace(nonWord, QStringLiteral(" ")).simplified();
}
