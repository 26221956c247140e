/*
 * Shows the chosen month's payments of a branch as a table of students and carries out what a
 * row's buttons ask: take a payment, edit it, block or release. Data comes from the watched page
 * provider through build into relist, which puts the whole list together from page_, busy_ and the
 * two notices. An action goes back the other way: the entry method holds the row in place, a
 * coroutine asks in a dialog, and run sends the request, marks the row busy and invalidates the
 * providers. Notices set while run is working appear with its last relist; one set after it needs
 * a relist of its own.
 */
#include "screens/branch_admin/payments_section.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "core/action_guard.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/finance_providers.h"
#include "core/finance_repository.h"
#include "core/formatting.h"
#include "core/offline_service.h"
#include "core/progress_repository.h"
#include "screens/branch_admin/desk_parts.h"
#include "screens/branch_admin/period_switcher.h"
#include "theme/app_colors.h"
#include "theme/app_haptics.h"
#include "theme/app_icons.h"
#include "widgets/app_button.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/focus_handover.h"
#include "widgets/focus_keeper.h"
#include "widgets/form_fields.h"
#include "widgets/layout_rows.h"
#include "widgets/lazy_list.h"
#include "widgets/money_widgets.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"
#include "widgets/wrap_row.h"

namespace {

// A payment, a block and a release change the month's figures and also the
// branch red list, which marks the blocked and the unpaid.
void invalidateChanged(const state::KeptContainer& kept) {
  // The container comes in as a kept handle, so this still works when the page was closed while
  // the request ran. get() may return null, hence the test before the red list is invalidated.
  invalidateFinance(kept);
  if (state::Container* c = kept.get()) c->invalidate(redListProvider);
}

constexpr char16_t kPaymentsIcon = 0xef63;  // Material "payments"

using desk::button;
using desk::column;
using desk::text;

// The frame of the three dialogs: cancel (ghost) and the confirm button;
// both full width in a compact window.
AppDialogShell* dialogShell(QWidget* context, const QString& title, const QString& subtitle, QWidget* body,
                            const QString& confirm, bool accent, std::function<void()> onConfirm,
                            std::function<void()> onCancel) {
  const bool compact = appModalContextIsCompact(context);
  auto* cancel = button(QStringLiteral("Bekor qilish"), std::move(onCancel), AppButtonKind::ghost, false, compact);
  auto* ok = button(confirm, std::move(onConfirm), accent ? AppButtonKind::accent : AppButtonKind::primary, false,
                    compact);
  // A null body becomes an empty widget, which is how confirmDialog shows only a title and a
  // subtitle.
  return new AppDialogShell(title, subtitle, body ? body : new QWidget, {cancel, ok}, 460);
}

// Builds the form for both a new payment and an edit. The result leaves through closer as a
// PaymentInput; with edit true there is no note field, and the note comes back as an empty string.
QWidget* paymentDialog(QWidget* context, const PaymentRow& row, const PaymentsPage& page, bool edit,
                       AppModalCloser<PaymentInput> closer) {
  auto* amount = desk::inputField(QStringLiteral("500 000"), AppKeyboard::number, std::nullopt);
  amount->setObjectName(QStringLiteral("amount"));
  // An edit starts from the recorded sum, or from the monthly fee if the row has none. A new
  // payment starts from the fee even when the row carries an amount.
  amount->setText(sumInputText(edit && row.amount ? *row.amount : page.monthlyFee));
  // An empty sum says nothing; a sum that cannot be sent says why.
  amount->setValidator([](const QString& t) { return cleanSum(t).isEmpty() ? std::nullopt : sumError(t); });
  // Shared by the pills' callback, which writes the choice, and confirm, which reads it later.
  // Both outlive this function, so a local variable would dangle. It begins as CASH, so a method
  // is set even if no pill is touched.
  auto method = std::make_shared<QString>(QStringLiteral("CASH"));
  if (edit && row.method) *method = *row.method;
  std::vector<ChoicePills::Option> options;
  for (const PaymentMethod& m : kPaymentMethods) options.push_back({QString::fromLatin1(m.code), QString::fromUtf8(m.label)});
  auto* pills = new ChoiceSlot(options, *method, [method](const QVariant& v) { *method = v.toString(); });
  pills->setObjectName(QStringLiteral("method"));
  std::vector<QWidget*> parts{new LabeledField(QStringLiteral("SUMMA (SO'M)"), amount, true),
                              new LabeledField(QStringLiteral("USUL"), pills, true)};
  AppTextField* note = nullptr;
  if (!edit) {
    note = desk::inputField(QStringLiteral("Ixtiyoriy"), AppKeyboard::text, 200);
    note->setObjectName(QStringLiteral("note"));
    parts.push_back(new LabeledField(QStringLiteral("IZOH"), note));
  }
  QWidget* body = column(parts, 14);
  const QString subtitle = edit ? row.fullName : row.fullName + QStringLiteral(" · ") + page.period.title;
  // confirm and the pills run after this function has returned, so the fields are reached through
  // guarded pointers. noteP is null for an edit and is tested where it is read.
  QPointer<AppTextField> amountP(amount), noteP(note);
  auto confirm = [closer, amountP, noteP, method] {
    if (!amountP || !closer.isOpen()) return;
    // Must be tested apart from validate(): the validator passes an empty sum without a message,
    // so validate() alone would let it through.
    if (cleanSum(amountP->text()).isEmpty()) return;  // nothing is sent, and nothing said
    if (!amountP->validate()) return;
    closer.close(PaymentInput{cleanSum(amountP->text()), *method, noteP ? noteP->text().trimmed() : QString()});
  };
  // Submitting from the sum field runs the same confirm as the button, with the same checks on the
  // sum and on the dialog still being open.
  QObject::connect(amount, &AppInput::submitted, amount, confirm);
  return dialogShell(context, edit ? QStringLiteral("To'lovni tahrirlash") : QStringLiteral("To'lov kiritish"),
                     subtitle, body, edit ? QStringLiteral("Saqlash") : QStringLiteral("Qabul qilish"), false,
                     confirm, [closer] { closer.dismiss(); });
}

// Asks for the reason of a block, filled in beforehand. The text is trimmed but may be left empty:
// an empty string is still an answer and the block goes ahead, while a dismissed dialog gives no
// value and stops it.
QWidget* blockDialog(QWidget* context, const QString& name, AppModalCloser<QString> closer) {
  auto* reason = desk::inputField(QStringLiteral("To'lov kiritilmagan"), AppKeyboard::text, 200);
  reason->setObjectName(QStringLiteral("reason"));
  reason->setText(QStringLiteral("To'lov kiritilmagan"));
  QWidget* body = column({new LabeledField(QStringLiteral("SABAB"), reason),
                          new NoticeBox(QStringLiteral("Foiz tushib boradi"), NoticeTone::danger)},
                         12);
  QPointer<AppTextField> r(reason);
  return dialogShell(context, QStringLiteral("Bloklash"), name, body, QStringLiteral("Bloklash"), true,
                     [closer, r] {
                       if (r && closer.isOpen()) closer.close(r->text().trimmed());
                     },
                     [closer] { closer.dismiss(); });
}

// A yes or no question: confirming closes with true, cancelling dismisses without a value. Callers
// therefore test both that there is a value and that it is true.
QWidget* confirmDialog(QWidget* context, const QString& title, const QString& message, AppModalCloser<bool> closer) {
  return dialogShell(context, title, message, nullptr, QStringLiteral("Blokni ochish"), false,
                     [closer] {
                       if (closer.isOpen()) closer.close(true);
                     },
                     [closer] { closer.dismiss(); });
}

// Avatar, name, and the arrival or due line.
QWidget* studentCell(const PaymentRow& row) {
  auto* w = new QWidget;
  auto* lay = new QHBoxLayout(w);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(10);
  lay->addWidget(new InitialsAvatar(row.fullName, 32), 0, Qt::AlignTop);
  auto* name = new AppText(row.fullName, text(13.5, 700, AppColors::ink));
  name->setMaxLines(3);
  auto* line = new AppText(row.isPaid ? QStringLiteral("kelgan: ") + row.enrolledOn
                                      : QStringLiteral("muddat: ") + row.dueLabel,
                           text(11.5, 600, AppColors::faintText));
  line->setMaxLines(2);
  lay->addWidget(column({name, line}, 2), 1);
  return w;
}

// The fixed square size makes the ellipse drawn in rect() a circle.
class Dot : public QWidget {
 public:
  explicit Dot(QRgb c) : colour_(c) { setFixedSize(8, 8); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(colour_));
    p.drawEllipse(rect());
  }

