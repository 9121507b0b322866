// The scratch directory of a fuzz target's process, for the files its inputs go through. The base
// is $KAV_TEST_TMP (the tests' own), else /tmp; the name holds the process id, so runs side by
// side never meet.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kavtest {

// "<base>/<prefix>.<pid>/", emptied and made afresh, with its closing separator.
inline std::string FuzzScratchDir(const std::string& prefix) {
  const char* base = std::getenv("KAV_TEST_TMP");
  const std::string dir = std::string(base && *base ? base : "/tmp") + "/" + prefix + "." +
                          std::to_string(getpid()) + "/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace kavtest
