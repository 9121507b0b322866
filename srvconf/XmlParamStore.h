// The server's parameters in its XML file "kavsrv.xml": server-level parameters are attributes of
// serverparams/kavsrv, those of database d attributes of serverparams/databases/d. The file and
// these three elements are never created here. One store serves one operation on one node;
// results are the store codes of SrvConfCodes.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SrvConfCodes.h"
#include "tinyxml.h"

class XmlParamStore {
 public:
  // dir: the server directory as a file-system path (UTF-8) ending with a separator, or empty
  // (then "kavsrv.xml" alone).
  // nodePath: "kavsrv", or "databases/" and a database name; empty means "kavsrv". Lower-cased.
  XmlParamStore(const std::string& dir, const std::string& nodePath);
  XmlParamStore(const XmlParamStore&) = delete;
  XmlParamStore& operator=(const XmlParamStore&) = delete;

  // True when TinyXML reads name back as an element or attribute name, so it can be written
  // without making the file unreadable: a letter, "_" or a byte from 0x80, then letters,
  // digits, bytes from 0x80, "_", "-", "." and ":".
  static bool IsValidName(std::string_view name);

  const std::string& FilePath() const { return filePath_; }

  // Parses the file; kStoreMissing when it is unreadable, damaged, nested deeper than
  // kMaxXmlDepth (XmlDepth.h) or lacks serverparams, kavsrv or databases.
  int32_t Load();
  // Writes the document in the layout of XmlLayout.h through a temporary file renamed over the
  // old one; kStoreSaveFailed when that fails or the new text would not read back as this very
  // document (the old file is then untouched).
  int32_t Save();
  // The element of the node path in the loaded document, or null.
  TiXmlElement* SelectNode();

  // The selected element's attribute of the lower-cased name. Missing attribute or element:
  // value empty, kStoreMissing.
  int32_t ReadAttr(const std::string& name, std::string& value);
  // Sets the attribute of the lower-cased name and saves; kStoreMissing when no element is
  // selected.
  int32_t WriteAttr(const std::string& name, const std::string& value);
  // Appends an empty element of that name as the last child of "databases" and saves.
  int32_t AddService(const std::string& name);
  // The names of the child elements of "databases", in document order.
  int32_t ListServices(std::vector<std::string>& names);

 private:
  int32_t EnsureLoaded() { return loaded_ ? kStoreOk : Load(); }

  std::string filePath_;
  std::string nodePath_;
  TiXmlDocument doc_;
  bool loaded_ = false;
  TiXmlElement* kavsrv_ = nullptr;     // inside doc_, once loaded
  TiXmlElement* databases_ = nullptr;  // inside doc_, once loaded
};
