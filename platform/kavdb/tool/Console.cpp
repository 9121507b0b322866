/*
 * Reads passwords byte by byte from the standard-input descriptor, with echo switched off when
 * that descriptor is a terminal, so the typed characters land only in a Secret's reserved buffer.
 * It also builds random passwords through libsodium and escapes control bytes before text is
 * printed. ReadPassword chooses ReadHidden or ReadLine by StdinIsTerminal, asks a second time only
 * on a terminal, and wipes the Secret on every path that returns false.
 */
#include "Console.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "Cp1250.h"
#include "KaPassword.h"

namespace kav {

namespace {

// kEnd means input ended or failed before any byte of the line; kTooLong means the line reached
// Secret::kRoom.
enum class LineResult { kOk, kEnd, kTooLong };

// One line of standard input straight from the descriptor into `out` (without the line feed and
// a carriage return before it).
LineResult ReadLine(std::string& out) {
  out.clear();
  for (;;) {
    char c = 0;
    // One byte per read leaves everything after the line feed in the descriptor and keeps no copy
    // in a stdio buffer.
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // An error or end of file ends the line: text read so far counts as kOk, none at all as kEnd.
    if (n <= 0) return out.empty() ? LineResult::kEnd : LineResult::kOk;
    if (c == '\n') break;
    // At most kRoom - 1 bytes are kept, so the string never grows past the capacity Secret
    // reserved; with kRoom 1024, a 1024th byte that is not a line feed gives kTooLong.
    if (out.size() + 1 >= Secret::kRoom) {
      // Drop the rest of the line; what was read is wiped by the owner.
      while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {}
      return LineResult::kTooLong;
    }
    out.push_back(c);
  }
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return LineResult::kOk;
}

// Reads one line from the terminal with echo off; echo is restored whatever happens.
LineResult ReadHidden(const std::string& prompt, std::string& out) {
  std::fprintf(stderr, "%s", prompt.c_str());
  std::fflush(stderr);
  termios old{};
  // When standard input is no terminal, tcgetattr fails and the mode is left untouched.
  bool restore = tcgetattr(STDIN_FILENO, &old) == 0;
  if (restore) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also discards anything typed before the prompt appeared.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  LineResult r = ReadLine(out);
  if (restore) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
  // The user's Enter was not echoed, so this line feed moves the cursor on.
  std::fprintf(stderr, "\n");
  return r;
}

}  // namespace

void WipeText(std::string& text) { KaPassword::Wipe(text); }

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool ReadPassword(const std::string& prompt, bool confirm, Secret& out, std::string& error) {
  const bool terminal = StdinIsTerminal();
  LineResult r = terminal ? ReadHidden(prompt, out.Text()) : ReadLine(out.Text());
  if (r == LineResult::kEnd) {
    error = "no password given (standard input ended)";
  } else if (r == LineResult::kTooLong) {
    error = "the password is too long";
  } else if (out.Text().empty()) {
    error = "the password is empty";
  } else if (confirm && terminal) {
    // The repeat is read into a Secret of its own so it also lives in reserved memory that is
    // zeroed when it goes away.
    Secret again;
    if (ReadHidden("Again: ", again.Text()) != LineResult::kOk || again.Text() != out.Text())
      error = "the two passwords differ";
    else
      return true;
  } else {
    return true;
  }
  // Every failure falls through to here, so a partial, empty or mismatched entry does not stay in
  // `out`.
  out.Wipe();
  return false;
}

std::string GeneratePassword(size_t length) {
  static const char kAlphabet[] = "ABCDEFGHJKLMNPRSTUVWXYZ23456789";
  if (sodium_init() < 0) throw std::runtime_error("no source of random numbers");
  std::string out;
  for (size_t i = 0; i < length; ++i)
    out.push_back(kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)]);
  return out;
}

std::string EscapeControls(std::string_view utf8) {
  std::string out;
  auto hex = [&out](unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    out += buf;
  };
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F)
        hex(c);
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    // The lead byte gives the sequence length: F0 and up 4, E0 and up 3, C0 and up 2; a lone
    // continuation byte 80 to BF gets 1 and is escaped below.
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    std::string_view seq = utf8.substr(i, len);
    // C1 controls are U+0080 to U+009F: C2 80 to C2 9F.
    bool c1 = len == 2 && c == 0xC2 && seq.size() == 2 && static_cast<unsigned char>(seq[1]) < 0xA0;
    // Only the lead byte is escaped, and the bytes after it are examined again on their own; for
    // example, C2 85 becomes \xC2 followed by \x85.
    if (len == 1 || seq.size() < len || !IsValidUtf8(seq) || c1) {
      hex(c);
      ++i;
    } else {
      out += seq;
      i += len;
    }
  }
  return out;
}

}  // namespace kav
