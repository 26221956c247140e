// "Qizil ro'yxat": the branch's students below 100 %, each as a card with a
// red stripe, their percent, steps and state, and the link to payments
// under the cards (also when the list is empty).
#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

#include "core/models/progress_models.h"
#include "state/consumer_widget.h"

class LazyListView;
class Refreshable;

// One red-listed student.
class RedCard : public QWidget {
  Q_OBJECT
 public:
  explicit RedCard(const RedListRow& row, QWidget* parent = nullptr);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QWidget* body_;
};

class RedListSection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit RedListSection(std::function<void()> openPayments, QWidget* parent = nullptr);
  LazyListView* list() const { return list_; }
  Refreshable* refreshable() const { return refresh_; }

 protected:
  void build() override;

 private:
  std::function<void()> openPayments_;
  // What the list shows now: a refresh that starts keeps the same rows.
  std::optional<state::AsyncValue<QList<RedListRow>>> listed_;
  LazyListView* list_;
  Refreshable* refresh_;
};
