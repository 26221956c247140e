// "Exam natijalari": one card per exam attempt, as the server prepares them,
// in a grid whose column count never leaves one card alone in the last row.
#pragma once

#include <QtWidgets/QWidget>

#include "core/models/exam_models.h"
#include "screens/teacher/swap_section.h"

class QVBoxLayout;

// The grid of the results at a section width.
struct ExamResultsGrid {
  int columns = 1;
  bool dense = false;
};
ExamResultsGrid examResultsGrid(bool compactWindow, double width, int cards);
// The left bar's colour for a tone.
QRgb examToneColour(const QString& tone);

class ExamResultCardView : public QWidget {
  Q_OBJECT
 public:
  ExamResultCardView(const ExamResultCard& card, bool dense, QWidget* parent = nullptr);
  bool dense() const { return dense_; }
  QRgb barColour() const { return bar_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool dense_;
  QRgb bar_;
};

class TeacherExamResultsSection : public SwapSection {
  Q_OBJECT
 public:
  explicit TeacherExamResultsSection(QWidget* parent = nullptr);
  ExamResultsGrid grid() const { return grid_; }

  static QList<QList<ExamResultCard>> chunks(const QList<ExamResultCard>& cards, int columns);

 protected:
  void build() override;

 private:
  void relayout(bool force) override;
  state::AsyncValue<QList<ExamResultCard>> cards_;
  ExamResultsGrid grid_;
  QString shownKey_;
};
