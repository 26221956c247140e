// The super admin's table kit and the pure rules of the content list and
// the question bank: how a TableCard is cut at a width, the pager's arrows,
// the chips' colours, the next empty step and the add form's checks.
#include <QtCore/QJsonArray>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cmath>

#include "screens/super_admin/admin_shared.h"
#include "screens/super_admin/content_section.h"
#include "screens/super_admin/questions_section.h"
#include "widgets/data_table.h"
#include "widgets/page_states.h"

namespace {

using K = TableCardPiece::Kind;
using namespace content_rules;

// The window width and the text scale are what the layout rules under test react to; the height
// stays at 800 throughout.
AppContextData contextOf(double windowWidth, double textScale = 1.0) {
  AppContextData c;
  c.windowSize = QSizeF(windowWidth, 800);
  c.textScale = textScale;
  return c;
}

// Builds a two-column table with the given number of rows. The tests choose widths around the 760
// passed at the end: 700 gives cards, 1000 a framed table.
std::shared_ptr<AppDataTable> tableOf(int rows) {
  std::vector<AppColumn> columns{{QStringLiteral("A"), 1}, {QStringLiteral("B"), 1}};
  std::vector<AppDataRow> data;
  for (int i = 0; i < rows; ++i) {
    AppDataRow r;
    // The row number is captured by value because the builder runs long after the loop; each call
    // makes a new widget.
    r.cells.push_back([i](const CellContext&) -> QWidget* { return new AppText(QString::number(i), AppTextStyle{}); });
    r.cells.push_back([](const CellContext&) -> QWidget* { return new AppText(QStringLiteral("x"), AppTextStyle{}); });
    data.push_back(std::move(r));
  }
  return std::make_shared<AppDataTable>(columns, data, 760);
}

// An item made from a plain widget builder has no rows to cut, which is the case where a framed
// card reports no piece count.
LazyItem stateViewItem() {
  return LazyItem::widget([] { return static_cast<QWidget*>(StateView::empty(0xf04c, QStringLiteral("Bo'sh"))); });
}

std::vector<K> kinds(const std::vector<TableCardPiece>& pieces) {
  std::vector<K> out;
  for (const TableCardPiece& p : pieces) out.push_back(p.kind);
  return out;
}

}  // namespace

TEST(TableCard, PiecesAtAWidth) {
  const std::optional<QString> title = QStringLiteral("Qadamlar"), note = QStringLiteral("1–50 qadamlar");
  struct Row {
    const char* name;
    std::shared_ptr<TableCard> card;
    AppContextData ctx;
    double width;
    std::optional<int> count;
    bool plain;
  };
  const AppContextData wide = contextOf(1280), phone = contextOf(480);
  // Asked of the table itself, so the expected counts below follow its card layout and do not
  // repeat it as a number.
  const int cardRows = *tableOf(5)->pieceCount(wide, 700);
  // A framed table counts its header and five rows, 6 in all; a title and a note make 8. In plain
  // form the title and the note each bring a gap along, hence cardRows + 2 with one of them.
  const Row rows[] = {
      {"five framed rows: header and rows", std::make_shared<TableCard>(std::nullopt, LazyItem(tableOf(5))), wide, 1000, 6,
       false},
      {"framed with title and note", std::make_shared<TableCard>(title, LazyItem(tableOf(5)), note), wide, 1000, 8, false},
      {"framed state view is built whole", std::make_shared<TableCard>(title, stateViewItem(), note), wide, 1000,
       std::nullopt, false},
      {"compact state view: head, gap, whole, gap, note", std::make_shared<TableCard>(title, stateViewItem(), note), phone,
       440, 5, true},
      {"plain in card mode: card rows plus the head", std::make_shared<TableCard>(title, LazyItem(tableOf(5))), wide, 700,
       cardRows + 2, true},
      {"plain in card mode: card rows plus the tail", std::make_shared<TableCard>(std::nullopt, LazyItem(tableOf(5)), note),
       wide, 700, cardRows + 2, true},
      // Card mode at width - 2, table mode at the full width: plain, and the
      // table's own slices draw its frame (cosmetic).
      {"the 2-px band", std::make_shared<TableCard>(std::nullopt, LazyItem(tableOf(5))), wide, 763, 6, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.card->pieceCount(r.ctx, r.width), r.count);
    EXPECT_EQ(r.card->plain(r.ctx, r.width), r.plain);
  }
}

