#include "Console.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace kav {

namespace {

// Reads one line from the terminal with echo off; echo is restored whatever happens.
std::optional<std::string> ReadHidden(const std::string& prompt) {
  std::fprintf(stderr, "%s", prompt.c_str());
  std::fflush(stderr);
  termios old{};
  bool restore = tcgetattr(STDIN_FILENO, &old) == 0;
  if (restore) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  bool ok = static_cast<bool>(std::getline(std::cin, line));
  if (restore) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
  std::fprintf(stderr, "\n");
  if (!ok) return std::nullopt;
  return line;
}

}  // namespace

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

std::optional<std::string> ReadPassword(const std::string& prompt, bool confirm, std::string& error) {
  std::optional<std::string> first;
  if (StdinIsTerminal()) {
    first = ReadHidden(prompt);
  } else {
    std::string line;
    if (std::getline(std::cin, line)) first = line;
  }
  if (first && !first->empty() && first->back() == '\r') first->pop_back();
  if (!first) {
    error = "no password given (standard input ended)";
    return std::nullopt;
  }
  if (first->empty()) {
    error = "the password is empty";
    return std::nullopt;
  }
  if (confirm && StdinIsTerminal()) {
    std::optional<std::string> again = ReadHidden("Again: ");
    if (!again || *again != *first) {
      error = "the two passwords differ";
      return std::nullopt;
    }
  }
  return first;
}

std::string GeneratePassword(size_t length) {
  static const char kAlphabet[] = "ABCDEFGHJKLMNPRSTUVWXYZ23456789";
  if (sodium_init() < 0) throw std::runtime_error("no source of random numbers");
  std::string out;
  for (size_t i = 0; i < length; ++i) out.push_back(kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)]);
  return out;
}

}  // namespace kav
