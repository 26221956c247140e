// A three-state argument: left out (keep the old value), cleared (an explicit
// null) or set. "Left out" is its own type, so it can never be mistaken for a
// null or for any value.
#pragma once

#include <optional>
#include <utility>

struct Unchanged {};
inline constexpr Unchanged unchanged{};

template <class T>
class Patch {
public:
    Patch(Unchanged) {}
    Patch(std::nullopt_t) : given_(true) {}
    Patch(T value) : given_(true), value_(std::move(value)) {}
    Patch(std::optional<T> value) : given_(true), value_(std::move(value)) {}
    template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T>>>
    Patch(U&& value) : given_(true), value_(T(std::forward<U>(value))) {}

    bool isGiven() const { return given_; }
    // The new value: the given one, else the old one.
    std::optional<T> apply(const std::optional<T>& old) const { return given_ ? value_ : old; }
    const std::optional<T>& value() const { return value_; }

private:
    bool given_ = false;
    std::optional<T> value_;
};
