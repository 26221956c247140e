// The provider container: values created lazily on first read, kept for the
// container's life (or, for auto-disposing providers, until the end of the
// event-loop turn after their last watcher or listener leaves), rebuilt when
// what they watch changes.
//
// Providers are global const handles; the container holds their values.
//
//   // header
//   extern const state::Provider<std::shared_ptr<Api>> apiProvider;
//   extern const state::StateProvider<int> pageProvider;
//   extern const state::FutureProvider<Items> itemsProvider;
//   extern const state::NotifierProvider<Counter> counterProvider;
//   extern const state::FutureFamily<Item, QString> itemProvider;
//
//   // source
//   const state::Provider<std::shared_ptr<Api>> apiProvider{
//       [](state::Ref&) { return std::make_shared<Api>(); }};
//   const state::StateProvider<int> pageProvider{[](state::Ref&) { return 1; }};
//   const state::FutureProvider<Items> itemsProvider{
//       [](state::Ref& ref) -> QCoro::Task<Items> {
//           auto api = ref.watch(apiProvider);
//           const int page = ref.watch(pageProvider);   // a new page: loading again
//           co_return co_await api->items(page);        // a throw becomes the error
//       },
//       state::Lifetime::AutoDispose};
//   const state::FutureFamily<Item, QString> itemProvider{
//       [](state::Ref& ref, const QString& id) -> QCoro::Task<Item> { ... },
//       state::Lifetime::AutoDispose};
//
//   class Counter : public state::Notifier<int> {
//   public:
//       int build() override { return 0; }
//       void increment() { setState(state() + 1); }
//   };
//   const state::NotifierProvider<Counter> counterProvider;
//
//   // use
//   state::Container c({apiProvider.overrideWithValue(fakeApi)});
//   int n = c.read(counterProvider);                 // 0, Counter created now
//   c.read(counterProvider.notifier()).increment();  // listeners see 0 -> 1
//   c.read(pageProvider.notifier()).setState(2);
//   state::AsyncValue<Items> v = c.read(itemsProvider);
//   c.listen(counterProvider, owner, [](const std::optional<int>& prev, const int& next) {});
//   c.invalidate(itemsProvider);                     // reruns, keeps the old value meanwhile
//   Item it = co_await c.readFuture(itemProvider("42"));
//
// Everything runs on one thread (the UI event loop).
#pragma once

#include "state/async_value.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace state {

class Container;
class Ref;

enum class Lifetime { KeepAlive, AutoDispose };

// Thrown by a Ref used after its provider was rebuilt or disposed, and by an
// awaited future whose container is gone.
class DisposedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

namespace detail {

class ElementBase;

// One provider's definition; its address is the provider's identity.
struct DefBase {
    explicit DefBase(Lifetime l) : lifetime(l) {}
    virtual ~DefBase() = default;
    Lifetime lifetime;
    virtual std::unique_ptr<ElementBase> createElement(Container& c, const DefBase* key) const = 0;
};

// One subscription on an element: a dependent element, a listener or a widget.
struct Sub {
    enum class Kind { Dependent, Listener, Watcher };
    Kind kind = Kind::Listener;
    ElementBase* source = nullptr;     // the element subscribed to
    ElementBase* dependent = nullptr;  // Kind::Dependent
    bool restartOnly = false;          // a dependent awaiting the future: only a new run matters
    std::function<void()> call;        // Listener: value changed; Watcher: needs a new build
    bool active = true;
};

enum class Dirty { None, Invalidated, DependencyChanged };

class ElementBase {
public:
    ElementBase(Container& c, const DefBase* key, Lifetime l);
    virtual ~ElementBase();
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;

    Container& container() { return container_; }
    const DefBase* key() const { return key_; }
    Lifetime lifetime() const { return lifetime_; }

    // Builds on first use and after it was marked dirty.
    void ensureFresh();
    void markDirty(Dirty why);
    // Tells subscribers the value changed; restart = a new asynchronous run began.
    void notifyChanged(bool restart);

    std::shared_ptr<Sub> addSub(Sub s);
    void removeSub(Sub* s);
    bool isDirty() const { return dirty_ != Dirty::None; }
    bool hasSubscribers() const { return !subs_.empty() || pins_ > 0; }
    void pin() { ++pins_; }
    void unpin();

