// Bit rate and play length of a media file, as its container states them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/fingerprint.h"

namespace zv {

// Reads the container's bit rate; the length comes from `duration_us` when
// known (>= 0), else from the container. Unknown values are 0.
AudioFacts ReadAudioFacts(const std::string& path, std::int64_t duration_us);

}  // namespace zv
