/*
 * Lays out one spoken question and rearranges it as the window changes. setProps stores the
 * values, bind() pushes them into five long-lived pieces, and arrange() picks a layout rule from
 * the window and view sizes and puts the pieces into a new frame when that rule changes. Resizes
 * and context changes go to arrange() alone. Taps come back through the pieces to callbacks_. The
 * pieces outlive the frames, so they must be taken out of the old one before it is retired.
 */
#include "screens/exam/exam_question_view.h"
#include "widgets/scroll_surface.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "screens/exam/exam_question_parts.h"
#include "theme/app_context.h"
#include "theme/app_responsive.h"
#include "widgets/focus_keeper.h"
#include "widgets/retire.h"

ExamQuestionLayout examQuestionLayout(QSizeF window, QSizeF view, bool fitted, bool allowSplit) {
  ExamQuestionLayout r;
  const double windowWidth = window.width();
  const double w = view.width();
  const double h = view.height();
  r.side = windowWidth < 380 ? 14 : 22;
  // In a compact window a fitted request falls through to the scrolling arrangement below, without
  // setting r.fitted.
  if (fitted && windowClassFor(windowWidth) != AppWindowClass::compact) {
    r.fitted = true;
    r.wide = w >= 840 && w > h;
    r.maxWidth = r.wide ? 1180 : 760;
    if (!r.wide) {
      r.micBeside = true;
      // 44 matches two 22 px sides. A 760 px view leaves 716, so microphone and options share the
      // row equally (micWidth 0); a 700 px view leaves 656, so the microphone gets 168 px and the
      // prompt turns compact.
      const double inner = std::min(w, r.maxWidth) - 44;
      r.micWidth = inner >= 680 ? 0 : 168;
      r.compactPrompt = inner < 680;
    }
    return r;
  }
  // A window taller than wide stays one column, however the page above shortens the view.
  r.wide = allowSplit && windowWidth >= 840 && windowWidth > window.height();
  r.maxWidth = r.wide ? 1180 : 760;
  r.micBeside = !r.wide && w >= 680;
  r.compactPrompt = windowWidth < 380;
  return r;
}

