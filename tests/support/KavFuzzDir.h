// The scratch directory of a fuzz target's process, for the files its inputs go through, and the
// writing of an input there. The base is $KAV_TEST_TMP (the tests' own), else /tmp; the name holds
// the process id, so runs side by side never meet.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Replaces the file at path with the input's bytes.
inline void WriteFuzzInput(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace kavtest