 private:
  QRgb colour_;
};

// The three counts on one line, wrapping entry by entry when the header
// gives them less room.
QWidget* legend(qint64 paid, qint64 unpaid, qint64 blocked) {
  const std::pair<QString, QRgb> entries[] = {
      {QStringLiteral("to'langan: ") + QString::number(paid), AppColors::success},
      {QStringLiteral("kiritilmagan: ") + QString::number(unpaid), AppColors::danger},
      {QStringLiteral("bloklangan: ") + QString::number(blocked), AppColors::ink},
  };
  std::vector<QWidget*> items;
  for (const auto& [label, colour] : entries) {
    auto* entry = new QWidget;
    auto* el = new QHBoxLayout(entry);
    el->setContentsMargins(0, 0, 0, 0);
    el->setSpacing(6);
    el->addWidget(new Dot(colour), 0, Qt::AlignVCenter);
    el->addWidget(new AppText(label, text(12, 700, colour, true)));
    items.push_back(entry);
  }
  auto* row = new WrapRow(std::move(items), 14, 6);
  row->setObjectName(QStringLiteral("legend"));
  return row;
}

// A text that keeps its one line: the row it sits in gives it its natural width.
AppText* wholeLine(const QString& s, const AppTextStyle& style) {
  auto* t = new AppText(s, style);
  QSizePolicy sp = t->sizePolicy();
  // With the Minimum policy the size hint is also the least width, so a layout does not squeeze
  // the text below its one line. The vertical policy is kept as it was.
  sp.setHorizontalPolicy(QSizePolicy::Minimum);
  t->setSizePolicy(sp);
  return t;
}

}  // namespace

