// The layout of a tablespace's dictionary block, the one contract between the engine that reads
// it and the admin tool that writes it. A 22-byte header (the tablespace version as four 16-bit
// numbers, then seven entry counts), the file, record, field, set, member, sort and key entry
// tables, then every table name and every field name ended by a line feed. Numbers
// little-endian (LittleEndian.h). Constants only.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kavdb {

// The record type of a dictionary's first table; the others follow in order.
constexpr int32_t kFirstRecordType = 10000;

constexpr size_t kDictHeaderSize = 22;
constexpr size_t kDictCountsAt = 8;  // seven 16-bit entry counts after the version
constexpr int kDictEntryTables = 7;  // file, record, field, set, member, sort, key
constexpr size_t kDictFileEntrySize = 60;
constexpr size_t kDictRecordEntrySize = 12;
constexpr size_t kDictFieldEntrySize = 20;
constexpr size_t kDictSetEntrySize = 12;
constexpr size_t kDictMemberEntrySize = 8;
constexpr size_t kDictSortEntrySize = 4;
constexpr size_t kDictKeyEntrySize = 8;
// The entry sizes in the order the tables follow the header.
constexpr size_t kDictEntrySizes[kDictEntryTables] = {
    kDictFileEntrySize,   kDictRecordEntrySize, kDictFieldEntrySize, kDictSetEntrySize,
    kDictMemberEntrySize, kDictSortEntrySize,   kDictKeyEntrySize};
// Places inside the entries: record (length, data offset, first field), field (key kind, type,
// length, place in the record, table, flags), key (compound field, component field).
constexpr size_t kDictRecLength = 2, kDictRecDataOffset = 4, kDictRecFirstField = 6;
constexpr size_t kDictFieldKind = 0, kDictFieldType = 1, kDictFieldLength = 2, kDictFieldPlace = 14,
                 kDictFieldTable = 16, kDictFieldFlags = 18;
constexpr size_t kDictKeyCompound = 0, kDictKeyComponent = 2;
constexpr uint16_t kDictUnsignedFlag = 4;  // in a field's flags
constexpr size_t kDictFileNameWidth = 48;  // bytes 0..47 of a file entry: the name, zero-ended
constexpr size_t kDictFileKindAt = 51;     // the kind byte of a file entry
constexpr char kDictDataFileKind = 'd';

}  // namespace kavdb