TEST(TableCard, FramedSlicesCloseAtTheEnds) {
  const AppContextData wide = contextOf(1280);
  TableCard card(QStringLiteral("Sarlavha"), LazyItem(tableOf(3)), QStringLiteral("Izoh"), TableNoteTone::alert);
  const std::vector<TableCardPiece> cut = card.pieces(wide, 1000);
  // The four child pieces are the table's header and its three rows.
  EXPECT_EQ(kinds(cut), (std::vector<K>{K::title, K::child, K::child, K::child, K::child, K::note}));
  for (size_t i = 0; i < cut.size(); ++i) {
    SCOPED_TRACE(i);
    // The caller owns the built piece, so the unique_ptr frees it at the end of each round.
    std::unique_ptr<QWidget> w(card.buildPiece(wide, int(i), 1000));
    auto* slice = qobject_cast<FrameSlice*>(w.get());
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(slice->first(), i == 0);
    EXPECT_EQ(slice->last(), i + 1 == cut.size()) << "the table's last row does not close a card with a note";
  }
  std::unique_ptr<QWidget> note(card.buildPiece(wide, 5, 1000));
  // The static cast leans on the loop above, which has shown every piece to be a FrameSlice; index
  // 5 is the note, the last of six.
  auto* inner = qobject_cast<TableFooterNote*>(static_cast<FrameSlice*>(note.get())->child());
  ASSERT_NE(inner, nullptr);
  // Inside a frame the note is not standalone, unlike at the end of a plain card.
  EXPECT_FALSE(inner->standalone());
  EXPECT_EQ(inner->tone(), TableNoteTone::alert);
}

TEST(TableCard, PlainEndsWithAStandaloneNote) {
  const AppContextData phone = contextOf(480);
  TableCard card(std::nullopt, LazyItem(tableOf(2)), QStringLiteral("Izoh"));
  const std::vector<TableCardPiece> cut = card.pieces(phone, 440);
  // Guards the subtractions below: sizes are unsigned, so size() - 2 on a shorter list would wrap
  // to a huge index.
  ASSERT_GE(cut.size(), 2u);
  EXPECT_EQ(cut[cut.size() - 2].kind, K::gap);
  std::unique_ptr<QWidget> gap(card.buildPiece(phone, int(cut.size()) - 2, 440));
  // The gap's 10 px may sit in its height or only in its minimum height, so the first is used when
  // it is positive.
  EXPECT_EQ(gap->height() > 0 ? gap->height() : gap->minimumHeight(), 10);
  std::unique_ptr<QWidget> note(card.buildPiece(phone, int(cut.size()) - 1, 440));
  auto* n = qobject_cast<TableFooterNote*>(note.get());
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(n->standalone());
}

TEST(TableCard, BandPiecesAreTableSlices) {
  const AppContextData wide = contextOf(1280);
  TableCard card(std::nullopt, LazyItem(tableOf(5)));
  std::unique_ptr<QWidget> head(card.buildPiece(wide, 0, 763));
  auto* slice = qobject_cast<FrameSlice*>(head.get());
  ASSERT_NE(slice, nullptr) << "the table header, in table mode at the full width";
  EXPECT_TRUE(slice->first());
  // Piece 0 is the header and 1 to 5 are the rows, so index 5 is the last row; with no note after
  // it, it has to close the frame.
  std::unique_ptr<QWidget> last(card.buildPiece(wide, 5, 763));
  ASSERT_NE(qobject_cast<DataTableRowView*>(last.get()), nullptr);
  EXPECT_TRUE(static_cast<FrameSlice*>(last.get())->last());
}

