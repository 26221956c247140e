// A value that crosses a method channel. Keeps null, booleans, 32- and 64-bit
// integers, doubles, UTF-8 strings, typed lists, lists and maps distinct, so a
// receiver can branch on integer versus double and typed list versus list.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

class EncodableValue;
// A strict total order over values (the map's key order): by type, then by
// content; NaN sorts after every other double. The variant's own relational
// operators cannot be used on this recursive type.
bool encodableLess(const EncodableValue& a, const EncodableValue& b);
}  // namespace engine

template <> struct std::less<engine::EncodableValue> {
    bool operator()(const engine::EncodableValue& a, const engine::EncodableValue& b) const;
};

namespace engine {
using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

using EncodableVariant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                                      std::vector<uint8_t>, std::vector<int32_t>, std::vector<int64_t>,
                                      std::vector<double>, EncodableList, EncodableMap>;

class EncodableValue : public EncodableVariant {
public:
    using EncodableVariant::EncodableVariant;
    EncodableValue() = default;
    // Keeps string literals strings (they would otherwise pick bool).
    EncodableValue(const char* s) : EncodableVariant(std::string(s)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }

    template <class T> bool is() const { return std::holds_alternative<T>(*this); }
    template <class T> const T* getIf() const { return std::get_if<T>(this); }

    // Map entry under a string key, or nullptr when this is no map or has no such key.
    const EncodableValue* find(std::string_view key) const {
        const auto* m = std::get_if<EncodableMap>(this);
        if (!m) return nullptr;
        auto it = m->find(EncodableValue(std::string(key)));
        return it == m->end() ? nullptr : &it->second;
    }
};

namespace detail {
inline bool doubleLess(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
    return a < b;
}
}  // namespace detail

inline bool encodableLess(const EncodableValue& a, const EncodableValue& b) {
    if (a.index() != b.index()) return a.index() < b.index();
    return std::visit(
        [&b](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            const T& y = *std::get_if<T>(&b);
            if constexpr (std::is_same_v<T, std::monostate>) {
                return false;
            } else if constexpr (std::is_same_v<T, double>) {
                return detail::doubleLess(x, y);
            } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), detail::doubleLess);
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), encodableLess);
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                                    [](const auto& p, const auto& q) {
                                                        if (encodableLess(p.first, q.first)) return true;
                                                        if (encodableLess(q.first, p.first)) return false;
                                                        return encodableLess(p.second, q.second);
                                                    });
            } else {
                return x < y;
            }
        },
        static_cast<const EncodableVariant&>(a));
}

}  // namespace engine

inline bool std::less<engine::EncodableValue>::operator()(const engine::EncodableValue& a,
                                                          const engine::EncodableValue& b) const {
    return engine::encodableLess(a, b);
}