    // Used by Ref during a build.
    void addDependency(ElementBase* dep, bool restartOnly);
    void addOwnSub(std::shared_ptr<Sub> s) { ownSubs_.push_back(std::move(s)); }
    void addDisposer(std::function<void()> f) { disposers_.push_back(std::move(f)); }

    void dispose();
    bool disposed() const { return disposed_; }
    bool isBuilding() const { return building_; }

protected:
    virtual void performBuild(Dirty why) = 0;
    virtual void onDispose() {}
    std::shared_ptr<Ref> ref_;  // the current run's Ref
    bool built_ = false;

private:
    void clearRun();

    Container& container_;
    const DefBase* key_;
    Lifetime lifetime_;
    bool building_ = false;
    bool disposed_ = false;
    Dirty dirty_ = Dirty::None;
    int pins_ = 0;
    std::vector<std::shared_ptr<Sub>> subs_;     // on me
    std::vector<std::shared_ptr<Sub>> ownSubs_;  // mine on others, ended at each rebuild
    std::vector<std::function<void()>> disposers_;
};

// An element whose current value can be read as V.
template <class V>
class ValueElement : public ElementBase {
public:
    using ElementBase::ElementBase;
    // Fresh value; a synchronous provider's error is rethrown.
    virtual V get() = 0;
};

}  // namespace detail

// A subscription handle (not owning): close() ends it early; otherwise it
// ends with its owner or the container.
class Subscription {
public:
    Subscription() = default;
    void close();
    bool active() const;

private:
    friend class Container;
    std::weak_ptr<detail::Sub> sub_;
    std::weak_ptr<int> containerLife_;
};

// Replaces a provider's body in one container (made by the provider's
// overrideWithValue / overrideWith).
struct Override {
    const detail::DefBase* target = nullptr;
    std::shared_ptr<const detail::DefBase> replacement;
};

// Base of every provider handle. Copies share the identity.
class ProviderBase {
public:
    const detail::DefBase* key() const { return def_.get(); }
    Lifetime lifetime() const { return def_->lifetime; }

protected:
    explicit ProviderBase(std::shared_ptr<const detail::DefBase> d) : def_(std::move(d)) {}
    std::shared_ptr<const detail::DefBase> def_;
};

template <class T> class Provider;
template <class T> class FutureProvider;
template <class N> class NotifierProvider;
template <class N> struct NotifierHandle;

// What a body gets: watch, read and listen to other providers, and register
// clean-up. Valid while its run is current; after a rebuild or dispose every
// call throws DisposedError (mounted() tells).
class Ref {
public:
    // Reads and rebuilds this provider when p changes.
    template <class P> auto watch(const P& p);
    // Reads once, no dependency (read(p.notifier()) gives the notifier).
    template <class P> decltype(auto) read(const P& p);
    // Calls cb(prev, next) on every later change of p while this run lasts.
    template <class P, class F> void listen(const P& p, F&& cb, bool fireImmediately = false);
    // Awaits p's result and reruns this provider when p starts a new run.
    template <class T> QCoro::Task<T> watchFuture(const FutureProvider<T>& p);
    void onDispose(std::function<void()> f);
    // Marks this provider to build again (keeping a future's previous value).
    void invalidateSelf();
    void invalidate(const ProviderBase& p);
    bool mounted() const { return live_; }
    Container& container();

private:
    friend class detail::ElementBase;
    Ref(Container* c, detail::ElementBase* e) : container_(c), element_(e) {}
    void check() const {
        if (!live_) throw DisposedError("provider ref used after its run ended");
    }
    Container* container_;
    detail::ElementBase* element_;
    bool live_ = true;
};

// Base of notifiers: the notifier object's lifetime is its element's. A
// notifier is a QObject so async methods can hold a QPointer to themselves.
class NotifierBase : public QObject {
public:
    bool mounted() const { return element_ != nullptr; }

protected:
    Ref& ref() {
        if (!ref_) throw DisposedError("notifier has no ref");
        return *ref_;
    }

private:
    template <class N> friend class NotifierElement;
    detail::ElementBase* element_ = nullptr;
    Ref* ref_ = nullptr;
    bool inBuild_ = false;

protected:
    void notifyElement() {
        if (element_ && !inBuild_) element_->notifyChanged(false);
    }
};

