#include "screens/exam/exam_runner.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include "core/action_guard.h"
#include "core/api_exception.h"
#include "core/audio_service.h"
#include "core/exam_repository.h"
#include "core/failure_text.h"
#include "core/offline_service.h"
#include "core/stt_service.h"
#include "screens/exam/exam_flow_common.h"
#include "screens/exam/exam_question_view.h"
#include "screens/exam/exam_result_view.h"
#include "theme/app_haptics.h"
#include "theme/app_motion.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/retire.h"

Q_LOGGING_CATEGORY(lcExamRunner, "zarvek.exam.runner", QtDebugMsg)

namespace {

// The loading placeholder: the kit's skeleton block, 220 high, centred.
QWidget* examLoadingView(const ExamPalette& palette, QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName(QStringLiteral("examLoading"));
  auto* col = new QVBoxLayout(view);
  col->setContentsMargins(22, 22, 22, 22);
  col->addStretch(1);
  Skeleton::Options o;
  o.height = 220;
  o.radius = 18;
  o.onDark = palette.isNight();
  // At most 760 wide and centred, however wide the runner is.
  col->addWidget(new AppPane(new Skeleton(o), 760));
  col->addStretch(1);
  return view;
}

}  // namespace

QString examListenLanguage(const QString& speakLang) {
  return speakLang == QLatin1String("uz-UZ") ? QStringLiteral("en-US") : QStringLiteral("uz-UZ");
}

QStringList examCandidates(const ExamQuestion& question) {
  QStringList out;
  for (const ExamOption& o : question.options) out << o.text;
  return out;
}

ExamRunnerBody examRunnerBody(const std::optional<ExamQuestion>& question, const std::optional<ExamResult>& result) {
  if (result && result->status != QLatin1String("JARAYONDA")) return ExamRunnerBody::result;
  if (!question) return ExamRunnerBody::loading;
  return ExamRunnerBody::question;
}

ExamAttempt examApplyAnswer(const ExamAttempt& attempt, const ExamAnswerResult& answer) {
  ExamAttempt next = attempt;
  next.mistakeCount = answer.mistakeCount;
  next.maxMistakes = answer.maxMistakes;
  next.question = answer.question;
  next.result = answer.result;
  return next;
}

ExamRunner::ExamRunner(Options options, QWidget* parent)
    : state::ConsumerWidget(parent),
      options_(std::move(options)),
      attempt_(options_.attempt),
      question_(attempt_.question),
      result_(attempt_.result),
      speakClear_(new AppAnimation(this, 0)),
      header_(options_.header),
      layout_(new QVBoxLayout(this)),
      bodySlot_(new QWidget(this)) {
  setObjectName(QStringLiteral("ExamRunner"));
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  if (header_) {
    header_->setParent(this);
    header_->setAttempt(attempt_);
    layout_->addWidget(header_);
  }
  auto* body = new QVBoxLayout(bodySlot_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  layout_->addWidget(bodySlot_, 1);
  speakClear_->onFinished = [this] {
    speaking_ = false;
    render();
  };
  render();
}

ExamRunner::~ExamRunner() {
  // Nothing of this attempt may answer or sound once the runner is gone.
  QObject::disconnect(sttConnection_);
  speakClear_->stop();
  ExamFlow::stopOnExit(stt_, audio_, "cancel the exam's listening", "stop the exam's audio");
}

void ExamRunner::build() {
  if (!isFirstBuild()) return;
  // The services are read once, when the runner starts.
  stt_ = read(sttServiceProvider);
  audio_ = read(audioServiceProvider);
  if (stt_) sttConnection_ = connect(stt_.get(), &SttService::results, this, &ExamRunner::onSttResult);
}

void ExamRunner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), options_.palette.background);
  if (spokeFirst_) return;
  spokeFirst_ = true;
  // The first prompt is spoken once the first frame is up.
  QMetaObject::invokeMethod(this, [this] { speak(); }, Qt::QueuedConnection);
}

void ExamRunner::setQuestion(std::optional<ExamQuestion> question, std::optional<ExamResult> result) {
  question_ = std::move(question);
  result_ = std::move(result);
  ++questionSerial_;
  listeningFor_.reset();
}

