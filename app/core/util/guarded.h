#pragma once

// The shape of every slot and event-handler body: nothing it throws leaves it, and what it threw
// is logged.

#include <exception>
#include <utility>

namespace oxlen {

namespace detail {
// Logs an exception that a guarded body let out (its type and masked text); never throws.
void logSwallowed(const std::exception_ptr& error) noexcept;
}  // namespace detail

// Runs `fn`, catching any exception and logging it as a warning.
template <class F>
void guarded(F&& fn) noexcept {
    try {
        std::forward<F>(fn)();
    } catch (...) {
        detail::logSwallowed(std::current_exception());
    }
}

}  // namespace oxlen