namespace {

// The column centred at most maxWidth wide.
QWidget* centred(QLayout* column, double maxWidth, QMargins margins) {
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(margins);
  row->setSpacing(0);
  auto* inner = new QWidget;
  inner->setLayout(column);
  inner->setMaximumWidth(int(maxWidth));
  inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The 1 : 100 : 1 stretches give the column nearly all the width until it reaches its maximum;
  // the rest is then split. With 956 px inside the margins and a maximum of 760, 98 px is left on
  // each side.
  row->addStretch(1);
  row->addWidget(inner, 100);
  row->addStretch(1);
  return holder;
}

QVBoxLayout* vbox(int spacing) {
  auto* l = new QVBoxLayout;
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  return l;
}

QHBoxLayout* hbox(int spacing) {
  auto* l = new QHBoxLayout;
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  return l;
}

// A share of a row: its width follows the stretch alone, not its content.
QWidget* share(QWidget* child, int stretch) {
  QSizePolicy sp(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Factors 3 and 2 split a 1000 px row with a 22 px gap into about 587 and 391 px, however long
  // the prompt is.
  sp.setHorizontalStretch(stretch);
  child->setSizePolicy(sp);
  return child;
}

QWidget* share(QLayout* column, int stretch) {
  auto* w = new QWidget;
  w->setLayout(column);
  return share(w, stretch);
}

QScrollArea* scroller(QWidget* content) {
  auto* area = new QScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Area and viewport stay unfilled so that the background painted by ExamQuestionView shows
  // through.
  area->setAutoFillBackground(false);
  area->viewport()->setAutoFillBackground(false);
  area->setWidget(content);
  content->setAutoFillBackground(false);  // setWidget turns it on
  AppScrollSurface::follow(area);  // dark on the night page
  return area;
}

}  // namespace

ExamQuestionView::ExamQuestionView(Callbacks callbacks, QWidget* parent)
    : QWidget(parent),
      callbacks_(std::move(callbacks)),
      counter_(new ExamCounterRow(this)),
      progress_(new ExamProgressBar(this)),
      prompt_(new ExamPromptCard(this)),
      mic_(new ExamMicCard(this)),
      options_(new ExamOptionsColumn(this)) {
  setObjectName(QStringLiteral("ExamQuestionView"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  // Bound once and not in bind(), so the speaker also works while an answer is being checked.
  prompt_->speaker()->setOnTap([this] {
    if (callbacks_.onSpeak) callbacks_.onSpeak();
  });
}

// bind() comes first and uses the compactPrompt of the previous arrangement; if arrange() changes
// it, it gives the prompt its data again.
void ExamQuestionView::setProps(const Props& props) {
  props_ = props;
  bind();
  arrange();
}

void ExamQuestionView::bind() {
  const ExamQuestion& q = props_.question;
  const ExamPalette& pal = props_.palette;
  // The kit pieces inside (the microphone, buttons) read the surface from here.
  if (!AppScope::find(this) || AppScope::find(this)->onDark() != pal.isNight()) AppScope::of(this)->setOnDark(pal.isNight());
  counter_->setData(q.counterLabel, q.sectionRangeLabel(props_.checkpoint), q.section == ExamSection::chuqur, pal);
  progress_->setTrack(pal.surfaceAlt);
  progress_->setPercent(q.progressPercent);
  prompt_->setData(q.prompt, props_.speaking, rule_.compactPrompt, pal);
  mic_->setData(props_.micState, props_.heard, props_.message, props_.busy, pal, [this] {
    if (callbacks_.onMic) callbacks_.onMic();
  });
  options_->setData(q.options, props_.wrongIndex, props_.correctIndex, props_.busy, pal, [this](qint64 index) {
    if (callbacks_.onOption) callbacks_.onOption(index);
  });
  update();
}

void ExamQuestionView::arrange(bool force) {
  const ExamQuestionLayout rule =
      examQuestionLayout(AppContext::of(this).windowSize, QSizeF(size()), props_.fitted, props_.allowSplit);
  // A resize that keeps the rule costs no rebuild. arranged_ lets the first call through even when
  // the rule equals the initial one.
  if (!force && arranged_ && rule == rule_) return;
  const bool promptChanged = rule.compactPrompt != rule_.compactPrompt;
  arranged_ = true;
  rule_ = rule;
  if (promptChanged) prompt_->setData(props_.question.prompt, props_.speaking, rule_.compactPrompt, props_.palette);

  // Keep the pieces; only the frame around them is rebuilt.
  const int scrollPos = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
  // A piece taken back loses the focus it holds (an option, the microphone): it is given back once the new frame
  // stands.
  QPointer<QWidget> focused = QApplication::focusWidget();
  if (focused && !isAncestorOf(focused)) focused = nullptr;
  const bool ring = focused && AppFocus::ringShown();
  // The pieces sit inside the old frame and would be destroyed with it. setParent also hides a
  // widget, which is why each piece is shown again at the end.
  for (QWidget* piece : std::initializer_list<QWidget*>{counter_, progress_, prompt_, mic_, options_}) piece->setParent(this);
  AppRetire::later(frame_);  // a context change it is still handling may have led here
  scroll_ = nullptr;

  frame_ = new QWidget(this);
  auto* outer = new QVBoxLayout(frame_);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  const int side = int(rule.side);
  const int gap = 14;

  // Each arrangement sets the pieces' width rules afresh.
  mic_->setMinimumWidth(0);
  // setFixedWidth below sets both limits, so both are released here; a microphone column of 168 px
  // would otherwise stay that wide in later arrangements.
  mic_->setMaximumWidth(QWIDGETSIZE_MAX);
  for (QWidget* piece : std::initializer_list<QWidget*>{prompt_, mic_, options_})
    piece->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  auto* head = vbox(10);
  head->addWidget(counter_);
  head->addWidget(progress_);

  auto* content = vbox(gap);
  // Fitted keeps the counter and progress bar above the scroll area, so they stay in sight;
  // otherwise the head is part of the content and scrolls with it.
  if (rule.fitted) {
    outer->addWidget(centred(head, rule.maxWidth, QMargins(side, 14, side, 4)));
    if (rule.wide) {
      auto* row = hbox(18);
      auto* left = vbox(gap);
      left->addWidget(prompt_);
      left->addWidget(mic_);
      left->addStretch(1);
      auto* right = vbox(0);
      right->addWidget(options_);
      right->addStretch(1);
      row->addWidget(share(left, 3));
      row->addWidget(share(right, 2));
      content->addLayout(row);
    } else {
      content->addWidget(prompt_);
      auto* row = hbox(gap);
      if (rule.micWidth > 0) {
        mic_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        mic_->setFixedWidth(int(rule.micWidth));
        row->addWidget(mic_);
        row->addWidget(options_, 1);
      } else {
        row->addWidget(share(mic_, 1));
        row->addWidget(share(options_, 1));
      }
      content->addLayout(row, 1);
    }
  } else {
    if (rule.wide) {
      auto* row = hbox(22);
      auto* left = vbox(gap);
      left->addLayout(head);
      left->addWidget(prompt_);
      left->addStretch(1);
      auto* right = vbox(gap);
      right->addWidget(mic_);
      right->addWidget(options_);
      right->addStretch(1);
      row->addWidget(share(left, 3));
      row->addWidget(share(right, 2));
      content->addLayout(row);
    } else {
      content->addLayout(head);
      content->addWidget(prompt_);
      if (rule.micBeside) {
        auto* row = hbox(gap);
        row->addWidget(share(mic_, 1));
        row->addWidget(share(options_, 1));
        content->addLayout(row);
      } else {
        content->addWidget(mic_);
        content->addWidget(options_);
      }
    }
  }
  // When not fitted, this takes the spare height and holds the pieces at the top. When fitted it
  // has factor 0, so that the row of microphone and options, added with factor 1 in the narrower
  // arrangement, gets the height.
  content->addStretch(rule.fitted ? 0 : 1);
  QWidget* body = centred(content, rule.maxWidth, QMargins(side, rule.fitted ? 10 : 14, side, 22));
  scroll_ = scroller(body);
  scroll_->setObjectName(QStringLiteral("examQuestionScroll"));
  scroll_->setFocusPolicy(Qt::NoFocus);  // no stop of its own in the Tab order: the controls inside have theirs
  outer->addWidget(scroll_, 1);
  static_cast<QVBoxLayout*>(layout())->addWidget(frame_);
  for (QWidget* piece : std::initializer_list<QWidget*>{counter_, progress_, prompt_, mic_, options_}) piece->show();
  frame_->show();
  scroll_->verticalScrollBar()->setValue(scrollPos);
  // Skipped when the widget is hidden, the view is not on screen, or the focus never left. The
  // ring state saved above goes back with it.
  if (focused && focused->isVisible() && QApplication::focusWidget() != focused) AppFocus::give(focused, ring);
}

bool ExamQuestionView::event(QEvent* e) {
  // size() already holds the new size when the resize event arrives, so arrange() can read it
  // before the base class handles the event.
  if (e->type() == QEvent::Resize || e->type() == AppContext::eventType()) arrange();
  return QWidget::event(e);
}

void ExamQuestionView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), props_.palette.background);
}
