/*
 * Keeps one body widget under a fixed title bar: the picker while no mode is set, otherwise the
 * flow whose button was pressed. setMode swaps that body and updates the title and the typed
 * pointers together, and each flow's exit callback leads back to it with no mode. The bar's arrow
 * goes through AppBack, and the scope around a flow answers by calling onFlowBack, which asks for
 * confirmation while that flow is running. A confirmed leave pops the whole route; it does not go
 * back to the picker.
 */
#include "screens/student/practice_screen.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include "router/router.h"
#include "router/router_view.h"
#include "screens/exam/exam_flow_common.h"
#include "screens/student/mock_flow.h"
#include "screens/student/practice_flow.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_icons.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/lazy_list.h"
#include "widgets/motion.h"
#include "widgets/nav_chrome.h"
#include "widgets/panels.h"
#include "widgets/retire.h"

namespace {

// Shared by paintEvent and the picker's list viewport, so the page and the scroll area show no
// seam between them.
constexpr QRgb kPracticePage = 0xFFF6F4FB;

QString titleFor(const std::optional<PracticeMode>& mode) {
  if (!mode) return QStringLiteral("Tayyorgarlik");
  return *mode == PracticeMode::mashq ? QStringLiteral("Mashq testi") : QStringLiteral("MOCK imtihon");
}

AppTextStyle headingStyle() {
  AppTextStyle s;
  s.size = 11.5;
  s.weight = 800;
  s.letterSpacing = 0.6;
  s.color = QColor::fromRgba(AppColors::faintText);
  return s;
}

AppTextStyle cardTitleStyle() {
  AppTextStyle s;
  s.family = AppFamily::sora;
  s.size = 18;
  s.weight = 800;
  s.color = QColor::fromRgba(AppColors::ink);
  return s;
}

// One picker card: an optional small heading, the title and the button.
QWidget* pickerCard(AppText* heading, const QString& title, AppButton* button) {
  auto* inner = new QWidget;
  auto* l = new QVBoxLayout(inner);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(8);
  // The MOCK card passes a null heading without examTalab; its title then starts the card.
  if (heading) l->addWidget(heading);
  l->addWidget(new AppText(title, cardTitleStyle()));
  l->addSpacing(8);
  l->addWidget(button);
  PanelCard::Options o;
  o.child = inner;
  return new PanelCard(o);
}

// The route the page stands on: popped only while the page is its top.
void popIfTop(QWidget* page) {
  // Climbs from the page to the nearest RouterView and stops there, so a router further out is not
  // popped. With no such ancestor nothing happens.
  for (QWidget* p = page; p; p = p->parentWidget())
    if (auto* view = dynamic_cast<router::RouterView*>(p)) {
      router::Router* r = view->router();
      // Another route may have come to lie above the page while the leave question was open.
      // Comparing the top entry with this page keeps the pop from closing that one.
      if (r->canPop() && r->stack().back().page == page) r->pop();
      return;
    }
}

// The QPointer is taken by value, so it lives in the coroutine frame and does not depend on the
// lambda that started the call.
QCoro::Task<BackReply> flowBack(QPointer<PracticeScreen> page) {
  if (!page) co_return BackReply::none();
  auto reply = page->onFlowBack();
  co_return co_await std::move(reply);
}

}  // namespace

// ---------------------------------------------------------------- picker

ModePicker::ModePicker(bool examTalab, qint64 nextExam, qint64 stepId, std::function<void(PracticeMode)> onPick,
                       QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("ModePicker"));
  AppButton::Options po;
  po.label = QStringLiteral("Mashqni boshlash");
  po.kind = AppButtonKind::primary;
  po.expand = true;
  po.icon = AppIcons::checklist;
  // onPick is copied into both buttons' callbacks, because the constructor's parameter is gone by
  // the time either is pressed.
  po.onPressed = [onPick] { onPick(PracticeMode::mashq); };
  practice_ = new AppButton(po);
  AppButton::Options mo;
  mo.label = QStringLiteral("MOCK imtihonni boshlash");
  mo.kind = examTalab ? AppButtonKind::accent : AppButtonKind::soft;
  mo.expand = true;
  mo.icon = AppIcons::school;
  mo.onPressed = [onPick] { onPick(PracticeMode::mock); };
  mock_ = new AppButton(mo);
  // With nextExam 10 the heading reads "10-QADAM EXAM". examTalab changes the look only: the
  // button starts the same mode either way.
  if (examTalab) mockHeading_ = new AppText(QString::number(nextExam) + QStringLiteral("-QADAM EXAM"), headingStyle());

  QWidget* first = pickerCard(new AppText(QString::number(stepId) + QStringLiteral("-QADAM"), headingStyle()),
                              QStringLiteral("Mashq testi"), practice_);
  QWidget* second = pickerCard(mockHeading_, QStringLiteral("MOCK imtihon"), mock_);

  auto* list = new LazyListView({}, QMarginsF(22, 22, 22, 22));
  list->setObjectName(QStringLiteral("pickerList"));
  // A scroll area's viewport fills with the Base role: the page colour there too.
  QPalette pal = list->viewport()->palette();
  pal.setColor(QPalette::Base, QColor::fromRgba(kPracticePage));
  list->viewport()->setPalette(pal);
  // A card grid (360 minimum, 14 apart) built whole, so the two cards and
  // their buttons live as long as the picker; at most 1180 wide. The second
  // card's entrance follows the first by 30 ms.
  grid_ = std::make_shared<CardGrid>(
      std::vector<std::function<QWidget*()>>{[first] { return new FadeUp(first, FadeUp::stagger(0)); },
                                             [second] { return new FadeUp(second, FadeUp::stagger(1)); }},
      360, 14);
  gridView_ = grid_->build(AppContext::of(this));
  gridView_->setObjectName(QStringLiteral("pickerGrid"));
  gridView_->setMaximumWidth(1180);
  list->setChildren({LazyItem::adopt(gridView_)});
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(list);
}

