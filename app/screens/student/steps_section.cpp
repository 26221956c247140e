/*
 * Runs the student's step page from one watched provider, showing a skeleton, an error or the
 * content. On content, build() stores the answer in page_, hands the header its values, lets
 * rebuildCards() make new cards if their key has changed, and then has syncCards() push the
 * counters into whichever cards exist. Local overrides of the card index and the counts belong to
 * one step and outrank the server's numbers until a refresh clears them. Strip taps open a sheet
 * for an earlier step, and the practice route refetches the page when it closes. The free
 * functions at the top turn server data into what the header and cards display.
 */
#include "screens/student/steps_section.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/api_exception.h"
#include "core/offline_service.h"
#include "router/app_router.h"
#include "screens/student/practice_screen.h"
#include "screens/student/step_prep_cards.h"
#include "screens/student/steps_cards.h"
#include "screens/student/student_notifications.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_responsive.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text.h"
#include "widgets/motion.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"
#include "widgets/snack_bar.h"
#include "widgets/retire.h"

Q_LOGGING_CATEGORY(lcSteps, "zarvek.steps", QtWarningMsg)

// ---------------------------------------------------------------- rules

StepStripWindow stepStripWindowFor(double windowWidth) {
  // Each window class gives a pair that differs from the others in both numbers.
  // StepsSection::resizeEvent() relies on that when it compares only one of them.
  switch (windowClassFor(windowWidth)) {
    case AppWindowClass::compact: return {3, 2};
    case AppWindowClass::medium: return {6, 3};
    // Leaves the switch for the return below it. Having no default lets the compiler warn when a
    // new window class is not handled.
    case AppWindowClass::expanded: break;
  }
  return {10, 4};
}

StepStripState stepStripStateOf(QadamLentaHolati state) {
  switch (state) {
    case QadamLentaHolati::teacherTasdiqladi: return StepStripState::done;
    case QadamLentaHolati::ochiq: return StepStripState::current;
    case QadamLentaHolati::examTalab: return StepStripState::examTalab;
    case QadamLentaHolati::examQulfi: return StepStripState::examQulfi;
    // Shares the final return with any value not listed above, so an unexpected state appears as
    // locked rather than open.
    case QadamLentaHolati::qulf: break;
  }
  return StepStripState::locked;
}

// Keeps the server's order and does not fill in ids it left out. Both ends are inclusive: with 3
// back and 2 ahead, current step 12 keeps steps 9 to 14.
std::vector<StepStripEntry> stepStripEntries(const MyCurrentStep& page, double windowWidth) {
  const StepStripWindow w = stepStripWindowFor(windowWidth);
  std::vector<StepStripEntry> out;
  for (const StripItem& item : page.strip.items) {
    if (item.stepId < page.currentStep - w.back || item.stepId > page.currentStep + w.ahead) continue;
    out.push_back({int(item.stepId), stepStripStateOf(item.state)});
  }
  return out;
}

namespace {
// Cuts at a grapheme boundary instead of after one QChar, so a surrogate pair or a letter with a
// combining mark is not split. An empty word has no next boundary and comes back as it is.
QString firstGrapheme(const QString& word) {
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, word);
  const qsizetype end = f.toNextBoundary();
  return end > 0 ? word.left(end) : word;
}
}  // namespace

// Takes the first two words only: "anna maria lee" becomes "AM" and "anna" becomes "A". A missing
// or blank name gives "?".
QString stepsInitials(const std::optional<QString>& name) {
  const QStringList parts = name.value_or(QString()).trimmed().split(QRegularExpression(QStringLiteral("\\s+")),
                                                                      Qt::SkipEmptyParts);
  if (parts.isEmpty()) return QStringLiteral("?");
  QString out = firstGrapheme(parts.at(0));
  if (parts.size() > 1) out += firstGrapheme(parts.at(1));
  return out.toUpper();
}

// Rounds halves away from zero, so "42.50" becomes "43" and "43.00" also becomes "43". Text that
// is not a number is returned untouched; "nan" and "inf" do parse as doubles, which is why
// finiteness is checked separately before the conversion to an integer.
QString trimPercent(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  // Beyond what a whole number holds exactly, the server's text is shown as it came.
  if (!ok || !std::isfinite(v) || std::abs(v) >= 1e15) return text;
  return QString::number(qint64(std::round(v)));
}

