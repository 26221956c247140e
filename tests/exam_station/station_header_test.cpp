// The exam header laid out at a window width: a wide window flows its parts
// in one wrapping row (the title stays whole), a compact one scales the
// mistake slots down to the room beside the initials. And a waiting card
// whose teacher name is empty ends its line after the checkpoint.
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include "screens/exam/exam_station_parts.h"
#include "theme/app_context.h"
#include "widgets/app_text.h"
#include "widgets/learner.h"
#include "widgets/nav_chrome.h"

namespace {

struct Hosted {
  explicit Hosted(int width, qint64 maxMistakes) {
    AppScope::of(&host)->setWindowSize(QSizeF(width, 800));
    auto* lay = new QVBoxLayout(&host);
    lay->setContentsMargins(0, 0, 0, 0);
    header = new ExamStationHeader([] {});
    lay->addWidget(header);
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
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  QRect inHeader(QWidget* w) const { return QRect(w->mapTo(header, QPoint(0, 0)), w->size()); }
  QWidget host;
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
    EXPECT_EQ(fitted->slotsView()->limit(), int(c.maxMistakes));
  }
}

TEST(StationHeader, EmptyTeacherNameLeavesNoSeparator) {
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
