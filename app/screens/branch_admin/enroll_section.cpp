/*
 * Enrols students through a form and lists the branch's students in a table below it. The form is
 * built once in the constructor; choices live in members that the controls' callbacks update, and
 * submit() gathers them into one Enrolment for CreateForm to send. build() follows two providers:
 * the assignable people refill the three dropdowns, the student list refills the table, and each
 * part is rebuilt only when its data differs. After a successful enrolment both providers are
 * invalidated, which brings the new data back through build(). The assign button of a row opens a
 * dialog with the options held at that moment.
 */
#include "screens/branch_admin/enroll_section.h"

#include <algorithm>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "core/api_exception.h"
#include "core/offline_service.h"
#include "core/app_clock.h"
#include "core/formatting.h"
#include "core/org_providers.h"
#include "screens/branch_admin/assign_dialog.h"
#include "screens/branch_admin/desk_parts.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/app_button.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text.h"
#include "widgets/create_form.h"
#include "widgets/data_table.h"
#include "widgets/form_fields.h"
#include "widgets/layout_rows.h"
#include "widgets/lazy_list.h"
#include "widgets/motion.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"
#include "widgets/retire.h"

namespace {

constexpr char16_t kEnrollIcon = 0xe7fe;  // Material "person_add"
constexpr char16_t kLinkIcon = 0xe157;    // Material "link"
constexpr QRgb kOrange = 0xFFD96D0A;

// An empty holder that keeps its place in the form while the dropdown inside it is exchanged.
QWidget* slot() {
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  return w;
}

// Expects a widget made by slot(), since its layout is used unchecked. The old child is retired
// before the new one goes in, so a slot holds one dropdown at a time.
void fill(QWidget* slotWidget, QWidget* child) {
  QLayout* l = slotWidget->layout();
  AppRetire::clear(l);
  l->addWidget(child);
}

// A student without stats counts as "OCHIQ", and a status text that matches none of the names
// below also keeps the open chip.
QWidget* statusCell(const StudentRow& r) {
  const QString status = r.stats ? r.stats->status : QStringLiteral("OCHIQ");
  StatusChipKind kind = StatusChipKind::ochiq;
  if (status == QStringLiteral("BLOKLANGAN")) kind = StatusChipKind::bloklangan;
  else if (status == QStringLiteral("EXAM_QULFI")) kind = StatusChipKind::examQulfi;
  else if (status == QStringLiteral("EXAM_TALAB")) kind = StatusChipKind::examTalab;
  else if (status == QStringLiteral("QIZIL_ROYXAT")) kind = StatusChipKind::qizilRoyxat;
  std::vector<QWidget*> parts{new StatusChip(kind)};
  if (r.isTeamLead) {
    auto* icon = new QLabel(QString(QChar(AppIcons::verifiedUser)));
    icon->setFont(AppIcons::font(16));
    QPalette pal = icon->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(kOrange));
    icon->setPalette(pal);
    icon->setFixedSize(16, 16);
    icon->setToolTip(QStringLiteral("Team Lead"));
    icon->setObjectName(QStringLiteral("teamLeadMark"));
    parts.push_back(icon);
  }
  auto* w = new WrapRow(parts, 6, 6);
  w->setObjectName(QStringLiteral("status:") + r.id);
  return w;
}

}  // namespace

// Blanks at the ends don't count: "  Al " has two characters left and is refused. An empty
// optional means the text is accepted.
std::optional<QString> fullNameError(const QString& text) {
  if (text.trimmed().size() < 3) return QStringLiteral("F.I.Sh to'liq yozilsin");
  return std::nullopt;
}

// The eight characters are counted after trimming, so a short password can't be filled up with
// blanks at its ends.
std::optional<QString> passwordError(const QString& text) {
  if (text.trimmed().size() < 8) return QStringLiteral("Parol kamida 8 belgi");
  return std::nullopt;
}

