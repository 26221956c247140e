// The create forms of the desks (a student, a staff account, an expense, a
// branch) are one card and one road. The card: the page's fields under an
// eyebrow, the two notices (what the server refused, what was made) and the
// footer with the primary button. The road of a press: the fields' checks,
// the busy mark over every control, the call, then the clearing and the
// reloads. What the answer says decides the rest:
// - a success head is a creation whatever its body held: the form is cleared,
//   the lists reload, and a body that was cut or unreadable is told in the
//   success notice ("Saqlandi, lekin ...");
// - a refusal keeps every typed value;
// - a request that went out with no answer head may have made the record: the
//   typed values stay, the lists reload at once, and the next press first
//   looks for the record in what the server holds before it sends anything.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class AppButton;
class NoticeBox;
namespace state {
class Container;
}

// The two notices above a form's button: the server's refusal (danger) and
// what was created (success), each closable; hidden while they have no text.
class FormNotices : public QWidget {
  Q_OBJECT
 public:
  FormNotices(std::function<void()> closeError, std::function<void()> closeCreated, QWidget* parent = nullptr);
  void setTexts(const std::optional<QString>& error, const std::optional<QString>& created);
  NoticeBox* errorBox() const { return error_; }
  NoticeBox* createdBox() const { return created_; }

 private:
  NoticeBox* error_;
  NoticeBox* created_;
};

class CreateForm : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString eyebrow;
    QWidget* fields = nullptr;  // the page's fields, above the notices
    int fieldsGap = 18;         // under the fields
    QString buttonLabel;
    char16_t buttonIcon = 0;
    std::function<void()> onSubmit;  // the button's press: the page's submit
    // Turns the page's other controls (pills, dropdowns, dates, switches) off
    // while busy and on again; the text inputs the form turns itself.
    std::function<void(bool busy)> onBusy;
  };
  // One press: what goes out, and what a creation changes.
  struct Create {
    // The server call; it gives the success notice.
    std::function<QCoro::Task<QString>()> send;
    // Resets the fields as after a success; runs only while the form lives.
    std::function<void()> clear;
    // What a creation changes: invalidated also when the form has gone.
    std::function<void(state::Container&)> invalidate;
    // Whether the server already holds the record this press would make;
    // asked only after a press whose outcome nobody knows.
    std::function<QCoro::Task<bool>()> find;
  };

  explicit CreateForm(Options options, QWidget* parent = nullptr);

  AppButton* submitButton() const { return button_; }
  FormNotices* notices() const { return notices_; }
  bool busy() const { return busy_; }
  std::optional<QString> errorText() const { return error_; }
  std::optional<QString> successText() const { return success_; }

  // Checks the fields (their messages say why; nothing is sent), then runs
  // the create, unless one runs already.
  void submit(Create create);
  // The notices as a check of the page or another of its actions leaves them.
  void setError(std::optional<QString> text);
  void setSuccess(std::optional<QString> text);

 private:
  QCoro::Task<void> run(Create create);
  void setBusy(bool busy);
  void restyle();

  void refocus();

  std::function<void(bool)> onBusy_;
  FormNotices* notices_;
  AppButton* button_;
  QPointer<QWidget> fields_;
  bool busy_ = false;
  // The last press went out and no answer head came back.
  bool unsure_ = false;
  // The focus was in the form when it was sent: it comes back when the send
  // ends, to where it was (the button) or to the first field once cleared.
  QPointer<QWidget> focusedBefore_;
  bool refocus_ = false;
  bool ring_ = false;
  bool cleared_ = false;
  std::optional<QString> error_;
  std::optional<QString> success_;
};
