// The network dashboards of the super-admin desk: their colour and report
// rules as tables over real temporary folders and environments, and the three
// sections in the real program (ZarvekApp in process against the local
// zarvek-server), the server's request log and its faults as the truth.
#include <QtCore/QPointer>
#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QApplication>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "await_task.h"
#include "core/admin_providers.h"
#include "local_server.h"
#include "server_suite.h"
#include "program_harness.h"
#include "screens/super_admin/finance_section.h"
#include "screens/super_admin/network_rules.h"
#include "screens/super_admin/overview_section.h"
#include "screens/super_admin/quality_section.h"
#include "screens/super_admin/super_admin_screen.h"
#include "theme/app_colors.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/desk_shell.h"
#include "widgets/lazy_list.h"
#include "widgets/nav_chrome.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"

using namespace network_rules;

namespace {

// Full ARGB values with an opaque alpha byte, the same form that QColor::rgba() gives, so a colour
// read from a widget compares directly. Orange marks a margin under 30 and the KUZATUVDA text;
// amber is the KUZATUVDA bar.
constexpr QRgb kOrange = 0xFFD96D0A;
constexpr QRgb kAmber = 0xFFF2B818;
// One path serves both the figures and the CSV. A request with format=csv in its query is the CSV;
// a request without it is the figures. Faults and counts tell the two apart by that value.
const QString kFinance = QStringLiteral("/finance/network");

// Colours are compared as base-16 text, so that a failed check prints ffd96d0a and not a ten-digit
// decimal number.
QString hex(QRgb c) { return QString::number(c, 16); }

// ---------------------------------------------------------------- rules

TEST(NetworkRules, RedListAndMarginColours) {
  struct Red {
    const char* name;
    QString label;
    QRgb colour;
  };
  // The limit is strict: 15 itself is still grey and 15.5 is red. Text that holds no number falls
  // back to 0, which lies under the limit and so is grey as well.
  for (const Red& r : {Red{"exactly 15 stays grey", "15%", AppColors::mutedText},
                       Red{"15.5 is red", "15.5%", AppColors::danger},
                       Red{"a comma reads as a point", "15,5%", AppColors::danger},
                       Red{"empty counts as 0", "", AppColors::mutedText},
                       Red{"no number counts as 0", "abc", AppColors::mutedText}})
    EXPECT_EQ(hex(redListColour(r.label)), hex(r.colour)) << r.name;
  struct Margin {
    const char* name;
    QString margin;
    QString shown;
    QRgb colour;
  };
  // The limit here is inclusive, the other way round from the red list. The colour comes from the
  // unrounded number, so 29.99 stays orange. The text keeps what was sent, comma included, and
  // loses its fraction only when that is all zeros: "30.00" becomes "30%", while "29.99" stays
  // whole.
  for (const Margin& m : {Margin{"exactly 30 is green", "30", "30%", AppColors::success},
                          Margin{"29.99 is orange", "29.99", "29.99%", kOrange},
                          Margin{"30.00 shows as 30 and is green", "30.00", "30%", AppColors::success},
                          Margin{"only zeros after the point are cut", "100", "100%", AppColors::success},
                          Margin{"a comma reads as a point", "30,5", "30,5%", AppColors::success},
                          Margin{"unreadable is orange", "abc", "abc%", kOrange}}) {
    EXPECT_EQ(marginText(m.margin), m.shown) << m.name;
    EXPECT_EQ(hex(marginColour(m.margin)), hex(m.colour)) << m.name;
  }
}

// The bar is a share of 100 held within 0 to 1: -5 gives 0, 50 gives 0.5 and 150 gives 1. Verdict
// codes are matched by case, and a code that matches none takes the red set, as the lower-case
// "sifatli" row shows.
TEST(NetworkRules, FailBarAndVerdicts) {
  struct Row {
    const char* name;
    qint64 bar;
    double fill;
  };
  for (const Row& r : {Row{"below 0 is empty", -5, 0}, Row{"0 is empty", 0, 0}, Row{"50 is half", 50, 0.5},
                       Row{"above 100 is full", 150, 1}})
    EXPECT_DOUBLE_EQ(failBarFill(r.bar), r.fill) << r.name;
  struct Verdict {
    const char* code;
    QRgb fill, text, bar;
  };
  for (const Verdict& v : {Verdict{"SIFATLI", 0xFFE9F7F1, AppColors::success, AppColors::success},
                           Verdict{"KUZATUVDA", 0xFFFDEEDC, kOrange, kAmber},
                           Verdict{"XAVFLI", 0xFFFCE9EA, AppColors::danger, AppColors::danger},
                           Verdict{"sifatli", 0xFFFCE9EA, AppColors::danger, AppColors::danger}}) {
    const VerdictColours c = verdictColours(QString::fromLatin1(v.code));
    EXPECT_EQ(hex(c.fill), hex(v.fill)) << v.code;
    EXPECT_EQ(hex(c.text), hex(v.text)) << v.code;
    EXPECT_EQ(hex(c.bar), hex(v.bar)) << v.code;
  }
}

TEST(NetworkRules, ReportNameStaysInsideItsFolder) {
  struct Row {
    const char* name;
    QString key;
    QString file;
  };
  // Each forbidden character turns into one underscore, so "c:\d" gives two in a row. Dots stay,
  // since without a separator they cannot leave the folder. The zero character needs the explicit
  // length 3: without it the string would end after "a" and the row would test nothing.
  const Row rows[] = {
      {"a month key passes", "2025-03", "zarvek-moliya-2025-03.csv"},
      {"no key", "", "zarvek-moliya-.csv"},
      {"a relative step", "../x", "zarvek-moliya-.._x.csv"},
      {"a separator", "a/b", "zarvek-moliya-a_b.csv"},
      {"a drive and a backslash", "c:\\d", "zarvek-moliya-c__d.csv"},
      {"a zero character", QString::fromUtf16(u"a\0b", 3), "zarvek-moliya-a_b.csv"},
      {"windows' forbidden marks", "a*b?c<d>e|f\"g", "zarvek-moliya-a_b_c_d_e_f_g.csv"},
  };
  QTemporaryDir dir;
  for (const Row& r : rows) {
    const QString name = reportFileName(r.key);
    EXPECT_EQ(name, r.file) << r.name;
    // A separator left in the name would add a folder level when joined to the path. The parent
    // would then differ from the temporary folder and the last part would differ from the name, so
    // both checks below would fail.
    const QFileInfo path(QDir(dir.path()).filePath(name));
    EXPECT_EQ(path.absolutePath(), QFileInfo(dir.path()).absoluteFilePath()) << r.name;
    EXPECT_EQ(path.fileName(), name) << r.name;
  }
}

// Sets or clears environment variables for a scope and gives them back.
class EnvScope {
 public:
  // Whether a variable is set is saved apart from its value, because qgetenv gives empty bytes
  // both for an unset variable and for one set to nothing.
  EnvScope() : cwd_(QDir::currentPath()) {
    for (const char* n : kNames) saved_.push_back({n, qEnvironmentVariableIsSet(n), qgetenv(n)});
  }
  // A variable that was unset is unset again and not left empty, as the folder rules under test
  // start from that very state. The working folder goes back too, since it belongs to the whole
  // process.
  ~EnvScope() {
    for (const auto& [n, set, value] : saved_) {
      if (set) qputenv(n, value);
      else qunsetenv(n);
    }
    QDir::setCurrent(cwd_);
  }
  // No value removes the variable; an empty string sets it to nothing. The call is static and
  // saves nothing itself, so a living EnvScope is needed for the old value to come back.
  static void set(const char* name, const std::optional<QString>& value) {
    if (value) qputenv(name, value->toUtf8());
    else qunsetenv(name);
  }

