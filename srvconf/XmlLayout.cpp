#include "XmlLayout.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

void Indent(int depth, std::string& out) { out.append(static_cast<size_t>(depth) * 4, ' '); }

// TinyXML prints nodes other than attributes only to a FILE; a memory stream catches that output.
std::string PrintByTinyXml(const TiXmlNode& node, int depth) {
  char* buf = nullptr;
  size_t len = 0;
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

std::string FormatXmlDocument(const TiXmlDocument& doc) {
  std::string out;
  for (const TiXmlNode* node = doc.FirstChild(); node != nullptr; node = node->NextSibling()) {
    WriteNode(*node, 0, out);
    out += '\n';
  }
  return out;
}
