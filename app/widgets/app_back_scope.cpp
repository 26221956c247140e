/*
 * Routes back requests from keys, mouse and buttons to the scope that should answer. Scopes
 * register when polished or shown; an outermost one joins a global list and makes sure its window
 * has a dispatcher, while the others join their outermost scope's list. The dispatcher finds the
 * newest visible outermost scope of the window and starts handleBack, which consults handlers one
 * after another. Handlers are coroutines, so widgets can be destroyed while one is awaited;
 * QPointers are checked again after each await for that reason.
 */
#include "widgets/app_back_scope.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "core/app_clock.h"
#include "router/router_view.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "widgets/app_button.h"
#include "widgets/app_dialog.h"
#include "widgets/snack_bar.h"

Q_LOGGING_CATEGORY(lcBack, "zarvek.back", QtDebugMsg)

namespace {

const QString kPressAgain = QStringLiteral("Chiqish uchun yana bir marta bosing");

// Holds the replaceable close action in a function-local static, which exists by the first call
// whatever the start-up order.
std::function<void(QWidget*)>& closeApplication() {
  static std::function<void(QWidget*)> f = [](QWidget* window) {
    if (window) window->close();
  };
  return f;
}

std::function<qint64()>& clockUs() {
  // AppClock is read in milliseconds, so the default clock moves in steps of 1000 microseconds.
  static std::function<qint64()> f = [] { return AppClock::now().toMSecsSinceEpoch() * 1000; };
  return f;
}

// Outermost scopes in creation order; the dispatcher picks the newest shown one.
std::vector<QPointer<AppBackScope>>& outermostScopes() {
  static std::vector<QPointer<AppBackScope>> list;
  return list;
}

void pruneOutermost() {
  auto& l = outermostScopes();
  l.erase(std::remove_if(l.begin(), l.end(), [](const QPointer<AppBackScope>& p) { return p.isNull(); }), l.end());
}

// The search starts at w itself and stops at the nearest RouterView, so with nested routers the
// inner one answers.
router::Router* routerAbove(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (auto* view = dynamic_cast<const router::RouterView*>(p)) return view->router();
  return nullptr;
}

}  // namespace

