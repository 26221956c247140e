#include "widgets/create_form.h"

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

#include <memory>

#include "core/action_guard.h"
#include "core/api_client.h"
#include "core/offline_service.h"
#include "state/provider_scope.h"
#include "widgets/app_button.h"
#include "widgets/focus_keeper.h"
#include "widgets/form_fields.h"
#include "widgets/panels.h"

// ---------------------------------------------------------------- notices

FormNotices::FormNotices(std::function<void()> closeError, std::function<void()> closeCreated, QWidget* parent)
    : QWidget(parent) {
  error_ = new NoticeBox(QString(), NoticeTone::danger, std::move(closeError));
  created_ = new NoticeBox(QString(), NoticeTone::success, std::move(closeCreated));
  error_->setObjectName(QStringLiteral("error"));
  created_->setObjectName(QStringLiteral("created"));
  // A hidden notice takes no room and no gap.
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(14);
  lay->addWidget(error_);
  lay->addWidget(created_);
  setTexts(std::nullopt, std::nullopt);
}

void FormNotices::setTexts(const std::optional<QString>& error, const std::optional<QString>& created) {
  error_->setVisible(error.has_value());
  if (error) error_->setText(*error);
  created_->setVisible(created.has_value());
  if (created) created_->setText(*created);
  // 14 under the last shown notice, none when there is none.
  layout()->setContentsMargins(0, 0, 0, error || created ? 14 : 0);
}

// ---------------------------------------------------------------- form

CreateForm::CreateForm(Options o, QWidget* parent) : QWidget(parent), onBusy_(std::move(o.onBusy)) {
  // A close hides its notice in place: the button that is pressed stays.
  notices_ = new FormNotices([this] { setError(std::nullopt); }, [this] { setSuccess(std::nullopt); });
  AppButton::Options b;
  b.label = o.buttonLabel;
  b.icon = o.buttonIcon;
  b.kind = AppButtonKind::primary;
  b.onPressed = [self = QPointer<CreateForm>(this), press = std::move(o.onSubmit)] {
    if (self && press) press();
  };
  button_ = new AppButton(b);
  fields_ = o.fields;
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(o.fields);
  col->addSpacing(o.fieldsGap);
  col->addWidget(notices_);
  col->addWidget(new FormFooter(button_));
  PanelCard::Options card;
  card.eyebrow = o.eyebrow;
  card.child = body;
  card.padding = QMargins(22, 22, 22, 22);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(new PanelCard(card));
}

void CreateForm::setError(std::optional<QString> text) {
  error_ = std::move(text);
  restyle();
}

void CreateForm::setSuccess(std::optional<QString> text) {
  success_ = std::move(text);
  restyle();
}

void CreateForm::setBusy(bool on) {
  if (on && !busy_) {
    QWidget* f = QApplication::focusWidget();
    refocus_ = f && (f == this || isAncestorOf(f));
    focusedBefore_ = f;
    ring_ = refocus_ && AppFocus::ringShown();
    cleared_ = false;
  }
  // The busy button and the disabled fields cannot hold it: the form keeps it
  // meanwhile, so it is not pushed on through the page.
  if (on && refocus_) setFocus(Qt::OtherFocusReason);
  busy_ = on;
  restyle();
  if (!on) refocus();
}

void CreateForm::refocus() {
  if (!refocus_) return;
  refocus_ = false;
  QWidget* f = QApplication::focusWidget();
  if (f && f != this && !(isAncestorOf(f) && !AppFocus::isControl(f))) return;  // the user went on meanwhile
  QWidget* to = nullptr;
  if (cleared_ && fields_) {
    // The first field typed into (a choice above it keeps its cleared value).
    const std::vector<QWidget*> order = AppFocus::readingOrder(fields_);
    for (QWidget* w : order) {
      if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)) {
        to = w;
        break;
      }
    }
    if (!to && !order.empty()) to = order.front();
  }
  if (!to && !cleared_ && focusedBefore_ && AppFocus::isControl(focusedBefore_)) to = focusedBefore_;
  if (!to && AppFocus::isControl(button_)) to = button_;
  AppFocus::give(to, ring_);
}

void CreateForm::restyle() {
  for (AppInput* in : findChildren<AppInput*>()) in->setEnabledField(!busy_);
  if (onBusy_) onBusy_(busy_);
  button_->setBusy(busy_);
  notices_->setTexts(error_, success_);
}

void CreateForm::submit(Create create) {
  if (busy_) return;
  if (!validateAll(this)) return;  // the fields say why; nothing is sent
  // A cleared form sends the focus to its first field.
  create.clear = [self = QPointer<CreateForm>(this), clear = std::move(create.clear)] {
    if (clear) clear();
    if (self) self->cleared_ = true;
  };
  runDetached(run(std::move(create)), "create");
}

QCoro::Task<void> CreateForm::run(Create create) {
  QPointer<CreateForm> self(this);
  state::Container* c = state::ProviderScope::containerOf(this);
  if (!c) co_return;
  // Taken now: what a creation changes reloads also when the page has gone.
  const std::weak_ptr<int> life = c->lifeToken();
  BusyGuard busy(this, [](CreateForm* f, bool on) { f->setBusy(on); });
  error_.reset();
  success_.reset();
  restyle();
  std::optional<QString> made;
  std::optional<ActionFailure> failure;
  bool found = false;
  if (unsure_ && create.find) {
    // The last press may have made this record: it is not made twice.
    try {
      QCoro::Task<bool> looking = create.find();
      found = co_await std::move(looking);
    } catch (...) {
      failure = actionFailure();
    }
    if (failure) {
      if (self) error_ = failure->text;  // nothing is sent while nobody can tell
      co_return;
    }
  }
  if (!found) {
    try {
      QCoro::Task<QString> call = create.send();
      made = co_await std::move(call);
    } catch (...) {
      failure = actionFailure();
    }
  }
  // A success head means the server holds the record, whatever its body: a
  // second press with the same values would only be refused or make two.
  const bool created = made.has_value() || found || failure->answered;
  const bool unknown = !created && failure->unknown;
  if (self && created) create.clear();
  if ((created || unknown) && !life.expired()) create.invalidate(*c);
  if (!self) co_return;
  unsure_ = unknown;
  if (made) {
    success_ = *made;
  } else if (found) {
    success_ = QStringLiteral("Saqlangan ekan — ro'yxatda bor, qayta yuborilmadi");
  } else if (created) {
    success_ = kSavedIncompleteText;
  } else {
    error_ = failure->text;  // a refusal, or that it may have been saved
  }
}
