// One day of the demo organisation in one run of the real program (ZarvekApp
// in process against the local zarvek-server), every role signed in after
// the other through the login page: the super admin reads the branch's
// figures, the branch admin enrols a student and takes their fee, the
// student watches the step's video, practises by voice and writes the hour's
// journal line, their team lead (the demo student) marks them ready, the
// teacher approves the step, the mentor writes the day's note, the exam
// station runs the demo student's checkpoint exam by voice (a student enrolled
// today is nine steps from one), and in the evening the super admin sees the
// figures moved and downloads the finance report, the student reads the
// approval and the note, the teacher the exam. Each hand-over is read back
// from a later role's pages and from the server's request log, never from
// what the program kept. The spoken answers are espeak-ng recordings heard by
// the host's own speech channel (PocketSphinx) as the host window registers it, paced
// by a manual host clock.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "await_task.h"
#include "core/auth_controller.h"
#include "core/app_clock.h"
#include "core/finance_providers.h"
#include "core/formatting.h"
#include "core/host_binding.h"
#include "core/kiosk_service.h"
#include "engine/binary_messenger.h"
#include "engine/standard_codec.h"
#include "host_channels_testing.h"
#include "local_server.h"
#include "server_suite.h"
#include "program_harness.h"
#include "router/router.h"
#include "screens/branch_admin/assign_dialog.h"
#include "screens/branch_admin/branch_admin_screen.h"
#include "screens/branch_admin/enroll_section.h"
#include "screens/branch_admin/payments_section.h"
#include "screens/login/login_screen.h"
#include "screens/exam/exam_question_parts.h"
#include "screens/exam/exam_question_view.h"
#include "screens/exam/exam_result_view.h"
#include "screens/exam/exam_runner.h"
#include "screens/exam/exam_station_parts.h"
#include "screens/exam/exam_station_screen.h"
#include "screens/mentor/journals_section.h"
#include "screens/mentor/mentor_parts.h"
#include "screens/mentor/mentor_screen.h"
#include "screens/student/journal_section.h"
#include "screens/student/practice_flow.h"
#include "screens/student/practice_screen.h"
#include "screens/student/steps_cards.h"
#include "screens/student/steps_section.h"
#include "screens/student/student_screen.h"
#include "screens/student/team_lead_section.h"
#include "screens/super_admin/finance_section.h"
#include "screens/super_admin/overview_section.h"
#include "screens/super_admin/super_admin_screen.h"
#include "screens/teacher/queue_section.h"
#include "screens/teacher/teacher_screen.h"
#include "speech/espeak_engine.h"
#include "speech/host_clock.h"
#include "speech/pcm.h"
#include "speech/voice.h"
#include "theme/app_motion.h"
#include "widgets/app_button.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/desk_shell.h"
#include "widgets/form_fields.h"
#include "widgets/lazy_list.h"
#include "widgets/nav_chrome.h"
#include "widgets/learner.h"
#include "widgets/snack_bar.h"

namespace hct = host_channels_testing;

namespace {

// Set by WalkTest::SetUp and used by the free helpers below and by Walk's constructor, so neither
// may run before it.
LocalServer* gServer = nullptr;

// The student the branch admin enrols.
const QString kName = QStringLiteral("Sevara Walk Qodirova");
// Typed without the country code. The program adds it, and the server receives +998977005511.
const QString kPhone = QStringLiteral("977005511");
const QString kPassword = QStringLiteral("yurish2026");

// The practice and the exam draw on the same 48, since one HostVoice serves the whole day;
// answer() stops the step when they run out.
constexpr int kWavSlots = 48;  // one recording per listen, in name order

// Counts the application's calls on the host's channels.
class CountingMessenger : public engine::BinaryMessenger {
 public:
  // Holds the inner messenger by reference, so that one has to outlive this wrapper.
  explicit CountingMessenger(engine::BinaryMessenger& inner) : inner_(inner) {}
  void send(const std::string& channel, const QByteArray& message, engine::BinaryReply reply) override {
    // Counted under channel and method, as in "uz.zarvek/stt.listen", before the call is passed
    // on: a higher count means the call was made, not that it was answered. A message that is no
    // method call goes through uncounted.
    if (auto call = engine::codec::decodeMethodCall(message)) ++calls_[channel + "." + call->method];
    inner_.send(channel, message, std::move(reply));
  }
  void setMessageHandler(const std::string& channel, engine::BinaryMessageHandler handler) override {
    inner_.setMessageHandler(channel, std::move(handler));
  }
  // Answers with the inner messenger's lifetime, so whoever watches it follows the real messenger
  // and not this wrapper.
  std::weak_ptr<const void> lifetime() const override { return inner_.lifetime(); }
  int calls(const std::string& what) const {
    // Looked up with find so that asking about a call never made gives 0 and adds no entry.
    auto it = calls_.find(what);
    return it == calls_.end() ? 0 : it->second;
  }

 private:
  engine::BinaryMessenger& inner_;
  std::map<std::string, int> calls_;
};

// The host's speech and audio channels, as the host window registers them on
// its engine; each listen hears the next recording of the folder.
struct HostVoice {
  QTemporaryDir wavs;
  QTemporaryDir sink;
  speech::ManualClock clock;
  std::unique_ptr<CountingMessenger> appEnd;

