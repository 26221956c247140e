// The banner on a rendered page: nothing until an update is ready, then the
// bar with its colours, icon, text and the restart button.
#include "core/update_service_provider.h"
#include "updater_fixture.h"
#include "widgets/update_banner.h"

#include "core/offline_store.h"
#include "host_mount.h"
#include "state/provider_scope.h"
#include "theme/app_fonts.h"

#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Opaque colours as 0xAARRGGBB. The tests compare the background exactly with pixel(), so those
// samples must fall on flat fill, away from anti-aliased strokes.
constexpr QRgb kBackground = 0xFFF7F2FE;
constexpr QRgb kPrimary = 0xFF5B0EC7;

// Pixels in r whose colour is near the primary colour (text and icon strokes are anti-aliased).
int inkPixels(const QImage& img, const QRect& r) {
    int n = 0;
    // QRect's bottom() and right() name the last row and column inside, hence <=. QRect(22, 12,
    // 16, 16) covers x 22 to 37 and y 12 to 27.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Accepts red 52 to 130, green 0 to 53 and blue 160 to 238. The background's red of
            // 247 is far outside, so plain fill never counts as ink.
            if (std::abs(c.red() - 0x5B) < 40 && std::abs(c.green() - 0x0E) < 40 && std::abs(c.blue() - 0xC7) < 40) ++n;
        }
    return n;
}

// The banner over a body, as the root view of the program mounted as the host mounts it.
struct Page {
    std::unique_ptr<HostMount> mount;
    QPointer<QWidget> window;
    UpdateBanner* banner = nullptr;
    QWidget* body = nullptr;

    explicit Page(std::shared_ptr<UpdateService> service) {
        zarvek::StartSetup setup;
        setup.store = std::shared_ptr<OfflineStore>();
        setup.updates = std::shared_ptr<UpdateService>();
        // The banner's service, without the start's own pending-swap step.
        setup.overrides = {updateServiceProvider.overrideWithValue(service)};
        auto frame = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(frame.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        banner = new UpdateBanner(frame.get());
        body = new QWidget(frame.get());
        body->setAutoFillBackground(true);
        column->addWidget(banner);
        column->addWidget(body, 1);
        // The lambda carries a plain pointer, which keeps it copyable. The frame has no owner
        // until rootView runs, and rootView may run once only: a second call would give the widget
        // two owners.
        QWidget* made = frame.release();
        setup.rootView = [made] { return std::unique_ptr<QWidget>(made); };
        mount = std::make_unique<HostMount>(QSize(720, 360), std::move(setup));
        window = mount->window();
        banner->ensureBuilt();
        QCoreApplication::processEvents();
    }
};

}  // namespace

