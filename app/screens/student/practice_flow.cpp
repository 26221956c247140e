/*
 * Takes the student through the practice questions of one step: it loads the set, accepts a tapped
 * option or a spoken answer, has the repository check it, holds the verdict on screen and moves
 * on, saving the score after the last question. body() derives the view from error_, set_ and
 * finished_, and render() rebuilds the widget when that view changes and otherwise passes new
 * props to the question view. busy_ and reloading_ keep answers out while a check or a retry is
 * running. The work runs in detached coroutines, which compare loadSerial_ or questionSerial_
 * after waiting to notice that they are out of date.
 */
#include "screens/student/practice_flow.h"

#include <QtCore/QLoggingCategory>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "core/action_guard.h"
#include "core/api_exception.h"
#include "core/audio_service.h"
#include "core/content_repository.h"
#include "core/exam_repository.h"
#include "core/failure_text.h"
#include "core/offline_service.h"
#include "core/stt_service.h"
#include "screens/exam/exam_flow_common.h"
#include "screens/exam/exam_question_view.h"
#include "screens/exam/exam_result_view.h"
#include "screens/exam/exam_runner.h"
#include "screens/exam/exam_state_message.h"
#include "theme/app_haptics.h"
#include "theme/app_icons.h"
#include "theme/app_motion.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/retire.h"


PracticeFlow::PracticeFlow(qint64 stepId, std::function<void()> onExit, QWidget* parent)
    : state::ConsumerWidget(parent), stepId_(stepId), onExit_(std::move(onExit)) {
  setObjectName(QStringLiteral("PracticeFlow"));
  lay_ = new QVBoxLayout(this);
  lay_->setContentsMargins(0, 0, 0, 0);
  lay_->setSpacing(0);
  render();
}

PracticeFlow::~PracticeFlow() {
  // Nothing of this set may answer or sound once the flow is gone.
  QObject::disconnect(sttConnection_);
  // The disconnect has to come first: a result delivered while the listening is being cancelled
  // would otherwise reach onStt() on an object being destroyed.
  ExamFlow::stopOnExit(stt_, audio_, "cancel the practice listening", "stop the practice audio");
}

void PracticeFlow::build() {
  // A second pass would connect onStt() again, so that one result would be handled twice, and
  // would load the set anew.
  if (!isFirstBuild()) return;
  stt_ = read(sttServiceProvider);
  audio_ = read(audioServiceProvider);
  if (stt_) sttConnection_ = connect(stt_.get(), &SttService::results, this, &PracticeFlow::onStt);
  load();
}

PracticeFlow::Body PracticeFlow::body() const {
  // The order matters. A failed retry leaves the earlier set in set_, so the error has to be
  // tested before it, and an empty set is caught before finished_ can lead to a result of 0
  // questions.
  if (error_) return Body::error;
  if (!set_) return Body::loading;
  if (set_->questions.isEmpty()) return Body::empty;
  if (finished_) return Body::result;
  return Body::question;
}

bool PracticeFlow::running() const { return body() == Body::question; }

const ExamQuestion* PracticeFlow::currentQuestion() const {
  // Null without a set, for an empty set and for an index outside it. The pointer leads into set_,
  // which a reload replaces, so the coroutines copy the question before they wait.
  if (!set_ || index_ < 0 || index_ >= set_->questions.size()) return nullptr;
  return &set_->questions.at(index_);
}

// ---------------------------------------------------------------- loading

void PracticeFlow::load() {
  error_.reset();
  render();
  runDetached(loadTask(), "load the practice set");
}

QCoro::Task<void> PracticeFlow::loadTask() {
  QPointer<PracticeFlow> self(this);
  // The latest load wins: a reply whose number is no longer loadSerial_ is dropped before it can
  // change the set or the flags.
  const int serial = ++loadSerial_;
  const qint64 stepId = stepId_;
  // A malformed step as well: the error view, never a stuck placeholder.
  auto fetching = ExamFlow::fetch<PracticeSet>(
      [this] { return read(examRepositoryProvider); },
      [stepId](ExamRepository& repo) { return repo.practice(stepId); },
      [] { return failureText(std::current_exception()); });
  ExamFlow::Fetched<PracticeSet> got = co_await std::move(fetching);
  if (!self || serial != loadSerial_) co_return;
  // Cleared on success and failure alike, or the answers would stay blocked after the load.
  reloading_ = false;
  if (got.failed) {
    error_ = got.failed;
    render();
    co_return;
  }
  set_ = std::move(got.value);
  // A new set starts from its first question with nothing counted.
  finished_ = false;
  busy_ = false;
  correct_ = 0;
  saveError_.reset();
  showQuestion(0);
  render();
  speak();
}

