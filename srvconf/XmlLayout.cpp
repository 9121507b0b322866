/*
 * Serializes a TinyXML document into the attribute-per-line layout and compares two trees.
 * FormatXmlDocument walks the top-level nodes. WriteNode hands elements to WriteElement, which
 * writes the tag and attributes itself and recurses into the children. Every other node goes to
 * TinyXML's FILE printer through an in-memory stream. SameXmlTree compares recursively, so that
 * XmlParamStore::Save can check that a formatted text reads back as the same document.
 */
#include "XmlLayout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

void Indent(int depth, std::string& out) { out.append(static_cast<size_t>(depth) * 4, ' '); }

// TinyXML prints nodes other than attributes only to a FILE; a memory stream catches that output.
std::string PrintByTinyXml(const TiXmlNode& node, int depth) {
  char* buf = nullptr;
  size_t len = 0;
  // open_memstream grows buf as TinyXML writes. buf and len hold the output only after fclose
  // flushes the stream, and buf must then be released with free.
  FILE* f = open_memstream(&buf, &len);
  if (f == nullptr) throw std::bad_alloc();
  node.Print(f, depth);
  std::fclose(f);
  std::string text(buf, len);
  std::free(buf);
  return text;
}

void WriteNode(const TiXmlNode& node, int depth, std::string& out);

void WriteElement(const TiXmlElement& elem, int depth, std::string& out) {
  Indent(depth, out);
  out += '<';
  out += elem.Value();
  for (const TiXmlAttribute* a = elem.FirstAttribute(); a != nullptr; a = a->Next()) {
    out += '\n';
    Indent(depth + 1, out);
    a->Print(nullptr, depth, &out);  // appends name="value" (or name='value'), escaped
  }
  const TiXmlNode* first = elem.FirstChild();
  if (first == nullptr) {
    out += " />";
  } else if (first == elem.LastChild() && first->ToText() != nullptr) {
    out += '>';
    out += PrintByTinyXml(*first, depth + 1);
    out += "</";
    out += elem.Value();
    out += '>';
  } else {
    out += '>';
    for (const TiXmlNode* child = first; child != nullptr; child = child->NextSibling()) {
      // Text children get no preceding newline, which keeps the added whitespace out of their
      // content.
      if (child->ToText() == nullptr) out += '\n';
      WriteNode(*child, depth + 1, out);
    }
    out += '\n';
    Indent(depth, out);
    out += "</";
    out += elem.Value();
    out += '>';
  }
}

void WriteNode(const TiXmlNode& node, int depth, std::string& out) {
  if (const TiXmlElement* elem = node.ToElement()) {
    WriteElement(*elem, depth, out);
  } else {
    out += PrintByTinyXml(node, depth);
  }
}

}  // namespace

bool SameXmlTree(const TiXmlNode& a, const TiXmlNode& b) {
  if (a.Type() != b.Type()) return false;
  // A document's value is the name of the file it was read from.
  if (a.ToDocument() == nullptr && a.ValueStr() != b.ValueStr()) return false;
  if (const TiXmlElement* ea = a.ToElement()) {
    const TiXmlAttribute* x = ea->FirstAttribute();
    // b is an element here because the node types already matched above.
    const TiXmlAttribute* y = b.ToElement()->FirstAttribute();
    for (; x != nullptr && y != nullptr; x = x->Next(), y = y->Next()) {
      if (x->NameTStr() != y->NameTStr() || x->ValueStr() != y->ValueStr()) return false;
    }
    if (x != nullptr || y != nullptr) return false;
  } else if (const TiXmlText* ta = a.ToText()) {
    if (ta->CDATA() != b.ToText()->CDATA()) return false;
  } else if (const TiXmlDeclaration* da = a.ToDeclaration()) {
    const TiXmlDeclaration* db = b.ToDeclaration();
    if (std::strcmp(da->Version(), db->Version()) != 0 ||
        std::strcmp(da->Encoding(), db->Encoding()) != 0 ||
        std::strcmp(da->Standalone(), db->Standalone()) != 0)
      return false;
  }
  const TiXmlNode* x = a.FirstChild();
  const TiXmlNode* y = b.FirstChild();
  for (; x != nullptr && y != nullptr; x = x->NextSibling(), y = y->NextSibling()) {
    if (!SameXmlTree(*x, *y)) return false;
  }
  // Both child lists must end together, so a tree with one extra trailing child compares unequal.
  return x == nullptr && y == nullptr;
}

std::string FormatXmlDocument(const TiXmlDocument& doc) {
  std::string out;
  for (const TiXmlNode* node = doc.FirstChild(); node != nullptr; node = node->NextSibling()) {
    WriteNode(*node, 0, out);
    out += '\n';
  }
  return out;
}
