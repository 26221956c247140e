/*
 * Builds one sign-in form and moves it between two page layouts, a brand panel beside the form on
 * expanded windows and a brand card above it on others. applyLayout() chooses the place on context
 * and resize events and keeps the typed text and focus, since the same widgets are reused.
 * submit() validates, locks the fields and starts signIn(). The outcome comes back through the
 * watched auth state: build() sets the busy look, shows or shrinks the error box and returns the
 * focus after a refusal.
 */
#include "screens/login/login_screen.h"

#include "core/auth_controller.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_motion.h"
#include "theme/app_responsive.h"
#include "widgets/app_back_scope.h"
#include "widgets/app_button.h"
#include "widgets/app_fx.h"
#include "widgets/app_text.h"
#include "widgets/focus_ring.h"
#include "widgets/form_fields.h"
#include "widgets/kit_accessible.h"
#include "widgets/motion.h"
#include "widgets/panels.h"
#include "widgets/scroll_into_view.h"
#include "widgets/retire.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcLogin, "zarvek.login", QtDebugMsg)

namespace {

const QString kName = QStringLiteral("Zarvek akademiyasi");
constexpr char16_t kEye = 0xe8f4;      // visibility
constexpr char16_t kEyeOff = 0xe8f5;   // visibility_off
constexpr char16_t kSchool = 0xe80c;   // school

// height is a multiple of the font size, which facts() relies on when it reserves room for its
// captions; left empty, the style carries no line height.
AppTextStyle text(AppFamily family, double size, int weight, QColor color, double spacing = 0,
                  std::optional<double> height = {}, bool tabular = false) {
    AppTextStyle s;
    s.family = family;
    s.size = size;
    s.weight = weight;
    s.color = color;
    s.letterSpacing = spacing;
    s.lineHeight = height;
    s.tabular = tabular;
    return s;
}

QColor white(double alpha = 1.0) {
    QColor c(Qt::white);
    c.setAlphaF(alpha);
    return c;
}

void paintBrandGradient(QPainter& p, const QRectF& r, double radius) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor::fromRgba(AppColors::brandDark));
    g.setColorAt(1, QColor::fromRgba(AppColors::darkBrand));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    if (radius > 0)
        p.drawRoundedRect(r, radius, radius);
    else
        p.drawRect(r);
}

// size is the diameter. The rim keeps the colour and drops only its alpha to 0, so the glow fades
// out exactly where the ellipse ends and shows no edge.
void paintGlow(QPainter& p, QPointF centre, double size, QColor colour) {
    QRadialGradient g(centre, size / 2);
    g.setColorAt(0, colour);
    QColor rim = colour;
    rim.setAlpha(0);
    g.setColorAt(1, rim);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, size / 2, size / 2);
}

// The white rounded tile holding the logo (the school icon when it cannot load).
class LogoTile : public QWidget {
public:
    LogoTile(double size, double radius, QWidget* parent = nullptr) : QWidget(parent), radius_(radius) {
        setFixedSize(int(size), int(size));
        auto* lay = new QVBoxLayout(this);
        // Padding and logo shares add up to the tile: 0.16 on both sides plus 0.68. For 56 px the
        // padding is 8.96, rounded to 9, which leaves 38 px for a logo of 38.08. Change one share
        // and the other has to follow.
        const int pad = int(std::round(size * 0.16));
        lay->setContentsMargins(pad, pad, pad, pad);
        auto* fallback = new QLabel(QString(QChar(kSchool)));
        fallback->setFont(AppIcons::font(size * 0.55));
        QPalette pal = fallback->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::brand));
        fallback->setPalette(pal);
        fallback->setAlignment(Qt::AlignCenter);
        lay->addWidget(new AppLogo(size * 0.68, fallback, this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }

private:
    double radius_;
};

