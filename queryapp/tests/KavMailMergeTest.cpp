/*
 * Checks the mail merge that fills <<NAME>> markers in an RTF template with one row's values,
 * matched to the field list by position. Each case builds a KavMailMerge from field names and a
 * template and compares what Merge returns. The tests also fix that inserted values are
 * RTF-escaped and are never scanned again.
 */
#include "KavMailMerge.h"

#include <gtest/gtest.h>

namespace {

// The row's values line up with these names by index: the first fills <<UGYFEL_NEV>>, the second
// <<RENDSZAM>>, the third <<CEG_NEV>>.
const std::vector<std::string> kFields = {"UGYFEL_NEV", "RENDSZAM", "CEG_NEV"};

TEST(KavMailMerge, ReplacesWholeMarkersInOneScan) {
  const std::vector<std::string> row = {"Kiss Anna", "ABC-123", "Ceg Kft."};
  // Only a listed name with exactly two brackets on each side is replaced; in "<<<RENDSZAM>>>" the
  // outer brackets stay. After \bin12 and its space, the next 12 bytes ("<<CEG_NEV>>a") are
  // skipped as data, so only the marker after the brace is filled.
  const struct {
    const char* name;
    std::string rtf, letter;
  } cases[] = {
      {"a marker at the very start", "<<UGYFEL_NEV>>!", "Kiss Anna!"},
      {"the same field twice", "{<<RENDSZAM>> \\par <<RENDSZAM>>}", "{ABC-123 \\par ABC-123}"},
      {"a name outside a marker stays", "UGYFEL_NEV: <<UGYFEL_NEV>>", "UGYFEL_NEV: Kiss Anna"},
      {"a name with one bracket stays", "<UGYFEL_NEV> <<UGYFEL_NEV> <UGYFEL_NEV>>",
       "<UGYFEL_NEV> <<UGYFEL_NEV> <UGYFEL_NEV>>"},
      {"an unknown marker stays", "<<FOO>> <<CEG_NEV>>", "<<FOO>> Ceg Kft."},
      {"extra brackets around a marker", "<<<RENDSZAM>>>", "<ABC-123>"},
      {"a marker after a control word", "\\f0\\fs24<<CEG_NEV>>\\par", "\\f0\\fs24Ceg Kft.\\par"},
      {"an unterminated marker at the end", "x <<CEG_NEV>", "x <<CEG_NEV>"},
      {"empty", "", ""},
      {"binary data is not scanned", "{\\pict\\bin12 <<CEG_NEV>>ab}<<CEG_NEV>>",
       "{\\pict\\bin12 <<CEG_NEV>>ab}Ceg Kft."},
      {"a bin length past the end", "\\bin99 <<CEG_NEV>>", "\\bin99 <<CEG_NEV>>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KavMailMerge(kFields, c.rtf).Merge(row), c.letter) << c.name;
  }
}

// A value is put in once and never scanned again: it cannot pull in another field's value.
TEST(KavMailMerge, ValuesAreNotScannedAgain) {
  // FieldCount is 2 here though kFields holds three names, so it does not count the list itself.
  const KavMailMerge merge(kFields, "<<UGYFEL_NEV>> / <<RENDSZAM>>");
  EXPECT_EQ(merge.Merge({"<<UGYFEL_NEV>><<RENDSZAM>>", "P"}), "<<UGYFEL_NEV>><<RENDSZAM>> / P");
  EXPECT_EQ(merge.FieldCount(), 2u);
  // A row shorter than the field list leaves the rest's markers.
  EXPECT_EQ(merge.Merge({"A"}), "A / <<RENDSZAM>>");
}

TEST(KavMailMerge, ValuesAreEscapedForRtf) {
  const struct {
    std::string value, rtf;
  } cases[] = {
      {"plain text", "plain text"},
      {"a\\b {c} d", "a\\\\b \\{c\\} d"},
      {"}\\par{\\b x", "\\}\\\\par\\{\\\\b x"},  // no control word gets through
      {"\xC1rv\xEDz", "\\'c1rv\\'edz"},          // cp1250 letters as \'hh
      {"two\nlines\tand\x01", "two\\line lines\\tab and"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KavMailMerge::EscapeRtf(c.value), c.rtf) << c.value;
    // The merged value must equal EscapeRtf's output exactly. Backslashes double, braces get a
    // backslash, a byte such as 0xC1 becomes \'c1, newline and tab become \line and \tab with a
    // space after, and 0x01 is dropped.
    EXPECT_EQ(KavMailMerge({"X"}, "{<<X>>}").Merge({c.value}), "{" + c.rtf + "}");
  }
}

}  // namespace
