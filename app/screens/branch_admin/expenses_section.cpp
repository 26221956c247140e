/*
 * Shows a month's expenses below a period switcher and a form for adding one, and opens dialogs to
 * edit or delete a row. build() watches the expenses page and the staff list: changed staff
 * remakes the form, a changed page result remakes the list in relist(). Adding goes through
 * CreateForm, to which submit() hands its send, find, clear and invalidate steps. Editing and
 * deleting run as detached coroutines that wait for a dialog, call the repository and then
 * invalidate the finance data, so new rows arrive through the provider. SALARY is the special
 * category: it requires an employee, and leaving it drops the chosen one.
 */
#include "screens/branch_admin/expenses_section.h"

#include <algorithm>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

#include "core/action_guard.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/app_clock.h"
#include "core/finance_providers.h"
#include "core/finance_repository.h"
#include "core/formatting.h"
#include "core/models/stats_models.h"
#include "core/offline_service.h"
#include "core/org_providers.h"
#include "core/user_role.h"
#include "screens/branch_admin/desk_parts.h"
#include "screens/branch_admin/period_switcher.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_responsive.h"
#include "widgets/app_button.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text.h"
#include "widgets/create_form.h"
#include "widgets/data_table.h"
#include "widgets/focus_ring.h"
#include "widgets/form_fields.h"
#include "widgets/lazy_list.h"
#include "widgets/money_widgets.h"
#include "widgets/motion.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"
#include "widgets/retire.h"

// The order here is the order of the pills in the form and in the edit dialog. The last entry
// doubles as the fallback of expenseCategory(), so a new category goes before it, and the size 5
// and the index 4 change along. The two colours are the chip's background and its text.
const ExpenseCategory kExpenseCategories[5] = {
    {"SALARY", "Oylik", 0xFFEFE6FD, 0xFF5B0EC7},   {"RENT", "Ijara", 0xFFFDEEDC, 0xFFD96D0A},
    {"EQUIPMENT", "Jihoz", 0xFFE8F2FE, 0xFF2E90FA}, {"UTILITY", "Kommunal", 0xFFE9F7F1, 0xFF1FA971},
    {"OTHER", "Boshqa", 0xFFF6F4FB, 0xFF7E779B},
};

// The result refers into the static table, so a caller may keep the reference, as CategoryChip
// does.
const ExpenseCategory& expenseCategory(const QString& code) {
  for (const ExpenseCategory& c : kExpenseCategories)
    if (code == QLatin1String(c.code)) return c;
  // An unknown code gets the look of "OTHER" instead of failing; the label shown beside it comes
  // from elsewhere.
  return kExpenseCategories[4];
}

// The share is taken as a percentage already: 12.5 becomes "12.50" before trimNumber() and is not
// multiplied by 100.
QString shareText(double share) { return trimNumber(QString::number(share, 'f', 2)) + QLatin1Char('%'); }

// Everyone but students can be paid. The order of the input is kept, which the element by element
// comparison in build() relies on.
QList<StaffUser> payableStaff(const QList<StaffUser>& staff) {
  QList<StaffUser> out;
  for (const StaffUser& s : staff)
    if (s.role != UserRole::student) out.push_back(s);
  return out;
}

namespace {

const QString kSalary = QStringLiteral("SALARY");
constexpr char16_t kReceiptIcon = 0xef6e;  // Material "receipt_long"

using desk::text;

// The value of an option is the category code, which the choice handlers get back as a string.
// Codes are read as Latin-1 and labels as UTF-8.
std::vector<ChoicePills::Option> categoryOptions() {
  std::vector<ChoicePills::Option> out;
  for (const ExpenseCategory& c : kExpenseCategories) out.push_back({QString::fromLatin1(c.code), QString::fromUtf8(c.label)});
  return out;
}

// The first item carries an invalid QVariant and means that nobody is chosen, so the handlers test
// isValid() before they take an id.
AppDropdown* makeEmployeeDropdown(const QList<StaffUser>& staff, const std::optional<QString>& chosen,
                              std::function<void(const QVariant&)> onChanged, bool enabled) {
  std::vector<AppDropdown::Item> items{{QVariant(), QStringLiteral("Xodimni tanlang")}};
  bool listed = false;
  for (const StaffUser& s : staff) {
    // The role stands beside the name, which also tells apart people with the same name in
    // different roles.
    items.push_back({s.id, s.fullName + QStringLiteral(" — ") + user_role::label(s.role)});
    if (chosen && *chosen == s.id) listed = true;
  }
  // An unlisted id shows as none; the owner keeps it until a choice.
  return new AppDropdown(items, listed ? QVariant(*chosen) : QVariant(), std::move(onChanged), enabled);
}

// A label above a field whose label text can change.
class FieldColumn : public QWidget {
 public:
  FieldColumn(const QString& label, bool required, QWidget* field) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(8);
    label_ = new FieldLabel(label, required);
    lay->addWidget(label_);
    lay->addWidget(field);
    field_ = field;
    label_->labels(field);
  }
  void setLabel(const QString& label) {
    label_->text()->setText(label);
    label_->labels(field_);
  }

 private:
  FieldLabel* label_;
  QWidget* field_;
};

