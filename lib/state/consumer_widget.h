// A widget whose build() reads providers. A change of anything it watched
// schedules one new build at the end of the event-loop turn, however many
// changes came. It finds its container through the widget tree (a
// ProviderScope above it) and ends its subscriptions when it goes.
//
//   class Badge : public state::ConsumerWidget {
//       QLabel* label_ = new QLabel(this);
//       void build() override {
//           label_->setText(QString::number(watch(counterProvider)));
//           if (isFirstBuild())
//               listen(authProvider, [this](const auto& prev, const auto& next) { ... });
//       }
//   };
//
// The first build runs when the widget is first shown (or at ensureBuilt()).
#pragma once

#include "state/provider_scope.h"
#include "state/state.h"

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

namespace state {

class ConsumerWidget : public QWidget {
public:
    explicit ConsumerWidget(QWidget* parent = nullptr);
    ~ConsumerWidget() override;

    // Builds now if it never has; the build's exception reaches the caller.
    // (A build run from the event loop logs its exception instead.)
    void ensureBuilt();
    // Asks for a build at the end of this turn (once, however many calls).
    void markNeedsBuild();
    int buildCount() const { return buildCount_; }

protected:
    virtual void build() = 0;

    // Inside build(): reads p and builds again when it changes.
    template <class P> auto watch(const P& p) {
        Container& c = container();
        auto value = c.read(p);
        addWatch(c, &c.element(p.key()));
        return value;
    }
    template <class P> decltype(auto) read(const P& p) { return container().read(p); }
    // A listener that lives as long as this widget; call once (see isFirstBuild()).
    template <class P, class F> void listen(const P& p, F&& cb, bool fireImmediately = false) {
        container().listen(p, this, std::forward<F>(cb), fireImmediately);
    }
    // The container of the scope above; throws std::logic_error when none.
    Container& container() const;
    // The same container, for an action to use after its awaits (see KeptContainer).
    KeptContainer keepContainer() const { return KeptContainer(container()); }
    bool isFirstBuild() const { return buildCount_ == 0 && building_; }

    bool event(QEvent* e) override;

private:
    void runBuild(bool rethrow);
    void addWatch(Container& c, detail::ElementBase* el);
    void closeWatches(std::vector<std::shared_ptr<detail::Sub>>& subs);

    std::vector<std::shared_ptr<detail::Sub>> watches_;
    std::vector<std::shared_ptr<detail::Sub>> newWatches_;
    std::weak_ptr<int> containerLife_;
    bool building_ = false;
    bool scheduled_ = false;
    int buildCount_ = 0;
};

}  // namespace state