// An empty title counts as missing, so step 12 without one is called "12-qadam".
QString stepTitle(const StepContent& step) {
  if (step.title && !step.title->isEmpty()) return *step.title;
  return QString::number(step.id) + QStringLiteral("-qadam");
}

// Keyed by step id, so each past step has its own state, and a retry in PastStepSheet invalidates
// just the step it shows.
const state::FutureFamily<StepContent, qint64> pastStepProvider{
    [](state::Ref& ref, const qint64& step) -> QCoro::Task<StepContent> {
      auto repo = ref.watch(contentRepositoryProvider);
      auto call = repo->step(step);
      co_return co_await std::move(call);
    }};

// ---------------------------------------------------------------- the page

StepsSection::StepsSection(std::optional<QString> fullName, QWidget* parent)
    : state::ConsumerWidget(parent), fullName_(std::move(fullName)) {
  setObjectName(QStringLiteral("StepsSection"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
}

StepsSection::~StepsSection() = default;

// The header may not exist yet. In that case the name is only stored, and build() works out the
// initials when it fills the header.
void StepsSection::setFullName(std::optional<QString> fullName) {
  if (fullName == fullName_) return;
  fullName_ = std::move(fullName);
  if (header_) header_->setInitials(stepsInitials(fullName_));
  markNeedsBuild();
}

// Null until the first content build. After that the header is kept, hidden during loading and
// errors, so the strip remains available.
StepStrip* StepsSection::strip() const { return header_ ? header_->strip() : nullptr; }

// Empty in two cases: no answer is held, or the answer has a current step number but no content
// for it.
std::optional<qint64> StepsSection::currentStepId() const {
  if (!page_ || !page_->step) return std::nullopt;
  return page_->step->id;
}

// Asking for a different step discards the previous step's overrides, so a card index or count
// cannot carry over to the next step.
StepsSection::Local& StepsSection::localFor(qint64 stepId) {
  if (local_.stepId != stepId) {
    local_ = Local();
    local_.stepId = stepId;
  }
  return local_;
}

// The read-only counterpart of localFor(): it never resets anything and returns null when the
// overrides belong to another step.
const StepsSection::Local* StepsSection::localOf(qint64 stepId) const {
  return local_.stepId == stepId ? &local_ : nullptr;
}

int StepsSection::cardIndex() const {
  const auto id = currentStepId();
  const Local* l = id ? localOf(*id) : nullptr;
  return l ? l->cardIndex : 0;
}

// Empty means that nothing overrides the server, which differs from an override of 0.
std::optional<qint64> StepsSection::localWatchCount() const {
  const auto id = currentStepId();
  const Local* l = id ? localOf(*id) : nullptr;
  return l ? l->watchCount : std::nullopt;
}

std::optional<qint64> StepsSection::localSeenCards() const {
  const auto id = currentStepId();
  const Local* l = id ? localOf(*id) : nullptr;
  return l ? l->seenCards : std::nullopt;
}

// With 2 views from the server and a local count of 3, this shows 3; once the override is cleared
// it shows the server's number again. Without a step it falls back to a default HomePrepState.
qint64 StepsSection::shownWatchCount() const {
  const HomePrepState prep = page_ && page_->step ? page_->step->homePrep : HomePrepState{};
  return localWatchCount().value_or(prep.watchCount);
}

qint64 StepsSection::shownSeenCards() const {
  const HomePrepState prep = page_ && page_->step ? page_->step->homePrep : HomePrepState{};
  return localSeenCards().value_or(prep.seenCards);
}

// Called through onBeforeRefresh, so the refetched counts are not masked by older local ones. The
// overrides stay tied to the same step id.
void StepsSection::resetLocalState() {
  // No rebuild of its own: the refresh that calls it brings one.
  local_.cardIndex = 0;
  local_.watchCount.reset();
  local_.seenCards.reset();
}

void StepsSection::notify(const QString& text, bool isError) {
  // An existing host is preferred; one is installed on the window only when none is found.
  SnackBarHost* host = SnackBarHost::find(this);
  if (!host && window()) host = SnackBarHost::install(window());
  if (!host) return;
  host->hideNotice();
  host->showNotice(text, QColor::fromRgba(isError ? 0xFFE5484D : AppColors::ink), Qt::white, 4000);
}

// Takes ownership of w. If the same state is already on show, the new widget is deleted unused;
// otherwise it replaces the old one. A null w just removes the current state, which is how the
// content makes room for itself.
void StepsSection::showState(QWidget* w, const QString& key) {
  if (stateKey_ == key && stateWidget_) {
    delete w;
    return;
  }
  if (stateWidget_) {
    layout_->removeWidget(stateWidget_);
    stateWidget_->hide();
    // Deferred, because the call may come from a button inside this very widget, such as the retry
    // of the error view.
    stateWidget_->deleteLater();
  }
  stateKey_ = key;
  stateWidget_ = w;
  if (w) {
    layout_->addWidget(w, 1);
    w->show();
  }
}

void StepsSection::build() {
  const state::AsyncValue<MyCurrentStep> v = watch(myCurrentStepProvider);
  // Remembered so that resizeEvent() can tell whether the width has moved into another window
  // class since this build.
  lastWindowWidth_ = AppContext::of(this).windowWidth();
  const bool content = v.hasValue() && !v.hasError();
  // A refresh does not count as loading here, so the cards stay on screen while new data is
  // fetched. Dropping page_ makes the accessors and tap handlers see no step while the skeleton is
  // up.
  if (v.isLoading() && !v.isRefreshing()) {
    page_.reset();
    // The header's parent is the whole content widget. It is hidden rather than destroyed, so the
    // header and the scroll area are reused when data returns.
    if (header_) header_->parentWidget()->hide();
    showState(new StepsSkeleton, QStringLiteral("loading"));
    return;
  }
  if (v.hasError()) {
    page_.reset();
    if (header_) header_->parentWidget()->hide();
    QPointer<StepsSection> self(this);
    QString message = v.errorText();
    try {
      // Rethrown only to learn the type: an ApiException brings its own message, other exceptions
      // keep the general text.
      std::rethrow_exception(v.error());
    } catch (const ApiException& e) {
      message = e.message();
    } catch (...) {
    }
    showState(StateView::error(message,
                               [self] {
                                 if (self) self->container().invalidate(myCurrentStepProvider);
                               }),
              QStringLiteral("error:") + message);
    return;
  }
  if (!content) return;
  page_ = v.value();
  showState(nullptr, QStringLiteral("content"));
  // The frame is made once; later builds only pass new values into it. The header sits outside the
  // scroll area, so it stays in place while the cards scroll.
  if (!header_) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("stepsContent"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The callbacks below are stored in child widgets and may be called late, so they hold a
    // QPointer and do nothing once the section is gone.
    QPointer<StepsSection> self(this);
    header_ = new StepsHeader([self](int n) {
      if (self) self->openStep(n);
    });
    col->addWidget(header_);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("stepsList"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    Refreshable::Options ro;
    ro.providers = {RefreshProvider(myCurrentStepProvider)};
    ro.child = scroll_;
    ro.onBeforeRefresh = [self] {
      if (self) self->resetLocalState();
    };
    refreshable_ = new Refreshable(std::move(ro));
    col->addWidget(refreshable_, 1);
    layout_->addWidget(body, 1);
  }
  header_->parentWidget()->show();
  header_->setValues(stepsInitials(fullName_), *page_, stepStripEntries(*page_, lastWindowWidth_));
  // This order matters: rebuildCards() sets the card pointers that syncCards() writes through, and
  // a new vocabulary section is empty until syncCards() fills it.
  rebuildCards();
  syncCards();
}

void StepsSection::resizeEvent(QResizeEvent* e) {
  state::ConsumerWidget::resizeEvent(e);
  if (!page_) return;
  const double w = AppContext::of(this).windowWidth();
  const bool wide = listWide();
  // One number of the pair is enough, since it differs for every window class.
  if (stepStripWindowFor(w).back != stepStripWindowFor(lastWindowWidth_).back || wide != twoPane_) markNeedsBuild();
}

// The list spans the section. Its viewport is no measure: while the section
// waits to be shown (a tab opened from a cached answer) it keeps a stale size.
bool StepsSection::listWide() const { return width() >= 840; }

// Joins the values that cards take only when they are constructed. Counters are left out because
// syncCards() updates them in place, and the words count only by number because syncCards() passes
// the list again. Anything new that a card shows from its constructor must be added, or a change
// to it leaves the old card on screen. Needs page_ to be set.
QString StepsSection::cardsKey() const {
  if (!page_->step) return QStringLiteral("missing:") + QString::number(page_->currentStep);
  const StepContent& s = *page_->step;
  QStringList k{QString::number(s.id), s.kind, s.kindLabel.value_or(QString()), s.title.value_or(QString()),
                s.instruction.value_or(QString()), s.developmentText.value_or(QString()),
                s.monologueText.value_or(QString()), s.reviewLabel.value_or(QString()),
                QString::number(s.vocabulary.size()), page_->nextStepId ? QString::number(*page_->nextStepId) : QString(),
                page_->nextStepKindLabel.value_or(QString()), videoCaption(s), videoNote(s).value_or(QString())};
  k << (listWide() ? QStringLiteral("two") : QStringLiteral("one"));
  // The control character separates the fields, so "ab" followed by "c" gives a different key from
  // "a" followed by "bc".
  return k.join(QChar(0x1f));
}

void StepsSection::rebuildCards() {
  const QString key = cardsKey();
  // With an unchanged key the widgets stay, and so do the scroll position and the finished entry
  // animations.
  if (key == cardsKey_ && listBody_) return;
  cardsKey_ = key;
  // Cleared before anything is built, because the old cards are about to go. When the step has no
  // content these remain null, and syncCards() has nothing to write to.
  video_ = nullptr;
  vocab_ = nullptr;
  practiceCount_ = nullptr;
  secondHead_ = nullptr;
  twoPane_ = false;
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("stepsCards"));
  body->setAutoFillBackground(false);
  auto* col = new QVBoxLayout(body);
  const QMarginsF pad = appPadding(this, false, 14);
  col->setContentsMargins(int(pad.left()), int(pad.top()), int(pad.right()), int(pad.bottom()));
  col->setSpacing(0);
  QPointer<StepsSection> self(this);
  if (!page_->step) {
    col->addSpacing(44);
    auto* missing = StateView::empty(AppIcons::hourglass,
                                     QString::number(page_->currentStep) + QStringLiteral("-qadam kontenti tayyorlanmoqda"));
    missing->setObjectName(QStringLiteral("missingContent"));
    col->addWidget(missing);
    col->addStretch(1);
  } else {
    const StepContent& s = *page_->step;
    // The main group holds what the step is about and its video; the side group holds the words,
    // the practice row and the next step. Building both lists first lets the two layouts below
    // share the same cards.
    std::vector<QWidget*> main, side;
    main.push_back(new StepHeadCard(s));
    if (s.developmentText || s.monologueText) main.push_back(new SpecialTextCard(s));
    // The current watching_ flag is passed in, so a card rebuilt while a watch is in progress
    // still shows it.
    video_ = new VideoLesson(videoCaption(s), int(shownWatchCount()), int(s.homePrep.requiredViews), [self] {
      if (self) self->watchVideo();
    }, watching_, videoNote(s));
    video_->setObjectName(QStringLiteral("stepVideo"));
    main.push_back(video_);
    if (!s.vocabulary.isEmpty()) {
      vocab_ = new VocabSection({});
      side.push_back(vocab_);
    }
    auto* practice = new PracticeRow([self] {
      if (self) self->openPractice();
    });
    practiceCount_ = practice->countText();
    side.push_back(practice);
    if (page_->nextStepId) side.push_back(new NextStepBanner(*page_->nextStepId, page_->nextStepKindLabel));
    // The side list always contains the practice row, so front() is valid even without vocabulary.
    secondHead_ = side.front();
    twoPane_ = listWide();
    // Stacks the cards and gives each an entry animation by its position. The starting number lets
    // the side column continue the main one: after three main cards, its first card has index 3.
    auto spaced = [](const std::vector<QWidget*>& cards, int from) {
      auto* w = new QWidget;
      w->setAutoFillBackground(false);
      auto* l = new QVBoxLayout(w);
      l->setContentsMargins(0, 0, 0, 0);
      l->setSpacing(14);
      int i = from;
      for (QWidget* c : cards) l->addWidget(new FadeUp(c, FadeUp::stagger(i++), 8));
      l->addStretch(1);
      return w;
    };
    if (twoPane_) {
      col->addWidget(new AppTwoPane(spaced(main, 0), spaced(side, int(main.size())), 22));
    } else {
      // In a single column the side cards follow the main ones, with one running animation order.
      std::vector<QWidget*> all = main;
      all.insert(all.end(), side.begin(), side.end());
      col->addWidget(spaced(all, 0));
    }
    col->addStretch(1);
  }
  // The old list goes with its cards once the handler that rebuilt it returns.
  AppRetire::replaceScrolled(scroll_, body);
  body->setAutoFillBackground(false);  // the page colour shows through
  listBody_ = body;
}

// Pushes the changing numbers into the existing cards without recreating them. Each pointer is
// checked, since a step may lack vocabulary.
void StepsSection::syncCards() {
  if (!page_ || !page_->step) return;
  const StepContent& s = *page_->step;
  QPointer<StepsSection> self(this);
  if (video_) {
    video_->setWatch(int(shownWatchCount()), int(s.homePrep.requiredViews));
    video_->setLoading(watching_);
  }
  if (vocab_) {
    VocabSection::Values v;
    v.cards = s.vocabulary;
    // The section exists only for a non-empty vocabulary, and the word count is part of the cards'
    // key, so the divisor is not zero. A local index of 5 with 3 words shows card 2.
    v.index = cardIndex() % int(s.vocabulary.size());
    v.seen = shownSeenCards();
    v.listening = listening();
    v.onListen = [self] {
      if (self) self->listen();
    };
    v.onNext = [self] {
      if (self) self->nextCard();
    };
    vocab_->setValues(std::move(v));
  }
  if (practiceCount_) {
    practiceCount_->setText(s.homePrep.attempts > 0 ? QString::number(s.homePrep.attempts) + QStringLiteral(" test yechilgan")
                                                    : QString());
    // With no attempts the line is hidden, not just emptied, so the title is centred alone in its
    // row.
    practiceCount_->setVisible(s.homePrep.attempts > 0);
  }
}

// ---------------------------------------------------------------- strip taps

void StepsSection::openStep(int step) {
  // With current step 12, tapping 12 does nothing, 13 only brings the locked notice, and 9 opens
  // the sheet.
  if (!page_) return;
  if (step == page_->currentStep) return;
  if (step > page_->currentStep) {
    notify(QString::number(step) + QStringLiteral("-qadam qulflangan"));
    return;
  }
  runDetached(showPastStep(step), "steps.pastStep");
}

QCoro::Task<void> StepsSection::showPastStep(qint64 step) {
  QPointer<StepsSection> self(this);
  AppModalForm form = AppModalForm::sheet;
  AppModalSurface surface;
  surface.barrier = AppColors::sheetBarrier;  // ink at 45 %
  // The form is chosen once, when the sheet opens: a side panel on expanded windows, a dialog on
  // medium ones and otherwise the bottom sheet set above. Only the first two limit their width.
  switch (AppContext::of(this).windowClass()) {
    case AppWindowClass::expanded:
      form = AppModalForm::sidePanel;
      surface.maxWidth = 480;
      break;
    case AppWindowClass::medium:
      form = AppModalForm::dialog;
      surface.maxWidth = 480;
      surface.heightFactor = 0.8;
      break;
    case AppWindowClass::compact: surface.heightFactor = 0.7; break;
  }
  // The builder captures the step, form and surface by value and checks the section through the
  // QPointer before recording the sheet in it.
  auto shown = showAppModal<bool>(this, form, [step, form, surface, self](AppModalCloser<bool>) -> QWidget* {
    auto* sheet = new PastStepSheet(step, form);
    AppModal::setSurface(sheet, surface);
    if (self) self->pastSheet_ = sheet;
    return sheet;
  });
  co_await std::move(shown);
}

// ---------------------------------------------------------------- practice

void StepsSection::openPractice() { runDetached(practice(), "steps.practice"); }

QCoro::Task<void> StepsSection::practice() {
  if (!page_) co_return;
  // The section may be destroyed while the practice page is open, so the container is held
  // separately. After the await only this local is used, not the section's members.
  const state::KeptContainer kept = keepContainer();
  std::shared_ptr<router::Router> router = read(routerProvider);
  if (!router) co_return;
  // Copied out before the push, so the page builder depends neither on the section nor on page_,
  // which a rebuild may replace or clear.
  const qint64 stepId = page_->currentStep;
  const bool examTalab = page_->examTalab;
  const qint64 nextExam = page_->strip.nextExam;
  auto pushed = router->pushPage([stepId, examTalab, nextExam] { return new PracticeScreen(stepId, examTalab, nextExam); });
  // Lets go of this coroutine's reference to the router before the wait, which lasts as long as
  // the pushed page is open.
  router.reset();
  co_await std::move(pushed);
  // Counters and strip again; the local overrides stay.
  kept.invalidate(myCurrentStepProvider);
}