 private:
  // Only these names are saved. A test that sets another variable through set() must add it here,
  // or the change leaks into the tests that run after it.
  static constexpr const char* kNames[] = {"USERPROFILE", "HOME", "XDG_CONFIG_HOME"};
  struct Saved {
    const char* name;
    bool set;
    QByteArray value;
  };
  std::vector<Saved> saved_;
  QString cwd_;
};

TEST(NetworkRules, ReportFolderByEnvironment) {
  // Unset and empty are separate cases, because code that asks only whether a variable exists
  // would take an empty one for a folder.
  enum class Var { unset, empty, set };
  enum class Want { profileDownloads, profile, ownDownloads, homeDownloads, home, workingFolder };
  struct Row {
    const char* name;
    Var profile;
    bool profileDownloads;
    Var home;
    bool homeDownloads;
    bool ownFolderName;  // the desktop's settings name the folder "Yuklamalar"
    Want want;
  };
  // The rows fix the order of choice: the profile's Downloads, the profile, the download folder
  // named by the desktop's settings, the home's Downloads, the home, and last the working folder.
  // An empty profile counts as none, so the search goes on to the home.
  const Row rows[] = {
      {"profile with Downloads", Var::set, true, Var::set, true, false, Want::profileDownloads},
      {"profile without Downloads", Var::set, false, Var::set, true, false, Want::profile},
      {"empty profile, home with Downloads", Var::empty, false, Var::set, true, false, Want::homeDownloads},
      {"no profile, home with Downloads", Var::unset, false, Var::set, true, false, Want::homeDownloads},
      {"no profile, home without Downloads", Var::unset, false, Var::set, false, false, Want::home},
      {"no profile, the user's own folder name", Var::unset, false, Var::set, true, true, Want::ownDownloads},
      {"empty profile and home", Var::empty, false, Var::empty, false, false, Want::workingFolder},
      {"no profile and no home", Var::unset, false, Var::unset, false, false, Want::workingFolder},
  };
  for (const Row& r : rows) {
    // Both objects are made anew for each row, so neither variables nor folders carry over to the
    // next. The scope is declared first and therefore ends last, after the temporary folder is
    // gone.
    EnvScope env;
    QTemporaryDir root;
    const QDir d(root.path());
    for (const char* sub : {"profile", "home", "config", "work"}) d.mkpath(QString::fromLatin1(sub));
    const QString profile = d.filePath("profile"), home = d.filePath("home"), work = d.filePath("work");
    if (r.profileDownloads) d.mkpath("profile/Downloads");
    if (r.homeDownloads) d.mkpath("home/Downloads");
    // The row that uses this also has a plain home/Downloads, so it proves that the name from the
    // settings wins over the usual one and not merely that it is found.
    if (r.ownFolderName) {
      d.mkpath("home/Yuklamalar");
      QFile dirs(d.filePath("config/user-dirs.dirs"));
      ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
      dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/Yuklamalar\"\n");
    }
    // QString() still comes back inside a filled optional, so the empty case reaches set() as "set
    // to nothing", while nullopt reaches it as "remove".
    auto value = [](Var v, const QString& path) -> std::optional<QString> {
      if (v == Var::unset) return std::nullopt;
      return v == Var::empty ? QString() : path;
    };
    EnvScope::set("USERPROFILE", value(r.profile, profile));
    EnvScope::set("HOME", value(r.home, home));
    // Set for every row, also those without a settings file, so that the user-dirs.dirs of whoever
    // runs the tests cannot change the result.
    EnvScope::set("XDG_CONFIG_HOME", d.filePath("config"));
    QDir::setCurrent(work);
    const QString want = r.want == Want::profileDownloads ? d.filePath("profile/Downloads")
                         : r.want == Want::profile        ? profile
                         : r.want == Want::ownDownloads   ? d.filePath("home/Yuklamalar")
                         : r.want == Want::homeDownloads  ? d.filePath("home/Downloads")
                         : r.want == Want::home           ? home
                                                          : work;
    // Canonical paths make "." and the full working folder equal and resolve links in the
    // temporary path. A folder that does not exist has an empty canonical path, so a wrong answer
    // of that kind fails here, because each wanted folder was made above.
    EXPECT_EQ(QFileInfo(reportFolder()).canonicalFilePath(), QFileInfo(want).canonicalFilePath()) << r.name;
  }
}