QWidget* facts(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    const std::pair<const char*, const char*> items[] = {
        {"2000", "qadam"}, {"3", "bosqich"}, {"10", "qadamda bir imtihon"}};
    for (const auto& [figure, caption] : items) {
        auto* col = new QWidget(row);
        auto* c = new QVBoxLayout(col);
        // The gap between columns is each column's own right margin, so the three equal stretches
        // also give equal text widths.
        c->setContentsMargins(0, 0, 14, 0);
        c->setSpacing(2);
        c->addWidget(new AppText(QString::fromUtf8(figure),
                                 text(AppFamily::sora, 24, 800, Qt::white, 0, std::nullopt, true), col));
        // Two caption lines take 12.5 * 1.35 * 2 = 33.75 px, rounded up to 34; one spare pixel
        // makes the minimum 35.
        auto* cap = new AppText(QString::fromUtf8(caption), text(AppFamily::manrope, 12.5, 600, white(0.7), 0, 1.35), col);
        // Room for two lines: the row is laid out before its final width is known.
        cap->setMinimumHeight(int(std::ceil(12.5 * 1.35 * 2)) + 1);
        c->addWidget(cap);
        c->addStretch(1);
        lay->addWidget(col, 1);
    }
    return row;
}

// Wraps content in a vertical scroller that paints nothing itself, so the gradient or page colour
// behind it shows through. The content follows the viewport's width, which lets centred() work
// without a horizontal bar.
QScrollArea* scroller(QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    area->setAutoFillBackground(false);
    area->setWidget(content);
    // Has to come after setWidget(), which turns the content's background fill on; set earlier, it
    // would be undone and the content would cover what is painted behind.
    content->setAutoFillBackground(false);
    KitAccessible::mark(area, QAccessible::Pane);
    return area;
}

// Centres a column of at most maxWidth inside padding.
QWidget* centred(QWidget* column, QMargins padding, int maxWidth, QVBoxLayout** outer = nullptr) {
    auto* holder = new QWidget;
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(padding);
    v->addStretch(1);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    column->setMaximumWidth(maxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // 100 against 1 and 1 gives the column nearly all the width until it reaches maxWidth; the
    // rest then splits evenly. With 1000 px inside the padding and a maximum of 460, each side
    // gets 270; with 306 px, the column takes about 300.
    h->addWidget(column, 100);
    h->addStretch(1);
    v->addLayout(h);
    v->addStretch(1);
    if (outer) *outer = v;
    return holder;
}

// The brand side of the split view. The panel paints the gradient and glows itself, and the texts
// scroll above them in a transparent scroller, so a low window cuts nothing off.
class BrandPanel : public QWidget {
public:
    explicit BrandPanel(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("_BrandPanel"));
        auto* column = new StaggeredColumn(22, Qt::AlignLeft);
        auto* head = new QWidget;
        auto* hl = new QHBoxLayout(head);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->setSpacing(14);
        hl->addWidget(new LogoTile(56, 16));
        hl->addWidget(new AppText(kName, text(AppFamily::sora, 24, 800, Qt::white, -0.3, 1.15)), 1);
        column->addItem(head);
        column->addItem(new AppText(QStringLiteral("TARVELI — o'zi o'qiydigan tizim"),
                                    text(AppFamily::sora, 34, 800, Qt::white, 0, 1.2, true)));
        column->addItem(facts(nullptr));
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(scroller(centred(column, QMargins(44, 44, 44, 44), 460), this));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintBrandGradient(p, rect(), 0);
        p.setClipRect(rect());
        QColor violet = QColor::fromRgba(AppColors::darkBrand);
        violet.setAlphaF(0.55);
        // The centre is written as the wanted overhang plus the radius of 190: the circle reaches
        // 80 px past the right edge and 120 px above the top. At a width of 800 the centre is
        // (690, 70).
        paintGlow(p, QPointF(width() + 80 - 190, -120 + 190), 380, violet);
        QColor orange = QColor::fromRgba(AppColors::accent);
        orange.setAlphaF(0.16);
        // The same scheme with a radius of 210: 100 px past the left edge and 140 px below the
        // bottom. At a height of 900 the centre is (110, 830).
        paintGlow(p, QPointF(-100 + 210, height() + 140 - 210), 420, orange);
    }
};

