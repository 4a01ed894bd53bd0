#pragma once
// A reader of JSON text that walks it in place, without building a tree:
// the payload parsers of the web view take the members they know and skip
// the rest. Every call skips white space first and returns false on text
// that is not JSON (the cursor is then left where it stopped). Nesting is
// limited, so hostile text can neither exhaust the stack nor take long.
// One cursor per thread; the text must outlive it.

#include <cstddef>
#include <string>
#include <string_view>

namespace fbg::web {

inline constexpr int kMaxJsonDepth = 32;

class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text) : text_(text) {}

  // true (and consumed) when the next character is c.
  bool Consume(char c);
  bool Peek(char c);
  // A string, its escapes decoded (\uXXXX to UTF-8, pairs joined).
  bool String(std::string& out);
  // A number; null reads as NaN when nullAllowed.
  bool Number(double& out, bool nullAllowed = false);
  // Any value, checked and passed over.
  bool Skip();
  // Only white space left.
  bool AtEnd();
  size_t Position() const { return pos_; }
  std::string_view Text() const { return text_; }

 private:
  void SkipSpace();
  bool SkipValue(int depth);
  bool Literal(std::string_view word);

  std::string_view text_;
  size_t pos_ = 0;
};

// text written as a JSON string with its quotes. Besides what JSON needs,
// '<', '>' and '&' are written as \u escapes so that no text from a station
// can close or open markup where a page puts it carelessly.
void AppendJsonString(std::string& out, std::string_view text);
// A finite number as its shortest text that reads back the same; null
// otherwise.
void AppendJsonNumber(std::string& out, double value);
void AppendJsonFloat(std::string& out, float value);
void AppendJsonInteger(std::string& out, long long value);

}  // namespace fbg::web
