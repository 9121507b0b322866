// The admin tool's console: passwords read without echo on a terminal or as one line of standard
// input, and the one place where generated passwords come from. Text here is UTF-8.
#pragma once
#include <optional>
#include <string>

namespace kav {

bool StdinIsTerminal();

// Reads a password. On a terminal it is asked for without echo and, with `confirm`, a second
// time; otherwise one line of standard input is taken. Empty input, a mismatch or the end of
// input gives nullopt with `error` set to what to tell the user.
std::optional<std::string> ReadPassword(const std::string& prompt, bool confirm, std::string& error);

// A random password of upper-case letters and digits that cannot be mistaken for each other.
std::string GeneratePassword(size_t length);

}  // namespace kav