// Sum, middle and date side by side from the scaled 720 (180, the rest,
// 300; 14 apart), else one under the other.
class ExpenseFieldRow : public QWidget {
 public:
  // setParent() hides a widget in Qt, so each one is shown again after the move. set() must come
  // before the first useful layout, because place() returns 0 until then.
  void set(QWidget* sum, QWidget* middle, QWidget* date) {
    for (QWidget* w : {sum, middle, date}) w->setParent(this), w->show();
    sum_ = sum, middle_ = middle, date_ = date;
    place(width(), true);
    updateGeometry();
  }
  bool wide() const { return width() >= scaledWidth(this, 720); }
  bool hasHeightForWidth() const override { return true; }
  // Measuring and placing share one routine so that they cannot disagree. The cast is harmless
  // here because with apply false place() moves nothing.
  int heightForWidth(int w) const override { return const_cast<ExpenseFieldRow*>(this)->place(w, false); }
  QSize sizeHint() const override { return {720, heightForWidth(720)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }
  // There is no QLayout here, so a child whose size changes is noticed through this event. The
  // children are placed again, and updateGeometry() passes the new height on to the parent.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::LayoutRequest) {
      place(width(), true);
      updateGeometry();
    }
    return QWidget::event(e);
  }

 private:
  static int h(QWidget* w, int width) { return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height(); }
  // Returns the height needed at this width and, with apply, also moves the children. The
  // threshold grows with the scale while the column widths stay fixed. At width 1000 and scale 1
  // the middle gets 1000 - 180 - 300 - 28 = 492: the sum covers 0 to 180, the middle 194 to 686,
  // the date starts at 700.
  int place(int width, bool apply) {
    if (!sum_) return 0;
    if (width >= scaledWidth(this, 720)) {
      // 28 is the two gaps of 14. The clamp keeps the middle from a negative width.
      const int mid = std::max(0, width - 180 - 300 - 28);
      const int height = std::max({h(sum_, 180), h(middle_, mid), h(date_, 300)});
      if (apply) {
        sum_->setGeometry(0, 0, 180, h(sum_, 180));
        middle_->setGeometry(194, 0, mid, h(middle_, mid));
        date_->setGeometry(width - 300, 0, 300, h(date_, 300));
      }
      return height;
    }
    // Stacked, each field takes the full width. Heights of 70, 70 and 90 give tops of 0, 84 and
    // 168; y ends at 272, and the return takes off the last gap, which leaves 258.
    int y = 0;
    for (QWidget* w : {sum_, middle_, date_}) {
      const int hh = h(w, width);
      if (apply) w->setGeometry(0, y, width, hh);
      y += hh + 14;
    }
    return y - 14;
  }
  QWidget* sum_ = nullptr;
  QWidget* middle_ = nullptr;
  QWidget* date_ = nullptr;
};

// A rounded label in the colours of its category. The code picks the colours alone; the text is
// the label passed in, so an unknown code still shows its own name.
class CategoryChip : public QWidget {
 public:
  CategoryChip(const QString& code, const QString& label) : cat_(expenseCategory(code)), label_(label) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
  }
  QSize sizeHint() const override {
    const double s = AppContext::of(this).textScale;
    // Rounded up so that a fraction of a pixel does not cut the text. At scale 1 the height is
    // 13.2, taken up to 14, plus 8, so 22; the padding does not grow with the scale.
    return {int(std::ceil(AppText::measure(label_, style(), s))) + 21, int(std::ceil(11 * 1.2 * s)) + 8};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(cat_.background));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setPen(QColor::fromRgba(cat_.foreground));
    p.setFont(AppFonts::font(style(), AppContext::of(this).textScale));
    AppTextPaint::drawIn(p, rect(), Qt::AlignCenter, label_);
  }

 private:
  // Used for measuring and for the font, so that both agree; the colour in it does not reach the
  // chip, since paintEvent() sets the pen from the category.
  static AppTextStyle style() { return text(11, 800, AppColors::ink); }
  const ExpenseCategory& cat_;
  QString label_;
};

// A free coroutine with parameters by value: its frame holds the repository and the expense, so it
// does not depend on the section still being there. The success text is made beforehand and comes
// back once the server has accepted the expense.
QCoro::Task<QString> sendExpense(std::shared_ptr<FinanceRepository> repo, NewExpense e, QString done) {
  co_await repo->createExpense(std::move(e));
  co_return done;
}

// The month of this expense already holds one of the same category, sum, day and note.
QCoro::Task<bool> expenseExists(std::shared_ptr<FinanceRepository> repo, NewExpense e) {
  // spentAt is the ISO date written by submit(); its year and month pick the period to fetch.
  const QDate day = QDate::fromString(e.spentAt, Qt::ISODate);
  const ExpensesPage page = co_await repo->expenses(FinancePeriod::of(day.year(), day.month()));
  const double sum = e.amount.toDouble();
  co_return std::any_of(page.items.begin(), page.items.end(), [&](const ExpenseRow& r) {
    // Sums are compared as numbers, so "500" and "500.00" match. qFuzzyCompare() is of no use when
    // one side is zero, hence 1.0 is added to both. A missing day or note counts as an empty
    // string, and the employee must match too, so equal salaries of two people are not taken for
    // one.
    return r.category == e.category && qFuzzyCompare(1.0 + r.amount.toDouble(), 1.0 + sum) &&
           r.spentOn.value_or(QString()) == e.spentAt && r.note.value_or(QString()) == e.note &&
           r.employeeId == e.employeeId;
  });
}

