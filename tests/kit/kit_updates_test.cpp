// Widgets made while Qt has a parent's updates off for a moment (its pending
// resize delivered before a render) paint once that moment is over; a
// parent whose updates were switched off keeps its new children off.
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "widgets/updates_guard.h"

namespace {

struct Made {
  const char* how;
  QWidget* (*make)(QWidget* parent);
};

QWidget* withParent(QWidget* parent) {
  auto* w = new QWidget(parent);
  new QWidget(w);
  return w;
}
QWidget* reparented(QWidget* parent) {
  auto* w = new QWidget;
  new QWidget(new QWidget(w));
  w->setParent(parent);
  return w;
}
QWidget* byLayout(QWidget* parent) {
  auto* w = new QWidget;
  new QWidget(w);
  parent->layout()->addWidget(w);
  return w;
}

const Made kWays[] = {{"made with the parent", withParent},
                      {"made alone, then given the parent", reparented},
                      {"added through the parent's layout", byLayout}};

bool allOn(QWidget* w) {
  if (!w->updatesEnabled()) return false;
  for (QWidget* c : w->findChildren<QWidget*>())
    if (!c->updatesEnabled()) return false;
  return true;
}

// A shown window holding `mid`, which holds `inner`; both have layouts.
struct Tree {
  QWidget top;
  QWidget* mid = new QWidget(&top);
  QWidget* inner = new QWidget(mid);
  Tree() {
    updates_guard::install();
    new QVBoxLayout(mid);
    new QVBoxLayout(inner);
    top.show();
  }
};

TEST(UpdatesGuard, ChildrenMadeWhileUpdatesAreOffForAMomentPaint) {
  for (const Made& way : kWays) {
    SCOPED_TRACE(way.how);
    Tree t;
    QWidget* mid = t.mid;
    // What Qt does around a pending resize it delivers before a render.
    mid->setAttribute(Qt::WA_UpdatesDisabled, true);
    QWidget* made = way.make(mid);
    mid->setAttribute(Qt::WA_UpdatesDisabled, false);
    EXPECT_TRUE(allOn(made));
  }
}

TEST(UpdatesGuard, ASwitchedOffParentKeepsItsNewChildrenOff) {
  for (const Made& way : kWays) {
    SCOPED_TRACE(way.how);
    Tree t;
    QWidget *mid = t.mid, *inner = t.inner;
    mid->setUpdatesEnabled(false);
    QWidget* direct = way.make(mid);
    QWidget* deeper = way.make(inner);
    EXPECT_FALSE(direct->updatesEnabled());
    EXPECT_FALSE(deeper->updatesEnabled());
    mid->setUpdatesEnabled(true);
    EXPECT_TRUE(allOn(direct));
    EXPECT_TRUE(allOn(deeper));
  }
}

}  // namespace