class CompactBrand : public QWidget {
public:
    CompactBrand(bool compact, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("_CompactBrand"));
        auto* row = new QHBoxLayout(this);
        const int pad = compact ? 14 : 22;
        row->setContentsMargins(pad, pad, pad, pad);
        row->setSpacing(14);
        row->addWidget(new LogoTile(compact ? 44 : 52, 12), 0, Qt::AlignVCenter);
        auto* col = new QVBoxLayout;
        col->setSpacing(2);
        auto* name = new AppText(kName, text(AppFamily::sora, compact ? 18 : 21, 700, Qt::white));
        name->setMaxLines(1);
        col->addWidget(name);
        auto* sub = new AppText(QStringLiteral("TARVELI · 2000-qadamlik o'quv tizimi"),
                                text(AppFamily::manrope, compact ? 11.5 : 12.5, 600, white(0.85), 0, 1.5));
        sub->setMaxLines(2);
        col->addWidget(sub);
        row->addLayout(col, 1);
        auto* fx = new AppFx(this);
        // The rectangle is empty because the card has no final size yet; resizeEvent() supplies
        // the real one. The radius of 18 has to match the one in paintEvent(), or the shadow's
        // corners would part from the card's.
        fx->setShadow(QRectF(), 18, QColor::fromRgba(AppColors::raisedCardShadow), QPointF(0, 12), 32);
        shadow_ = fx;
        // The widget now owns the effect and shadow_ only points to it. Setting another effect
        // later would delete this one and leave shadow_ dangling.
        setGraphicsEffect(fx);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        shadow_->setShadow(QRectF(rect()), 18, QColor::fromRgba(AppColors::raisedCardShadow), QPointF(0, 12), 32);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintBrandGradient(p, rect(), 18);
    }

private:
    AppFx* shadow_;
};

// Frames the form in the stacked view; in the split view the form lies directly on the page.
class FormCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { paintCardFrame(this); }
};

// The red box of the sign-in error; a live region, announced on every change.
class ErrorBox : public QWidget {
public:
    explicit ErrorBox(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("_ErrorBox"));
        KitAccessible::alert(this);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(10);
        auto* icon = new QLabel(QString(QChar(AppIcons::errorOutline)), this);
        icon->setFont(AppIcons::font(20));
        QPalette pal = icon->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::danger));
        icon->setPalette(pal);
        icon->setFixedSize(20, 20);
        row->addWidget(icon, 0, Qt::AlignTop);
        message_ = new AppText(QString(), text(AppFamily::manrope, 12.5, 700, QColor::fromRgba(AppColors::danger), 0, 1.5), this);
        row->addWidget(message_, 1, Qt::AlignTop);
        KitAccessible::decoration(message_);  // the box says it
    }
    // build() passes the current error on every rebuild, so an unchanged text is ignored here;
    // otherwise each rebuild would announce it again. The text and accessible name are set before
    // the announcement so that a reader finds the new message.
    void setMessage(const QString& m) {
        if (m == message_->text()) return;
        message_->setText(m);  // drawn as plain text
        setAccessibleName(m);
        KitAccessible::announce(this);
        ++announcements_;
    }
    QString message() const { return message_->text(); }
    int announcements() const { return announcements_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor border = QColor::fromRgba(AppColors::danger);
        border.setAlphaF(0.3);
        p.setPen(QPen(border, 1));
        p.setBrush(QColor::fromRgba(0xFFFCE9EA));
        // Moving the edges in by half a pixel puts the 1 px border on pixel centres and keeps all
        // of it inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    AppText* message_;
    int announcements_ = 0;
};

// Returns a label without a parent, so the caller has to place it. Two are made: one stays in the
// split view, the other sits in the form's footer, which is hidden while split.
AppText* trustNote() {
    auto* t = new AppText(QStringLiteral("Zarvek akademiyasi · v1.2.1"),
                          text(AppFamily::manrope, 11, 800, QColor::fromRgba(AppColors::faintText), 0.4));
    t->setObjectName(QStringLiteral("_TrustNote"));
    return t;
}

}  // namespace