// A value with methods that change it. build() gives the first state (and is
// called again when something it watched changes); setState notifies.
template <class S>
class Notifier : public NotifierBase {
public:
    using State = S;
    virtual S build() = 0;
    const S& state() const {
        if (!state_) throw std::logic_error("notifier state read before build");
        return *state_;
    }

protected:
    void setState(S s) {
        state_ = std::move(s);
        notifyElement();
    }

private:
    template <class N> friend class NotifierElement;
    std::optional<S> state_;
};

// A settable value (selections, filters).
template <class T>
class StateController : public Notifier<T> {
public:
    explicit StateController(std::function<T(Ref&)> initial) : initial_(std::move(initial)) {}
    T build() override { return initial_(this->ref()); }
    using Notifier<T>::setState;
    template <class F> void update(F&& f) { setState(f(this->state())); }

private:
    std::function<T(Ref&)> initial_;
};

// ---------------------------------------------------------------- container

class Container {
public:
    explicit Container(std::vector<Override> overrides = {});
    ~Container();  // disposes every value, newest first
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // Provider<T>: T (its body's exception rethrown); FutureProvider<T>:
    // AsyncValue<T>; NotifierProvider<N>: N::State; p.notifier(): N&.
    template <class P> decltype(auto) read(const P& p);
    // cb(const std::optional<V>& prev, const V& next) on every later change;
    // ends with owner (nullptr: with the container) or Subscription::close().
    template <class P, class F>
    Subscription listen(const P& p, QObject* owner, F&& cb, bool fireImmediately = false);
    // Builds again when next needed (at once when listened); a future keeps its
    // previous result meanwhile. Does nothing when p has no value yet.
    void invalidate(const ProviderBase& p);
    // invalidate + read.
    template <class P> auto refresh(const P& p) {
        invalidate(p);
        return read(p);
    }
    // Awaits the result of a future provider (its error is thrown).
    template <class T> QCoro::Task<T> readFuture(FutureProvider<T> p);
    // Whether p currently has a value in this container.
    bool contains(const ProviderBase& p) const { return elements_.count(p.key()) != 0; }

    // ---- used by the provider machinery
    detail::ElementBase& element(const detail::DefBase* key);
    template <class V> detail::ValueElement<V>& valueElement(const detail::DefBase* key) {
        return static_cast<detail::ValueElement<V>&>(element(key));
    }
    void scheduleDisposeCheck(const detail::DefBase* key);
    void queueEagerRebuild(detail::ElementBase* e);
    void flushEager();
    std::weak_ptr<int> lifeToken() const { return life_; }
    Subscription makeSubscription(const std::shared_ptr<detail::Sub>& s, QObject* owner);

private:
    void runDisposeChecks();

    std::map<const detail::DefBase*, std::shared_ptr<const detail::DefBase>> overrides_;
    std::map<const detail::DefBase*, std::unique_ptr<detail::ElementBase>> elements_;
    std::vector<const detail::DefBase*> order_;  // creation order, for disposal
    std::set<const detail::DefBase*> disposeCandidates_;
    bool disposeCheckPosted_ = false;
    bool destroying_ = false;
    std::vector<const detail::DefBase*> eager_;
    bool flushing_ = false;
    std::unique_ptr<QObject> helper_;  // context of queued calls
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// A container taken before an await and used after it, whatever has become of
// the widget it was found through: what an action changed is invalidated even
// when the page that started it has gone. It reads as null once the container
// itself has gone.
class KeptContainer {
public:
    KeptContainer() = default;
    explicit KeptContainer(Container& c) : container_(&c), life_(c.lifeToken()) {}

