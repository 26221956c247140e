// The journals' two-pane rules: students picked wide keep their composers
// after narrowing; a selected row that comes back with a note, or leaves the
// board, falls back to one column and the pane returns with the row.
#include "mentor_program.h"

namespace {

// A board with just the fields these tests need. Its title serves as the marker by which answer()
// knows the board has arrived, so boards that follow each other need different titles.
QJsonObject boardWith(const char* title, std::vector<std::pair<const char*, bool>> rows) {
  QJsonArray items;
  for (const auto& [id, hasNote] : rows)
    items.append(QJsonObject{{"studentId", id}, {"fullName", QString("Talaba ") + id}, {"hasNote", hasNote}});
  return {{"date", today()}, {"dateTitle", title}, {"dayLabel", "Bugun"}, {"items", items}};
}

// Swaps the board under the open section. The fault goes in before the invalidation so that the
// refetch meets it. The first wait sees the request leave, the second sees the provider hold the
// new title, and the turns then let the page draw it.
void answer(MentorProgram& p, const QJsonObject& body) {
  gServer->fault({{"method", "GET"}, {"path", "/journal/students"}, {"body", body}, {"times", 1}});
  const int before = fetches("GET", "/journal/students");
  p.container().invalidate(mentorJournalProvider);
  ASSERT_TRUE(waitUntil([&] { return fetches("GET", "/journal/students") > before; }));
  ASSERT_TRUE(waitUntil([&] {
    const auto v = p.container().read(mentorJournalProvider);
    return v.hasValue() && v.value().dateTitle == body.value("dateTitle").toString();
  }));
  turns(20);
}

// Two composers are opened one after the other in the pane, so that narrowing has both a selected
// student, s-4, and one that is merely open, s-1.
TEST_F(MentorDesk, PickedWideStaysOpenNarrow) {
  MentorProgram p(QSize(1280, 900));
  p.signIn();
  p.openJournals();
  MentorJournalsSection* j = p.journals();
  p.click(p.button("notePrimary:s-1"));
  ASSERT_TRUE(waitUntil([&] { return j->twoPaneShown(); }));
  EXPECT_NE(p.find(QStringLiteral("mentor-izoh-paneli-s-1")), nullptr);
  QTest::keyClicks(j->editor("s-1"), "Birinchi");

  // Another student's card moves the pane; its own composer opens there.
  ASSERT_NE(p.reveal(j->paneList(), "notePrimary:s-4"), nullptr);
  p.click(p.button("notePrimary:s-4"));
  ASSERT_TRUE(waitUntil([&] { return p.find(QStringLiteral("mentor-izoh-paneli-s-4")) != nullptr; }));
  EXPECT_EQ(p.find(QStringLiteral("mentor-izoh-paneli-s-1")), nullptr);
  EXPECT_EQ(j->selectedId(), std::optional<QString>("s-4"));
  QTest::keyClicks(j->editor("s-4"), "Ikkinchi");
  // Moving the pane closes nothing: s-1 is no longer shown there but still counts as open.
  EXPECT_EQ(j->openComposers(), (std::set<QString>{"s-1", "s-4"}));

  // Narrower than 840: one column, both composers open with their drafts.
  p.resize(760, 900);
  ASSERT_TRUE(waitUntil([&] { return !j->twoPaneShown(); }));
  EXPECT_EQ(j->selectedId(), std::optional<QString>("s-4"));
  for (const auto& [id, text] : std::vector<std::pair<QString, QString>>{{"s-1", "Birinchi"}, {"s-4", "Ikkinchi"}}) {
    // The single column is lazy too, so each field is scrolled to before its card's button is
    // looked up.
    ASSERT_NE(p.reveal(j->list(), QStringLiteral("mentor-izoh-") + id), nullptr) << id.toStdString();
    EXPECT_EQ(j->editor(id)->toPlainText(), text);
    EXPECT_EQ(p.button(QStringLiteral("notePrimary:") + id)->look().label, QStringLiteral("Izohni yuborish"));
  }
  EXPECT_EQ(j->editorsCreated(), 2) << "the same editors, adopted by the new cards";
  p.save("mentor-journals-narrowed-760.png");

  // Wide again, the pane's close button: composer closed, selection cleared.
  p.resize(1280, 900);
  ASSERT_TRUE(waitUntil([&] { return j->twoPaneShown(); }));
  QWidget* pane = p.find(QStringLiteral("mentor-izoh-paneli-s-4"));
  ASSERT_NE(pane, nullptr);
  p.click(pane->findChild<QWidget*>(QStringLiteral("paneClose")));
  ASSERT_TRUE(waitUntil([&] { return !j->twoPaneShown(); }));
  EXPECT_FALSE(j->selectedId().has_value());
  // Closing ends the composer of s-4 alone; s-1, left open earlier, is untouched.
  EXPECT_EQ(j->openComposers(), (std::set<QString>{"s-1"}));
  EXPECT_EQ(j->editor("s-4")->toPlainText(), QStringLiteral("Ikkinchi")) << "closing keeps the draft";
}

TEST_F(MentorDesk, SelectedRowBackWithANoteFallsBack) {
  MentorProgram p(QSize(1280, 900));
  p.signIn();
  p.openJournals();
  MentorJournalsSection* j = p.journals();
  // A made-up board replaces the server's, so the rows and their notes are known exactly.
  answer(p, boardWith("Birinchi", {{"a-1", false}, {"a-2", false}}));
  p.click(p.button("notePrimary:a-2"));
  ASSERT_TRUE(waitUntil([&] { return j->twoPaneShown(); }));

  struct Row {
    const char* name;
    std::vector<std::pair<const char*, bool>> rows;
    bool pane;
  };
  // The rows run in order on one program, and a-2 is picked just once, before them. The pane
  // therefore goes, returns, goes and returns purely by what the board says. In the last row a-2
  // has moved from second to first place, so the selection must follow the id and not the
  // position.
  for (const Row& r : std::vector<Row>{{"back with a note", {{"a-1", false}, {"a-2", true}}, false},
                                       {"back without one", {{"a-1", false}, {"a-2", false}}, true},
                                       {"gone from the board", {{"a-1", false}}, false},
                                       {"back again", {{"a-2", false}, {"a-1", false}}, true}}) {
    answer(p, boardWith(r.name, r.rows));
    EXPECT_EQ(j->twoPaneShown(), r.pane) << r.name;
    // Checked also while the pane is hidden: the kept id is what lets the pane come back without a
    // new tap.
    EXPECT_EQ(j->selectedId(), std::optional<QString>("a-2")) << r.name << ": the id is kept";
    EXPECT_EQ(p.find(QStringLiteral("mentor-izoh-paneli-a-2")) != nullptr, r.pane) << r.name;
  }
}

}  // namespace