// The switcher, the headline and both notices are made once here and handed to the list again by
// every relist, so they keep their identity while the table's rows are built anew. Closing a
// notice clears its text through setError or setSuccess, which relists.
PaymentsSection::PaymentsSection(QWidget* parent) : state::ConsumerWidget(parent) {
  setObjectName(QStringLiteral("PaymentsSection"));
  overdue_ = new OverdueChip(0);
  overdue_->hide();
  switcher_ = new PeriodSwitcher(overdue_);
  headline_ = new AppText(QString(), text(13, 600, AppColors::mutedText));
  headlineBox_ = desk::spaced(headline_, 12);
  errorBox_ = new NoticeBox(QString(), NoticeTone::danger, [this] { setError(std::nullopt); });
  successBox_ = new NoticeBox(QString(), NoticeTone::success, [this] { setSuccess(std::nullopt); });
  errorHolder_ = desk::spaced(errorBox_, 12);
  successHolder_ = desk::spaced(successBox_, 12);
  list_ = new LazyListView;
  Refreshable::Options ro;
  ro.providers = {RefreshProvider(paymentsPageProvider)};
  ro.child = list_;
  refresh_ = new Refreshable(ro, this);
  anchor_ = new desk::RowAnchor(list_);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(refresh_);
}

void PaymentsSection::build() {
  page_ = watch(paymentsPageProvider);
  // page_ is renewed before this test, so the actions work with the latest value even when the
  // list is left alone. listed_ remembers the result the list was last built from on a provider
  // change; an equal one would rebuild the rows for nothing.
  if (desk::sameResult(listed_, page_)) return;
  listed_ = page_;
  relist();
}

