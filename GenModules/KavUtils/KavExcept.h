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
  StringVector& operator<<(const std::string& text);
  StringVector& operator<<(int value);  // decimal, "-" for negatives
  StringVector& operator<<(unsigned int value);
  StringVector& operator<<(long value);
  StringVector& operator<<(unsigned long value);  // unsigned decimal
  StringVector& operator<<(long long value);
  StringVector& operator<<(unsigned long long value);
};

class KavExceptBase : public std::exception {
 public:
  explicit KavExceptBase(int code);
  KavExceptBase(int code, const KavErrPos& pos);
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