    Container* get() const { return life_.expired() ? nullptr : container_; }
    explicit operator bool() const { return get() != nullptr; }
    template <class... P> void invalidate(const P&... p) const {
        if (Container* c = get()) (c->invalidate(p), ...);
    }

private:
    Container* container_ = nullptr;
    std::weak_ptr<int> life_;
};

// ---------------------------------------------------------------- providers

namespace detail {

template <class T>
struct ProviderDef : DefBase {
    ProviderDef(std::function<T(Ref&)> b, Lifetime l) : DefBase(l), body(std::move(b)) {}
    std::function<T(Ref&)> body;
    std::unique_ptr<ElementBase> createElement(Container& c, const DefBase* key) const override;
};

template <class T>
class ProviderElement : public ValueElement<T> {
public:
    ProviderElement(Container& c, const DefBase* key, const ProviderDef<T>* def)
        : ValueElement<T>(c, key, def->lifetime), def_(def) {}
    T get() override {
        this->ensureFresh();
        if (error_) std::rethrow_exception(error_);
        return *value_;
    }

protected:
    void performBuild(Dirty) override {
        try {
            value_ = def_->body(*this->ref_);
            error_ = nullptr;
        } catch (...) {
            value_.reset();
            error_ = std::current_exception();
        }
        if (this->built_) this->notifyChanged(false);
    }

private:
    const ProviderDef<T>* def_;
    std::optional<T> value_;
    std::exception_ptr error_;
};

template <class T>
std::unique_ptr<ElementBase> ProviderDef<T>::createElement(Container& c, const DefBase* key) const {
    return std::make_unique<ProviderElement<T>>(c, key, this);
}

}  // namespace detail

// A value computed from others (services as std::shared_ptr<Service>).
template <class T>
class Provider : public ProviderBase {
public:
    using Value = T;
    using Body = std::function<T(Ref&)>;
    explicit Provider(Body body, Lifetime l = Lifetime::KeepAlive)
        : ProviderBase(std::make_shared<detail::ProviderDef<T>>(std::move(body), l)) {}

    Override overrideWithValue(T v) const {
        return overrideWith([v](Ref&) { return v; });
    }
    Override overrideWith(Body body) const {
        return {key(), std::make_shared<detail::ProviderDef<T>>(std::move(body), lifetime())};
    }
};

// ---- notifiers

template <class N>
class NotifierElement : public detail::ValueElement<typename N::State> {
    using S = typename N::State;

public:
    NotifierElement(Container& c, const detail::DefBase* key, Lifetime l, std::function<std::unique_ptr<N>()> make)
        : detail::ValueElement<S>(c, key, l), make_(std::move(make)) {}
    S get() override {
        this->ensureFresh();
        if (error_) std::rethrow_exception(error_);
        return notifier_->state();
    }
    N& notifier() {
        this->ensureFresh();
        if (error_) std::rethrow_exception(error_);
        return *notifier_;
    }

protected:
    void performBuild(detail::Dirty) override {
        try {
            if (!notifier_) {
                notifier_ = make_();
                notifier_->element_ = this;
            }
            notifier_->ref_ = this->ref_.get();
            notifier_->inBuild_ = true;
            S first = notifier_->build();
            notifier_->inBuild_ = false;
            notifier_->state_ = std::move(first);
            error_ = nullptr;
        } catch (...) {
            if (notifier_) notifier_->inBuild_ = false;
            error_ = std::current_exception();
        }
        if (this->built_) this->notifyChanged(false);
    }
    void onDispose() override {
        if (notifier_) {
            notifier_->element_ = nullptr;
            notifier_->ref_ = nullptr;
        }
        notifier_.reset();
    }

private:
    std::function<std::unique_ptr<N>()> make_;
    std::unique_ptr<N> notifier_;
    std::exception_ptr error_;
};

namespace detail {
template <class N>
struct NotifierDef : DefBase {
    NotifierDef(std::function<std::unique_ptr<N>()> m, Lifetime l) : DefBase(l), make(std::move(m)) {}
    std::function<std::unique_ptr<N>()> make;
    std::unique_ptr<ElementBase> createElement(Container& c, const DefBase* key) const override {
        return std::make_unique<NotifierElement<N>>(c, key, lifetime, make);
    }
};
}  // namespace detail

// read(p.notifier()) gives the notifier object itself.
template <class N>
struct NotifierHandle {
    const detail::DefBase* key;
};

// A Notifier<S> subclass N and its state S. N is made with `new N()` unless a
// factory is given.
template <class N>
class NotifierProvider : public ProviderBase {
public:
    using Value = typename N::State;
    using Factory = std::function<std::unique_ptr<N>()>;
    explicit NotifierProvider(Factory make = [] { return std::make_unique<N>(); },
                              Lifetime l = Lifetime::KeepAlive)
        : ProviderBase(std::make_shared<detail::NotifierDef<N>>(std::move(make), l)) {}
    NotifierHandle<N> notifier() const { return {key()}; }
    Override overrideWith(Factory make) const {
        return {key(), std::make_shared<detail::NotifierDef<N>>(std::move(make), lifetime())};
    }
};

// A settable value: read(p) gives T, read(p.notifier()) a StateController<T>&
// with setState / update.
template <class T>
class StateProvider : public NotifierProvider<StateController<T>> {
    using Base = NotifierProvider<StateController<T>>;

public:
    explicit StateProvider(std::function<T(Ref&)> initial, Lifetime l = Lifetime::KeepAlive)
        : Base([initial] { return std::make_unique<StateController<T>>(initial); }, l) {}
    Override overrideWithValue(T v) const {
        return Base::overrideWith([v] { return std::make_unique<StateController<T>>([v](Ref&) { return v; }); });
    }
};

// ---- futures

namespace detail {

template <class T>
struct FutureDef : DefBase {
    FutureDef(std::function<QCoro::Task<T>(Ref&)> b, Lifetime l) : DefBase(l), body(std::move(b)) {}
    std::function<QCoro::Task<T>(Ref&)> body;
    std::unique_ptr<ElementBase> createElement(Container& c, const DefBase* key) const override;
};

template <class T>
class FutureElement : public ValueElement<AsyncValue<T>> {
public:
    FutureElement(Container& c, const DefBase* key, const FutureDef<T>* def)
        : ValueElement<AsyncValue<T>>(c, key, def->lifetime), def_(def) {}
    ~FutureElement() override { resumeWaiters(); }
    AsyncValue<T> get() override {
        this->ensureFresh();
        return value_;
    }
    const AsyncValue<T>& current() const { return value_; }