TEST(TableCard, WholeCardPaintsTheNoteTones) {
  struct Row {
    TableNoteTone tone;
    QRgb background;
    QRgb text;
  };
  for (const Row& r : {Row{TableNoteTone::neutral, 0xFFFAF8FE, 0xFF6E6788}, Row{TableNoteTone::alert, 0xFFFCE9EA, 0xFFE5484D},
                       Row{TableNoteTone::highlight, 0xFFEFE6FD, 0xFF5B0EC7}}) {
    const ChipPalette p = tableNotePalette(r.tone);
    EXPECT_EQ(p.background.rgba(), r.background);
    EXPECT_EQ(p.foreground.rgba(), r.text);
    TableFooterNote note(QStringLiteral("Izoh"), r.tone, true);
    // The note is in no layout, so it gets its size by hand; its height depends on the width
    // through text wrapping.
    note.resize(300, note.heightForWidth(300));
    const QImage img = note.grab().toImage();
    // Halfway across and 3 px below the top edge, the sample is meant to meet the fill and not the
    // text or a corner.
    EXPECT_EQ(img.pixel(150, 3), r.background) << "the tone's fill";
  }
}

TEST(Pager, ArrowsByPage) {
  struct Row {
    qint64 page, count;
    bool prev, next;
  };
  // The last row is page 3 of 2, which happens when the list shrinks under the reader: the way
  // back stays open, the way on is closed.
  for (const Row& r : {Row{1, 1, false, false}, Row{1, 3, false, true}, Row{3, 3, true, false}, Row{3, 2, true, false}}) {
    SCOPED_TRACE(QStringLiteral("%1/%2").arg(r.page).arg(r.count).toStdString());
    // Zero stands for "not called", since page numbers start at 1.
    qint64 asked = 0;
    Pager pager(r.page, r.count, 101, [&](qint64 n) { asked = n; }, QStringLiteral("savol"));
    // Sized and shown before the click so that the arrow's face has a real rectangle to aim at.
    pager.resize(600, pager.heightForWidth(600));
    pager.show();
    EXPECT_EQ(pager.summaryText(), QStringLiteral("Jami 101 savol · sahifa %1/%2").arg(r.page).arg(r.count));
    EXPECT_EQ(pager.previousEnabled(), r.prev);
    EXPECT_EQ(pager.nextEnabled(), r.next);
    // The click goes to the arrow's first child widget, not to the arrow itself.
    QWidget* prevFace = pager.previous()->findChildren<QWidget*>().value(0);
    ASSERT_NE(prevFace, nullptr);
    QTest::mouseClick(prevFace, Qt::LeftButton, {}, prevFace->rect().center());
    EXPECT_EQ(asked, r.prev ? r.page - 1 : 0) << "a disabled arrow calls nothing";
  }
}

TEST(Chips, ColoursByExactText) {
  EXPECT_EQ(contentStatePalette(QStringLiteral("TAYYOR")).foreground.rgba(), 0xFF1FA971u);
  EXPECT_EQ(contentStatePalette(QStringLiteral("KUTILMOQDA")).foreground.rgba(), 0xFFD96D0Au);
  EXPECT_EQ(contentStatePalette(QStringLiteral("tayyor")).foreground.rgba(), 0xFF7E779Bu) << "other case is grey";
  EXPECT_EQ(contentStatePalette(QStringLiteral("tayyor")).background.rgba(), 0xFFF6F4FBu);

  // No palette means no pill: the dash is shown as plain text, while any other text tested here
  // gets a coloured pill.
  EXPECT_FALSE(specialPalette(QStringLiteral("—")).has_value());
  SpecialChip dash(QStringLiteral("—"));
  EXPECT_FALSE(dash.pill()) << "plain text, no pill";
  SpecialChip exam(QStringLiteral("EXAM qadami"));
  // Asserted, not expected, because the next line uses the pill widget.
  ASSERT_TRUE(exam.pill());
  EXPECT_EQ(exam.pillWidget()->palette().background.rgba(), 0xFF1C1633u);
  EXPECT_EQ(specialPalette(QStringLiteral("Shaxsiy rivojlanish"))->foreground.rgba(), 0xFFD96D0Au);
  SpecialChip other(QStringLiteral("Keyingi exam: 50"));
  ASSERT_TRUE(other.pill());
  EXPECT_EQ(other.pillWidget()->palette().background.rgba(), 0xFFEFE6FDu);
  EXPECT_EQ(other.pillWidget()->palette().foreground.rgba(), 0xFF5B0EC7u);
}

