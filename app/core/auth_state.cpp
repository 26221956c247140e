/*
 * Derives a busy state from a full copy, leaving the original untouched.
 */
#include "core/auth_state.h"



AuthState AuthState::copyWith(bool clearError) const {
    AuthState s = *this;
    s.busy = true;
    if (clearError) s.error.reset();
    return s;
}
