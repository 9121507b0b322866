/*
 * Checks that help opens only when the help file exists. With no file, HelpUrl is empty and
 * ShowHelp fails. With an empty file created, the URL names it with forward slashes and carries
 * the context as its fragment.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "KavHelp.h"
#include "PdfText.h"

namespace {

TEST(KavHelp, WithoutAnInstalledFileF1DoesNothing) {
  const QString dir = kavreport::testing::TestDir();
  kavhelp::SetHelpFile(dir + "\\HELP\\LMT_LEVELEZO.HLP");
  EXPECT_TRUE(kavhelp::HelpUrl(kavhelp::kMainContext).isEmpty());
  EXPECT_FALSE(kavhelp::ShowHelp(kavhelp::kRegisterContext));
}

TEST(KavHelp, AnInstalledFileOpensAtTheContext) {
  const QString dir = kavreport::testing::TestDir();
  QDir(dir).mkpath("HELP");
  QFile file(dir + "/HELP/LMT_LEVELEZO.HLP");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // The path is given with backslashes.
  kavhelp::SetHelpFile(dir + "\\HELP\\LMT_LEVELEZO.HLP");
  const QUrl url = kavhelp::HelpUrl(kavhelp::kRegisterContext);
  EXPECT_EQ(url.toLocalFile(), dir + "/HELP/LMT_LEVELEZO.HLP");
  EXPECT_EQ(url.fragment(), QStringLiteral("context=2"));
}

}  // namespace
