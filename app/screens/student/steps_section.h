// The student's first tab, "Qadamlar": the header band (initials, phase, step,
// percent, bell) over the strip of neighbouring steps, and under it the cards
// of the current step in a pull-to-refresh list. Earlier steps open read-only
// (side panel, dialog or sheet by window class); later ones are refused. The
// video and vocabulary cards and their actions live in step_prep_cards.*.
// The tab does no I/O of its own: providers in, repositories and services out.
#pragma once

#include <QtCore/QPointer>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/content_repository.h"
#include "screens/student/step_prep_cards.h"
#include "screens/student/steps_cards.h"
#include "state/consumer_widget.h"
#include "widgets/learner.h"

class AppText;
class QScrollArea;
class QVBoxLayout;
class Refreshable;

// Strip steps shown before and after the current one, by window width.
struct StepStripWindow {
  int back = 10;
  int ahead = 4;
};
StepStripWindow stepStripWindowFor(double windowWidth);
StepStripState stepStripStateOf(QadamLentaHolati state);
// The strip's entries: the server's items within the window, in its order.
std::vector<StepStripEntry> stepStripEntries(const MyCurrentStep& page, double windowWidth);
// Up to two initials by grapheme, upper-cased; "?" for a blank name.
QString stepsInitials(const std::optional<QString>& name);
// A finite decimal rounded half away from zero; any other text unchanged.
QString trimPercent(const QString& text);
// The step's title, else its id + "-qadam".
QString stepTitle(const StepContent& step);

// A past step's content, fetched once per step for the life of the program.
extern const state::FutureFamily<StepContent, qint64> pastStepProvider;

class StepsSection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit StepsSection(std::optional<QString> fullName = std::nullopt, QWidget* parent = nullptr);
  ~StepsSection() override;

  void setFullName(std::optional<QString> fullName);

  // The strip's tap: nothing, a refusal or the read-only sheet of the step.
  void openStep(int step);
  void openPractice();
  // Pull-to-refresh's first move: the first card again, no local counters.
  void resetLocalState();
  void notify(const QString& text, bool isError = false);

  // Video and vocabulary actions (step_prep_cards.cpp).
  void watchVideo();
  void nextCard();
  void listen();

  // What the page holds and shows.
  int cardIndex() const;
  bool listening() const { return listening_; }
  bool watching() const { return watching_; }
  std::optional<qint64> localWatchCount() const;
  std::optional<qint64> localSeenCards() const;
  qint64 shownWatchCount() const;
  qint64 shownSeenCards() const;
  const MyCurrentStep* page() const { return page_ ? &*page_ : nullptr; }
  StepsHeader* header() const { return header_; }
  StepStrip* strip() const;
  Refreshable* refreshable() const { return refreshable_; }
  VideoLesson* videoCard() const { return video_; }
  VocabSection* vocabSection() const { return vocab_; }
  // Which card heads the second pane, and whether there are two panes.
  QWidget* secondPaneHead() const { return secondHead_; }
  bool twoPane() const { return twoPane_; }
  // The open past-step sheet's overlay, if any.
  QWidget* pastStepSheet() const { return pastSheet_; }

 protected:
  void build() override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  // Counters kept for one step: they apply only while it is the current step.
  struct Local {
    qint64 stepId = -1;
    int cardIndex = 0;
    std::optional<qint64> watchCount;
    std::optional<qint64> seenCards;
  };
  std::optional<qint64> currentStepId() const;
  // The counters of the step on show, started afresh for a new step.
  Local& localFor(qint64 stepId);
  const Local* localOf(qint64 stepId) const;

  void showState(QWidget* w, const QString& key);
  void rebuildCards();
  void syncCards();
  QString cardsKey() const;
  bool listWide() const;
  QCoro::Task<void> showPastStep(qint64 step);
  QCoro::Task<void> practice();
  QCoro::Task<void> watchVideoTask();
  QCoro::Task<void> nextCardTask(qint64 stepId, qint64 seen, qint64 total);
  QCoro::Task<void> listenTask(VocabCard card);

  std::optional<QString> fullName_;
  std::optional<MyCurrentStep> page_;
  Local local_;
  bool listening_ = false;
  bool watching_ = false;
  double lastWindowWidth_ = -1;

  QVBoxLayout* layout_;
  QString stateKey_;
  QPointer<QWidget> stateWidget_;
  StepsHeader* header_ = nullptr;
  Refreshable* refreshable_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* listBody_ = nullptr;
  QString cardsKey_;
  bool twoPane_ = false;
  QWidget* secondHead_ = nullptr;
  QPointer<VideoLesson> video_;
  QPointer<VocabSection> vocab_;
  QPointer<AppText> practiceCount_;
  QPointer<QWidget> pastSheet_;
};
