// Test fixture of the server configuration library: each test gets its own directory, registry
// file and system directory, sets up the machine, then loads its own copy of libTQLSrvConf.so with
// dlopen, so the configuration object is built at load exactly as in a program that uses it.
#pragma once
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

#include "Registry.h"
#include "TQLSrvConf.h"

// The 16 functions, bound by name from one loaded copy of the library.
struct SrvConfApi {
  decltype(&::ReadSrvParam) ReadSrvParam = nullptr;
  decltype(&::ReadServiceParam) ReadServiceParam = nullptr;
  decltype(&::WriteSrvParam) WriteSrvParam = nullptr;
  decltype(&::WriteServiceParam) WriteServiceParam = nullptr;
  decltype(&::ScanServer) ScanServer = nullptr;
  decltype(&::GetServerType) GetServerType = nullptr;
  decltype(&::GetServerPath) GetServerPath = nullptr;
  decltype(&::SetServerPath) SetServerPath = nullptr;
  decltype(&::RemoveLastDir) RemoveLastDir = nullptr;
  decltype(&::IsXMLConfig) IsXMLConfig = nullptr;
  decltype(&::ForceXML) ForceXML = nullptr;
  decltype(&::ForceReg) ForceReg = nullptr;
  decltype(&::ForceScan) ForceScan = nullptr;
  decltype(&::IsWin9x) IsWin9x = nullptr;
  decltype(&::ScanWin9x) ScanWin9x = nullptr;
  decltype(&::GetErrorMsg) GetErrorMsg = nullptr;
};

class SrvConfTest : public ::testing::Test {
 protected:
  static constexpr char kKadbsrvKey[] =
      "HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\kadbsrv";
  static constexpr char kKavsrvKey[] =
      "HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\kavsrv";
  static constexpr char kRunKey[] =
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  static constexpr char kRunValue[] = "Quenor Database Server";

  void SetUp() override;
  void TearDown() override;

  // Copies the built library into the test directory and loads that copy: a fresh object.
  void Load();
  // Marks the machine as the older Windows family (before Load).
  void UseWin9x();
  void SetText(const std::string& key, const std::string& name, const std::string& value);
  // A server directory under the test directory holding a copy of a golden input file as
  // kavsrv.xml, announced by the "kadbsrv" service (XML mode). Returns the directory.
  std::string InstallXmlServer(const std::string& goldenInput);

  std::string ServerPath();
  std::string Golden(const std::string& name);
  static std::string ReadFile(const std::string& path);
  static void WriteFile(const std::string& path, const std::string& bytes);

  std::string dir_;        // private to this test
  std::string systemDir_;  // the older family's system directory
  kav::Registry registry_{""};
  SrvConfApi api_;
  void* handle_ = nullptr;
};
