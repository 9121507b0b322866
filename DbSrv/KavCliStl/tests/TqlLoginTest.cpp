#include "TqlLogin.h"

#include <gtest/gtest.h>

#include "Cp1250.h"
#include "ScriptedPrompt.h"

namespace {

TEST(TqlLoginTest, PreselectionAndTheOkRule) {
  TTqlLogin d;
  d.SetDatabaseList({"vimorka", "Alfa", "VIMORKA2"});
  d.SetDatabase("vimorka");
  d.OpenDialog();
  EXPECT_EQ(d.GetComboList(), (std::vector<std::string>{"ALFA", "VIMORKA", "VIMORKA2"}));
  EXPECT_EQ(d.GetSelection(), 1);
  EXPECT_EQ(d.GetDatabase(), "VIMORKA");
  EXPECT_FALSE(d.IsOkEnabled());
  d.EditUser("anna");
  EXPECT_FALSE(d.IsOkEnabled());
  d.EditPassword("titokzatosabbjelszo");
  EXPECT_TRUE(d.IsOkEnabled());
  EXPECT_EQ(d.GetUser(), "ANNA");
  EXPECT_EQ(d.GetPassword(), "TITOKZATOSABBJE");  // 15 characters
  d.EditUser("");
  EXPECT_FALSE(d.IsOkEnabled());
  d.EditUser("b");
  EXPECT_TRUE(d.IsOkEnabled());
  d.SelectDatabase(7);  // outside the list: nothing changes
  EXPECT_EQ(d.GetSelection(), 1);
  d.SelectDatabase(0);
  EXPECT_EQ(d.GetDatabase(), "ALFA");

  // A prefix selects the first entry that begins with it, and that entry is what the login uses.
  TTqlLogin p;
  p.SetDatabaseList({"VIMORKA", "VIMORKA2"});
  p.SetDatabase("VIM");
  p.SetUser("A");
  p.SetPassword("B");
  p.OpenDialog();
  EXPECT_EQ(p.GetSelection(), 0);
  EXPECT_EQ(p.GetDatabase(), "VIMORKA");
  EXPECT_TRUE(p.IsOkEnabled());

  // No entry matches: nothing selected, OK off until user and password are typed; the stored
  // name stays the connection.
  TTqlLogin n;
  n.SetDatabaseList({"ALFA"});
  n.SetDatabase("BETA");
  n.SetUser("A");
  n.SetPassword("B");
  n.OpenDialog();
  EXPECT_EQ(n.GetSelection(), -1);
  EXPECT_FALSE(n.IsOkEnabled());
  n.EditPassword("c");
  EXPECT_TRUE(n.IsOkEnabled());
  EXPECT_EQ(n.GetDatabase(), "BETA");
}

TEST(TqlLoginTest, ExecuteRefusesAnOkTheDialogWouldNotAllow) {
  TTqlLogin d;
  d.SetDatabaseList({"X"});
  d.SetDatabase("X");
  EXPECT_FALSE(d.Execute());  // no prompt: cancelled
  ScriptedPrompt prompt({[](TTqlLogin&) { return true; }, Enter("u", "p")});
  EXPECT_FALSE(d.Execute());  // OK while disabled
  EXPECT_TRUE(d.Execute());
}

TEST(TqlLoginTest, FixedTextsAreCodePage1250) {
  EXPECT_EQ(kav::Cp1250ToUtf8(TTqlLogin::Title()), "Bejelentkezés");
  EXPECT_EQ(kav::Cp1250ToUtf8(TTqlLogin::UserLabel()), "Felhasználó:");
  EXPECT_EQ(kav::Cp1250ToUtf8(TTqlLogin::CancelText()), "Mégse");
}

}  // namespace
