// A login prompt for tests: plays the dialog from a script and notes what each opening showed.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "TqlLogin.h"

// Plays the login dialog: each run takes the next step, which edits the model and answers OK
// (true) or Cancel (false).
class ScriptedPrompt : public TqlLoginPrompt {
 public:
  using Step = std::function<bool(TTqlLogin&)>;
  explicit ScriptedPrompt(std::vector<Step> steps) : steps_(std::move(steps)) {
    TTqlLogin::SetPrompt(this);
  }
  ~ScriptedPrompt() override { TTqlLogin::SetPrompt(nullptr); }

  bool Run(TTqlLogin& dialog) override {
    opened.push_back({dialog.GetComboList(), dialog.GetSelection(), dialog.IsOkEnabled()});
    if (runs >= steps_.size()) return false;
    return steps_[runs++](dialog);
  }

  struct Opened {
    std::vector<std::string> combo;
    int selection;
    bool ok;
  };
  std::vector<Opened> opened;
  size_t runs = 0;

 private:
  std::vector<Step> steps_;
};

inline ScriptedPrompt::Step Enter(std::string user, std::string password) {
  return [=](TTqlLogin& d) {
    d.EditUser(user);
    d.EditPassword(password);
    return true;
  };
}
