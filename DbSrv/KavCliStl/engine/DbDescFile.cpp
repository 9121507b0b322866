// DbDescription: the dictionary as a description file (".dbd"), read into a dictionary of the
// description's own and written whole through a temporary file.
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "DbDesc.h"
#include "DbText.h"
#include "FILE.h"
#include "NewFile.h"

int DbDescription::ReadDescriptionFile(const char* path, const char* name, int dbId) {
  Files file;
  if (!path || !file.Open(path, 'r')) return kDbLibFileRead;
  const uint32_t size = file.GetSize();
  if (size > kMaxDescriptionFile) return kDbLibOutOfMemory;
  std::string block;
  try {
    block.resize(size);
  } catch (const std::bad_alloc&) {
    return kDbLibOutOfMemory;
  }
  uint32_t read = 0;
  if (size > 0 && (file.Read(block.data(), size, 0, &read, false) != 0 || read != size))
    return kDbLibFileRead;

  // Parsed apart and installed only when whole: the registry's shared dictionary and this
  // description stay as they were when the file is damaged.
  auto dict = std::make_shared<DbStruct>();
  dict->Load(block.data(), size);
  dict->SetDbId(dbId);
  dict->SetName(DbUpper(name ? name : ""));
  dict_ = std::move(dict);
  _MakeBuffers();
  return kDbOk;
}

namespace {

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int DbDescription::WriteDescriptionFile(const char* directory) {
  const std::string& name = dict_->GetName();
  // The name becomes part of a path: it may not lead out of the directory.
  if (!directory || name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." ||
      name == "..")
    return kDbLibFileWrite;
  std::string block;
  if (!dict_->Save(block)) return kDbLibFileWrite;

  const std::string path = std::string(directory) + name + ".dbd";
  const std::string tmp = path + ".tmp." + std::to_string(::getpid());
  const int fd = kav::CreateFreshFile(tmp, 0666);
  if (fd < 0) return kDbLibFileWrite;
  bool ok = WriteAll(fd, block) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return kDbLibFileWrite;
  }
  return kDbOk;
}