LoginScreen::LoginScreen(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("LoginScreen"));
    KitAccessible::page(this, QStringLiteral("Tizimga kirish"));
    page_ = new QWidget;
    page_->setObjectName(QStringLiteral("loginPage"));
    // This fill is the page colour seen through the transparent scrollers and around the form.
    page_->setAutoFillBackground(true);
    QPalette pal = page_->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(AppColors::page));
    page_->setPalette(pal);
    auto* pageLay = new QVBoxLayout(page_);
    pageLay->setContentsMargins(0, 0, 0, 0);
    pageLay->setSpacing(0);

    // Comes first because the end of the constructor attaches to both line edits and applyLayout()
    // needs the form to exist.
    buildForm();

    // Split: brand panel (5) beside the form (4).
    splitView_ = new QWidget(page_);
    auto* row = new QHBoxLayout(splitView_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new BrandPanel(splitView_), 5);
    auto* right = new QWidget;
    // Holds the note for good; applyLayout() inserts the form at index 0, above it, whenever the
    // window is split.
    splitSlot_ = new QVBoxLayout(right);
    splitSlot_->setContentsMargins(0, 0, 0, 0);
    splitSlot_->setSpacing(44);
    auto* splitNote = trustNote();
    splitNote->setParent(right);
    auto* rightHolder = new QWidget;
    auto* rh = new QVBoxLayout(rightHolder);
    rh->setContentsMargins(0, 0, 0, 0);
    rh->addWidget(new FadeUp(right, {}, 10));
    auto* rightScroll = scroller(centred(rightHolder, QMargins(44, 22, 44, 22), 380), splitView_);
    row->addWidget(rightScroll, 4);
    splitSlot_->addWidget(splitNote);
    pageLay->addWidget(splitView_);

    // Stacked: brand card above the form card.
    stackedView_ = new QWidget(page_);
    // Left empty here: applyLayout() fills it with a new column each time the stacked layout is
    // chosen.
    auto* sv = new QVBoxLayout(stackedView_);
    sv->setContentsMargins(0, 0, 0, 0);
    pageLay->addWidget(stackedView_);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    scope_ = new AppBackScope(page_, {}, false, this);
    lay->addWidget(scope_);
    // The line edits take the focus (the fields are their proxies).
    ScrollIntoView::attach(phone_->lineEdit());
    ScrollIntoView::attach(password_->lineEdit());
    // Runs last because it uses the form and both views. Forced, so that the form gets its first
    // place whatever the layout flags hold.
    applyLayout(true);
}

