// A page that rebuilds its list from one provider asks sameResult first: a
// refresh that brings back what is shown then rebuilds and repaints nothing.
#pragma once

#include <optional>

#include "state/async_value.h"

namespace state {

// Whether `next` shows just what `shown` showed: the very same result (a
// refresh under way keeps the one it had), an equal one, the same error or
// still nothing.
// A list built for `shown` then needs nothing built again.
template <class T>
bool sameResult(const std::optional<state::AsyncValue<T>>& shown, const state::AsyncValue<T>& next) {
  if (!shown) return false;
  const T* a = shown->valueOrNull();
  const T* b = next.valueOrNull();
  if (shown->hasError() != next.hasError() || shown->errorText() != next.errorText() || !a != !b) return false;
  if (!a) return true;
  // Copies of one result share their rows; a new answer has rows of its own.
  if constexpr (requires { a->items.isSharedWith(b->items); }) {
    if (!a->items.isEmpty() && a->items.isSharedWith(b->items)) return true;
  } else if constexpr (requires { a->isSharedWith(*b); }) {
    if (!a->isEmpty() && a->isSharedWith(*b)) return true;
  }
  // A refresh mostly brings the very rows shown: rebinding and repainting
  // every visible row for them would make the frame it arrives in the worst.
  if constexpr (requires { *a == *b; })
    return *a == *b;
  else
    return false;
}

}  // namespace state