    // Resumes the awaiting coroutine once the current run ends (or the element goes).
    struct ResultAwaiter {
        FutureElement* el;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { el->waiters_.push_back(h); }
        void await_resume() const noexcept {}
    };
    ResultAwaiter nextResult() { return {this}; }

protected:
    void performBuild(Dirty why) override {
        const int gen = ++generation_;
        if (why == Dirty::Invalidated && (value_.hasValue() || value_.hasError()))
            value_ = value_.refreshing();
        else
            value_ = AsyncValue<T>::loading();
        if (this->built_) this->notifyChanged(true);
        drive(this, life_, gen, this->ref_, def_->body);
    }
    void onDispose() override { resumeWaiters(); }

private:
    static QCoro::Task<void> drive(FutureElement* self, std::weak_ptr<int> life, int gen, std::shared_ptr<Ref> ref,
                                   std::function<QCoro::Task<T>(Ref&)> body) {
        std::optional<T> result;
        std::exception_ptr error;
        try {
            result = co_await body(*ref);
        } catch (...) {
            error = std::current_exception();
        }
        // A superseded run's result is dropped.
        if (life.expired() || self->generation_ != gen) co_return;
        self->value_ = error ? AsyncValue<T>::error(error) : AsyncValue<T>::data(std::move(*result));
        self->notifyChanged(false);
        if (!life.expired()) self->resumeWaiters();
    }
    void resumeWaiters() {
        auto waiting = std::move(waiters_);
        waiters_.clear();
        for (auto h : waiting) h.resume();
    }

    const FutureDef<T>* def_;
    AsyncValue<T> value_;
    int generation_ = 0;
    std::vector<std::coroutine_handle<>> waiters_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

template <class T>
std::unique_ptr<ElementBase> FutureDef<T>::createElement(Container& c, const DefBase* key) const {
    return std::make_unique<FutureElement<T>>(c, key, this);
}

}  // namespace detail

// An asynchronous value: the body's coroutine result as AsyncValue<T>.
template <class T>
class FutureProvider : public ProviderBase {
public:
    using Value = AsyncValue<T>;
    using Body = std::function<QCoro::Task<T>(Ref&)>;
    explicit FutureProvider(Body body, Lifetime l = Lifetime::KeepAlive)
        : ProviderBase(std::make_shared<detail::FutureDef<T>>(std::move(body), l)) {}

    Override overrideWith(Body body) const {
        return {key(), std::make_shared<detail::FutureDef<T>>(std::move(body), lifetime())};
    }
    Override overrideWithValue(T v) const {
        return overrideWith([v](Ref&) -> QCoro::Task<T> { co_return v; });
    }
};

// ---- families: fam(arg) gives the provider of that argument (one per
// distinct argument, compared with operator<; kept for the program's life).

template <class P, class Arg, class Result>
class Family {
public:
    using Body = std::function<Result(Ref&, const Arg&)>;
    explicit Family(Body body, Lifetime l = Lifetime::KeepAlive)
        : body_(std::make_shared<Body>(std::move(body))), lifetime_(l), members_(std::make_shared<std::map<Arg, P>>()) {}