void PaymentsSection::setError(std::optional<QString> t) {
  error_ = std::move(t);
  relist();
}

void PaymentsSection::setSuccess(std::optional<QString> t) {
  success_ = std::move(t);
  relist();
}

// Rebuilds the list from the current state and may be called at any time, with or without a loaded
// page. The order matters: the focus is noted first, while the old rows still stand, then the
// items are set, and only then is the focus given back.
void PaymentsSection::relist() {
  // A row's button with the focus goes with the rows: the focus comes back to it, or to what stands in its place.
  const AppFocus::Mark held = isAncestorOf(QApplication::focusWidget()) ? AppFocus::current() : AppFocus::Mark();
  // Points into page_, so it holds only during this call. Whatever a row's builder needs later is
  // copied instead.
  const PaymentsPage* page = page_.valueOrNull();
  std::vector<LazyItem> items;
  overdue_->setVisible(page != nullptr);
  if (page) overdue_->setCount(page->unpaid);
  items.push_back(LazyItem::adopt(switcher_));
  // Every piece keeps its place in the list, shown or not (an empty item): a
  // notice coming or going leaves the table's rows and their measured heights
  // as they were, so the row acted on can be held under the pointer.
  if (page)
    headline_->setText(page->headline + QStringLiteral(" · ") + formatMoney(page->monthlyFee) + QStringLiteral(" so'm"));
  items.push_back(page ? LazyItem::adopt(headlineBox_) : LazyItem());
  if (error_) errorBox_->setText(*error_);
  items.push_back(error_ ? LazyItem::adopt(errorHolder_) : LazyItem());
  if (success_) successBox_->setText(QStringLiteral("Qabul qilindi ✓  ") + *success_);
  items.push_back(success_ ? LazyItem::adopt(successHolder_) : LazyItem());
  // A new notice above a row acted on far down is off screen: told where the user looks too.
  if (error_ && error_ != toldError_) desk::tellIfUnseen(list_, errorHolder_, *error_, AppColors::danger);
  else if (success_ && success_ != toldSuccess_)
    desk::tellIfUnseen(list_, successHolder_, successBox_->text(), AppColors::success);
  // Remembered so that later relists with the same notice do not tell it again. A cleared notice
  // clears this too: run empties both notices and relists before it starts, so the same error from
  // two attempts in a row is told twice.
  toldError_ = error_;
  toldSuccess_ = success_;
  QPointer<PaymentsSection> self(this);
  const auto retry = [self] {
    if (self) self->container().invalidate(paymentsPageProvider);
  };
  // The branches after this one dereference page, so they rely on this returning true whenever
  // page_ has no value to show.
  if (desk::pageStateItem(items, page_, retry, 320)) {
    // The page failed or is loading: its piece is in.
  } else if (page->items.isEmpty()) {
    items.push_back(LazyItem::widget([] { return StateView::empty(kPaymentsIcon, QStringLiteral("O'quvchi yo'q")); }));
  } else {
    // The builders below are stored in the items and can run after this call, when page_ may
    // already hold another month. They work on their own copies of the page and the rows.
    const PaymentsPage data = *page;
    const std::optional<QString> busy = busy_;
    auto header = LazyItem::widget([data] {
      auto* title = new QWidget;
      auto* tl = new QHBoxLayout(title);
      tl->setContentsMargins(0, 0, 0, 0);
      tl->setSpacing(8);
      AppTextStyle ts = text(16, 700, AppColors::ink);
      ts.family = AppFamily::sora;
      auto* name = wholeLine(QStringLiteral("O'quvchilar"), ts);
      name->setObjectName(QStringLiteral("tableTitle"));
      auto* count = wholeLine(QString::number(data.total) + QStringLiteral(" ta"), text(13, 700, AppColors::faintText, true));
      count->setObjectName(QStringLiteral("tableCount"));
      tl->addWidget(name);
      tl->addWidget(count, 0, Qt::AlignVCenter);
      tl->addStretch();
      auto* row = new HeaderRow(title, legend(data.paid, data.unpaid, data.blocked));
      row->setObjectName(QStringLiteral("tableHeader"));
      auto* pad = new QWidget;
      auto* pl = new QVBoxLayout(pad);
      pl->setContentsMargins(0, 0, 0, 10);
      pl->addWidget(row);
      return pad;
    });
    // The cells pushed for each row below follow this order, one for each column. A column added,
    // moved or removed here needs the same change there.
    std::vector<AppColumn> columns{
        {QStringLiteral("O'QUVCHI"), 4, Qt::AlignLeft, false, false},
        {data.period.monthTitle.toUpper(), 3, Qt::AlignLeft, false, false},
        {QStringLiteral("USUL"), 2, Qt::AlignLeft, false, false},
        {QStringLiteral("HOLAT"), 3, Qt::AlignLeft, false, false},
        {QStringLiteral("AMALLAR"), 5, Qt::AlignRight, true, false},
    };
    std::vector<AppDataRow> rows;
    for (const PaymentRow& r : data.items) {
      // Fixed at the moment of the relist: a change of busy_ reaches the buttons only through
      // another relist. Only the row whose studentId equals busy_ is marked, the others keep
      // working buttons.
      const bool rowBusy = busy && *busy == r.studentId;
      AppDataRow dr;
      dr.cells.push_back([r](const CellContext&) { return studentCell(r); });
      dr.cells.push_back([r](const CellContext&) {
        auto* t = new AppText(r.amountLabel, text(13.5, 800, r.isPaid ? AppColors::ink : AppColors::danger, true));
        t->setObjectName(QStringLiteral("amount:") + r.studentId);
        return t;
      });
      dr.cells.push_back([r](const CellContext&) { return new AppText(r.methodLabel, text(13.5, 600, AppColors::ink)); });
      dr.cells.push_back([r](const CellContext&) {
        auto* w = new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new PaymentStatusChip(r.statusKind, r.statusLabel));
        l->addStretch();
        return w;
      });
      dr.cells.push_back([self, r, rowBusy](const CellContext& ctx) -> QWidget* {
        // Turns a member function into a click handler with its own copy of the row. The guarded
        // pointer makes a click that arrives after the page is gone do nothing.
        auto start = [self, r](void (PaymentsSection::*action)(const PaymentRow&)) {
          return [self, r, action] {
            if (self) (self->*action)(r);
          };
        };
        AppButton* first = r.isPaid ? button(QStringLiteral("Tahrirlash"), start(&PaymentsSection::edit),
                                             AppButtonKind::soft, !ctx.inCard, ctx.inCard)
                                    : button(QStringLiteral("To'lov kiritish"), start(&PaymentsSection::receive),
                                             AppButtonKind::primary, !ctx.inCard, ctx.inCard);
        first->setBusy(rowBusy);
        AppButton* second = r.isBlocked ? button(QStringLiteral("Blokni ochish"), start(&PaymentsSection::toggleBlock),
                                                 AppButtonKind::ghost, !ctx.inCard, ctx.inCard)
                                        : button(QStringLiteral("Bloklash"), start(&PaymentsSection::toggleBlock),
                                                 AppButtonKind::accent, !ctx.inCard, ctx.inCard);
        // The first button carries the busy state for the row; the second only loses its handler,
        // so neither action can be started again from this row while one is running.
        if (rowBusy) second->setOnPressed({});
        // The rows' buttons read alike: each says whose row it acts on.
        first->setAccessibleDescription(r.fullName);
        second->setAccessibleDescription(r.fullName);
        auto* w = new QWidget;
        // The same name is given to the anchor by receive, edit and toggleBlock. If the prefix
        // changes here, it must change there, or the row acted on is no longer found.
        w->setObjectName(QStringLiteral("actions:") + r.studentId);
        QBoxLayout* l = ctx.inCard ? static_cast<QBoxLayout*>(new QVBoxLayout(w)) : new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(ctx.inCard ? 10 : 6);
        if (!ctx.inCard) l->addStretch();
        l->addWidget(first);
        l->addWidget(second);
        return w;
      });
      rows.push_back(std::move(dr));
    }
    auto table = std::make_shared<AppDataTable>(columns, rows, 980);
    items.push_back(LazyItem::fadeUp(
        LazyItem(std::make_shared<LazyColumn>(std::vector<LazyItem>{header, LazyItem(table)})), {}, 10));
  }
  desk::setListChildren(list_, std::move(items), nullptr);
  if (held.valid()) FocusHandover::restoreOnceBuilt(this, held);
}

