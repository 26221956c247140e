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

constexpr int kHoldMs = 300;

enum Section { queueSection = 0, studentsSection = 1, resultsSection = 2 };

struct HeldRow {
  const char* name;
  QString method;
  QString path;
  Section section;
  // Starts the held request once the desk is shown (nothing when the sign-in
  // itself starts it).
  std::function<void(Program&)> start;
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
       }},
      {"students' first load", "GET", "/students", studentsSection, [](Program& p) { p.desk()->select(1); }},
      {"results' first load", "GET", "/exams/attempts", resultsSection, [](Program& p) { p.desk()->select(2); }},
  };
  return rows;
}

// Signs in with the row's request held and waits until the server has it.
std::unique_ptr<Program> startHeld(const HeldRow& r) {
  auto p = std::make_unique<Program>(QSize(1280, 800));
  const bool atSignIn = !r.start;
  if (atSignIn) hold(r.method, r.path, kHoldMs);
  p->typeCredentials("900000003", "teacher123");
  EXPECT_TRUE(waitUntil([&] { return p->desk() != nullptr; })) << "the teacher desk never came";
  turns(10);
  if (!atSignIn) {
    hold(r.method, r.path, kHoldMs);
    r.start(*p);
  }
  EXPECT_TRUE(waitUntil([&] { return server()->logOf(r.method, r.path).size() >= 1; })) << r.path.toStdString();
  return p;
}

// Waits past the hold so that the answer comes to what is left.
void outwaitTheHold() {
  QTest::qWait(kHoldMs + 150);
  turns(20);
}

}  // namespace

using TeacherWaits = TeacherDesk;

TEST_F(TeacherWaits, SectionLeftDuringEachHeldRequest) {
  for (const HeldRow& r : heldRows()) {
    SCOPED_TRACE(r.name);
    server()->reset();
    AppHaptics::clearRecorded();
    std::unique_ptr<Program> p = startHeld(r);
    ASSERT_NE(p->desk(), nullptr);
    QPointer<QWidget> shown(p->desk()->currentBody());
    p->desk()->select(r.section == studentsSection ? queueSection : studentsSection);
    ASSERT_TRUE(waitUntil([&] { return shown.isNull(); })) << "the section goes with the switch";
    outwaitTheHold();
    ASSERT_NE(p->desk(), nullptr);
    SnackBarHost* host = SnackBarHost::find(p->desk());
    EXPECT_TRUE(!host || !host->showing()) << "no toast";
    EXPECT_TRUE(AppHaptics::recorded().isEmpty()) << "no haptic";
  }
}

TEST_F(TeacherWaits, WindowClosedDuringEachHeldRequest) {
  for (const HeldRow& r : heldRows()) {
    SCOPED_TRACE(r.name);
    server()->reset();
    AppHaptics::clearRecorded();
    std::unique_ptr<Program> p = startHeld(r);
    p.reset();
    outwaitTheHold();
    EXPECT_TRUE(AppHaptics::recorded().isEmpty()) << "no haptic";
  }
}
