// The desk's rules as tables: pure text and day rules, then boards and red
// lists the server answers on purpose, each row named by what it shows.
#include "mentor_program.h"

#include <QtGui/QClipboard>

#include "widgets/panels.h"

namespace {

// ---------------------------------------------------------------- pure rules

TEST(MentorRules, dayShiftQuoteTrimAndPercent) {
  // What is not a real date gives no day at all, rather than a nearby one.
  struct DayRow {
    const char* name;
    const char* date;
    int n;
    std::optional<QString> want;
  };
  // 2026 is no leap year, so the day before 1 March is 28 February. 30 February and the unpadded
  // "2026-3-1" are refused even though their parts are numbers.
  for (const DayRow& r : std::vector<DayRow>{{"back a day", "2026-03-01", -1, QString("2026-02-28")},
                                             {"forward over a year", "2025-12-31", 1, QString("2026-01-01")},
                                             {"not a date", "kecha", -1, std::nullopt},
                                             {"no day in the month", "2026-02-30", 1, std::nullopt},
                                             {"empty", "", -1, std::nullopt},
                                             {"not zero-padded", "2026-3-1", 1, std::nullopt}})
    EXPECT_EQ(shiftedJournalDay(QString::fromUtf8(r.date), r.n), r.want) << r.name;

  struct QuoteRow {
    const char* name;
    std::optional<QString> quote;
    std::optional<qint64> gap;
    const char* want;
  };
  // The first row has both a quote and a gap, and the quote wins. A gap of 0 reads like no gap:
  // the number of days is added only when there are some.
  for (const QuoteRow& r : std::vector<QuoteRow>{{"quote", QString("Video ko'rdim"), 3, "Video ko'rdim"},
                                                 {"gap of 3", std::nullopt, 3, "Jurnal bo'sh · 3 kun"},
                                                 {"gap of 0", std::nullopt, 0, "Jurnal bo'sh"},
                                                 {"no gap", std::nullopt, std::nullopt, "Jurnal bo'sh"}}) {
    MentorJournalRow row;
    row.quote = r.quote;
    row.gapDays = r.gap;
    EXPECT_EQ(journalQuoteText(row), QString::fromUtf8(r.want)) << r.name;
  }

  // The byte-order mark is not white space to Qt, so QString::trimmed() would leave it and the
  // note would not count as empty. Blanks inside the text stay as they are.
  for (const auto& [name, text, want] : std::vector<std::tuple<const char*, QString, QString>>{
           {"ascii blanks", " \t\n ", ""},
           {"no-break and ideographic spaces", QString::fromUtf16(u"\u00A0\u3000\u2003"), ""},
           {"byte-order mark", QString::fromUtf16(u"\uFEFF"), ""},
           {"inner blanks kept", QString::fromUtf16(u"\u00A0 a  b \n"), "a  b"}})
    EXPECT_EQ(trimmedNote(text), want) << name;

  // Zeros are cut only behind a point, and a bare point goes with them: "40.00" becomes "40". The
  // plain "40" must keep its zero or it would read 4%.
  for (const auto& [name, in, want] : std::vector<std::tuple<const char*, QString, QString>>{
           {"point with zeros", "45.50", "45.5%"},
           {"only zeros after the point", "40.00", "40%"},
           {"no point", "45", "45%"},
           {"no point, trailing zero kept", "40", "40%"}})
    EXPECT_EQ(redPercentText(in), want) << name;

  // Both conditions must hold. 840 itself is wide enough, 839 is not, and a compact window stays
  // in one column even at 900.
  for (const auto& [name, compact, width, want] : std::vector<std::tuple<const char*, bool, double, bool>>{
           {"wide", false, 840, true}, {"just narrower", false, 839, false}, {"compact", true, 900, false}})
    EXPECT_EQ(journalTwoPaneCapable(compact, width), want) << name;

  // Not loaded yet and loaded with nothing to do both show no badge.
  EXPECT_EQ(mentorBadge(std::nullopt), std::nullopt) << "no result yet";
  EXPECT_EQ(mentorBadge(0), std::nullopt) << "0 shows no badge";
  EXPECT_EQ(mentorBadge(12), std::optional<QString>("12"));
}

// ---------------------------------------------------------------- answered boards

QJsonObject board(const char* date, const char* title, const char* dayLabel, QJsonArray items, int uncommented = 0) {
  // The total follows the items, but the uncommented count is given on its own, so a board without
  // rows can still carry a count for the badge tests.
  return {{"date", date},       {"dateTitle", title},     {"dayLabel", dayLabel},
          {"total", items.size()}, {"uncommented", uncommented}, {"uncommentedLabel", ""},
          {"items", items}};
}

QJsonObject student(const char* id, const char* name, QJsonObject extra = {}) {
  QJsonObject o{{"studentId", id}, {"fullName", name}, {"summaryLabel", "0/16 soat yozilgan"}};
  // insert() replaces a key that is already there, so extra can override the defaults as well as
  // add to them.
  for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
  return o;
}

// Answers the next board fetch with `body` and waits until it is shown.
void answerBoard(MentorProgram& p, const QJsonObject& body) {
  // The fault has to be in place before the invalidation starts the fetch. The wait is on the
  // title drawn on the page, so the journals must be open and the new title must differ from the
  // one shown, or it would end at once on the old board.
  gServer->fault({{"method", "GET"}, {"path", "/journal/students"}, {"body", body}, {"times", 1}});
  p.container().invalidate(mentorJournalProvider);
  const QString title = body.value("dateTitle").toString();
  ASSERT_TRUE(waitUntil([&] {
    AppText* t = p.find<AppText>("dateTitle");
    return t && t->text() == title;
  })) << "the board " << title.toStdString() << " never showed";
  turns(10);
}

void answerRedList(MentorProgram& p, const QJsonArray& items) {
  // The red list has no title to wait for, so the rise in fetches marks the request and the 20
  // turns after it leave time for the answer to be shown.
  gServer->fault({{"method", "GET"}, {"path", "/mentor/red-list"}, {"body", QJsonObject{{"items", items}}}, {"times", 1}});
  const int before = fetches("GET", "/mentor/red-list");
  p.container().invalidate(mentorRedListProvider);
  ASSERT_TRUE(waitUntil([&] { return fetches("GET", "/mentor/red-list") > before; }));
  turns(20);
}

// At 700 wide the section has one column, so cards and arrows are all found in the same list.
TEST_F(MentorDesk, BoardTables) {
  MentorProgram p(QSize(700, 900));
  p.signIn();
  p.openJournals();

  // The next-day arrow by the day label; an unparsable date moves nothing.
  struct ArrowRow {
    const char* name;
    const char* date;
    const char* label;
    bool next;
  };
  // The label decides, not the date: just "Bugun" closes the way forward, and an empty label
  // leaves it open. The dates are fixed, so the result does not depend on the day the test runs.
  for (const ArrowRow& r : std::vector<ArrowRow>{{"today", "2026-03-10", "Bugun", false},
                                                 {"no label", "2026-03-09", "", true},
                                                 {"yesterday", "2026-03-08", "Kecha", true},
                                                 {"not a date", "kecha", "Kecha", true}}) {
    answerBoard(p, board(r.date, (std::string("Kun ") + r.name).c_str(), r.label, QJsonArray{student("s-1", "A")}));
    EXPECT_EQ(p.find<DayArrow>("nextDay")->active(), r.next) << r.name;
    EXPECT_TRUE(p.find<DayArrow>("prevDay")->active()) << r.name;
    // Both arrows are active on this board, yet "kecha" cannot be shifted. No day is chosen, so
    // the provider still holds none and no board is fetched.
    if (QString::fromUtf8(r.date) == QStringLiteral("kecha")) {
      const int before = fetches("GET", "/journal/students");
      p.click(p.find<DayArrow>("prevDay"));
      p.click(p.find<DayArrow>("nextDay"));
      turns(20);
      EXPECT_EQ(p.journalDate(), std::nullopt) << "both arrows are inert";
      EXPECT_EQ(fetches("GET", "/journal/students"), before);
    }
  }

  // Cards: the quote box, a note without text, an empty board.
  QJsonArray rows{
      student("q-3", "Gap uch", {{"gapDays", 3}}),
      student("q-0", "Gap nol", {{"gapDays", 0}}),
      student("q-n", "Gap yo'q"),
      student("q-w", "Yozilgan", {{"hasNote", true}, {"noteStateLabel", "Izoh yozilgan"}}),
  };
  answerBoard(p, board("2026-03-10", "Kartalar", "Bugun", rows));
  struct CardRow {
    const char* id;
    const char* quote;
  };
  // The box depends on the journal and not on the note, so the written card q-w still reads as an
  // empty journal.
  for (const CardRow& r : std::vector<CardRow>{{"q-3", "Jurnal bo'sh · 3 kun"}, {"q-0", "Jurnal bo'sh"},
                                               {"q-n", "Jurnal bo'sh"}, {"q-w", "Jurnal bo'sh"}}) {
    QWidget* card = p.find(QStringLiteral("journalCard:") + r.id);
    ASSERT_NE(card, nullptr) << r.id;
    QWidget* box = card->findChild<QWidget*>(QStringLiteral("quoteBox"));
    ASSERT_NE(box, nullptr);
    // The full list of texts is compared, so a second line in the box would fail too.
    EXPECT_EQ(p.texts(box), QStringList{QString::fromUtf8(r.quote)}) << r.id;
  }
  QWidget* written = p.find(QStringLiteral("journalCard:q-w"));
  EXPECT_EQ(written->findChild<QWidget*>(QStringLiteral("savedNote")), nullptr) << "no quoted note without text";
  EXPECT_EQ(written->findChild<QWidget*>(QStringLiteral("notePill"))->accessibleName(), QStringLiteral("Izoh yozilgan"));
  ToneButton* done = p.button("notePrimary:q-w");
  EXPECT_EQ(done->look().label, QStringLiteral("Izoh yuborildi ✓"));
  EXPECT_FALSE(done->active());
  // The button is inactive, so the press must not open a composer for a note that is already
  // written.
  p.click(done);
  EXPECT_TRUE(p.journals()->openComposers().empty()) << "tapping a written card does nothing";
  p.save("mentor-journal-cards-700.png");

  answerBoard(p, board("2026-03-10", "Bo'sh kun", "Bugun", {}));
  EXPECT_TRUE(p.texts().contains(QStringLiteral("Sizga o'quvchi biriktirilmagan")));
}

// One editor, that of s-2, is used throughout. A refused blank draft, the length limit, a failed
// save and a successful one follow each other, and the composer must stay open until the last.
TEST_F(MentorDesk, DraftRules) {
  MentorProgram p(QSize(700, 900));
  p.signIn();
  p.openJournals();
  MentorJournalsSection* j = p.journals();

  // A blank draft (Unicode spaces too): "Izoh bo'sh", nothing sent.
  p.click(p.button("notePrimary:s-2"));
  NoteEditor* ed = j->editor("s-2");
  ASSERT_NE(ed, nullptr);
  // Set directly, since these spaces are awkward to type. Trimming leaves nothing of them, which
  // is what counts as blank.
  ed->setPlainText(QString::fromUtf16(u" \u00A0\n\u3000"));
  gServer->clearLog();
  p.click(p.button("notePrimary:s-2"));
  // Time for a request to show up in the log if one had been sent by mistake; the count of 0 below
  // would mean little without it.
  turns(20);
  EXPECT_EQ(j->error(), std::optional<QString>("Izoh bo'sh"));
  EXPECT_TRUE(p.texts().contains(QStringLiteral("Izoh bo'sh")));
  EXPECT_EQ(fetches("PUT", "/journal/note"), 0);
  EXPECT_TRUE(j->openComposers().count("s-2")) << "the composer stays open";

  // 1000 characters are accepted; the 1001st is refused, typed or pasted.
  struct LimitRow {
    const char* name;
    bool paste;
    int start;
    int add;
    int want;
  };
  // Start plus add against the limit: 999 + 2 would be 1001 and stops at 1000; 600 + 500 would be
  // 1100, so 400 of the pasted characters fit. The full field takes none of the 5.
  for (const LimitRow& r : std::vector<LimitRow>{{"typed up to the limit", false, 998, 2, 1000},
                                                 {"typed past the limit", false, 999, 2, 1000},
                                                 {"pasted up to the limit", true, 0, 1000, 1000},
                                                 {"pasted past the limit", true, 600, 500, 1000},
                                                 {"pasted into a full field", true, 1000, 5, 1000}}) {
    ed->setPlainText(QString(r.start, QLatin1Char('a')));
    // Setting the text leaves the caret at the start. At the end, the added letters come after the
    // old ones, which the check on the beginning of the text relies on.
    ed->moveCursor(QTextCursor::End);
    ed->setFocus();
    turns();
    if (r.paste) {
      QApplication::clipboard()->setText(QString(r.add, QLatin1Char('b')));
      ed->paste();
    } else {
      QTest::keyClicks(ed, QString(r.add, QLatin1Char('b')));
    }
    EXPECT_EQ(ed->toPlainText().size(), r.want) << r.name;
    // The length alone would not tell which letters were dropped. The old text is all "a" and the
    // new all "b", so this shows that the addition was cut and not what stood there.
    EXPECT_TRUE(ed->toPlainText().startsWith(QString(std::min(r.start, 1000), QLatin1Char('a')))) << r.name
        << ": what was there stays";
  }

  // A failed save keeps draft, composer and message; the next try clears it.
  ed->setPlainText(QStringLiteral("Yaxshi"));
  // Refuses one save and is then spent, so the next press gets the delay set further down.
  gServer->fault({{"method", "PUT"}, {"path", "/journal/note"}, {"status", 400},
                  {"body", QJsonObject{{"message", "Izoh saqlanmadi"}}}, {"times", 1}});
  p.click(p.button("notePrimary:s-2"));
  ASSERT_TRUE(waitUntil([&] { return j->error() == std::optional<QString>("Izoh saqlanmadi"); }));
  turns(10);
  EXPECT_TRUE(p.texts().contains(QStringLiteral("Izoh saqlanmadi")));
  EXPECT_EQ(ed->toPlainText(), QStringLiteral("Yaxshi"));
  EXPECT_TRUE(j->openComposers().count("s-2"));
  // The section must be free again after the failure, or the next try could not start.
  EXPECT_FALSE(j->sendingId().has_value());
  // While the next try is on its way the old message is gone from the page.
  gServer->fault({{"method", "PUT"}, {"path", "/journal/note"}, {"kind", "delay"}, {"delayMs", 60000}, {"times", 1}});
  p.click(p.button("notePrimary:s-2"));
  ASSERT_TRUE(waitUntil([&] { return j->sendingId() == std::optional<QString>("s-2"); }));
  // The save is still held here, so a missing message means it was cleared when the try began and
  // not by its success.
  turns(10);
  EXPECT_FALSE(p.texts().contains(QStringLiteral("Izoh saqlanmadi")));
  // Ends the delay at once; a minute is longer than waitUntil() would wait.
  gServer->control("POST", "/faults/release");
  ASSERT_TRUE(waitUntil([&] { return p.button("notePrimary:s-2") &&
                                     p.button("notePrimary:s-2")->look().label == QStringLiteral("Izoh yuborildi ✓"); }));
  EXPECT_FALSE(j->error().has_value());
}

TEST_F(MentorDesk, RedListAndBadgeTables) {
  MentorProgram p(QSize(1280, 900));
  p.signIn();

  // One row of the red list with ordinary defaults; extra overrides them, so the rows below name
  // just what sets them apart.
  auto red = [](const char* id, QJsonObject extra) {
    QJsonObject o{{"studentId", id}, {"fullName", QString("Talaba ") + id}, {"percent", "40"},
                  {"summaryLabel", "8-qadam"}, {"formulaLabel", "8 qadam × 5"}, {"status", "QIZIL_ROYXAT"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
    return o;
  };
  answerRedList(p, {red("r-1", {{"percent", "45.50"}, {"lastTalkLabel", "Kecha"}}),
                    red("r-2", {{"percent", "40.00"}, {"formulaLabel", "butun yozuv"}, {"status", "BLOKLANGAN"}}),
                    red("r-3", {{"percent", "45"}, {"formulaLabel", ""}, {"status", "EXAM_TALAB"}})});
  struct Row {
    const char* id;
    const char* percent;
    const char* chip;
    std::optional<StatusChipKind> status;
    bool link;
  };
  // The percentages go through redPercentText(). The chip takes the formula up to the "×", so "8
  // qadam × 5" gives "8 qadam", and the whole text where there is none. The plain red-list status
  // gets no status chip, and the link needs a last talk.
  for (const Row& r : std::vector<Row>{{"r-1", "45.5%", "8 qadam", std::nullopt, true},
                                       {"r-2", "40%", "butun yozuv", StatusChipKind::bloklangan, false},
                                       {"r-3", "45%", "", StatusChipKind::examTalab, false}}) {
    QWidget* card = p.find(QStringLiteral("redCard:") + r.id);
    ASSERT_NE(card, nullptr) << r.id;
    EXPECT_EQ(card->findChild<AppText*>(QStringLiteral("redPercent"))->text(), QString::fromUtf8(r.percent)) << r.id;
    const auto metas = card->findChildren<MetaChip*>();
    // ASSERT, because metas[0] is read next. An empty formula still has its chip, with an empty
    // name.
    ASSERT_EQ(metas.size(), 1) << r.id;
    EXPECT_EQ(metas[0]->accessibleName(), QString::fromUtf8(r.chip)) << r.id;
    const auto chips = card->findChildren<StatusChip*>();
    EXPECT_EQ(chips.size(), r.status ? 1 : 0) << r.id;
    if (r.status && !chips.isEmpty()) {
      EXPECT_EQ(chips[0]->kind(), *r.status) << r.id;
    }
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("talkLink")) != nullptr, r.link) << r.id;
  }
  EXPECT_EQ(chipText(StatusChipKind::bloklangan), QStringLiteral("BLOKLANGAN"));
  // The badge is the number of rows just answered.
  EXPECT_EQ(p.badge(0), std::optional<QString>("3"));

  // An open history stays when its student leaves the list, and below an empty one.
  p.click(p.find(QStringLiteral("redCard:r-1"))->findChild<QWidget*>(QStringLiteral("talkLink")));
  // The server knows no such student: the history shows its answer in red, without a retry.
  ASSERT_TRUE(waitUntil([&] { return p.find<AppText>("talkHistoryError") != nullptr; }));
  EXPECT_EQ(p.find<AppText>("talkHistoryError")->text(), QStringLiteral("O'quvchi topilmadi"));
  EXPECT_EQ(p.find<AppText>("talkHistoryError")->style().color, QColor::fromRgba(AppColors::danger));
  // Searched in the history alone, so a retry text elsewhere on the page does not count.
  EXPECT_FALSE(p.texts(p.find(QStringLiteral("talkHistory:r-1"))).contains(QStringLiteral("Qayta urinish")));
  answerRedList(p, {red("r-2", {})});
  // The open history hangs on the section's id and not on the row, so the reload that drops r-1
  // leaves it open.
  EXPECT_EQ(p.redList()->historyId(), std::optional<QString>("r-1"));
  EXPECT_NE(p.find(QStringLiteral("talkHistory:r-1")), nullptr) << "the history outlives the row";
  answerRedList(p, {});
  EXPECT_TRUE(p.texts().contains(QStringLiteral("Qizil ro'yxat bo'sh")));
  EXPECT_NE(p.find(QStringLiteral("talkHistory:r-1")), nullptr);
  EXPECT_EQ(p.badge(0), std::nullopt) << "an empty list shows no badge";

  // 12 rows and 12 uncommented; a reload keeps them, a failed reload too.
  QJsonArray twelve;
  for (int i = 0; i < 12; ++i) twelve.append(red(QString("t-%1").arg(i).toUtf8().constData(), {}));
  answerRedList(p, twelve);
  EXPECT_EQ(p.badge(0), std::optional<QString>("12"));
  gServer->fault({{"method", "GET"}, {"path", "/journal/students"}, {"times", 1},
                  {"body", board("2026-03-10", "O'n ikki", "Bugun", {}, 12)}});
  p.container().invalidate(mentorJournalProvider);
  // The journals are not open in this test, so answerBoard() would wait for a title that is not
  // there; the badge is the sign instead.
  ASSERT_TRUE(waitUntil([&] { return p.badge(1) == std::optional<QString>("12"); }));
  // The failure is held back for 600 ms, which gives two moments to look at: during the reload and
  // after it has failed.
  gServer->fault({{"method", "GET"}, {"path", "/mentor/red-list"}, {"delayMs", 600}, {"status", 500},
                  {"body", QJsonObject{{"message", "x"}}}, {"times", 1}});
  const int before = fetches("GET", "/mentor/red-list");
  p.container().invalidate(mentorRedListProvider);
  // The request is out but its answer is not, so the badge is read here while the list is loading.
  ASSERT_TRUE(waitUntil([&] { return fetches("GET", "/mentor/red-list") > before; }));
  turns(5);
  EXPECT_EQ(p.badge(0), std::optional<QString>("12")) << "kept during the reload";
  // Longer than the 600 ms of the fault, so the failure has arrived when the badge is read again.
  QTest::qWait(700);
  turns(10);
  EXPECT_EQ(p.badge(0), std::optional<QString>("12")) << "kept after a failed reload";
  EXPECT_TRUE(p.texts().contains(QStringLiteral("Ma'lumot olinmadi"))) << "the list shows the failure";
  gServer->fault({{"method", "GET"}, {"path", "/journal/students"}, {"times", 1},
                  {"status", 500}, {"body", QJsonObject{{"message", "x"}}}});
  p.container().invalidate(mentorJournalProvider);
  // The badge is expected not to change, so there is nothing to wait for, and a fixed time is
  // given instead.
  QTest::qWait(200);
  turns(10);
  EXPECT_EQ(p.badge(1), std::optional<QString>("12")) << "a failed reload keeps the last count";
  gServer->fault({{"method", "GET"}, {"path", "/journal/students"}, {"times", 1},
                  {"body", board("2026-03-10", "Nol", "Bugun", {}, 0)}});
  p.container().invalidate(mentorJournalProvider);
  // A board that loads with 0 does clear the badge, unlike the failed reload above, which kept the
  // 12.
  ASSERT_TRUE(waitUntil([&] { return !p.badge(1).has_value(); })) << "0 shows no badge";
}

}  // namespace
