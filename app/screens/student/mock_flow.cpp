/*
 * Starts a mock attempt through the exam repository and hands it to an ExamRunner under a white
 * band that paints the title and the mistake count. attempt_ and error_ decide what is on screen:
 * render() turns them into a key and swaps the content widget when that key changes. start()
 * clears both, shows the loading lines and detaches startTask(), which stores the outcome and
 * renders again. The runner reports its progress back into attempt_, which keeps running()
 * current.
 */
#include "screens/student/mock_flow.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>

#include <cmath>
#include <QtWidgets/QVBoxLayout>

#include "core/action_guard.h"
#include "core/api_exception.h"
#include "core/exam_repository.h"
#include "core/failure_text.h"
#include "core/offline_service.h"
#include "screens/exam/exam_flow_common.h"
#include "theme/app_colors.h"
#include "theme/app_fonts.h"
#include "widgets/app_text.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/retire.h"


namespace {

// Grey while there is no mistake, red from the first one on.
constexpr QRgb kPillGreyFill = 0xFFF6F4FB;
constexpr QRgb kPillGreyText = 0xFF7E779B;
constexpr QRgb kPillRedFill = 0xFFFCE9EA;
constexpr QRgb kPillRedText = 0xFFE5484D;

AppTextStyle titleStyle() {
  AppTextStyle s;
  s.family = AppFamily::sora;
  s.size = 15;
  s.weight = 800;
  s.color = QColor::fromRgba(AppColors::ink);
  return s;
}

AppTextStyle pillStyle() {
  AppTextStyle s;
  s.size = 12;
  s.weight = 800;
  return s;
}

// The pill, painted in place by its header.
class PillBox : public QWidget {
 public:
  explicit PillBox(MockHeader* header) : QWidget(header), header_(header) {
    setObjectName(QStringLiteral("mockMistakes"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  // The text width rounded up plus 24 px leaves 12 on each side of the centred text: 80.3 px gives
  // 81 + 24 = 105. A height of 28 makes the ends half circles of radius 14.
  QSize sizeHint() const override {
    return {int(std::ceil(AppText::measure(header_->pillText(), pillStyle(), 1.0))) + 24, 28};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(header_->pillRed() ? kPillRedFill : kPillGreyFill));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setFont(AppFonts::font(pillStyle()));
    p.setPen(QColor::fromRgba(header_->pillRed() ? kPillRedText : kPillGreyText));
    p.drawText(rect(), Qt::AlignCenter, header_->pillText());
  }

 private:
  MockHeader* header_;
};

}  // namespace

MockHeader::MockHeader(QWidget* parent) : ExamRunnerHeader(parent) {
  setObjectName(QStringLiteral("mockHeader"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(22, 12, 22, 12);
  row->setSpacing(12);
  title_ = new AppText(QStringLiteral("MOCK · "), titleStyle());
  title_->setMaxLines(2);
  row->addWidget(title_, 1, Qt::AlignVCenter);
  pillBox_ = new PillBox(this);
  row->addWidget(pillBox_, 0, Qt::AlignVCenter);
}

void MockHeader::setAttempt(const ExamAttempt& attempt) {
  title_->setText(QStringLiteral("MOCK · ") + attempt.headerTitle);
  // pill_ has to be set before updateGeometry(), because the pill measures this text in its
  // sizeHint(). Two mistakes of five read "Xatolar 2/5" in red.
  pill_ = QStringLiteral("Xatolar %1/%2").arg(attempt.mistakeCount).arg(attempt.maxMistakes);
  red_ = attempt.mistakeCount > 0;
  pillBox_->updateGeometry();
  pillBox_->update();
}

void MockHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(AppColors::white));
  p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(AppColors::line));
}

MockFlow::MockFlow(std::function<void()> onExit, QWidget* parent)
    : state::ConsumerWidget(parent), onExit_(std::move(onExit)) {
  setObjectName(QStringLiteral("MockFlow"));
  lay_ = new QVBoxLayout(this);
  lay_->setContentsMargins(0, 0, 0, 0);
  lay_->setSpacing(0);
  render();
}

void MockFlow::build() {
  // A later build must not start a second attempt on the server.
  if (isFirstBuild()) start();
}

bool MockFlow::running() const {
  return attempt_ && !error_ && (!attempt_->result || attempt_->result->status == QLatin1String("JARAYONDA"));
}

void MockFlow::start() {
  attempt_.reset();
  error_.reset();
  render();
  runDetached(startTask(), "start the MOCK exam");
}

QCoro::Task<void> MockFlow::startTask() {
  QPointer<MockFlow> self(this);
  // Each start takes a new number. If start 2 begins while start 1 is still waiting, the reply to
  // 1 finds startSerial_ at 2 and is dropped.
  const int serial = ++startSerial_;
  auto fetching = ExamFlow::fetch<ExamAttempt>(
      [this] { return read(examRepositoryProvider); },
      [](ExamRepository& repo) { return repo.start(std::nullopt, true); },
      [] { return actionFailure().text; });
  ExamFlow::Fetched<ExamAttempt> got = co_await std::move(fetching);
  if (!self || serial != startSerial_) co_return;
  attempt_ = std::move(got.value);
  error_ = got.failed;
  render();
}

void MockFlow::render() {
  // An error wins over an attempt. The attemptId is part of the key, so progress within one
  // attempt keeps its runner, while a retry builds a new one.
  const QString key = error_ ? QStringLiteral("error") : attempt_ ? QStringLiteral("run:") + attempt_->attemptId
                                                                  : QStringLiteral("loading");
  if (key == shownKey_ && content_) return;
  shownKey_ = key;
  if (content_) {
    // The call can come from a button inside this very widget, as with the retry of the error
    // view, so it is not deleted here.
    AppRetire::later(content_);
    content_ = nullptr;
  }
  // The retired runner may still exist for a while, so these pointers are cleared by hand instead
  // of waiting for QPointer to do it.
  runner_ = nullptr;
  header_ = nullptr;
  QPointer<MockFlow> self(this);
  if (error_) {
    content_ = StateView::error(*error_, [self] {
      if (self) self->start();
    });
  } else if (!attempt_) {
    content_ = ExamFlow::loadingLines();
  } else {
    // A new attemptId gets a new runner.
    header_ = new MockHeader;
    ExamRunner::Options o;
    o.attempt = *attempt_;
    o.palette = ExamPalette::light();
    o.onExit = [self] {
      if (self && self->onExit_) self->onExit_();
    };
    o.onAttemptChanged = [self](const ExamAttempt& next) {
      // An update from a runner already replaced carries another attemptId and must not overwrite
      // the new attempt.
      if (self && self->attempt_ && self->attempt_->attemptId == next.attemptId) self->attempt_ = next;
    };
    // A new attempt; the one on screen gets no finish.
    o.onRetry = [self] {
      if (self) self->start();
    };
    o.header = header_;
    o.allowSplit = true;
    o.fitted = false;
    runner_ = new ExamRunner(std::move(o));
    content_ = runner_;
  }
  lay_->addWidget(content_, 1);
  content_->show();
}