void LoginScreen::buildForm() {
    form_ = new QWidget;
    form_->setObjectName(QStringLiteral("loginForm"));
    formLayout_ = new QVBoxLayout(form_);
    formLayout_->setContentsMargins(0, 0, 0, 0);
    formLayout_->setSpacing(0);
    // Collects the spacers in order of creation, and applyLayout() pairs them by index with its
    // g[] array. Adding a gap here needs an entry there too, or the loop reads past the array's
    // end.
    auto gap = [this] {
        auto* s = new QSpacerItem(0, 22, QSizePolicy::Minimum, QSizePolicy::Fixed);
        gaps_.push_back(s);
        formLayout_->addSpacerItem(s);
    };
    heading_ = new AppText(QStringLiteral("Tizimga kirish"),
                           text(AppFamily::sora, 24, 800, QColor::fromRgba(AppColors::ink), -0.3, 1.15), form_);
    formLayout_->addWidget(heading_);
    gap();  // 0: 22 / 18
    auto* phoneLabel = new FieldLabel(QStringLiteral("TELEFON RAQAM"), false, form_);
    formLayout_->addWidget(phoneLabel);
    formLayout_->addSpacing(6);
    PhoneField::Options ps;
    ps.autofocus = true;
    // password_ is created further down; that works because the member is read when Enter is
    // pressed, not when this handler is made.
    ps.onSubmitted = [this] { password_->lineEdit()->setFocus(Qt::TabFocusReason); };
    phone_ = new PhoneField(ps, form_);
    formLayout_->addWidget(phone_);
    phoneLabel->labels(phone_);
    gap();  // 1: 18 / 14
    auto* passwordLabel = new FieldLabel(QStringLiteral("PAROL"), false, form_);
    formLayout_->addWidget(passwordLabel);
    formLayout_->addSpacing(6);

    password_ = new AppInput(form_);
    password_->setObjectName(QStringLiteral("_PasswordField"));
    passwordLabel->labels(password_);
    QLineEdit* pe = password_->lineEdit();
    pe->setEchoMode(QLineEdit::Password);
    pe->setFont(AppFonts::font(text(AppFamily::manrope, 15, 500, QColor::fromRgba(AppColors::ink), 0, 1.65)));
    password_->setHint(QString(8, QChar(0x2022)));
    password_->setLeadingIcon(AppIcons::lock, QColor::fromRgba(AppColors::faintText));
    // Only an empty password is refused. Spaces count as input, and submit() passes the text on as
    // typed.
    password_->setValidator([](const QString& t) -> std::optional<QString> {
        if (t.isEmpty()) return QStringLiteral("Parolni kiriting");
        return std::nullopt;
    });
    toggleIcon_ = new QLabel;
    toggleIcon_->setFont(AppIcons::font(20));
    toggleIcon_->setAlignment(Qt::AlignCenter);
    toggleIcon_->setFixedSize(24, 24);
    QPalette ip = toggleIcon_->palette();
    ip.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::faintText));
    toggleIcon_->setPalette(ip);
    // Two ways to the same action: a press arrives through PressScale, an activation of the
    // focused ring through setOnActivate().
    auto* ring = new FocusRing(new PressScale(toggleIcon_, [this] { toggleObscure(); }, 0.96));
    ring->setBorderRadius(999);
    ring->setOnDark(false);
    ring->setCanRequestFocus(true);
    ring->setOnActivate([this] { toggleObscure(); });
    ring->setObjectName(QStringLiteral("passwordToggle"));
    toggle_ = ring;
    password_->setTrailing(ring);
    connect(password_, &AppInput::submitted, this, [this] { submit(); });
    formLayout_->addWidget(password_);

    errorArea_ = new QWidget(form_);
    auto* ea = new QVBoxLayout(errorArea_);
    // The 18 px above the box belong to the area, so the gap grows and shrinks with it and a
    // collapsed area leaves no hole in the form.
    ea->setContentsMargins(0, 18, 0, 0);
    auto* box = new ErrorBox;
    errorBox_ = box;
    ea->addWidget(new FadeUp(box, {}, 8));
    errorArea_->hide();
    errorArea_->setMaximumHeight(0);
    errorGrow_ = new AppAnimation(errorArea_, 0);
    errorGrow_->onFrame = [this] {
        // heightForWidth() gives the height of the wrapped message at the current width, or a
        // negative value when the layout has no such dependence; the size hint then stands in. A
        // natural height of 80 at value 0.25 gives a limit of 20 px. The width is held at 1 or
        // more for an area not yet laid out.
        const int natural = errorArea_->layout()->heightForWidth(std::max(1, errorArea_->width()));
        const int full = natural > 0 ? natural : errorArea_->sizeHint().height();
        errorArea_->setMaximumHeight(int(std::round(errorGrow_->value() * full)));
    };
    // Once open, the limit is lifted so that a longer message or a narrower window can make the
    // box taller. Once closed, the area is hidden and takes no part in the layout.
    errorGrow_->onFinished = [this] {
        if (errorGrow_->value() >= 1)
            errorArea_->setMaximumHeight(QWIDGETSIZE_MAX);
        else
            errorArea_->hide();
    };
    formLayout_->addWidget(errorArea_);
    gap();  // 2: 22 / 18

    AppButton::Options bs;
    bs.label = QStringLiteral("Kirish");
    bs.kind = AppButtonKind::primary;
    bs.expand = true;
    bs.onPressed = [this] { submit(); };
    button_ = new AppButton(bs, form_);
    formLayout_->addWidget(button_);

    formFooter_ = new QWidget(form_);
    auto* ff = new QVBoxLayout(formFooter_);
    ff->setContentsMargins(0, 18, 0, 0);
    ff->addWidget(trustNote());
    formLayout_->addWidget(formFooter_);
    toggleObscure();  // sets the icon and texts for the hidden state
    toggleObscure();
}

// The box exists from construction on; shownError_ decides whether it counts as shown. While it
// shrinks away it is still on screen with its old text, yet this already returns null.
QWidget* LoginScreen::errorBox() const { return shownError_ ? errorBox_ : nullptr; }
QString LoginScreen::errorText() const { return shownError_ ? static_cast<ErrorBox*>(errorBox_)->message() : QString(); }

int LoginScreen::errorAnnouncements() const { return static_cast<ErrorBox*>(errorBox_)->announcements(); }

// Changes how the text is drawn, not the text. The tip names what the next press will do, so a
// hidden password gets the open eye and the words for showing it; the tooltip and the spoken label
// share it.
void LoginScreen::toggleObscure() {
    obscure_ = !obscure_;
    password_->lineEdit()->setEchoMode(obscure_ ? QLineEdit::Password : QLineEdit::Normal);
    const QString tip = obscure_ ? QStringLiteral("Parolni ko'rsatish") : QStringLiteral("Parolni yashirish");
    toggleIcon_->setText(QString(QChar(obscure_ ? kEye : kEyeOff)));
    toggle_->setToolTip(tip);
    static_cast<FocusRing*>(toggle_)->setSemanticLabel(tip);
}

