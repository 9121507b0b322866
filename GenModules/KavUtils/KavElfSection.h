// Reading one named section out of an ELF file (32 or 64 bit, either byte order). The file is
// read field by field with every offset and size checked against the file, so a damaged or
// foreign file is a plain "not found". Any thread.
#pragma once
#include <cstddef>
#include <string>

namespace kav {

// The bytes of the first section called `name` that has bytes in the file. False (and `out`
// empty) when the file cannot be read, is not ELF, is damaged, lacks the section, or the section
// is larger than `maxSize`.
bool ReadElfSection(const std::string& path, const std::string& name, std::string& out,
                    size_t maxSize = size_t{1} << 20);

}  // namespace kav
