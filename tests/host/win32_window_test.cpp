// The window base and start-up helpers, in-process on the offscreen platform.
#include "app_icon.h"
#include "utils.h"
#include "win32_window.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace {

// Runs event passes until done() holds and returns its final answer, so a condition met on the
// last pass still counts. It is tested before each pass: one that already holds processes no
// events. The limit counts passes, not time, and nothing sleeps between them.
template <class F> bool pump(F done, int rounds = 500) {
    for (int i = 0; i < rounds && !done(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return done();
}

// A window with a plain widget for content, like the engine's view.
class ContentWindow : public Win32Window {
public:
    // Set to false before Open to make OnWindowCreated refuse before it builds a widget.
    bool createContent = true;
    // Running total over the object's life, so a test that reopens the window compares it with an
    // earlier reading.
    int destroyed = 0;
    // Turns null by itself once the widget is deleted, whoever deletes it; the tests read that as
    // proof of destruction.
    QPointer<QWidget> content;

protected:
    bool OnWindowCreated() override {
        if (!createContent) return false;
        content = new QWidget;
        EmbedChild(content);
        return true;
    }
    void OnWindowDestroyed() override {
        ++destroyed;
        // Deleting null does nothing, so this also holds when creation was refused or the widget
        // has already gone.
        delete content.data();
    }
};

}  // namespace

TEST(Win32Window, OpensHiddenAtItsPlaceAndKeepsTheContentFilled) {
    ContentWindow window;
    ASSERT_TRUE(window.Open("Sarlavha", Win32Window::Point(10, 10), Win32Window::Size(1360, 860)));
    platform::NativeWindow* handle = window.GetHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->isVisible()) << "opened visible";
    EXPECT_EQ(handle->windowTitle(), "Sarlavha");
    EXPECT_EQ(handle->geometry(), QRect(10, 10, 1360, 860));
    EXPECT_EQ(handle->minimumSize(), QSize(320, 360)) << "client area limit";
    // Child coordinates are relative to the parent: the window sits at 10,10 but its content
    // starts at 0,0.
    EXPECT_EQ(window.content->geometry(), QRect(0, 0, 1360, 860));

    window.Reveal();
    EXPECT_TRUE(handle->isVisible());
    handle->resize(100, 100);  // below the limit: Qt keeps the minimum
    // The result is dropped on purpose; the check below decides. Waiting on equality alone lets
    // the loop end at whatever size the window settled on.
    pump([&] { return window.content->size() == handle->size(); });
    EXPECT_EQ(handle->size(), QSize(320, 360));
    // Above the minimum in both directions, so the request is taken as it stands and the content
    // has a new size to follow.
    handle->resize(700, 500);
    ASSERT_TRUE(pump([&] { return window.content->size() == QSize(700, 500); })) << "content did not follow";
}

TEST(Win32Window, ClosingDestroysTheContentOnceAndReopeningReplacesTheWindow) {
    ContentWindow window;
    ASSERT_TRUE(window.Open("A", Win32Window::Point(0, 0), Win32Window::Size(400, 400)));
    // A QPointer rather than a plain pointer: it can be asked later whether the first window is
    // gone without touching freed memory.
    QPointer<platform::NativeWindow> first = window.GetHandle();
    ASSERT_TRUE(window.Open("B", Win32Window::Point(0, 0), Win32Window::Size(400, 400)));
    EXPECT_NE(window.GetHandle(), first.data());
    pump([&] { return first.isNull(); });
    EXPECT_TRUE(first.isNull()) << "the earlier window was not destroyed";

    window.Reveal();
    QPointer<platform::NativeWindow> handle = window.GetHandle();
    // Read after the second Open, so that only what the close below adds is counted.
    const int before = window.destroyed;
    // No events are pumped before the next three checks: the handle must be cleared and the
    // content deleted by the time close() returns. Only the window object itself may go later,
    // from the event loop.
    handle->close();
    EXPECT_EQ(window.GetHandle(), nullptr);
    EXPECT_TRUE(window.content.isNull()) << "content outlived its window";
    EXPECT_EQ(window.destroyed, before + 1);
    ASSERT_TRUE(pump([&] { return handle.isNull(); })) << "window object never freed";
}

TEST(Win32Window, OpenFailsWhenTheContentCannotBeCreated) {
    ContentWindow window;
    window.createContent = false;
    EXPECT_FALSE(window.Open("x", Win32Window::Point(0, 0), Win32Window::Size(10, 10)));
    // A refused Open still leaves a handle behind, so callers must go by the return value and not
    // by GetHandle().
    ASSERT_NE(window.GetHandle(), nullptr);
    EXPECT_FALSE(window.GetHandle()->isVisible()) << "a failed window is never shown";
}

