// Money text and the small money displays: texts, colours by kind, the
// avatar's pair by first code unit, the row's amount width and hairline.
#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include "core/finance_repository.h"
#include "core/formatting.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "widgets/app_text.h"
#include "widgets/money_widgets.h"

namespace {

// Checks money text against tables of input and expected string, and the small money widgets by
// grabbing them into an image and reading pixels back. Painted colours are compared through
// distance, the largest difference of the red, green and blue channels with alpha left out, so
// antialiasing can shift a pixel a little without failing a test. Solid backgrounds are read at
// one fixed point with a small tolerance, letters by searching the image with hasColour. Widgets
// that depend on a layout are shown and get their events handled before they are measured.
int distance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The prefix, eight hex digits and the end mark take 11 bytes, so the 16 of buf are enough. Alpha
// comes first, as in the expected tables.
std::string hex(QRgb c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", c);
  return buf;
}

// True when some pixel of the image is near the colour.
bool hasColour(const QImage& img, QRgb colour, int tolerance = 24) {
  // A fixed 32-bit format, so the scan does not depend on the format grab() picked.
  const QImage a = img.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (distance(a.pixel(x, y), colour) <= tolerance) return true;
  // Reached only after a full scan. A null image has width and height 0, so it ends here too.
  return false;
}

QString shotPath(const QString& name) {
  const QString dir = QStringLiteral(ZARVEK_BINARY_DIR "/screenshots");
  // Makes missing parent folders as well and succeeds when the folder exists. Saving a picture
  // creates no folder, so this has to come first.
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

}  // namespace

// Cutting and rounding part ways at 250.75: cutting gives 250, rounding would give 251. With an
// empty amount the space before the currency word stays, so a caller that wants nothing shown has
// to test for empty itself.
TEST(MoneyText, MoneySom) {
  struct Row {
    const char* name;
    QString value;
    QString expected;
  };
  const Row rows[] = {
      {"grouped by three", "1500000", "1 500 000 so'm"},
      {"fraction dropped, not rounded", "250.75", "250 so'm"},
      {"negative keeps its sign", "-150000", "-150 000 so'm"},
      {"empty gives the currency word alone", "", " so'm"},
      {"server decimal", "8000000.00", "8 000 000 so'm"},
  };
  for (const Row& r : rows) EXPECT_EQ(moneySom(r.value), r.expected) << r.name;
}

// sumError judges the typed text and cleanSum brings accepted text into the form that is sent:
// spaces go and a comma becomes a point, so 1 250,5 turns into 1250.5. A minus counts as negative
// only together with digits; alone it is reported as nothing entered, while a lone point is
// reported as wrong.
TEST(MoneyText, SumCheck) {
  struct Row {
    const char* name;
    QString typed;
    // No value means the text is accepted, otherwise this is the message to expect.
    std::optional<QString> error;
    QString sent;  // what cleanSum hands on when there is no error
  };
  const Row rows[] = {
      {"grouped digits", "500 000", std::nullopt, "500000"},
      {"decimal comma", "1 250,5", std::nullopt, "1250.5"},
      {"zero goes to the server", "0", std::nullopt, "0"},
      {"a fraction with a point", "290 322.58", std::nullopt, "290322.58"},
      {"negative is refused", "-150", QStringLiteral("Summa manfiy bo'lmasin"), ""},
      {"negative after spaces", "  -150", QStringLiteral("Summa manfiy bo'lmasin"), ""},
      {"two separators", "1,000,50", QStringLiteral("Summa noto'g'ri"), ""},
      {"a bare point", ".", QStringLiteral("Summa noto'g'ri"), ""},
      {"letters only", "abc", QStringLiteral("Summa kiritilmagan"), ""},
      {"empty", "", QStringLiteral("Summa kiritilmagan"), ""},
      {"a bare minus", "-", QStringLiteral("Summa kiritilmagan"), ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(sumError(r.typed), r.error) << r.name;
    // cleanSum is called for accepted text only, so sent is left empty and unread in the refused
    // rows.
    if (!r.error) {
      EXPECT_EQ(cleanSum(r.typed), r.sent) << r.name;
    }
  }
}

// Only a fraction made of zeros is dropped: 450000.00 becomes 450 000, while 100.50 keeps its last
// zero.
TEST(MoneyText, SumInputText) {
  struct Row {
    const char* name;
    QString amount;
    QString shown;
  };
  const Row rows[] = {
      {"whole amount", "450000", "450 000"},
      {"zero fraction dropped", "450000.00", "450 000"},
      {"non-zero fraction kept", "290322.58", "290 322.58"},
      {"fraction with a trailing zero kept as sent", "100.50", "100.50"},
      {"empty", "", ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(sumInputText(r.amount), r.shown) << r.name;
    // What the field is filled with has to pass the field's own check. For 450000 both sides are
    // false; for the empty amount both are true, as sumError then asks for a sum.
    EXPECT_EQ(sumError(r.shown).has_value(), r.amount.isEmpty()) << r.name;
  }
  // Editing only the method sends the stored sum unchanged.
  EXPECT_EQ(cleanSum(sumInputText("290322.58")), QStringLiteral("290322.58"));
}

// The expected pairs follow the first UTF-16 unit modulo 4: 65 % 4 = 1 for A, 68 % 4 = 0 for D,
// and 0xD83D is 55357, which gives 1. Upper and lower case of a Latin letter agree because they
// are 32 apart: 65 and 97 both give 1.
TEST(MoneyWidgets, AvatarPairByFirstCodeUnit) {
  struct Row {
    const char* name;
    QString text;
    int pair;
  };
  // pair indexes both tables, so a circle and its letters must stay at the same position in them.
  const QRgb circles[4] = {0xFFEFE6FD, 0xFFE9F7F1, 0xFFFDEEDC, 0xFFFCE9EA};
  const QRgb letters[4] = {0xFF5B0EC7, 0xFF1FA971, 0xFFD96D0A, 0xFFE5484D};
  const Row rows[] = {
      {"empty takes pair 0", "", 0},
      {"A is 65, pair 1", "Aziza Karimova", 1},
      {"B is 66, pair 2", "Bekzod Rahimov", 2},
      {"C is 67, pair 3", "Cho'lpon", 3},
      {"D is 68, pair 0", "Dilshod", 0},
      {"leading space is not trimmed (32, pair 0)", " Aziza", 0},
      {"lower a is 97, pair 1", "aziza", 1},
      {"Cyrillic first unit 0x0410, pair 0", QString::fromUtf8("Азиза"), 0},
      {"surrogate pair: the high unit 0xD83D, pair 1", QString::fromUtf8("\xF0\x9F\x98\x80 x"), 1},
  };
  for (const Row& r : rows) {
    const ChipPalette pal = avatarPalette(r.text);
    EXPECT_EQ(pal.background.rgba(), circles[r.pair]) << r.name;
    EXPECT_EQ(pal.foreground.rgba(), letters[r.pair]) << r.name;
  }

  // Painted: the circle's colour at the centre's edge, and the letters' colour inside.
  InitialsAvatar avatar(QStringLiteral("Bekzod Rahimov"), 38);
  EXPECT_EQ(avatar.size(), QSize(38, 38));
  const QImage img = avatar.grab().toImage();
  // x = 19 is the middle of the 38 pixels and y = 3 lies just inside the top of the circle, above
  // the letters, so plain background is read. The letters get the wider tolerance of 40 because
  // their thin strokes blend with the circle.
  EXPECT_LE(distance(img.pixel(19, 3), circles[2]), 8) << hex(img.pixel(19, 3));
  EXPECT_TRUE(hasColour(img, letters[2], 40));
}

TEST(MoneyWidgets, AvatarInitials) {
  struct Row {
    const char* name;
    QString text;
    QString expected;
  };
  // The last expected string is split into two literals because a hex escape swallows the hex
  // digits that follow it: without the split, B would be read as part of the number after \x81.
  const Row rows[] = {
      {"two words", "Aziza Karimova", "AK"},
      {"first two of three, extra spaces", "  ab   cd ef  ", "AC"},
      {"one word", "olma", "O"},
      {"empty", "", "?"},
      {"only spaces", "   ", "?"},
      {"tabs and newlines separate", "ali\t\nvali", "AV"},
      {"a combining mark stays with its letter", QString::fromUtf8("e\xCC\x81lif bek"), QString::fromUtf8("E\xCC\x81" "B")},
  };
  for (const Row& r : rows) EXPECT_EQ(InitialsAvatar(r.text, 32).initials(), r.expected) << r.name;
}

TEST(MoneyWidgets, ChipColours) {
  struct Row {
    const char* name;
    PaymentStatusKind kind;
    QRgb background;
    QRgb text;
  };
  const Row rows[] = {
      {"blocked is dark", PaymentStatusKind::bloklangan, 0xFF1C1633, 0xFFFFFFFF},
      {"paid is green", PaymentStatusKind::faol, 0xFFE9F7F1, 0xFF1FA971},
      {"overdue is red", PaymentStatusKind::kechikkan, 0xFFFCE9EA, 0xFFE5484D},
      {"due is grey", PaymentStatusKind::muddat, 0xFFF6F4FB, 0xFF7E779B},
  };
  for (const Row& r : rows) {
    PaymentStatusChip chip(r.kind, QStringLiteral("TO'LANGAN"));
    // Outside a layout a widget does not take its preferred size by itself, and the sample point
    // is worked out from this height.
    chip.resize(chip.sizeHint());
    const QImage img = chip.grab().toImage();
    // Past a rounded end even if its radius is half the height, and above the letters. For a
    // height of 24 this is pixel (14, 2).
    const QRgb bg = img.pixel(chip.height() / 2 + 2, 2);
    EXPECT_LE(distance(bg, r.background), 6) << r.name << " seen " << hex(bg);
    EXPECT_TRUE(hasColour(img, r.text, 40)) << r.name;
    EXPECT_GT(chip.sizeHint().width(), chip.sizeHint().height()) << r.name;
  }

  struct Overdue {
    const char* name;
    qint64 count;
    QRgb background;
    QRgb text;
  };
  // The colour changes between 0 and 1. The pairs are those of faol and kechikkan in the table
  // above.
  const Overdue counts[] = {
      {"nobody overdue is green", 0, 0xFFE9F7F1, 0xFF1FA971},
      {"one overdue is red", 1, 0xFFFCE9EA, 0xFFE5484D},
      {"many overdue is red", 27, 0xFFFCE9EA, 0xFFE5484D},
  };
  for (const Overdue& r : counts) {
    OverdueChip chip(r.count);
    EXPECT_EQ(chip.text(), QStringLiteral("Muddati o'tgan: ") + QString::number(r.count)) << r.name;
    chip.resize(chip.sizeHint());
    const QImage img = chip.grab().toImage();
    EXPECT_LE(distance(img.pixel(chip.height() / 2 + 2, 2), r.background), 6) << r.name;
    EXPECT_TRUE(hasColour(img, r.text, 40)) << r.name;
  }
}

// The amount may take at most two thirds of the row, 240 of 360 or 200 of 300 pixels, and a longer
// one wraps to no more than two lines. The label has to end where the amount begins.
TEST(MoneyWidgets, MoneyRowLayout) {
  struct Row {
    const char* name;
    QString label;
    QString amount;
    bool emphasised;
    int width;
  };
  const Row rows[] = {
      {"plain row, short texts", "Tushum", "12 500 000", false, 360},
      {"long amount stops at two thirds", "Foyda", "123 456 789 123 456 789 123 456 789", false, 300},
      {"emphasised row", "Sof foyda", "4 100 000", true, 360},
  };
  for (const Row& r : rows) {
    QWidget host;
    auto* col = new QVBoxLayout(&host);
    col->setContentsMargins(0, 0, 0, 0);
    auto* row = new MoneyRow(r.label, r.amount, QColor::fromRgba(AppColors::success), r.emphasised);
    // The row was made without a parent. Adding it to the host's layout makes host its owner, so
    // it is deleted with host.
    col->addWidget(row);
    // Takes up the spare part of the 200 pixels, so the row keeps its own height and its last
    // pixel line is the place of the hairline.
    col->addStretch();
    host.resize(r.width, 200);
    host.show();
    QApplication::processEvents();
    // The row appends the currency word itself, so callers pass the bare number.
    EXPECT_EQ(row->amountText()->text(), r.amount + QStringLiteral(" so'm")) << r.name;
    EXPECT_LE(row->amountText()->width(), r.width * 2 / 3) << r.name;
    // QRect::right() is left + width - 1, so in a row 360 wide the amount has to end at pixel 359.
    EXPECT_EQ(row->amountText()->geometry().right(), row->width() - 1) << r.name;
    EXPECT_LE(row->amountText()->lineCount(), 2) << r.name;
    EXPECT_LE(row->labelText()->lineCount(), 3) << r.name;
    EXPECT_LE(row->labelText()->geometry().right(), row->amountText()->geometry().left()) << r.name;
    // A plain row ends in a hairline, an emphasised one does not.
    const QImage img = row->grab().toImage();
    const QRgb bottom = img.pixel(4, img.height() - 1);
    if (r.emphasised) {
      EXPECT_GT(distance(bottom, AppColors::line), 10) << r.name << " " << hex(bottom);
    } else {
      EXPECT_LE(distance(bottom, AppColors::line), 10) << r.name << " " << hex(bottom);
    }
  }
}

TEST(MoneyWidgets, ContactSheet) {
  QWidget sheet;
  sheet.setAutoFillBackground(true);
  QPalette pal = sheet.palette();
  pal.setColor(QPalette::Window, Qt::white);
  sheet.setPalette(pal);
  auto* col = new QVBoxLayout(&sheet);
  auto* chips = new QHBoxLayout;
  chips->addWidget(new PaymentStatusChip(PaymentStatusKind::bloklangan, QStringLiteral("Bloklangan")));
  chips->addWidget(new PaymentStatusChip(PaymentStatusKind::faol, QStringLiteral("To'langan")));
  chips->addWidget(new PaymentStatusChip(PaymentStatusKind::kechikkan, QStringLiteral("Kechikkan")));
  chips->addWidget(new PaymentStatusChip(PaymentStatusKind::muddat, QStringLiteral("Muddat: 10-mart")));
  chips->addStretch();
  // The chips get the sheet as their parent here, when their layout joins the sheet's own.
  col->addLayout(chips);
  auto* avatars = new QHBoxLayout;
  // First letters D, A, B and C and the empty name give pairs 0, 1, 2, 3 and 0, so the four colour
  // pairs stand side by side.
  for (const char* n : {"Dilshod Ergashev", "Aziza Karimova", "Bekzod Rahimov", "Charos Usmonova", ""})
    avatars->addWidget(new InitialsAvatar(QString::fromUtf8(n), 38));
  avatars->addWidget(new InitialsAvatar(QStringLiteral("Olma"), 32));
  avatars->addStretch();
  col->addLayout(avatars);
  auto* overdue = new QHBoxLayout;
  overdue->addWidget(new OverdueChip(0));
  overdue->addWidget(new OverdueChip(4));
  overdue->addStretch();
  col->addLayout(overdue);
  col->addWidget(new MoneyRow(QStringLiteral("Tushum"), formatMoney("12500000.00"), QColor::fromRgba(AppColors::success)));
  col->addWidget(new MoneyRow(QStringLiteral("Chiqim"), formatMoney("8400000"), QColor::fromRgba(AppColors::danger)));
  col->addWidget(new MoneyRow(QStringLiteral("Sof foyda"), formatMoney("4100000"), QColor::fromRgba(AppColors::brand), true));
  sheet.resize(420, 300);
  sheet.show();
  QApplication::processEvents();
  EXPECT_TRUE(sheet.grab().save(shotPath(QStringLiteral("money_widgets"))));
}
