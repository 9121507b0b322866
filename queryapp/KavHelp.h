// The program's help file and F1: the help file is a path relative to the working directory, as
// the program has always named it; F1 opens it at the context of the active window or panel
// (1 main window, 2 register panel, 3 green-card panel) when the file is there, and does nothing
// otherwise. GUI thread only.
#pragma once
#include <QString>
#include <QUrl>

namespace kavhelp {

inline constexpr int kMainContext = 1;
inline constexpr int kRegisterContext = 2;
inline constexpr int kGreenCardContext = 3;

// Sets the help file (relative paths resolve against the working directory when used).
void SetHelpFile(const QString& path);
const QString& HelpFile();

// The address that opens the help file at a context; empty when the file is not installed.
QUrl HelpUrl(int context);

// Opens the help at the context; false, doing nothing, when the file is not installed.
bool ShowHelp(int context);

}  // namespace kavhelp