// Resets the marks and the microphone for the question at index, without rendering. Raising
// questionSerial_ is what makes a check, a hold or a recognition of the previous question out of
// date.
void PracticeFlow::showQuestion(int index) {
  index_ = index;
  wrongIndex_ = -1;
  correctIndex_ = -1;
  micState_ = ExamMicState::idle;
  heard_.reset();
  ++questionSerial_;
  listeningFor_.reset();
}

void PracticeFlow::retry() {
  index_ = 0;
  correct_ = 0;
  finished_ = false;
  busy_ = false;
  wrongIndex_ = -1;
  correctIndex_ = -1;
  saveError_.reset();
  // The earlier set stays on screen until the new one arrives, taking no answers.
  reloading_ = true;
  // Ends the claim of any work still waiting on the earlier set; showQuestion(0) raises the number
  // once more when the new set arrives.
  ++questionSerial_;
  listeningFor_.reset();
  render();
  runDetached(loadTask(), "load the practice set again");
}

// ---------------------------------------------------------------- speaking

void PracticeFlow::speak() { runDetached(speakTask(), "speak the practice prompt"); }

QCoro::Task<void> PracticeFlow::speakTask() {
  QPointer<PracticeFlow> self(this);
  const ExamQuestion* q = currentQuestion();
  if (!q || q->speakText.isEmpty() || !audio_) co_return;
  // A copy, because set_ can be replaced while the audio call is awaited.
  const ExamQuestion question = *q;
  auto audio = audio_;
  speaking_ = true;
  render();
  auto pending = audio->speak(question.speakText, question.audioUrl, question.speakLang);
  co_await std::move(pending);
  if (!self) co_return;
  // Each call clears the look on its own schedule.
  const bool kept = co_await AppDelay(this, ExamFlow::kPracticeTiming.speakingClearMs);
  if (!kept || !self) co_return;
  speaking_ = false;
  render();
}

// ---------------------------------------------------------------- speech

bool PracticeFlow::acceptsSpeech() const {
  // listeningFor_ holds the questionSerial_ for which the microphone was opened. A recognition
  // started at 4 is refused once the flow has moved on to 5, even if the microphone is listening
  // again.
  return currentQuestion() && !busy_ && !reloading_ && micState_ == ExamMicState::listening && listeningFor_ &&
         *listeningFor_ == questionSerial_;
}

void PracticeFlow::onStt(const SttResult& r) {
  // A late result (another question, a check in flight or held) is dropped whole.
  if (!acceptsSpeech()) return;
  const bool send = takeSttResult(r, micState_, heard_, message_, listeningFor_);
  render();
  // Speech goes through the same check as a tapped option, with the text in place of the index.
  if (send) check(std::nullopt, r.text);
}

void PracticeFlow::mic() {
  if (!currentQuestion() || busy_ || reloading_) return;
  runDetached(micTask(), "practice microphone");
}

QCoro::Task<void> PracticeFlow::micTask() {
  QPointer<PracticeFlow> self(this);
  auto stt = stt_;
  if (!stt) co_return;
  // Taken before the first wait, so that a move to another question during the support test is
  // noticed.
  const int serial = questionSerial_;
  auto asking = stt->isSupported();
  const bool supported = co_await std::move(asking);
  if (!self) co_return;
  // The conditions of mic() are tested again, since an option may have been tapped or a retry
  // begun while the support test was running.
  if (busy_ || reloading_ || !currentQuestion() || questionSerial_ != serial) co_return;
  if (!supported) {
    micState_ = ExamMicState::unavailable;
    render();
    co_return;
  }
  // A tap while listening starts listening again.
  micState_ = ExamMicState::listening;
  heard_.reset();
  message_.reset();
  // Set before listen() is called, because onStt() refuses a result that arrives while this is
  // empty.
  listeningFor_ = serial;
  const ExamQuestion question = *currentQuestion();
  render();
  auto listening = stt->listen(examCandidates(question), examListenLanguage(question.speakLang));
  const bool started = co_await std::move(listening);
  if (!self) co_return;
  // A failed start marks the microphone unavailable just for the question it was meant for, and
  // not while an answer is already being checked.
  if (started || questionSerial_ != serial || busy_) co_return;
  micState_ = ExamMicState::unavailable;
  listeningFor_.reset();
  render();
}

