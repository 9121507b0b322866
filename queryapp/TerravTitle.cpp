/*
 * Returns the fixed program title, converted from UTF-8 on each call.
 */
#include "TerravTitle.h"

QString TerravTitle() { return QString::fromUtf8("Környezetvédelmi lekérdezések"); }