// Without CAP_DAC_OVERRIDE for this thread, so that a read-only folder holds
// even for root; given back at the end of the scope.
class NoOverride {
 public:
  // Process id 0 means the calling thread, and version 3 of the interface describes its 64
  // capability bits in two 32-bit parts, hence the arrays of two. Capabilities belong to a thread,
  // so make and destroy the guard on the same one; threads already running keep theirs.
  NoOverride() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    // Only the effective bit is cleared. The permitted set stays as it was, and that is what lets
    // the destructor raise the bit again without further rights.
    lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    changed_ = syscall(SYS_capset, &header_, lowered) == 0;
  }
  // Nothing is written back unless the lowering succeeded, so a failed capget cannot put the
  // zeroed saved_ in place of the thread's real capabilities.
  ~NoOverride() {
    if (changed_) syscall(SYS_capset, &header_, saved_);
  }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool changed_ = false;
};

// A file that cannot be opened gives a marker text and not empty bytes, so that a missing report
// and an empty one are told apart in a comparison.
QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The first text holds a letter outside ASCII and a CRLF line end, so the byte comparison also
// shows that the report is written as UTF-8 with its line ends untouched.
TEST(NetworkRules, WriteReplacesOrKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("deep/er/zarvek-moliya-2025-03.csv");
  EXPECT_EQ(writeReport(path, QStringLiteral("eski,ʻ\r\n")), std::nullopt) << "missing folders are made";
  EXPECT_EQ(bytesOf(path), QStringLiteral("eski,ʻ\r\n").toUtf8());
  EXPECT_EQ(writeReport(path, QStringLiteral("yangi\r\n")), std::nullopt);
  EXPECT_EQ(bytesOf(path), QByteArray("yangi\r\n")) << "a second report replaces the first";

  const QString folder = QFileInfo(path).absolutePath();
  // The folder loses its write bit while the file keeps its own. Overwriting the old file in place
  // would still work, so the refusal expected below depends on the report going through a new
  // entry in the folder.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  {
    NoOverride guard;
    const std::optional<QString> error = writeReport(path, QStringLiteral("uchinchi\r\n"));
    ASSERT_TRUE(error.has_value()) << "a read-only folder must refuse the report";
    EXPECT_FALSE(error->isEmpty());
  }
  // The write bit must come back before the test ends, or the temporary folder could not delete
  // what it holds when the tests run without root rights.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(bytesOf(path), QByteArray("yangi\r\n")) << "the old report survives";
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1) << "no temporary file is left";
}

// ---------------------------------------------------------------- program

LocalServer* gServer = nullptr;

// Counts the GET requests in the server's log whose format equals the one given. A missing format
// reads as an empty string, so count(kFinance) gives the reads of the figures and leaves the CSV
// reads out.
int count(const QString& path, const QString& format = {}) {
  int n = 0;
  for (const QJsonValue& v : gServer->logOf("GET", path))
    if (v.toObject().value("query").toObject().value("format").toString() == format) ++n;
  return n;
}

// The program in process, signed in and with its desk shown by the time the constructor ends.
// Faults meant for a section's first load are best set before that section is opened.
struct Program : ProgramHarness {
  explicit Program(QSize size = QSize(1280, 860)) : ProgramHarness(*gServer, size) {
    signIn(QStringLiteral("900000001"), QStringLiteral("super123"), QStringLiteral("/super-admin"));
    EXPECT_TRUE(waitUntil([&] { return screen() != nullptr; })) << "the super admin desk never came";
    turns(10);
  }
  SuperAdminScreen* screen() { return pageAs<SuperAdminScreen>(); }
  // Null as long as the current page is not the super admin desk. open() uses the result without a
  // check, so it needs the desk to be there, which the constructor waits for.
  DeskShell* desk() { return screen() ? screen()->desk() : nullptr; }
  template <class S>
  S* body() {
    // A section may be the desk's body itself or sit somewhere inside it, so the body is tried
    // first and its children after that.
    QWidget* b = desk() ? desk()->currentBody() : nullptr;
    if (!b) return nullptr;
    if (auto* s = qobject_cast<S*>(b)) return s;
    return b->findChild<S*>();
  }
  // Opens the section with this side-navigation label.
  template <class S>
  S* open(const QString& label) {
    // The navigation can live in the side panel or in the drawer, so both are searched and one
    // that does not exist is skipped. An item's place in its list is also the index the desk
    // selects by. An unknown label selects nothing and leaves the old body in place.
    for (SideNav* nav : {desk()->panel(), desk()->drawerPanel()}) {
      if (!nav) continue;
      const auto& items = nav->options().items;
      for (size_t i = 0; i < items.size(); ++i)
        if (items[i].label == label) desk()->select(int(i));
    }
    turns(5);
    S* s = body<S>();
    EXPECT_NE(s, nullptr) << "no section " << label.toStdString();
    return s;
  }
  // The placeholder cannot equal a key such as 2025-03, so a check made before any figures have
  // come fails with a readable text.
  QString shownKey() {
    const state::AsyncValue<NetworkFinance> v = container().read(networkFinanceProvider);
    return v.valueOrNull() ? v.valueOrNull()->periodKey : QStringLiteral("<none>");
  }
  template <class T>
  bool settled(const state::FutureProvider<T>& p) {
    // A provider that reloads may still hold its former value or error. Asking that it is not
    // loading as well keeps a wait from ending on the old data.
    const state::AsyncValue<T> v = container().read(p);
    return (v.hasValue() || v.hasError()) && !v.isLoading();
  }
};