  HostVoice() {
    // Each slot starts as half a second of silence: kRecognizerRate / 2 samples at
    // kRecognizerRate. With all the files in place from the start, the n-th listen meets the n-th
    // file, and answer() overwrites a slot just before its turn.
    for (int i = 1; i <= kWavSlots; ++i) write(i, speech::Pcm{speech::kRecognizerRate, 1,
                                                               std::vector<int16_t>(speech::kRecognizerRate / 2, 0)});
    qputenv("ZARVEK_STT_INPUT", wavs.path().toUtf8());
    qunsetenv("ZARVEK_STT_MODEL");
    qputenv("ZARVEK_AUDIO_SINK", ("null:" + QDir(sink.path()).filePath(QStringLiteral("events.log"))).toUtf8());
    hct::resetSpeechAndAudio();
    // From here the host's speech time stands still until answer() advances it, so the length of a
    // listen does not depend on the speed of the machine.
    hct::setClock(&clock);
  }
  // Counts the calls on the messenger the module's entry was bound to.
  void attach() {
    // Wraps the messenger bound at this moment, so it has to run after the program's entry was
    // bound and before a page makes a call. Until then appEnd is null and listens() must not be
    // used.
    appEnd = std::make_unique<CountingMessenger>(*host_binding::messenger());
    host_binding::setMessenger(appEnd.get());
  }
  ~HostVoice() {
    // The channels hold a plain pointer to the clock member, so it is taken back before the member
    // is destroyed.
    hct::setClock(nullptr);
    hct::resetSpeechAndAudio();
  }
  void write(int slot, const speech::Pcm& pcm) {
    // Slot 7 becomes 007.wav. The zeros keep name order equal to number order; without them 10.wav
    // would sort before 2.wav.
    const QString file = QDir(wavs.path()).filePath(QStringLiteral("%1.wav").arg(slot, 3, 10, QChar('0')));
    // A fatal failure leaves just this function; the caller goes on, with the test already marked
    // as failed.
    ASSERT_TRUE(speech::writeWavFile(file.toStdString(), pcm));
  }
  int listens() const { return appEnd->calls("uz.zarvek/stt.listen"); }
  // Taps the microphone with `text` spoken into the next listen and lets the
  // host hear it to the end.
  void answer(QWidget* mic, const std::function<bool()>& listening, const ExamQuestion& q, const QString& text) {
    // The assertions here end this call and not the test, so the caller's own wait for a request
    // is what stops the step.
    ASSERT_NE(mic, nullptr);
    // The options are in the language the prompt is not in.
    const char* voice = q.speakLang.startsWith(QStringLiteral("en")) ? "uz" : "en-us";
    speech::Pcm pcm;
    ASSERT_TRUE(speech::espeak::synthesize(text.toStdString(), voice, speech::Voice::wordsPerMinute(0), pcm));
    // The listens so far give the slot of the next one: after 4 listens the answer goes into
    // 005.wav. It is written before the click, because the click starts the listen that reads it.
    const int before = listens();
    ASSERT_LT(before, kWavSlots);
    write(before + 1, speech::toMono(pcm, speech::kRecognizerRate));
    QTest::mouseClick(mic, Qt::LeftButton, Qt::NoModifier, mic->rect().center());
    // Both conditions are needed: the count shows that the host was asked again, and the state
    // shows that the page has taken notice.
    ASSERT_TRUE(waitUntil([&] { return listens() > before && listening(); })) << "no listen for " << text.toStdString();
    // At most 80 steps of 100 ms, eight seconds of host time. The event rounds after each step let
    // the host's messages reach the page, which then ends the loop by leaving the listening state.
    for (int t = 0; t < 80 && listening(); ++t) {
      clock.advance(100);
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    ASSERT_FALSE(listening()) << "still listening to " << text.toStdString();
  }
};

// Counts since the log was last cleared, which is why the steps below clear it just before the
// press they measure.
int sent(const QString& method, const QString& path) { return int(gServer->logOf(method, path).size()); }

QJsonArray bodies(const QString& method, const QString& path) {
  QJsonArray out;
  // A body that is not a JSON object becomes an empty object, so the list keeps one entry per
  // request.
  for (const QJsonValue& e : gServer->logOf(method, path))
    out.append(QJsonDocument::fromJson(e["body"].toString().toUtf8()).object());
  return out;
}

// The whole number a shown figure holds ("13 340 322 so'm" -> 13340322); -1 when none.
qint64 wholeOf(const QString& text) {
  QString digits;
  // Stops at the first point, so that decimals do not join the number: "1250000.00" gives 1250000
  // and not 125000000.
  for (QChar c : text.section(QLatin1Char('.'), 0, 0))
    if (c.isDigit()) digits += c;
  return digits.isEmpty() ? -1 : digits.toLongLong();
}

QStringList textsUnder(QWidget* root) {
  QStringList out;
  // A null root gives an empty list, so callers can pass the result of a failed lookup and fail on
  // the missing text instead of crashing.
  if (!root)
    return out;
  for (AppText* t : root->findChildren<AppText*>())
    if (t->isVisible()) out << t->text();
  return out;
}

QStringList accessibleNamesUnder(QWidget* root) {
  QStringList out;
  if (!root) return out;
  // Reaches marks that carry no AppText, such as the team lead's tick in the teacher's table.
  for (QWidget* w : root->findChildren<QWidget*>())
    if (w->isVisible() && !w->accessibleName().isEmpty()) out << w->accessibleName();
  return out;
}

template <class A>
A* ancestor(QWidget* w) {
  // Starts at the widget itself, so one that already is an A is returned. A null widget gives
  // null.
  for (QWidget* p = w; p; p = p->parentWidget())
    if (auto* a = dynamic_cast<A*>(p)) return a;
  return nullptr;
}

// The right option of a server practice question: where its stored first option is shown.
qint64 practiceRight(const ExamQuestion& q) {
  // order lists the stored option numbers in the order shown: in "2,0,3,1" the stored first
  // option, 0, stands at index 1. Without an order the result is -1.
  return q.order.value_or(QString()).split(QLatin1Char(',')).indexOf(QStringLiteral("0"));
}

// The local server puts the right option of its n-th exam question (from 1) at n - 1 mod 4.
QString examRight(const ExamQuestion& q) {
  const QStringList parts = q.id.split(QStringLiteral("-q"));
  // An id ending in -q6 gives (6 - 1) % 4 = 1. An id without that ending is treated as the first
  // question, position 0.
  const int position = ((parts.size() == 2 ? parts.at(1).toInt() : 1) - 1) % 4;
  for (const ExamOption& o : q.options)
    if (o.index == position) return o.text;
  return {};
}

QString optionText(const ExamQuestion& q, qint64 index) {
  // Matches on the option's own index and not on its place in the list; an index no option has
  // gives an empty text.
  for (const ExamOption& o : q.options)
    if (o.index == index) return o.text;
  return {};
}

struct Walk : ProgramHarness {
  HostVoice& voice;
  QStringList opened;  // what the kiosk handed to the default program

