// The small neutral message of the exam pages (nothing to run, nobody waiting):
// the kit's state view with an icon, a title and, when both a label and an
// action are given, its button; dark selects the colours for dark surfaces.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class StateView;

class ExamStateMessage : public QWidget {
 public:
  struct Options {
    QString title;
    bool dark = false;
    char16_t icon = 0;  // an AppIcons code point
    std::optional<QString> actionLabel;
    std::function<void()> onAction;
  };
  explicit ExamStateMessage(Options options, QWidget* parent = nullptr);
  StateView* stateView() const { return view_; }

 private:
  StateView* view_;
};
