/*
 * Keeps the login dialog's values and its OK rule in one model object that a prompt drives.
 * Execute first opens the model: OpenDialog builds the sorted, upper-cased connection list and
 * preselects an entry. The installed prompt then reports each edit back through EditUser,
 * EditPassword or SelectDatabase, and each of these recomputes whether OK is enabled. The prompt
 * pointer and the shared dialog object are file-scope globals, so one prompt serves every
 * TTqlLogin of the program.
 */
#include "TqlLogin.h"

#include <algorithm>

#include "Cp1250.h"
#include "DbText.h"

namespace {

// Not owned. SetPrompt writes it and every Execute reads it.
TqlLoginPrompt* gPrompt = nullptr;
std::unique_ptr<TTqlLogin> gDialog;

// What the edit controls do with typed text: upper case, at most kMaxText characters.
std::string EditText(const std::string& text) {
  std::string value = DbUpper(text);
  // The text is upper-cased first and then cut, so a 20-character entry keeps its first 15
  // (kMaxText) characters.
  if (value.size() > TTqlLogin::kMaxText) value.resize(TTqlLogin::kMaxText);
  return value;
}

// Whether text begins with prefix, without case (a-z folded).
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  // The size check runs first so that substr never goes past the text. An empty prefix matches any
  // text.
  return text.size() >= prefix.size() && DbUpper(text.substr(0, prefix.size())) == DbUpper(prefix);
}

}  // namespace

std::unique_ptr<TTqlLogin>& LoginDialog() { return gDialog; }

TTqlLogin::TTqlLogin() = default;

TTqlLogin::~TTqlLogin() = default;

void TTqlLogin::SetPrompt(TqlLoginPrompt* prompt) { gPrompt = prompt; }

TqlLoginPrompt* TTqlLogin::GetPrompt() { return gPrompt; }

bool TTqlLogin::Execute() {
  if (!gPrompt) return false;
  OpenDialog();
  // A prompt cannot confirm what the dialog would not let the user confirm.
  return gPrompt->Run(*this) && okEnabled_;
}

void TTqlLogin::OpenDialog() {
  combo_.clear();
  for (const std::string& name : names_) combo_.push_back(DbUpper(name));
  // The sort is stable, so entries that are equal without case keep the order they were given in.
  std::stable_sort(combo_.begin(), combo_.end(), [](const std::string& a, const std::string& b) {
    return DbFoldCompare(a.c_str(), b.c_str()) < 0;
  });
  selection_ = -1;
  for (size_t i = 0; i < combo_.size(); ++i) {
    // An empty stored connection matches the first entry, so that entry is selected. database_
    // stays empty because the next step skips it, and OK stays off.
    if (StartsWithNoCase(combo_[i], database_)) {
      selection_ = static_cast<int>(i);
      break;
    }
  }
  // The entry shown selected is the connection the login uses.
  if (selection_ >= 0 && !database_.empty()) database_ = combo_[selection_];
  // Unlike _UpdateOk, opening also needs a selected entry. A stored connection that matches no
  // entry keeps OK off until the user picks one.
  okEnabled_ = !user_.empty() && !password_.empty() && !database_.empty() && selection_ >= 0;
}

void TTqlLogin::EditUser(const std::string& text) {
  user_ = EditText(text);
  _UpdateOk();
}

void TTqlLogin::EditPassword(const std::string& text) {
  password_ = EditText(text);
  _UpdateOk();
}

void TTqlLogin::SelectDatabase(int index) {
  if (index < 0 || index >= static_cast<int>(combo_.size())) return;
  selection_ = index;
  database_ = combo_[index];
  _UpdateOk();
}

void TTqlLogin::_UpdateOk() {
  okEnabled_ = !user_.empty() && !password_.empty() && !database_.empty();
}

const std::string& TTqlLogin::Title() {
  // Converted on the first call only and kept in a function-local static, so the returned
  // reference stays valid for the rest of the program.
  static const std::string text = kav::Utf8ToCp1250("Bejelentkezés");
  return text;
}
const std::string& TTqlLogin::UserLabel() {
  static const std::string text = kav::Utf8ToCp1250("Felhasználó:");
  return text;
}
const std::string& TTqlLogin::PasswordLabel() {
  static const std::string text = kav::Utf8ToCp1250("Jelszó:");
  return text;
}
const std::string& TTqlLogin::DatabaseLabel() {
  static const std::string text = kav::Utf8ToCp1250("Adatbázis:");
  return text;
}
const std::string& TTqlLogin::OkText() {
  static const std::string text = kav::Utf8ToCp1250("OK");
  return text;
}
const std::string& TTqlLogin::CancelText() {
  static const std::string text = kav::Utf8ToCp1250("Mégse");
  return text;
}