// Asks the grid about the view's present width, so the answer means something only after layout.
// Two cards side by side need 360 + 14 + 360 = 734.
bool ModePicker::stacked() const { return grid_->columnsFor(gridView_->width()).count == 1; }

// ---------------------------------------------------------------- page

PracticeScreen::PracticeScreen(qint64 stepId, bool examTalab, qint64 nextExam, QWidget* parent)
    : QWidget(parent), stepId_(stepId), examTalab_(examTalab), nextExam_(nextExam) {
  setObjectName(QStringLiteral("PracticeScreen"));
  auto* frame = new QWidget;
  auto* fl = new QVBoxLayout(frame);
  fl->setContentsMargins(0, 0, 0, 0);
  fl->setSpacing(0);

  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("practiceBar"));
  bar->setAutoFillBackground(true);
  QPalette pal = bar->palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(AppColors::white));
  bar->setPalette(pal);
  auto* bl = new QHBoxLayout(bar);
  bl->setContentsMargins(8, 6, 22, 6);
  bl->setSpacing(6);
  QPointer<PracticeScreen> self(this);
  // The arrow goes through the back handling, like the system back.
  backButton_ = new NavIconButton(AppIcons::arrowBack, QColor::fromRgba(AppColors::ink), QStringLiteral("Ortga"),
                                  [self] { if (self) AppBack::request(self); });
  bl->addWidget(backButton_, 0, Qt::AlignVCenter);
  AppTextStyle ts;
  ts.family = AppFamily::sora;
  ts.size = 18;
  ts.weight = 800;
  ts.color = QColor::fromRgba(AppColors::ink);
  title_ = new AppText(titleFor(mode_), ts);
  title_->setObjectName(QStringLiteral("practiceTitle"));
  bl->addWidget(title_, 1, Qt::AlignVCenter);
  fl->addWidget(bar);

  auto* body = new QWidget;
  bodyLay_ = new QVBoxLayout(body);
  bodyLay_->setContentsMargins(0, 0, 0, 0);
  fl->addWidget(body, 1);

  // This scope gets an empty handler and so has no question of its own; the one setMode puts
  // around a flow does.
  auto* back = new AppBackScope(frame, {}, false, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(back);
  // Comes last because setMode writes to title_ and adds to bodyLay_, which must both exist by
  // now.
  setMode(std::nullopt);
}

PracticeFlow* PracticeScreen::practiceFlow() const { return practice_; }
MockFlow* PracticeScreen::mockFlow() const { return mock_; }

void PracticeScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(kPracticePage));
}

// Makes a new body on each call, even for the mode already shown, so a flow started again from the
// picker keeps nothing of its earlier run.
void PracticeScreen::setMode(std::optional<PracticeMode> mode) {
  mode_ = mode;
  title_->setText(titleFor(mode_));
  // The call can come from a button inside the old body or from the flow's own exit callback, so
  // that body is handed to AppRetire and not deleted here.
  if (body_) AppRetire::later(body_);
  // Cleared by hand: a QPointer turns null only when its object is destroyed, and until then the
  // accessors and onFlowBack would still see the retired body.
  picker_ = nullptr;
  practice_ = nullptr;
  mock_ = nullptr;
  QPointer<PracticeScreen> self(this);
  auto toPicker = [self] {
    if (self) self->setMode(std::nullopt);
  };
  if (!mode_) {
    picker_ = new ModePicker(examTalab_, nextExam_, stepId_, [self](PracticeMode m) {
      if (self) self->setMode(m);
    }, this);
    body_ = picker_;
  } else {
    QWidget* flow = nullptr;
    if (*mode_ == PracticeMode::mashq)
      flow = practice_ = new PracticeFlow(stepId_, toPicker);
    else
      flow = mock_ = new MockFlow(toPicker);
    // The flow's own scope: asked first by the page's scope.
    auto* scope = new AppBackScope(flow, [self] { return flowBack(self); });
    body_ = scope;
  }
  bodyLay_->addWidget(body_, 1);
  // A layout shows a child added to a visible parent only later, from the event loop; this shows
  // it at once.
  body_->show();
}

// Once the question has been asked the reply is handled() for either answer: staying must not
// close the page, and leaving has already popped it here.
QCoro::Task<BackReply> PracticeScreen::onFlowBack() {
  QPointer<PracticeScreen> self(this);
  // Remembers which flow the question is about. The coroutine is suspended while the dialog is
  // open, and in that time the page may go or setMode may replace the flow.
  QPointer<QWidget> flow;
  QString title, text;
  if (practice_ && practice_->running()) {
    flow = practice_.data();
    title = QStringLiteral("Mashq yarim qoladi");
    text = QStringLiteral("Natija saqlanmaydi");
  } else if (mock_ && mock_->running()) {
    flow = mock_.data();
    title = QStringLiteral("MOCK yarim qoladi");
    text = QStringLiteral("Urinish tugallanmaydi");
  } else {
    co_return BackReply::none();  // nothing under way: the page closes
  }
  auto asking = confirmLeave(this, title, text);
  const bool leave = co_await std::move(asking);
  // Only a page and flow still shown are closed.
  if (!self || !flow || !flow->isVisible()) co_return BackReply::handled();
  if (leave) self->closePage();
  co_return BackReply::handled();
}

void PracticeScreen::closePage() { popIfTop(this); }