    P operator()(const Arg& arg) const {
        auto it = members_->find(arg);
        if (it != members_->end()) return it->second;
        auto body = body_;
        P p([body, arg](Ref& ref) { return (*body)(ref, arg); }, lifetime_);
        members_->emplace(arg, p);
        return p;
    }

private:
    std::shared_ptr<Body> body_;
    Lifetime lifetime_;
    std::shared_ptr<std::map<Arg, P>> members_;
};

template <class T, class Arg> using ProviderFamily = Family<Provider<T>, Arg, T>;
template <class T, class Arg> using FutureFamily = Family<FutureProvider<T>, Arg, QCoro::Task<T>>;

// ---------------------------------------------------------------- templates

namespace detail {

template <class P>
auto readElement(Container& c, const P& p) {
    return c.template valueElement<typename P::Value>(p.key()).get();
}
template <class N>
N& readElement(Container& c, const NotifierHandle<N>& h) {
    return static_cast<NotifierElement<N>&>(c.element(h.key)).notifier();
}
template <class P>
const DefBase* keyOf(const P& p) {
    return p.key();
}
template <class N>
const DefBase* keyOf(const NotifierHandle<N>& h) {
    return h.key;
}

// A listener closure remembering the last value it saw.
template <class V, class F>
std::function<void()> makeListener(ValueElement<V>* el, std::optional<V> last, F&& cb) {
    return [el, last = std::move(last), cb = std::forward<F>(cb)]() mutable {
        std::optional<V> next;
        try {
            next = el->get();
        } catch (...) {
            return;  // a failing synchronous provider has no value to pass on
        }
        std::optional<V> prev = std::move(last);
        last = next;
        cb(prev, *next);
    };
}

}  // namespace detail

template <class P>
decltype(auto) Container::read(const P& p) {
    return detail::readElement(*this, p);
}

template <class P, class F>
Subscription Container::listen(const P& p, QObject* owner, F&& cb, bool fireImmediately) {
    using V = typename P::Value;
    auto& el = valueElement<V>(p.key());
    std::optional<V> current;
    try {
        current = el.get();
    } catch (...) {
    }
    if (fireImmediately && current) cb(std::optional<V>{}, *current);
    detail::Sub s;
    s.kind = detail::Sub::Kind::Listener;
    s.call = detail::makeListener<V>(&el, current, std::forward<F>(cb));
    return makeSubscription(el.addSub(std::move(s)), owner);
}

template <class T>
QCoro::Task<T> Container::readFuture(FutureProvider<T> p) {
    std::weak_ptr<int> life = life_;
    for (;;) {
        auto& el = static_cast<detail::FutureElement<T>&>(element(p.key()));
        AsyncValue<T> v = el.get();
        if (!v.isLoading()) co_return v.value();
        el.pin();  // not disposed while awaited
        co_await el.nextResult();
        if (life.expired()) throw DisposedError("container gone while awaiting a provider");
        el.unpin();
    }
}

template <class P>
decltype(auto) Ref::read(const P& p) {
    check();
    return container_->read(p);
}

template <class P>
auto Ref::watch(const P& p) {
    check();
    auto value = container_->read(p);
    check();
    element_->addDependency(&container_->element(detail::keyOf(p)), false);
    return value;
}

template <class P, class F>
void Ref::listen(const P& p, F&& cb, bool fireImmediately) {
    check();
    using V = typename P::Value;
    auto& el = container_->valueElement<V>(p.key());
    std::optional<V> current;
    try {
        current = el.get();
    } catch (...) {
    }
    if (fireImmediately && current) cb(std::optional<V>{}, *current);
    detail::Sub s;
    s.kind = detail::Sub::Kind::Listener;
    s.call = detail::makeListener<V>(&el, current, std::forward<F>(cb));
    element_->addOwnSub(el.addSub(std::move(s)));
}

template <class T>
QCoro::Task<T> Ref::watchFuture(const FutureProvider<T>& p) {
    check();
    Container* c = container_;
    auto& el = static_cast<detail::FutureElement<T>&>(c->element(p.key()));
    el.ensureFresh();
    element_->addDependency(&el, true);
    return c->readFuture(p);
}

}  // namespace state
