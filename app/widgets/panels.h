// Small containers and labels pages are composed of: the white panel, the
// form footer, the inline notice, status and meta chips, KPI cards and their
// grid, the width-limited pane and the two-pane layout, the logo and the
// segmented filter tabs. Their sizes and colours are the design's.
#pragma once

#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "theme/app_context.h"
#include "widgets/hand_placed.h"

class AppButton;
class AppText;

// The card frame of the design: a 1-px border on a 16-px rounded rectangle
// filling the widget; white on the kit's line colour unless told otherwise.
void paintCardFrame(QWidget* w, const QColor& fill = Qt::white, const QColor& border = QColor());

struct ChipPalette {
  QColor background;
  QColor foreground;
};

enum class StatusChipKind { qulf, ochiq, teacherTasdiqladi, examTalab, examQulfi, otdi, yiqildi, qizilRoyxat, bloklangan };
StatusChipKind chipFromName(const QString& name);
QString chipText(StatusChipKind kind);
ChipPalette chipPalette(StatusChipKind kind);

enum class NoticeTone { info, success, danger };
ChipPalette noticePalette(NoticeTone tone);

class PanelCard : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    std::optional<QString> eyebrow;
    std::optional<QString> title;
    QWidget* trailing = nullptr;
    QWidget* child = nullptr;
    std::optional<QMargins> padding;  // 18 on every side when absent
  };
  explicit PanelCard(Options options, QWidget* parent = nullptr);
  QWidget* header() const { return header_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* header_ = nullptr;
};

class FormFooter : public HandPlaced {
  Q_OBJECT
 public:
  explicit FormFooter(AppButton* button, QWidget* parent = nullptr);
  bool stretched() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void placeChildren() override;

 private:
  AppButton* button_;
};

// An inline message; a live region, announced when its text changes.
class NoticeBox : public QWidget {
  Q_OBJECT
 public:
  NoticeBox(const QString& text, NoticeTone tone, std::function<void()> onClose = {}, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const;
  NoticeTone tone() const { return tone_; }
  QWidget* closeButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  AppText* text_;
  NoticeTone tone_;
  QWidget* close_ = nullptr;
};

// The one-time display of a new password: the login, the password as
// selectable text and "Nusxalash", which puts it on the clipboard and then
// shows "Parol nusxalandi" for 4 s while the card is still shown. The card
// keeps the password only as long as it exists.
class TemporaryPasswordCard : public QWidget {
  Q_OBJECT
 public:
  TemporaryPasswordCard(const QString& login, const QString& password, const QString& title,
                        QWidget* parent = nullptr);
  AppText* passwordText() const { return password_; }
  AppText* loginText() const { return login_; }
  AppButton* copyButton() const { return copy_; }
  // What "Nusxalash" does.
  void copy();
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;

 private:
  // Places the parts at a width; returns the height used.
  int place(int width, bool apply) const;
  QWidget* icon_;
  AppText* title_;
  AppText* login_;
  AppText* password_;
  AppButton* copy_;
  AppText* note_;
};

class StatusChip : public QWidget {
  Q_OBJECT
 public:
  explicit StatusChip(StatusChipKind kind, QWidget* parent = nullptr);
  StatusChipKind kind() const { return kind_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  StatusChipKind kind_;
};

class MetaChip : public QWidget {
  Q_OBJECT
 public:
  explicit MetaChip(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
};

class KpiCard : public QWidget {
  Q_OBJECT
 public:
  KpiCard(const QString& label, const QString& value, std::optional<QString> caption = std::nullopt,
          std::optional<QColor> valueColor = std::nullopt, std::optional<QColor> captionColor = std::nullopt,
          QWidget* parent = nullptr);
  QString value() const { return value_; }
  // The value's text scale factor at the current width (1 when it fits).
  double valueFit() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;
  AppText* labelText() const { return labelText_; }
  AppText* captionText() const { return captionText_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;

 private:
  // Label and caption wrap as texts of the card, so they measure at the
  // text scale the card is shown with.
  int place(int width, bool apply) const;
  QString label_, value_;
  std::optional<QString> caption_;
  QColor valueColor_, captionColor_;
  AppText* labelText_;
  AppText* captionText_ = nullptr;
};

// Columns of the KPI grid at a width.
int kpiColumns(const AppContextData& c, double width, int compactColumns);

class KpiGrid : public QWidget {
  Q_OBJECT
 public:
  KpiGrid(std::vector<QWidget*> items, double spacing = 14, int compactColumns = 2, QWidget* parent = nullptr);
  int columns() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;

 private:
  int place(int width, bool apply) const;
  std::vector<QWidget*> items_;
  double spacing_;
  int compactColumns_;
};

class AppPane : public QWidget {
  Q_OBJECT
 public:
  AppPane(QWidget* child, double maxWidth, QWidget* parent = nullptr);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QWidget* child_;
  double maxWidth_;
};

class AppTwoPane : public QWidget {
  Q_OBJECT
 public:
  AppTwoPane(QWidget* primary, QWidget* secondary, double gap = 22, QWidget* parent = nullptr);
  bool sideBySide() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;

 private:
  int place(int width, bool apply) const;
  QWidget* primary_;
  QWidget* secondary_;
  double gap_;
};

// The logo image ":/assets/images/logo.png"; the fallback (owned) stands in
// when it cannot be loaded.
class AppLogo : public QWidget {
  Q_OBJECT
 public:
  explicit AppLogo(double size, QWidget* fallback = nullptr, QWidget* parent = nullptr);
  bool loaded() const { return !image_.isNull(); }
  static QString assetPath();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage image_;
  double size_;
};

// Whether every label fits an equal share of the width (the filled track).
bool segmentsFit(const QStringList& labels, double width, double textScale);

class SegmentedTabs : public QWidget {
  Q_OBJECT
 public:
  struct Segment {
    QVariant value;
    QString label;
  };
  SegmentedTabs(std::vector<Segment> segments, QVariant value, std::function<void(const QVariant&)> onChanged,
                QWidget* parent = nullptr);
  // Filled (equal shares) or scrolling, at the current width.
  bool filled() const;
  void setValue(const QVariant& value);
  QVariant value() const { return value_; }
  std::vector<QWidget*> segmentWidgets() const { return segs_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  bool event(QEvent* e) override;

 private:
  void place();
  std::vector<Segment> segments_;
  QVariant value_;
  std::function<void(const QVariant&)> onChanged_;
  std::vector<QWidget*> segs_;
  int scroll_ = 0;
};
