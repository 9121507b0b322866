// The binary dictionary block of a tablespace, written from a parsed definition and read back
// (the admin tool decodes records through the block the engine hands out). Layout: a 22-byte
// header (the tablespace version as four 16-bit numbers, then seven entry counts), the file, record, field, set, member, sort and key entry tables,
// then every table name and every field name ended by a line feed. Numbers little-endian.
// One file entry per tablespace: its name, zero-filled, then the kind byte 'd' (a data file).
// Pure functions; any thread.
#pragma once
#include <cstdint>
#include <string>

#include "SchemaCompiler.h"

namespace kav {

// Where a table's row starts inside its record: the bytes before it are the record header that
// the clients skip. Never 0, so a reader that forgets to subtract it is caught at once.
constexpr int32_t kDictDataOffset = 4;

constexpr size_t kDictHeaderSize = 22;
constexpr size_t kDictFileEntrySize = 60;
constexpr size_t kDictRecordEntrySize = 12;
constexpr size_t kDictFieldEntrySize = 20;
constexpr size_t kDictSetEntrySize = 12;
constexpr size_t kDictMemberEntrySize = 8;
constexpr size_t kDictSortEntrySize = 4;
constexpr size_t kDictKeyEntrySize = 8;
constexpr uint16_t kDictUnsignedFlag = 4;
constexpr size_t kDictFileNameWidth = 48;  // bytes 0..47 of a file entry: the name, zero-ended
constexpr size_t kDictFileKindAt = 51;     // the kind byte of a file entry
constexpr char kDictDataFileKind = 'd';

// The block of a definition that ParseSchema accepted.
std::string CompileDictionary(const TablespaceSchema& schema);

// The version, tables and fields of a block (name and id are the caller's). Every count and
// offset is checked against the block. Throws SchemaError with the file "dictionary" and the
// byte offset as line when the block is damaged.
TablespaceSchema ReadDictionary(const std::string& block);

}  // namespace kav
