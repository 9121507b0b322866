// ChangeCounter: a count of the commits to one service file, kept in a small side file beside it
// (<service>.kdc) that every process working on the service maps into its memory. Each connection
// of the engine that writes the service adds one after every commit it makes (see
// Connection::CountCommits). So a reader that loaded the value before its read snapshot began, and
// finds it unchanged later, knows that no commit of the engine has completed since: its snapshot is
// still the newest state. One counter per service file and process, never freed; callers hold the
// library lock.
#pragma once
#include <cstdint>
#include <string>

namespace kavdb {

class ChangeCounter {
 public:
  // The counter of the service file at servicePath; null when the side file cannot be made or
  // mapped (the callers then keep no snapshot between calls).
  static ChangeCounter* Of(const std::string& servicePath);

  uint64_t Load() const;  // the value, ordered after every commit counted before it
  void Bump();            // one more commit; call only after the commit has completed

 private:
  explicit ChangeCounter(uint64_t* word) : word_(word) {}
  uint64_t* word_;  // in a shared mapping of the side file
};

}  // namespace kavdb
