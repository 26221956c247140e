/*
 * Builds a complete demo data set as JSON: staff, students of two branches, payments, expenses and
 * study progress, all derived from a base object, a date and a seed. build hands the base to a
 * Builder, whose run fills shared student and user arrays first, then derives the money and
 * progress sections from them. Fixed seed rows give known students at known states, and a seeded
 * generator fills the remaining places. Free functions below recompute a student's derived stats,
 * set passwords, flatten a student and describe learning phases for a step. refreshStats is the
 * one place where percent, status and red list are decided, so it has to run after the fields it
 * reads change.
 */
#include "demo_org.h"

#include "uzbek_text.h"

#include <QCryptographicHash>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace demo_org {

namespace {

// The comparison is strict, so exactly 30.0 percent is not on the red list.
constexpr double kRedLine = 30.0;   // below this percent a student is on the red list
// Days count the enrolment day as day 1 and are compared with >=, so a count of 14 already
// qualifies while 13 does not.
constexpr qint64 kNewcomerDays = 14;  // nobody is red-listed in the first two weeks
// addPayments picks an index with in(0, 2), so a fourth entry here would not be chosen until that
// range grows too.
const char* const kMethods[] = {"CASH", "CARD", "TRANSFER"};

// The English side serves as the distinguishing one: some Uzbek words repeat, such as "oy" for
// moon and month, "soat" for hour and clock, and "bog'" for garden and park. A lookup by the Uzbek
// word can therefore match more than one row.
const Word kWords[] = {
    {"apple", "olma"},       {"book", "kitob"},        {"water", "suv"},        {"hello", "salom"},
    {"friend", "do'st"},     {"name", "ism"},          {"mother", "ona"},       {"father", "ota"},
    {"sister", "opa"},       {"house", "uy"},          {"door", "eshik"},       {"window", "deraza"},
    {"bread", "non"},        {"milk", "sut"},          {"tea", "choy"},         {"red", "qizil"},
    {"green", "yashil"},     {"white", "oq"},          {"one", "bir"},          {"two", "ikki"},
    {"three", "uch"},        {"dog", "it"},            {"cat", "mushuk"},       {"bird", "qush"},
    {"school", "maktab"},    {"teacher", "o'qituvchi"}, {"pen", "ruchka"},      {"morning", "ertalab"},
    {"evening", "kechqurun"}, {"night", "tun"},        {"sun", "quyosh"},       {"moon", "oy"},
    {"star", "yulduz"},      {"city", "shahar"},       {"street", "ko'cha"},    {"road", "yo'l"},
    {"big", "katta"},        {"small", "kichik"},      {"new", "yangi"},        {"happy", "xursand"},
    {"tired", "charchagan"}, {"hungry", "och"},        {"run", "yugurmoq"},     {"read", "o'qimoq"},
    {"write", "yozmoq"},     {"today", "bugun"},       {"tomorrow", "ertaga"},  {"yesterday", "kecha"},
    {"winter", "qish"},      {"summer", "yoz"},        {"spring", "bahor"},     {"doctor", "shifokor"},
    {"market", "bozor"},     {"money", "pul"},         {"family", "oila"},      {"child", "bola"},
    {"work", "ish"},         {"question", "savol"},    {"answer", "javob"},     {"lesson", "dars"},
    {"brother", "aka"},      {"table", "stol"},        {"chair", "stul"},       {"bag", "sumka"},
    {"car", "mashina"},      {"bus", "avtobus"},       {"train", "poyezd"},     {"river", "daryo"},
    {"mountain", "tog'"},    {"sea", "dengiz"},        {"tree", "daraxt"},      {"flower", "gul"},
    {"garden", "bog'"},      {"field", "dala"},        {"rain", "yomg'ir"},     {"snow", "qor"},
    {"wind", "shamol"},      {"cold", "sovuq"},        {"hot", "issiq"},        {"warm", "iliq"},
    {"black", "qora"},       {"yellow", "sariq"},      {"blue", "ko'k"},        {"four", "to'rt"},
    {"five", "besh"},        {"six", "olti"},          {"seven", "yetti"},      {"eight", "sakkiz"},
    {"nine", "to'qqiz"},     {"ten", "o'n"},           {"hundred", "yuz"},      {"thousand", "ming"},
    {"head", "bosh"},        {"hand", "qo'l"},         {"eye", "ko'z"},         {"ear", "quloq"},
    {"mouth", "og'iz"},      {"nose", "burun"},        {"heart", "yurak"},      {"foot", "oyoq"},
    {"meat", "go'sht"},      {"rice", "guruch"},       {"egg", "tuxum"},        {"sugar", "shakar"},
    {"salt", "tuz"},         {"soup", "sho'rva"},      {"fruit", "meva"},       {"grape", "uzum"},
    {"melon", "qovun"},      {"onion", "piyoz"},       {"carrot", "sabzi"},     {"potato", "kartoshka"},
    {"shop", "do'kon"},      {"price", "narx"},        {"cheap", "arzon"},      {"expensive", "qimmat"},
    {"good", "yaxshi"},      {"bad", "yomon"},         {"beautiful", "chiroyli"}, {"old", "eski"},
    {"young", "yosh"},       {"long", "uzun"},         {"short", "qisqa"},      {"fast", "tez"},
    {"slow", "sekin"},       {"easy", "oson"},         {"difficult", "qiyin"},  {"clean", "toza"},
    {"dirty", "iflos"},      {"open", "ochiq"},        {"close", "yopmoq"},     {"come", "kelmoq"},
    {"go", "bormoq"},        {"sit", "o'tirmoq"},      {"stand", "turmoq"},     {"sleep", "uxlamoq"},
    {"eat", "yemoq"},        {"drink", "ichmoq"},      {"speak", "gapirmoq"},   {"listen", "tinglamoq"},
    {"see", "ko'rmoq"},      {"know", "bilmoq"},       {"learn", "o'rganmoq"},  {"teach", "o'rgatmoq"},
    {"help", "yordam"},      {"love", "sevgi"},        {"time", "vaqt"},        {"day", "kun"},
    {"week", "hafta"},       {"month", "oy"},          {"year", "yil"},         {"hour", "soat"},
    {"minute", "daqiqa"},    {"clock", "soat"},        {"phone", "telefon"},    {"letter", "xat"},
    {"word", "so'z"},        {"sentence", "gap"},      {"story", "hikoya"},     {"song", "qo'shiq"},
    {"game", "o'yin"},       {"ball", "to'p"},         {"picture", "rasm"},     {"paper", "qog'oz"},
    {"pencil", "qalam"},     {"notebook", "daftar"},   {"class", "sinf"},       {"student", "o'quvchi"},
    {"country", "mamlakat"}, {"village", "qishloq"},   {"world", "dunyo"},      {"sky", "osmon"},
    {"earth", "yer"},        {"fire", "olov"},         {"stone", "tosh"},       {"gold", "oltin"},
    {"silver", "kumush"},    {"horse", "ot"},          {"cow", "sigir"},        {"sheep", "qo'y"},
    {"fish", "baliq"},       {"chicken", "tovuq"},     {"kitchen", "oshxona"},  {"room", "xona"},
    {"bed", "karavot"},      {"wall", "devor"},        {"roof", "tom"},         {"key", "kalit"},
    {"shirt", "ko'ylak"},    {"shoes", "poyabzal"},    {"hat", "shapka"},       {"coat", "palto"},
    {"left", "chap"},        {"right", "o'ng"},        {"near", "yaqin"},       {"far", "uzoq"},
    {"quiet", "jim"},        {"strong", "kuchli"},     {"weak", "zaif"},        {"rich", "boy"},
    {"poor", "kambag'al"},   {"true", "to'g'ri"},      {"wrong", "noto'g'ri"},  {"first", "birinchi"},
    {"last", "oxirgi"},      {"always", "doim"},       {"never", "hech qachon"}, {"often", "tez-tez"},
    {"hospital", "kasalxona"}, {"library", "kutubxona"}, {"park", "bog'"},      {"bridge", "ko'prik"},
    {"airport", "aeroport"}, {"ticket", "chipta"},     {"holiday", "bayram"},
    {"birthday", "tug'ilgan kun"}, {"gift", "sovg'a"}, {"party", "ziyofat"},    {"guest", "mehmon"},
    {"neighbour", "qo'shni"}, {"uncle", "amaki"},      {"aunt", "xola"},        {"grandmother", "buvi"},
    {"grandfather", "bobo"}, {"son", "o'g'il"},        {"daughter", "qiz"},     {"husband", "er"},
    {"wife", "xotin"},       {"job", "kasb"},          {"office", "ofis"},      {"factory", "zavod"},
};

const char* const kMaleFirst[] = {"Alisher", "Bobur",   "Doston", "Elyor",  "Farrux",   "Husan",  "Islom",   "Javlon",
                                  "Kamron",  "Laziz",   "Nodir",  "Otabek", "Rustam",   "Sherzod", "Timur",  "Umid",
                                  "Vohid",   "Xurshid", "Yusuf",  "Zafar",  "Shohruh",  "Sanjar", "Mirjalol", "Asad"};
const char* const kFemaleFirst[] = {"Barno",  "Charos", "Dildora", "Feruza", "Gulnora", "Hilola", "Iroda",   "Jamila",
                                    "Kamila", "Lola",   "Malika",  "Nigora", "Oydin",   "Rayhona", "Sevara", "Tamanno",
                                    "Umida",  "Xadicha", "Yulduz", "Zarina", "Nilufar", "Sitora", "Munisa",  "Ruxshona"};
// Masculine forms; generatedName appends "a" for a female student, so Nazarov becomes Nazarova. An
// entry that does not take that ending would come out wrong for half of the students.
const char* const kSurnames[] = {"Abdullayev", "Bakirov",  "Davletov", "Fayzullayev", "G'aniyev",  "Hasanov",
                                 "Ismoilov",   "Jo'rayev", "Komilov",  "Latipov",     "Mirzayev",  "Nazarov",
                                 "Obidov",     "Po'latov", "Rasulov",  "Saidov",      "Tursunov",  "Usmonov",
                                 "Valiyev",    "Xolmatov", "Yo'ldoshev", "Zokirov",   "Sobirov",   "Qosimov"};

// A small deterministic generator: the same seed gives the same organisation.
struct Rng {
    // The whole state of the generator. Copying an Rng copies its position, and both copies then
    // return the same sequence.
    quint64 s;
    // SplitMix64: the state moves by a fixed odd step and the result is a mixed copy of it, so
    // neighbouring seeds still give unrelated-looking values and a zero seed works. Unsigned
    // overflow wraps by definition and is part of the algorithm.
    quint64 next() {
        quint64 z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Both ends are included and one draw is used per call. hi must not be below lo: with hi equal
    // to lo - 1 the modulus would be zero.
    int in(int lo, int hi) { return lo + int(next() % quint64(hi - lo + 1)); }  // lo..hi
    // Uses one draw whatever the outcome, so chance(0) and chance(100) still advance the sequence.
    bool chance(int percent) { return in(1, 100) <= percent; }
};

// Year first with zero padding, so comparing two of these strings orders them as dates.
// addPayments relies on that.
QString dateText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
// Returns text with exactly two decimals. refreshStats also uses it for the percent, so that value
// is a string in the JSON and not a number.
QString money(double v) { return QString::number(v, 'f', 2); }
// Goes to day 1 before stepping back, because addMonths shortens a day the target month lacks.
// From 31 March, back = 1 gives 1 February, and January rolls over into the previous year.
QDate monthStart(const QDate& today, int back) { return QDate(today.year(), today.month(), 1).addMonths(-back); }

// Hashes the UTF-8 bytes of the salt directly followed by those of the password and returns 64
// lowercase hex digits. Changing the order or adding a separator would invalidate every stored
// hash made this way.
QString passwordHashOf(const QString& salt, const QString& password) {
    return QString::fromLatin1(
        QCryptographicHash::hash(salt.toUtf8() + password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// One student as the model keeps it; stats follow from the rest.
struct Seed {
    // Generated ids continue from the table size, so a table of eight rows must use s-1 to s-8 for
    // s-9 to follow without a clash.
    const char* id;
    const char* userId;       // null: "u-" + id
    const char* phone;
    const char* fullName;
    // The step the student is on now. The approved steps are one fewer: step 12 means 11 approved.
    int step;
    // Days since enrolment with the first day counted, so 1 means enrolled today. studentOf turns
    // it into a date relative to the given day, which keeps the percent the same whenever the demo
    // is built.
    int days;
    int grade;
    const char* teacherId;
    const char* mentorId;
    const char* teamLeadId;   // may be null
    bool isTeamLead;
    const char* blockReason;  // null: not blocked
    const char* examState;    // "", "EXAM_TALAB", "EXAM_QULFI"
    bool examReady;           // may sit the checkpoint exam at the station now
};

// The students the demo accounts and the workspaces' walkthroughs rely on.
const Seed kChilonzor[] = {
    {"s-1", "u-student", "+998900000005", "O'quvchi Demo", 12, 17, 9, "u-teacher", "u-mentor", nullptr, true, nullptr, "", true},
    {"s-2", nullptr, "+998901112233", "Aziz Karimov", 14, 98, 8, "u-teacher", "u-mentor", "s-1", false, nullptr, "", false},
    {"s-3", nullptr, "+998900000015", "Dilnoza Rahimova", 30, 40, 10, "u-teacher", "u-mentor", "s-1", true, nullptr, "EXAM_TALAB", true},
    {"s-4", nullptr, "+998901112255", "Jasur Toshmatov", 8, 90, 7, "u-teacher", "u-mentor", nullptr, false, nullptr, "", false},
    {"s-5", nullptr, "+998901112266", "Madina Yusupova", 19, 50, 9, "u-teacher", "u-mentor", nullptr, false, nullptr, "EXAM_QULFI", false},
    {"s-6", nullptr, "+998901112277", "Sardor Aliyev", 11, 95, 8, "u-teacher", "u-mentor", nullptr, false, "To'lov kechikkan", "", false},
    {"s-7", nullptr, "+998901112288", "Aziza Karimova", 20, 45, 8, "u-teacher", "u-mentor", nullptr, false, nullptr, "", false},
    {"s-8", nullptr, "+998901112244", "Bekzod Rahimov", 12, 34, 10, "u-teacher3", "u-mentor3", nullptr, false, "To'lov qilinmagan", "", false},
};
// The rows cover the stats from high to low: n-1 has 40 approved steps in 45 days, 88.9 percent,
// while n-4 has 19 in 92 days, 20.7 percent, and is red-listed. n-5 has 0 percent at exactly 14
// days, the first count at which the red list applies.
const Seed kYunusobod[] = {
    {"n-1", nullptr, "+998901113311", "Kamola Ergasheva", 41, 45, 11, "u-teacher2", "u-mentor2", nullptr, false, nullptr, "", false},
    {"n-2", nullptr, "+998901113322", "Bekzod Nurmatov", 30, 36, 10, "u-teacher2", "u-mentor2", nullptr, false, nullptr, "", false},
    {"n-3", nullptr, "+998901113333", "Shahzoda Qodirova", 20, 25, 9, "u-teacher2", "u-mentor2", nullptr, false, nullptr, "", false},
    {"n-4", nullptr, "+998901113344", "Dilnoza Yusupova", 20, 92, 7, "u-teacher2", "u-mentor2", nullptr, true, nullptr, "", false},
    {"n-5", nullptr, "+998901113355", "Javohir Umarov", 1, 14, 9, "u-teacher2", "u-mentor2", "n-4", false, nullptr, "", false},
};

// Plain staff rows. addStaff turns a row into a user account and hashes its password on the way,
// so the plain text does not reach the JSON.
struct StaffSeed {
    const char* id;
    const char* phone;
    const char* fullName;
    const char* role;
    const char* branchId;
    const char* password;
};
// The second teacher and mentor of each branch that the data files lack.
const StaffSeed kExtraStaff[] = {
    {"u-mentor3", "+998900000024", "Mentor Ikkinchi", "MENTOR", "b-chilonzor", "mentor123"},
    {"u-teacher4", "+998900000033", "Ustoz Yunusobod Ikkinchi", "TEACHER", "b-yunusobod", "teacher123"},
    {"u-mentor4", "+998900000034", "Mentor Yunusobod Ikkinchi", "MENTOR", "b-yunusobod", "mentor123"},
};

// Turns a seed row into the student object of the model. Stats start with the current step alone,
// and refreshStats derives the others from enrolledOn, isBlocked and examState, so those must be
// in place before it is called.
QJsonObject studentOf(const Seed& s, const char* branchId, const QDate& today) {
    QJsonObject o{{"id", s.id},
                  {"userId", s.userId ? QString::fromUtf8(s.userId) : QStringLiteral("u-") + s.id},
                  {"branchId", branchId},
                  {"fullName", QString::fromUtf8(s.fullName)},
                  {"phone", s.phone},
                  {"login", s.phone},
                  {"grade", s.grade},
                  {"enrolledOn", dateText(today.addDays(-(s.days - 1)))},
                  {"isTeamLead", s.isTeamLead},
                  {"teacherId", s.teacherId},
                  {"mentorId", s.mentorId},
                  {"isBlocked", s.blockReason != nullptr},
                  {"examState", s.examState},
                  {"examReady", s.examReady},
                  {"stats", QJsonObject{{"currentStep", s.step}}}};
    // Both keys are left out when they do not apply, so a reader has to treat a missing key as "no
    // team lead" or "no reason".
    if (s.teamLeadId) o.insert("teamLeadId", s.teamLeadId);
    if (s.blockReason) o.insert("blockReason", QString::fromUtf8(s.blockReason));
    refreshStats(o, today);
    return o;
}

// Derives the login account from a finished student object, so the two agree on name, phone,
// branch and flags. The nested student part is a copy: a later change to the student does not
// reach it. The salt and hash are stored as given, and the caller must have made them for the same
// password.
QJsonObject userOf(const QJsonObject& student, const QString& salt, const QString& hash) {
    return QJsonObject{{"id", student.value("userId")},
                       {"phone", student.value("phone")},
                       {"fullName", student.value("fullName")},
                       {"role", "STUDENT"},
                       {"isTeamLead", student.value("isTeamLead")},
                       {"branchId", student.value("branchId")},
                       {"passwordSalt", salt},
                       {"passwordSha256", hash},
                       {"student", QJsonObject{{"id", student.value("id")},
                                               {"grade", student.value("grade")},
                                               {"enrolledAt", student.value("enrolledOn").toString() + "T05:00:00.000Z"},
                                               {"isTeamLead", student.value("isTeamLead")},
                                               {"isBlocked", student.value("isBlocked")}}}};
}

// Single-use: the methods append to shared arrays and advance one generator, so a second run on
// the same object would add everything again to the students.
class Builder {
public:
    // The generator's start depends on the seed option alone, so with the same base, options and
    // date the students repeat exactly.
    Builder(QJsonObject base, const Options& o) : data_(std::move(base)), o_(o), rng_{quint64(o.seed) * 7919 + 1} {}

    // The order matters. addStaff loads the users that addBranch extends and syncDemoStudent
    // edits; payments and the queue read the finished students; salaries read the finished users.
    // The two branches draw from the same generator, so swapping them would change the generated
    // students.
    QJsonObject run() {
        addStaff();
        // Zero or less selects the standard demo of 55. A smaller positive request is raised to
        // 13, which gives Chilonzor 9 places, enough for its eight fixed students that addProgress
        // names by id.
        const int total = o_.students > 0 ? std::max(o_.students, 13) : 55;
        // Keeps the standard 40 to 15 split at any scale: 110 students become 80 and 30. The
        // second branch takes total - first, so rounding cannot lose or add a student.
        const int first = o_.students > 0 ? int(std::lround(total * 40.0 / 55.0)) : 40;
        addBranch("b-chilonzor", kChilonzor, std::size(kChilonzor), first, "s-");
        addBranch("b-yunusobod", kYunusobod, std::size(kYunusobod), total - first, "n-");
        // Replaces whatever the base held under these keys. The users from the base survive
        // because addStaff read them into users_ beforehand.
        data_.insert("students", students_);
        data_.insert("users", users_);
        addPayments();
        addExpenses();
        addProgress();
        return data_;
    }

private:
    // Starts from the accounts of the base and adds an extra staff row when its id is not there
    // yet, so an account already in the base wins and no id appears twice because of this table.
    void addStaff() {
        users_ = data_.value("users").toArray();
        QHash<QString, bool> have;
        for (const QJsonValue& u : users_) have.insert(u.toObject().value("id").toString(), true);
        for (const StaffSeed& s : kExtraStaff) {
            if (have.contains(s.id)) continue;
            QJsonObject u{{"id", s.id},     {"phone", s.phone},       {"fullName", QString::fromUtf8(s.fullName)},
                          {"role", s.role}, {"isTeamLead", false},     {"branchId", s.branchId}};
            // The salt contains the user id, so two staff members with the same password still get
            // different hashes.
            setPassword(u, QStringLiteral("demo-") + s.id, s.password);
            users_.append(u);
        }
    }

    // Draws the gender, then picks a cell in a grid of first names by surnames; cell % firstCount
    // is the first name and cell / firstCount the surname. The grid has 24 * 24 = 576 cells and 37
    // shares no factor with 576, so 576 consecutive indexes hit different cells. With index 9 and
    // seed 0 the cell is 333, giving first name 21 and surname 13: Sanjar Po'latov or Sitora
    // Po'latova. Changing a list's length means checking the stride again.
    QString generatedName(int index) {
        const bool female = rng_.chance(50);
        const int firstCount = female ? int(std::size(kFemaleFirst)) : int(std::size(kMaleFirst));
        // Walk the name grid with a stride so the first few hundred never repeat.
        const int cell = (index * 37 + int(o_.seed % 97)) % (firstCount * int(std::size(kSurnames)));
        const QString first = QString::fromUtf8(female ? kFemaleFirst[cell % firstCount] : kMaleFirst[cell % firstCount]);
        QString last = QString::fromUtf8(kSurnames[cell / firstCount]);
        if (female) last += QLatin1Char('a');
        return first + QLatin1Char(' ') + last;
    }

    // Adds the fixed students first and fills up to count with generated ones. If count is smaller
    // than the table, the table is cut short and the second loop adds nothing. Each student goes
    // into students_ and, except for the demo student, gets a new account in users_.
    void addBranch(const char* branchId, const Seed* seeds, size_t seedCount, int count, const char* prefix) {
        const bool chilonzor = QLatin1String(branchId) == QLatin1String("b-chilonzor");
        const QString salt = QStringLiteral("demo-student");
        // Computed once and kept for both branches, since these students share one salt and
        // password. Hashing again for each student would cost time at a large scale and give the
        // same value.
        if (studentHash_.isEmpty()) studentHash_ = passwordHashOf(salt, QStringLiteral("student123"));
        for (size_t i = 0; i < seedCount && int(i) < count; ++i) {
            const QJsonObject s = studentOf(seeds[i], branchId, o_.today);
            students_.append(s);
            if (QLatin1String(seeds[i].userId ? seeds[i].userId : "") == QLatin1String("u-student")) {
                syncDemoStudent(s);
                // No new account is appended here, because the one in the base is updated in
                // place. Falling through would leave two accounts with the same id.
                continue;
            }
            // Only the top-level flag is overridden. The nested student part and the entry in
            // students_ still say true for s-3.
            QJsonObject user = userOf(s, salt, studentHash_);
            // A team lead in the profile whose session flag has not caught up.
            if (s.value("id") == QLatin1String("s-3")) user.insert("isTeamLead", false);
            users_.append(user);
        }
        QString lead;  // at a large scale every 25th student leads the next four
        // Each draw in this loop shifts all that follow, so adding, removing or reordering one
        // changes the later students of both branches for the same seed.
        for (int n = int(seedCount) + 1; n <= count; ++n) {
            const QString id = QLatin1String(prefix) + QString::number(n);
            // About one in ten is a newcomer with 3 to 13 days, too few for the red list. The
            // others start at 15 days, so the percent alone decides for them.
            const int days = rng_.chance(10) ? rng_.in(3, 13) : rng_.in(15, 120);
            // The standard demo keeps its red list to the students named above.
            const int percent = rng_.in(o_.students > 0 ? 20 : 31, 52);
            // Below the fixed students' percents, so the demo's rating tops stay theirs.
            const int step = (percent * days + 99) / 100 + 1;
            // In Chilonzor the generated students up to number 16 join the demo teacher's group
            // and later ones go to u-teacher3. Yunusobod alternates by odd and even number, and
            // the mentors below follow the same split.
            const QString teacher = chilonzor ? (n <= 16 ? "u-teacher" : "u-teacher3") : (n % 2 ? "u-teacher2" : "u-teacher4");
            const QString mentor = chilonzor ? "u-mentor3" : (n % 2 ? "u-mentor2" : "u-mentor4");
            const bool blocked = rng_.chance(5);
            // A blocked student is not exam-locked as well. The short circuit also skips the draw
            // for a blocked student, so the sequence depends on the outcome above.
            const bool locked = !blocked && rng_.chance(8);
            // Pads the number to seven digits: 9 becomes 0000009, and number 6 of the other branch
            // becomes 0500006. The offset keeps the branches apart while Chilonzor has no more
            // than 500000 students.
            const QString phone = QStringLiteral("+99891%1").arg(chilonzor ? n : 500000 + n, 7, 10, QLatin1Char('0'));
            // A braced list is evaluated from left to right, so the name draws before the grade.
            // Moving these entries around would change the generated data.
            QJsonObject s{{"id", id},
                          {"userId", QStringLiteral("u-") + id},
                          {"branchId", branchId},
                          {"fullName", generatedName(chilonzor ? n : 100000 + n)},
                          {"phone", phone},
                          {"login", phone},
                          {"grade", rng_.in(5, 11)},
                          {"enrolledOn", dateText(o_.today.addDays(-(days - 1)))},
                          {"isTeamLead", false},
                          {"teacherId", teacher},
                          {"mentorId", mentor},
                          {"isBlocked", blocked},
                          {"examState", locked ? "EXAM_QULFI" : ""},
                          {"examReady", false},
                          {"stats", QJsonObject{{"currentStep", step}}}};
            if (blocked) s.insert("blockReason", QStringLiteral("To'lov qilinmagan"));
            // Scaled demos only: number 25 leads 26 to 29, number 50 leads 51 to 54, and so on. In
            // the standard demo lead stays empty, so the check below keeps 26 to 29 without a
            // leader.
            if (o_.students > 0 && n % 25 == 0) {
                s.insert("isTeamLead", true);
                lead = id;
            } else if (!lead.isEmpty() && n % 25 <= 4) {
                s.insert("teamLeadId", lead);
            }
            // Has to follow the block and exam fields, since the status is derived from them.
            refreshStats(s, o_.today);
            students_.append(s);
            users_.append(userOf(s, salt, studentHash_));
        }
    }

    // The demo student's account keeps its data-file password; its profile follows the model.
    void syncDemoStudent(const QJsonObject& s) {
        for (qsizetype i = 0; i < users_.size(); ++i) {
            QJsonObject u = users_.at(i).toObject();
            if (u.value("id") != s.value("userId")) continue;
            // Only the nested part of the result is used, so the salt and hash arguments do not
            // matter here.
            u.insert("student", userOf(s, {}, {}).value("student"));
            // toObject returned a copy, so without this write the change would be lost.
            users_.replace(i, u);
        }
    }

    // The fee is text, like the amounts in the payments. An unknown branch, or a fee that is
    // missing or not a string, gives "0".
    QString feeOf(const QString& branchId) const {
        for (const QJsonValue& b : data_.value("branches").toArray())
            if (b.toObject().value("id").toString() == branchId) return b.toObject().value("monthlyFee").toString("0");
        return QStringLiteral("0");
    }

    // Goes through this month and the two before it, newest first, and writes at most one payment
    // per student and month. A missing payment is what marks a month as unpaid; no record is
    // written for it.
    void addPayments() {
        QJsonArray payments;
        int next = 1;
        for (int back = 0; back < 3; ++back) {
            const QDate start = monthStart(o_.today, back);
            const QDate end = start.addMonths(1).addDays(-1);
            for (const QJsonValue& v : students_) {
                const QJsonObject s = v.toObject();
                const QString id = s.value("id").toString();
                // Nothing is due for a month that ended before the student joined. With 17 days on
                // 10 March, s-1 joined in February and gets no January payment. The comparison
                // works on text because both sides are year-first dates.
                if (s.value("enrolledOn").toString() > dateText(end)) continue;
                const bool blocked = s.value("isBlocked").toBool();
                // A separate generator for each student and month, so payments do not depend on
                // the order of students or on how many draws addBranch made. Two months of one
                // student differ through back.
                Rng r{qHash(id) ^ (quint64(o_.seed) << 8) ^ quint64(back)};
                // A blocked student has not paid this month or last month, but did pay the one
                // before if already enrolled.
                bool paid = !(blocked && back < 2);
                if (id == QLatin1String("s-7") && back == 0) paid = false;  // Aziza: unpaid this month
                // Students with a set payment history skip the random gaps below. Without this
                // their records would vary with the seed.
                const bool fixed = id == "s-1" || id == "s-2" || id == "s-3" || id == "s-7" || id == "n-1";
                // One in five of the others has not paid yet this month, and one in twenty missed
                // last month. The oldest month has no random gaps.
                if (paid && !fixed && back == 0 && r.chance(20)) paid = false;
                if (paid && !fixed && back == 1 && r.chance(5)) paid = false;
                if (!paid) continue;
                QString amount = feeOf(s.value("branchId").toString());
                if (id == QLatin1String("s-2") && back == 0) amount = QStringLiteral("290322.58");  // part of the month
                const QString method = id == "s-1" && back == 0 ? "CASH" : kMethods[r.in(0, 2)];
                payments.append(QJsonObject{{"id", QStringLiteral("p-%1").arg(next++)},
                                            {"studentId", id},
                                            {"branchId", s.value("branchId")},
                                            {"periodYear", start.year()},
                                            {"periodMonth", start.month()},
                                            {"amount", amount},
                                            {"method", method},
                                            {"note", ""},
                                            {"acceptedBy", s.value("branchId") == "b-chilonzor" ? "u-badmin" : "u-badmin2"}});
            }
        }
        data_.insert("payments", payments);
    }

    // Writes the costs of three months for both branches, oldest month first, so ids rise from
    // month to month. Salaries follow the user list, so staff added by addStaff are paid as well.
    void addExpenses() {
        QJsonArray expenses;
        int next = 1;
        // Captures next and expenses by reference: each call takes the next id and appends one
        // row. Costs that belong to no person pass an empty employee.
        auto add = [&](const QString& branch, const char* category, double amount, const QString& employee,
                       const QString& note, const QDate& day) {
            expenses.append(QJsonObject{{"id", QStringLiteral("e-%1").arg(next++)}, {"branchId", branch},
                                        {"category", category},                      {"amount", money(amount)},
                                        {"employeeId", employee},                    {"note", note},
                                        {"spentOn", dateText(day)}});
        };
        for (int back = 2; back >= 0; --back) {
            const QDate start = monthStart(o_.today, back);
            // The current month ends today for this purpose, so no expense is dated in the future.
            const int lastDay = back == 0 ? o_.today.day() : start.daysInMonth();
            // Moves a planned day back to the last allowed one. If today is the 4th, a salary
            // planned for the 5th is dated the 4th; in past months the 5th stands.
            auto on = [&](int day) { return start.addDays(std::min(day, lastDay) - 1); };
            const QString month = uztext::monthName(start.month());
            for (const char* branchId : {"b-chilonzor", "b-yunusobod"}) {
                const QString branch = QString::fromLatin1(branchId);
                const bool first = branch == QLatin1String("b-chilonzor");
                add(branch, "RENT", first ? 3000000 : 2500000, {}, month + QStringLiteral(" ijarasi"), on(2));
                add(branch, "UTILITY", first ? 450000 : 380000, {}, QStringLiteral("Elektr va gaz"), on(3));
                for (const QJsonValue& u : users_) {
                    const QJsonObject o = u.toObject();
                    const QString role = o.value("role").toString();
                    // Students and other roles in the branch are skipped, so there is one salary
                    // row per teacher or mentor of that branch and month.
                    if (o.value("branchId").toString() != branch || (role != "TEACHER" && role != "MENTOR")) continue;
                    add(branch, "SALARY", role == "TEACHER" ? 2500000 : 2000000, o.value("id").toString(), {}, on(5));
                }
                if (back == 1) add(branch, "EQUIPMENT", 800000, {}, QStringLiteral("Quloqchinlar"), on(8));
                if (back == 0) add(branch, "OTHER", 120000, {}, QStringLiteral("Kanselyariya"), on(9));
            }
        }
        data_.insert("expenses", expenses);
    }

    // Adds the hand-written activity of the fixed students: journals, notes, talks, the review
    // queue, notifications and exam results. Ids and step numbers repeat values from the seed
    // tables, so a change there has to be carried over here.
    void addProgress() {
        const QDate t = o_.today;
        const QString today = dateText(t), yesterday = dateText(t.addDays(-1));
        int next = 1;
        // Each call takes the next journal id. The calls sit in braced lists, so the ids follow
        // the written order.
        auto entry = [&](int hour, const char* text, bool done) {
            return QJsonObject{{"id", QStringLiteral("j-%1").arg(next++)}, {"hour", hour},
                               {"text", QString::fromUtf8(text)}, {"isDone", done}};
        };
        // Nested by student id, then by date text, then a list of entries. A day without entries
        // has no key.
        data_.insert("journals",
                     QJsonObject{{"s-1", QJsonObject{{today, QJsonArray{entry(7, "So'z kartalarini takrorladim", true),
                                                                        entry(9, "Video darsni ko'rdim", false)}},
                                                     {yesterday, QJsonArray{entry(8, "Mashq qildim", true),
                                                                            entry(10, "Lug'at yodladim", true),
                                                                            entry(14, "Imtihonga tayyorlandim", false)}}}},
                                 {"s-2", QJsonObject{{today, QJsonArray{entry(8, "Darsni boshladim", false)}}}},
                                 {"s-3", QJsonObject{{yesterday, QJsonArray{entry(11, "Video ko'rdim", true)}}}},
                                 {"s-5", QJsonObject{{yesterday, QJsonArray{entry(16, "Mashq testini ishladim", true)}}}},
                                 {"s-7", QJsonObject{{today, QJsonArray{entry(10, "Yangi so'zlarni yozdim", true)}}}}});
        // A flat map whose key is the student id, a bar and the date, unlike the nested journals.
        data_.insert("notes", QJsonObject{{QStringLiteral("s-1|") + yesterday,
                                           QJsonObject{{"id", "note-1"},
                                                       {"text", "Kecha yaxshi ishladingiz, davom eting"},
                                                       {"mentorName", "Mentor Demo"}}},
                                          {QStringLiteral("s-3|") + yesterday,
                                           QJsonObject{{"id", "note-2"}, {"text", "Imtihonga tayyorsiz"},
                                                       {"mentorName", "Mentor Demo"}}}});
        const QString fiveDays = dateText(t.addDays(-5));
        // dateLabel is stored as finished text, so it matches the date only for the day the data
        // was built for. A talk without a note has no note key.
        data_.insert("talks",
                     QJsonObject{{"s-2", QJsonArray{QJsonObject{{"id", "t-1"}, {"date", yesterday}, {"dateLabel", "Kecha"},
                                                                {"isDone", true}, {"mentorName", "Mentor Demo"},
                                                                {"note", "Jadval tuzdik"}},
                                                    QJsonObject{{"id", "t-2"}, {"date", fiveDays},
                                                                {"dateLabel", uztext::calendarDate(fiveDays)},
                                                                {"isDone", false}, {"mentorName", "Mentor Demo"}}}},
                                 {"s-4", QJsonArray{QJsonObject{{"id", "t-3"}, {"date", today}, {"dateLabel", "Bugun"},
                                                                {"isDone", true}, {"mentorName", "Mentor Demo"}}}}});
        // Has to agree with the talks above: s-4 is the one student with a talk dated today.
        data_.insert("talkedToday", QJsonObject{{"s-4", true}});
        // Both students here have s-1 as their team lead in the seed table.
        data_.insert("teamLeadReady", QJsonObject{{"s-2", true}, {"s-3", false}});
        // The stepId values equal the current steps of these students in the seed table: 14, 30
        // and 19.
        QJsonArray queue{QJsonObject{{"studentId", "s-2"}, {"stepId", 14}, {"watchCount", 5}, {"done", false}},
                         QJsonObject{{"studentId", "s-3"}, {"stepId", 30}, {"watchCount", 5}, {"done", false}},
                         QJsonObject{{"studentId", "s-5"}, {"stepId", 19}, {"watchCount", 3}, {"done", false}}};
        // The second Chilonzor teacher's queue: the first two of their students.
        int others = 0;
        for (const QJsonValue& v : students_) {
            const QJsonObject s = v.toObject();
            // s-8 has this teacher but is blocked, so the picks come from the generated students,
            // number 17 onwards. A Chilonzor branch with fewer students adds nothing to the queue
            // here.
            if (s.value("teacherId") != "u-teacher3" || s.value("isBlocked").toBool() || others >= 2) continue;
            queue.append(QJsonObject{{"studentId", s.value("id")}, {"stepId", s.value("stats")["currentStep"]},
                                     {"watchCount", 5}, {"done", false}});
            ++others;
        }
        data_.insert("queue", queue);
        // Builds one notification. An empty body leaves the key out, while an empty icon is stored
        // as an empty string. body is dereferenced, so it must not be null.
        auto note = [](const char* id, const char* user, const QString& day, const char* title, const char* body,
                       const char* time, bool read, const char* tone, const char* icon) {
            QJsonObject n{{"id", id},           {"userId", user}, {"day", day},   {"title", QString::fromUtf8(title)},
                          {"timeLabel", time},  {"isRead", read}, {"tone", tone}, {"icon", QString::fromUtf8(icon)}};
            if (*body) n.insert("body", QString::fromUtf8(body));
            return n;
        };
        data_.insert("notifications",
                     QJsonArray{note("n-101", "u-student", today, "11-qadam tasdiqlandi", "Ustoz qadamingizni tasdiqladi",
                                     "09:12", false, "pass", "✓"),
                                note("n-102", "u-student", today, "Imtihon vaqti", "20-qadam imtihoni sizni kutmoqda",
                                     "08:40", false, "accent", "★"),
                                note("n-103", "u-student", yesterday, "Imtihon o'tmadi", "", "17:05", true, "fail", "✕"),
                                note("n-104", "u-student", yesterday, "Mentor izohi", "Kecha yaxshi ishladingiz", "16:30",
                                     false, "primary", ""),
                                note("n-105", "u-student", dateText(t.addDays(-3)), "Yangi video dars", "", "11:00", true,
                                     "primary", "▶"),
                                note("n-201", "u-teacher", today, "Dilnoza Rahimova imtihonga tayyor",
                                     "30-qadam imtihoni", "08:15", false, "accent", "★"),
                                note("n-202", "u-teacher", yesterday, "Aziz Karimov 14-qadamni yubordi", "", "18:20", true,
                                     "primary", ""),
                                note("n-301", "u-mentor", today, "Jasur Toshmatov qizil ro'yxatda", "", "07:30", false,
                                     "fail", "!")});
        // Finished exams of the demo teacher's students: a pass, a fail with
        // the steps it failed on, and one whose status no chip knows.
        data_.insert("examResults",
                     QJsonArray{QJsonObject{{"id", "att-d1"}, {"studentId", "s-3"}, {"checkpoint", 20}, {"status", "OTDI"},
                                            {"mistakes", 0}, {"questions", 5}},
                                QJsonObject{{"id", "att-d2"}, {"studentId", "s-2"}, {"checkpoint", 10}, {"status", "YIQILDI"},
                                            {"mistakes", 3}, {"questions", 5}, {"wrongSteps", QJsonArray{4, 7, 9}}},
                                QJsonObject{{"id", "att-d3"}, {"studentId", "s-5"}, {"checkpoint", 10},
                                            {"status", "YIQILDI"}, {"cardStatus", "BEKOR_QILINDI"}, {"mistakes", 1},
                                            {"questions", 5}, {"wrongSteps", QJsonArray{6}}}});
        // next has counted the journal entries, nine in all, so it stands at 10 and nextId starts
        // at 110, beyond the ids handed out above. A new journal entry moves it along.
        data_.insert("counters", QJsonObject{{"nextId", next + 100}, {"approvedToday", 0}, {"contentSeed", qint64(o_.seed)}});
    }

    QJsonObject data_;
    Options o_;
    Rng rng_;
    QJsonArray students_;
    QJsonArray users_;
    // Empty until the first addBranch call fills it.
    QString studentHash_;
};

}  // namespace

// Replaces the salt and hash together, since a hash can only be checked with the salt it was made
// with. Other fields of the user stay as they are.
void setPassword(QJsonObject& user, const QString& salt, const QString& password) {
    user.insert("passwordSalt", salt);
    user.insert("passwordSha256", passwordHashOf(salt, password));
}

// Recomputes the derived stats in place from currentStep, enrolledOn, examState and isBlocked. For
// step 14 after 98 days it finds 13 approved steps and 13.27 percent, hence the red list. Other
// keys in stats are kept, and calling it again with the same input changes nothing.
void refreshStats(QJsonObject& s, const QDate& today) {
    QJsonObject stats = s.value("stats").toObject();
    // A missing or non-positive step counts as 1, so approved cannot become negative.
    const qint64 step = std::max<qint64>(1, stats.value("currentStep").toInteger());
    const QDate enrolled = QDate::fromString(s.value("enrolledOn").toString(), Qt::ISODate);
    // Enrolled today gives 1. An unreadable or future date also gives 1, which keeps the division
    // below from dividing by zero.
    const qint64 days = enrolled.isValid() ? std::max<qint64>(1, enrolled.daysTo(today) + 1) : 1;
    const qint64 approved = step - 1;
    // Approved steps per day, so a student who does more than one a day goes above 100; there is
    // no upper limit here.
    const double percent = 100.0 * double(approved) / double(days);
    // The first match wins: blocked, then an exam state, then the red list, then open. s-5 at 36
    // percent therefore shows its exam state, and s-6 shows the block although its percent is low.
    QString status = s.value("examState").toString();
    if (s.value("isBlocked").toBool())
        status = QStringLiteral("BLOKLANGAN");
    else if (status.isEmpty())
        status = percent < kRedLine && days >= kNewcomerDays ? QStringLiteral("QIZIL_ROYXAT") : QStringLiteral("OCHIQ");
    stats.insert("currentStep", step);
    stats.insert("approvedSteps", approved);
    stats.insert("daysSinceEnroll", days);
    stats.insert("percent", money(percent));
    // Built from the same condition as the status but without the block or exam state. s-6,
    // blocked with 10 steps in 95 days, has status BLOKLANGAN and is still on the red list.
    stats.insert("status", status);
    // The red list is the percent's: a block shows in the status, not on the list.
    stats.insert("isRedList", percent < kRedLine && days >= kNewcomerDays);
    // stats is a copy of the nested object; without this line the student would keep the old
    // values.
    s.insert("stats", stats);
}

// Returns a copy with the stats lifted to the top level. A stats key replaces a top-level key of
// the same name, and the nested stats object stays in the copy as well.
QJsonObject flat(const QJsonObject& student) {
    QJsonObject o = student;
    const QJsonObject stats = student.value("stats").toObject();
    for (auto it = stats.begin(); it != stats.end(); ++it) o.insert(it.key(), it.value());
    return o;
}

// Gives access to the static word table; the caller must not free it. count receives the number of
// entries and must not be null.
const Word* wordBank(int* count) {
    *count = int(std::size(kWords));
    return kWords;
}

// Uses a fresh Builder for each call, so no state carries over between builds.
QJsonObject build(QJsonObject base, const Options& options) { return Builder(std::move(base), options).run(); }

namespace {

// Describes one phase as seen from a step, with both from and to included. For a phase from 11 to
// 20, step 14 gives position 4 of 10 and 30 percent, since three steps are done; step 25 gives
// position 10 and 100 percent; step 8 gives 0 for both.
QJsonObject phaseRow(const QJsonObject& p, qint64 step) {
    const qint64 from = p.value("from").toInteger();
    const qint64 to = p.value("to").toInteger();
    // At least 1 even when the range is missing or reversed. The division needs a non-zero total,
    // and clamp needs an upper bound that is not below its lower one.
    const qint64 total = std::max<qint64>(1, to - from + 1);
    const bool current = step >= from && step <= to;
    QJsonObject row{{"code", p.value("code")},
                    {"title", p.value("title")},
                    {"from", from},
                    {"to", to},
                    {"position", std::clamp<qint64>(step - from + 1, 0, total)},
                    {"total", total},
                    {"percent", current ? double(step - from) * 100.0 / double(total) : (step > to ? 100.0 : 0.0)},
                    {"label", QStringLiteral("%1–%2 qadamlar").arg(from).arg(to)},
                    {"isCurrent", current}};
    // Present only for a phase that lies ahead, so its presence tells a future phase from a
    // finished one.
    if (step < from) row.insert("startsLabel", QStringLiteral("%1-qadamdan").arg(from));
    return row;
}

}  // namespace

// Returns the row of the first phase containing the step. When none does, it uses the last phase
// of the list: a step past the end shows that phase at 100 percent and not current. An empty list
// gives an empty object.
QJsonObject phaseOf(const QJsonArray& phases, qint64 step) {
    QJsonObject last;
    for (const QJsonValue& v : phases) {
        const QJsonObject p = v.toObject();
        if (step >= p.value("from").toInteger() && step <= p.value("to").toInteger()) return phaseRow(p, step);
        last = p;
    }
    return last.isEmpty() ? QJsonObject{} : phaseRow(last, step);
}

// Keeps the order and length of the list. As long as the ranges do not overlap, at most one row is
// current.
QJsonArray phasePath(const QJsonArray& phases, qint64 step) {
    QJsonArray out;
    for (const QJsonValue& v : phases) out.append(phaseRow(v.toObject(), step));
    return out;
}

}  // namespace demo_org
