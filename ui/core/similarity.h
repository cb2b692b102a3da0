// How alike two texts are, measured on their byte pieces. Used to tell a
// convincing recognition (the file's own tags look nothing like the result)
// from one that only confirms what the file already says.
#pragma once

#include <cstddef>
#include <string_view>

namespace zv {

// The similarity of `a` and `b` with pieces of `n` bytes, from 0 to 1:
// twice the number of n-byte pieces the two texts share (each piece of `b`
// matched at most once) over the total number of pieces. A text shorter than
// `n` counts as similar to a text containing it, the more so the closer
// their lengths. An empty text, or n of 0, gives 0. Lengths are in bytes.
float Similarity(std::string_view a, std::string_view b, std::size_t n);

}  // namespace zv
