/*
 * Finds, loads and binds shared libraries. FindLibrary picks a path, DynLib::Open loads it, and
 * Symbol looks each function up under the name asked for, then under its undecorated stdcall form.
 */
#include "DynLoad.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace kav {

std::string UndecorateName(std::string_view decorated) {
  // Only the whole stdcall form "_Name@digits" is cut; anything else is some other name.
  size_t at = decorated.rfind('@');
  // A name that is too short, has no leading underscore, has an empty name part (as in "_@12") or
  // has nothing after the '@' is returned unchanged.
  if (decorated.size() < 4 || decorated[0] != '_' || at == std::string_view::npos || at < 2 ||
      at + 1 == decorated.size()) {
    return std::string(decorated);
  }
  // "_FreePtr@4" gives name "FreePtr" and digits "4".
  std::string_view name = decorated.substr(1, at - 1);
  std::string_view digits = decorated.substr(at + 1);
  if (name.find('@') != std::string_view::npos ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::string(decorated);
  }
  return std::string(name);
}

std::string ProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  // readlink adds no terminating zero, and a result that fills the buffer may have been cut, so
  // either case yields an empty path.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string FindLibrary(const char* envVar, const std::string& fileName) {
  // A set variable wins even when the file is missing, so the load error names that path.
  const char* env = envVar != nullptr ? std::getenv(envVar) : nullptr;
  if (env != nullptr && *env != '\0') return env;
  std::string program = ProgramPath();
  size_t slash = program.rfind('/');
  if (slash != std::string::npos) {
    const std::string dir = program.substr(0, slash + 1);
    for (const std::string& candidate : {dir + fileName, dir + KAV_LIB_FROM_BIN + "/" + fileName}) {
      struct stat st;
      // A directory of that name is passed over.
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
    }
  }
  return fileName;
}

DynLib::~DynLib() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

bool DynLib::Open(const std::string& path) {
  // Reopening releases the earlier library first.
  if (handle_ != nullptr) {
    ::dlclose(handle_);
    handle_ = nullptr;
  }
  error_.clear();
  if (path.empty()) {  // dlopen would hand back the program itself
    error_ = "no library name given";
    return false;
  }
  // RTLD_NOW makes unresolved references fail here rather than at the first call.
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = ::dlerror();
    error_ = why != nullptr ? why : path + ": cannot be loaded";
    return false;
  }
  return true;
}

void* DynLib::Symbol(std::string_view name) const {
  if (handle_ == nullptr) return nullptr;
  std::string exact(name);
  if (void* p = ::dlsym(handle_, exact.c_str())) return p;
  std::string plain = UndecorateName(name);
  // An undecorated name would only repeat the lookup that already failed.
  if (plain == exact) return nullptr;
  return ::dlsym(handle_, plain.c_str());
}

}  // namespace kav
