// "Umumiy ko'rinish": the network at a glance. Four key figures, then the
// branch comparison beside (from a list width of 900) or above the three best
// students of the network. The three blocks load, fail and retry on their
// own; a pull refetches all three.
#pragma once

#include <QtWidgets/QWidget>

#include "screens/super_admin/admin_shared.h"
#include "state/consumer_widget.h"

class LazyListView;
class Refreshable;

// The comparison and the top students: one line, top-aligned, flex 3 and 2,
// 18 apart from a width of 900; below it one under the other.
class NetworkLowerBlock : public PlacedBox {
  Q_OBJECT
 public:
  static constexpr int kSideBySideWidth = 900;
  NetworkLowerBlock(QWidget* compare, QWidget* top, QWidget* parent = nullptr);
  static bool sideBySideAt(int width) { return width >= kSideBySideWidth; }
  QWidget* compare() const { return compare_; }
  QWidget* top() const { return top_; }

 protected:
  int place(int width, bool apply) const override;

 private:
  QWidget* compare_;
  QWidget* top_;
};

class NetworkOverviewSection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit NetworkOverviewSection(QWidget* parent = nullptr);
  LazyListView* list() const { return list_; }
  Refreshable* refresher() const { return refresh_; }

 protected:
  void build() override;

 private:
  LazyListView* list_;
  Refreshable* refresh_;
};
