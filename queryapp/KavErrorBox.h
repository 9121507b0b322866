// The query program's error boxes and the guard every slot runs its work in, so that no exception
// ever leaves a slot. GUI thread only.
#pragma once
#include <QString>

#include <exception>

#include "KavExcept.h"

// The standard error box's text: the message, a line of 49 dashes, "Kiegészítő információk:",
// the code and the position (module, procedure, line; nothing when the error has no position).
QString StandardErrorText(const KavExceptBase& e);

// The standard error box: caption "Hiba történt!", no icon, an OK button, on top, no owner.
void ShowStandardError(const KavExceptBase& e);

// The box for every other exception: the program's title as caption, an error icon, the
// message (cp1250) as text.
void ShowPlainError(const char* message);

// Runs `work`; an exception of the system's family goes to the standard error box, any other
// leaves for the caller's guard (a handler that ends the whole action).
template <class Work>
void RunCatchingOwnFamily(Work&& work) {
  try {
    work();
  } catch (const KavExceptBase& e) {
    ShowStandardError(e);
  }
}

// Runs `work`; an exception of the system's family goes to the standard error box, any other to
// the plain one. Nothing is rethrown.
template <class Work>
void RunGuarded(Work&& work) {
  try {
    RunCatchingOwnFamily(work);
  } catch (const std::exception& e) {
    ShowPlainError(e.what());
  } catch (...) {
    ShowPlainError("");
  }
}
