/*
 * Keeps the graph of provider elements: creates them on first use, rebuilds them when stale and
 * disposes of those no longer used. A change travels as dirty marks from an element to its
 * dependents, while the rebuild itself waits for the next ensureFresh(). Elements with listeners
 * are queued in eager_ and rebuilt by flushEager() once the marking is over. Disposal checks are
 * posted through helper_ and run on a later event-loop pass.
 */
#include "state/state.h"

#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcState, "zarvek.state", QtDebugMsg)

namespace state {
namespace detail {

ElementBase::ElementBase(Container& c, const DefBase* key, Lifetime l) : container_(c), key_(key), lifetime_(l) {}

ElementBase::~ElementBase() = default;

void ElementBase::ensureFresh() {
    if (disposed_) throw DisposedError("provider read after dispose");
    if (built_ && dirty_ == Dirty::None) return;
    // On a first build, A reading B reading A arrives here again with building_ set and throws
    // instead of recursing without end.
    if (building_) throw std::logic_error("provider depends on itself");
    const Dirty why = built_ ? dirty_ : Dirty::None;
    // The previous run's dependencies and disposers end first, so the new run records its own from
    // nothing.
    clearRun();
    // Reset before the build, so a mark that arrives during a rebuild is not wiped afterwards.
    dirty_ = Dirty::None;
    ref_ = std::shared_ptr<Ref>(new Ref(&container_, this));
    building_ = true;
    performBuild(why);  // catches the body's exceptions
    building_ = false;
    built_ = true;
}

void ElementBase::clearRun() {
    if (ref_) {
        // Code from the old run may still hold the Ref; the flag tells it that its run is over.
        ref_->live_ = false;
        ref_.reset();
    }
    // Both lists are moved out before use, so callbacks that reach back into this element cannot
    // change the list being walked.
    auto own = std::move(ownSubs_);
    ownSubs_.clear();
    for (auto& s : own) {
        if (s->active) s->source->removeSub(s.get());
    }
    auto disposers = std::move(disposers_);
    disposers_.clear();
    for (auto& f : disposers) f();
}

void ElementBase::markDirty(Dirty why) {
    // An element that was never built needs no mark, as its next read builds it anyway.
    if (!built_ || disposed_) return;
    // Subscribers were told at the first mark. If D depends on B and C, and both on A, D is marked
    // through B and the mark through C stops here. Only the reason can still change, to
    // DependencyChanged.
    if (dirty_ != Dirty::None) {
        if (why == Dirty::DependencyChanged) dirty_ = why;
        return;
    }
    dirty_ = why;
    // Callbacks may add or remove subscriptions, so a copy is walked and the active flag skips
    // those closed meanwhile.
    const auto subs = subs_;
    for (const auto& s : subs) {
        if (!s->active) continue;
        switch (s->kind) {
        case Sub::Kind::Dependent: s->dependent->markDirty(Dirty::DependencyChanged); break;
        case Sub::Kind::Watcher: s->call(); break;
        // Queued instead of rebuilt here, where other dependents may not be marked yet.
        case Sub::Kind::Listener: container_.queueEagerRebuild(this); break;
        }
    }
}

void ElementBase::notifyChanged(bool restart) {
    const auto subs = subs_;
    // Dependents are marked before any callback runs, so a callback that reads one gets a rebuilt
    // value, not a stale one. Without restart, the restartOnly ones are left alone.
    for (const auto& s : subs) {
        if (s->active && s->kind == Sub::Kind::Dependent && (restart || !s->restartOnly))
            s->dependent->markDirty(Dirty::DependencyChanged);
    }
    for (const auto& s : subs) {
        if (s->active && s->kind != Sub::Kind::Dependent) s->call();
    }
    container_.flushEager();
}

std::shared_ptr<Sub> ElementBase::addSub(Sub s) {
    s.source = this;
    auto p = std::make_shared<Sub>(std::move(s));
    subs_.push_back(p);
    return p;
}

void ElementBase::removeSub(Sub* s) {
    // Cleared first, because loops over a copy of subs_ still hold this sub.
    s->active = false;
    subs_.erase(std::remove_if(subs_.begin(), subs_.end(), [s](const auto& p) { return p.get() == s; }), subs_.end());
    if (!hasSubscribers() && lifetime_ == Lifetime::AutoDispose) container_.scheduleDisposeCheck(key_);
}

void ElementBase::unpin() {
    --pins_;
    if (!hasSubscribers() && lifetime_ == Lifetime::AutoDispose) container_.scheduleDisposeCheck(key_);
}

void ElementBase::addDependency(ElementBase* dep, bool restartOnly) {
    if (dep == this) return;
    // One subscription per source, and the stronger wish wins: a restartOnly dependency also added
    // as a full one becomes full, never the reverse.
    for (auto& s : ownSubs_) {
        if (s->active && s->kind == Sub::Kind::Dependent && s->source == dep) {
            if (!restartOnly) s->restartOnly = false;
            return;
        }
    }
    Sub s;
    s.kind = Sub::Kind::Dependent;
    s.dependent = this;
    s.restartOnly = restartOnly;
    ownSubs_.push_back(dep->addSub(std::move(s)));
}

void ElementBase::dispose() {
    if (disposed_) return;
    clearRun();
    onDispose();
    disposed_ = true;
    // Holders of these subs check the flag before following source, which may soon be gone.
    for (auto& s : subs_) s->active = false;
    subs_.clear();
}

}  // namespace detail

// ---------------------------------------------------------------- Subscription

void Subscription::close() {
    auto s = sub_.lock();
    if (!s || containerLife_.expired() || !s->active) return;
    s->source->removeSub(s.get());
}

bool Subscription::active() const {
    auto s = sub_.lock();
    return s && s->active && !containerLife_.expired();
}

// ---------------------------------------------------------------- Ref

void Ref::onDispose(std::function<void()> f) {
    check();
    element_->addDisposer(std::move(f));
}

void Ref::invalidateSelf() {
    check();
    element_->markDirty(detail::Dirty::Invalidated);
    container_->flushEager();
}

void Ref::invalidate(const ProviderBase& p) {
    check();
    container_->invalidate(p);
}

Container& Ref::container() {
    check();
    return *container_;
}

// ---------------------------------------------------------------- Container

Container::Container(std::vector<Override> overrides) : helper_(std::make_unique<QObject>()) {
    // For a target listed twice, the last override wins.
    for (auto& o : overrides) overrides_[o.target] = o.replacement;
}

Container::~Container() {
    // From here element() refuses to create, which also keeps order_ from growing under the loop
    // below.
    destroying_ = true;
    life_.reset();
    // The latest created goes first. The map is cleared only after the loop, so each clearRun()
    // can still reach the sources it unsubscribes from.
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        auto found = elements_.find(*it);
        if (found != elements_.end()) found->second->dispose();
    }
    elements_.clear();
}