void LoginScreen::applyLayout(bool force) {
    const AppContextData c = AppContext::of(this);
    const bool split = c.windowClass() == AppWindowClass::expanded;
    const bool compact = c.isCompact();
    // Resize events come often, and most of the work below moves the form. Nothing happens unless
    // split or compact flips, so resizing within one window class leaves the form where it is.
    if (!force && laidOut_ && split == split_ && compact == compact_) return;
    laidOut_ = true;
    split_ = split;
    compact_ = compact;

    heading_->setStyle(text(AppFamily::sora, compact ? 20 : 24, 800, QColor::fromRgba(AppColors::ink), -0.3, 1.15));
    const int g[] = {compact ? 18 : 22, compact ? 14 : 18, compact ? 18 : 22};
    // Compact gives 18, 14 and 18 px, otherwise 22, 18 and 22, in the order buildForm() added the
    // gaps.
    for (size_t i = 0; i < gaps_.size(); ++i) gaps_[i]->changeSize(0, g[i], QSizePolicy::Minimum, QSizePolicy::Fixed);
    static_cast<QVBoxLayout*>(formFooter_->layout())->setContentsMargins(0, compact ? 14 : 18, 0, 0);
    formFooter_->setVisible(!split);
    // changeSize() on a spacer does not tell its layout; without this the old gaps could stay
    // until something else caused a new layout.
    formLayout_->invalidate();

    // Take the form out of wherever it sits before the old stacked view goes;
    // the field being typed in keeps the focus. The window's own focus child
    // counts too: before the window is first activated it is the one that
    // will get the keys, and the move would otherwise drop it.
    QPointer<QWidget> focused = window()->focusWidget();
    // Focus outside the form is not disturbed by the move, so it is not set again at the end.
    if (focused && !form_->isAncestorOf(focused)) focused = nullptr;
    form_->setParent(this);  // never parentless: a field may be inside its own handler
    // Split only gives the form another slot. The old stacked column stays hidden, without the
    // form, until the next stacked layout clears it.
    if (split) {
        splitSlot_->insertWidget(0, form_);
    } else {
        // The stacked view follows the window class's paddings; rebuilt on change.
        QLayout* sv = stackedView_->layout();
        AppRetire::clear(sv);
        auto* column = new StaggeredColumn(compact ? 14 : 18);
        column->addItem(new CompactBrand(compact));
        stackedCard_ = new FormCard;
        stackedSlot_ = new QVBoxLayout(stackedCard_);
        const int pad = compact ? 18 : 22;
        stackedSlot_->setContentsMargins(pad, pad, pad, pad);
        stackedSlot_->addWidget(form_);
        column->addItem(stackedCard_);
        const int side = compact ? 14 : 22;
        const int top = compact ? 18 : 26;  // 26.4 rounded
        const int bottom = top + int(std::round(AppResponsive::keyboardInset(c)));
        sv->addWidget(scroller(centred(column, QMargins(side, top, side, bottom), 420), stackedView_));
    }
    // setParent() hides a widget, so the form has to be shown again after each move.
    form_->show();
    splitView_->setVisible(split);
    stackedView_->setVisible(!split);
    if (focused) focused->setFocus(Qt::OtherFocusReason);
}

// The layout is settled before the base class sees the event. The focus request is queued, so it
// runs after the event has been handled, and its QPointer covers a screen destroyed in between.
bool LoginScreen::event(QEvent* e) {
    if (e->type() == AppContext::eventType() || e->type() == QEvent::Resize) applyLayout();
    const bool handled = state::ConsumerWidget::event(e);
    // Whenever the page opens, or its window becomes active (the window
    // hands the focus out only after this event), typing goes to the phone.
    if (e->type() == QEvent::Show || e->type() == QEvent::WindowActivate)
        QMetaObject::invokeMethod(this, [self = QPointer<LoginScreen>(this)] { if (self) self->focusPhone(); },
                                  Qt::QueuedConnection);
    return handled;
}

