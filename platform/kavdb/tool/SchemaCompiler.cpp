#include "SchemaCompiler.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "DbText.h"

namespace kav {

namespace {

// The name SYSDB and the id 19 are bound both ways: each requires the other.
constexpr int32_t kSystemTablespaceId = 19;
constexpr const char* kSystemTablespace = "SYSDB";
constexpr const char* kSchemaExtension = ".tsd";
constexpr int32_t kMaxRowLength = 32767 - 64;  // leaves room for the record header

// Names are compared through upper-case copies, so "Dbuser" and "DBUSER" are the same name.
bool SameName(std::string_view a, std::string_view b) { return UpperAscii(a) == UpperAscii(b); }

// Only spaces and tabs separate words, and a run of them counts as one separator.
std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

// Names become dictionary names ended by a line feed and are compared upper case: plain ASCII
// letters, digits and "_" only, starting with a letter.
bool IsValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!letter(name[0])) return false;
  return std::all_of(name.begin(), name.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_'; });
}

// The whole text must be a decimal int32. "12a", "+5" and a number that overflows all give false.
bool ParseNumber(std::string_view text, int32_t& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Text fields give 0 here and take their length from the definition.
int32_t FixedLength(char type) {
  switch (type) {
    case kTypeShort: return 2;
    case kTypeInt:
    case kTypeLong:
    case kTypeUlong:
    case kTypeFloat: return 4;
    case kTypeDouble: return 8;
    default: return 0;
  }
}

class Parser {
 public:
  Parser(std::string_view text, std::string file) : text_(text), file_(std::move(file)) {}

  TablespaceSchema Run() {
    schema_.file = file_;
    std::istringstream in{std::string(text_)};
    std::string raw;
    while (std::getline(in, raw)) {
      ++line_;
      // Removes the CR of CRLF line ends. A "#" anywhere starts a comment that runs to the end of
      // the line.
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      size_t hash = raw.find('#');
      if (hash != std::string::npos) raw.erase(hash);
      std::vector<std::string> words = SplitWords(raw);
      if (!words.empty()) Statement(words);
    }
    // Both checks come before FinishTable, so Current() always has a table when it runs.
    if (!haveTablespace_) Fail(0, "no \"tablespace NAME ID\" statement");
    if (schema_.tables.empty()) Fail(0, "the tablespace has no table");
    FinishTable();
    CheckWhole();
    return schema_;
  }

 private:
  [[noreturn]] void Fail(int line, const std::string& problem) const {
    throw SchemaError(file_, line, problem);
  }

  void Statement(const std::vector<std::string>& w) {
    // "tablespace" must come first. Field, group and key statements need a table above them.
    const std::string& verb = w[0];
    if (verb == "tablespace") {
      Tablespace(w);
    } else if (!haveTablespace_) {
      Fail(line_, "the file must start with \"tablespace NAME ID\"");
    } else if (verb == "version") {
      Version(w);
    } else if (verb == "table") {
      Table(w);
    } else if (verb == "field" || verb == "group" || verb == "key") {
      if (schema_.tables.empty()) Fail(line_, "\"" + verb + "\" outside a table");
      if (verb == "field") Field(w);
      if (verb == "group") Group(w);
      if (verb == "key") Key(w);
    } else {
      Fail(line_, "unknown statement \"" + verb + "\"");
    }
  }

  void Tablespace(const std::vector<std::string>& w) {
    if (haveTablespace_) Fail(line_, "a second \"tablespace\" statement");
    if (w.size() != 3) Fail(line_, "expected \"tablespace NAME ID\"");
    if (!IsValidName(w[1])) Fail(line_, "bad tablespace name \"" + w[1] + "\"");
    int32_t id = 0;
    // Ids run from 1 to 32767.
    if (!ParseNumber(w[2], id) || id <= 0 || id > 32767)
      Fail(line_, "bad tablespace id \"" + w[2] + "\" (1 to 32767)");
    schema_.name = UpperAscii(w[1]);
    bool system = schema_.name == kSystemTablespace;
    if (system && id != kSystemTablespaceId)
      Fail(line_, "the system tablespace SYSDB must have the id 19");
    if (!system && id == kSystemTablespaceId)
      Fail(line_, "the id 19 belongs to the system tablespace SYSDB");
    schema_.id = id;
    haveTablespace_ = true;
  }

  void Version(const std::vector<std::string>& w) {
    if (haveVersion_) Fail(line_, "a second \"version\" statement");
    if (w.size() != 5) Fail(line_, "expected \"version MAJOR MINOR SUB BUILD\"");
    for (int i = 0; i < 4; ++i) {
      int32_t v = 0;
      if (!ParseNumber(w[i + 1], v) || v < 0 || v > 32767)
        Fail(line_, "bad version number \"" + w[i + 1] + "\" (0 to 32767)");
      schema_.version[i] = v;
    }
    haveVersion_ = true;
  }

  void Table(const std::vector<std::string>& w) {
    if (w.size() != 2) Fail(line_, "expected \"table NAME\"");
    if (!IsValidName(w[1])) Fail(line_, "bad table name \"" + w[1] + "\"");
    // The name is checked for a duplicate and the table count is checked before the previous table
    // is finished and the new one pushed. The per-table name set and pending extras are then
    // reset.
    if (!tableNames_.insert(UpperAscii(w[1])).second)
      Fail(line_, "table \"" + w[1] + "\" is defined twice");
    if (schema_.tables.size() == kMaxDictionaryEntries)
      Fail(line_, "more than " + std::to_string(kMaxDictionaryEntries) + " tables");
    if (!schema_.tables.empty()) FinishTable();
    SchemaTable t;
    t.name = w[1];
    t.line = line_;
    schema_.tables.push_back(t);
    extras_.clear();
    fieldNames_.clear();
  }

  SchemaTable& Current() { return schema_.tables.back(); }

  // Counts are checked as fields come, so a definition past a limit costs no more than the lines
  // read up to it.
  void CheckNewField(const std::string& name) {
    // Group and key names count here too, so they share the field limits and cannot repeat a field
    // name.
    if (!IsValidName(name)) Fail(line_, "bad field name \"" + name + "\"");
    if (!fieldNames_.insert(UpperAscii(name)).second)
      Fail(line_, "field \"" + name + "\" is defined twice in table \"" + Current().name + "\"");
    if (fieldNames_.size() > kMaxFieldsPerTable)
      Fail(line_, "table \"" + Current().name + "\" has more than " +
                      std::to_string(kMaxFieldsPerTable) + " fields");
    if (++fieldCount_ > kMaxDictionaryEntries)
      Fail(line_,
           "more than " + std::to_string(kMaxDictionaryEntries) + " fields in the tablespace");
  }

  // The field names after a group or key name: each a field of the table at most once.
  std::vector<std::string> Components(const std::vector<std::string>& w, size_t first,
                                      const std::string& owner) {
    // The number of named fields must stay below kMaxFieldsPerTable.
    if (w.size() - first >= kMaxFieldsPerTable)
      Fail(line_, owner + " names more fields than a table has");
    std::unordered_set<std::string> seen;
    std::vector<std::string> names;
    for (size_t i = first; i < w.size(); ++i) {
      if (!seen.insert(UpperAscii(w[i])).second)
        Fail(line_, owner + " names \"" + w[i] + "\" twice");
      names.push_back(w[i]);
    }
    return names;
  }

  void Field(const std::vector<std::string>& w) {
    if (w.size() < 3) Fail(line_, "expected \"field NAME TYPE [LENGTH] [key|unique] [unsigned]\"");
    CheckNewField(w[1]);
    SchemaField f;
    f.name = w[1];
    f.line = line_;
    // The type is one character of "csildfF"; only text ("c" when it matches kTypeText) takes a
    // length.
    if (w[2].size() != 1 || std::string_view("csildfF").find(w[2][0]) == std::string_view::npos)
      Fail(line_, "bad type \"" + w[2] + "\" of field \"" + f.name + "\" (one of c s i l d f F)");
    f.type = w[2][0];
    size_t i = 3;
    if (f.type == kTypeText) {
      int32_t len = 0;
      if (i >= w.size() || !ParseNumber(w[i], len))
        Fail(line_, "text field \"" + f.name + "\" needs a length");
      if (len < 1 || len > kMaxRowLength)
        Fail(line_, "bad length " + w[i] + " of field \"" + f.name + "\"");
      f.length = len;
      ++i;
    } else {
      f.length = FixedLength(f.type);
      int32_t len = 0;
      // A number after a fixed-size type is refused; any other word is handled by the modifier
      // loop.
      if (i < w.size() && ParseNumber(w[i], len))
        Fail(line_, "field \"" + f.name + "\" of type " + w[2] + " takes no length");
    }
    // key, unique and unsigned may come in any order, but only one key kind is allowed.
    for (; i < w.size(); ++i) {
      if (w[i] == "key" || w[i] == "unique") {
        if (f.keyKind != kKeyNone) Fail(line_, "field \"" + f.name + "\" has two key kinds");
        f.keyKind = w[i] == "key" ? kKeyDuplicates : kKeyUnique;
      } else if (w[i] == "unsigned") {
        if (f.type == kTypeFloat || f.type == kTypeDouble)
          Fail(line_, "a floating-point field cannot be unsigned");
        f.isUnsigned = true;
      } else {
        Fail(line_, "unknown word \"" + w[i] + "\" after field \"" + f.name + "\"");
      }
    }
    Current().fields.push_back(f);
  }

  void Group(const std::vector<std::string>& w) {
    if (w.size() < 2) Fail(line_, "expected \"group NAME [FIELD...]\"");
    CheckNewField(w[1]);
    SchemaField f;
    f.name = w[1];
    f.type = kTypeGroup;
    f.line = line_;
    f.components = Components(w, 2, "group \"" + f.name + "\"");
    extras_.push_back(f);
  }

  void Key(const std::vector<std::string>& w) {
    if (w.size() < 3) Fail(line_, "expected \"key NAME [unique] FIELD...\"");
    CheckNewField(w[1]);
    SchemaField f;
    f.name = w[1];
    f.type = kTypeCompound;
    f.keyKind = kKeyDuplicates;
    f.line = line_;
    size_t i = 2;
    // w[2] exists because at least three words were required.
    if (w[i] == "unique") {
      f.keyKind = kKeyUnique;
      ++i;
    }
    if (i >= w.size()) Fail(line_, "compound key \"" + f.name + "\" names no field");
    f.components = Components(w, i, "compound key \"" + f.name + "\"");
    // Components are counted across the whole tablespace against the dictionary limit.
    keyEntries_ += f.components.size();
    if (keyEntries_ > kMaxDictionaryEntries)
      Fail(line_, "more than " + std::to_string(kMaxDictionaryEntries) +
                      " compound-key components in the tablespace");
    extras_.push_back(f);
  }

  // Group and compound-key fields follow the data fields; components are resolved here, so a
  // key may name a field declared after it.
  void FinishTable() {
    SchemaTable& t = Current();
    bool anyData = std::any_of(t.fields.begin(), t.fields.end(),
                               [](const SchemaField& f) { return f.HasData(); });
    if (!anyData) Fail(t.line, "table \"" + t.name + "\" has no data field");
    // Data fields are laid out in declared order. For example, A s, B c 10 and C l give offsets 0,
    // 2 and 12 and a rowLength of 16. A group of B and C then has offset 2 and length 14. A
    // compound key naming C then A has offset 12 and length 6, because a key's fields need not be
    // adjacent.
    int32_t row = 0;
    for (SchemaField& f : t.fields) {
      f.offset = row;
      row += f.length;
    }
    t.rowLength = row;
    std::unordered_map<std::string, int> dataFields;
    for (size_t i = 0; i < t.fields.size(); ++i)
      dataFields.emplace(UpperAscii(t.fields[i].name), static_cast<int>(i));
    for (SchemaField& k : extras_) {
      if (k.type == kTypeGroup && k.components.empty())
        for (const SchemaField& f : t.fields) k.components.push_back(f.name);
      int32_t length = 0;
      int previous = -1;
      for (const std::string& c : k.components) {
        const auto found = dataFields.find(UpperAscii(c));
        const int idx = found == dataFields.end() ? -1 : found->second;
        if (idx < 0 || !t.fields[idx].HasData())
          Fail(k.line, std::string(k.type == kTypeGroup ? "group" : "compound key") + " \"" +
                           k.name + "\" names \"" + c + "\", no data field of table \"" + t.name +
                           "\"");
        // A group's fields must follow one another in declared order: with fields 0, 1 and 2, "1
        // 2" is accepted, while "2 1" or "0 2" is refused.
        if (k.type == kTypeGroup && previous >= 0 && idx != previous + 1)
          Fail(k.line, "group \"" + k.name + "\" must name consecutive fields in their order");
        if (previous < 0) k.offset = t.fields[idx].offset;
        previous = idx;
        length += t.fields[idx].length;
      }
      k.length = length;
      t.fields.push_back(k);
    }
    extras_.clear();
    // The row length is checked after the extras are resolved, so a resolution error is reported
    // first.
    if (row > kMaxRowLength)
      Fail(t.line, "the rows of table \"" + t.name + "\" are longer than " +
                       std::to_string(kMaxRowLength) + " bytes");
  }

  void CheckWhole() {
    // A table's current key 1 means "no key": so field number 1 (the second field of the first
    // table) must never be a key, or choosing it would look like choosing none.
    const SchemaTable& first = schema_.tables.front();
    if (first.fields.size() > 1 && first.fields[1].keyKind != kKeyNone)
      Fail(first.fields[1].line,
           "field \"" + first.fields[1].name + "\" is the second field of the first table \"" +
               first.name +
               "\" and cannot be a key (its number 1 means no key); put a non-key field there");
  }

  std::string_view text_;
  std::string file_;
  TablespaceSchema schema_;
  std::vector<SchemaField> extras_;  // group and compound-key fields of the current table
  std::unordered_set<std::string> tableNames_;  // upper case
  std::unordered_set<std::string> fieldNames_;  // of the current table, upper case
  size_t fieldCount_ = 0;                       // of the tablespace
  size_t keyEntries_ = 0;                       // compound-key components of the tablespace
  int line_ = 0;
  bool haveTablespace_ = false;
  bool haveVersion_ = false;
};

}  // namespace

// Finds the first field with a matching name, ignoring ASCII case, including group and key fields;
// gives -1 when there is none.
int SchemaTable::FindField(std::string_view n) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (SameName(fields[i].name, n)) return static_cast<int>(i);
  return -1;
}

