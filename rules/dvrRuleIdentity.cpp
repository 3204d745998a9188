/*
 * Hands out increasing numbers from 1, atomically across threads.
 */
#include "rules/dvrRuleIdentity.h"

#include <atomic>

std::uint64_t dvrRuleIdentity::next() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}
