// Pure layout rules of the tables and grids: the no-lone-card rule, the grid's
// column count and the initials of a person.
#include <gtest/gtest.h>

#include "widgets/data_table.h"

// A last row with one card is avoided by using fewer columns: 5 cards in 4 columns leave 1 over,
// in 3 they leave 2. For 7 cards in 3, going down to 2 would leave 1 as well, so 3 stays. The
// result is at least 1, even for no items or a negative max.
TEST(NoLoneCard, ColumnCounts) {
  struct Row { const char* name; int max, count, want; };
  const Row rows[] = {
      {"5 of 4 gives rows of 3 and 2", 4, 5, 3},
      {"7 of 3 keeps 3, the seventh spans", 3, 7, 3},
      {"one item", 5, 1, 1},
      {"no item", 3, 0, 1},
      {"max 0 is raised to 1", 0, 6, 1},
      {"negative max", -2, 6, 1},
      {"max not below count", 6, 4, 4},
      {"9 of 4 picks 4? 9%4=1 -> 3", 4, 9, 3},
      {"6 of 5 -> 5 leaves 1 -> 4", 5, 6, 4},
      {"2 of 1 column", 1, 2, 1},
  };
  for (const Row& r : rows) EXPECT_EQ(gridColumns(r.max, r.count), r.want) << r.name;
}

// n columns need n * min + (n - 1) * spacing: 614 for two, 1242 for four. Five cards in four
// columns would leave one alone, so three share 1242 - 28, about 404.67 each. A width below min
// still gives one column, as wide as the space there is.
TEST(CardGrid, ColumnsForWidth) {
  struct Row { const char* name; int children; double min, spacing, width; int want; double itemWidth; };
  const Row rows[] = {
      {"two fit", 4, 300, 14, 614, 2, 300},
      {"narrow gives one", 4, 300, 14, 200, 1, 200},
      {"four fit, five cards -> 3", 5, 300, 14, 1242, 3, (1242 - 28) / 3.0},
      {"no children", 0, 300, 14, 1000, 1, 1000},
  };
  for (const Row& r : rows) {
    std::vector<std::function<QWidget*()>> kids(size_t(r.children), [] { return new QWidget; });
    CardGrid g(kids, r.min, r.spacing);
    EXPECT_EQ(g.columnsFor(r.width).count, r.want) << r.name;
    EXPECT_DOUBLE_EQ(g.columnsFor(r.width).itemWidth, r.itemWidth) << r.name;
  }
}

// Takes the first character of the first two words, upper-cased; a third word is ignored. A
// character here includes its combining marks, so cutting by QChar would lose the accent.
TEST(PersonCell, Initials) {
  struct Row { const char* name; QString text, want; };
  const Row rows[] = {
      {"blank", QStringLiteral("   \t "), QStringLiteral("?")},
      {"empty", QString(), QStringLiteral("?")},
      {"one lower-case word", QStringLiteral("dilnoza"), QStringLiteral("D")},
      {"three words", QStringLiteral("  aziz  karimov  olimovich "), QStringLiteral("AK")},
      {"combining mark stays with its letter", QStringLiteral("e\u0301lbek tosh"), QStringLiteral("E\u0301T")},
      {"turned comma is its own character", QStringLiteral("\u02BBumid g\u02BBani"), QStringLiteral("\u02BBG")},
      {"non-breaking space splits", QStringLiteral("ali\u00A0valiyev"), QStringLiteral("AV")},
  };
  for (const Row& r : rows) EXPECT_EQ(PersonCell::initials(r.text), r.want) << r.name << " saw " << PersonCell::initials(r.text).toStdString();
}