// Every built, visible widget of type W named `name` in the list, the list
// walked from its top so that each entry is built once.
template <class W>
std::vector<W*> allInList(LazyListView* list, const QString& name = {}) {
  // Held weakly: a piece seen early in the walk may be rebuilt, and the old one gone, before the walk ends.
  std::vector<QPointer<W>> seen;
  list->layoutNow();
  for (int k = 0; k < list->entryCount(); ++k) {
    // Entries are built lazily, so each one is scrolled to and laid out before its children can be
    // found. The walk leaves the list at its last entry; a caller that then needs a piece near the
    // top has to scroll back.
    list->showEntry(k);
    list->layoutNow();
    turns(1);
    for (W* w : list->findChildren<W*>(name))
      if (w->isVisible() && std::find(seen.begin(), seen.end(), w) == seen.end()) seen.emplace_back(w);
  }
  // What was destroyed during the walk now reads as null and is left out. The results are plain
  // pointers in the order they were first seen, good until the list rebuilds its pieces again.
  std::vector<W*> out;
  for (const QPointer<W>& w : seen)
    if (w) out.push_back(w.data());
  return out;
}

template <class W>
W* firstInList(LazyListView* list, const QString& name = {}) {
  // This walks the whole list even when the match is in the first entry, so it scrolls just as
  // allInList does.
  const std::vector<W*> all = allInList<W>(list, name);
  return all.empty() ? nullptr : all.front();
}

// Matches the whole text exactly, and counts hidden texts too.
AppText* textIn(QWidget* root, const QString& text) {
  for (AppText* t : root->findChildren<AppText*>())
    if (t->text() == text) return t;
  return nullptr;
}

// A missing text, or one whose style sets no colour, gives "none". That equals no colour in hex,
// so callers may pass a null pointer and get a failed check and not a crash.
QString colourOf(AppText* t) { return t && t->style().color ? hex(t->style().color->rgba()) : QStringLiteral("none"); }

// The server's own bytes of the CSV, fetched with the program's token.
QByteArray serverCsv() {
  // The last token found in the server's log is used, so at least one signed-in request must have
  // been logged since the log was last cleared. The fetch made here is itself logged as a CSV
  // read: count the program's own reads before calling this.
  QString bearer;
  for (const QJsonValue& v : gServer->log())
    if (const QString b = v.toObject().value("bearer").toString(); !b.isEmpty()) bearer = b;
  QNetworkAccessManager net;
  QNetworkRequest req(QUrl(gServer->apiBase() + kFinance + QStringLiteral("?format=csv")));
  req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
  QNetworkReply* reply = net.get(req);
  waitUntil([&] { return reply->isFinished(); });
  const QByteArray body = reply->readAll();
  reply->deleteLater();
  return body;
}

class NetworkE2E : public ServerSuite {
 protected:
  // The profile points to a temporary folder that already has a Downloads folder, which by the
  // folder rules is where reports go. The reset clears what an earlier test left on the shared
  // server.
  void SetUp() override {
    gServer = &server();
    gServer->reset();
    ASSERT_TRUE(home_.isValid());
    QDir(home_.path()).mkpath("Downloads");
    EnvScope::set("USERPROFILE", home_.path());
  }
  // Built with the program's own naming rule, so a test looks for exactly the file that the
  // program would write for that key.
  QString reportPath(const QString& key) const {
    return QDir(home_.path()).filePath(QStringLiteral("Downloads/") + reportFileName(key));
  }
  QString currentKey() const { return QDate::currentDate().toString(QStringLiteral("yyyy-MM")); }

  // Members are destroyed in reverse order: the temporary home is removed first, and then the
  // environment that pointed to it is put back.
  EnvScope env_;
  QTemporaryDir home_;
};

// Describes a made-up 200 answer for the server to give in place of its own. Tests pass times 1
// where a later read has to reach the server's real data, and a query where only one of the
// requests on a path is meant.
QJsonObject answer(const QString& path, const QJsonObject& body, int times = -1, const QJsonObject& query = {}) {
  return QJsonObject{{"path", path}, {"method", "GET"}, {"kind", "answer"}, {"status", 200},
                     {"body", body}, {"times", times}, {"query", query}};
}

// Tied to format=csv and to one use, so the figures still load and the next download works again.
// The message is what the screen shows for a 400; for a 500 the client puts its own text.
QJsonObject csvFault(int status) {
  return QJsonObject{{"path", kFinance}, {"kind", "answer"}, {"status", status}, {"times", 1},
                     {"query", QJsonObject{{"format", "csv"}}},
                     {"body", QJsonObject{{"message", "Hisobot tayyor emas"}}}};
}

}  // namespace