void LoginScreen::focusPhone() {
    // Disabled fields mean a sign-in is under way, and build() deals with the focus after that.
    if (!isVisible() || !phone_->lineEdit()->isEnabled()) return;
    // A field the user has put the focus in keeps it.
    QWidget* f = window()->focusWidget();
    if (f && (f == phone_->lineEdit() || f == password_->lineEdit()) && f->isVisible()) {
        // The window may remember a field as its focus child while the field has no real keyboard
        // focus. Once the window is active, it is given that focus instead of being replaced by
        // the phone field.
        if (isActiveWindow() && !f->hasFocus()) f->setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    phone_->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::build() {
    const AuthState auth = watch(authControllerProvider);
    const bool busy = auth.busy;
    phone_->setEnabledField(!busy);
    password_->setEnabledField(!busy);
    button_->setBusy(busy);
    // While busy the button has no handler, so a press cannot reach submit(), which also checks
    // for itself.
    if (busy)
        button_->setOnPressed({});
    else
        button_->setOnPressed([this] { submit(); });
    // The message is replaced but not cleared when the error goes, so the box keeps its words
    // while it shrinks. The area is shown before the animation starts, still held at height 0 on a
    // first error.
    if (auth.error) {
        static_cast<ErrorBox*>(errorBox_)->setMessage(*auth.error);
        errorArea_->show();
    }
    // Compares presence, not text: going from one error to another changes the message in place
    // without playing the animation again. shownError_ still holds the previous state here, so it
    // may only be updated afterwards.
    if (auth.error.has_value() != shownError_.has_value()) {
        // The area grows to the box's height or shrinks away (280 ms, kit curve).
        const bool reduce = AppContext::of(this).reduceMotion;
        errorGrow_->animateTo(auth.error ? 1 : 0, reduce ? 0 : AppMotion::entranceMs, AppMotion::kitCurve());
    }
    shownError_ = auth.error;
    // A refused sign-in leaves the fields enabled again with the focus gone with
    // them: the password field takes it, so a reader says where the user is.
    if (wasBusy_ && !busy && auth.error)
        QMetaObject::invokeMethod(this, [self = QPointer<LoginScreen>(this)] {
            // Checked again because the call is queued: by now the screen may be gone or hidden,
            // or a new sign-in may have disabled the fields.
            if (!self || !self->isVisible() || !self->password_->lineEdit()->isEnabled()) return;
            QWidget* f = QApplication::focusWidget();
            if (f != self->phone_->lineEdit() && f != self->password_->lineEdit())
                self->password_->lineEdit()->setFocus(Qt::OtherFocusReason);
        }, Qt::QueuedConnection);
    // Stored last, so that the test above sees the change from busy to idle. A later rebuild with
    // the same error finds wasBusy_ false and leaves the focus alone.
    wasBusy_ = busy;
}

void LoginScreen::submit() {
    // A second Enter in the same turn comes before the rebuild: the state says busy already.
    if (read(authControllerProvider).busy || !phone_->lineEdit()->isEnabled()) return;
    // Both fields are validated before either result is tested, so two empty fields both show
    // their message; joined in one && expression, the second would be skipped.
    const bool phoneOk = phone_->validate();
    const bool passwordOk = password_->validate();
    if (!phoneOk || !passwordOk) return;
    // Disabling a focused widget makes Qt hand the focus to the next one. Clearing it first keeps
    // it from jumping to another control during the sign-in.
    if (QWidget* f = QApplication::focusWidget(); f && form_->isAncestorOf(f)) f->clearFocus();
    // Disabled at once instead of waiting for build(), which closes the gap in which a second
    // submit could pass the check at the top.
    phone_->setEnabledField(false);
    password_->setEnabledField(false);
    signIn(PhoneField::wire(phone_->text()), password_->text());  // runs on by itself
}

// Both strings are taken by value, as the coroutine goes on after submit() has returned. After the
// await the screen is touched only through self.
QCoro::Task<void> LoginScreen::signIn(QString phone, QString password) {
    QPointer<LoginScreen> self(this);
    AuthController& auth = read(authControllerProvider.notifier());
    try {
        auto pending = auth.login(phone, password);
        co_await std::move(pending);
    } catch (const std::exception& e) {
        // The exception is logged and goes no further; the text the user sees comes from the auth
        // state's error in build().
        qCDebug(lcLogin) << "sign-in failed:" << e.what();
    }
    // Asks for a rebuild on success and failure alike: submit() disabled the fields directly, and
    // if the state ended as it began, no other rebuild would enable them again.
    if (self) self->markNeedsBuild();
}
