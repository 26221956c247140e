// The teacher desk while the server holds a request (the "delay" fault): the
// section left or the window closed during the queue's first load, an
// approval, and the first loads of the students and the exam results. Nothing
// may crash (run under ASan/UBSan), toast or buzz afterwards.
#include <QtCore/QPointer>

#include <functional>
#include <memory>

#include "teacher_program.h"

using namespace teacher_test;

namespace {

constexpr int kHoldMs = 250;
constexpr int kClosedHoldMs = 800;  // long enough for a window's requests to be held together

enum Section { queueSection = 0, studentsSection = 1, resultsSection = 2 };

struct HeldRow {
  const char* name;
  QString method;
  QString path;
  Section section;
  // Starts the held request once the desk is shown (nothing when the sign-in
  // itself starts it).
  std::function<void(Program&)> start;
  int holdMs = kHoldMs;
};

const std::vector<HeldRow>& heldRows() {
  static const std::vector<HeldRow> rows{
      {"queue's first load", "GET", "/progress/queue", queueSection, {}},
      {"approval", "POST", "/progress/approve", queueSection,
       [](Program& p) {
         ASSERT_TRUE(waitUntil([&] { return p.findButton("approve:s-2") != nullptr; }));
         turns(10);
         click(p.findButton("approve:s-2"));
         EXPECT_TRUE(p.queue()->busyStudent().has_value());
       },
       1200},  // outlasts the switch away on a slow (sanitized) build
      {"students' first load", "GET", "/students", studentsSection, [](Program& p) { p.desk()->select(1); }},
      {"results' first load", "GET", "/exams/attempts", resultsSection, [](Program& p) { p.desk()->select(2); }},
  };
  return rows;
}

void signInWithoutWaiting(Program& p) {
  p.typeCredentials("900000003", "teacher123");
  EXPECT_TRUE(waitUntil([&] { return p.desk() != nullptr; })) << "the teacher desk never came";
  turns(10);
}

// Starts the row's request under a hold once the desk is shown (the queue's
// first load: signs in under it) and waits until the server has it.
void startHeld(Program& p, const HeldRow& r, int ms = 0) {
  const qsizetype before = server()->logOf(r.method, r.path).size();
  hold(r.method, r.path, ms > 0 ? ms : r.holdMs);
  if (r.start) r.start(p);
  else signInWithoutWaiting(p);
  EXPECT_TRUE(waitUntil([&] { return server()->logOf(r.method, r.path).size() > before; })) << r.path.toStdString();
}

// Waits past the hold so that the answer comes to what is left.
void outwaitTheHold(int ms = kHoldMs) {
  QTest::qWait(ms + 150);
  turns(20);
}

}  // namespace

using TeacherWaits = TeacherDesk;

TEST_F(TeacherWaits, SectionLeftDuringEachHeldRequest) {
  // One window for all: the sign-in is the queue's first load.
  Program p(QSize(1280, 800));
  for (const HeldRow& r : heldRows()) {
    SCOPED_TRACE(r.name);
    AppHaptics::clearRecorded();
    if (p.desk()) {
      p.desk()->select(queueSection);
      ASSERT_TRUE(waitUntil([&] { return p.findButton("approve:s-2") != nullptr; }));
      turns(10);
    }
    startHeld(p, r);
    ASSERT_NE(p.desk(), nullptr);
    QPointer<QWidget> shown(p.desk()->currentBody());
    p.desk()->select(r.section == studentsSection ? queueSection : studentsSection);
    ASSERT_TRUE(waitUntil([&] { return shown.isNull(); })) << "the section goes with the switch";
    outwaitTheHold(r.holdMs);
    ASSERT_NE(p.desk(), nullptr);
    SnackBarHost* host = SnackBarHost::find(p.desk());
    EXPECT_TRUE(!host || !host->showing()) << "no toast";
    EXPECT_TRUE(AppHaptics::recorded().isEmpty()) << "no haptic";
  }
}

TEST_F(TeacherWaits, WindowClosedDuringEachHeldRequest) {
  // The queue's first load alone; then an approval, the students' and the
  // results' first loads all held at once.
  const std::vector<HeldRow>& rows = heldRows();
  const std::vector<std::vector<size_t>> windows{{0}, {1, 2, 3}};
  for (const auto& group : windows) {
    server()->reset();
    AppHaptics::clearRecorded();
    auto p = std::make_unique<Program>(QSize(1280, 800));
    if (group.front() != 0) signInWithoutWaiting(*p);
    for (size_t i : group) {
      SCOPED_TRACE(rows[i].name);
      startHeld(*p, rows[i], kClosedHoldMs);
    }
    p.reset();
    outwaitTheHold(kClosedHoldMs);
    EXPECT_TRUE(AppHaptics::recorded().isEmpty()) << "no haptic";
  }
}
