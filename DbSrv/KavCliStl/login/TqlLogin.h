// TTqlLogin: the login dialog as a model: the values shown and entered (user, password,
// connection), the list of connections, the preselection and the rule that enables OK. A prompt
// (TqlLoginPrompt, implemented by the query program's Qt dialog; tests script one) shows the model
// and feeds the user's edits back through it. The login keeps one dialog object in a global
// pointer shared by all logins of the program. Texts are code page 1250. One thread.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class TTqlLogin;

// What shows the dialog. Run is called with the model opened (OpenDialog done); it reports every
// edit through TTqlLogin::EditUser, EditPassword and SelectDatabase, and returns true when the
// user pressed OK (only possible while IsOkEnabled), false for Cancel.
class TqlLoginPrompt {
 public:
  virtual ~TqlLoginPrompt() = default;
  virtual bool Run(TTqlLogin& dialog) = 0;
};

class TTqlLogin {
 public:
  // The most characters an edit takes.
  static constexpr size_t kMaxText = 15;

  // Empty values and list.
  TTqlLogin();
  TTqlLogin(const TTqlLogin&) = delete;
  TTqlLogin& operator=(const TTqlLogin&) = delete;
  virtual ~TTqlLogin();

  // The values shown when the dialog opens.
  void SetUser(std::string user) { user_ = std::move(user); }
  void SetPassword(std::string password) { password_ = std::move(password); }
  void SetDatabase(std::string database) { database_ = std::move(database); }
  void SetDatabaseList(std::vector<std::string> list) { names_ = std::move(list); }

  // The values as entered.
  const std::string& GetUser() const { return user_; }
  const std::string& GetPassword() const { return password_; }
  const std::string& GetDatabase() const { return database_; }

  // Runs the installed prompt over the model; true for OK. Without a prompt (no way to show a
  // dialog) the dialog counts as cancelled.
  bool Execute();

  // The dialog opening: the connection list upper-cased and sorted, the first entry that begins
  // with the stored connection (without case) selected, and OK enabled when user, password and
  // connection are given and an entry was selected. The selected entry becomes the connection.
  void OpenDialog();
  // Edits: the text upper-cased (a-z) and cut to kMaxText characters becomes the value; OK is then
  // enabled exactly when user, password and connection are all non-empty.
  void EditUser(const std::string& text);
  void EditPassword(const std::string& text);
  // Picks an entry of the list; an index outside it changes nothing.
  void SelectDatabase(int index);

  // What the dialog shows.
  const std::vector<std::string>& GetComboList() const { return combo_; }
  int GetSelection() const { return selection_; }
  bool IsOkEnabled() const { return okEnabled_; }

  // The prompt that Execute runs (not owned; null: none). One per program.
  static void SetPrompt(TqlLoginPrompt* prompt);
  static TqlLoginPrompt* GetPrompt();

  // The dialog's fixed texts (code page 1250): title, labels, buttons.
  static const std::string& Title();          // "Bejelentkezés"
  static const std::string& UserLabel();      // "Felhasználó:"
  static const std::string& PasswordLabel();  // "Jelszó:"
  static const std::string& DatabaseLabel();  // "Adatbázis:"
  static const std::string& OkText();         // "OK"
  static const std::string& CancelText();     // "Mégse"

 private:
  void _UpdateOk();

  std::string user_, password_, database_;
  std::vector<std::string> names_;  // as given
  std::vector<std::string> combo_;  // upper case, sorted
  int selection_ = -1;
  bool okEnabled_ = false;
};

// The login dialog object that the logins of a program share, owned here; null when none exists.
std::unique_ptr<TTqlLogin>& LoginDialog();