// ---------------------------------------------------------------- actions

void PaymentsSection::receive(const PaymentRow& row) {
  const PaymentsPage* page = page_.valueOrNull();
  if (!page) return;
  anchor_->hold(QStringLiteral("actions:") + row.studentId);
  runDetached(receivePayment(row, *page), "payment receive");
}

void PaymentsSection::edit(const PaymentRow& row) {
  const PaymentsPage* page = page_.valueOrNull();
  // editPayment dereferences paymentId without a test of its own, so a row without one must stop
  // here.
  if (!page || !row.paymentId) return;
  anchor_->hold(QStringLiteral("actions:") + row.studentId);
  runDetached(editPayment(row, *page), "payment edit");
}

void PaymentsSection::toggleBlock(const PaymentRow& row) {
  anchor_->hold(QStringLiteral("actions:") + row.studentId);
  runDetached(blockOrUnblock(row), "block toggle");
}

// Runs one request for a row and returns whether it went through. The action is a coroutine lambda
// whose captures live in the closure, not in its own frame; holding it here by value and awaiting
// it to the end keeps them alive. onFailure may return true to say it has set its own notice, and
// then no error is shown.
QCoro::Task<bool> PaymentsSection::run(QString studentId, Action action,
                                       std::function<bool(const ActionFailure&)> onFailure) {
  QPointer<PaymentsSection> self(this);
  const state::KeptContainer kept = keepContainer();
  // The off call clears the row's mark and relists, and that relist also shows the notice set by
  // the action or by the catch block. As a local, the guard is gone before the caller resumes,
  // whichever way run ends.
  BusyGuard busy(this, [studentId](PaymentsSection* page, bool on) {
    if (on) {
      page->busy_ = studentId;
      return;
    }
    page->busy_.reset();
    page->relist();
  });
  // Cleared before the action starts, never after it, since the action may set success_ or error_
  // itself.
  error_.reset();
  success_.reset();
  relist();
  try {
    QCoro::Task<void> task = action();
    co_await std::move(task);
  } catch (...) {
    const ActionFailure f = actionFailure();
    // Stored, or perhaps stored: the table shows what the server now holds.
    if (f.mayBeDone()) invalidateChanged(kept);
    if (self && !(onFailure && onFailure(f))) self->error_ = f.text;
    co_return false;
  }
  // Reached as well when the action returned early because the page had gone: the kept container
  // still gets its data refetched.
  invalidateChanged(kept);
  co_return true;
}

