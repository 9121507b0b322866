// Replacing a file's contents so that a reader sees either the old or the new bytes, never a
// half-written file: the bytes go to a temporary file beside it, which is renamed over the old one.
#pragma once
#include <string>
#include <string_view>

// Writes bytes to path through a temporary file in the same directory; the new file keeps the old
// one's permission bits, and a symbolic link is followed and stays a link. False when any step
// fails; the old file is then untouched and the temporary file removed.
bool ReplaceFileContents(const std::string& path, std::string_view bytes);
