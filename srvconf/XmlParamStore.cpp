#include "XmlParamStore.h"

#include <cstdio>
#include <memory>

#include "FileReplace.h"
#include "SrvConfCodes.h"
#include "SrvText.h"
#include "XmlDepth.h"
#include "XmlLayout.h"

namespace {

constexpr char kFileName[] = "kavsrv.xml";
constexpr char kRootName[] = "serverparams";
constexpr char kServerNode[] = "kavsrv";
constexpr char kDatabasesNode[] = "databases";

bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

struct CloseFile {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, CloseFile>;

bool ReadWhole(FILE* f, std::string& text) {
  char buf[65536];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return std::ferror(f) == 0;
}

}  // namespace

XmlParamStore::XmlParamStore(const std::string& dir, const std::string& nodePath)
    : filePath_(dir + kFileName),
      nodePath_(nodePath.empty() ? kServerNode : LowerAscii(nodePath)) {}

bool XmlParamStore::IsValidName(std::string_view name) {
  if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    if (!IsNameChar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

int32_t XmlParamStore::Load() {
  loaded_ = false;
  kavsrv_ = databases_ = nullptr;
  doc_.Clear();
  std::string text;
  {
    File file(std::fopen(filePath_.c_str(), "rb"));
    if (!file || !ReadWhole(file.get(), text) || text.empty()) return kStoreMissing;
  }
  // The parser recurses once per level of nesting: a file nested deeper than any configuration
  // would end the process on its stack, so it counts as damaged and is never parsed.
  if (!XmlDepthWithin(text, kMaxXmlDepth)) return kStoreMissing;
  // Parsed from the very bytes scanned, as TinyXML parses a file (line ends made plain).
  File scanned(fmemopen(text.data(), text.size(), "rb"));
  if (!scanned || !doc_.LoadFile(scanned.get(), TIXML_ENCODING_LEGACY)) return kStoreMissing;
  TiXmlElement* root = doc_.FirstChildElement(kRootName);
  if (root == nullptr) return kStoreMissing;
  kavsrv_ = root->FirstChildElement(kServerNode);
  databases_ = root->FirstChildElement(kDatabasesNode);
  if (kavsrv_ == nullptr || databases_ == nullptr) return kStoreMissing;
  loaded_ = true;
  return kStoreOk;
}

int32_t XmlParamStore::Save() {
  // TinyXML writes a declaration's values without escaping them: a quote there ends the value
  // early, and what follows reads back as other nodes (elements, attributes). A text that does not
  // read back as exactly this document would change more than the value written: the old file
  // stays.
  const std::string text = FormatXmlDocument(doc_);
  TiXmlDocument check;
  check.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  if (check.Error() || !SameXmlTree(check, doc_)) return kStoreSaveFailed;
  return ReplaceFileContents(filePath_, text) ? kStoreOk : kStoreSaveFailed;
}

TiXmlElement* XmlParamStore::SelectNode() {
  if (!loaded_) return nullptr;
  const std::string prefix = std::string(kDatabasesNode) + "/";
  if (nodePath_.size() > prefix.size() &&
      EqualsNoCase(nodePath_.substr(0, prefix.size()), prefix)) {
    const std::string name = nodePath_.substr(prefix.size());
    for (TiXmlElement* e = databases_->FirstChildElement(); e != nullptr;
         e = e->NextSiblingElement()) {
      if (name == e->Value()) return e;
    }
    return nullptr;
  }
  if (EqualsNoCase(nodePath_, kServerNode)) return kavsrv_;
  return nullptr;
}

int32_t XmlParamStore::ReadAttr(const std::string& name, std::string& value) {
  value.clear();
  if (int32_t rc = EnsureLoaded(); rc != kStoreOk) return rc;
  TiXmlElement* elem = SelectNode();
  if (elem == nullptr) return kStoreMissing;
  const std::string* found = elem->Attribute(LowerAscii(name));
  if (found == nullptr) return kStoreMissing;
  value = *found;
  return kStoreOk;
}

int32_t XmlParamStore::WriteAttr(const std::string& name, const std::string& value) {
  if (int32_t rc = EnsureLoaded(); rc != kStoreOk) return rc;
  TiXmlElement* elem = SelectNode();
  if (elem == nullptr) return kStoreMissing;
  elem->SetAttribute(LowerAscii(name), value);
  return Save();
}

int32_t XmlParamStore::AddService(const std::string& name) {
  if (int32_t rc = EnsureLoaded(); rc != kStoreOk) return rc;
  if (databases_->LinkEndChild(new TiXmlElement(name)) == nullptr) return kStoreMissing;
  return Save();
}

int32_t XmlParamStore::ListServices(std::vector<std::string>& names) {
  names.clear();
  if (int32_t rc = EnsureLoaded(); rc != kStoreOk) return rc;
  for (const TiXmlElement* e = databases_->FirstChildElement(); e != nullptr;
       e = e->NextSiblingElement()) {
    names.emplace_back(e->Value());
  }
  return kStoreOk;
}
