// The sign-in page of "/kirish": phone and password, handed to the
// AuthController; the outcome reaches the page only through the AuthState
// (the router leaves the page on success; a failure shows in the error box).
// Wide windows split into a brand panel and the form; narrower ones stack a
// brand card above the form card. The form is one widget moved between the
// two layouts, so what was typed survives a resize.
#pragma once

#include "state/consumer_widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class AppAnimation;
class AppBackScope;
class AppButton;
class AppInput;
class AppText;
class FadeUp;
class PhoneField;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QBoxLayout;
class QSpacerItem;

class LoginScreen : public state::ConsumerWidget {
public:
    explicit LoginScreen(QWidget* parent = nullptr);

    // For tests and the page's own parts.
    PhoneField* phoneField() const { return phone_; }
    AppInput* passwordField() const { return password_; }
    AppButton* submitButton() const { return button_; }
    QWidget* errorBox() const;
    QString errorText() const;
    // Alerts sent to assistive technology for a changed error text.
    int errorAnnouncements() const;
    QWidget* passwordToggle() const { return toggle_; }
    bool obscured() const { return obscure_; }
    bool splitLayout() const { return split_; }
    AppBackScope* backScope() const { return scope_; }
    QWidget* form() const { return form_; }

protected:
    void build() override;
    bool event(QEvent* e) override;

private:
    void buildForm();
    void focusPhone();
    void applyLayout(bool force = false);
    void submit();
    void toggleObscure();
    QCoro::Task<void> signIn(QString phone, QString password);

    AppBackScope* scope_ = nullptr;
    QWidget* page_ = nullptr;
    QWidget* splitView_ = nullptr;
    QWidget* stackedView_ = nullptr;
    QVBoxLayout* splitSlot_ = nullptr;
    QVBoxLayout* stackedSlot_ = nullptr;
    QWidget* stackedCard_ = nullptr;

    QWidget* form_ = nullptr;
    QVBoxLayout* formLayout_ = nullptr;
    AppText* heading_ = nullptr;
    PhoneField* phone_ = nullptr;
    AppInput* password_ = nullptr;
    QWidget* toggle_ = nullptr;
    QLabel* toggleIcon_ = nullptr;
    QWidget* errorArea_ = nullptr;
    QWidget* errorBox_ = nullptr;
    AppAnimation* errorGrow_ = nullptr;
    AppButton* button_ = nullptr;
    QWidget* formFooter_ = nullptr;
    std::vector<QSpacerItem*> gaps_;

    bool obscure_ = true;
    bool split_ = false;
    bool laidOut_ = false;
    bool compact_ = false;
    std::optional<QString> shownError_;
    bool wasBusy_ = false;
};
