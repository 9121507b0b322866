// TqlScriptFile: the SQL script file TqlSql runs, read in pieces so that no copy of the whole
// script is ever held. Opening reads the file once to learn its encoding (UTF-8 when all of it is
// valid UTF-8, else code page 1250; a leading UTF-8 byte-order mark is no part of the script);
// each Text() then reads it from the start as code page 1250, as often as the runner needs. A
// character the code page cannot hold stands as "?" in the text and is listed with its line.
// Every buffer that held script bytes is wiped before it is freed. One thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FILE.h"
#include "TqlSqlParser.h"

class TqlScriptFile {
 public:
  TqlScriptFile() = default;
  TqlScriptFile(const TqlScriptFile&) = delete;
  TqlScriptFile& operator=(const TqlScriptFile&) = delete;

  // Opens the file and learns its encoding. False when it cannot be opened or read, or is empty.
  bool Open(const std::string& fileName);
  // The file's text from its start, as code page 1250; the file must stay open while it is
  // read. Its Read raises DbDescError 10011 when the file can no longer be read.
  std::unique_ptr<TqlSqlSource> Text();

  bool IsUtf8() const { return utf8_; }

 private:
  Files file_;
  uint32_t start_ = 0;  // past a byte-order mark
  bool utf8_ = false;
};

// The text of a script file as code page 1250: the file's bytes decoded from UTF-8 when utf8 is
// set (else taken as they stand), from byte offset start on.
class TqlScriptText : public TqlSqlSource {
 public:
  TqlScriptText(Files& file, uint32_t start, bool utf8);
  ~TqlScriptText() override;

  // Raises DbDescError 10011 when the file cannot be read.
  size_t Read(char* to, size_t room) override;
  // Whether a byte sequence that is no UTF-8 was met (utf8 set); it stands as "?" in the text.
  bool MetMalformed() const { return malformed_; }
  // Reads on without producing text: only whether the rest is UTF-8 counts (MetMalformed).
  void SkipConversion() { convert_ = false; }

 private:
  // Reads further file bytes behind the carry (the first `carry` bytes of raw_, a sequence the
  // last piece cut short); false at the file's end.
  bool Refill(size_t carry);

  Files& file_;
  uint64_t fileOffset_;
  bool utf8_;
  bool convert_ = true;
  bool fileEnded_ = false;
  bool malformed_ = false;
  std::vector<char> raw_;
  size_t rawPos_ = 0;
  size_t rawHave_ = 0;
  size_t wiped_ = 0;         // raw_ is zero before this index
  uint64_t textOffset_ = 0;  // bytes of text produced
  uint32_t line_ = 1;
};
