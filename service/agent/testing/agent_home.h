// A temporary installation for agent tests: a home whose path holds a
// space, a private registry naming it, Data/ with a fresh database, face/, and the engine
// double as the engine.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/registry_names.h"
#include "platform/registry.h"
#include "platform/test_support.h"
#include "service/db/schema.h"

namespace zv::testing {

class AgentHome {
 public:
  AgentHome()
      : home_(root_ / "my home"),
        registry_("ZORVAN_REGISTRY", root_ / "registry"),
        engine_dir_("ZORVAN_ENGINE_DIR", EngineDoubleDir()),
        engine_log_("ZV_ENGINE_LOG", root_ / "engine.log"),
        mode_("ZV_ENGINE_MODE", "answer"),
        delay_("ZV_ENGINE_DELAY_MS", "0") {
    std::filesystem::create_directories(home_ + "/Data");
    std::filesystem::create_directories(home_ + "/face");
    std::filesystem::create_directories(root_ / "registry");
    RegWriteString(std::string(reg::kHive) + "\\" + reg::kZorvanKey, reg::kHomeValue, home_);
    CreateSongDatabase(home_ + "/Data/my.dat");
  }

  static std::string EngineDoubleDir() {
    const char* d = std::getenv("ZV_ENGINE_DOUBLE_DIR");
    return d ? d : "";
  }

  const std::string& home() const { return home_; }
  std::string operator/(const std::string& rel) const { return home_ + "/" + rel; }
  std::string EngineLog() const { return ReadFile(root_ / "engine.log"); }
  void SetMode(const std::string& mode) { ::setenv("ZV_ENGINE_MODE", mode.c_str(), 1); }
  void SetDelayMs(int ms) { ::setenv("ZV_ENGINE_DELAY_MS", std::to_string(ms).c_str(), 1); }
  void SetEngineDir(const std::string& dir) { ::setenv("ZORVAN_ENGINE_DIR", dir.c_str(), 1); }

 private:
  TempDir root_;
  std::string home_;
  ScopedEnv registry_, engine_dir_, engine_log_, mode_, delay_;
};

}  // namespace zv::testing