namespace {

// The parameters are taken by value because the coroutine goes on after its caller has returned;
// the shared pointer keeps the repository alive across the wait. A failure of enroll() passes
// through to whoever awaits this task.
QCoro::Task<QString> sendEnrolment(std::shared_ptr<OrgRepository> repo, Enrolment e) {
  const CreatedAccount<StudentRow> made = co_await repo->enroll(std::move(e));
  co_return enrolledText(made.account);
}

// A student with this phone is already in the branch.
QCoro::Task<bool> enrolled(std::shared_ptr<OrgRepository> repo, QString phone) {
  const Paged<StudentRow> page = co_await repo->students();
  // The phones are compared as exact text, so the caller must pass the same wire form that went
  // into the enrolment and not the text as typed.
  co_return std::any_of(page.items.begin(), page.items.end(), [&](const StudentRow& r) { return r.phone == phone; });
}

}  // namespace

// The widgets have no parent yet; they get one when form() puts them in its rows. The validators
// are attached here, so the rules travel with the fields.
AccountFields AccountFields::make() {
  AccountFields f;
  f.name = desk::textField(QStringLiteral("Familiya Ism Otasining ismi"), 120, false, fullNameError);
  f.name->setObjectName(QStringLiteral("fullName"));
  f.phone = new PhoneField;
  f.phone->setObjectName(QStringLiteral("phone"));
  f.password = desk::textField(QStringLiteral("Kamida 8 belgi"), 128, true, passwordError);
  f.password->setObjectName(QStringLiteral("password"));
  return f;
}

void AccountFields::clear() const {
  for (AppInput* in : std::initializer_list<AppInput*>{name, phone, password}) in->setText(QString());
}

// With a login "ali01" the text ends in "qabul qilindi · login: ali01"; without one the login part
// is left out.
QString enrolledText(const StudentRow& s) {
  QString t = s.fullName + QStringLiteral(" qabul qilindi");
  if (s.login) t += QStringLiteral(" · login: ") + *s.login;
  return t;
}

// The phone is preferred and the login is the fallback. With neither, the person cell gets no
// second line.
std::optional<QString> studentSubtitle(const StudentRow& s) {
  if (!s.phone.isEmpty()) return formatPhone(s.phone);
  if (s.login) return *s.login;
  return std::nullopt;
}