TEST_F(NetworkE2E, OverviewColoursAndLayout) {
  // Five branches, one for each red-list label worth telling apart, including the empty one and
  // the one without a number.
  QJsonArray branches;
  const char* labels[] = {"15%", "15.5%", "15,5%", "", "abc"};
  for (int i = 0; i < 5; ++i)
    branches.append(QJsonObject{{"branchId", QStringLiteral("b-%1").arg(i)},
                                {"name", QStringLiteral("Filial %1").arg(i)},
                                {"students", 10 + i},
                                {"avgPercentLabel", QStringLiteral("%1%").arg(40 + 10 * i)},
                                {"isBelowNorm", i == 0},
                                {"redListLabel", QString::fromLatin1(labels[i])},
                                {"profit", "1250000.50"}});
  gServer->fault(answer("/stats/branches",
                        QJsonObject{{"items", branches}, {"alert", QJsonObject{{"message", "Filial 0: past"}}}}));
  // Both students carry the same percent label and only the second is flagged as red-listed. A red
  // percent on that one therefore comes from the flag and not from the number.
  QJsonArray top;
  for (int i = 1; i <= 2; ++i)
    top.append(QJsonObject{{"position", i}, {"positionLabel", QString::number(i)},
                           {"fullName", QStringLiteral("O'quvchi %1").arg(i)}, {"percentLabel", "120%"},
                           {"isRedList", i == 2}, {"subLabel", "Chilonzor"}, {"daysSinceEnroll", 30}});
  gServer->fault(answer("/stats/rating", QJsonObject{{"items", top}}));

  Program p;
  NetworkOverviewSection* s = p.open<NetworkOverviewSection>(QStringLiteral("Umumiy ko'rinish"));
  ASSERT_NE(s, nullptr);
  // The page is fed by three separate reads, and each piece fills in when its own read ends, so
  // all three must be done before the list is walked.
  ASSERT_TRUE(waitUntil([&] {
    return p.settled(networkOverviewProvider) && p.settled(branchCompareProvider) && p.settled(networkRatingProvider);
  }));
  turns(10);
  EXPECT_EQ(gServer->lastQuery("GET", "/stats/rating").value("scope").toString(), "network");

  const struct {
    const char* name;
    const char* label;
    QRgb colour;
  } reds[] = {{"exactly 15 grey", "15%", AppColors::mutedText}, {"15.5 red", "15.5%", AppColors::danger},
              {"15,5 red", "15,5%", AppColors::danger},        {"empty grey", "", AppColors::mutedText},
              {"no number grey", "abc", AppColors::mutedText}};
  const std::vector<AppText*> cells = allInList<AppText>(s->list(), QStringLiteral("redList"));
  ASSERT_EQ(cells.size(), 5u);
  // Cells are found by their text and not by their place, so the check does not depend on the row
  // order. It also proves that the label is shown as sent: one with a comma that was rewritten
  // would not be found, and its colour would read "none".
  for (const auto& r : reds) {
    AppText* cell = nullptr;
    for (AppText* c : cells)
      if (c->text() == QString::fromLatin1(r.label)) cell = c;
    EXPECT_EQ(colourOf(cell), hex(r.colour)) << r.name;
  }

  auto* block = firstInList<NetworkLowerBlock>(s->list());
  ASSERT_NE(block, nullptr);
  EXPECT_NE(textIn(block, QStringLiteral("Filial 0: past")), nullptr) << "the alert is the table's note";
  // One position text is expected for each student. The colour follows the place in the ranking:
  // the accent for the first, a faint grey for the second.
  const QList<AppText*> positions = block->findChildren<AppText*>(QStringLiteral("position"));
  ASSERT_EQ(positions.size(), 2) << "two rating rows give two top students";
  EXPECT_EQ(colourOf(positions[0]), hex(AppColors::accent)) << "the first position is orange";
  EXPECT_EQ(colourOf(positions[1]), hex(AppColors::faintText));
  const QList<AppText*> percents = block->findChildren<AppText*>(QStringLiteral("percent"));
  ASSERT_EQ(percents.size(), 2);
  EXPECT_EQ(colourOf(percents[1]), hex(AppColors::danger)) << "a red-listed student's percent is red";

}

// The comparison sits outside the lazy list's pieces, yet it follows the
// width it is given like any table: cards below its minimum, a table above,
// also after the window is resized either way.
TEST_F(NetworkE2E, ComparisonTableOrCardsByItsWidth) {
  // The width the window opens with and the width it is measured at. Where they differ, the layout
  // has to change its form while it is already on screen.
  struct Case {
    const char* name;
    int opened, shown;
    bool cards;
  };
  const Case cases[] = {{"opened at 600", 600, 600, true},
                        {"opened at 1360", 1360, 1360, false},
                        {"1360 narrowed to 600", 1360, 600, true},
                        {"600 widened to 1360", 600, 1360, false}};
  for (const Case& c : cases) {
    Program p(QSize(c.opened, 860));
    NetworkOverviewSection* s = p.open<NetworkOverviewSection>(QStringLiteral("Umumiy ko'rinish"));
    ASSERT_NE(s, nullptr) << c.name;
    ASSERT_TRUE(waitUntil([&] { return p.settled(branchCompareProvider); })) << c.name;
    turns(10);
    if (c.shown != c.opened) p.resize(c.shown, 860);
    auto* block = firstInList<NetworkLowerBlock>(s->list());
    ASSERT_NE(block, nullptr) << c.name;
    // The grab asks every size hint again: what is shown after it counts.
    p.save(QStringLiteral("overview_compare_%1_%2").arg(c.opened).arg(c.shown));
    QWidget* compare = block->compare()->findChild<QWidget*>(QStringLiteral("compareTable"));
    ASSERT_NE(compare, nullptr) << c.name;
    // The expected count comes from the data the program loaded, so each branch must appear
    // exactly once as a card or as a row, whatever number the server holds.
    const int branches = int(p.container().read(branchCompareProvider).valueOrNull()->items.size());
    ASSERT_GT(branches, 0) << c.name;
    int cards = 0, rows = 0;
    // Only visible pieces are counted, because widgets of the form not in use may still exist
    // hidden after a resize.
    for (DataRowCard* card : compare->findChildren<DataRowCard*>())
      if (card->isVisible()) ++cards;
    for (DataTableRowView* row : compare->findChildren<DataTableRowView*>())
      if (row->isVisible()) ++rows;
    EXPECT_EQ(cards, c.cards ? branches : 0) << c.name << " at " << compare->width();
    EXPECT_EQ(rows, c.cards ? 0 : branches) << c.name << " at " << compare->width();
    if (!c.cards) {
      EXPECT_GE(compare->width() - 2, 560) << c.name << ": a table only at its minimum";
    }
    // The alert note closes the block: no gap left under what is shown.
    auto* note = findVisible<QWidget>(compare, QStringLiteral("TableFooterNote"));
    ASSERT_NE(note, nullptr) << c.name;
    // The note's lower edge, in the block's own coordinates, must meet the block's height to
    // within a pixel. A height kept from the other form after a resize would show as a gap here.
    EXPECT_NEAR(note->mapTo(compare, QPoint(0, note->height())).y(), compare->height(), 1) << c.name;
    // Either way no name or sum is cut inside a word.
    for (AppText* t : compare->findChildren<AppText*>()) {
      if (!t->isVisible() || t->text().isEmpty()) continue;
      // The longest single word has to fit into the width its text was given, with one pixel
      // allowed for rounding. Wrapping between words is fine.
      EXPECT_GE(t->width(), t->widestWord() - 1) << c.name << ": " << t->text().toStdString();
    }
  }
}