TEST(ContentRules, NextEmptyStep) {
  auto row = [](qint64 id, bool exists) {
    StepRow r;
    r.stepId = id;
    r.exists = exists;
    return r;
  };
  auto summary = [](qint64 published, qint64 draft, qint64 total) {
    ContentSummary s;
    s.published = published;
    s.draft = draft;
    s.totalSteps = total;
    return s;
  };
  StepPage gapPage;
  gapPage.items = {row(41, true), row(42, false), row(43, false)};
  StepPage fullPage;
  fullPage.items = {row(1, true), row(2, true)};
  // The sums behind the rows: 120 + 5 + 1 = 126; 1990 + 20 + 1 = 2011, held to 2000; 5 + 0 + 1 = 6
  // with a total of 0; and 2500 + 0 + 1 = 2501, held to 2000 as well.
  const ContentSummary s120 = summary(120, 5, 2000), s1990 = summary(1990, 20, 2000), none = summary(5, 0, 0),
                       noneFull = summary(2500, 0, 0);
  struct Row {
    const char* name;
    const StepPage* page;
    const ContentSummary* summary;
    qint64 expected;
  };
  // A gap on the loaded page wins over the summary's sum: the first row expects 42 although s120
  // alone would give 126.
  const Row rows[] = {
      {"the first missing row of the page", &gapPage, &s120, 42},
      {"published + draft + 1", &fullPage, &s120, 126},
      {"held to totalSteps", &fullPage, &s1990, 2000},
      {"nothing loaded", nullptr, nullptr, 1},
      {"totalSteps 0 reads as 2000", &fullPage, &none, 6},
      {"totalSteps 0, clamped to 2000", nullptr, &noneFull, 2000},
  };
  for (const Row& r : rows) EXPECT_EQ(nextEmptyStep(r.page, r.summary), r.expected) << r.name;
}

TEST(ContentRules, PhaseLook) {
  EXPECT_EQ(phaseColor(QStringLiteral("FOUNDATION")).rgba(), 0xFF5B0EC7u);
  EXPECT_EQ(phaseColor(QStringLiteral("IELTS")).rgba(), 0xFFD96D0Au);
  EXPECT_EQ(phaseColor(QStringLiteral("SAT")).rgba(), 0xFF2E90FAu);
  // A code without a colour of its own falls back to the one FOUNDATION has.
  EXPECT_EQ(phaseColor(QStringLiteral("A1")).rgba(), 0xFF5B0EC7u);
  // Percent becomes a fraction held to 0 to 1: 37.5 gives 0.375 and 150 gives 1. NaN needs its own
  // case, since comparisons with it are false and a plain clamp would let it through.
  EXPECT_DOUBLE_EQ(phaseFill(150), 1.0);
  EXPECT_DOUBLE_EQ(phaseFill(-5), 0.0);
  EXPECT_DOUBLE_EQ(phaseFill(37.5), 0.375);
  EXPECT_DOUBLE_EQ(phaseFill(std::nan("")), 0.0);
  EXPECT_EQ(phaseColumns(contextOf(1280), 760), 3);
  EXPECT_EQ(phaseColumns(contextOf(1280), 759), 1);
  // At text scale 1.5 the limit moves from 760 to 760 * 1.5 = 1140, so 1140 still fits three
  // columns and 1000 does not.
  EXPECT_EQ(phaseColumns(contextOf(1280, 1.5), 1140), 3) << "760 scaled by the text";
  EXPECT_EQ(phaseColumns(contextOf(1280, 1.5), 1000), 1);
}

