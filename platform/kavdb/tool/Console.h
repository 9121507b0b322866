// The admin tool's console: passwords read without echo on a terminal or as one line of standard
// input and wiped after use, the one place where generated passwords come from, and text from
// arguments or stored values made safe to print. Text here is UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace kav {

// Zeroes every byte a string holds or held (its whole capacity) and empties it.
void WipeText(std::string& text);

// Text that must not outlive its use (a typed password): not copyable, and its bytes (with any
// room reserved for it) are zeroed when it goes away. Room for a long line is reserved up front,
// so filling it never leaves a copy in freed memory.
class Secret {
 public:
  static constexpr size_t kRoom = 1024;
  Secret() { text_.reserve(kRoom); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { Wipe(); }

  std::string& Text() { return text_; }
  const std::string& Text() const { return text_; }
  void Wipe() { WipeText(text_); }

 private:
  std::string text_;
};

bool StdinIsTerminal();

// Reads a password into `out`. On a terminal it is asked for without echo and, with `confirm`, a
// second time; otherwise one line of standard input is taken (read unbuffered, so no copy stays
// in a stream buffer). Empty input, a line past Secret::kRoom, a mismatch or the end of input
// gives false with `error` set to what to tell the user.
bool ReadPassword(const std::string& prompt, bool confirm, Secret& out, std::string& error);

// A random password of upper-case letters and digits that cannot be mistaken for each other.
std::string GeneratePassword(size_t length);

// UTF-8 text safe for a terminal: control characters (C0, DEL, C1) and bytes that are no UTF-8
// are shown as \xHH, so an argument or a stored value cannot move the cursor or recolour it.
std::string EscapeControls(std::string_view utf8);

}  // namespace kav
