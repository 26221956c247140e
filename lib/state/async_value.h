// The value of an asynchronous provider: loading, data or error. After an
// invalidation it keeps the previous result while the new run is under way
// (isRefreshing), so a page can keep showing what it had.
#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace state {

// what() of a std::exception (UTF-8), else a fixed text.
QString errorTextOf(const std::exception_ptr& error);

template <class T>
class AsyncValue {
public:
    AsyncValue() = default;  // loading, nothing before

    static AsyncValue loading() { return {}; }
    static AsyncValue data(T value) {
        AsyncValue a;
        a.value_ = std::move(value);
        a.loading_ = false;
        return a;
    }
    static AsyncValue error(std::exception_ptr error) {
        AsyncValue a;
        a.error_ = std::move(error);
        a.errorText_ = errorTextOf(a.error_);
        a.loading_ = false;
        return a;
    }

    // A run is under way (also while refreshing).
    bool isLoading() const { return loading_; }
    // A run is under way and the previous result (data or error) is kept.
    bool isRefreshing() const { return loading_ && (value_.has_value() || error_); }
    bool hasValue() const { return value_.has_value(); }
    bool hasError() const { return error_ != nullptr; }

    const T* valueOrNull() const { return value_ ? &*value_ : nullptr; }
    // The value; rethrows the error; throws std::logic_error while there is none.
    const T& value() const {
        if (value_) return *value_;
        if (error_) std::rethrow_exception(error_);
        throw std::logic_error("AsyncValue: no value yet");
    }
    const std::exception_ptr& error() const { return error_; }
    const QString& errorText() const { return errorText_; }

    // The same result, marked as loading again.
    AsyncValue refreshing() const {
        AsyncValue a = *this;
        a.loading_ = true;
        return a;
    }

    // Picks what to show: the kept result while refreshing, else loading.
    template <class D, class E, class L>
    auto when(D&& onData, E&& onError, L&& onLoading) const {
        if (error_) return onError(error_, errorText_);
        if (value_) return onData(*value_);
        return onLoading();
    }

private:
    std::optional<T> value_;
    std::exception_ptr error_;
    QString errorText_;
    bool loading_ = true;
};

}  // namespace state