TEST(QuestionRules, AddFormChecks) {
  using namespace question_rules;
  const QString stepMsg = QStringLiteral("Qadam 1 dan 2000 gacha");
  struct Row {
    const char* text;
    bool ok;
  };
  // Blanks around the number and a plus sign are accepted, a decimal point or an exponent is not,
  // and both ends of 1 to 2000 belong to the range.
  for (const Row& r : {Row{"40", true}, Row{" 40 ", true}, Row{"+40", true}, Row{"1", true}, Row{"2000", true},
                       Row{"0", false}, Row{"2001", false}, Row{"", false}, Row{"4a", false}, Row{"1e3", false},
                       Row{"-3", false}, Row{"12.0", false}}) {
    EXPECT_EQ(stepError(QString::fromUtf8(r.text)), r.ok ? std::nullopt : std::optional<QString>(stepMsg)) << r.text;
  }
  // Length is counted after trimming: "ab" has two characters and is too short, "abc" passes.
  EXPECT_EQ(promptError(QStringLiteral("  ab  ")), QStringLiteral("Savol juda qisqa"));
  EXPECT_EQ(promptError(QStringLiteral(" abc ")), std::nullopt);
  EXPECT_EQ(answerError(QStringLiteral("   ")), QStringLiteral("Javob bo'sh bo'lmasin"));
  EXPECT_EQ(answerError(QStringLiteral("qirq")), std::nullopt);

  EXPECT_EQ(distractors(QStringLiteral("o'ttiz, , ellik,")), (QStringList{QStringLiteral("o'ttiz"), QStringLiteral("ellik")}));
  // The parts keep the order in which they were typed; nothing is sorted.
  EXPECT_EQ(distractors(QStringLiteral(" b ,a")), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
  EXPECT_TRUE(distractors(QString()).isEmpty());
  EXPECT_TRUE(distractors(QStringLiteral(" , ,")).isEmpty());
}

TEST(QuestionRules, Messages) {
  using namespace question_rules;
  EXPECT_EQ(generationMessage({{"created", 3}, {"skipped", 12}}), QStringLiteral("Yangi: 3 · bor: 12"));
  EXPECT_EQ(generationMessage({}), QStringLiteral("Yangi: 0 · bor: 0"));
  // A count that is not a number reads as 0, just like a missing one, so an odd answer still gives
  // a full sentence.
  EXPECT_EQ(generationMessage({{"created", "ko'p"}, {"skipped", QJsonArray{}}}), QStringLiteral("Yangi: 0 · bor: 0"));
  EXPECT_EQ(deleteMessage({{"message", "Nofaol qilindi"}}), QStringLiteral("Nofaol qilindi"));
  // Only a text counts as the server's message; a number there falls back to the built-in
  // sentence.
  EXPECT_EQ(deleteMessage({{"message", 7}}), QStringLiteral("Savol o'chirildi"));
  EXPECT_EQ(deleteMessage({{"ok", true}}), QStringLiteral("Savol o'chirildi"));
  // Both limits are inclusive: 860 still has four columns and 520 still has two.
  EXPECT_EQ(fieldColumns(contextOf(1280), 860), 4);
  EXPECT_EQ(fieldColumns(contextOf(1280), 859), 2);
  EXPECT_EQ(fieldColumns(contextOf(1280), 520), 2);
  EXPECT_EQ(fieldColumns(contextOf(1280), 519), 1);
}