// ---------------------------------------------------------------- checking

void PracticeFlow::check(std::optional<qint64> optionIndex, std::optional<QString> spokenText) {
  if (!currentQuestion() || busy_ || reloading_) return;
  // Set before the task is detached, so a second tap or a late recognition cannot send another
  // answer for the same question.
  busy_ = true;
  message_.reset();
  render();
  runDetached(checkTask(optionIndex, std::move(spokenText)), "check the practice answer");
}

QCoro::Task<void> PracticeFlow::checkTask(std::optional<qint64> optionIndex, std::optional<QString> spokenText) {
  QPointer<PracticeFlow> self(this);
  // Needs a current question, which check() has just tested; a QCoro task runs at once up to its
  // first wait, so nothing can change in between.
  const ExamQuestion question = *currentQuestion();
  const int serial = questionSerial_;
  PracticeCheck result;
  try {
    std::shared_ptr<ExamRepository> repo = read(examRepositoryProvider);
    auto call = repo->practiceCheck(question.id, optionIndex, question.order, spokenText);
    result = co_await std::move(call);
  } catch (...) {
    const QString text = failureText(std::current_exception());
    if (!self) co_return;
    // The question stays and answers are accepted again, so the student can repeat the one that
    // failed.
    busy_ = false;
    message_ = text;
    render();
    co_return;
  }
  if (!self || serial != questionSerial_) co_return;

  if (!result.recognized) {
    // An answer that was not recognized counts neither as right nor as wrong: the question and its
    // serial stay, and the student may try again.
    busy_ = false;
    micState_ = ExamMicState::idle;
    message_ = result.message.value_or(ExamFlow::notUnderstood());
    render();
    co_return;
  }
  if (result.isCorrect)
    AppHaptics::selectionClick();
  else
    AppHaptics::heavyImpact();
  // -1 means no mark. Choosing 2 where 0 is right sets wrongIndex_ to 2 and correctIndex_ to 0; a
  // right choice leaves wrongIndex_ at -1. busy_ stays true through the hold that follows.
  correctIndex_ = result.correctIndex;
  wrongIndex_ = result.isCorrect ? -1 : result.chosenIndex;
  if (result.isCorrect) ++correct_;
  render();

  // Right and wrong alike stay on screen, nothing taking answers.
  const bool kept = co_await AppDelay(this, ExamFlow::kPracticeTiming.answerHoldMs);
  if (!kept || !self || serial != questionSerial_) co_return;

  // With 10 questions, index 9 saves and finishes, while index 8 goes on to the next question.
  if (index_ >= int(set_->questions.size()) - 1) {
    // Saving is awaited before finished_ is set, because the result view reads saveError_ once,
    // when it is built.
    auto saving = save();
    co_await std::move(saving);
    if (!self || serial != questionSerial_) co_return;
    finished_ = true;
    busy_ = false;
    render();
    co_return;
  }
  busy_ = false;
  showQuestion(index_ + 1);
  render();
  if (auto stt = stt_) {
    // A recognition still running for the last question must not answer this one.
    auto pending = stt->cancel();
    co_await std::move(pending);
    // showQuestion() raised the serial by exactly one, so a check begun at 4 expects 5 here. Any
    // other value means the flow has moved on again and this prompt must not be spoken.
    if (!self || serial + 1 != questionSerial_) co_return;
  }
  speak();
}

// Stores the score of the finished set. A failed repository call ends in saveError_ instead of an
// exception, so checkTask() still reaches the result.
QCoro::Task<void> PracticeFlow::save() {
  QPointer<PracticeFlow> self(this);
  const qint64 total = set_->questions.size();
  const qint64 step = set_->stepId;
  const qint64 correct = correct_;
  // The ladder below counts the result also when this page was left meanwhile.
  const state::KeptContainer kept = keepContainer();
  try {
    std::shared_ptr<ExamRepository> repo = read(examRepositoryProvider);
    // Offline, or without a usable answer, the data layer queues it.
    auto call = repo->savePracticeResult(correct, step, total);
    co_await std::move(call);
  } catch (...) {
    // The result card shows anyway, saying the result was not kept.
    const ActionFailure f = actionFailure();
    // A failure that may still have been carried out on the server also makes the current step out
    // of date.
    if (f.mayBeDone()) kept.invalidate(myCurrentStepProvider);
    if (self) saveError_ = f.text;
    co_return;
  }
  kept.invalidate(myCurrentStepProvider);
}

