// The task allocator: memory handed across an interface boundary through an
// out-parameter is allocated here by the callee and freed by the caller.
#pragma once

#include <cstddef>

namespace zv {

// Returns nullptr when the memory is not available. A size of 0 gives a
// valid pointer that must still be freed.
void* CoTaskMemAlloc(std::size_t bytes);
void CoTaskMemFree(void* p);  // nullptr is allowed

}  // namespace zv
