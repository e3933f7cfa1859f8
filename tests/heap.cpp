/*
 * Serves allocations from malloc while an allowance lasts; at zero, returns null and counts the
 * refusal.
 */
#include "heap.h"

#include <cstddef>
#include <cstdlib>

namespace heap {
long allowed = -1;
long refused = 0;
}  // namespace heap

void* WideTextAllocate(std::size_t bytes) {
    if (heap::allowed == 0) {
        ++heap::refused;
        return nullptr;
    }
    // A negative allowance is left alone, so it never reaches zero.
    if (heap::allowed > 0) --heap::allowed;
    return std::malloc(bytes);
}

void WideTextRelease(void* memory) { std::free(memory); }
