// Modals as in-window overlays. showAppDialog opens the content a builder
// makes as a bottom sheet on a compact window and as a centred dialog
// otherwise; showAppSheet always as a sheet. Both return a task that gives the
// value the modal's own buttons close it with, or nothing when it goes away
// any other way (barrier, Escape, back, the window or the page closing), and
// they give it exactly once. Tab stays inside the open modal. While its
// content says it is busy (a save under way), the barrier, Escape, back and a
// drag do not close it: the save's outcome is shown in the modal itself.
#pragma once

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <any>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>
#include "state/provider_scope.h"
#include "widgets/focus_keeper.h"
#include "widgets/hand_placed.h"

class ActionRow;
class AppAnimation;
class AppFx;
class AppText;
class QScrollArea;

// A drawer is the navigation panel sliding in from the left edge, 232 wide;
// a side panel is a full-height panel sliding in from the right edge (480
// wide by default), closed by the barrier or a drag that ends moving right.
enum class AppModalForm { dialog, sheet, drawer, sidePanel };

// Size and barrier of one modal's surface, where the form's defaults do not
// fit: the surface width cap (dialog, side panel), the height as a share of
// the window (sheet: exactly that share; dialog: at most), the barrier colour.
struct AppModalSurface {
  std::optional<double> maxWidth;
  std::optional<double> heightFactor;
  std::optional<unsigned int> barrier;  // QRgb
};

// Shared between a modal and the coroutine waiting for it.
class AppModalCompletion {
 public:
  void complete(std::any value);
  bool done() const { return done_; }
  const std::any& value() const { return value_; }
  // A busy modal is closed only by its own buttons (or its window going).
  void setBusy(bool on) { busy_ = on; }
  bool busy() const { return busy_; }
  std::function<void()> onComplete;  // the overlay closing itself

  struct Awaiter {
    std::shared_ptr<AppModalCompletion> c;
    bool await_ready() const noexcept { return c->done_; }
    void await_suspend(std::coroutine_handle<> h) { c->waiter_ = h; }
    void await_resume() const noexcept {}
  };

 private:
  friend class AppModalOverlay;
  bool done_ = false;
  bool busy_ = false;
  std::any value_;
  std::coroutine_handle<> waiter_;
};

// What the builder gets: the way for the modal's own buttons to close it.
template <typename T>
class AppModalCloser {
 public:
  explicit AppModalCloser(std::shared_ptr<AppModalCompletion> c) : c_(std::move(c)) {}
  void close(T value) const { c_->complete(std::any(std::move(value))); }
  void dismiss() const { c_->complete(std::any()); }
  bool isOpen() const { return !c_->done(); }
  // Set while the modal saves: no dismissal then.
  void setBusy(bool on) const { c_->setBusy(on); }

 private:
  std::shared_ptr<AppModalCompletion> c_;
};

// The overlay covering the window: barrier plus the modal's surface. It sits
// on the top-level window, outside the page that opened it, so providers are
// looked up from that page.
class AppModalOverlay : public QWidget, public state::ScopeBridge {
  Q_OBJECT
 public:
  AppModalOverlay(QWidget* context, AppModalForm form, std::shared_ptr<AppModalCompletion> c,
                  QWidget* content);
  ~AppModalOverlay() override;

  AppModalForm form() const { return form_; }
  QWidget* content() const { return content_; }
  // The surface's offset from its place now (sheet: down; drawer: left; side panel: right).
  double slideOffset() const;
  QColor barrierColor() const;
  // Places the surface again, for content whose height changed after opening.
  void contentChanged() { relayout(); }
  QRect surfaceGeometry() const { return content_->geometry(); }
  // Closes with no value, unless the content is busy.
  void dismiss();
  bool dismissible() const { return !c_->busy(); }
  const QWidget* scopeOwner() const override { return context_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class AppModalCompletion;
  void relayout();
  void finished();

  AppModalForm form_;
  std::shared_ptr<AppModalCompletion> c_;
  QWidget* content_;
  QPointer<QWidget> context_;
  AppFocus::Mark opener_;  // where the focus goes back to when the modal closes
  bool relayoutPosted_ = false;
  AppFx* fx_ = nullptr;            // the sheet's rise and drag offset, the drawer's slide
  AppAnimation* rise_ = nullptr;   // offset in px below its place (sheet) or left of it (drawer)
  std::optional<double> dragFrom_;
  double lastDragX_ = 0;
  double dragVelocity_ = 0;  // px per event, positive rightwards
};

namespace AppModal {
// For the window's back dispatcher: is a modal open here? close the top one.
bool isOpen(const QWidget* window);
bool dismissTop(QWidget* window);
AppModalOverlay* top(const QWidget* window);
// Opens `content` over the window of `context`; the overlay owns it.
AppModalOverlay* open(QWidget* context, AppModalForm form, std::shared_ptr<AppModalCompletion> c,
                      QWidget* content);
// Gives `content` its own surface size and barrier; call before it opens.
void setSurface(QWidget* content, const AppModalSurface& surface);
AppModalSurface surfaceOf(const QWidget* content);
}  // namespace AppModal

template <typename T>
QCoro::Task<std::optional<T>> showAppModal(QWidget* context, AppModalForm form,
                                           std::function<QWidget*(AppModalCloser<T>)> builder) {
  // Plain statements only: keeps clear of compiler trouble with temporaries
  // inside co_await expressions.
  auto c = std::make_shared<AppModalCompletion>();
  const AppModalCloser<T> closer(c);
  QWidget* content = builder(closer);
  AppModal::open(context, form, c, content);
  AppModalCompletion::Awaiter awaiter{c};
  co_await awaiter;
  std::optional<T> result;
  if (c->value().has_value()) result = std::any_cast<T>(c->value());
  co_return result;
}

// Sheet on a compact window, dialog otherwise.
template <typename T>
QCoro::Task<std::optional<T>> showAppDialog(QWidget* context,
                                            std::function<QWidget*(AppModalCloser<T>)> builder);

// Always a bottom sheet (the staff desks' period picker).
template <typename T>
QCoro::Task<std::optional<T>> showAppSheet(QWidget* context,
                                           std::function<QWidget*(AppModalCloser<T>)> builder) {
  return showAppModal<T>(context, AppModalForm::sheet, std::move(builder));
}

bool appModalContextIsCompact(const QWidget* context);

template <typename T>
QCoro::Task<std::optional<T>> showAppDialog(QWidget* context,
                                            std::function<QWidget*(AppModalCloser<T>)> builder) {
  const AppModalForm form = appModalContextIsCompact(context) ? AppModalForm::sheet : AppModalForm::dialog;
  return showAppModal<T>(context, form, std::move(builder));
}

// The frame every modal draws: heading, optional subtitle, a scrolling body
// and the action row. The form follows the overlay it is shown in, else the
// window class.
class AppDialogShell : public HandPlaced {
  Q_OBJECT
 public:
  AppDialogShell(const QString& title, const QString& subtitle, QWidget* body,
                 std::vector<QWidget*> actions, double maxWidth = 460, QWidget* parent = nullptr);

  AppModalForm form() const;
  double maxWidth() const { return maxWidth_; }
  QWidget* body() const { return body_; }
  ActionRow* actionRow() const { return actions_; }
  // The height the shell wants at a width (content not cut).
  int naturalHeight(int width) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void placeChildren() override;

 private:
  AppText* title_;
  AppText* subtitle_ = nullptr;
  QWidget* body_;
  QScrollArea* scroll_;
  ActionRow* actions_;
  bool hasActions_;
  double maxWidth_;
};
