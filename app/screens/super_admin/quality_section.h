// "Teacher sifat nazorati": one row per teacher with the steps they approved,
// the share of failed exams as a short bar and a verdict chip, plus the
// server's alert under the table when it sends one.
#pragma once

#include <QtWidgets/QWidget>

#include "core/models/stats_models.h"
#include "state/consumer_widget.h"

class LazyListView;
class Refreshable;

// The fail share: a 56 x 7 rounded bar filled to barPercent in the verdict's
// colour, then the label in the same colour.
class FailBar : public QWidget {
  Q_OBJECT
 public:
  explicit FailBar(const TeacherQualityRow& row, QWidget* parent = nullptr);
  double fill() const { return fill_; }
  QColor colour() const { return colour_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double fill_;
  QColor colour_;
};

class TeacherQualitySection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit TeacherQualitySection(QWidget* parent = nullptr);
  LazyListView* list() const { return list_; }
  Refreshable* refresher() const { return refresh_; }

 protected:
  void build() override;

 private:
  LazyListView* list_;
  Refreshable* refresh_;
};