void ExamRunner::render() {
  const ExamRunnerBody kind = body();
  QLayout* slot = bodySlot_->layout();
  // An answer chosen in the question view, or "Qayta" in the result, may be
  // what changed the body: the old one goes once that handler has returned.
  if (kind != ExamRunnerBody::question && questionView_) {
    AppRetire::later(questionView_);
    questionView_ = nullptr;
  }
  if (kind != ExamRunnerBody::loading && loading_) {
    AppRetire::later(loading_);
    loading_ = nullptr;
  }
  if (kind != ExamRunnerBody::result && resultView_) {
    AppRetire::later(resultView_);
    resultView_ = nullptr;
  }
  switch (kind) {
    case ExamRunnerBody::question: {
      if (!questionView_) {
        ExamQuestionView::Callbacks cb;
        cb.onSpeak = [this] { speak(); };
        cb.onMic = [this] { mic(); };
        cb.onOption = [this](qint64 index) { submit(index, std::nullopt); };
        questionView_ = new ExamQuestionView(std::move(cb), bodySlot_);
        slot->addWidget(questionView_);
      }
      ExamQuestionView::Props p;
      p.question = *question_;
      p.checkpoint = attempt_.checkpoint;
      p.palette = options_.palette;
      p.micState = micState_;
      p.heard = heard_;
      p.wrongIndex = wrongIndex_;
      p.correctIndex = -1;  // an exam never shows the right option
      p.speaking = speaking_;
      p.busy = busy_;
      p.message = message_;
      p.allowSplit = options_.allowSplit;
      p.fitted = options_.fitted;
      questionView_->setProps(p);
      questionView_->show();
      break;
    }
    case ExamRunnerBody::result:
      if (!resultView_) {
        resultView_ = new ExamResultView(*result_, options_.palette, [this] { close(); }, options_.onRetry, bodySlot_);
        slot->addWidget(resultView_);
        resultView_->show();
      }
      resultView_->setFinishing(finishing_);
      break;
    case ExamRunnerBody::loading:
      if (!loading_) {
        loading_ = examLoadingView(options_.palette, bodySlot_);
        slot->addWidget(loading_);
        loading_->show();
      }
      break;
  }
}

// ---------------------------------------------------------------- speaking

void ExamRunner::speak() {
  auto task = speakTask();
  runDetached(std::move(task), "speak the exam prompt");
}

QCoro::Task<void> ExamRunner::speakTask() {
  QPointer<ExamRunner> self(this);
  if (!question_ || !audio_) co_return;
  // A text of blanks is spoken (the service decides); only "" is skipped.
  if (question_->speakText.isEmpty()) co_return;
  const ExamQuestion q = *question_;
  auto audio = audio_;
  speaking_ = true;
  render();
  auto pending = audio->speak(q.speakText, q.audioUrl, q.speakLang);
  co_await std::move(pending);  // the outcome is not shown
  if (!self) co_return;
  // One clear, restarted by every call that returns.
  speakClear_->stop();
  speakClear_->jumpTo(0);
  speakClear_->animateTo(1, ExamFlow::kExamTiming.speakingClearMs);
}

// ---------------------------------------------------------------- microphone

void ExamRunner::mic() {
  if (!question_ || busy_) return;
  auto task = micTask();
  runDetached(std::move(task), "exam microphone");
}

QCoro::Task<void> ExamRunner::micTask() {
  QPointer<ExamRunner> self(this);
  auto stt = stt_;
  if (!stt) co_return;
  if (micState_ == ExamMicState::listening) {
    // A tap stops listening; whatever the recogniser still sends is dropped.
    listeningFor_.reset();
    ++listenToken_;
    auto pending = stt->stop();
    co_await std::move(pending);
    if (!self) co_return;
    if (micState_ == ExamMicState::listening) {
      micState_ = ExamMicState::idle;
      render();
    }
    co_return;
  }
  if (micStarting_) co_return;
  micStarting_ = true;
  const int serial = questionSerial_;
  auto asking = stt->isSupported();
  const bool supported = co_await std::move(asking);
  if (!self) co_return;
  micStarting_ = false;
  // An option tapped meanwhile, or a new question, wins: no listen starts.
  if (busy_ || !question_ || questionSerial_ != serial) co_return;
  if (!supported) {
    micState_ = ExamMicState::unavailable;
    message_.reset();
    render();
    co_return;
  }
  micState_ = ExamMicState::listening;
  heard_.reset();
  message_.reset();
  listeningFor_ = serial;
  const int token = ++listenToken_;
  render();
  auto listening = stt->listen(examCandidates(*question_), examListenLanguage(question_->speakLang));
  const bool started = co_await std::move(listening);
  if (!self) co_return;
  if (started || token != listenToken_ || questionSerial_ != serial || busy_) co_return;
  // The speech service's own error text, if it sent one, stays.
  micState_ = ExamMicState::unavailable;
  listeningFor_.reset();
  render();
}

bool ExamRunner::acceptsSpeech() const {
  return question_ && !busy_ && micState_ == ExamMicState::listening && listeningFor_ &&
         *listeningFor_ == questionSerial_;
}