// The stretch takes up the rest of the cell, so the widget keeps its own width at the left instead
// of being spread or centred.
QWidget* leftAligned(QWidget* w) {
  auto* holder = new QWidget;
  auto* l = new QHBoxLayout(holder);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(w);
  l->addStretch();
  return holder;
}

// Pills of the categories used this month, wrapping 10 apart, 6 between lines.
class Breakdown : public QWidget {
 public:
  explicit Breakdown(const QList<ExpenseCategoryInfo>& categories) {
    for (const ExpenseCategoryInfo& c : categories) {
      // Unused categories get no pill. relist() builds a Breakdown when at least one category has
      // a count above zero.
      if (c.count <= 0) continue;
      auto* pill = new Pill(c);
      pill->setParent(this);
      pills_.push_back(pill);
    }
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
  }
  int count() const { return int(pills_.size()); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return place(w, false); }
  QSize sizeHint() const override { return {600, heightForWidth(600)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }

 private:
  class Pill : public QWidget {
   public:
    explicit Pill(const ExpenseCategoryInfo& c) {
      auto* l = new QHBoxLayout(this);
      l->setContentsMargins(8, 6, 12, 6);
      l->setSpacing(8);
      l->addWidget(new CategoryChip(c.key, c.label));
      l->addWidget(new AppText(formatMoney(c.total) + QStringLiteral(" so'm · ") + shareText(c.share),
                               text(12.5, 700, AppColors::ink, true)));
    }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(QColor::fromRgba(AppColors::line), 1));
      p.setBrush(QColor::fromRgba(AppColors::white));
      const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
      p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
  };
  // Lays the pills out in lines and returns the total height; with apply false it measures only.
  // Three pills of 140 by 34 in a width of 300: the second ends at 150 + 140 = 290 and fits, the
  // third would end at 440 and wraps to y = 34 + 6 = 40, so the height is 74.
  int place(int width, bool apply) const {
    int x = 0, y = 0, rowH = 0;
    for (QWidget* p : pills_) {
      const QSize s = p->sizeHint();
      // A pill wider than the whole row is narrowed to it, down to 1 pixel at the least.
      const int w = std::min(s.width(), std::max(1, width));
      // The test of x keeps the first pill of a line where it is, so a pill as wide as the row
      // does not leave an empty line above it.
      if (x > 0 && x + w > width) {
        x = 0;
        y += rowH + 6;
        rowH = 0;
      }
      if (apply) p->setGeometry(x, y, w, s.height());
      x += w + 10;
      rowH = std::max(rowH, s.height());
    }
    return pills_.empty() ? 0 : y + rowH;
  }
  std::vector<QWidget*> pills_;
};

// The 48 by 48 icon button of a row, on a light tint, with its tooltip.
FocusRing* iconAction(char16_t icon, const QString& tooltip, std::function<void()> onTap, QRgb colour) {
  class Face : public QWidget {
   public:
    Face(char16_t icon, QRgb colour) : icon_(icon), colour_(colour) { setFixedSize(48, 48); }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(AppColors::page));
      p.drawRoundedRect(QRectF(rect()), 12, 12);
      p.setFont(AppIcons::font(20));
      p.setPen(QColor::fromRgba(colour_));
      AppTextPaint::drawIn(p, rect(), Qt::AlignCenter, QString(QChar(icon_)));
    }

   private:
    char16_t icon_;
    QRgb colour_;
  };
  auto* face = new Face(icon, colour);
  face->setToolTip(tooltip);
  auto* ring = new FocusRing(new PressScale(face, onTap, 0.96));
  ring->setBorderRadius(12);
  ring->setOnActivate(onTap);
  ring->setSemanticLabel(tooltip);
  ring->setToolTip(tooltip);
  // The name is the same in every row; the holder named "actions:" plus the id tells the rows
  // apart.
  ring->setObjectName(tooltip);
  return ring;
}

