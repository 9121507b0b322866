/*
 * Sets up a private test environment for each test and loads the library under test into it. SetUp
 * creates a fresh directory with a system subdirectory, points KAV_REGISTRY and KAV_SYSTEM_DIR at
 * them, and clears KAV_WINDOWS_FAMILY. Load copies the built library from KAV_BIN_DIR into that
 * directory, dlopens the copy and binds every entry of api_ by name. TearDown closes the handle.
 * The helpers write registry text values and read golden files from KAV_SOURCE_DIR.
 */
#include "SrvConfFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "KavTestDir.h"

namespace fs = std::filesystem;

namespace {

// An unset variable yields an empty string, so a missing KAV_BIN_DIR turns the library path into
// "/libTQLSrvConf.so" and Load fails at the copy.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// The dlsym result is cast to the slot's exact function-pointer type. ASSERT_NE only returns from
// Bind, so Load goes on binding the rest, but the test is already marked as failed.
template <typename F>
void Bind(void* handle, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(handle, name));
  ASSERT_NE(slot, nullptr) << name;
}

}  // namespace

void SrvConfTest::SetUp() {
  dir_ = kavtest::FreshTestDir("srvconf.").string();
  systemDir_ = dir_ + "/system";
  fs::create_directories(systemDir_);
  // The last argument 1 overwrites any value left by the shell or an earlier test.
  setenv("KAV_REGISTRY", (dir_ + "/registry.reg").c_str(), 1);
  setenv("KAV_SYSTEM_DIR", systemDir_.c_str(), 1);
  // Every test starts outside the older family; only UseWin9x sets the variable again.
  unsetenv("KAV_WINDOWS_FAMILY");
  // This is the same file KAV_REGISTRY names, so values written through registry_ land where the
  // loaded library is pointed.
  registry_ = kav::Registry(dir_ + "/registry.reg");
}

void SrvConfTest::TearDown() {
  // Resetting to null lets a test call TearDown and then Load again, as the damaged-file test does
  // for each input.
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

void SrvConfTest::Load() {
  ASSERT_EQ(handle_, nullptr) << "one load per test";
  const std::string built = Env("KAV_BIN_DIR") + "/libTQLSrvConf.so";
  // A copy at a per-test path makes dlopen load a new instance instead of reusing one, so the
  // library's load-time setup sees this test's environment.
  const std::string copy = dir_ + "/libTQLSrvConf.so";
  fs::copy_file(built, copy, fs::copy_options::overwrite_existing);
  // RTLD_NOW resolves every symbol at load, so an unresolved symbol fails here with dlerror's
  // text.
  handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle_, nullptr) << dlerror();
  Bind(handle_, "ReadSrvParam", api_.ReadSrvParam);
  Bind(handle_, "ReadServiceParam", api_.ReadServiceParam);
  Bind(handle_, "WriteSrvParam", api_.WriteSrvParam);
  Bind(handle_, "WriteServiceParam", api_.WriteServiceParam);
  Bind(handle_, "ScanServer", api_.ScanServer);
  Bind(handle_, "GetServerType", api_.GetServerType);
  Bind(handle_, "GetServerPath", api_.GetServerPath);
  Bind(handle_, "SetServerPath", api_.SetServerPath);
  Bind(handle_, "RemoveLastDir", api_.RemoveLastDir);
  Bind(handle_, "IsXMLConfig", api_.IsXMLConfig);
  Bind(handle_, "ForceXML", api_.ForceXML);
  Bind(handle_, "ForceReg", api_.ForceReg);
  Bind(handle_, "ForceScan", api_.ForceScan);
  Bind(handle_, "IsWin9x", api_.IsWin9x);
  Bind(handle_, "ScanWin9x", api_.ScanWin9x);
  Bind(handle_, "GetErrorMsg", api_.GetErrorMsg);
}

void SrvConfTest::UseWin9x() { setenv("KAV_WINDOWS_FAMILY", "9x", 1); }

void SrvConfTest::SetText(const std::string& key, const std::string& name,
                          const std::string& value) {
  // On failure the registry's own error text is printed; the assertion returns only from this
  // helper.
  ASSERT_EQ(registry_.SetValue(key, name, kav::RegValue::Text(value)), kav::kRegOk)
      << registry_.LastError();
}

// A kadbsrv ImagePath in the server directory gives type 2 and XML mode, with the directory taken
// as the ImagePath minus its last component.
std::string SrvConfTest::InstallXmlServer(const std::string& goldenInput) {
  const std::string serverDir = dir_ + "/server";
  fs::create_directories(serverDir);
  WriteFile(serverDir + "/kavsrv.xml", Golden(goldenInput));
  SetText(kKadbsrvKey, "ImagePath", serverDir + "/kadbsrv");
  return serverDir;
}

std::string SrvConfTest::ServerPath() {
  // The buffer is zeroed so that a call that writes nothing still yields an empty string.
  char buf[kTqlSrvPathBufSize] = {};
  EXPECT_EQ(api_.GetServerPath(buf), 0);
  return buf;
}

std::string SrvConfTest::Golden(const std::string& name) {
  return ReadFile(Env("KAV_SOURCE_DIR") + "/srvconf/tests/golden/" + name);
}

std::string SrvConfTest::ReadFile(const std::string& path) {
  // Binary mode keeps bytes exact for golden comparisons. A file that cannot be opened reads as an
  // empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void SrvConfTest::WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}
