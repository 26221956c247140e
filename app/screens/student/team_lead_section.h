// The "Team Lead" tab: the students assigned to a team lead with their step
// and journal (or video) progress and the ready count. "Tayyor" puts a
// student into the teacher's approval queue for their current step,
// "Tayyor ✓" takes them out again. One busy student id at a time.
#pragma once

#include <QtCore/QPointer>

#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>
#include <vector>

#include "core/models/progress_models.h"
#include "state/consumer_widget.h"

class LazyItem;
class LazyListView;
class QVBoxLayout;

// The ready pill is green only when every one of at least one student is ready.
bool teamLeadAllReady(const TeamLeadBoard& board);
// The card's second line: the step, then the journal label or else the video label.
QString teamLeadSubtitle(const TeamLeadRow& row);
// The button goes under the name: a compact window narrower than 380, or
// elsewhere a card narrower than 352.
bool teamLeadRowNarrow(bool compactWindow, double windowWidth, double cardWidth);
// The entrance delay of the card at position (counted from 1): 30 ms each, at most 240.
std::chrono::milliseconds teamLeadRowDelay(int position);

class TeamLeadSection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit TeamLeadSection(QWidget* parent = nullptr);
  ~TeamLeadSection() override;

  std::optional<QString> busyStudent() const { return busy_; }
  // "skeleton", "error", "empty", "cards" or "grid".
  QString shownForm() const { return shown_; }
  QWidget* content() const { return content_; }
  void toggle(const TeamLeadRow& row);

 protected:
  void build() override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QCoro::Task<void> toggleMark(TeamLeadRow row);
  void snack(const QString& text, QRgb colour);
  void relayout(bool force);
  std::vector<LazyItem> items(const TeamLeadBoard& board, bool compact);
  void setBusy(std::optional<QString> id);

  state::AsyncValue<TeamLeadBoard> board_;
  std::optional<QString> busy_;
  QVBoxLayout* lay_;
  QPointer<QWidget> content_;
  QPointer<LazyListView> list_;
  bool entered_ = false;  // the cards have made their entrance
  QString shown_;
};