AppBackScope::AppBackScope(QWidget* child, BackHandler onBack, bool dark, QWidget* parent)
    : QWidget(parent), child_(child), onBack_(std::move(onBack)), dark_(dark) {
  setObjectName(QStringLiteral("AppBackScope"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  if (child_) lay->addWidget(child_);
}

AppBackScope::~AppBackScope() {
  // Nested scopes die after this body (with the children): they must not reach back.
  for (const auto& n : nested_)
    if (n) n->outer_ = nullptr;
  nested_.clear();
  // A scope can go before its outermost one, and then has to leave that one's list. If the
  // outermost went first, outer_ is already null.
  if (outer_) {
    auto& n = outer_->nested_;
    n.erase(std::remove(n.begin(), n.end(), QPointer<AppBackScope>(this)), n.end());
  }
  pruneOutermost();
}

// QCoro tasks start running when called, so f has run and its reply is ready before the caller
// awaits it.
BackHandler AppBackScope::now(std::function<BackReply()> f) {
  return [f = std::move(f)]() -> QCoro::Task<BackReply> { co_return f(); };
}

// Nesting is kept flat: with scope C inside B inside A, both B and C land in A's list. Recursing
// into the scope above first puts B before C even if C is shown first, so the newest-first walk
// asks inner scopes before outer ones.
void AppBackScope::ensureRegistered() {
  if (registered_) return;
  // Set before the walk and never reset, so a scope joins one list once, and moving it to another
  // parent later doesn't register it again.
  registered_ = true;
  for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
    auto* above = qobject_cast<AppBackScope*>(p);
    if (!above) continue;
    above->ensureRegistered();
    AppBackScope* outer = above->isOutermost() ? above : above->outer_.data();
    if (!outer) continue;
    outer_ = outer;
    outer->nested_.push_back(this);
    return;
  }
  pruneOutermost();
  outermostScopes().push_back(this);
  AppBack::installDispatcher(window());
}

bool AppBackScope::event(QEvent* e) {
  // Registration needs the parent chain, which may not be complete in the constructor, so it waits
  // for the first of these events.
  if (e->type() == QEvent::Show || e->type() == QEvent::Polish) ensureRegistered();
  return QWidget::event(e);
}

std::vector<AppBackScope*> AppBackScope::nestedScopes() const {
  std::vector<AppBackScope*> out;
  for (const auto& p : nested_)
    if (p) out.push_back(p.data());
  return out;
}

void AppBackScope::setCloseApplication(std::function<void(QWidget*)> close) { closeApplication() = std::move(close); }
// An empty function brings the AppClock default back.
void AppBackScope::setClock(std::function<qint64()> micros) {
  if (micros)
    clockUs() = std::move(micros);
  else
    clockUs() = [] { return AppClock::now().toMSecsSinceEpoch() * 1000; };
}

namespace {
// Clears the handling flag at every end of the handling, a failure included.
struct HandlingGuard {
  QPointer<AppBackScope> scope;
  bool* flag;
  ~HandlingGuard() {
    // flag points into the scope, so it may be written only while the scope still exists.
    if (scope) *flag = false;
  }
};

// Answers true when the consultation says stop.
QCoro::Task<bool> consultScope(QPointer<AppBackScope> outer, QPointer<AppBackScope> scope, BackHandler handler) {
  // A scope that is gone or has no handler counts as "not handled", and the walk goes on to the
  // next one.
  if (!scope || !handler) co_return false;
  // Read before the await, because the scope may be destroyed while its handler is pending.
  const bool dark = scope->dark();
  auto pending = handler();
  const BackReply reply = co_await std::move(pending);
  // With the outermost scope gone there is no page left to act on, so the walk has to stop
  // whatever the reply was.
  if (!outer) co_return true;
  switch (reply.kind) {
    case BackReply::Kind::none: co_return false;
    case BackReply::Kind::handled: co_return true;
    case BackReply::Kind::blocked:
      showBackNotice(outer, reply.message, dark);
      co_return true;
  }
  co_return false;
}
}  // namespace

// Runs on the outermost scope, for a nested scope or for itself.
QCoro::Task<bool> AppBackScope::consult(QPointer<AppBackScope> scope) {
  // The handler is copied so its captures outlive a scope that goes meanwhile.
  BackHandler handler = scope ? scope->onBack_ : BackHandler{};
  auto t = consultScope(QPointer<AppBackScope>(this), scope, std::move(handler));
  const bool stop = co_await std::move(t);
  co_return stop;
}

// Each step runs only if the ones before it left the request alone, so their order is the
// priority. Requests that arrive during an await return at once and are dropped, not queued.
QCoro::Task<void> AppBackScope::handleBack() {
  if (handling_) co_return;
  handling_ = true;
  QPointer<AppBackScope> self(this);
  HandlingGuard guard{self, &handling_};

  if (AppModal::isOpen(window())) {
    AppModal::dismissTop(window());
    co_return;
  }

  // A copy, since nested_ may gain or lose scopes while a handler is awaited, which would
  // invalidate the iterators. Entries that die meanwhile turn null and are skipped.
  const std::vector<QPointer<AppBackScope>> nested = nested_;
  for (auto it = nested.rbegin(); it != nested.rend(); ++it) {
    if (!*it) continue;
    auto t = consult(*it);
    const bool stop = co_await std::move(t);
    // self is null once this scope has been destroyed, and no member may be touched after that.
    if (stop || !self) co_return;
  }
  {
    auto t = consult(self);
    const bool stop = co_await std::move(t);
    if (stop || !self) co_return;
  }

  if (router::Router* r = routerAbove(this); r && r->canPop()) {
    r->pop();
    co_return;
  }

  const qint64 now = clockUs()();
  // With a first press at 1.0 s, one at 2.9 s closes, while one at 3.1 s is 2.1 s later and counts
  // as a new first press. Exactly 2 s still closes.
  if (!firstPressUs_ || now - *firstPressUs_ > kSecondPressWindowUs) {
    firstPressUs_ = now;
    // The notice is given 2000 ms, the same span as kSecondPressWindowUs; change the two together.
    showBackNotice(this, kPressAgain, dark_, 2000);
    co_return;
  }
  // Cleared before closing, so if the window stays open the next press starts a new pair.
  firstPressUs_.reset();
  if (auto* host = SnackBarHost::find(this)) host->hideNotice();
  qCDebug(lcBack) << "second back press: closing";
  closeApplication()(window());
}

void showBackNotice(const QWidget* context, const QString& message, bool dark, int durationMs) {
  SnackBarHost* host = SnackBarHost::find(context);
  if (!host) return;
  const QColor bg = QColor::fromRgba(dark ? AppColors::darkLine : AppColors::ink);
  const QColor fg = QColor::fromRgba(dark ? AppColors::darkText : AppColors::white);
  host->showNotice(message, bg, fg, durationMs);
}

QCoro::Task<bool> confirmLeave(QWidget* context, QString title, QString body) {
  const bool compact = appModalContextIsCompact(context);
  auto pending = showAppDialog<bool>(context, [title, body, compact](AppModalCloser<bool> closer) -> QWidget* {
    AppButton::Options stay;
    stay.label = QStringLiteral("Qolaman");
    stay.kind = AppButtonKind::ghost;
    stay.expand = compact;
    stay.onPressed = [closer] { closer.close(false); };
    AppButton::Options leave;
    leave.label = QStringLiteral("Chiqaman");
    leave.kind = AppButtonKind::accent;
    leave.expand = compact;
    leave.onPressed = [closer] { closer.close(true); };
    return new AppDialogShell(title, body, new QWidget, {new AppButton(stay), new AppButton(leave)}, 460);
  });
  // A dialog that ends without either button yields no value, which is read as staying.
  const std::optional<bool> answer = co_await std::move(pending);
  co_return answer.value_or(false);
}

namespace {

// Filters events for the whole application but acts only on those inside root. Being root's child,
// it is destroyed with it, and Qt then drops the filter.
class BackDispatcher : public QObject {
 public:
  explicit BackDispatcher(QWidget* root) : QObject(root), root_(root) {
    setObjectName(QStringLiteral("BackDispatcher"));
    qApp->installEventFilter(this);
  }

  static void dispatch(QWidget* window) {
    if (!window) return;
    // Checked here as well as in handleBack, so a modal can be dismissed even when the window has
    // no visible scope.
    if (AppModal::isOpen(window)) {
      AppModal::dismissTop(window);
      return;
    }
    pruneOutermost();
    const auto& l = outermostScopes();
    for (auto it = l.rbegin(); it != l.rend(); ++it) {
      AppBackScope* s = it->data();
      // Pages kept alive but hidden stay in the list, hence the visibility test.
      if (s && s->window() == window && s->isVisible()) {
        s->handleBack();  // runs on by itself; one at a time per scope
        return;
      }
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const QEvent::Type t = e->type();
    // This filter sees every event in the application, so unrelated types leave first.
    if (t != QEvent::KeyPress && t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease &&
        t != QEvent::MouseButtonDblClick)
      return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // Qt delivers input to the QWindow as well as to the widget. The cast ignores the window's
    // copy, so one press isn't handled twice.
    if (!w || !root_ || (w != root_ && !root_->isAncestorOf(w))) return false;
    if (t == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      // The keypad flag is dropped so that Alt with the keypad's left arrow counts too.
      const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
      const bool escape = k->key() == Qt::Key_Escape && mods == Qt::NoModifier;
      const bool altLeft = k->key() == Qt::Key_Left && mods == Qt::AltModifier;
      if (!escape && !altLeft) return false;
      if (escape && QApplication::activePopupWidget()) return false;  // the popup closes itself
      // A held key makes one request; its repeats are consumed without making more.
      if (!k->isAutoRepeat()) dispatch(root_->window());
      return true;
    }
    auto* m = static_cast<QMouseEvent*>(e);
    if (m->button() != Qt::BackButton) return false;
    // Only the press makes a request. Release and double-click are consumed too, so no widget
    // receives part of a back click.
    if (t == QEvent::MouseButtonPress) dispatch(root_->window());
    return true;
  }

 private:
  QPointer<QWidget> root_;
};

}  // namespace

namespace AppBack {

void installDispatcher(QWidget* root) {
  if (!root) return;
  // One per window: a dispatcher on the root or above it already serves it.
  for (QWidget* w = root; w; w = w->parentWidget())
    for (QObject* o : w->children())
      if (o->objectName() == QLatin1String("BackDispatcher")) return;
  new BackDispatcher(root);
}

void request(QWidget* context) {
  if (context) BackDispatcher::dispatch(context->window());
}

}  // namespace AppBack
