// The program's title, on its own so that every window and message box can name the program
// without depending on the application object. Any thread.
#pragma once
#include <QString>

// The program's title ("Környezetvédelmi lekérdezések"), the caption of its message boxes. It is
// not the application's display name, which the window system would append to every caption.
QString TerravTitle();
