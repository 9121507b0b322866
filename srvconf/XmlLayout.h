// How "kavsrv.xml" is written: the document as TinyXML prints it, except that an element puts
// each attribute on a line of its own, indented one level deeper than the element (4 spaces a
// level). TinyXML's own printer keeps all attributes on one line, so elements are written here.
#pragma once
#include <string>

#include "tinyxml.h"

// The bytes of the whole document, each top-level node followed by "\n". Text, comments,
// declarations and unknown nodes are printed by TinyXML; names and values are escaped as TinyXML
// escapes them, and a value holding a double quote stands between single quotes.
std::string FormatXmlDocument(const TiXmlDocument& doc);

// True when the two trees hold the same nodes in the same order: node kinds, names and values,
// attributes (names, values, order), declaration parts and the CDATA mark. TinyXML drops
// whitespace-only text on reading, so a tree read from a formatted text compares equal to the
// tree formatted whenever the text reads back as written.
bool SameXmlTree(const TiXmlNode& a, const TiXmlNode& b);
