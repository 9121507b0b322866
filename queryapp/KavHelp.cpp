/*
 * Keeps the help file's path in one function-local static, which SetHelpFile writes and HelpUrl
 * and ShowHelp read. A help request becomes a local-file URL with a context fragment, opened by
 * the desktop's handler.
 */
#include "KavHelp.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace kavhelp {

namespace {
QString& File() {
  static QString file;
  return file;
}
}  // namespace

void SetHelpFile(const QString& path) {
  // The name is written with Windows separators (".\HELP\..."); the file system wants "/".
  QString file = path;
  file.replace('\\', '/');
  File() = file;
}

const QString& HelpFile() { return File(); }

QUrl HelpUrl(int context) {
  if (File().isEmpty()) return QUrl();
  const QFileInfo info(File());
  // Checked at each request, so a file added or removed later is noticed.
  if (!info.isFile()) return QUrl();
  QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
  // Context 2, for example, gives the fragment context=2.
  url.setFragment(QStringLiteral("context=%1").arg(context));
  return url;
}

bool ShowHelp(int context) {
  const QUrl url = HelpUrl(context);
  if (url.isEmpty()) return false;
  return QDesktopServices::openUrl(url);
}

}  // namespace kavhelp
