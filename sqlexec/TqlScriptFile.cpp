#include "TqlScriptFile.h"

#include <sodium.h>

#include <cstring>
#include <limits>
#include <string_view>

#include "Cp1250.h"
#include "DbDescError.h"

namespace {

// The file is read this much at a time.
constexpr size_t kPiece = 64 * 1024;
// Some editors start a UTF-8 file with a byte-order mark; it is no part of the script.
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
constexpr size_t kBomSize = sizeof kUtf8Bom - 1;
// What stands in the text for a character the code page cannot hold.
constexpr char kStandIn = '?';
// The longest UTF-8 sequence.
constexpr size_t kLongestSequence = 4;

}  // namespace

bool TqlScriptFile::Open(const std::string& fileName) {
  if (!file_.Open(fileName.c_str(), 'r')) return false;
  char head[kBomSize] = {};
  uint32_t got = 0;
  if (file_.Read(head, kBomSize, 0, &got, false) != 0 || got == 0) return false;
  start_ = got == kBomSize && std::memcmp(head, kUtf8Bom, kBomSize) == 0 ? kBomSize : 0;
  // UTF-8 only when the whole file is, so the file is read through once here.
  TqlScriptText probe(file_, start_, true);
  probe.SkipConversion();
  std::vector<char> sink(kPiece);
  try {
    while (!probe.MetMalformed() && probe.Read(sink.data(), sink.size()) > 0) {}
  } catch (const KavExceptBase&) {
    sodium_memzero(sink.data(), sink.size());
    return false;
  }
  sodium_memzero(sink.data(), sink.size());
  utf8_ = !probe.MetMalformed();
  return true;
}

std::unique_ptr<TqlSqlSource> TqlScriptFile::Text() {
  return std::make_unique<TqlScriptText>(file_, start_, utf8_);
}

TqlScriptText::TqlScriptText(Files& file, uint32_t start, bool utf8)
    : file_(file), fileOffset_(start), utf8_(utf8), raw_(kPiece) {}

TqlScriptText::~TqlScriptText() { sodium_memzero(raw_.data(), raw_.size()); }

bool TqlScriptText::Refill(size_t carry) {
  if (fileEnded_) return false;
  std::memmove(raw_.data(), raw_.data() + rawPos_, carry);
  const size_t room = raw_.size() - carry;
  sodium_memzero(raw_.data() + carry, room);
  rawPos_ = 0;
  rawHave_ = carry;
  wiped_ = 0;
  // The file object reads at 32-bit offsets.
  if (fileOffset_ + room > std::numeric_limits<uint32_t>::max())
    throw DbDescError(kDbLibFileRead, KavErrPos("TqlScriptFile", "TqlScriptText::Read", __LINE__),
                      StringVector());
  uint32_t got = 0;
  if (file_.Read(raw_.data() + carry, static_cast<uint32_t>(room),
                 static_cast<uint32_t>(fileOffset_), &got, false) != 0)
    throw DbDescError(kDbLibFileRead, KavErrPos("TqlScriptFile", "TqlScriptText::Read", __LINE__),
                      StringVector());
  if (got == 0) {
    fileEnded_ = true;
    return false;
  }
  fileOffset_ += got;
  rawHave_ += got;
  return true;
}

size_t TqlScriptText::Read(char* to, size_t room) {
  size_t out = 0;
  while (out < room) {
    if (rawPos_ == rawHave_ && !Refill(0)) break;
    const auto c = static_cast<unsigned char>(raw_[rawPos_]);
    if (!utf8_ || c < 0x80) {
      to[out++] = static_cast<char>(c);
      ++rawPos_;
      ++textOffset_;
      if (c == '\n') ++line_;
      continue;
    }
    const std::string_view rest(raw_.data() + rawPos_, rawHave_ - rawPos_);
    char32_t code = 0;
    size_t length = kav::DecodeUtf8(rest, 0, code);
    // A sequence the piece cut short is read again with the next piece behind it.
    if (length == 0 && rest.size() < kLongestSequence && Refill(rest.size())) continue;
    const bool broken = length == 0;
    if (broken) {
      malformed_ = true;
      code = 0xFFFD;
      length = 1;
    }
    rawPos_ += length;
    const int byte = convert_ && !broken ? kav::UnicodeToCp1250(code) : -1;
    if (byte < 0 && convert_) unstorable_.push_back({textOffset_, code, line_});
    to[out++] = byte < 0 ? kStandIn : static_cast<char>(byte);
    ++textOffset_;
  }
  // What has been handed on is held here no longer.
  if (rawPos_ > wiped_) {
    sodium_memzero(raw_.data() + wiped_, rawPos_ - wiped_);
    wiped_ = rawPos_;
  }
  return out;
}
