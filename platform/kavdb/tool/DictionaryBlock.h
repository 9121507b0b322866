// The binary dictionary block of a tablespace, written from a parsed definition and read back
// (the admin tool decodes records through the block the engine hands out). The layout is the
// engine's (DictionaryFormat.h). One file entry per tablespace: its name, zero-filled, then the
// kind byte 'd' (a data file).
// Pure functions; any thread.
#pragma once
#include <cstdint>
#include <string>

#include "DictionaryFormat.h"
#include "SchemaCompiler.h"

namespace kav {

using namespace kavdb;  // the layout constants (kDict...) and kFirstRecordType

// Where a table's row starts inside its record: the bytes before it are the record header that
// the clients skip. Never 0, so a reader that forgets to subtract it is caught at once.
constexpr int32_t kDictDataOffset = 4;

// The block of a definition that ParseSchema accepted.
std::string CompileDictionary(const TablespaceSchema& schema);

// The version, tables and fields of a block (name and id are the caller's). Every count and
// offset is checked against the block. Throws SchemaError with the file "dictionary" and the
// byte offset as line when the block is damaged.
TablespaceSchema ReadDictionary(const std::string& block);

}  // namespace kav
