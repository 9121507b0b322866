// Path helpers of Files: pure text work on paths, with "/" and "\" both taken as separators.
#include <unistd.h>

#include <climits>
#include <vector>

#include "FILE.h"
#include "KavExcept.h"

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

size_t LastSep(const std::string& path) { return path.find_last_of("/\\"); }

// The directory of the running program, with a trailing separator; empty when unknown.
std::string ProgramDir() {
  char buf[PATH_MAX] = {};
  // readlink writes no terminating zero, so its count n gives the length and one byte of the
  // buffer is left spare.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string exe(buf, static_cast<size_t>(n));
  // Keeps everything up to and including the last slash; a result without a slash gives npos+1 = 0
  // and so an empty string.
  return exe.substr(0, exe.rfind('/') + 1);
}

// Resolves "." and ".." of an absolute path by text; a trailing separator is kept.
std::string Normalize(const std::string& absolute) {
  std::vector<std::string> parts;
  // Starts after the leading slash of the absolute path.
  size_t start = 1;
  while (start <= absolute.size()) {
    size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    const std::string part = absolute.substr(start, end - start);
    if (part == "..") {
      // A ".." at the root is dropped: "/a/../../b" gives "/b".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  if (out.empty()) return "/";
  // E.g. "/a/./b/" gives "/a/b/"; "/" alone stays "/" through the line above.
  if (absolute.size() > 1 && absolute.back() == '/') out += '/';
  return out;
}

}  // namespace

bool Files::IsNotDotName(const std::string& path) {
  const std::string name = FileName(path);
  return name != "." && name != "..";
}

std::string Files::FileName(const std::string& path) {
  size_t pos = LastSep(path);
  // Without a separator a drive colon ends the directory part: "C:file" gives "file".
  if (pos == std::string::npos) pos = path.rfind(':');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string Files::Extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t sep = LastSep(path);
  // The extension keeps its dot, so "a.txt" gives ".txt"; a dot before the last separator belongs
  // to a directory, so "d.x/name" gives an empty extension.
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return {};
  return path.substr(dot);
}

std::string Files::ChangeExt(const std::string& path, const std::string& ext) {
  // An extension of "." or empty removes the current one, and "txt" is given its dot: "a.c"
  // becomes "a.txt".
  std::string e = ext == "." ? std::string() : ext;
  if (!e.empty() && e[0] != '.') e = std::string(".") + e;
  const std::string current = Extension(path);
  if (current.empty()) return path + e;
  return path.substr(0, path.size() - current.size()) + e;
}

std::string Files::DirectoryOf(const std::string& path, bool withSep, bool isFull) {
  // Paths are first resolved against the working directory, which throws when that fails.
  const std::string full = isFull ? path : FullPath(path, true);
  size_t pos = LastSep(full);
  if (pos == std::string::npos) pos = full.rfind(':');
  if (pos == std::string::npos) return full;
  if (pos == 0 && full[0] == '/') return "/";  // the root keeps its separator
  return full.substr(0, withSep ? pos + 1 : pos);
}

std::string Files::FullPath(const std::string& path, bool raise) {
  if (!path.empty() && path[0] == '/') return Normalize(path);
  char cwd[PATH_MAX] = {};
  // An empty path or an unreadable working directory throws KavFileExcept with the program
  // directory joined to the path, or returns the path unchanged when raise is false.
  if (path.empty() || !::getcwd(cwd, sizeof cwd)) {
    if (raise) throw KavFileExcept(kav::fileerr::kNotFound, StringVector(ProgramDir() + path));
    return path;
  }
  return Normalize(std::string(cwd) + "/" + path);
}

std::string Files::AddBackslash(const std::string& path) {
  if (path.empty() || IsSep(path.back())) return path;
  // A backslash is added only when the path already uses backslashes and no slash; otherwise "/"
  // is added.
  const bool backslashes =
      path.find('\\') != std::string::npos && path.find('/') == std::string::npos;
  return path + (backslashes ? '\\' : '/');
}

std::string Files::RemoveBackslash(const std::string& path) {
  if (path.empty() || !IsSep(path.back())) return path;
  return path.substr(0, path.size() - 1);
}