// Builds the edit dialog; its answer leaves through the closer alone. Saving closes with an
// ExpenseEdit, cancelling dismisses without a value. The handlers share the chosen category and
// employee through a shared_ptr and hold the widgets by QPointer, because a handler can outlive
// the widgets it was made for.
QWidget* editDialog(QWidget* context, const ExpenseRow& row, const QList<StaffUser>& staff,
                    AppModalCloser<ExpenseEdit> closer) {
  struct State {
    QString category;
    std::optional<QString> employeeId;
  };
  // The state starts from the row, so saving without a touch sends back the category and employee
  // it had.
  auto st = std::make_shared<State>(State{row.category, row.employeeId});
  auto* body = new QWidget;
  auto* lay = new QVBoxLayout(body);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(14);
  auto* amount = desk::inputField(QStringLiteral("8 000 000"), AppKeyboard::number, std::nullopt);
  amount->setObjectName(QStringLiteral("amount"));
  amount->setText(sumInputText(row.amount));
  auto* note = desk::inputField(QStringLiteral("Bino ijarasi — avgust"), AppKeyboard::text, 200);
  note->setObjectName(QStringLiteral("note"));
  note->setText(row.note.value_or(QString()));
  auto* noteBox = new LabeledField(QStringLiteral("IZOH"), note);
  auto* employeeBox = new QWidget;
  auto* el = new QVBoxLayout(employeeBox);
  el->setContentsMargins(0, 0, 0, 0);
  AppDropdown* employee = makeEmployeeDropdown(staff, st->employeeId,
                                               [st](const QVariant& v) {
                                                 st->employeeId = v.isValid() ? std::optional<QString>(v.toString())
                                                                              : std::nullopt;
                                               },
                                               true);
  employee->setObjectName(QStringLiteral("employee"));
  el->addWidget(new LabeledField(QStringLiteral("KIMGA (XODIM)"), employee, true));
  auto* error = new NoticeBox(QString(), NoticeTone::danger);
  error->hide();
  QPointer<QWidget> noteP(noteBox), employeeP(employeeBox);
  QPointer<AppDropdown> employeeDropdownP(employee);
  // Exactly one of the two boxes is visible: the employee for a salary, the note for the rest.
  auto follow = [st, noteP, employeeP] {
    if (!noteP || !employeeP) return;
    const bool salary = st->category == kSalary;
    employeeP->setVisible(salary);
    noteP->setVisible(!salary);
  };
  auto* pills = new ChoiceSlot(categoryOptions(), row.category, [st, follow, employeeDropdownP](const QVariant& v) {
    st->category = v.toString();
    if (st->category != kSalary) {
      st->employeeId.reset();
      // What is shown follows what is chosen: back on SALARY nobody is.
      if (employeeDropdownP) employeeDropdownP->setValue(QVariant());
    }
    follow();
  });
  pills->setObjectName(QStringLiteral("category"));
  lay->addWidget(pills);
  lay->addWidget(new LabeledField(QStringLiteral("SUMMA (SO'M)"), amount, true));
  lay->addWidget(employeeBox);
  lay->addWidget(noteBox);
  lay->addWidget(error);
  // Sets the boxes for the row's own category; the pills' handler runs on a later choice, so
  // without this call both boxes would show at first.
  follow();
  QPointer<AppTextField> amountP(amount), noteFieldP(note);
  QPointer<NoticeBox> errorP(error);
  auto refuse = [errorP](const QString& why) {
    errorP->setText(why);
    errorP->show();
    // The dialog scrolls when its body is taller than the window; once the
    // notice is laid out, bring it into view.
    QTimer::singleShot(0, errorP, [errorP] {
      // Goes up to the nearest scroll area and stops there; with none around, nothing scrolls. The
      // notice is the timer's context object, so a dialog closed in the meantime cancels this.
      for (QWidget* w = errorP->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
          area->ensureWidgetVisible(errorP);
          break;
        }
    });
  };
  // Checks the sum first, then the employee, and stops at the first fault with the dialog still
  // open, so what was typed is kept. A second press after closing ends at the isOpen() test.
  auto save = [closer, st, amountP, noteFieldP, errorP, refuse] {
    if (!closer.isOpen() || !amountP || !noteFieldP || !errorP) return;
    if (const std::optional<QString> bad = sumError(amountP->text())) {
      refuse(*bad);
      return;
    }
    const bool salary = st->category == kSalary;
    if (salary && (!st->employeeId || st->employeeId->isEmpty())) {
      refuse(QStringLiteral("Xodim tanlanmagan"));
      return;
    }
    ExpenseEdit out;
    out.category = st->category;
    out.amount = cleanSum(amountP->text());
    // One of the two is set and the other stays empty. edit() reads a missing note as "keep the
    // row's note", while an empty note from the field does erase the old one.
    if (salary) out.employeeId = st->employeeId;
    else out.note = noteFieldP->text().trimmed();
    closer.close(out);
  };
  const bool compact = appModalContextIsCompact(context);
  auto* cancel =
      desk::button(QStringLiteral("Bekor qilish"), [closer] { closer.dismiss(); }, AppButtonKind::ghost, false, compact);
  auto* ok = desk::button(QStringLiteral("Saqlash"), save, AppButtonKind::primary, false, compact);
  return new AppDialogShell(QStringLiteral("Chiqimni tahrirlash"), row.categoryLabel + QStringLiteral(" · ") + row.dateLabel,
                            body, {cancel, ok}, 460);
}

// Asks before deleting and names the row by category, sum and date. Cancelling answers false and
// not an empty result; remove() treats both as no.
QWidget* deleteDialog(QWidget* context, const ExpenseRow& row, AppModalCloser<bool> closer) {
  const bool compact = appModalContextIsCompact(context);
  auto* cancel = desk::button(QStringLiteral("Bekor qilish"), [closer] { closer.close(false); },
                              AppButtonKind::ghost, false, compact);
  auto* ok = desk::button(QStringLiteral("O'chirish"), [closer] { closer.close(true); }, AppButtonKind::accent, false,
                          compact);
  return new AppDialogShell(QStringLiteral("Chiqimni o'chirish"),
                            row.categoryLabel + QStringLiteral(" · ") + moneySom(row.amount) + QStringLiteral(" · ") +
                                row.dateLabel,
                            new AppText(QStringLiteral("O'chirilsinmi?"), text(14, 600, AppColors::ink)), {cancel, ok},
                            460);
}

// The month's total beside the switcher: its two lines go to the start in a
// compact window and to the end otherwise, again whenever the window changes.
class TotalBadge : public QWidget {
 public:
  // Reaches the two lines as direct children of the badge, so a text wrapped in another widget
  // would be passed over. relist() calls it too, since the badge may not have had a context event
  // by then.
  void align() {
    const Qt::Alignment a = (AppContext::of(this).isCompact() ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop;
    for (AppText* t : findChildren<AppText*>(Qt::FindDirectChildrenOnly)) t->setAlignment(a);
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == AppContext::eventType()) align();
    return QWidget::event(e);
  }
};

}  // namespace