bool takeSttResult(const SttResult& r, ExamMicState& mic, std::optional<QString>& heard,
                   std::optional<QString>& message, std::optional<int>& listeningFor) {
  if (r.message) {
    mic = ExamMicState::idle;
    message = *r.message;
    listeningFor.reset();
    return false;
  }
  heard = r.text;
  if (!r.isFinal) return false;
  listeningFor.reset();
  if (r.text.trimmed().isEmpty()) {
    mic = ExamMicState::idle;  // heard shows the blank text; nothing is sent
    return false;
  }
  mic = ExamMicState::done;
  return true;
}

void ExamRunner::onSttResult(const SttResult& r) {
  // A late result (the question changed, a stop was asked, an answer is in
  // flight or held) is dropped whole.
  if (!acceptsSpeech()) return;
  const bool send = takeSttResult(r, micState_, heard_, message_, listeningFor_);
  render();
  if (send) submit(std::nullopt, r.text);  // as received, untrimmed
}

// ---------------------------------------------------------------- answering

void ExamRunner::submit(std::optional<qint64> optionIndex, std::optional<QString> spokenText) {
  // One answer at a time: a tap or a result during a submit or the hold is dropped.
  if (!question_ || busy_) return;
  busy_ = true;
  message_.reset();
  render();
  auto task = submitTask(optionIndex, std::move(spokenText));
  runDetached(std::move(task), "submit the exam answer");
}

QCoro::Task<void> ExamRunner::submitTask(std::optional<qint64> optionIndex, std::optional<QString> spokenText) {
  QPointer<ExamRunner> self(this);
  const state::KeptContainer kept = keepContainer();
  const QString attemptId = attempt_.attemptId;
  const QString questionId = question_->id;
  ExamAnswerResult answer;
  try {
    std::shared_ptr<ExamRepository> repo = read(examRepositoryProvider);
    auto call = repo->answer(attemptId, questionId, optionIndex, spokenText);
    answer = co_await std::move(call);
  } catch (...) {
    // Not read from the server: nothing is marked, the question stays.
    const ActionFailure f = actionFailure();
    const QString text = f.text;
    if (!self) {
      if (f.mayBeDone()) kept.invalidate(examWaitingProvider);
      co_return;
    }
    busy_ = false;
    micState_ = ExamMicState::idle;
    message_ = text;
    listeningFor_.reset();
    render();
    co_return;
  }
  if (!self) {
    // Left during the answer: the list refetched at the exit came before it.
    kept.invalidate(examWaitingProvider);
    co_return;
  }

  if (!answer.recognized) {
    busy_ = false;
    micState_ = ExamMicState::idle;
    heard_.reset();
    message_ = answer.message.value_or(ExamFlow::notUnderstood());
    listeningFor_.reset();
    render();
    co_return;
  }

  if (!answer.isCorrect || answer.status == QLatin1String("YIQILDI"))
    AppHaptics::heavyImpact();
  else
    AppHaptics::selectionClick();
  attempt_ = examApplyAnswer(attempt_, answer);
  wrongIndex_ = answer.isCorrect ? -1 : answer.chosenIndex;
  if (header_) header_->setAttempt(attempt_);
  render();
  if (options_.onAttemptChanged) {
    auto changed = options_.onAttemptChanged;
    const ExamAttempt now = attempt_;
    changed(now);
    if (!self) co_return;
  }

  if (!answer.isCorrect) {
    // The wrong answer stays marked, options and microphone disabled.
    AppDelay hold(this, ExamFlow::kExamTiming.answerHoldMs);
    const bool held = co_await hold;
    if (!held || !self) co_return;
  }

  busy_ = false;
  wrongIndex_ = -1;
  micState_ = ExamMicState::idle;
  heard_.reset();
  setQuestion(answer.question, answer.result);
  render();
  if (!answer.question) co_return;
  if (auto stt = stt_) {
    // A recognition still running for the previous question must not answer this one.
    auto pending = stt->cancel();
    co_await std::move(pending);
    if (!self) co_return;
  }
  speak();
}

// ---------------------------------------------------------------- closing

void ExamRunner::close() {
  if (finishing_) return;  // one tap, one finish
  finishing_ = true;
  render();
  auto task = closeTask();
  runDetached(std::move(task), "finish the exam attempt");
}

QCoro::Task<void> ExamRunner::closeTask() {
  QPointer<ExamRunner> self(this);
  const state::KeptContainer kept = keepContainer();
  const QString attemptId = attempt_.attemptId;
  try {
    std::shared_ptr<ExamRepository> repo = read(examRepositoryProvider);
    auto call = repo->finish(attemptId);
    co_await std::move(call);
  } catch (const std::exception& e) {
    // A station must never stick on a result: the host takes over anyway.
    qCWarning(lcExamRunner) << "finish failed:" << e.what();
  }
  if (!self) {
    // Left during the finish: the list refetched at the exit came before it.
    kept.invalidate(examWaitingProvider);
    co_return;
  }
  if (auto exit = options_.onExit) exit();
}