detail::ElementBase& Container::element(const detail::DefBase* key) {
    auto it = elements_.find(key);
    if (it != elements_.end()) return *it->second;
    if (destroying_) throw DisposedError("provider read while its container is going");
    // An override supplies the definition, but the element is stored under the original key, so
    // reads and invalidate() find it by that.
    auto ov = overrides_.find(key);
    const detail::DefBase* def = ov != overrides_.end() ? ov->second.get() : key;
    auto el = def->createElement(*this, key);
    auto& ref = *el;
    elements_.emplace(key, std::move(el));
    order_.push_back(key);
    // Read once and never watched: an auto-disposing value goes at the end of the turn.
    if (key->lifetime == Lifetime::AutoDispose) scheduleDisposeCheck(key);
    return ref;
}

void Container::invalidate(const ProviderBase& p) {
    auto it = elements_.find(p.key());
    // Nothing was created, so there is nothing stale.
    if (it == elements_.end()) return;
    it->second->markDirty(detail::Dirty::Invalidated);
    flushEager();
}

void Container::scheduleDisposeCheck(const detail::DefBase* key) {
    if (destroying_) return;
    disposeCandidates_.insert(key);
    if (disposeCheckPosted_) return;
    disposeCheckPosted_ = true;
    QMetaObject::invokeMethod(helper_.get(), [this] { runDisposeChecks(); }, Qt::QueuedConnection);
}

void Container::runDisposeChecks() {
    while (!disposeCandidates_.empty()) {
        const auto* key = *disposeCandidates_.begin();
        disposeCandidates_.erase(disposeCandidates_.begin());
        auto it = elements_.find(key);
        // Checked again at this point: a subscriber that came since the check was posted saves the
        // element.
        if (it == elements_.end() || it->second->lifetime() != Lifetime::AutoDispose || it->second->hasSubscribers())
            continue;
        // Taken out of the maps before dispose(), so a disposer that reads this provider gets a
        // new element, not the one going away.
        auto el = std::move(it->second);
        elements_.erase(it);
        order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
        el->dispose();  // may make its own dependencies candidates
    }
    // Left set during the loop, which itself picks up new candidates: disposing of A, the only
    // user of B, lets B go in the same pass.
    disposeCheckPosted_ = false;
}

// The key is kept, not the pointer, as the element may be disposed of before the flush.
void Container::queueEagerRebuild(detail::ElementBase* e) { eager_.push_back(e->key()); }

void Container::flushEager() {
    // A nested call returns at once; the outer loop takes whatever it queued.
    if (flushing_) return;
    flushing_ = true;
    while (!eager_.empty()) {
        const auto* key = eager_.front();
        eager_.erase(eager_.begin());
        auto it = elements_.find(key);
        if (it != elements_.end() && !it->second->disposed() && !it->second->isBuilding()) it->second->ensureFresh();
    }
    flushing_ = false;
}

Subscription Container::makeSubscription(const std::shared_ptr<detail::Sub>& s, QObject* owner) {
    Subscription h;
    h.sub_ = s;
    h.containerLife_ = life_;
    if (owner) {
        // With helper_ as context the connection ends with the container, and the handle's weak
        // references keep nothing alive.
        QObject::connect(owner, &QObject::destroyed, helper_.get(), [h]() mutable { h.close(); });
    }
    return h;
}

}  // namespace state
