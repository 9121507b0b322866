// Builds dictionary blocks for tests, byte by byte, so that each test states the tables it needs
// and may then bend any entry to make the block lie.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "DbDesc.h"
#include "DbStruct.h"
#include "DbText.h"

struct DictBuilder {
  struct Table {
    std::string name;
    int16_t recordLength = 0;
    int16_t dataOffset = 0;
    int16_t firstField = 0;
  };
  struct Field {
    std::string name;
    char keyKind = 'n';
    char type = 'c';
    int16_t length = 0;
    int16_t offset = 0;
    int16_t table = 0;
    int16_t flags = 0;

    FIELD_ENTRY_S Entry() const {
      FIELD_ENTRY_S e{};
      e.keyKind = keyKind;
      e.type = type;
      e.length = length;
      e.offset = offset;
      e.tableIndex = table;
      e.flags = flags;
      return e;
    }
  };
  struct Key {
    int16_t compound = 0;
    int16_t component = 0;
  };

  std::vector<Table> tables;
  std::vector<Field> fields;
  std::vector<Key> keys;
  int16_t files = 0, sets = 0, members = 0, sorts = 0;
  bool lastNewline = true;

  // Starts a table whose data fields are packed from the data offset on.
  DictBuilder& AddTable(const std::string& name, int16_t dataOffset = 4) {
    tables.push_back({name, dataOffset, dataOffset, static_cast<int16_t>(fields.size())});
    return *this;
  }
  // A data field of the last table, right after the previous one.
  DictBuilder& AddField(const std::string& name, char type, int16_t length = 0, char key = 'n',
                        int16_t flags = 0) {
    Table& t = tables.back();
    Field f{name, key, type, length, t.recordLength, static_cast<int16_t>(tables.size() - 1),
            flags};
    if (type != 'c') f.length = static_cast<int16_t>(DbDescription::FieldWidth(f.Entry()));
    t.recordLength = static_cast<int16_t>(t.recordLength + DbDescription::FieldWidth(f.Entry()));
    fields.push_back(f);
    return *this;
  }
  // A table named `name` with a data field of every type and signedness, in this order: txt c4,
  // ch c1, uch c1 unsigned, sh, ush unsigned, in, lo (unique key), ul unsigned, du, fl, db.
  // Further fields may follow.
  DictBuilder& AddAllTypesTable(const std::string& name = "mind") {
    return AddTable(name)
        .AddField("txt", 'c', 4)
        .AddField("ch", 'c', 1)
        .AddField("uch", 'c', 1, 'n', 4)
        .AddField("sh", 's')
        .AddField("ush", 's', 0, 'n', 4)
        .AddField("in", 'i')
        .AddField("lo", 'l', 0, 'u')
        .AddField("ul", 'l', 0, 'n', 4)
        .AddField("du", 'd')
        .AddField("fl", 'f')
        .AddField("db", 'F');
  }
  // A field with no data of its own.
  DictBuilder& AddGroup(const std::string& name) {
    fields.push_back({name, 'n', 'g', 0, 0, static_cast<int16_t>(tables.size() - 1), 0});
    return *this;
  }
  // A compound key over named fields of the last table.
  DictBuilder& AddCompound(const std::string& name, const std::vector<std::string>& components,
                           char key = 'u') {
    const auto self = static_cast<int16_t>(fields.size());
    fields.push_back({name, key, 'k', 0, static_cast<int16_t>(keys.size()),
                      static_cast<int16_t>(tables.size() - 1), 0});
    for (const std::string& c : components)
      for (size_t i = tables.back().firstField; i < fields.size(); ++i)
        if (fields[i].name == c) keys.push_back({self, static_cast<int16_t>(i)});
    return *this;
  }

  std::string Build() const {
    std::string b(8, '\x07');  // bytes the client keeps but does not read
    for (int16_t n :
         {files, static_cast<int16_t>(tables.size()), static_cast<int16_t>(fields.size()), sets,
          members, sorts, static_cast<int16_t>(keys.size())})
      Put16(b, n);
    b.append(60u * static_cast<unsigned>(files), 'F');
    for (const Table& t : tables) {
      for (int16_t v :
           {int16_t{0}, t.recordLength, t.dataOffset, t.firstField, int16_t{0}, int16_t{0}})
        Put16(b, v);
    }
    for (const Field& f : fields) {
      b.push_back(f.keyKind);
      b.push_back(f.type);
      Put16(b, f.length);
      b.append(6, '\0');
      Put16(b, 0);
      Put16(b, 0);
      Put16(b, f.offset);
      Put16(b, f.table);
      Put16(b, f.flags);
    }
    b.append(12u * static_cast<unsigned>(sets), 'S');
    b.append(8u * static_cast<unsigned>(members), 'M');
    b.append(4u * static_cast<unsigned>(sorts), 'O');
    for (const Key& k : keys) {
      Put16(b, k.compound);
      Put16(b, k.component);
      b.append(4, '\0');
    }
    for (const Table& t : tables) b += t.name + "\n";
    for (const Field& f : fields) b += f.name + "\n";
    if (!lastNewline && !b.empty() && b.back() == '\n') b.pop_back();
    return b;
  }

  static void Put16(std::string& b, int16_t v) { DbAppendU16(b, static_cast<uint16_t>(v)); }
};