EnrollSection::EnrollSection(QWidget* parent) : state::ConsumerWidget(parent) {
  setObjectName(QStringLiteral("EnrollSection"));
  // Must be set before form(), which hands it to the date field as the starting value.
  arrival_ = tashkentToday().date();
  form_ = form();
  formCard_ = desk::spaced(form_, 18);
  list_ = new LazyListView;
  Refreshable::Options ro;
  ro.providers = {RefreshProvider(studentListProvider), RefreshProvider(assignableProvider)};
  ro.child = list_;
  refresh_ = new Refreshable(ro, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(refresh_);
}

CreateForm* EnrollSection::form() {
  account_ = AccountFields::make();
  std::vector<AppDropdown::Item> grades;
  // Grades 3 to 11, each with the number as its value and a label such as "5-sinf".
  for (int g = 3; g <= 11; ++g) grades.push_back({g, QString::number(g) + QStringLiteral("-sinf")});
  grade_ = new AppDropdown(grades, gradeValue_, [this](const QVariant& v) {
    // An invalid value is ignored, so gradeValue_ keeps the last real grade.
    if (v.isValid()) gradeValue_ = v.toInt();
  });
  grade_->setObjectName(QStringLiteral("grade"));
  date_ = new CalendarDateField(arrival_, [this](const QDate& d) { arrival_ = d; }, true, 3);
  date_->setObjectName(QStringLiteral("arrival"));
  // The slots must exist before rebuildRefs() below, which puts the dropdowns into them.
  teacherSlot_ = slot();
  mentorSlot_ = slot();
  teamLeadSlot_ = slot();
  mode_ = new TeamLeadSwitch(false, [this](bool v) { teamLeadMode_ = v; });
  // No provider has been watched yet, so this first set only fills the places; build() replaces it
  // on its first run.
  rebuildRefs();
  auto row = [](std::vector<QWidget*> children, std::vector<int> flex, double minWidth) {
    return new FieldRow(std::move(children), std::move(flex), 2, minWidth, 18, 14);
  };
  QWidget* fields = desk::column(
      {row({new LabeledField(QStringLiteral("F.I.SH"), account_.name, true),
            new LabeledField(QStringLiteral("TELEFON RAQAM"), account_.phone, true)},
           {1, 1}, 240),
       row({new LabeledField(QStringLiteral("PAROL"), account_.password, true)}, {1, 1}, 240),
       row({new LabeledField(QStringLiteral("SINF"), grade_, true),
            new LabeledField(QStringLiteral("KELGAN SANA"), date_, true)},
           {2, 3}, 200),
       row({new LabeledField(QStringLiteral("TEACHER"), teacherSlot_),
            new LabeledField(QStringLiteral("MENTOR"), mentorSlot_)},
           {1, 1}, 240),
       row({new LabeledField(QStringLiteral("TEAM LEAD"), teamLeadSlot_),
            new LabeledField(QStringLiteral("TEAM LEAD REJIMI"), mode_)},
           {1, 1}, 240)},
      14);
  CreateForm::Options o;
  o.eyebrow = QStringLiteral("YANGI O'QUVCHI");
  o.fields = fields;
  o.buttonLabel = QStringLiteral("Qabul qilish");
  o.buttonIcon = kEnrollIcon;
  o.onSubmit = [this] { submit(); };
  // While a send runs, the pickers and the switch are locked together with the form, and they are
  // released when it ends.
  o.onBusy = [this](bool busy) { setControlsEnabled(!busy); };
  auto* card = new CreateForm(o);
  card->setObjectName(QStringLiteral("enrollForm"));
  return card;
}

// Makes three new dropdowns from options_, carrying over the ids already chosen, so a refreshed
// list doesn't reset the members. They start disabled while a send is running, since options may
// arrive in the middle of it. The member pointers move to the new widgets, which keeps
// setControlsEnabled() and clearForm() on the ones in view.
void EnrollSection::rebuildRefs() {
  const bool on = !busy();
  teacher_ = new RefDropdown(teacherId_, options_.teachers, [this](std::optional<QString> v) { teacherId_ = v; }, on);
  mentor_ = new RefDropdown(mentorId_, options_.mentors, [this](std::optional<QString> v) { mentorId_ = v; }, on);
  teamLead_ = new RefDropdown(teamLeadId_, options_.teamLeads, [this](std::optional<QString> v) { teamLeadId_ = v; }, on);
  fill(teacherSlot_, teacher_);
  fill(mentorSlot_, mentor_);
  fill(teamLeadSlot_, teamLead_);
}

AppButton* EnrollSection::submitButton() const { return form_->submitButton(); }
// form() calls rebuildRefs(), and so this, before form_ has been assigned. The null test covers
// that moment and relies on form_ starting as null.
bool EnrollSection::busy() const { return form_ && form_->busy(); }
std::optional<QString> EnrollSection::errorText() const { return form_->errorText(); }
std::optional<QString> EnrollSection::createdText() const { return form_->successText(); }

// Sets the member as well as the dropdown, so the value to be sent doesn't depend on the dropdown
// reporting the change back.
void EnrollSection::setGrade(int grade) {
  gradeValue_ = grade;
  grade_->setValue(grade);
}

void EnrollSection::setControlsEnabled(bool on) {
  // The text fields aren't in this list; it holds just the controls this section manages itself.
  for (QWidget* w : std::initializer_list<QWidget*>{grade_, date_, teacher_, mentor_, teamLead_, mode_})
    w->setEnabled(on);
}

void EnrollSection::build() {
  // Kept in a member because relist() reads it from there.
  students_ = watch(studentListProvider);
  const state::AsyncValue<AssignableOptions> options = watch(assignableProvider);
  // The options held, or three empty lists; their failure shows nowhere.
  AssignableOptions now = options.valueOrNull() ? *options.valueOrNull() : AssignableOptions{};
  // Joins id and name, so a renamed person counts as a change just like an added, removed or moved
  // one: "7\nAli" differs from "7\nVali".
  auto ids = [](const QList<NamedRef>& l) {
    QStringList out;
    for (const NamedRef& r : l) out << r.id + QLatin1Char('\n') + r.fullName;
    return out;
  };
  // Has to be worked out before options_ is overwritten on the next statement, or both sides would
  // be the same.
  const bool changed = ids(now.teachers) != ids(options_.teachers) || ids(now.mentors) != ids(options_.mentors) ||
                       ids(now.teamLeads) != ids(options_.teamLeads);
  // Must come before rebuildRefs(), which reads the choices from this member.
  options_ = now;
  // With the same people the dropdowns are left standing, so a refresh doesn't take away one the
  // admin is using.
  if (changed || isFirstBuild()) rebuildRefs();
  // A refresh under way shows the rows it had: rebuilding them would cost a
  // frame for nothing.
  if (desk::sameResult(listed_, students_)) return;
  // Remembers what the table was built from. It is set only when the table is rebuilt, so the next
  // comparison is against the rows on screen.
  listed_ = students_;
  relist();
}

void EnrollSection::relist() {
  // The form card is handed over again as the same widget, so what has been typed survives a new
  // table. It is also the piece whose focus is left alone.
  desk::setFormAndList(this, list_, formCard_, students_, studentListProvider, &EnrollSection::tableParts);
}

// The pieces of the table block: the count line and the table, or the empty view.
std::vector<LazyItem> EnrollSection::tableParts(const Paged<StudentRow>& value) {
  QPointer<EnrollSection> self(this);
  // Valid only during this call. The closures below therefore capture the total and each row by
  // value, because the list may run them later.
  const Paged<StudentRow>* page = &value;
  std::vector<LazyItem> parts;
  if (page->items.isEmpty()) {
    parts.push_back(LazyItem::widget([] { return StateView::empty(kEnrollIcon, QStringLiteral("O'quvchilar yo'q")); }));
  } else {
    const qint64 total = page->total;
    parts.push_back(LazyItem::widget([total] {
      auto* title = new AppText(QStringLiteral("O'quvchilar"), desk::heading(16, 700, AppColors::ink));
      auto* count = new AppText(QString::number(total) + QStringLiteral(" ta"), desk::text(13.5, 600, AppColors::faintText, true));
      count->setObjectName(QStringLiteral("studentTotal"));
      return desk::spaced(new WrapRow({title, count}, 10, 6, false), 10);
    }));
    // The order here is a contract with the cells pushed for each row below: seven columns, seven
    // cells, in the same order. The last has no heading because it holds the button.
    std::vector<AppColumn> columns{
        {QStringLiteral("O'QUVCHI"), 3, Qt::AlignLeft, false, false},
        {QStringLiteral("SINF"), 1, Qt::AlignLeft, false, false},
        {QStringLiteral("KELGAN SANA"), 2, Qt::AlignLeft, false, false},
        {QStringLiteral("TEACHER"), 2, Qt::AlignLeft, false, false},
        {QStringLiteral("MENTOR"), 2, Qt::AlignLeft, false, false},
        {QStringLiteral("HOLAT"), 2, Qt::AlignLeft, false, false},
        {QString(), 2, Qt::AlignRight, true, false},
    };
    std::vector<AppDataRow> rows;
    for (const StudentRow& r : page->items) {
      AppDataRow dr;
      dr.cells.push_back([r](const CellContext&) {
        auto* p = new PersonCell(r.fullName, studentSubtitle(r),
                                 QColor::fromRgba(r.isTeamLead ? kOrange : AppColors::brand));
        p->setObjectName(QStringLiteral("person:") + r.id);
        return p;
      });
      dr.cells.push_back([r](const CellContext&) {
        return new AppText(r.grade ? QString::number(*r.grade) + QStringLiteral("-sinf") : QStringLiteral("—"), desk::cell());
      });
      dr.cells.push_back([r](const CellContext&) {
        return new AppText(formatCalendarDate(r.enrolledOn), desk::text(13.5, 600, AppColors::ink, true));
      });
      dr.cells.push_back([r](const CellContext&) {
        return new AppText(r.teacher ? r.teacher->fullName : QStringLiteral("—"), desk::cell());
      });
      dr.cells.push_back([r](const CellContext&) {
        return new AppText(r.mentor ? r.mentor->fullName : QStringLiteral("—"), desk::cell());
      });
      dr.cells.push_back([r](const CellContext&) { return statusCell(r); });
      // In a card the button is full-sized, expanded and returned as it is. In a table row it is
      // compact and pushed to the right by a stretch. The return type is spelled out because the
      // two paths return different pointer types.
      dr.cells.push_back([self, r](const CellContext& ctx) -> QWidget* {
        // The click may come after the section is gone, hence the guarded pointer; the row data is
        // the closure's own copy.
        auto* b = desk::button(QStringLiteral("Biriktirish"), [self, r] {
          if (self) self->openAssign(r);
        }, AppButtonKind::soft, !ctx.inCard, ctx.inCard, kLinkIcon);
        b->setObjectName(QStringLiteral("assign:") + r.id);
        if (ctx.inCard) return b;
        auto* w = new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addStretch();
        l->addWidget(b);
        return w;
      });
      rows.push_back(std::move(dr));
    }
    parts.push_back(LazyItem(std::make_shared<AppDataTable>(columns, rows, 900)));
  }
  return parts;
}

void EnrollSection::submit() {
  // Stops a second send while one is under way, which could enrol the same student twice.
  if (busy()) return;
  Enrolment e;
  e.fullName = account_.name->text();
  // Brought to wire form once here; the same text is then used for sending and for the search by
  // phone in c.find.
  e.phone = PhoneField::wire(account_.phone->text());
  e.grade = gradeValue_;
  e.enrolledAt = toCalendarString(arrival_);
  e.teacherId = teacherId_;
  e.mentorId = mentorId_;
  e.teamLeadId = teamLeadId_;
  e.isTeamLead = teamLeadMode_;
  e.password = account_.password->text();
  CreateForm::Create c;
  // Holds the repository and its own copy of the enrolment, so later edits in the form don't alter
  // what is sent and the send needs nothing from this widget.
  c.send = [repo = container().read(orgRepositoryProvider), e] { return sendEnrolment(repo, e); };
  // Answers whether the branch already has a student with this phone, without sending anything.
  c.find = [repo = container().read(orgRepositoryProvider), phone = e.phone] { return enrolled(repo, phone); };
  c.clear = [this] { clearForm(); };
  // Works on the container it is given and captures nothing. Dropping both providers reloads the
  // table and the dropdown choices.
  c.invalidate = [](state::Container& c) {
    c.invalidate(studentListProvider);
    c.invalidate(assignableProvider);
  };
  form_->submit(std::move(c));
}

// The teacher and the mentor stay, so that several students of theirs can be
// enrolled in a row.
void EnrollSection::clearForm() {
  account_.clear();
  setGrade(5);
  // Read from the clock again and not kept from the constructor, because the page may have stayed
  // open past midnight.
  arrival_ = tashkentToday().date();
  date_->setValue(arrival_);
  // The member and the dropdown are cleared separately, as with the switch below, so that what is
  // shown and what would be sent agree.
  teamLeadId_.reset();
  teamLead_->choose(std::nullopt);
  teamLeadMode_ = false;
  mode_->setValue(false);
}

// Starts the dialog's coroutine and returns at once, so the click handler isn't held up while the
// dialog is open.
void EnrollSection::openAssign(const StudentRow& student) { runDetached(assign(student, options_), "assign"); }

// Student and options are taken by value: the table or the choices may be rebuilt while the dialog
// is open, and references into them would then dangle.
QCoro::Task<void> EnrollSection::assign(StudentRow student, AssignableOptions options) {
  auto dialog = showAppDialog<bool>(this, [student, options](AppModalCloser<bool> closer) {
    return new AssignDialog(student, options, closer);
  });
  // The dialog reloads what it saved itself.
  co_await std::move(dialog);
}