// Asks for the sum, records the payment and, if the answer names a blocked student, offers the
// release. The whole sequence runs inside one run call, so the row stays busy during the release
// question and a single refetch at the end covers both changes.
QCoro::Task<void> PaymentsSection::receivePayment(PaymentRow row, PaymentsPage page) {
  QPointer<PaymentsSection> self(this);
  // The row's button that opened the dialog; the list is rebuilt under it while the payment and a release question
  // run, and the focus comes back to it (or to what stands in its place) once they are done.
  const AppFocus::Mark opener = AppFocus::current();
  auto dialog = showAppDialog<PaymentInput>(this, [this, row, page](AppModalCloser<PaymentInput> closer) {
    return paymentDialog(this, row, page, false, closer);
  });
  const std::optional<PaymentInput> input = co_await std::move(dialog);
  if (!self || !input) co_return;
  const std::shared_ptr<FinanceRepository> repo = container().read(financeRepositoryProvider);
  const PaymentInput in = *input;
  // Marks one student in one month. A doubt about one month therefore does not hold up a payment
  // for the same student in another.
  const QString unsureKey = row.studentId + u'|' + page.period.key;
  // What was sent, for a notice whose answer lost its payment.
  const QString sent = formatMoney(in.amount.isEmpty() ? page.monthlyFee : in.amount) + QStringLiteral(" so'm");
  auto action = [self, repo, row, page, in, unsureKey, sent]() -> QCoro::Task<void> {
    // After an attempt with an unknown outcome the month is fetched before anything is sent. Say
    // the first answer was lost: told stores the key, and the next attempt finds the student paid,
    // drops the key and returns without createPayment. If the student is not paid, the payment is
    // sent; if the lookup throws, nothing is sent.
    if (self && self->unsure_.contains(unsureKey)) {
      // The last one may have been recorded: it is not recorded twice.
      QCoro::Task<PaymentsPage> looking = repo->payments(page.period);
      const PaymentsPage now = co_await std::move(looking);
      const bool paid = std::any_of(now.items.begin(), now.items.end(),
                                    [&](const PaymentRow& r) { return r.studentId == row.studentId && r.isPaid; });
      if (paid) {
        if (!self) co_return;
        self->unsure_.remove(unsureKey);
        self->success_ = row.fullName + QStringLiteral(" — ") + sent + QStringLiteral(" · ") +
                         QStringLiteral("Saqlangan ekan — ro'yxatda bor, qayta yuborilmadi");
        co_return;
      }
    }
    NewPayment p;
    p.studentId = row.studentId;
    p.year = page.period.year;
    p.month = page.period.month;
    p.amount = in.amount;
    p.method = in.method;
    p.note = in.note;
    QCoro::Task<PaymentCreated> create = repo->createPayment(p);
    const PaymentCreated created = co_await std::move(create);
    if (!self) co_return;
    self->unsure_.remove(unsureKey);
    if (created.complete) {
      self->success_ = row.fullName + QStringLiteral(" — ") + created.periodTitle + QStringLiteral(" · ") +
                       formatMoney(created.amount) + QStringLiteral(" so'm · ") + created.methodLabel;
    } else {
      self->success_ = row.fullName + QStringLiteral(" — ") + sent + QStringLiteral(" · ") + kSavedIncompleteText;
    }
    // Shows the payment's notice now, as the release question below can stay open for long and run
    // relists only when the action has ended.
    self->relist();
    if (!created.releaseStudentId) co_return;
    const QString releaseId = *created.releaseStudentId;
    const QString prompt = created.releasePrompt.value_or(QString());
    PaymentsSection* host = self;
    auto ask = showAppDialog<bool>(host, [host, prompt](AppModalCloser<bool> closer) {
      return confirmDialog(host, QStringLiteral("Blokni ochasizmi?"), prompt, closer);
    });
    const std::optional<bool> yes = co_await std::move(ask);
    if (!self || !yes || !*yes) co_return;
    // Caught here and not left to run: there the failure would reach told, which could put the
    // recorded payment back among the unsure ones or report on it a second time.
    try {
      QCoro::Task<void> release = repo->unblock(releaseId);
      co_await std::move(release);
    } catch (...) {
      // The payment is recorded: its notice stays and the data still refetches.
      const QString text = failureText(std::current_exception());
      if (self) {
        self->error_ = text;
        self->relist();
      }
    }
  };
  // Sorts a failed attempt. An unknown outcome stores the key, so the next attempt looks before it
  // sends. An answered one counts as saved: the key is dropped, a success notice is set from what
  // was sent, and true keeps run from showing an error. Otherwise false lets run show its text.
  auto told = [self, row, unsureKey, sent](const ActionFailure& f) {
    if (!self) return false;
    if (f.unknown) self->unsure_.insert(unsureKey);
    if (!f.answered) return false;
    self->unsure_.remove(unsureKey);
    self->success_ = row.fullName + QStringLiteral(" — ") + sent + QStringLiteral(" · ") + kSavedIncompleteText;
    return true;
  };
  QCoro::Task<bool> ran = run(row.studentId, action, told);
  co_await std::move(ran);
  if (!self) co_return;
  // After the turn (a closing modal hands the focus back then) and while the reload rebuilds the rows.
  FocusHandover::restoreOnceBuilt(self, opener);
}

