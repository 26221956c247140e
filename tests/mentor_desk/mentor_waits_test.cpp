// The desk closed in the middle of each held request: the section left, or
// the window closed, while a note, a talk mark, a history or a board is on
// its way. Nothing may touch what has gone (run under ASan/UBSan).
#include "mentor_program.h"

namespace {

enum class Gone { sectionLeft, windowClosed };

struct Row {
  const char* name;
  const char* method;
  const char* path;
  Gone gone;
};

class HeldRequests : public MentorDesk, public ::testing::WithParamInterface<Row> {};

// Starts the request of the row on an open desk.
void start(MentorProgram& p, const Row& r) {
  const QString path = QString::fromUtf8(r.path);
  if (path == "/journal/note") {
    p.openJournals();
    p.click(p.button("notePrimary:s-2"));
    ASSERT_NE(p.journals()->editor("s-2"), nullptr);
    p.journals()->editor("s-2")->setPlainText(QStringLiteral("Kutilgan izoh"));
  } else if (path == "/journal/students") {
    p.openJournals();
  } else if (path == "/mentor/talks") {
    ASSERT_NE(p.find(QStringLiteral("redCard:s-2")), nullptr);
  }
  gServer->fault({{"method", r.method}, {"path", r.path}, {"kind", "delay"}, {"delayMs", 300}, {"times", 1}});
  const int before = fetches(r.method, r.path);
  if (path == "/journal/note") {
    p.click(p.button("notePrimary:s-2"));
  } else if (path == "/mentor/talk") {
    p.click(p.button("talk:s-2"));
  } else if (path == "/mentor/talks") {
    p.click(p.find(QStringLiteral("redCard:s-2"))->findChild<QWidget*>(QStringLiteral("talkLink")));
  } else {
    p.click(p.find<DayArrow>("prevDay"));
  }
  ASSERT_TRUE(waitUntil([&] { return fetches(r.method, r.path) > before; })) << r.name << ": nothing was sent";
}

TEST_P(HeldRequests, closeMidWait) {
  const Row r = GetParam();
  auto p = std::make_unique<MentorProgram>(QSize(1000, 800));
  p->signIn();
  start(*p, r);
  if (HasFatalFailure()) return;
  const int boards = fetches("GET", "/journal/students");
  if (r.gone == Gone::sectionLeft) {
    p->desk()->select(2);
    turns();
  } else {
    p.reset();
  }
  QTest::qWait(700);  // the held answer arrives
  turns(20);
  if (p) {
    EXPECT_NE(p->desk(), nullptr) << r.name;
    if (QString::fromUtf8(r.path) == "/journal/note") {
      // The badge follows the saved note although its section has gone.
      EXPECT_TRUE(waitUntil([&] { return fetches("GET", "/journal/students") > boards; })) << r.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Mentor, HeldRequests,
    ::testing::Values(Row{"note_section_left", "PUT", "/journal/note", Gone::sectionLeft},
                      Row{"note_window_closed", "PUT", "/journal/note", Gone::windowClosed},
                      Row{"mark_section_left", "POST", "/mentor/talk", Gone::sectionLeft},
                      Row{"mark_window_closed", "POST", "/mentor/talk", Gone::windowClosed},
                      Row{"history_section_left", "GET", "/mentor/talks", Gone::sectionLeft},
                      Row{"history_window_closed", "GET", "/mentor/talks", Gone::windowClosed},
                      Row{"board_section_left", "GET", "/journal/students", Gone::sectionLeft},
                      Row{"board_window_closed", "GET", "/journal/students", Gone::windowClosed}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
