// Files the system makes for itself beside files others may reach (temporary files before a
// rename): made new, so that a name planted there beforehand, a symbolic link above all, is never
// written through.
#pragma once
#include <sys/types.h>

#include <string>

namespace kav {

// Creates path as a new file open for writing (O_EXCL and O_NOFOLLOW, close-on-exec) and returns
// its descriptor, or -1 with errno set: EEXIST when a link or anything but a regular file stands
// there, which stays as it was. A regular file of that name is taken for the leftover of a writer
// that died and is replaced. Only for names that are the caller's alone (its process id, under
// its lock).
int CreateFreshFile(const std::string& path, mode_t mode);

}  // namespace kav