QCoro::Task<void> PaymentsSection::editPayment(PaymentRow row, PaymentsPage page) {
  QPointer<PaymentsSection> self(this);
  auto dialog = showAppDialog<PaymentInput>(this, [this, row, page](AppModalCloser<PaymentInput> closer) {
    return paymentDialog(this, row, page, true, closer);
  });
  const std::optional<PaymentInput> input = co_await std::move(dialog);
  if (!self || !input) co_return;
  const std::shared_ptr<FinanceRepository> repo = container().read(financeRepositoryProvider);
  const PaymentInput in = *input;
  const QString paymentId = *row.paymentId;
  // Only the sum and the method are sent. The notice is set inside the action, so the relist at
  // the end of run shows it.
  auto action = [self, repo, row, paymentId, in]() -> QCoro::Task<void> {
    QCoro::Task<void> update = repo->updatePayment(paymentId, in.amount, in.method);
    co_await std::move(update);
    if (self) self->success_ = row.fullName + QStringLiteral(" — to'lov yangilandi");
  };
  QCoro::Task<bool> ran = run(row.studentId, action);
  co_await std::move(ran);
}

// The direction comes from the row as it was drawn, not from a fresh look at the server. Blocking
// asks for a reason first, releasing asks for a plain confirmation.
QCoro::Task<void> PaymentsSection::blockOrUnblock(PaymentRow row) {
  QPointer<PaymentsSection> self(this);
  const std::shared_ptr<FinanceRepository> repo = container().read(financeRepositoryProvider);
  if (!row.isBlocked) {
    auto dialog = showAppDialog<QString>(this, [this, row](AppModalCloser<QString> closer) {
      return blockDialog(this, row.fullName, closer);
    });
    const std::optional<QString> reason = co_await std::move(dialog);
    if (!self || !reason) co_return;
    const QString why = *reason;
    auto action = [repo, row, why]() -> QCoro::Task<void> {
      QCoro::Task<void> block = repo->block(row.studentId, why);
      co_await std::move(block);
    };
    QCoro::Task<bool> ran = run(row.studentId, action);
    const bool ok = co_await std::move(ran);
    if (!ok) co_return;
    AppHaptics::heavyImpact();
    // run has already done its last relist by now, so the notice goes through setSuccess, which
    // relists again. Assigning success_ alone would leave it unseen until some later rebuild.
    if (self) self->setSuccess(row.fullName + QStringLiteral(" — bloklandi"));
    co_return;
  }
  auto ask = showAppDialog<bool>(this, [this, row](AppModalCloser<bool> closer) {
    return confirmDialog(this, QStringLiteral("Blokni ochish"), row.fullName, closer);
  });
  const std::optional<bool> yes = co_await std::move(ask);
  if (!self || !yes || !*yes) co_return;
  auto action = [repo, row]() -> QCoro::Task<void> {
    QCoro::Task<void> unblock = repo->unblock(row.studentId);
    co_await std::move(unblock);
  };
  QCoro::Task<bool> ran = run(row.studentId, action);
  const bool ok = co_await std::move(ran);
  // A failed release has its error set by run already, so there is nothing to add here unless it
  // went through and the page still exists.
  if (ok && self) self->setSuccess(row.fullName + QStringLiteral(" — blok ochildi"));
}