// ---------------------------------------------------------------- section

ExpensesSection::ExpensesSection(QWidget* parent) : state::ConsumerWidget(parent), day_(tashkentToday().date()) {
  setObjectName(QStringLiteral("ExpensesSection"));
  totalBadge_ = new TotalBadge;
  auto* bl = new QVBoxLayout(totalBadge_);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->setSpacing(2);
  totalLabel_ = new AppText(QString(), text(11.5, 700, AppColors::faintText));
  AppTextStyle sum = text(20, 800, AppColors::danger, true);
  sum.family = AppFamily::sora;
  totalSum_ = new AppText(QString(), sum);
  totalLabel_->setObjectName(QStringLiteral("totalLabel"));
  totalSum_->setObjectName(QStringLiteral("totalSum"));
  bl->addWidget(totalLabel_);
  bl->addWidget(totalSum_);
  // Hidden until relist() has a page whose total it can show.
  totalBadge_->hide();
  switcher_ = new PeriodSwitcher(totalBadge_);

  amount_ = desk::inputField(QStringLiteral("8 000 000"), AppKeyboard::number, std::nullopt);
  amount_->setObjectName(QStringLiteral("amount"));
  // Enter in the sum field takes the same path as the button, so submit() itself must refuse a
  // second call while busy.
  connect(amount_, &AppInput::submitted, this, [this] { submit(); });
  note_ = desk::inputField(QStringLiteral("Bino ijarasi — avgust"), AppKeyboard::text, 200);
  note_->setObjectName(QStringLiteral("note"));
  date_ = new CalendarDateField(day_, [this](const QDate& d) { day_ = d; }, true, 3);

  // An empty frame for now: CreateForm gets it as its fields, and rebuildForm() fills it at the
  // end of this constructor and again later.
  formBody_ = new QWidget;
  new QVBoxLayout(formBody_);
  formBody_->layout()->setContentsMargins(0, 0, 0, 0);
  formBody_->layout()->setSpacing(14);
  CreateForm::Options fo;
  fo.eyebrow = QStringLiteral("YANGI CHIQIM KIRITISH");
  fo.fields = formBody_;
  fo.fieldsGap = 14;
  fo.buttonLabel = QStringLiteral("Qo'shish");
  fo.buttonIcon = AppIcons::add;
  fo.onSubmit = [this] { submit(); };
  // Locks the choices while a request runs, so the form cannot change shape under the expense
  // being sent.
  fo.onBusy = [this](bool busy) { setControlsEnabled(!busy); };
  form_ = new CreateForm(fo);

  list_ = new LazyListView;
  Refreshable::Options ro;
  // A refresh reloads the staff too, so a new employee appears in the dropdown without reopening
  // the section.
  ro.providers = {RefreshProvider(expensesPageProvider), RefreshProvider(staffListProvider)};
  ro.child = list_;
  refresh_ = new Refreshable(ro, this);
  anchor_ = new desk::RowAnchor(list_);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(refresh_);
  // Comes last because it uses the typed fields, the date and formBody_ made above.
  rebuildForm();
}

void ExpensesSection::build() {
  page_ = watch(expensesPageProvider);
  const state::AsyncValue<Paged<StaffUser>> staff = watch(staffListProvider);
  // While the staff has no value, loading or failed, the list is empty and the dropdown offers
  // just its "nobody" item.
  const QList<StaffUser> payable = staff.valueOrNull() ? payableStaff(staff.valueOrNull()->items) : QList<StaffUser>();
  // Compares what the dropdown shows: id, name and role. Other changes of a person do not remake
  // the form, which would replace controls in use. The sizes are compared first because
  // std::equal() with three iterators would read past the end of a shorter staff_.
  const bool staffChanged = payable.size() != staff_.size() ||
                            !std::equal(payable.begin(), payable.end(), staff_.begin(), [](const StaffUser& a, const StaffUser& b) {
                              return a.id == b.id && a.fullName == b.fullName && a.role == b.role;
                            });
  // Stored before rebuildForm(), which fills the dropdown from staff_.
  staff_ = payable;
  if (staffChanged || isFirstBuild()) rebuildForm();
  // The form part is done by now; an unchanged result leaves the list as it stands, with its rows
  // and their widgets.
  if (desk::sameResult(listed_, page_)) return;
  listed_ = page_;
  relist();
}

