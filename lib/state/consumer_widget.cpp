/*
 * Runs build() at the first show or through ensureBuilt(), and again, queued, after a watched
 * provider changes. Each build gathers its watches in newWatches_, which then replace watches_, so
 * the widget follows just what its latest build read.
 */
#include "state/consumer_widget.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QMetaObject>

Q_LOGGING_CATEGORY(lcConsumer, "zarvek.state.widget", QtDebugMsg)

namespace state {

ConsumerWidget::ConsumerWidget(QWidget* parent) : QWidget(parent) {}

ConsumerWidget::~ConsumerWidget() {
    closeWatches(watches_);
    closeWatches(newWatches_);
}

Container& ConsumerWidget::container() const {
    Container* c = ProviderScope::containerOf(this);
    if (!c) throw std::logic_error("ConsumerWidget without a ProviderScope above it");
    return *c;
}

void ConsumerWidget::ensureBuilt() {
    if (buildCount_ == 0 && !building_) runBuild(true);
}

void ConsumerWidget::markNeedsBuild() {
    if (scheduled_) return;
    scheduled_ = true;
    // Queued with this widget as context: dropped if the widget goes first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the build, so a change arriving during it can schedule another.
            scheduled_ = false;
            runBuild(false);
        },
        Qt::QueuedConnection);
}

bool ConsumerWidget::event(QEvent* e) {
    // Built before the base class handles the event, so the widget has its content when it
    // appears.
    if (e->type() == QEvent::Show && buildCount_ == 0 && !building_) runBuild(false);
    return QWidget::event(e);
}

void ConsumerWidget::runBuild(bool rethrow) {
    if (building_) return;
    building_ = true;
    newWatches_.clear();
    try {
        build();
    } catch (const std::exception& e) {
        // An exception must not leave an event handler; what was watched so
        // far stays watched, so a later change builds again.
        building_ = false;
        // The caller gets the exception, and buildCount_ and the old watches stay as they were, so
        // ensureBuilt() can try again.
        if (rethrow) {
            closeWatches(newWatches_);
            throw;
        }
        qCWarning(lcConsumer) << "build failed:" << e.what();
    } catch (...) {
        building_ = false;
        if (rethrow) {
            closeWatches(newWatches_);
            throw;
        }
        qCWarning(lcConsumer) << "build failed";
    }
    building_ = false;
    // A build that failed and was logged counts too, so showing the widget again does not repeat
    // it.
    ++buildCount_;
    // Subscribe before unsubscribing, so a value watched in both builds stays.
    auto old = std::move(watches_);
    watches_ = std::move(newWatches_);
    newWatches_.clear();
    closeWatches(old);
}

void ConsumerWidget::addWatch(Container& c, detail::ElementBase* el) {
    // Outside build() a watch is a plain read.
    if (!building_) return;
    for (const auto& s : newWatches_)
        if (s->source == el && s->active) return;
    containerLife_ = c.lifeToken();
    detail::Sub s;
    s.kind = detail::Sub::Kind::Watcher;
    s.call = [self = QPointer<ConsumerWidget>(this)] {
        if (self) self->markNeedsBuild();
    };
    newWatches_.push_back(el->addSub(std::move(s)));
}

void ConsumerWidget::closeWatches(std::vector<std::shared_ptr<detail::Sub>>& subs) {
    // Once the token has expired the elements are gone and source must not be followed; an
    // inactive sub is skipped for the same reason.
    if (!containerLife_.expired()) {
        for (auto& s : subs)
            if (s->active) s->source->removeSub(s.get());
    }
    subs.clear();
}

}  // namespace state
