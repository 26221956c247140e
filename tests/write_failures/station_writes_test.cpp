// The exam station's writes (an exam started, an answer tapped), each
// answered with a success status whose body is not the object the client reads
// and with a dropped connection (see write_failures.h). The station runs with
// the host's own speech and audio channels.
#include "program_rig.h"
#include "screens/exam/exam_runner.h"
#include "screens/exam/exam_station_parts.h"
#include "screens/exam/exam_station_screen.h"
#include "screens/exam/exam_question_parts.h"
#include "screens/exam/exam_question_view.h"
#include "widgets/app_button.h"
#include "widgets/nav_chrome.h"
#include "widgets/app_text.h"

// Puts the exam station's two writes through runCases, which fails each one twice: first with a
// dropped connection, then with a body that is not an object, as both rows leave the key empty.
// The rows share one signed-in station and run in order, so each brings the page to the state it
// needs before it taps. runCases reaches the page through the row's hooks and finds its snack bars
// through rootWidget.
class StationWrites;
QWidget* rootWidget(StationWrites& t);

#include "write_failures.h"

using namespace write_failures;

class StationWrites : public program_rig::ExamProgram {
 public:
  using ExamProgram::settle;
  using ExamProgram::tap;
  using ExamProgram::waitUntil;
  QWidget* root() { return scope.get(); }
  // Null while another page is shown; body(), runner() and card() pass that null on, so waits can
  // poll them during a page change.
  ExamStationScreen* station() const { return dynamic_cast<ExamStationScreen*>(page()); }
  WaitingBody* body() const { return station() ? station()->waitingBody() : nullptr; }
  ExamRunner* runner() const { return station() ? station()->runner() : nullptr; }
  WaitingCard* card(const QString& id) const { return body() ? body()->card(id) : nullptr; }
  // The waiting list, leaving a running exam first.
  bool list() {
    if (runner() && station()->header()) tap(station()->header()->exitButton());
    return waitUntil([&] { return body() && body()->list() && card(QStringLiteral("s-1")); });
  }
  // Needs a running exam with its question view built, as neither is checked here; null means only
  // that there are no option rows.
  ExamOptionRow* firstOption() const {
    const auto rows = runner()->questionView()->optionsColumn()->rows();
    return rows.empty() ? nullptr : rows.front();
  }
  void run(const std::vector<WriteCase<StationWrites>>& cases) { runCases(server(), *this, cases); }
  void openStation() {
    open({1280, 800});
    signIn("900000006", "station123", QStringLiteral("/exam-stansiya"));
  }
};

QWidget* rootWidget(StationWrites& t) { return t.root(); }

TEST_F(StationWrites, AStartAndAnAnswerEndUsableAndSayWhy) {
  openStation();
  ASSERT_TRUE(list());
  run({
      {"exam start", "POST", [](StationWrites&) { return QStringLiteral("/exams/start"); }, "",
       [](StationWrites& t) {
         ASSERT_TRUE(t.list());
         t.tap(t.card(QStringLiteral("s-1"))->button());
       },
       [](StationWrites& t) {
         // The card must be back with its button enabled, so the start can be tried again.
         return t.station() && !t.station()->starting() && t.card(QStringLiteral("s-1")) &&
                !t.card(QStringLiteral("s-1"))->button()->isDisabled();
       },
       [](StationWrites& t) { return t.station()->startError().value_or(QString()); }, {}, {}, {"/exams/waiting"}},
      {"exam answer", "POST",
       [](StationWrites& t) {
         // An exam under way, on its first question.
         if (!t.runner()) {
           // EXPECT rather than ASSERT, because this lambda returns a value. The exam starts here
           // because runCases resolves the path before it clears the log and sets the fault, so
           // this start is neither counted nor failed.
           EXPECT_TRUE(t.list());
           t.tap(t.card(QStringLiteral("s-1"))->button());
           EXPECT_TRUE(t.waitUntil([&] { return t.runner() && t.runner()->questionView(); }));
           t.settle();
         }
         return t.station()->attempt() ? "/exams/" + t.station()->attempt()->attemptId + "/answer" : QString();
       },
       "",
       [](StationWrites& t) {
         // The runner is tested first because firstOption() dereferences it.
         ASSERT_TRUE(t.waitUntil([&] { return t.runner() && !t.runner()->busy() && t.firstOption(); }));
         t.tap(t.firstOption());
       },
       [](StationWrites& t) { return t.runner() && !t.runner()->busy(); },
       [](StationWrites& t) { return t.runner()->message().value_or(QString()); }},
  });
}
