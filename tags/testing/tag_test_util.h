// Real song files for the tag tests: samples generated once per build tree
// (sox, lame, ffmpeg), tags planted and inspected with mutagen, so that what
// tags/ writes is checked by a reader other than TagLib.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zv::testing {

// Runs `argv` (no shell) with its output discarded; its exit code, or -1
// when it could not start or ran for more than a minute.
int RunProgram(const std::vector<std::string>& argv);

// A two-second tone without any tag, as MP3 and as WMA (wmav2). Empty when
// the sample could not be made.
const std::string& SampleMp3();
const std::string& SampleWma();

// Copies the sample of `path`'s kind to `path` and plants the tags `recipe`
// describes (see tag_probe.py). False when that failed.
bool MakeSong(const std::string& path, const nlohmann::json& recipe);

// What mutagen finds in `path`: for MP3 {"v1": ..., "v2": ..., "ape": ...}
// (null for a missing tag), for WMA {"asf": {attribute: [values]}}.
nlohmann::json ProbeTags(const std::string& path);

// The program that runs tag_probe.py.
const std::string& Python();

}  // namespace zv::testing
