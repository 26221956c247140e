// A value that crosses a method channel. Keeps null, booleans, 32- and 64-bit
// integers, doubles, UTF-8 strings, typed lists, lists and maps distinct, so a
// receiver can branch on integer versus double and typed list versus list.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

class EncodableValue;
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

}  // namespace engine