int TablespaceSchema::FindTable(std::string_view n) const {
  for (size_t i = 0; i < tables.size(); ++i)
    if (SameName(tables[i].name, n)) return static_cast<int>(i);
  return -1;
}

SchemaError::SchemaError(const std::string& file, int line, const std::string& problem)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + problem),
      file_(file),
      line_(line),
      problem_(problem) {}

std::string UpperAscii(std::string_view text) { return DbUpper(text); }

TablespaceSchema ParseSchema(std::string_view text, const std::string& fileName) {
  return Parser(text, fileName).Run();
}

TablespaceSchema LoadSchemaFile(const std::string& path) {
  // The file is read in binary, so CRs reach Run, which strips them. bad() after the read catches
  // a read that failed partway.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SchemaError(path, 0, "cannot be read");
  std::ostringstream body;
  body << in.rdbuf();
  if (in.bad()) throw SchemaError(path, 0, "cannot be read");
  return ParseSchema(body.str(), path);
}

std::vector<TablespaceSchema> LoadSchemaDir(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(dir, ec))
    throw SchemaError(dir, 0, "is not a directory of tablespace definitions");
  std::vector<std::string> files;
  // Only regular files ending in ".tsd" are taken. A directory that cannot be opened gives an
  // empty range with ec set, which is checked after the loop.
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.is_regular_file() && entry.path().extension() == kSchemaExtension)
      files.push_back(entry.path().string());
  if (ec) throw SchemaError(dir, 0, "cannot be listed: " + ec.message());
  // Paths are sorted so the load order does not depend on the directory listing.
  std::sort(files.begin(), files.end());
  std::vector<TablespaceSchema> out;
  for (const std::string& f : files) out.push_back(LoadSchemaFile(f));
  // true > false puts SYSDB first. The sort is stable, so the other tablespaces keep their
  // file-name order.
  std::stable_sort(out.begin(), out.end(),
                   [](const TablespaceSchema& a, const TablespaceSchema& b) {
                     return (a.name == kSystemTablespace) > (b.name == kSystemTablespace);
                   });
  if (out.empty() || out.front().name != kSystemTablespace)
    throw SchemaError(dir, 0, "holds no definition of the system tablespace SYSDB");
  std::set<std::string> names;
  std::set<int32_t> ids;
  // Duplicate names or ids are only found across files, because each file holds exactly one
  // tablespace.
  for (const TablespaceSchema& s : out) {
    if (!names.insert(s.name).second)
      throw SchemaError(s.file, 0, "tablespace " + s.name + " is defined twice in " + dir);
    if (!ids.insert(s.id).second)
      throw SchemaError(s.file, 0,
                        "tablespace id " + std::to_string(s.id) + " is used twice in " + dir);
  }
  return out;
}

}  // namespace kav
