// Message boxes wide enough for their caption. Qt sizes a box by its text and buttons and leaves
// the caption only a little room, while a window manager's title bar sets it in a bold font
// beside the window's icon and buttons, and cuts it short ("Bej… zés") when it does not fit.
// Installed once for the whole program, so every box gets it, the libraries' and Qt's own too.
// GUI thread only.
#pragma once
#include <QString>

class QApplication;

// The width a window needs for a title bar to show `caption` whole.
int CaptionRoom(const QString& caption);

// Makes every message box, when it is first shown, at least CaptionRoom of its caption wide.
void InstallMessageBoxWidth(QApplication& app);