  // The base class is built before the voice member is set, so the hook that attaches the counting
  // messenger captures the parameter v and not the member.
  explicit Walk(HostVoice& v)
      : ProgramHarness(*gServer, QSize(1280, 860), Options{true, true, 3'600'000, [&v] { v.attach(); }}), voice(v) {
    QStringList* log = &opened;
    container().read(kioskServiceProvider)->setOpener([log](const QUrl& u) {
      // Answering true tells the kiosk that the lesson was opened, while nothing is started on the
      // machine running the test.
      log->append(u.toString());
      return true;
    });
  }
  // The harness base outlives the opened list, so the opener that points into the list is replaced
  // by one that holds nothing.
  ~Walk() override { container().read(kioskServiceProvider)->setOpener([](const QUrl&) { return true; }); }

  // Ends the session through the auth controller and waits for the login page, which the next
  // signIn types into. Pointers to the old page's widgets must not be used after it.
  void signOut() {
    // A notice ends before the next person signs in, as it would at a desk.
    AppTicker::instance().advance(6000);
    turns();
    auto& auth = container().read(authControllerProvider.notifier());
    awaitTask(auth.logout());
    ASSERT_TRUE(waitUntil([&] { return login() != nullptr && login()->isVisible(); })) << "no login page after signing out";
    turns(10);
  }
  // Every lazy list under the page scrolled until a widget of this name is built.
  template <class W = QWidget>
  W* reveal(const QString& name) {
    // Lazy lists build an entry's widgets when it is shown, so a plain search can miss an existing
    // row. When one has to be scrolled to, the list is left standing at that entry.
    if (W* w = find<W>(name)) return w;
    for (LazyListView* list : page()->findChildren<LazyListView*>()) {
      if (!list->isVisible()) continue;
      // entryCount() is read again each round, because a list may grow while the events below are
      // handled.
      for (int i = 0; i < list->entryCount(); ++i) {
        list->showEntry(i);
        list->layoutNow();
        turns(2);
        if (W* w = find<W>(name)) return w;
      }
    }
    return nullptr;
  }
  QString snack() {
    // An empty text means that no notice is showing now. Notices run on the app's ticker, so they
    // stay until a test advances it.
    for (SnackBarHost* h : window->findChildren<SnackBarHost*>())
      if (h->showing()) return h->text();
    return {};
  }
  AppModalOverlay* modal() { return AppModal::top(window.get()); }
  // The table row that shows this text, every lazy list of the page walked from its top.
  QWidget* rowWith(const QString& text) {
    for (LazyListView* list : page()->findChildren<LazyListView*>()) {
      if (!list->isVisible()) continue;
      for (int i = 0; i < list->entryCount(); ++i) {
        list->showEntry(i);
        list->layoutNow();
        turns(1);
        // The text has to equal a whole cell, as contains() on a string list compares full
        // entries; a branch whose name merely includes it is passed over.
        for (DataTableRowView* r : list->findChildren<DataTableRowView*>())
          if (r->isVisible() && textsUnder(r).contains(text)) return r;
      }
    }
    return nullptr;
  }
  void openSection(const QString& label) {
    // Chosen by label, so the panel's order does not matter. An unknown label selects nothing, and
    // the wait for the section that follows then fails.
    const auto& items = desk()->panel()->options().items;
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].label == label) desk()->select(int(i));
    turns(10);
  }
  // The branch's figures as the super admin's pages show them: the students
  // of the overview's comparison and the income of "Moliya".
  struct Figures {
    // The texts of the branch's row, cell by cell. The morning and evening readings are compared
    // at the same index, so both must come from the same columns.
    QStringList comparison;
    QStringList finance;
  };
  Figures branchFigures(const QString& branch) {
    Figures f;
    openSection(QStringLiteral("Umumiy ko'rinish"));
    // EXPECT is used because a function that returns a value cannot use ASSERT. If the row is
    // missing the lists stay empty, and the index checks in the evening step catch that.
    EXPECT_TRUE(waitUntil([&] { return section<NetworkOverviewSection>() && rowWith(branch); })) << "no comparison row";
    f.comparison = textsUnder(rowWith(branch));
    openSection(QStringLiteral("Moliya"));
    EXPECT_TRUE(waitUntil([&] { return section<NetworkFinanceSection>() && rowWith(branch); })) << "no finance row";
    f.finance = textsUnder(rowWith(branch));
    return f;
  }
  DeskShell* desk() {
    // The page may be the shell itself or contain it; a page with neither gives null, which
    // section() passes on.
    if (auto* d = dynamic_cast<DeskShell*>(page())) return d;
    return page() ? page()->findChild<DeskShell*>() : nullptr;
  }
  template <class T>
  T* section() {
    // Searches the section now on show, so the right one must be opened first. Another section's
    // type gives null, which lets a waitUntil keep polling after a switch.
    QWidget* b = desk() ? desk()->currentBody() : nullptr;
    if (!b) return nullptr;
    if (auto* s = dynamic_cast<T*>(b)) return s;
    return b->findChild<T*>();
  }
};

class WalkTest : public ServerSuite {
 protected:
  void SetUp() override { gServer = &server(); }
};

}  // namespace

