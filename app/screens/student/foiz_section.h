// The "Foizim" tab of the student workspace: the percent hero with its
// formula (and the bell), the pace banner, the checkpoint exam card, the
// path of phases and the rating of the branch or of the whole network. It
// only reads; the scope it asks for lives in the root container, so it
// survives leaving the tab.
#pragma once

#include <QtCore/QPointer>

#include <optional>

#include "core/formatting.h"
#include "core/journal_repository.h"
#include "core/models/progress_models.h"
#include "state/consumer_widget.h"
#include "widgets/panels.h"

class QVBoxLayout;

// What the checkpoint exam card says; none when no exam is required.
struct ExamGateLook {
  StatusChipKind chip = StatusChipKind::examTalab;
  qint64 checkpoint = 0;
  QString stepText;  // "<checkpoint>-qadam"
  QString title;
  std::optional<QString> retake;  // only when locked
};
std::optional<ExamGateLook> examGateLook(const ExamGateInfo& gate);

// The rows of the rating card: the items in order, then the own row after a
// divider when it is not among them, then the note.
struct RatingListLook {
  bool empty = true;
  QList<RatingRow> rows;
  std::optional<RatingRow> meAfterDivider;
  std::optional<QString> note;
};
RatingListLook ratingListLook(const RatingBoard& board);

// The lines under the bar: "<title>: <startsLabel>" of every phase but the current one.
QStringList phasePathLines(const QList<ProgressPhase>& path);
// The rating card stands in its own pane from 840 px of tab width.
bool foizTwoPane(double tabWidth);

class FoizSection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit FoizSection(QWidget* parent = nullptr);
  ~FoizSection() override;

  // "skeleton", "error", "column" or "twoPane".
  QString shownForm() const { return shown_; }
  QWidget* content() const { return content_; }

 protected:
  void build() override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void relayout(bool force);
  QWidget* dataPage(const MyProgress& p, bool twoPane);

  state::AsyncValue<MyProgress> progress_;
  QVBoxLayout* lay_;
  QPointer<QWidget> content_;
  QString shown_;
};
