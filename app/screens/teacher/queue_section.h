// "Tasdiqlash navbati": today's approval queue of the signed-in teacher with
// its four counts. "O'tdi" approves the student's current step on the server;
// a toast names the outcome. On a wide section a tapped student opens in a
// detail pane; the selected and the busy student ids live here and survive
// reloads and resizes.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>
#include <optional>

#include "core/models/progress_models.h"
#include "screens/teacher/swap_section.h"
#include "state/async_value.h"

class QVBoxLayout;

// The form of the queue at a section width: cards one per line (compact
// window), a card grid without selection (narrower than 840) or the table
// whose rows select (840 and wider).
enum class QueueLayout { cards, grid, table };
QueueLayout queueLayoutFor(bool compactWindow, double sectionWidth);

// The green toast after an approval; " · foiz …" only with stats.
QString approvedToastText(const QueueRow& row, const std::optional<ProgressStats>& stats);

class TeacherQueueSection : public SwapSection {
  Q_OBJECT
 public:
  explicit TeacherQueueSection(QWidget* parent = nullptr);

  std::optional<QString> busyStudent() const { return busy_; }
  std::optional<QString> selectedStudent() const { return selected_; }
  bool twoPaneShown() const { return twoPane_; }
  void approve(const QueueRow& row);
  void select(const QueueRow& row);
  void closeDetail();

  static const QueueRow* rowById(const QList<QueueRow>& rows, const std::optional<QString>& id);

 protected:
  void build() override;

 private:
  QCoro::Task<void> approveStep(QueueRow row);
  void toast(const QString& text, QRgb colour);
  void relayout(bool force) override;
  QWidget* page(const TeacherQueue& queue, bool twoPaneCapable);
  QWidget* twoPane(const TeacherQueue& queue, const QueueRow& selected);

  state::AsyncValue<TeacherQueue> queue_;
  std::optional<state::AsyncValue<TeacherQueue>> built_;  // what the body shown was built from
  std::optional<QString> busy_;
  std::optional<QString> selected_;
  std::optional<QString> fadeFrom_;  // the selection the tiles being built fade from
  QString shownKey_;
  bool twoPane_ = false;
};
