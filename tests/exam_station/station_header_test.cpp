// The exam header laid out at a window width: a wide window flows its parts
// in one wrapping row (the title stays whole), a compact one scales the
// mistake slots down to the room beside the initials. And a waiting card
// whose teacher name is empty ends its line after the checkpoint.
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "screens/exam/exam_station_parts.h"
#include "theme/app_context.h"
#include "widgets/app_text.h"
#include "widgets/learner.h"
#include "widgets/nav_chrome.h"

namespace {

struct Hosted {
  explicit Hosted(int width, qint64 maxMistakes) {
    // The header takes its layout from this window size and not from the real window, so it must
    // match the width given to host.resize below.
    AppScope::of(&host)->setWindowSize(QSizeF(width, 800));
    auto* lay = new QVBoxLayout(&host);
    lay->setContentsMargins(0, 0, 0, 0);
    header = new ExamStationHeader([] {});
    lay->addWidget(header);
    // The stretch takes the spare height, so the header keeps the height its rows need.
    lay->addStretch(1);
    ExamAttempt a;
    a.attemptId = QStringLiteral("att-1");
    a.headerTitle = QStringLiteral("20-qadam imtihoni");
    a.initials = QStringLiteral("OD");
    a.maxMistakes = maxMistakes;
    a.mistakeCount = 1;
    header->setAttempt(a);
    host.resize(width, 800);
    host.show();
    // One round of events may not be enough, since a layout pass can post another.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  // Brings a nested widget's rectangle into the header's coordinates, so parts with different
  // parents can be compared. The widget must be a descendant of the header.
  QRect inHeader(QWidget* w) const { return QRect(w->mapTo(header, QPoint(0, 0)), w->size()); }
  QWidget host;
  // Owned by the host through its layout, so it is never deleted here.
  ExamStationHeader* header;
};

}  // namespace

TEST(StationHeader, WideRowWrapsBeforeTheTitleIsCut) {
  for (int width : {1280, 700}) {
    SCOPED_TRACE(width);
    Hosted h(width, 3);
    ASSERT_FALSE(h.header->compactRows());
    AppText* title = h.header->title();
    EXPECT_EQ(title->text(), QString::fromUtf8("EXAM stansiya · 20-qadam imtihoni"));
    EXPECT_GE(title->width(), title->sizeHint().width()) << "the title has its whole width";
    const QRect box = h.inHeader(h.header->fittedSlots());
    const QRect exit = h.inHeader(h.header->exitButton());
    EXPECT_LE(exit.right(), h.header->width()) << "nothing leaves the header";
    EXPECT_LE(box.right(), h.header->width());
    // Room in the wide layout must come from wrapping. A scale below 1 would mean that the slots
    // were shrunk to keep one row.
    EXPECT_DOUBLE_EQ(h.header->fittedSlots()->scale(), 1.0);
    EXPECT_FALSE(box.intersects(h.inHeader(title)));
  }
}

TEST(StationHeader, CompactSlotsScaleDownToFit) {
  struct Case {
    int width;
    qint64 maxMistakes;
    bool scaled;
  };
  // Width 480 appears with 3 and with 12 slots, so there the number of slots alone decides the
  // scaling.
  for (const Case c : {Case{480, 3, false}, Case{320, 10, true}, Case{480, 12, true}}) {
    SCOPED_TRACE(c.maxMistakes);
    Hosted h(c.width, c.maxMistakes);
    ASSERT_TRUE(h.header->compactRows());
    FittedSlots* fitted = h.header->fittedSlots();
    const QRect box = h.inHeader(fitted);
    const QRect initials = h.inHeader(h.header->avatar());
    EXPECT_LE(box.right(), initials.left()) << "the slots end before the initials";
    EXPECT_LE(initials.right(), h.header->width()) << "the initials stay inside";
    EXPECT_EQ(fitted->scale() < 1.0, c.scaled);
    // The limit stays whole, so slots are made smaller and not left out.
    EXPECT_EQ(fitted->slotsView()->limit(), int(c.maxMistakes));
  }
}

TEST(StationHeader, EmptyTeacherNameLeavesNoSeparator) {
  // The second name is two spaces: a blank name must count as empty too.
  for (const char* teacher : {"", "  "}) {
    ExamWaitingRow r;
    r.studentId = QStringLiteral("s-1");
    r.fullName = QStringLiteral("Bobur Latipov");
    r.checkpointLabel = QStringLiteral("30-qadam imtihoni");
    r.teacherName = QString::fromLatin1(teacher);
    WaitingCard card(r, {}, false);
    EXPECT_EQ(card.findChild<AppText*>("checkpointLine")->text(), "30-qadam imtihoni") << '"' << teacher << '"';
  }
}

// The disc keeps its size at every text scale: the initials grow with the
// scale but their ink stays inside the disc, clear of its edge.
TEST(StationAvatar, InitialsStayInsideTheirDisc) {
  struct Row {
    const char* initials;
    int size;
    double scale;
  };
  const Row rows[] = {{"OD", 42, 1.0}, {"OD", 42, 1.6}, {"OD", 34, 1.6}, {"MW", 42, 2.0}, {"MW", 34, 1.3}};
  // Ink height at scale 1 by disc size, which the row at 1.0 must fill before the larger scale of
  // that size is compared. Size 34 has no such row, so its growth is not checked.
  std::map<int, double> heightAtOne;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.initials) + " " + std::to_string(row.size) + " @" + std::to_string(row.scale));
    QWidget host;
    AppScope::of(&host)->setTextScale(row.scale);
    auto* disc = new ExamAvatar(QString::fromLatin1(row.initials), row.size, &host);
    host.resize(100, 100);
    host.show();
    QApplication::processEvents();
    const QImage img = disc->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Pixels count from 0, so a disc of 42 has its centre at 20.5 and a radius of 21.
    const double c = (row.size - 1) / 2.0, r = row.size / 2.0;
    double farthest = 0;
    // The start values are reversed, so a disc without ink keeps bottom below top and fails the
    // check after the loops.
    int top = row.size, bottom = -1;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QRgb p = img.pixel(x, y);
        const double d = std::hypot(x - c, y - c);
        // The outer 1.5 pixels are left out because the smoothed edge mixes with the background
        // and could pass for light ink.
        if (d > r - 1.5 || qBlue(p) < 200) continue;  // outside the disc, or its orange
        farthest = std::max(farthest, d);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    ASSERT_GE(bottom, top) << "the initials are drawn";
    // For size 42 the limit is 0.86 * 21 = 18.06, while pixels count up to 19.5, so ink that comes
    // too near the edge is still seen and fails.
    EXPECT_LT(farthest, 0.86 * r) << "the ink reaches " << farthest << " of a radius " << r;
    if (row.scale == 1.0) heightAtOne[row.size] = bottom - top;
    // Only "OD" is compared, because other letters may differ in height at the same scale.
    if (row.scale > 1.0 && heightAtOne.count(row.size) && std::string(row.initials) == "OD") {
      EXPECT_GT(bottom - top, heightAtOne[row.size]) << "the text scale still shows";
    }
  }
}