TEST(Win32Window, TitleBarFollowsTheDesktopScheme) {
    // The palette belongs to the whole application; it is put back at the end so later tests start
    // from the same colours.
    const QPalette original = QApplication::palette();
    ContentWindow window;
    ASSERT_TRUE(window.Open("x", Win32Window::Point(0, 0), Win32Window::Size(400, 400)));
    struct Row {
        const char* name;
        QColor windowColour;
        bool dark;
    };
    // The palette changes while the window is already open, and the third row goes back from light
    // to dark, so a title bar that is set once or switches one way only fails.
    for (const Row& row : {Row{"dark scheme", QColor(30, 30, 30), true}, Row{"light scheme", QColor(240, 240, 240), false},
                           Row{"dark again while running", QColor(10, 10, 40), true}}) {
        QPalette p = original;
        p.setColor(QPalette::Window, row.windowColour);
        QApplication::setPalette(p);
        // The predicate is never true, so this is exactly five event passes, and the return value
        // means nothing.
        pump([] { return false; }, 5);
        EXPECT_EQ(window.GetHandle()->property("darkTitleBar").toBool(), row.dark) << row.name;
    }
    QApplication::setPalette(original);
}

TEST(CommandLine, ArgumentsAfterTheProgramNameAsUtf8) {
    struct Row {
        const char* name;
        std::vector<const char*> argv;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"program name only", {"zarvek"}, {}},
        {"two arguments", {"zarvek", "a b", "c"}, {"a b", "c"}},
        {"invalid UTF-8 keeps its place as empty", {"zarvek", "x", "\xff\xfe", "y"}, {"x", "", "y"}},
        {"truncated sequence", {"zarvek", "\xd0"}, {""}},
        {"non-ASCII", {"zarvek", "Oʻzbek"}, {"Oʻzbek"}},
        {"empty argument", {"zarvek", ""}, {""}},
    };
    for (const auto& row : rows) {
        // Rebuilt for the char** parameter. The pointers still lead to string literals, so the
        // callee must not write through them, and there is no null entry at the end: only the
        // count bounds the list.
        std::vector<char*> argv;
        for (const char* a : row.argv) argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(CommandLineArgumentsUtf8(int(argv.size()), argv.data()), row.expected) << row.name;
    }
    EXPECT_EQ(CommandLineArgumentsUtf8(0, nullptr), std::vector<std::string>{});

    // 0xD800 opens a surrogate pair but is followed by 'b'. The whole result becomes empty; the
    // valid 'a' and 'b' are not kept.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(Utf16ToUtf8(lone), "") << "unpaired surrogate";
    EXPECT_EQ(Utf16ToUtf8(nullptr), "");
    EXPECT_EQ(Utf16ToUtf8(u"so'm"), "so'm");
    std::u16string longText(40000, u'x');
    // Each 'x' is one UTF-8 byte, so the byte count equals the characters kept: 40000 go in, 32767
    // come out.
    EXPECT_EQ(Utf16ToUtf8(longText.c_str()).size(), 32767u) << "bounded length";
}

// The painted icon is the installed SVG's picture at every size a window
// system asks for (a drawing that drifts from the file shows here).
TEST(ZarvekIcon, MatchesTheInstalledSvgAtEverySize) {
    QSvgRenderer svg(QStringLiteral(ZARVEK_ICON_SVG));
    ASSERT_TRUE(svg.isValid());
    const QIcon icon = ZarvekIcon();
    EXPECT_TRUE(icon.availableSizes().isEmpty()) << "listed sizes: the window system would get only those";
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(side);
        QImage want(side, side, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels; without the fill, the parts the SVG leaves open
        // would compare against garbage.
        want.fill(Qt::transparent);
        QPainter p(&want);
        svg.render(&p);
        p.end();
        const QImage got = icon.pixmap(side).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Must stop the test on a mismatch, since the loops below read both images with the same
        // bounds.
        ASSERT_EQ(got.size(), want.size());
        int worst = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
                // Keeps the largest difference of any one channel, not a sum: alpha 250 against
                // 243 gives 7 and passes, 250 against 241 gives 9 and fails.
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        EXPECT_LE(worst, 8) << "differs from the SVG by " << worst << " in a channel";
    }
}