TEST(NetworkRules, LowerBlockSideBySideFrom900) {
  // At 900 the gap of 18 leaves 882, of which the comparison gets 882 * 3 / 5 = 529 in whole
  // pixels. The top students start at 547 and take the remaining 353. At 899 both are full width,
  // the second starts at 258, and the block is 378 high.
  for (const auto& [width, side] : {std::pair{900, true}, std::pair{899, false}}) {
    QWidget* compare = new SkeletonCard(240);
    QWidget* top = new SkeletonCard(120);
    NetworkLowerBlock block(compare, top);
    block.resize(width, block.heightForWidth(width));
    block.show();
    // Qt delivers layout requests as posted events, so they are sent now, before any geometry is
    // read.
    QApplication::sendPostedEvents();
    EXPECT_EQ(NetworkLowerBlock::sideBySideAt(width), side) << width;
    if (side) {
      EXPECT_EQ(top->geometry(), QRect(compare->width() + 18, 0, width - compare->width() - 18, 120)) << width;
      EXPECT_EQ(compare->width(), (width - 18) * 3 / 5) << "flex 3 : 2";
      EXPECT_EQ(block.height(), 240) << "top-aligned, as tall as the taller";
    } else {
      EXPECT_EQ(compare->geometry(), QRect(0, 0, width, 240)) << width;
      EXPECT_EQ(top->geometry(), QRect(0, 240 + 18, width, 120)) << width;
      EXPECT_EQ(block.height(), 240 + 18 + 120);
    }
  }
}

TEST_F(NetworkE2E, FailedComparisonRetriesAlone) {
  // The fault is spent after one request, so the first load fails and the retry gets the server's
  // own answer.
  gServer->fault(QJsonObject{{"path", "/stats/branches"}, {"kind", "answer"}, {"status", 500}, {"times", 1},
                             {"body", QJsonObject{{"message", "Taqqoslash tayyor emas"}}}});
  // The client's own text stands for any 5xx answer.
  Program p;
  NetworkOverviewSection* s = p.open<NetworkOverviewSection>(QStringLiteral("Umumiy ko'rinish"));
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] {
    return p.settled(networkOverviewProvider) && p.settled(branchCompareProvider) && p.settled(networkRatingProvider);
  }));
  turns(10);
  EXPECT_NE(firstInList<KpiGrid>(s->list(), QStringLiteral("networkKpi")), nullptr) << "the KPI cards stay";
  auto* block = firstInList<NetworkLowerBlock>(s->list());
  ASSERT_NE(block, nullptr);
  EXPECT_NE(block->findChild<PanelCard*>(QStringLiteral("topStudents")), nullptr) << "the top students stay";
  auto* error = block->compare()->findChild<StateView*>();
  ASSERT_NE(error, nullptr);
  EXPECT_NE(textIn(error, QStringLiteral("Serverda xatolik (HTTP 500)")), nullptr);

  // Cleared right before the press, so the counts at the end cover the retry alone and not the
  // first load of the page.
  gServer->clearLog();
  press(error->button());
  // The block is looked up afresh on each try, because the retry may replace it and a pointer kept
  // from before could be dead.
  ASSERT_TRUE(waitUntil([&] {
    auto* b = firstInList<NetworkLowerBlock>(s->list());
    return b && b->compare()->findChild<QWidget*>(QStringLiteral("compareTable"));
  }));
  EXPECT_EQ(count("/stats/branches"), 1);
  EXPECT_EQ(count("/stats/network-overview"), 0);
  EXPECT_EQ(count("/stats/rating"), 0);
}

TEST_F(NetworkE2E, QualityBarsVerdictsAndAlert) {
  struct Row {
    const char* name;
    qint64 bar;
    const char* verdict;
    double fill;
    QRgb barColour, chipText;
  };
  // The fill follows the percent and the colours follow the verdict, each on its own: -5 and 0
  // both give an empty bar in green. KUZATUVDA is the one case here where bar and chip text
  // differ, amber against orange.
  const Row rows[] = {{"Bar minus", -5, "SIFATLI", 0, AppColors::success, AppColors::success},
                      {"Bar zero", 0, "SIFATLI", 0, AppColors::success, AppColors::success},
                      {"Bar half", 50, "KUZATUVDA", 0.5, kAmber, kOrange},
                      {"Bar over", 150, "XAVFLI", 1, AppColors::danger, AppColors::danger}};
  QJsonArray items;
  for (const Row& r : rows)
    items.append(QJsonObject{{"teacherId", QString::fromLatin1(r.name)}, {"fullName", r.name}, {"branch", "Chilonzor"}, {"approvedLabel", "3 ta qadam"},
                             {"failLabel", QStringLiteral("%1%").arg(r.bar)}, {"barPercent", r.bar},
                             {"verdict", r.verdict}, {"verdictLabel", QString::fromLatin1(r.verdict).toLower()}});
  gServer->fault(answer("/stats/teacher-quality",
                        QJsonObject{{"items", items}, {"alert", QJsonObject{{"message", "1 nafar xavfli"}}}}));
  Program p;
  TeacherQualitySection* s = p.open<TeacherQualitySection>(QStringLiteral("Teacher sifat nazorati"));
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.settled(teacherQualityProvider); }));
  turns(10);
  // Bars and chips are gathered by two separate walks and paired by index with the table above,
  // which relies on the list keeping the order the server sent.
  const std::vector<FailBar*> bars = allInList<FailBar>(s->list());
  const std::vector<AdminPill*> chips = allInList<AdminPill>(s->list(), QStringLiteral("verdict"));
  ASSERT_EQ(bars.size(), 4u);
  ASSERT_EQ(chips.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(bars[i]->fill(), rows[i].fill) << rows[i].name;
    EXPECT_EQ(hex(bars[i]->colour().rgba()), hex(rows[i].barColour)) << rows[i].name;
    EXPECT_EQ(hex(chips[i]->palette().foreground.rgba()), hex(rows[i].chipText)) << rows[i].name;
  }
  EXPECT_NE(firstInList<QWidget>(s->list(), QStringLiteral("qualityAlert")), nullptr);
}

