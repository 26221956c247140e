// The mentor desk as the demo mentor meets it in the real program: the badges,
// marking and taking back talks, the talk history, a note for today, a look
// at yesterday with a draft that follows its student back to today, and the
// students section. The server's request log is the truth of what was sent.
#include "mentor_program.h"

#include "await_task.h"
#include "theme/app_motion.h"
#include "widgets/lazy_list.h"
#include "screens/teacher/students_section.h"

namespace {

// One program runs through the whole test, and the parts lean on each other: s-2 is marked, s-4 is
// unmarked, then their histories are opened in turn, and at the end the window is resized and the
// section changed. Moving a part changes what the later ones find.
TEST_F(MentorDesk, RedListBadgesTalksAndHistory) {
  MentorProgram p(QSize(1280, 800));
  p.signIn();
  // signIn() waits for the red list but not for the journals board, whose count feeds this badge,
  // so it is awaited here.
  ASSERT_TRUE(waitUntil([&] { return p.badge(1).has_value(); })) << "no journals badge";
  EXPECT_EQ(p.badge(0), std::optional<QString>("3"));
  EXPECT_EQ(p.desk()->panel()->options().items[0].badgeTone, SideNavBadgeTone::danger);
  const auto board = p.container().read(mentorJournalProvider);
  ASSERT_TRUE(board.hasValue());
  EXPECT_GT(board.value().uncommented, 0);
  // The expected number is read from the provider's board and not written down, so the check holds
  // for whatever count the server's data gives.
  EXPECT_EQ(p.badge(1), QString::number(board.value().uncommented)) << "the day's uncommented count";
  EXPECT_EQ(p.desk()->panel()->options().items[1].badgeTone, SideNavBadgeTone::accent);
  EXPECT_EQ(p.badge(2), std::nullopt);
  EXPECT_EQ(p.desk()->header()->title()->text(), QStringLiteral("Qizil ro'yxat"));

  // Aziz Karimov: marked, green after the reload.
  ToneButton* aziz = p.button("talk:s-2");
  ASSERT_NE(aziz, nullptr);
  EXPECT_EQ(aziz->look().label, QStringLiteral("Suhbat o'tkazildi"));
  EXPECT_EQ(aziz->look().background, AppColors::brand);
  // Cleared right before the tap, so that the body and the number of fetches read below belong to
  // this mark and not to the sign-in.
  gServer->clearLog();
  p.click(aziz);
  ASSERT_TRUE(waitUntil([&] {
    // Looked up anew in each round, because the reload may rebuild the card; the pointer taken
    // before the tap is not used after it.
    ToneButton* b = p.button("talk:s-2");
    return b && b->look().label == QStringLiteral("Suhbat o'tkazildi ✓");
  })) << "no green mark after the reload";
  const QJsonObject mark = gServer->lastBody("POST", "/mentor/talk");
  EXPECT_EQ(mark, (QJsonObject{{"isDone", true}, {"studentId", "s-2"}})) << QJsonDocument(mark).toJson().toStdString();
  EXPECT_EQ(p.button("talk:s-2")->look().background, 0xFFE9F7F1u);
  EXPECT_EQ(p.button("talk:s-2")->look().foreground, AppColors::success);
  // The log was emptied before the tap, so a single GET here already shows that the list was
  // fetched again after signing in.
  EXPECT_GE(fetches("GET", "/mentor/red-list"), 1) << "the list was not reloaded";
  EXPECT_FALSE(p.redList()->busyId().has_value());

  // Jasur Toshmatov's mark taken back.
  gServer->clearLog();
  p.click(p.button("talk:s-4"));
  ASSERT_TRUE(waitUntil([&] {
    ToneButton* b = p.button("talk:s-4");
    return b && b->look().label == QStringLiteral("Suhbat o'tkazildi");
  }));
  // The same route takes a mark back; isDone carries the wanted state, false here against true for
  // Aziz.
  EXPECT_EQ(gServer->lastBody("POST", "/mentor/talk"), (QJsonObject{{"isDone", false}, {"studentId", "s-4"}}));
  EXPECT_EQ(p.button("talk:s-4")->look().background, AppColors::brand);

  // The history: open Aziz's, move to Jasur's, close it.
  auto linkOf = [&](const char* id) -> QWidget* {
    // The link has the same object name on the cards, so it is searched under the student's own
    // card.
    QWidget* card = p.find(QStringLiteral("redCard:") + id);
    return card ? card->findChild<QWidget*>(QStringLiteral("talkLink")) : nullptr;
  };
  ASSERT_NE(linkOf("s-2"), nullptr);
  gServer->clearLog();
  p.click(linkOf("s-2"));
  ASSERT_TRUE(waitUntil([&] { return p.texts().contains(QStringLiteral("Zalda suhbat tarixi")); }));
  EXPECT_EQ(p.redList()->historyId(), std::optional<QString>("s-2"));
  EXPECT_EQ(gServer->lastQuery("GET", "/mentor/talks").value("studentId").toString(), QStringLiteral("s-2"));
  QWidget* history = p.find(QStringLiteral("talkHistory:s-2"));
  ASSERT_NE(history, nullptr);
  // Limited to the history's own texts: words such as "Bugun" may stand elsewhere on the page and
  // would otherwise pass the check.
  const QStringList lines = p.texts(history);
  for (const char* t : {"Bugun", "Kecha", "Jadval tuzdik", "Belgi olingan", "Mentor Demo"})
    EXPECT_TRUE(lines.contains(QString::fromUtf8(t))) << t << " in " << lines.join(" | ").toStdString();
  p.resize(1280, 1400);
  p.save("mentor-red-list-1280.png");
  // Back to the usual height, so the taps that follow meet the layout they had before the picture.
  p.resize(1280, 800);

  // With one history open, another card's link moves it there; the same link pressed once more,
  // below, closes it.
  p.click(linkOf("s-4"));
  ASSERT_TRUE(waitUntil([&] { return p.find(QStringLiteral("talkHistory:s-4")) != nullptr; }));
  EXPECT_EQ(p.find(QStringLiteral("talkHistory:s-2")), nullptr) << "one history at a time";
  p.click(linkOf("s-4"));
  turns(10);
  EXPECT_FALSE(p.redList()->historyId().has_value());
  EXPECT_EQ(p.find(QStringLiteral("talkHistory:s-4")), nullptr);

  p.resize(480, 900);
  p.save("mentor-red-list-480.png");
  // Fetched again by name after the resize, since the new width may have rebuilt the cards.
  ToneButton* narrow = p.button("talk:s-2");
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(narrow->height(), 44) << "compact windows have tall buttons";

  // "Barcha o'quvchilarim" is the teacher's students view.
  p.resize(1280, 800);
  gServer->clearLog();
  // Sections are chosen by the same index that badge() takes: 0 is the red list, 1 the journals
  // and 2 the students.
  p.desk()->select(2);
  ASSERT_TRUE(waitUntil([&] { return p.desk()->findChild<TeacherStudentsSection*>() != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return p.texts().contains(QStringLiteral("Aziz Karimov")); }));
  EXPECT_EQ(p.desk()->header()->title()->text(), QStringLiteral("Barcha o'quvchilarim"));
  EXPECT_GE(fetches("GET", "/students"), 1);
}

// A refused mark puts its line above the cards; the next press takes it away
// again. The cards keep their place and do not play their entrance again.
TEST_F(MentorDesk, TheRedListsErrorLineLeavesTheCardsInPlace) {
  MentorProgram p(QSize(1280, 800));
  p.signIn();
  ASSERT_TRUE(waitUntil([&] { return p.button("talk:s-4") != nullptr; }));
  turns(10);
  // Runs the first entrance to its end. A fade still under way from the first showing would look
  // like one that was played again.
  AppTicker::instance().advance(2000);
  turns(5);
  // Hidden lists are passed over; the one on the page is needed for its fade controllers.
  LazyListView* list = nullptr;
  for (LazyListView* l : p.redList()->findChildren<LazyListView*>())
    if (l->isVisible()) list = l;
  ASSERT_NE(list, nullptr);
  // Answers one POST with 409 and is then used up, so the second press below meets the next fault
  // and not this one.
  gServer->fault({{"method", "POST"}, {"path", "/mentor/talk"}, {"status", 409},
                  {"body", QJsonObject{{"message", "Bugun belgilab bo'lmaydi"}}}, {"times", 1}});
  p.click(p.button("talk:s-2"));
  // Both are needed: the message must be there and the call must be over, or the next press would
  // come while the section is still busy.
  ASSERT_TRUE(waitUntil([&] { return p.redList()->error().has_value() && !p.redList()->busyId(); }));
  turns(10);
  AppTicker::instance().advance(2000);
  turns(5);
  // Measured while the error line is shown. Later only x is compared, because the cards may move
  // up when the line above them goes.
  const QPoint at = p.button("talk:s-4")->mapTo(p.window, QPoint(0, 0));
  // The next press clears the line before its call: held, so the list is seen meanwhile.
  gServer->fault({{"method", "POST"}, {"path", "/mentor/talk"}, {"kind", "delay"}, {"delayMs", 600}, {"times", 1}});
  p.click(p.button("talk:s-4"));
  // Few turns on purpose: with the 5 in click() they make 8 x 16 = 128 ms of ticker time, so a
  // restarted fade is seen early in its run. A long advance as above would finish it and hide the
  // replay.
  turns(3);
  EXPECT_FALSE(p.redList()->error().has_value());
  for (const QString& key : list->flat().fadeKeys) {
    const AppAnimation* fade = list->fadeController(key);
    // A key without a controller has no fade to look at and is skipped.
    if (fade) {
      EXPECT_DOUBLE_EQ(fade->value(), 1.0) << "the cards' entrance at " << key.toStdString() << " played again";
    }
  }
  ASSERT_NE(p.button("talk:s-4"), nullptr);
  EXPECT_EQ(p.button("talk:s-4")->mapTo(p.window, QPoint(0, 0)).x(), at.x());
  // Lets the held call finish before the program is torn down at the end of the test.
  ASSERT_TRUE(waitUntil([&] { return !p.redList()->busyId(); }));
}

TEST_F(MentorDesk, JournalsNoteYesterdayAndADraftThatFollowsItsStudent) {
  // Starts at 480 wide, in one column, and widens only for the last part. The editors of s-2 and
  // s-7 must live through the day changes in between.
  MentorProgram p(QSize(480, 900));
  p.signIn();
  p.openJournals();
  MentorJournalsSection* j = p.journals();
  ASSERT_NE(j, nullptr);
  EXPECT_FALSE(j->twoPaneShown());
  ASSERT_FALSE(p.find<DayArrow>("nextDay")->active()) << "today: no next day";
  EXPECT_TRUE(p.find<DayArrow>("prevDay")->active());

  // A note for Aziz Karimov today.
  p.click(p.button("notePrimary:s-2"));
  // Asked from the section by student id, not from the card: the section hands out the editors,
  // and they may outlast the card that shows them.
  NoteEditor* ed = j->editor("s-2");
  ASSERT_NE(ed, nullptr);
  ASSERT_TRUE(waitUntil([&] { return ed->hasFocus(); })) << "the opened field takes focus";
  EXPECT_EQ(ed->objectName(), QStringLiteral("mentor-izoh-s-2"));
  EXPECT_EQ(p.button("notePrimary:s-2")->look().label, QStringLiteral("Izohni yuborish"));
  QTest::keyClicks(ed, "Bugun faol edingiz");
  // The log is not cleared here, so the reload is proved by comparison: the count after sending
  // must be higher than this one.
  const int boards = fetches("GET", "/journal/students");
  // The same button has two jobs: the first press opened the composer, this one sends what was
  // typed.
  p.click(p.button("notePrimary:s-2"));
  ASSERT_TRUE(waitUntil([&] {
    ToneButton* b = p.button("notePrimary:s-2");
    return b && b->look().label == QStringLiteral("Izoh yuborildi ✓");
  })) << "the card never turned into the written state";
  const QJsonObject note = gServer->lastBody("PUT", "/journal/note");
  // The whole body is compared, so an extra or missing key fails as well. The day is the one
  // today() works out at UTC+5.
  EXPECT_EQ(note, (QJsonObject{{"logDate", today()}, {"studentId", "s-2"}, {"text", "Bugun faol edingiz"}}))
      << QJsonDocument(note).toJson().toStdString();
  EXPECT_GT(fetches("GET", "/journal/students"), boards);
  EXPECT_FALSE(p.button("notePrimary:s-2")->active());
  EXPECT_TRUE(ed->toPlainText().isEmpty()) << "the draft is cleared";
  EXPECT_FALSE(j->openComposers().count("s-2"));
  EXPECT_TRUE(p.texts().contains(QStringLiteral("\"Bugun faol edingiz\"")));
  // Read after the reload, since the note changed the count. mentorBadge() turns 0 into no badge,
  // so the wait also holds if this was the last uncommented student.
  const int uncommented = p.container().read(mentorJournalProvider).value().uncommented;
  ASSERT_TRUE(waitUntil([&] { return p.badge(1) == mentorBadge(uncommented); }));

  // Yesterday: the saved note is quoted, a draft is typed for Aziza Karimova.
  gServer->clearLog();
  p.click(p.find<DayArrow>("prevDay"));
  // The next-day arrow becoming active is the sign that an earlier day is shown. It is looked up
  // twice because the header may be missing for a moment during the reload.
  ASSERT_TRUE(waitUntil([&] { return p.find<DayArrow>("nextDay") && p.find<DayArrow>("nextDay")->active(); }));
  const QDate yesterday = QDate::fromString(today(), Qt::ISODate).addDays(-1);
  EXPECT_EQ(p.journalDate(), yesterday.toString(Qt::ISODate));
  EXPECT_EQ(gServer->lastQuery("GET", "/journal/students").value("date").toString(), yesterday.toString(Qt::ISODate));
  ASSERT_TRUE(waitUntil([&] { return p.texts().contains(QStringLiteral("\"Kecha yaxshi ishladingiz, davom eting\"")); }));
  // The list builds its entries lazily, so a card further down may not exist until it is scrolled
  // to.
  ASSERT_NE(p.reveal(j->list(), "notePrimary:s-7"), nullptr);
  p.click(p.button("notePrimary:s-7"));
  // Kept for later: after the return to today the same object must be found again, not a new
  // editor filled with the same text.
  NoteEditor* draft = j->editor("s-7");
  ASSERT_NE(draft, nullptr);
  ASSERT_TRUE(waitUntil([&] { return draft->hasFocus(); }));
  QTest::keyClicks(draft, "Qoralama");
  p.save("mentor-journals-yesterday-480.png");

  // Back to today: the draft is in Aziza's field, caret at its end.
  p.click(p.reveal(j->list(), "nextDay"));
  // Today is recognised by the arrow going inactive. The arrow was active on yesterday's board, so
  // this cannot pass before the day has changed.
  ASSERT_TRUE(waitUntil([&] { return p.find<DayArrow>("nextDay") && !p.find<DayArrow>("nextDay")->active(); }));
  EXPECT_EQ(p.journalDate(), today());
  ASSERT_TRUE(waitUntil([&] { return p.reveal(j->list(), "mentor-izoh-s-7") != nullptr; }));
  EXPECT_EQ(p.find<NoteEditor>("mentor-izoh-s-7"), draft) << "the same editor";
  EXPECT_EQ(draft->toPlainText(), QStringLiteral("Qoralama"));
  // "Qoralama" has 8 characters, so 8 is the place after the last one; a caret put back at the
  // start would read 0.
  EXPECT_EQ(draft->textCursor().position(), 8);
  // One for s-2 and one for s-7. A third would mean that a change of day had made a new editor.
  EXPECT_EQ(j->editorsCreated(), 2);
  p.save("mentor-journals-480.png");

  // Wide: the composer in the detail pane.
  p.resize(1280, 800);
  // The section is wide enough for two panes now, yet the pane opens only once a student is
  // picked.
  ASSERT_NE(p.reveal(j->list(), "notePrimary:s-5"), nullptr);
  p.click(p.button("notePrimary:s-5"));
  ASSERT_TRUE(waitUntil([&] { return j->twoPaneShown(); }));
  QWidget* pane = p.find(QStringLiteral("mentor-izoh-paneli-s-5"));
  ASSERT_NE(pane, nullptr);
  // The editor for s-5 is made by the press, so its existence is checked before its focus.
  ASSERT_TRUE(waitUntil([&] { return j->editor("s-5") && j->editor("s-5")->hasFocus(); }));
  QTest::keyClicks(j->editor("s-5"), "Mashqlarni davom ettiring");
  p.save("mentor-journals-1280.png");
}

// A mark whose answer comes while another section is shown: the desk keeps
// the list for its badge, so without a reload the old violet button would be
// back, and the next tap would take the stored mark away.
TEST_F(MentorDesk, AMarkAnsweredWhileAnotherSectionIsShownShowsOnReturn) {
  MentorProgram p(QSize(1280, 800));
  p.signIn();
  ASSERT_EQ(p.button("talk:s-2")->look().label, QStringLiteral("Suhbat o'tkazildi"));
  // The delay is ten minutes, while waitUntil() gives up after about ten seconds, so the answer
  // comes when the fault is released and not by itself.
  gServer->fault({{"method", "POST"}, {"path", "/mentor/talk"}, {"kind", "delay"}, {"delayMs", 600000}, {"times", 1}});
  gServer->clearLog();
  p.click(p.button("talk:s-2"));
  // The request must have reached the server before the section changes; otherwise the answer
  // would not belong to a mark sent from the red list.
  ASSERT_TRUE(waitUntil([&] { return fetches("POST", "/mentor/talk") == 1; })) << "the mark was not sent";
  p.openJournals();
  // Counted after the switch and before the release, so an increase can come only from what
  // happens once the answer is let through.
  const int lists = fetches("GET", "/mentor/red-list");
  gServer->control("POST", "/faults/release");
  EXPECT_TRUE(waitUntil([&] {
    const auto v = p.container().read(mentorRedListProvider);
    // A value alone does not prove the reload is over, as the old one may be kept meanwhile; it
    // must also have stopped loading.
    return fetches("GET", "/mentor/red-list") > lists && v.hasValue() && !v.isLoading();
  })) << "the answer did not reload the red list";

  p.desk()->select(0);
  ASSERT_TRUE(waitUntil([&] { return p.button("talk:s-2") != nullptr; }));
  turns(10);
  ToneButton* aziz = p.button("talk:s-2");
  EXPECT_EQ(aziz->look().label.toStdString(), "Suhbat o'tkazildi ✓");
  EXPECT_EQ(aziz->look().background, 0xFFE9F7F1u);
  EXPECT_EQ(aziz->look().foreground, AppColors::success);
  QWidget* link = p.find(QStringLiteral("redCard:s-2"))->findChild<QWidget*>(QStringLiteral("talkLink"));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->accessibleName().toStdString(), "Bugun") << "the new last talk";

  // The next tap acts on what the server holds.
  const QList<MentorRedRow> held = awaitTask(p.container().read(journalRepositoryProvider)->redList());
  const auto stored = std::find_if(held.begin(), held.end(), [](const MentorRedRow& r) { return r.row.studentId == "s-2"; });
  ASSERT_NE(stored, held.end());
  ASSERT_TRUE(stored->talkedToday);
  gServer->clearLog();
  p.click(aziz);
  // clearLog() came just before, so exactly one POST is this tap's.
  ASSERT_TRUE(waitUntil([&] { return fetches("POST", "/mentor/talk") == 1; }));
  const QJsonObject next = gServer->lastBody("POST", "/mentor/talk");
  // The mark is stored, so talkedToday is true and the tap has to send isDone false. A stale
  // button would send true again.
  EXPECT_EQ(next, (QJsonObject{{"isDone", !stored->talkedToday}, {"studentId", "s-2"}}))
      << QJsonDocument(next).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace
