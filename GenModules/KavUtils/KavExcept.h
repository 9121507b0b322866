// The system's exception family: an error position, the base exception with the general codes'
// standard texts, the exception with arguments, and the argument list. Every library failure is
// thrown as one of these, by value, and caught by reference to KavExceptBase.
// Message texts are code page 1250 bytes.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

#include "KaContainers.h"

// Where an error was raised. An empty file means "no position".
struct KavErrPos {
  std::string file;       // the module's name (a fixed text such as "DbDesc", never a build path)
  std::string procedure;  // "Class::Method"
  int line = 0;

  KavErrPos() = default;
  KavErrPos(const char* file, const char* procedure, int line);
  KavErrPos(const KavErrPos&) = default;
  KavErrPos& operator=(const KavErrPos&) = default;  // copies file, procedure and line
};

// The argument list of an exception: texts and numbers appended with <<.
class StringVector : public KaVector<std::string> {
 public:
  StringVector() = default;
  StringVector(const char* text);         // NOLINT: one element
  StringVector(const std::string& text);  // NOLINT: one element
  StringVector(const StringVector&) = default;
  StringVector& operator=(const StringVector&) = default;
  virtual ~StringVector() = default;

  StringVector& operator<<(const char* text);
  StringVector& operator<<(char* text);  // as the const text
  StringVector& operator<<(const std::string& text);
  StringVector& operator<<(char value);  // a text of that one character
  StringVector& operator<<(short value);
  StringVector& operator<<(unsigned short value);
  StringVector& operator<<(int value);  // decimal, "-" for negatives
  StringVector& operator<<(unsigned int value);
  StringVector& operator<<(long value);
  StringVector& operator<<(unsigned long value);  // unsigned decimal
  StringVector& operator<<(long long value);
  StringVector& operator<<(unsigned long long value);
  StringVector& operator<<(double value);  // gcvt with 16 significant digits
  StringVector& operator<<(float value);
};

class KavExceptBase : public std::exception {
 public:
  explicit KavExceptBase(int code);
  KavExceptBase(int code, const KavErrPos& pos);
  // Own text, code -1, with or without a position.
  explicit KavExceptBase(const char* text);
  KavExceptBase(const char* text, const KavErrPos& pos);
  KavExceptBase(const KavExceptBase&) = default;
  KavExceptBase& operator=(const KavExceptBase&) = default;
  ~KavExceptBase() override = default;

  // The message: GetMessage of the object's class, or the base text when that is empty.
  const char* what() const noexcept override;
  // An error, or a code outside 250..499.
  virtual bool IsFailure() const;
  // Critical, a code below 0 or above 249, or one of 1, 2, 3, 4, 8, 9.
  virtual bool IsError() const;
  virtual bool IsCritical() const;
  virtual std::string GetCategory() const;  // "generic"
  // The raw message: the own text, else the code's standard text.
  virtual const char* GetMessage() const;

  int GetCode() const { return code_; }
  const KavErrPos& GetPos() const { return pos_; }
  // The position through a format holding %s (file), %s (procedure), %d (line); empty without a
  // position. The result is cut to 259 characters.
  std::string PosAsString(const char* format) const;
  // The position with a built-in format: true "file:\t%s\nfunction:\t%s\nline:\t%d",
  // false "file: %s, function: %s, line: %d"; empty without a position.
  std::string PosAsString(bool multiLine) const;
  // Assigns the position to pos and returns pos.
  KavErrPos& GetErrPos(KavErrPos& pos) const;

  // The general codes' standard text; "Ismeretlen hiba!" for an unknown code.
  static const char* StandardText(int code);

 protected:
  std::string ownText_;  // replaces the code's text when not empty
  int code_;
  KavErrPos pos_;
};

class KavExceptBaseArg : public KavExceptBase {
 public:
  KavExceptBaseArg(int code, const KavErrPos& pos, const StringVector& args);
  // Code and arguments without a position: the range tests of the string helpers.
  KavExceptBaseArg(int code, const StringVector& args);
  // Own text, code -1, with or without a position.
  KavExceptBaseArg(const char* text, const StringVector& args);
  KavExceptBaseArg(const char* text, const KavErrPos& pos, const StringVector& args);
  KavExceptBaseArg(const KavExceptBaseArg&) = default;
  KavExceptBaseArg& operator=(const KavExceptBaseArg&) = default;
  ~KavExceptBaseArg() override = default;

  // GetMessage with the arguments put in; valid until the next call or the object's end.
  const char* what() const noexcept override;
  // Each argument replaces the first "%s" left in the text (searched from the start); arguments
  // left over are appended as "\n (a, b)". No other directive is read.
  virtual std::string InsertArgs(const std::string& text) const;

  const StringVector& GetArgs() const { return args_; }

 protected:
  mutable std::string formatted_;
  StringVector args_;
};

// A KaMap lookup of a missing key: code 8, no position.
class KaMapExcept : public KavExceptBase {
 public:
  KaMapExcept() : KavExceptBase(8) {}
  KaMapExcept(const KaMapExcept&) = default;
  ~KaMapExcept() override = default;
};

// System error codes. On this platform a system error code is an errno value. Where the original
// tested a Windows code, the errno that stands for it:
//   ERROR_FILE_NOT_FOUND (2), ERROR_PATH_NOT_FOUND (3)  -> ENOENT
//   ERROR_ACCESS_DENIED (5)                             -> EACCES (EPERM where the kernel says so)
//   ERROR_INVALID_HANDLE (6)                            -> EBADF
//   ERROR_LOCK_VIOLATION (33)                           -> EAGAIN (a byte range held by another
//   open file) ERROR_HANDLE_EOF (38)                               -> no errno: a short read is not
//   an error here ERROR_FILE_EXISTS (80), ERROR_ALREADY_EXISTS (183)  -> EEXIST ERROR_DISK_FULL
//   (112)                               -> ENOSPC ERROR_DIR_NOT_EMPTY (145) -> ENOTEMPTY
//   ERROR_MR_MID_NOT_FOUND (317), no message text       -> EINVAL (strerror_r's own failure)
// The operating system's text for a system error code: strerror_r's text; a code without a text
// reads as the text of the lookup's own failure followed by the code, "text (code)".
std::string SysErrorText(int code);

// A system error: the code is a system error code, the own text the system's text for it, the
// arguments those of the raising site (as a rule the path concerned).
class KavExceptSys : public KavExceptBaseArg {
 public:
  KavExceptSys(int code, const KavErrPos& pos, const StringVector& args);
  KavExceptSys(const KavExceptSys&) = default;
  ~KavExceptSys() override = default;

  std::string GetCategory() const override;  // ""

  // Where the text of a code comes from: true with the text, or false with the error that the
  // lookup itself failed with. The default asks strerror_r; tests may set another (null restores).
  using MessageSource = bool (*)(int code, std::string& text, int& lookupError);
  static void SetMessageSource(MessageSource source);
  static bool LookupMessage(int code, std::string& text, int& lookupError);
};

// File error codes, 700 to 714; their texts are KavFileExcept's table.
namespace kav::fileerr {
inline constexpr int kOpen = 700;
inline constexpr int kRead = 701;
inline constexpr int kWrite = 702;
inline constexpr int kModify = 703;
inline constexpr int kExists = 704;
inline constexpr int kNotFound = 705;
inline constexpr int kNoSpace = 706;  // arguments: path, space needed, space free
inline constexpr int kNotWritable = 707;
inline constexpr int kNotDeletable = 708;
inline constexpr int kMakeDir = 709;
inline constexpr int kRemoveDir = 710;
inline constexpr int kNotDirectory = 711;
inline constexpr int kNotFile = 712;
inline constexpr int kNotFileName = 713;
inline constexpr int kNotDirName = 714;
}  // namespace kav::fileerr

// A file error: one of the codes 700 to 714 with the path (or paths) as arguments.
class KavFileExcept : public KavExceptBaseArg {
 public:
  KavFileExcept(int code, const StringVector& args);
  KavFileExcept(int code, const KavErrPos& pos, const StringVector& args);
  KavFileExcept(const KavFileExcept&) = default;
  ~KavFileExcept() override = default;

  // The file table's text; null for a code outside 700..714 (what then gives the code's
  // standard text).
  const char* GetMessage() const override;
};

// A KaVector index out of range: own text "Hiányzó elem!", code -1, no position.
class KaVectorExcept : public KavExceptBase {
 public:
  KaVectorExcept();
  KaVectorExcept(const KaVectorExcept&) = default;
  ~KaVectorExcept() override = default;
};