// Lays the form out for the current category. It runs from the constructor, on changed staff and
// from setCategory(), and reads category_, employeeId_ and staff_, so these must be set before the
// call.
void ExpensesSection::rebuildForm() {
  // The typed fields live on; only the parts around them are made again.
  // They wait under the form, never parentless: a choice in one of them may
  // be what is being handled.
  for (QWidget* keep : std::initializer_list<QWidget*>{amount_, note_, date_}) keep->setParent(formBody_);
  QLayout* lay = formBody_->layout();
  // The old columns go after the typed fields have been moved out of them; a parent takes its
  // children along, and the typed text would be lost.
  AppRetire::clear(lay);
  const bool salary = category_ == kSalary;
  // Asked anew here because changed staff can remake the form during a request, and the new
  // controls must then start locked.
  const bool on = !busy();
  categories_ = new ChoiceSlot(categoryOptions(), category_, [this](const QVariant& v) { setCategory(v.toString()); },
                               on);
  categories_->setObjectName(QStringLiteral("category"));
  lay->addWidget(categories_);

  amount_->setEnabledField(on);
  note_->setEnabledField(on);
  auto* sumBox = new FieldColumn(QStringLiteral("SUMMA (SO'M)"), true, amount_);
  QWidget* middle;
  if (salary) {
    employee_ = makeEmployeeDropdown(staff_, employeeId_,
                                 [this](const QVariant& v) {
                                   setEmployee(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
                                 },
                                 on);
    middle = new FieldColumn(QStringLiteral("KIMGA (XODIM)"), true, employee_);
  } else {
    // Null marks that no dropdown is shown: the old one was cleared with its column, and
    // setControlsEnabled() and the clearing after a success test for it.
    employee_ = nullptr;
    note_->setHint(QStringLiteral("Bino ijarasi — avgust"));
    middle = new FieldColumn(QStringLiteral("IZOH"), false, note_);
  }
  auto* dateHolder = new QWidget;
  auto* dl = new QVBoxLayout(dateHolder);
  dl->setContentsMargins(0, 0, 0, 0);
  dl->setSpacing(8);
  auto* dateLabel = new FieldLabel(QStringLiteral("SANA"));
  dl->addWidget(dateLabel);
  dateLabel->labels(date_);
  date_->setEnabled(on);
  dl->addWidget(date_);
  auto* row = new ExpenseFieldRow;
  row->set(sumBox, middle, dateHolder);
  lay->addWidget(row);
  // For a salary the employee takes the middle place, so the note moves to a line of its own below
  // and its hint changes to suit.
  if (salary) {
    note_->setHint(QStringLiteral("Masalan: avgust oyligi"));
    lay->addWidget(new FieldColumn(QStringLiteral("QO'SHIMCHA IZOH"), false, note_));
  }
}

void ExpensesSection::setControlsEnabled(bool on) {
  // categories_ points to the slot of the latest rebuildForm(), so the pointer is good on each
  // call after the constructor's own.
  categories_->setPillsEnabled(on);
  if (employee_) employee_->setEnabled(on);
  date_->setEnabled(on);
}

AppButton* ExpensesSection::addButton() const { return form_->submitButton(); }
bool ExpensesSection::busy() const { return form_ && form_->busy(); }
std::optional<QString> ExpensesSection::errorText() const { return form_->errorText(); }
std::optional<QString> ExpensesSection::successText() const { return form_->successText(); }

// Puts the whole list together: switcher, form, then either a page state or the month's breakdown
// and table. page points into page_, which must not be replaced while this runs.
void ExpensesSection::relist() {
  const ExpensesPage* page = page_.valueOrNull();
  totalBadge_->setVisible(page != nullptr);
  if (page) {
    totalLabel_->setText(page->totalLabel);
    totalSum_->setText(moneySom(page->total));
    static_cast<TotalBadge*>(totalBadge_)->align();
  }
  std::vector<LazyItem> items;
  // The switcher and the form are lasting widgets, adopted again on each relist, so typed text
  // survives. The parts below are made fresh from the data.
  items.push_back(LazyItem::adopt(switcher_));
  items.push_back(LazyItem::fadeUp(LazyItem::adopt(form_), {}, 10));
  // Retry and the row buttons sit in list items and can be pressed late, so they test a QPointer
  // instead of holding a bare this.
  QPointer<ExpensesSection> self(this);
  const auto retry = [self] {
    if (self) self->container().invalidate(expensesPageProvider);
  };
  // A false answer is taken to mean that page_ has a value: the next line reads *page without a
  // test.
  if (!desk::pageStateItem(items, page_, retry, 280)) {
    // A copy, because the item builders run later, when page_ may already hold another month.
    const ExpensesPage data = *page;
    std::vector<LazyItem> parts;
    const bool used = std::any_of(data.categories.begin(), data.categories.end(),
                                  [](const ExpenseCategoryInfo& c) { return c.count > 0; });
    // Left out when no category was used, since an empty Breakdown would still add its 14 pixels
    // of margin.
    if (used) parts.push_back(LazyItem::widget([data]() -> QWidget* {
      auto* b = new Breakdown(data.categories);
      auto* pad = new QWidget;
      auto* l = new QVBoxLayout(pad);
      l->setContentsMargins(0, 0, 0, 14);
      l->addWidget(b);
      return pad;
    }));
    if (data.items.isEmpty()) {
      parts.push_back(LazyItem::widget([] { return StateView::empty(kReceiptIcon, QStringLiteral("Chiqim yozilmagan")); }));
    } else {
      // The cells of a row are pushed below in the order of these columns; a new column needs its
      // cell at the same position.
      std::vector<AppColumn> columns{
          {QStringLiteral("KATEGORIYA"), 2, Qt::AlignLeft, false, false},
          {QStringLiteral("IZOH / KIMGA"), 4, Qt::AlignLeft, false, true},
          {QStringLiteral("SANA"), 2, Qt::AlignLeft, false, false},
          {QStringLiteral("SUMMA"), 2, Qt::AlignRight, false, false},
          {QString(), 2, Qt::AlignRight, true, false},
      };
      std::vector<AppDataRow> rows;
      for (const ExpenseRow& r : data.items) {
        AppDataRow dr;
        // Each cell builder holds its own copy of the row, as it is called when the cell is made
        // and not here.
        dr.cells.push_back([r](const CellContext&) { return leftAligned(new CategoryChip(r.category, r.categoryLabel)); });
        dr.cells.push_back([r](const CellContext&) {
          auto* t = new AppText(r.noteLabel, text(13.5, 700, AppColors::ink));
          t->setMaxLines(3);
          return t;
        });
        dr.cells.push_back([r](const CellContext&) { return new AppText(r.dateLabel, text(13, 600, AppColors::mutedText)); });
        dr.cells.push_back([r](const CellContext&) {
          auto* t = new AppText(formatMoney(r.amount) + QStringLiteral(" so'm"), text(13.5, 800, AppColors::ink, true));
          t->setAlignment(Qt::AlignRight | Qt::AlignTop);
          return t;
        });
        dr.cells.push_back([self, r](const CellContext&) -> QWidget* {
          auto* w = new QWidget;
          // editExpense() and deleteExpense() give this same name to anchor_ to find the row, so
          // the prefix must change in all three places.
          w->setObjectName(QStringLiteral("actions:") + r.id);
          auto* l = new QHBoxLayout(w);
          l->setContentsMargins(0, 0, 0, 0);
          l->setSpacing(0);  // the rings' margins keep the faces apart
          l->addStretch();
          // Each says which row it acts on.
          const QString which = r.categoryLabel + QStringLiteral(", ") + r.noteLabel + QStringLiteral(", ") +
                                r.dateLabel + QStringLiteral(", ") + formatMoney(r.amount) + QStringLiteral(" so'm");
          auto* edit = iconAction(AppIcons::edit, QStringLiteral("Tahrirlash"), [self, r] {
            if (self) self->editExpense(r);
          }, AppColors::mutedText);
          edit->setAccessibleDescription(which);
          l->addWidget(edit);
          auto* drop = iconAction(AppIcons::delete_, QStringLiteral("O'chirish"), [self, r] {
            if (self) self->deleteExpense(r);
          }, AppColors::danger);
          drop->setAccessibleDescription(which);
          l->addWidget(drop);
          return w;
        });
        rows.push_back(std::move(dr));
      }
      parts.push_back(LazyItem(std::make_shared<AppDataTable>(columns, rows, 760)));
    }
    // Put in front at the end, so the gap under the form is there for the empty state as well as
    // for the breakdown or the table.
    parts.insert(parts.begin(), LazyItem::widget([] {
      auto* gap = new QWidget;
      gap->setFixedHeight(14);
      return gap;
    }));
    items.push_back(LazyItem::fadeUp(LazyItem(std::make_shared<LazyColumn>(parts)), FadeUp::stagger(1), 8));
  }
  desk::setListChildren(list_, std::move(items), nullptr);
}

// The form's notices stand above the table: a row's action far down is told
// where the user looks too, and the row keeps its place (anchor_).
void ExpensesSection::setError(std::optional<QString> t) {
  // The text is read here before the next line moves it away. An empty optional tells nothing and
  // just clears the notice.
  if (t) desk::tellIfUnseen(list_, form_->notices()->errorBox(), *t, AppColors::danger);
  form_->setError(std::move(t));
}

void ExpensesSection::setSuccess(std::optional<QString> t) {
  // Points at the success box, which is a different widget from the error box and may be out of
  // view on its own.
  if (t) desk::tellIfUnseen(list_, form_->notices()->createdBox(), *t, AppColors::success);
  form_->setSuccess(std::move(t));
}

void ExpensesSection::setCategory(const QString& code) {
  // Choosing the current category again does nothing, which spares a rebuild and keeps the chosen
  // employee.
  if (busy() || code == category_) return;
  category_ = code;
  // Dropped on leaving SALARY, so coming back starts with nobody and submit() asks for a choice
  // again.
  if (code != kSalary) employeeId_.reset();
  rebuildForm();
}

// No rebuild is needed: the dropdown already shows the choice that led here.
void ExpensesSection::setEmployee(const std::optional<QString>& id) { employeeId_ = id; }

// ---------------------------------------------------------------- actions

void ExpensesSection::submit() {
  // The button is not the sole way in, as Enter in the sum field calls this too.
  if (busy()) return;
  if (const std::optional<QString> bad = sumError(amount_->text())) {
    setError(*bad);  // the notice says why; nothing is sent
    return;
  }
  // The dropdown gives no id for its first item, so testing for a missing one is enough.
  if (category_ == kSalary && !employeeId_) {
    setError(QStringLiteral("Xodim tanlanmagan"));
    return;
  }
  const QString amount = cleanSum(amount_->text());
  NewExpense e;
  e.category = category_;
  e.amount = amount;
  // A new salary carries both the employee and the note; in the edit dialog the note of a salary
  // cannot be changed.
  if (category_ == kSalary) e.employeeId = employeeId_;
  e.note = note_->text().trimmed();
  e.spentAt = toCalendarString(day_);
  // What the success text ends with: the employee's name for a salary, the note otherwise. If the
  // employee has left staff_ meanwhile, the name stays empty and the text stops after the sum.
  QString counterpart = e.note;
  if (e.employeeId) {
    counterpart.clear();
    for (const StaffUser& s : staff_)
      if (s.id == *e.employeeId) counterpart = s.fullName;
  }
  QString done = QStringLiteral("Qo'shildi ✓  ") + formatMoney(amount) + QStringLiteral(" so'm");
  if (!counterpart.isEmpty()) done += QStringLiteral(" · ") + counterpart;
  CreateForm::Create c;
  // send and find each hold the repository and a copy of the expense, so typing on or leaving the
  // page does not change what is sent or looked for.
  c.send = [repo = container().read(financeRepositoryProvider), e, done] { return sendExpense(repo, e, done); };
  c.find = [repo = container().read(financeRepositoryProvider), e] { return expenseExists(repo, e); };
  // The category and the date stay.
  c.clear = [this] {
    amount_->setText(QString());
    note_->setText(QString());
    // Cleared together with the dropdown: the next salary then needs a new choice and cannot go to
    // the previous person by oversight.
    employeeId_.reset();
    if (employee_) employee_->setValue(QVariant());
  };
  // Saved money shows everywhere, also when this page has gone meanwhile.
  c.invalidate = [](state::Container& c) { invalidateFinance(c); };
  form_->submit(std::move(c));
}

void ExpensesSection::editExpense(const ExpenseRow& row) {
  // Taken before the dialog opens: the notices set later stand above the table and would push the
  // row away.
  anchor_->hold(QStringLiteral("actions:") + row.id);
  // Returns at once; the rest goes on in the coroutine, which has its own copy of the row.
  runDetached(edit(row), "expense edit");
}

void ExpensesSection::deleteExpense(const ExpenseRow& row) {
  anchor_->hold(QStringLiteral("actions:") + row.id);
  runDetached(remove(row), "expense delete");
}

// The row comes by value because the list may be remade, and the caller's row with it, while the
// dialog is open. Everything after a co_await must count on the section being gone.
QCoro::Task<void> ExpensesSection::edit(ExpenseRow row) {
  QPointer<ExpensesSection> self(this);
  // The dialog works on the staff of the moment it opens; a later change of staff_ does not reach
  // it.
  const QList<StaffUser> staff = staff_;
  auto dialog = showAppDialog<ExpenseEdit>(this, [this, row, staff](AppModalCloser<ExpenseEdit> closer) {
    return editDialog(this, row, staff, closer);
  });
  const std::optional<ExpenseEdit> result = co_await std::move(dialog);
  // self is tested first, since nothing of this object may be used once it is gone. No result
  // means that the dialog was dismissed.
  if (!self || !result) co_return;
  // Taken while the section still exists, so the other pages are refreshed after the request even
  // if this one has closed by then.
  const state::KeptContainer kept = keepContainer();
  const std::shared_ptr<FinanceRepository> repo = container().read(financeRepositoryProvider);
  ExpenseChange change;
  change.category = result->category;
  change.amount = result->amount;
  // No employee goes out as an empty string, so a row that was a salary sends an explicit blank
  // and not a missing value.
  change.employeeId = result->employeeId.value_or(QString());
  // A salary has no note field in the dialog: its note goes back as it was.
  change.note = result->note ? *result->note : row.note.value_or(QString());
  // The last outcome goes, so what shows next is this one's.
  setError(std::nullopt);
  setSuccess(std::nullopt);
  try {
    QCoro::Task<void> call = repo->updateExpense(row.id, change);
    co_await std::move(call);
  } catch (...) {
    // Takes no argument and reads the exception being handled, so it has to be called inside the
    // catch block.
    const ActionFailure f = actionFailure();
    // A failure does not prove that nothing was saved. When the change may have gone through, the
    // data is fetched again although an error is shown.
    if (f.mayBeDone()) invalidateFinance(kept);
    // A success head whose body was cut: done, and said so as a success.
    if (self && f.answered) setSuccess(kSavedIncompleteText);
    else if (self) setError(f.text);
    co_return;
  }
  // Stands outside the test of self: the change is saved, and other pages need it whether or not
  // this one is still open.
  invalidateFinance(kept);
  if (self) setSuccess(QStringLiteral("Chiqim yangilandi ✓"));
}

QCoro::Task<void> ExpensesSection::remove(ExpenseRow row) {
  QPointer<ExpensesSection> self(this);
  auto dialog = showAppDialog<bool>(this, [this, row](AppModalCloser<bool> closer) { return deleteDialog(this, row, closer); });
  const std::optional<bool> yes = co_await std::move(dialog);
  // Three ways to stop: the section is gone, the dialog was dismissed, or the answer was no. The
  // container is used after this line alone.
  if (!self || !yes || !*yes) co_return;
  const state::KeptContainer kept = keepContainer();
  const std::shared_ptr<FinanceRepository> repo = container().read(financeRepositoryProvider);
  // The last outcome goes, so what shows next is this one's.
  setError(std::nullopt);
  setSuccess(std::nullopt);
  try {
    QCoro::Task<void> call = repo->deleteExpense(row.id);
    co_await std::move(call);
  } catch (...) {
    const ActionFailure f = actionFailure();
    // As in edit(): a delete that may have happened must not leave the row standing in the list.
    if (f.mayBeDone()) invalidateFinance(kept);
    // A success head whose body was cut: done, and said so as a success.
    if (self && f.answered) setSuccess(kSavedIncompleteText);
    else if (self) setError(f.text);
    co_return;
  }
  // The row is not taken out by hand; it goes when the page is fetched again, together with its
  // part of the total and the breakdown.
  invalidateFinance(kept);
  if (self) setSuccess(QStringLiteral("Chiqim o'chirildi"));
}
