// Loading a shared library by name and binding its functions, in place of LoadLibrary and
// GetProcAddress. ELF cannot export the decorated stdcall names, so "_FreePtr@4" is looked up
// as "FreePtr": the leading underscore and the "@N" are cut.
#pragma once
#include <string>
#include <string_view>

namespace kav {

// "_Name@N" -> "Name"; any other name is returned unchanged.
std::string UndecorateName(std::string_view decorated);

// Where a library is looked for: the environment variable (a full path), then the directory of
// the running program (the build tree), then the installed library directory beside it (../lib),
// then the loader's own search path (the bare file name). The program's RPATH is not enough:
// under the sanitizers dlopen is called from their runtime, which has none.
std::string FindLibrary(const char* envVar, const std::string& fileName);

class DynLib {
 public:
  DynLib() = default;
  DynLib(const DynLib&) = delete;
  DynLib& operator=(const DynLib&) = delete;
  ~DynLib();  // unloads

  // Loads the library; false with Error() set when it cannot be loaded.
  bool Open(const std::string& path);
  bool IsOpen() const { return handle_ != nullptr; }
  // The address of a function by its decorated or plain name; null when missing.
  void* Symbol(std::string_view name) const;
  const std::string& Error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// The running program's own file, as an absolute path.
std::string ProgramPath();

}  // namespace kav
