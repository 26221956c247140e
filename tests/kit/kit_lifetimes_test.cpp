// The kit never deletes the widget whose click it is handling: a section
// switched from a button inside it, a keyed build replaced from its own
// button, a table row rebound from its own action. Each is clicked with real
// mouse events; the tests' application reports any object destroyed inside
// its own handler.
#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

#include "kit_support.h"
#include "support/handler_lifetimes.h"
#include "widgets/app_button.h"
#include "widgets/data_table.h"
#include "widgets/keyed_content.h"
#include "widgets/motion.h"
#include "widgets/retire.h"

namespace {

struct Window {
  QWidget window;
  QVBoxLayout* lay;
  Window() {
    lay = new QVBoxLayout(&window);
    lay->setContentsMargins(0, 0, 0, 0);
    window.resize(600, 400);
  }
  void show() {
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
  }
};

void press(QWidget* w) {
  ASSERT_TRUE(w && w->isVisible());
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
}

// The end of the event-loop turn that handled the click.
void endOfTurn() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

// The check itself: a click that deletes its own button is reported, one that
// retires it is not; a plain deleteLater from a handler is fine too.
TEST(HandlerLifetimes, TheCheckSeesADeleteInsideTheClick) {
  struct Case {
    const char* name;
    void (*drop)(QWidget*);
    size_t faults;
  };
  const Case cases[] = {
      {"delete", [](QWidget* w) { delete w; }, 1},
      {"deleteLater", [](QWidget* w) { w->deleteLater(); }, 0},
      {"retired", [](QWidget* w) { AppRetire::later(w); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window win;
    auto* holder = new QWidget;
    auto* button = new QPushButton(QStringLiteral("O'chirish"), holder);
    button->resize(120, 40);
    win.lay->addWidget(holder);
    QObject::connect(button, &QPushButton::clicked, holder, [holder, drop = c.drop] { drop(holder); });
    win.show();
    QPointer<QWidget> gone(holder);
    LifetimeFaults::Capture capture;
    press(button);
    endOfTurn();
    EXPECT_TRUE(gone.isNull());
    ASSERT_EQ(capture.faults().size(), c.faults);
    if (c.faults) {
      EXPECT_NE(capture.faults()[0].find("QPushButton while handling MouseButtonRelease"), std::string::npos)
          << capture.faults()[0];
    }
  }
}

// "Keyingi" inside the first section opens the second; "Orqaga" inside the
// second comes back. The section left vanishes at once and is destroyed after
// the click has been handled.
TEST(HandlerLifetimes, SectionSwitchedFromAButtonInsideIt) {
  Window win;
  auto* sw = new SectionSwitcher;
  win.lay->addWidget(sw);
  std::function<QWidget*()> first, second;
  auto section = [sw](const QString& name, const QString& label, int next,
                      std::function<QWidget*()>* nextBuild) -> QWidget* {
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* l = new QVBoxLayout(page);
    l->addWidget(new AppButton(label, [sw, next, nextBuild] { sw->show(next, *nextBuild); }));
    l->addStretch(1);
    return page;
  };
  first = [&] { return section("birinchi", "Keyingi", 1, &second); };
  second = [&] { return section("ikkinchi", "Orqaga", 0, &first); };
  sw->show(0, first);
  win.show();
  step(400);

  for (const char* label : {"Keyingi", "Orqaga", "Keyingi"}) {
    SCOPED_TRACE(label);
    QPointer<QWidget> left = sw->current();
    AppButton* b = left->findChild<AppButton*>();
    ASSERT_EQ(b->options().label, QString(label));
    press(b);
    ASSERT_NE(sw->current(), left.data());
    EXPECT_TRUE(left && left->isHidden()) << "off the screen at once, destroyed later";
    EXPECT_TRUE(sw->current()->isVisible());
    endOfTurn();
    EXPECT_TRUE(left.isNull());
    step(400);
  }
}

// A keyed build whose own button shows another key: the old build waits for
// the click to end; the spare measured aside goes the same way.
TEST(HandlerLifetimes, KeyChangedFromAButtonOfTheShownBuild) {
  Window win;
  auto* owner = new QWidget;
  owner->setMinimumSize(300, 120);
  win.lay->addWidget(owner);
  std::unique_ptr<KeyedContent<int>> content;
  content = std::make_unique<KeyedContent<int>>(owner, [&content, owner](const int& key, int) -> QWidget* {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->addWidget(new AppButton(QStringLiteral("Kalit %1").arg(key), [&content, owner, key] {
      content->measure(key + 2, owner->width());  // a spare aside, replaced below
      content->measure(key + 3, owner->width());
      content->show(key + 1, owner->width());
    }));
    return w;
  });
  content->show(0, 300);
  win.show();

  for (int key = 0; key < 3; ++key) {
    SCOPED_TRACE(key);
    QPointer<QWidget> old = content->shown();
    press(old->findChild<AppButton*>());
    EXPECT_TRUE(old && old->isHidden());
    EXPECT_EQ(content->shown()->findChild<AppButton*>()->options().label, QStringLiteral("Kalit %1").arg(key + 1));
    endOfTurn();
    EXPECT_TRUE(old.isNull());
  }
}

// A table row whose own "O'chirish" rebinds the row it sits in (as a lazy
// list rebinds rows): the new cells show at once, the old ones go after.
TEST(HandlerLifetimes, RowRebuiltFromItsOwnAction) {
  Window win;
  auto columns = std::make_shared<const std::vector<AppColumn>>(
      std::vector<AppColumn>{{.label = "Nomi", .flex = 2}, {.flex = 1, .action = true}});
  QPointer<DataTableRowView> row;
  int removed = 0;
  std::function<AppDataRow(int)> rowFor = [&](int n) {
    AppDataRow r;
    r.cells.push_back([n](const CellContext&) -> QWidget* { return new QLabel(QStringLiteral("Qator %1").arg(n)); });
    r.cells.push_back([&, n](const CellContext&) -> QWidget* {
      auto* b = new AppButton(QStringLiteral("O'chirish"), [&, n] {
        ++removed;
        row->bind(columns, rowFor(n + 1), false, true, {});
      });
      b->setObjectName(QStringLiteral("remove:%1").arg(n));
      return b;
    });
    return r;
  };
  row = new DataTableRowView(columns, rowFor(1), false, true);
  win.lay->addWidget(row);
  win.lay->addStretch(1);
  win.show();

  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    QPointer<AppButton> b = row->findChild<AppButton*>(QStringLiteral("remove:%1").arg(n));
    ASSERT_TRUE(b);
    press(b);
    EXPECT_EQ(removed, n);
    EXPECT_TRUE(b && b->isHidden());
    endOfTurn();
    EXPECT_TRUE(b.isNull());
    QApplication::processEvents();
  }
}