TEST(UpdateBannerLook, ShowsTheReadyVersionAndRestartsOnThePress) {
    LocalServer server;
    // Page is declared last in the test and so destroyed first, while the service, the sandbox and
    // the server it depends on still exist.
    ASSERT_TRUE(server.start());
    server.control("POST", "/update", {{"version", "1.3.0"}});
    Sandbox box;
    auto rec = std::make_shared<Recorded>();
    std::shared_ptr<UpdateService> service = makeService(box, server.apiBase(), rec);
    Page page(service);

    // Not ready: the page starts at the very top.
    EXPECT_EQ(page.banner->height(), 0);
    EXPECT_EQ(page.body->y(), 0);
    EXPECT_EQ(page.banner->text(), "");

    // The check runs after the page is built, so the banner has to follow the service's change of
    // state and cannot pass by reading ready at construction.
    awaitTask(service->checkNow());
    ASSERT_EQ(service->state(), UpdateState::ready);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(page.banner->height(), UpdateBanner::kHeight);
    EXPECT_EQ(page.banner->width(), 720) << "full width";
    EXPECT_EQ(page.body->y(), UpdateBanner::kHeight) << "the page sits below the bar";
    EXPECT_EQ(page.banner->text(), QString::fromUtf8("Yangi versiya tayyor · 1.3.0"));
    EXPECT_EQ(page.banner->accessibleName(), page.banner->text());

    const QImage img = page.banner->grab().toImage();
    img.save(QStringLiteral(ZARVEK_BINARY_DIR "/update_banner.png"));  // for a person to look at
    // Stops here if the grab is scaled by a device pixel ratio, since the pixel coordinates below
    // count one image pixel per layout pixel.
    ASSERT_EQ(img.height(), UpdateBanner::kHeight);
    EXPECT_EQ(img.pixel(3, 3), kBackground) << "padding corner";
    EXPECT_EQ(img.pixel(719 - 3, 36), kBackground);
    EXPECT_EQ(img.pixel(12, 20), kBackground) << "left padding of 22 holds no ink";
    EXPECT_GT(inkPixels(img, QRect(22, 12, 16, 16)), 8) << "the update icon, 16 px after the 22 px padding";
    // The gap is x 38 to 47 and the text starts at 22 + 16 + 10 = 48. The sample starts at 39,
    // leaving one column for the icon's soft edge.
    EXPECT_EQ(inkPixels(img, QRect(39, 8, 9, 24)), 0) << "the 10 px gap";
    EXPECT_GT(inkPixels(img, QRect(48, 8, 140, 24)), 30) << "the text in the primary colour";

    QAbstractButton* button = page.banner->restartButton();
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "Qayta ishga tushirish");
    EXPECT_EQ(button->height(), 28);
    // right() is the last column inside the button, so 22 free columns in a 720 px bar put it at
    // 697, not 698.
    EXPECT_EQ(button->geometry().right(), 720 - 22 - 1) << "22 px from the right edge";
    EXPECT_EQ(button->y(), 6);
    // The kit's labelSmall in its ui form at 11 px, weight 700.
    EXPECT_EQ(button->font().family(), AppFonts::familyName(AppFamily::manrope, false));
    EXPECT_EQ(button->font().styleName(), AppFonts::styleNameFor(700));
    // 11 px at 96 dots per inch is 8.25 points.
    EXPECT_DOUBLE_EQ(button->font().pointSizeF(), 11 * 72.0 / 96.0);
    // 0.2 is 12.8 steps of 1/64, not a whole number, so the stored spacing can only be close to
    // it.
    EXPECT_NEAR(button->font().letterSpacing(), 0.2, 1.0 / 64) << "Qt keeps spacing in 1/64 px";
    const QRect label = button->geometry().adjusted(14, 4, -14, -4);
    EXPECT_GT(inkPixels(img, label), 30) << "the button's label in the primary colour";
    EXPECT_EQ(img.pixel(button->geometry().left() + 2, button->geometry().top() + 2), kBackground)
        << "a text button: no fill of its own at rest";
    EXPECT_EQ(img.pixel(button->geometry().left() - 1, 20), kBackground);

    // Nothing is awaited between the click and the checks: the start and the exit must both happen
    // inside the click's handler.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(rec->starts, 1) << "the swap script was started";
    EXPECT_EQ(rec->program, "/bin/sh");
    EXPECT_EQ(rec->exitCode, 0) << "and the process ends with 0";
}

TEST(UpdateBannerLook, ALongVersionIsCutWithAnEllipsisBeforeTheButton) {
    LocalServer server;
    ASSERT_TRUE(server.start());
    // Newer than 1.2.1 already at the second part. The parts are digits throughout because a
    // letter in the version would end the check in failed, with no bar to measure.
    server.control("POST", "/update", {{"version", "1.3.0.1111111111.2222222222.3333333333.4444444444"}});
    Sandbox box;
    std::shared_ptr<UpdateService> service = makeService(box, server.apiBase());
    Page page(service);
    // Narrowed before the update is ready, so the bar first shows its text at 320 px, where the
    // button's last column is 320 - 22 - 1 = 297.
    page.window->resize(320, 360);
    awaitTask(service->checkNow());
    ASSERT_EQ(service->state(), UpdateState::ready);
    QCoreApplication::processEvents();
    const QImage img = page.banner->grab().toImage();
    const QRect button = page.banner->restartButton()->geometry();
    EXPECT_EQ(button.right(), 320 - 22 - 1);
    // The text stops before the button: the few pixels just left of it are background.
    EXPECT_EQ(inkPixels(img, QRect(button.left() - 2, 6, 2, 28)), 0);
}
