// "Qizil ro'yxat": the mentor's red-listed students. A card's button marks
// today's talk in the hall (tapped again it takes the mark back); its last
// talk link opens the student's talk history below the cards. The open
// history, the student whose mark is on its way and the last failure live
// here while the section is shown.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>
#include <optional>

#include "core/models/journal_models.h"
#include "state/consumer_widget.h"
#include "widgets/panels.h"

class LazyListView;
class Refreshable;

// The percent as shown: trailing zeros (and a bare point) dropped, then "%".
QString redPercentText(const QString& percent);
// The chip's text: the formula before its first " × ", else all of it.
QString redFormulaChip(const RedListRow& row);
// The status chip of a red-list card; none for the red-list status itself.
std::optional<StatusChipKind> redStatusChip(OquvchiHolati status);

// One student's hall talks, by the state of that student's talks.
class TalkHistory : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit TalkHistory(QString studentId, QWidget* parent = nullptr);
  const QString& studentId() const { return studentId_; }

 protected:
  void build() override;
  void paintEvent(QPaintEvent*) override;

 private:
  QString studentId_;
  QWidget* body_ = nullptr;
};

class MentorRedListSection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit MentorRedListSection(QWidget* parent = nullptr);

  const std::optional<QString>& historyId() const { return historyId_; }
  const std::optional<QString>& busyId() const { return busyId_; }
  const std::optional<QString>& error() const { return error_; }
  LazyListView* list() const { return list_; }
  TalkHistory* history() const { return history_; }

  void toggleTalk(const MentorRedRow& row);
  void toggleHistory(const QString& studentId);

 protected:
  void build() override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QCoro::Task<void> markTalk(MentorRedRow row);
  void relayout();

  state::AsyncValue<QList<MentorRedRow>> rows_;
  std::optional<QString> historyId_;
  std::optional<QString> busyId_;
  std::optional<QString> error_;
  LazyListView* list_;
  Refreshable* refresh_;
  QPointer<TalkHistory> history_;
  int shownCompact_ = -1;
};
