// Back requests. Every page sits in an outermost AppBackScope; scopes inside
// it register with it. One dispatcher per main window turns Escape (when no
// popup has it), Alt+Left, the mouse's back button and the in-app back
// buttons into one request: an open modal is dismissed first, else the
// page's outermost scope asks its nested scopes (newest first), then its own
// handler, then pops a pushed page, and on the first page asks for a second
// press within 2 s before it closes the application.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <vector>

struct BackReply {
  enum class Kind { none, handled, blocked };
  Kind kind = Kind::none;
  QString message;  // blocked only

  static BackReply none() { return {}; }
  static BackReply handled() { return {Kind::handled, {}}; }
  static BackReply blocked(QString message) { return {Kind::blocked, std::move(message)}; }
};

using BackHandler = std::function<QCoro::Task<BackReply>()>;

class AppBackScope : public QWidget {
  Q_OBJECT
 public:
  AppBackScope(QWidget* child, BackHandler onBack = {}, bool dark = false, QWidget* parent = nullptr);
  ~AppBackScope() override;

  // A handler that answers at once.
  static BackHandler now(std::function<BackReply()> f);

  bool dark() const { return dark_; }
  QWidget* child() const { return child_; }
  // Registers with the outermost scope above, once (also done on first show).
  void ensureRegistered();
  bool isOutermost() const { return registered_ && !outer_; }
  AppBackScope* outermost() const { return outer_; }
  std::vector<AppBackScope*> nestedScopes() const;
  bool handling() const { return handling_; }

  // The back handling of an outermost scope; a request while one runs is ignored.
  QCoro::Task<void> handleBack();

  // Where the application is closed (default: the window closes) and the clock
  // in microseconds the double press is timed with (default: AppClock).
  static void setCloseApplication(std::function<void(QWidget* window)> close);
  static void setClock(std::function<qint64()> micros);

  static constexpr qint64 kSecondPressWindowUs = 2'000'000;

 protected:
  bool event(QEvent* e) override;

 private:
  struct Consult;
  QCoro::Task<bool> consult(QPointer<AppBackScope> scope);

  QWidget* child_;
  BackHandler onBack_;
  bool dark_;
  bool registered_ = false;
  QPointer<AppBackScope> outer_;
  std::vector<QPointer<AppBackScope>> nested_;
  std::optional<qint64> firstPressUs_;
  bool handling_ = false;
};

// Shows a back notice on the window's notice host (none: nothing happens);
// hides the one shown before.
void showBackNotice(const QWidget* context, const QString& message, bool dark, int durationMs = 3000);

// The stay-or-leave dialog: true to leave, false to stay or when dismissed.
QCoro::Task<bool> confirmLeave(QWidget* context, QString title, QString body);

namespace AppBack {
// The window's one back dispatcher: an application event filter for the
// events of root and everything inside it (the root view, or the window).
// A dispatcher already on root or above it is kept.
void installDispatcher(QWidget* root);
// A back request for the window of `context` (the in-app back buttons).
void request(QWidget* context);
}  // namespace AppBack
