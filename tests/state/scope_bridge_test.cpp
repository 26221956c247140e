// The scope lookup from widgets placed outside the tree they serve: a bridge
// names the widget whose scope counts, at any depth and through other bridges.
#include "state/provider_scope.h"

#include <QPointer>
#include <gtest/gtest.h>

using namespace state;

namespace {

// A widget living on a window of its own that serves `owner`.
class Bridged : public QWidget, public ScopeBridge {
public:
    explicit Bridged(QWidget* owner, QWidget* parent = nullptr) : QWidget(parent), owner_(owner) {}
    const QWidget* scopeOwner() const override { return owner_; }

private:
    QPointer<QWidget> owner_;
};

}  // namespace

TEST(ScopeBridge, LookupsGoThroughTheOpener) {
    ProviderScope scope(std::make_unique<Container>());
    auto* page = new QWidget;
    scope.setChild(page);
    auto* inPage = new QWidget(page);
    QWidget window;  // the top-level window, outside the scope's tree
    auto* overlay = new Bridged(inPage, &window);
    auto* content = new QWidget(new QWidget(overlay));
    auto* nested = new Bridged(content, &window);  // opened from inside the first overlay
    auto* nestedContent = new QWidget(nested);
    auto* orphan = new Bridged(nullptr, &window);  // its opener gone: its own parents count
    auto* plain = new QWidget(&window);

    struct Row {
        const char* name;
        const QWidget* from;
        ProviderScope* scope;
    };
    const Row rows[] = {
        {"the scope itself", &scope, &scope},
        {"a page widget", inPage, &scope},
        {"an overlay", overlay, &scope},
        {"deep in an overlay", content, &scope},
        {"an overlay opened from an overlay", nestedContent, &scope},
        {"a bridge without an opener", orphan, nullptr},
        {"a widget on the window", plain, nullptr},
        {"nothing", nullptr, nullptr},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ProviderScope::scopeOf(r.from), r.scope) << r.name;
        EXPECT_EQ(ProviderScope::containerOf(r.from), r.scope ? &r.scope->container() : nullptr) << r.name;
    }
}

namespace {
int g_keptBuilds = 0;
const state::Provider<int> keptCounted{[](state::Ref&) { return ++g_keptBuilds; }};
}  // namespace

// A container kept from a widget reaches the container after the widget has
// gone, and nothing once the container itself has gone.
TEST(KeptContainer, OutlivesItsWidgetButNotItsContainer) {
    auto scope = std::make_unique<state::ProviderScope>(std::make_unique<state::Container>());
    auto* page = new QWidget;
    scope->setChild(page);
    const state::KeptContainer kept = state::ProviderScope::keep(page);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept.get(), &scope->container());
    g_keptBuilds = 0;
    scope->container().read(keptCounted);
    scope->setChild(nullptr);  // the page goes
    kept.invalidate(keptCounted);
    EXPECT_EQ(scope->container().read(keptCounted), 2) << "invalidated through the kept container";
    scope.reset();
    EXPECT_FALSE(kept);
    kept.invalidate(keptCounted);  // nothing to reach, nothing touched
    EXPECT_FALSE(state::ProviderScope::keep(nullptr));
}