TEST_F(WalkTest, OneDayThroughEveryRole) {
  gServer->reset();
  // The journal takes lines from 06:00 to 21:00: a day hour that is not the device's.
  const int device = QDateTime::currentDateTime().time().hour();
  // 11 unless the device itself says 11, then 12. Both lie within the journal's hours, and a page
  // that used the device's clock would not agree with the server.
  const int hour = device == 11 ? 12 : 11;
  gServer->control("POST", "/clock", QJsonObject{{"hour", hour}});
  // Declared before the walk, which keeps a reference to it, and so destroyed after it.
  HostVoice voice;
  Walk w(voice);
  // The id and the fee below are learnt in the branch admin's part and used by the later roles, so
  // the parts of the day cannot be reordered.
  QString studentId;
  QString fee;
  const QString branch = QStringLiteral("Chilonzor filiali");
  // The report goes to the Downloads folder of this profile.
  QTemporaryDir profile;
  ASSERT_TRUE(QDir(profile.path()).mkpath(QStringLiteral("Downloads")));
  // Reads the variable when it is constructed, so it has to stand before the qputenv below. As a
  // destructor it also restores the profile when an ASSERT leaves the test early.
  struct ProfileScope {
    QByteArray old = qgetenv("USERPROFILE");
    bool had = qEnvironmentVariableIsSet("USERPROFILE");
    ~ProfileScope() { had ? void(qputenv("USERPROFILE", old)) : void(qunsetenv("USERPROFILE")); }
  } restore;
  qputenv("USERPROFILE", profile.path().toUtf8());

  // ---- The super admin's morning: the branch's figures before the day.
  Walk::Figures before;
  {
    SCOPED_TRACE("super admin, morning");
    w.signIn(QStringLiteral("900000001"), QStringLiteral("super123"), QStringLiteral("/super-admin"));
    // Read before the enrolment and the payment, since the evening's check is a difference from
    // these values and not a fixed sum.
    before = w.branchFigures(branch);
    w.signOut();
  }

  // ---- Branch admin: the enrolment and the month's fee.
  {
    SCOPED_TRACE("branch admin");
    w.signIn(QStringLiteral("900000002"), QStringLiteral("admin123"), QStringLiteral("/filial-admin"));
    ASSERT_NE(w.pageAs<BranchAdminScreen>(), nullptr);
    w.save(QStringLiteral("walk_1_branch_admin"));
    w.desk()->select(3);
    turns(10);
    EnrollSection* e = w.section<EnrollSection>();
    ASSERT_NE(e, nullptr);
    // The three choosers appear once their lists of people have loaded; choosing earlier would
    // meet null fields.
    ASSERT_TRUE(waitUntil([&] { return e->teacherField() && e->mentorField() && e->teamLeadField(); }));
    turns(10);
    e->nameField()->setText(kName);
    e->phoneField()->setText(kPhone);
    e->passwordField()->setText(kPassword);
    e->setGrade(8);
    e->teacherField()->choose(QStringLiteral("u-teacher"));
    e->mentorField()->choose(QStringLiteral("u-mentor"));
    // The demo student s-1 leads the new student here, signs in later as team lead, and takes the
    // checkpoint exam.
    e->teamLeadField()->choose(QStringLiteral("s-1"));
    turns();
    gServer->clearLog();
    press(e->submitButton());
    // Waits for the created text and for the form to stop being busy. On a timeout the form's own
    // error is printed as the reason.
    ASSERT_TRUE(waitUntil([&] { return e->createdText().has_value() && !e->busy(); }))
        << e->errorText().value_or(QStringLiteral("no answer")).toStdString();
    const QJsonObject enrol = gServer->lastBody("POST", "/students");
    EXPECT_EQ(sent("POST", "/students"), 1);
    EXPECT_EQ(enrol.value("fullName").toString(), kName);
    EXPECT_EQ(enrol.value("phone").toString(), "+998" + kPhone);
    EXPECT_EQ(enrol.value("teacherId").toString(), "u-teacher");
    EXPECT_EQ(enrol.value("mentorId").toString(), "u-mentor");
    EXPECT_EQ(enrol.value("teamLeadId").toString(), "s-1");

    // Payments: the new student's row, unpaid, then the fee taken in cash.
    w.desk()->select(1);
    turns(10);
    PaymentsSection* pay = w.section<PaymentsSection>();
    ASSERT_NE(pay, nullptr);
    ASSERT_TRUE(waitUntil([&] {
      const auto v = w.container().read(paymentsPageProvider);
      // While the page reloads it may still hold the rows from before the enrolment, so a loading
      // value is not searched.
      if (!v.valueOrNull() || v.isLoading()) return false;
      for (const PaymentRow& r : v.valueOrNull()->items)
        if (r.fullName == kName) studentId = r.studentId;
      return !studentId.isEmpty();
    })) << "the new student is not on the payments page";
    QWidget* actions = w.reveal(QStringLiteral("actions:") + studentId);
    ASSERT_NE(actions, nullptr);
    press(buttonIn(actions, QStringLiteral("To'lov kiritish")));
    ASSERT_NE(w.modal(), nullptr);
    gServer->clearLog();
    // The dialog is confirmed as it opens: the amount and the CASH method checked below are its
    // defaults.
    press(buttonIn(w.modal(), QStringLiteral("Qabul qilish")));
    ASSERT_TRUE(waitUntil([&] { return pay->successText().has_value() && !pay->busyStudent(); }))
        << pay->errorText().value_or(QStringLiteral("no answer")).toStdString();
    const QJsonObject payment = gServer->lastBody("POST", "/payments");
    EXPECT_EQ(sent("POST", "/payments"), 1);
    EXPECT_EQ(payment.value("studentId").toString(), studentId);
    EXPECT_EQ(payment.value("method").toString(), "CASH");
    // Kept as the server was told it, so the evening's sums are checked against the amount
    // actually sent.
    fee = payment.value("amount").toString();
    EXPECT_GT(wholeOf(fee), 0) << fee.toStdString();
    w.signOut();
  }

  // ---- The new student: the step's video, the practice by voice, the hour's line.
  {
    SCOPED_TRACE("student");
    // Cleared before signing in, because the login request is read back below and the video and
    // practice counts start from zero here.
    gServer->clearLog();
    w.signIn(kPhone, kPassword, QStringLiteral("/oquvchi"));
    // The enrolment read back: the account signs in with the password the admin typed.
    EXPECT_EQ(QJsonDocument::fromJson(gServer->logOf("POST", "/auth/login").last()["body"].toString().toUtf8())
                  .object()
                  .value("phone")
                  .toString(),
              "+998" + kPhone);
    // Looked up afresh on each use, since a changed state may rebuild the page and leave a stored
    // pointer dangling. The same pattern returns in the later parts.
    auto steps = [&] { return w.pageAs<StudentScreen>() ? findVisible<StepsSection>(w.page()) : nullptr; };
    ASSERT_TRUE(waitUntil([&] { return steps() && steps()->page() && steps()->videoCard(); })) << "no step page";
    EXPECT_EQ(steps()->page()->currentStep, 1) << "a new student starts on the first step";
    w.save(QStringLiteral("walk_2_student"));

    // The video, watched through its play control until the step asks no more.
    const qint64 required = steps()->page()->step->homePrep.requiredViews;
    // With 0 the loop would pass without a single view, and the checks after it would prove
    // nothing.
    ASSERT_GT(required, 0);
    for (int i = 1; i <= required; ++i) {
      QTest::mouseClick(steps()->videoCard()->playButton(), Qt::LeftButton);
      // Waits for exactly the i-th request and for the watching to end, so a click that sent two
      // requests, or none, stops here.
      ASSERT_TRUE(waitUntil([&] { return sent("POST", "/home/video-watch") == i && !steps()->watching(); }));
      turns();
    }
    // One opened address for each request: the views were not merely reported to the server.
    EXPECT_EQ(w.opened.size(), required) << "each view opened the lesson";
    for (const QJsonValue& b : bodies("POST", "/home/video-watch")) EXPECT_EQ(b["stepId"].toInteger(), 1);
    EXPECT_TRUE(steps()->videoCard()->done());

    // The practice, every answer spoken.
    PracticeRow* row = findVisible<PracticeRow>(steps());
    ASSERT_NE(row, nullptr);
    click(row->startButton());
    auto practice = [&] { return w.pageAs<PracticeScreen>(); };
    ASSERT_TRUE(waitUntil([&] { return practice() && practice()->isVisible() && practice()->picker(); }));
    press(practice()->picker()->practiceButton());
    auto flow = [&] { return practice() ? practice()->practiceFlow() : nullptr; };
    ASSERT_TRUE(waitUntil([&] { return flow() && flow()->questionView(); })) << "no practice question";
    const int questions = int(flow()->set()->questions.size());
    ASSERT_GE(questions, 1);
    int right = 0;
    // The bound keeps a page that never leaves its questions from looping for ever: with 10
    // questions it gives up after 16 rounds.
    for (int guard = 0; guard < questions + 6 && flow()->body() == PracticeFlow::Body::question; ++guard) {
      const int index = flow()->index();
      // Copied, because the flow moves on to another question while this one's id and options are
      // still needed.
      const ExamQuestion q = flow()->set()->questions.at(index);
      const int checks = sent("POST", "/exams/practice/check");
      voice.answer(flow()->questionView()->micCard()->pulse()->disc(),
                   [&] { return flow()->micState() == ExamMicState::listening; }, q, optionText(q, practiceRight(q)));
      // Accepts either a new check request that has been dealt with or a right answer already
      // marked on the page, whichever is seen first.
      ASSERT_TRUE(waitUntil([&] { return (sent("POST", "/exams/practice/check") > checks && !flow()->busy()) ||
                                         flow()->correctIndex() >= 0; }));
      const QJsonObject check = gServer->lastBody("POST", "/exams/practice/check");
      EXPECT_EQ(check.value("questionId").toString(), q.id);
      EXPECT_TRUE(check.contains("givenAnswer")) << "answered by voice: " << QJsonDocument(check).toJson().toStdString();
      // Counted from the page's marks, a right one and no wrong one, and compared below with the
      // count the program saves.
      if (flow()->correctIndex() >= 0 && flow()->wrongIndex() < 0) ++right;
      // The mark stays 1100 ms, then the next question or the result.
      AppTicker::instance().advance(1150);
      // After the last question the index does not move, so leaving the question body has to count
      // as progress too.
      ASSERT_TRUE(waitUntil([&] { return !flow()->busy() && (flow()->index() != index || flow()->body() != PracticeFlow::Body::question); }));
    }
    ASSERT_EQ(flow()->body(), PracticeFlow::Body::result);
    ASSERT_TRUE(waitUntil([&] { return sent("POST", "/home/practice") == 1; })) << "the result is saved";
    const QJsonObject saved = gServer->lastBody("POST", "/home/practice");
    EXPECT_EQ(saved.value("stepId").toInteger(), 1);
    EXPECT_EQ(saved.value("totalQuestions").toInt(), questions);
    EXPECT_EQ(saved.value("correctCount").toInt(), right);
    EXPECT_EQ(right, questions) << "the recogniser heard every spoken answer";
    press(flow()->resultView()->finishButton());
    click(practice()->backButton());
    ASSERT_TRUE(waitUntil([&] { return w.pageAs<StudentScreen>() != nullptr; })) << "back on the student's page";

    // The hour's journal line.
    w.pageAs<StudentScreen>()->selectTab(2);
    turns();
    auto journal = [&] { return findVisible<JournalSection>(w.page()); };
    ASSERT_TRUE(waitUntil([&] { return journal() && journal()->field(); })) << "no journal composer";
    QLineEdit* edit = journal()->field()->lineEdit();
    // The text goes in as key presses, which reach the field through its usual input handling,
    // unlike the setText calls on the enrolment form.
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("Birinchi qadam videosini ko'rdim"));
    gServer->clearLog();
    QTest::mouseClick(findVisible<AppButton>(journal(), QStringLiteral("composerButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sent("POST", "/journal") == 1 && !journal()->sending(); }));
    // The whole body is compared: it holds the text alone, so the program does not choose the hour
    // or name the student.
    EXPECT_EQ(gServer->lastBody("POST", "/journal"), (QJsonObject{{"text", "Birinchi qadam videosini ko'rdim"}}));
    w.signOut();
  }

  // ---- The team lead (the demo student s-1): the new student on the board, marked ready.
  {
    SCOPED_TRACE("team lead");
    w.signIn(QStringLiteral("900000005"), QStringLiteral("student123"), QStringLiteral("/oquvchi"));
    // Five tabs are the sign that this student leads others; the count is awaited because it may
    // settle after the page has appeared.
    ASSERT_TRUE(waitUntil([&] { return w.pageAs<StudentScreen>() && w.pageAs<StudentScreen>()->tabs().size() == 5; }))
        << "the team lead's tabs";
    ASSERT_TRUE(waitUntil([&] { return findVisible<StepsSection>(w.page()) && findVisible<StepsSection>(w.page())->page(); }));
    w.save(QStringLiteral("walk_3_team_lead"));
    w.pageAs<StudentScreen>()->selectTab(3);
    turns();
    // Named by the id from the morning's enrolment, so another student's card cannot satisfy the
    // checks.
    const QString cardName = QStringLiteral("leadCard:") + studentId;
    ASSERT_TRUE(waitUntil([&] { return w.reveal(cardName) != nullptr; })) << "the new student is not on the board";
    w.save(QStringLiteral("walk_3_team_lead_board"));
    const QStringList card = textsUnder(w.find(cardName));
    EXPECT_TRUE(card.contains(kName)) << card.join(" | ").toStdString();
    // Step 1, and one line out of 16: one for each hour from 06 to 21, both counted.
    EXPECT_TRUE(card.contains(QStringLiteral("1-qadam · 1/16"))) << "the step and the journal line: " << card.join(" | ").toStdString();
    auto button = [&] { return w.find(cardName) ? w.find(cardName)->findChild<AppButton*>("readyButton") : nullptr; };
    ASSERT_NE(button(), nullptr);
    EXPECT_EQ(button()->options().label, "Tayyor");
    gServer->clearLog();
    press(button());
    ASSERT_TRUE(waitUntil([&] { return sent("POST", "/progress/team-lead-check") == 1; }));
    // The button labelled "Tayyor" must send isReady as true for step 1; this mark is what the
    // teacher's row shows next.
    EXPECT_EQ(gServer->lastBody("POST", "/progress/team-lead-check"),
              (QJsonObject{{"studentId", studentId}, {"stepId", 1}, {"isReady", true}}));
    ASSERT_TRUE(waitUntil([&] { return w.snack() == kName + " teacher navbatiga qo'shildi"; })) << w.snack().toStdString();
    w.signOut();
  }

  // ---- The teacher: the step in the queue with its views and the team lead's mark, approved.
  {
    SCOPED_TRACE("teacher");
    w.signIn(QStringLiteral("900000003"), QStringLiteral("teacher123"), QStringLiteral("/teacher"));
    const QString name = QStringLiteral("approve:") + studentId;
    // The demo student s-2's button serves as the sign that the queue has loaded. The new
    // student's row may be further down and needs scrolling to.
    ASSERT_TRUE(waitUntil([&] { return w.find<AppButton>(QStringLiteral("approve:s-2")) != nullptr; })) << "no queue";
    w.save(QStringLiteral("walk_4_teacher"));
    ASSERT_NE(w.reveal<AppButton>(name), nullptr) << "the step is not in the queue";
    // Climbs from the button to its row, so the cells read below belong to the same student as the
    // button that will be pressed.
    QWidget* row = ancestor<DataTableRowView>(w.find<AppButton>(name));
    ASSERT_NE(row, nullptr);
    const QStringList cells = textsUnder(row);
    EXPECT_TRUE(cells.contains(kName)) << cells.join(" | ").toStdString();
    EXPECT_TRUE(cells.contains(QStringLiteral("1-qadam"))) << cells.join(" | ").toStdString();
    // Five views out of five, the ones the student made in the loop over requiredViews.
    EXPECT_TRUE(cells.contains(QStringLiteral("5/5"))) << "the student's views: " << cells.join(" | ").toStdString();
    EXPECT_TRUE(accessibleNamesUnder(row).contains(QStringLiteral("Team lead: tayyor")))
        << "the team lead's mark: " << accessibleNamesUnder(row).join(" | ").toStdString();
    gServer->clearLog();
    press(w.find<AppButton>(name));
    ASSERT_TRUE(waitUntil([&] { return sent("POST", "/progress/approve") == 1; }));
    EXPECT_EQ(gServer->lastBody("POST", "/progress/approve"), (QJsonObject{{"studentId", studentId}, {"stepId", 1}}));
    // Only the start of the notice is compared, since more text may follow it.
    ASSERT_TRUE(waitUntil([&] { return w.snack().startsWith(kName + " · 1-qadam tasdiqlandi"); })) << w.snack().toStdString();
    w.signOut();
  }

  // ---- The mentor: the student's day on the board, the day's note written.
  {
    SCOPED_TRACE("mentor");
    w.signIn(QStringLiteral("900000004"), QStringLiteral("mentor123"), QStringLiteral("/mentor"));
    w.save(QStringLiteral("walk_5_mentor"));
    w.desk()->select(1);
    turns(10);
    const QString cardName = QStringLiteral("journalCard:") + studentId;
    ASSERT_TRUE(waitUntil([&] { return w.reveal(cardName) != nullptr; })) << "the new student is not on the board";
    const QStringList card = textsUnder(w.find(cardName));
    EXPECT_TRUE(card.contains(QStringLiteral("1/16 soat yozilgan"))) << card.join(" | ").toStdString();
    // The cells are joined first, because the line is quoted inside a longer text and would not
    // equal a cell by itself.
    EXPECT_TRUE(card.join(' ').contains(QStringLiteral("Birinchi qadam videosini ko'rdim")))
        << "the student's line quoted: " << card.join(" | ").toStdString();
    const QString button = QStringLiteral("notePrimary:") + studentId;
    // The same button is used twice: this press opens the editor, and the press after the typing
    // sends the note. Before the first one there is no editor to find.
    click(w.find(button));
    MentorJournalsSection* j = w.section<MentorJournalsSection>();
    ASSERT_NE(j, nullptr);
    NoteEditor* ed = j->editor(studentId);
    ASSERT_NE(ed, nullptr);
    ed->setFocus();
    QTest::keyClicks(ed, QStringLiteral("Yaxshi boshladingiz"));
    gServer->clearLog();
    click(w.find(button));
    ASSERT_TRUE(waitUntil([&] { return sent("PUT", "/journal/note") == 1; }));
    const QJsonObject note = gServer->lastBody("PUT", "/journal/note");
    EXPECT_EQ(note.value("studentId").toString(), studentId);
    EXPECT_EQ(note.value("text").toString(), "Yaxshi boshladingiz");
    // The note belongs to the day in Tashkent, which can differ from the device's date around
    // midnight.
    EXPECT_EQ(note.value("logDate").toString(), tashkentToday().date().toString(Qt::ISODate));
    ASSERT_TRUE(waitUntil([&] {
      // Looked up again on each try, as the card may be rebuilt once the note has been saved.
      auto* b = w.find<ToneButton>(button);
      return b && b->look().label == QStringLiteral("Izoh yuborildi ✓");
    })) << "the card never turned into the written state";
    w.signOut();
  }

  // ---- The exam station: the demo student's checkpoint exam, every answer spoken.
  {
    SCOPED_TRACE("exam station");
    w.signIn(QStringLiteral("900000006"), QStringLiteral("station123"), QStringLiteral("/exam-stansiya"));
    auto station = [&] { return w.pageAs<ExamStationScreen>(); };
    auto card = [&](const QString& id) -> WaitingCard* {
      // Null at each missing level, so the wait below can poll while the page and its list are
      // still being built.
      return station() && station()->waitingBody() ? station()->waitingBody()->card(id) : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return card(QStringLiteral("s-1")) != nullptr; })) << "no waiting list";
    w.save(QStringLiteral("walk_6_exam_station"));
    gServer->clearLog();
    press(card(QStringLiteral("s-1"))->button());
    auto runner = [&] { return station() ? station()->runner() : nullptr; };
    ASSERT_TRUE(waitUntil([&] { return runner() && runner()->questionView(); })) << "the exam did not start";
    EXPECT_EQ(gServer->lastBody("POST", "/exams/start"), (QJsonObject{{"studentId", "s-1"}}));
    // Taken once at the start, as the attempt's id is part of the path of its answers and of its
    // finish.
    const QString attempt = station()->attempt()->attemptId;
    const QString answerPath = "/exams/" + attempt + "/answer";
    // Ends when the result is shown or no question is left, and after 12 rounds at the latest.
    for (int guard = 0; guard < 12 && runner() && runner()->questionView() && !runner()->resultView(); ++guard) {
      const ExamQuestion q = *runner()->question();
      const int answers = sent("POST", answerPath);
      // The right answer comes from the local server's numbering rule and not from the program, so
      // a page that showed the options under wrong indexes would fail the exam.
      voice.answer(runner()->questionView()->micCard()->pulse()->disc(),
                   [&] { return runner()->micState() == ExamMicState::listening; }, q, examRight(q));
      ASSERT_TRUE(waitUntil([&] { return sent("POST", answerPath) > answers && !runner()->busy(); }));
      EXPECT_TRUE(gServer->lastBody("POST", answerPath).contains("givenAnswer"));
      // A wrong answer is held 1200 ms.
      AppTicker::instance().advance(1300);
      turns();
    }
    ASSERT_TRUE(waitUntil([&] { return runner() && runner()->resultView(); })) << "the exam did not end";
    // Goes over the whole log, so an answer sent in some other way between the rounds would be
    // found as well.
    for (const QJsonValue& b : bodies("POST", answerPath)) EXPECT_TRUE(b.toObject().contains("givenAnswer"));
    EXPECT_TRUE(runner()->resultView()->passed()) << "mistakes: " << station()->attempt()->mistakeCount;
    press(runner()->resultView()->finishButton());
    // The log was cleared before the start, so exactly one finish request belongs to this attempt.
    ASSERT_TRUE(waitUntil([&] { return sent("POST", "/exams/" + attempt + "/finish") == 1; }));
    w.signOut();
  }

  // ---- The super admin.
  {
    SCOPED_TRACE("super admin");
    w.signIn(QStringLiteral("900000001"), QStringLiteral("super123"), QStringLiteral("/super-admin"));
    ASSERT_NE(w.pageAs<SuperAdminScreen>(), nullptr);
    w.save(QStringLiteral("walk_7_super_admin"));
    // The approval read back: one day, one step approved, the network's best percent.
    ASSERT_TRUE(waitUntil([&] { return w.texts().contains(kName); })) << "the new student is not among the top students";
    // The enrolment and the fee moved the branch's figures.
    const Walk::Figures after = w.branchFigures(branch);
    auto firstCount = [](const QStringList& cells) {
      for (int i = 1; i < cells.size(); ++i)
        if (!cells[i].isEmpty() && wholeOf(cells[i]) >= 0 && QString::number(wholeOf(cells[i])) == cells[i]) return i;
      return -1;
    };
    auto firstSum = [](const QStringList& cells) {
      for (int i = 0; i < cells.size(); ++i)
        if (cells[i].endsWith(QStringLiteral(" so'm"))) return i;
      return -1;
    };
    const int students = firstCount(before.comparison);
    ASSERT_GE(students, 0) << before.comparison.join(" | ").toStdString();
    // The column is found in the morning's row and reused in the evening's, which works only if
    // both rows have the same number of cells.
    ASSERT_EQ(after.comparison.size(), before.comparison.size());
    EXPECT_EQ(wholeOf(after.comparison[students]), wholeOf(before.comparison[students]) + 1)
        << "the branch's students: " << before.comparison.join(" | ").toStdString() << " -> "
        << after.comparison.join(" | ").toStdString();
    const int profit = firstSum(before.comparison);
    ASSERT_GE(profit, 0);
    // The whole fee shows up as profit, as nothing in this day adds an expense for the branch.
    EXPECT_EQ(wholeOf(after.comparison[profit]), wholeOf(before.comparison[profit]) + wholeOf(fee)) << "the branch's profit";
    const int income = firstSum(before.finance);
    ASSERT_GE(income, 0) << before.finance.join(" | ").toStdString();
    ASSERT_EQ(after.finance.size(), before.finance.size());
    EXPECT_EQ(wholeOf(after.finance[income]), wholeOf(before.finance[income]) + wholeOf(fee))
        << "the branch's income: " << before.finance.join(" | ").toStdString() << " -> "
        << after.finance.join(" | ").toStdString();
    w.save(QStringLiteral("walk_7_super_admin_finance"));

    // The finance report: the server's CSV of the month, saved into Downloads.
    NetworkFinanceSection* finance = w.section<NetworkFinanceSection>();
    ASSERT_NE(finance, nullptr);
    // Looking for the branch's row left this list scrolled, so it goes back to its first entry
    // before the download button is used.
    finance->list()->showEntry(0);
    turns(2);
    gServer->clearLog();
    press(finance->downloadButton());
    ASSERT_TRUE(waitUntil([&] { return !finance->busy() && finance->status().has_value(); }));
    EXPECT_EQ(finance->statusKind(), NetworkFinanceSection::StatusKind::saved) << finance->status()->toStdString();
    int csvAsked = 0;
    for (const QJsonValue& e : gServer->logOf("GET", "/finance/network"))
      csvAsked += e["query"].toObject().value("format").toString() == "csv";
    EXPECT_EQ(csvAsked, 1);
    // The name carries the month in Tashkent, such as zarvek-moliya-2030-04.csv, so near a month's
    // end it need not match the device's month.
    QFile report(QDir(profile.path()).filePath(QStringLiteral("Downloads/zarvek-moliya-") +
                                               tashkentToday().date().toString(QStringLiteral("yyyy-MM")) +
                                               QStringLiteral(".csv")));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly)) << report.fileName().toStdString();
    const QStringList lines = QString::fromUtf8(report.readAll()).split(QStringLiteral("\r\n"));
    QStringList row;
    for (const QString& l : lines)
      if (l.startsWith(branch + QLatin1Char(','))) row = l.split(QLatin1Char(','));
    ASSERT_GE(row.size(), 2) << "no " << branch.toStdString() << " line in the report";
    // The report holds a plain amount, so it is formatted as the page does before the two texts
    // are compared.
    EXPECT_EQ(moneySom(row[1]), after.finance[income]) << "the report's income is the one on the page";
    w.signOut();
  }

  // ---- The evening: the student reads the approval and the note, the teacher the exam.
  {
    SCOPED_TRACE("student, evening");
    // Also the starting point for the teacher's count of /exams/attempts below, which is why the
    // log is not cleared again between the two.
    gServer->clearLog();
    w.signIn(kPhone, kPassword, QStringLiteral("/oquvchi"));
    auto steps = [&] { return w.pageAs<StudentScreen>() ? findVisible<StepsSection>(w.page()) : nullptr; };
    ASSERT_TRUE(waitUntil([&] { return steps() && steps()->page(); })) << "no step page";
    // The step was 1 in the morning, and the approval is the only thing in this day that moves it.
    EXPECT_EQ(steps()->page()->currentStep, 2) << "the teacher's approval moved the student on";
    w.pageAs<StudentScreen>()->selectTab(2);
    turns();
    ASSERT_TRUE(waitUntil([&] {
      auto* j = findVisible<JournalSection>(w.page());
      // Until the note has arrived its widget may be absent; textsUnder then gives an empty list
      // and the wait goes on.
      return j && textsUnder(findVisible<QWidget>(j, QStringLiteral("mentorNote"))).join(' ').contains(
                      QStringLiteral("Yaxshi boshladingiz"));
    })) << "the mentor's note is not in the student's journal";
    w.signOut();
  }
  {
    SCOPED_TRACE("teacher, evening");
    w.signIn(QStringLiteral("900000003"), QStringLiteral("teacher123"), QStringLiteral("/teacher"));
    w.desk()->select(2);
    turns(10);
    auto passed = [&] {
      for (QWidget* c : w.window->findChildren<QWidget*>(QStringLiteral("examResultCard")))
        if (c->isVisible() && textsUnder(c).contains(QStringLiteral("O'quvchi Demo")) &&
            textsUnder(c).contains(QStringLiteral("20-qadam imtihoni · o'tdi")))
          return true;
      return false;
    };
    ASSERT_TRUE(waitUntil(passed)) << "the station's exam is not among the teacher's results";
    EXPECT_EQ(sent("GET", "/exams/attempts"), 1);
    w.signOut();
  }
  gServer->control("POST", "/clock", QJsonObject{});
}
