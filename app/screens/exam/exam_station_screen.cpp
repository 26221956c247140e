/*
 * Keeps one of two bodies in a single frame: the waiting list while attempt_ is empty, an exam
 * runner while it holds an attempt. Picking a student goes through start() to the coroutine
 * startTask(), which stores the server's attempt or an error text; exit() drops the attempt again.
 * These paths change the fields first and then call render(), the one place that creates and
 * retires the bodies. Callbacks and the coroutine hold a QPointer to the screen, since they may
 * run after it is gone.
 */
#include "screens/exam/exam_station_screen.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include "core/action_guard.h"
#include "core/api_exception.h"
#include "core/auth_controller.h"
#include "core/exam_repository.h"
#include "core/failure_text.h"
#include "core/me_provider.h"
#include "core/offline_service.h"
#include "screens/exam/exam_runner.h"
#include "screens/exam/exam_station_parts.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "widgets/app_back_scope.h"
#include "widgets/kit_accessible.h"


namespace {

// The night page under everything the station shows.
class NightFrame : public QWidget {
 public:
  NightFrame() { setObjectName(QStringLiteral("stationFrame")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppColors::darkPage));
  }
};

}  // namespace

ExamStationScreen::ExamStationScreen(QWidget* parent) : state::ConsumerWidget(parent) {
  setObjectName(QStringLiteral("ExamStationScreen"));
  frame_ = new NightFrame;
  AppScope* scope = AppScope::of(frame_);
  scope->setTheme(AppTheme::exam());
  scope->setOnDark(true);
  frameLay_ = new QVBoxLayout(frame_);
  frameLay_->setContentsMargins(0, 0, 0, 0);
  frameLay_->setSpacing(0);
  QPointer<ExamStationScreen> self(this);
  // attempt_ is read when back is asked for, so the answer follows the current state without
  // registering again: blocked with a message during an exam, no objection on the list.
  back_ = new AppBackScope(frame_, AppBackScope::now([self] {
                             if (self && self->attempt_) return BackReply::blocked(QStringLiteral("Imtihon ketmoqda"));
                             return BackReply::none();
                           }),
                           true, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(back_);
}

ExamStationScreen::~ExamStationScreen() = default;

WaitingBody* ExamStationScreen::waitingBody() const { return body_; }
ExamRunner* ExamStationScreen::runner() const { return runner_; }
ExamStationHeader* ExamStationScreen::header() const { return header_; }

// Runs again when the watched profile changes. During an exam the new name and branch only reach
// the fields, because render() returns early for the same attemptId; the list receives them when
// it is next built.
void ExamStationScreen::build() {
  const state::AsyncValue<MeProfile> me = watch(meProvider);
  // A missing, loading or failed profile leaves the plain title and no branch.
  const MeProfile* profile = me.valueOrNull();
  name_ = profile && !profile->fullName.isEmpty() ? profile->fullName : QStringLiteral("EXAM stansiya");
  branch_ = profile && profile->branch ? profile->branch->name : QString();
  render();
}

void ExamStationScreen::render() {
  if (!attempt_) {
    if (runner_) {
      frameLay_->removeWidget(runner_);
      // exit() can be called from the runner's own onExit, so deleting here would destroy an
      // object whose handler is still running. deleteLater() waits for the event loop, and hide()
      // keeps the old runner out of sight until then.
      runner_->hide();
      runner_->deleteLater();
      runner_ = nullptr;
      // Cleared by hand: a QPointer empties itself only once the object is destroyed, and until
      // then header() would return a retired header.
      header_ = nullptr;
    }
    if (!body_) {
      QPointer<ExamStationScreen> self(this);
      body_ = new WaitingBody([self](const ExamWaitingRow& row) { if (self) self->start(row); },
                              [self] { if (self) self->signOut(); });
      KitAccessible::page(body_, QStringLiteral("Imtihon topshiradiganlar"));
      frameLay_->addWidget(body_);
      body_->show();
    }
    body_->setProps({name_, branch_, starting_, startError_});
    return;
  }
  if (body_) {
    frameLay_->removeWidget(body_);
    body_->hide();
    body_->deleteLater();
    body_ = nullptr;
  }
  // A new attemptId gets a new runner; the same one keeps its runner.
  if (runner_ && runner_->attempt().attemptId == attempt_->attemptId) return;
  if (runner_) {
    frameLay_->removeWidget(runner_);
    runner_->hide();
    runner_->deleteLater();
  }
  QPointer<ExamStationScreen> self(this);
  header_ = new ExamStationHeader([self] { if (self) self->exit(); });
  ExamRunner::Options o;
  o.attempt = *attempt_;
  o.palette = ExamPalette::night();
  o.onExit = [self] { if (self) self->exit(); };
  // Keeps attempt_ in step with the runner without a render. The id check drops a late report from
  // a retired runner, which could otherwise overwrite the next student's attempt or bring back one
  // that was left.
  o.onAttemptChanged = [self](const ExamAttempt& next) {
    if (self && self->attempt_ && self->attempt_->attemptId == next.attemptId) self->attempt_ = next;
  };
  o.header = header_;
  o.allowSplit = false;
  o.fitted = true;
  runner_ = new ExamRunner(std::move(o));
  frameLay_->addWidget(runner_);
  runner_->show();
}

void ExamStationScreen::start(const ExamWaitingRow& row) {
  if (starting_) return;  // one start at a time
  starting_ = true;
  startError_.reset();
  render();
  runDetached(startTask(row.studentId), "start the station exam");
}

// The id is taken by value because the coroutine frame outlives start(); a reference could dangle
// after the first suspension.
QCoro::Task<void> ExamStationScreen::startTask(QString studentId) {
  QPointer<ExamStationScreen> self(this);
  // Taken before the first suspension, because the list is invalidated ahead of the check that the
  // screen still exists.
  const state::KeptContainer kept = keepContainer();
  std::optional<ExamAttempt> started;
  std::optional<QString> error;
  bool answered = false;
  try {
    std::shared_ptr<ExamRepository> repo = read(examRepositoryProvider);
    // The server decides whether this resumes the student's open attempt.
    auto call = repo->start(studentId);
    started = co_await std::move(call);
  } catch (...) {
    // No failure may leave every card busy for good.
    const ActionFailure f = actionFailure();
    error = f.text;
    answered = f.mayBeDone();
  }
  // Opened but unreadable: the list shows the attempt the server now holds.
  if (answered) kept.invalidate(examWaitingProvider);
  if (!self) co_return;
  starting_ = false;
  // Success leaves error empty and so clears the old text; failure leaves attempt_ empty, so
  // render() stays on the list and shows the text.
  startError_ = error;
  if (started) attempt_ = std::move(started);
  render();
}

// The attempt is dropped before render() so that the list branch is taken, and the waiting rows
// are invalidated because the exam may have changed them.
void ExamStationScreen::exit() {
  attempt_.reset();
  startError_.reset();
  container().invalidate(examWaitingProvider);
  render();
}

void ExamStationScreen::signOut() {
  AuthController& auth = read(authControllerProvider.notifier());
  runDetached(auth.logout(), "station sign-out");
}