// ---------------------------------------------------------------- view

void PracticeFlow::render() {
  const Body kind = body();
  // The old set stays on screen during a retry's load.
  const Body showing = reloading_ && set_ && !set_->questions.isEmpty() && !error_ ? Body::question : kind;
  // Going from one question to the next keeps the same view and changes its props. On a change of
  // view, the pointers to the inner widgets are cleared along with content_, since they belong to
  // the widget being retired.
  if (shownOnce_ && showing != shown_ && content_) {
    AppRetire::later(content_);
    content_ = nullptr;
    questionView_ = nullptr;
    resultView_ = nullptr;
    saveNotice_ = nullptr;
  }
  shown_ = showing;
  shownOnce_ = true;
  // The callbacks hold a guarded pointer, because a retired view can outlive the flow and still
  // call them.
  QPointer<PracticeFlow> self(this);
  if (!content_) {
    switch (showing) {
      case Body::error:
        content_ = StateView::error(error_.value_or(QString()), [self] {
          if (self) self->load();
        });
        break;
      case Body::loading:
        content_ = ExamFlow::loadingLines();
        break;
      case Body::empty: {
        ExamStateMessage::Options o;
        o.title = QStringLiteral("Mashq savoli yo'q");
        o.icon = AppIcons::book;
        o.actionLabel = QStringLiteral("Ortga");
        o.onAction = [self] {
          if (self && self->onExit_) self->onExit_();
        };
        content_ = new ExamStateMessage(o);
        break;
      }
      case Body::result: {
        // The card is filled once from the final counts. For step 12 with 8 of 10 right the
        // subtitle reads "12-qadam · 8/10 to'g'ri" and the mistakes read "2/10". The status is the
        // same whatever the score.
        const qint64 n = set_->questions.size();
        ExamResult r;
        r.status = QStringLiteral("OTDI");
        r.title = QStringLiteral("Mashq tugadi");
        r.subtitle = QStringLiteral("%1-qadam · %2/%3 to'g'ri").arg(set_->stepId).arg(correct_).arg(n);
        r.mistakeLabel = QStringLiteral("%1/%2").arg(n - correct_).arg(n);
        r.totalQuestions = n;
        r.note = QString();
        r.buttonLabel = QStringLiteral("Yakunlash");
        auto* holder = new QWidget;
        auto* l = new QVBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        if (saveError_) {
          saveNotice_ = new NoticeBox(QStringLiteral("Natija saqlanmadi: ") + *saveError_, NoticeTone::danger);
          saveNotice_->setObjectName(QStringLiteral("practiceSaveError"));
          auto* row = new QHBoxLayout;
          row->setContentsMargins(22, 16, 22, 0);
          saveNotice_->setMaximumWidth(760);
          row->addWidget(saveNotice_);
          l->addLayout(row);
        }
        resultView_ = new ExamResultView(
            r, ExamPalette::light(), [self] { if (self && self->onExit_) self->onExit_(); },
            [self] { if (self) self->retry(); });
        l->addWidget(resultView_, 1);
        content_ = holder;
        break;
      }
      case Body::question: {
        ExamQuestionView::Callbacks cb;
        cb.onSpeak = [self] { if (self) self->speak(); };
        cb.onMic = [self] { if (self) self->mic(); };
        cb.onOption = [self](qint64 index) { if (self) self->check(index, std::nullopt); };
        questionView_ = new ExamQuestionView(std::move(cb));
        content_ = questionView_;
        break;
      }
    }
    lay_->addWidget(content_, 1);
    content_->show();
  }
  if (showing == Body::question && questionView_) {
    const ExamQuestion* q = currentQuestion();
    if (!q) return;
    ExamQuestionView::Props p;
    p.question = *q;
    p.checkpoint = set_->stepId;
    p.palette = ExamPalette::light();
    p.micState = micState_;
    p.heard = heard_;
    p.wrongIndex = wrongIndex_;
    p.correctIndex = correctIndex_;
    p.speaking = speaking_;
    // A check with its hold and a retry's load look alike to the view; both stop it from taking
    // answers.
    p.busy = busy_ || reloading_;
    p.message = message_;
    p.allowSplit = true;
    p.fitted = false;
    questionView_->setProps(p);
  }
}