TEST_F(NetworkE2E, FinanceMarginsAndReportDownloads) {
  Program p;
  // The margins first, from a finance answer of the test's own.
  QJsonArray items;
  // The branch id is the margin text itself, which keeps the four ids distinct, as "30" and
  // "30.00" differ as text though they show alike.
  for (const char* m : {"30", "29.99", "30.00", "abc"})
    items.append(QJsonObject{{"branchId", QString::fromLatin1(m)}, {"name", QStringLiteral("Filial %1").arg(m)}, {"income", "100"}, {"expense", "70"},
                             {"profit", "30"}, {"margin", m}});
  // Limited to one read and to requests without a format, so only the section's first load sees
  // these branches. The CSV, and the reads made by the downloads, come from the server. The key is
  // the current month, so the screen does not look out of date.
  gServer->fault(answer(kFinance, QJsonObject{{"period", QJsonObject{{"key", currentKey()}, {"title", "Oy"}}},
                                              {"items", items}},
                        1, QJsonObject{{"format", ""}}));
  NetworkFinanceSection* s = p.open<NetworkFinanceSection>(QStringLiteral("Moliya"));
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.settled(networkFinanceProvider); }));
  turns(10);
  const std::vector<AppText*> margins = allInList<AppText>(s->list(), QStringLiteral("margin"));
  ASSERT_EQ(margins.size(), 4u);
  const struct {
    const char* text;
    QRgb colour;
  } want[] = {{"30%", AppColors::success}, {"29.99%", kOrange}, {"30%", AppColors::success}, {"abc%", kOrange}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(margins[i]->text(), QString::fromLatin1(want[i].text)) << i;
    EXPECT_EQ(colourOf(margins[i]), hex(want[i].colour)) << want[i].text;
  }

  const QString path = reportPath(currentKey());
  // The margin walk, and the search for the status at the end of each row, leave the list at its
  // bottom, so the top entry with the button is shown again before the press.
  auto download = [&] {
    s->list()->showEntry(0);
    turns(2);
    press(s->downloadButton());
    // A quick download may already be finished when the press returns, so either sign is accepted:
    // still busy, or a status already there.
    EXPECT_TRUE(s->busy() || s->status().has_value());
    EXPECT_TRUE(waitUntil([&] { return !s->busy(); }));
    turns(5);
  };
  // The expectations are functions because their values are not known when the table is built:
  // they are read after the download, when the server has answered and the old bytes have been
  // saved.
  struct Row {
    const char* name;
    std::function<void()> before;
    bool saved;
    std::function<QString()> status;
    std::function<QByteArray()> file;
  };
  // Filled by the read-only row and then expected by that row and both refused ones: no failure
  // may touch the last good report.
  QByteArray old;
  const QString folder = QFileInfo(path).absolutePath();
  std::unique_ptr<NoOverride> guard;
  // The rows build on each other and must run in this order. The third closes the folder and
  // lowers the rights; the fourth gives both back before it sets its own fault, so that its
  // failure comes from the server and not from the disk.
  const std::vector<Row> rows = {
      {"saves the server's bytes", [] {}, true, [&] { return QStringLiteral("Hisobot saqlandi: ") + path; },
       [] { return serverCsv(); }},
      {"a second download overwrites",
       [&] {
         // Known text that differs from the CSV is put in the file first. Without it the file
         // would already hold the right bytes from the row before, and a download that wrote
         // nothing would pass.
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("eski hisobot");
       },
       true, [&] { return QStringLiteral("Hisobot saqlandi: ") + path; }, [] { return serverCsv(); }},
      {"a read-only folder keeps the old file",
       [&] {
         old = bytesOf(path);
         QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
         guard = std::make_unique<NoOverride>();
       },
       false, [] { return QStringLiteral("Fayl saqlanmadi: "); }, [&] { return old; }},
      {"a refused CSV shows the server's message",
       [&] {
         guard.reset();
         QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
         gServer->fault(csvFault(400));
       },
       false, [] { return QStringLiteral("Hisobot tayyor emas"); }, [&] { return old; }},
      {"a 500 on the CSV shows the client's server-error text", [] { gServer->fault(csvFault(500)); }, false,
       [] { return QStringLiteral("Serverda xatolik (HTTP 500)"); }, [&] { return old; }},
  };
  for (const Row& r : rows) {
    // The log is cleared after the preparation and before the press. That drops the CSV fetch that
    // the previous row made for its comparison, which would otherwise be counted as this row's.
    r.before();
    gServer->clearLog();
    download();
    ASSERT_TRUE(s->status().has_value()) << r.name;
    EXPECT_EQ(s->statusKind() == NetworkFinanceSection::StatusKind::saved, r.saved) << r.name;
    // Only the start is compared, as a failed write puts the reason after the prefix, and that
    // text comes from the system.
    EXPECT_TRUE(s->status()->startsWith(r.status())) << r.name << ": " << s->status()->toStdString();
    EXPECT_FALSE(s->downloadButton()->isDisabled()) << r.name;
    EXPECT_EQ(count(kFinance, "csv"), 1) << r.name;
    // The file is read before r.file() is asked, and the CSV reads were counted just above, since
    // in the first two rows r.file() fetches the CSV itself and so adds to the log.
    const QByteArray bytes = bytesOf(path);
    EXPECT_EQ(bytes, r.file()) << r.name;
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << r.name;
    EXPECT_NE(firstInList<QWidget>(s->list(), QStringLiteral("reportStatus")), nullptr) << r.name;
  }
  EXPECT_TRUE(serverCsv().startsWith("Filial,")) << "the CSV is the demo network's";
  p.save(QStringLiteral("super_admin_finance_failed_status_1280"));
}

