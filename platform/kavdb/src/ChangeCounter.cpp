/*
 * Gives each service file, once per process, a 64-bit commit count that lives in a shared memory
 * mapping of a side file. Of derives the side file's name from the service path, maps it through
 * MapCounter and keeps the resulting counter for later binds. Load and Bump reach the shared word
 * only through atomic operations.
 */
#include "ChangeCounter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>

namespace kavdb {
namespace {

constexpr const char* kCounterExtension = ".kdc";
constexpr size_t kCounterBytes = sizeof(uint64_t);

uint64_t* MapCounter(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  struct stat st;
  void* map = MAP_FAILED;
  // Growing a short file zero-fills it; two processes growing it at once both leave eight zeros.
  const bool sized = fstat(fd, &st) == 0 &&
                     (st.st_size >= off_t(kCounterBytes) || ftruncate(fd, kCounterBytes) == 0);
  if (sized) map = mmap(nullptr, kCounterBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping outlives the descriptor, so the file can be closed at once.
  close(fd);
  return map == MAP_FAILED ? nullptr : static_cast<uint64_t*>(map);
}

}  // namespace

ChangeCounter* ChangeCounter::Of(const std::string& servicePath) {
  static auto* counters = new std::map<std::string, std::unique_ptr<ChangeCounter>>;
  auto it = counters->find(servicePath);
  if (it != counters->end()) return it->second.get();
  // The stem is cut at the last dot. For example, "svc.db" becomes "svc.kdc", and a path with no
  // dot just gains ".kdc".
  const size_t dot = servicePath.rfind('.');
  const std::string stem = dot == std::string::npos ? servicePath : servicePath.substr(0, dot);
  uint64_t* word = MapCounter(stem + kCounterExtension);
  if (!word) return nullptr;  // tried again on the next bind
  return counters->emplace(servicePath, std::unique_ptr<ChangeCounter>(new ChangeCounter(word)))
      .first->second.get();
}

uint64_t ChangeCounter::Load() const { return __atomic_load_n(word_, __ATOMIC_ACQUIRE); }

// The add is atomic on the shared word, so concurrent bumps from different processes are all
// counted.
void ChangeCounter::Bump() { __atomic_add_fetch(word_, 1, __ATOMIC_ACQ_REL); }

}  // namespace kavdb