TEST_F(NetworkE2E, MonthBoundaryStillGetsTheCurrentKey) {
  // addMonths moves to the last day of a shorter month and across the year, so the key is one
  // month back on any date: 31 March gives February, and January gives December of the year
  // before.
  const QDate previous = QDate::currentDate().addMonths(-1);
  const QString oldKey = previous.toString(QStringLiteral("yyyy-MM"));
  const QJsonObject lastMonth{{"period", QJsonObject{{"key", oldKey}, {"title", "O'tgan oy"}}},
                              {"students", 1}, {"income", "10"}, {"expense", "5"}, {"profit", "5"},
                              {"margin", "50"}, {"items", QJsonArray()}, {"formula", "f"}};
  // In the first row the screen holds the old month but the download already learns the new one,
  // so one CSV read is enough. In the second the download itself first hears the old month, and
  // the CSV is fetched again for the current one.
  struct Row {
    const char* name;
    bool faultBeforeLoad;  // else the download's first read crosses the month
    int csvReads;
  };
  for (const Row& r : {Row{"the screen still shows last month", true, 1},
                       Row{"the month turns during the download", false, 2}}) {
    // Each row starts from a clean server and without the file, so the report found at the end was
    // written by this row's download.
    gServer->reset();
    QFile::remove(reportPath(currentKey()));
    if (r.faultBeforeLoad) gServer->fault(answer(kFinance, lastMonth, 1));
    Program p;
    NetworkFinanceSection* s = p.open<NetworkFinanceSection>(QStringLiteral("Moliya"));
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(waitUntil([&] { return p.settled(networkFinanceProvider); }));
    turns(5);
    EXPECT_EQ(p.shownKey(), r.faultBeforeLoad ? oldKey : currentKey()) << r.name;
    // Set only after the section has loaded, so that this single answer goes to the download's
    // first read and not to the screen.
    if (!r.faultBeforeLoad) gServer->fault(answer(kFinance, lastMonth, 1));
    gServer->clearLog();
    press(s->downloadButton());
    ASSERT_TRUE(waitUntil([&] { return !s->busy(); })) << r.name;
    EXPECT_EQ(s->statusKind(), NetworkFinanceSection::StatusKind::saved) << r.name;
    EXPECT_EQ(count(kFinance, "csv"), r.csvReads) << r.name;
    EXPECT_TRUE(QFile::exists(reportPath(currentKey()))) << r.name;
    // The report must not end up under the old month's name, even though that key was on the
    // screen or in the first answer.
    EXPECT_FALSE(QFile::exists(reportPath(oldKey))) << r.name;
    EXPECT_EQ(bytesOf(reportPath(currentKey())), serverCsv()) << r.name;
    // A key that differs from the screen's reloads the figures.
    ASSERT_TRUE(waitUntil([&] { return p.settled(networkFinanceProvider); }));
    EXPECT_EQ(p.shownKey(), currentKey()) << r.name;
    // Two reads of the figures belong to the download. The third, in the first row, is the
    // screen's reload; in the second row the screen showed the current key already and has nothing
    // to reload. The CSV fetched for the comparison does not count here, as it has a format.
    EXPECT_EQ(count(kFinance), r.faultBeforeLoad ? 3 : 2) << r.name;
  }
}

// Run under ASan/UBSan: the section is gone while each read of the download
// is held; the file is still written.
TEST_F(NetworkE2E, SectionSwitchedDuringHeldReadStillWritesTheFile) {
  Program p;
  // A download reads the figures and then the CSV. The empty format holds the first of these and
  // "csv" the second, so the section disappears once during each.
  for (const char* format : {"", "csv"}) {
    QFile::remove(reportPath(currentKey()));
    NetworkFinanceSection* s = p.open<NetworkFinanceSection>(QStringLiteral("Moliya"));
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(waitUntil([&] { return p.settled(networkFinanceProvider); }));
    turns(5);
    gServer->fault(QJsonObject{{"path", kFinance}, {"kind", "delay"}, {"delayMs", 300}, {"times", 1},
                               {"query", QJsonObject{{"format", format}}}});
    gServer->clearLog();
    press(s->downloadButton());
    // The switch has to wait until the server has logged the request. Switching earlier could
    // remove the section before the read was under way, and the case would not be tested.
    ASSERT_TRUE(waitUntil([&] { return count(kFinance, QString::fromLatin1(format)) == 1; })) << format;
    // The weak pointer turns null when the section is destroyed, which proves that it is truly
    // gone and not just hidden. The plain pointer must not be used after the switch.
    QPointer<NetworkFinanceSection> gone(s);
    p.open<NetworkOverviewSection>(QStringLiteral("Umumiy ko'rinish"));
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); })) << format;
    // The file was removed at the start of the round, so its appearance means that the download
    // went on and finished without its section.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(reportPath(currentKey())); })) << format;
    turns(10);
    EXPECT_EQ(bytesOf(reportPath(currentKey())), serverCsv()) << format;
  }
}

TEST_F(NetworkE2E, Screenshots) {
  // One wide and one narrow window, each with a program of its own, so that the layout is built
  // for that width from the start.
  for (int width : {1280, 480}) {
    Program p(QSize(width, 900));
    // Each section names the reads it depends on, so that the picture is taken of loaded data and
    // not of the placeholders.
    const struct {
      const char* label;
      const char* shot;
      std::function<bool()> settled;
    } sections[] = {
        {"Umumiy ko'rinish", "overview",
         [&] {
           return p.settled(networkOverviewProvider) && p.settled(branchCompareProvider) &&
                  p.settled(networkRatingProvider);
         }},
        {"Teacher sifat nazorati", "quality", [&] { return p.settled(teacherQualityProvider); }},
        {"Moliya", "finance", [&] { return p.settled(networkFinanceProvider); }},
    };
    for (const auto& sec : sections) {
      p.open<QWidget>(QString::fromUtf8(sec.label));
      ASSERT_TRUE(waitUntil(sec.settled)) << sec.shot;
      turns(20);
      p.save(QStringLiteral("super_admin_%1_%2").arg(QString::fromLatin1(sec.shot)).arg(width));
    }
  }
}
