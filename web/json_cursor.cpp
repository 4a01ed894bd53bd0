/*
 * Decodes and writes the JSON of the web view. JsonCursor reads in place over a string_view and
 * moves pos_ only over text it accepts: String decodes escapes to UTF-8, Number checks a numeric
 * run and converts it with from_chars, and SkipValue walks any value recursively under a depth
 * limit. The Append functions go the other way: they write strings, numbers and integers into a
 * growing output string, and a number that is not finite is written as null.
 */
#include "web/json_cursor.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace fbg::web {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes a code point as one to four UTF-8 bytes, chosen by its range; for example U+20AC becomes
// 0xE2 0x82 0xAC. String replaces lone surrogates before calling, so no surrogate is encoded here.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

void JsonCursor::SkipSpace() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++pos_;
  }
}

bool JsonCursor::Consume(char c) {
  SkipSpace();
  if (pos_ < text_.size() && text_[pos_] == c) {
    ++pos_;
    return true;
  }
  return false;
}

bool JsonCursor::Peek(char c) {
  SkipSpace();
  return pos_ < text_.size() && text_[pos_] == c;
}

bool JsonCursor::AtEnd() {
  SkipSpace();
  return pos_ == text_.size();
}

bool JsonCursor::Literal(std::string_view word) {
  SkipSpace();
  if (text_.substr(pos_, word.size()) != word) return false;
  pos_ += word.size();
  return true;
}

bool JsonCursor::String(std::string& out) {
  out.clear();
  if (!Consume('"')) return false;
  while (pos_ < text_.size()) {
    const char c = text_[pos_++];
    if (c == '"') return true;
    // A raw control character is refused inside a string; it must arrive escaped.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos_ >= text_.size()) return false;
    const char e = text_[pos_++];
    switch (e) {
      case '"':
      case '\\':
      case '/':
        out += e;
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        // Reads exactly four hex digits. pos_ moves past each digit read, even when the escape
        // then fails.
        const auto hex4 = [this](uint32_t& v) {
          if (pos_ + 4 > text_.size()) return false;
          v = 0;
          for (int i = 0; i < 4; ++i) {
            const int d = HexDigit(text_[pos_++]);
            if (d < 0) return false;
            v = v * 16 + static_cast<uint32_t>(d);
          }
          return true;
        };
        uint32_t cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xD800 && cp < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
          const size_t back = pos_;
          pos_ += 2;
          uint32_t low = 0;
          if (hex4(low) && low >= 0xDC00 && low < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else {
            pos_ = back;
          }
        }
        // A lone surrogate is no character: the replacement character.
        if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
        AppendUtf8(out, cp);
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

bool JsonCursor::Number(double& out, bool nullAllowed) {
  SkipSpace();
  if (nullAllowed && Literal("null")) {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // Collects the longest run of characters that can occur in a number, then lets from_chars judge
  // it. The run must start with a digit after an optional minus, and from_chars must use all of
  // it. So 1-2 and 1.2.3 are refused rather than read in part, and a leading plus or dot fails the
  // digit test.
  size_t end = pos_;
  if (end < text_.size() && text_[end] == '-') ++end;
  const size_t digits = end;
  while (end < text_.size()) {
    const char c = text_[end];
    if ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
      ++end;
    } else {
      break;
    }
  }
  if (end == digits || text_[digits] < '0' || text_[digits] > '9') return false;
  const auto [ptr, ec] = std::from_chars(text_.data() + pos_, text_.data() + end, out);
  if (ptr != text_.data() + end) return false;
  // Out of range reads as infinity: a number the view cannot show either way.
  if (ec == std::errc::result_out_of_range)
    out = std::numeric_limits<double>::infinity();
  else if (ec != std::errc{})
    return false;
  // pos_ moves only on success, so a failed Number leaves the cursor at the start of the number.
  pos_ = end;
  return true;
}

bool JsonCursor::Skip() { return SkipValue(0); }

// The top value is at depth 0 and each object or array adds one, so a value at depth kMaxJsonDepth
// is refused before any further recursion.
bool JsonCursor::SkipValue(int depth) {
  if (depth >= kMaxJsonDepth) return false;
  SkipSpace();
  if (pos_ >= text_.size()) return false;
  const char c = text_[pos_];
  if (c == '"') {
    std::string ignored;
    return String(ignored);
  }
  if (c == '{') {
    ++pos_;
    // An empty container is checked first. After that every member must be present, so a trailing
    // comma such as {"a":1,} fails at the missing key.
    if (Consume('}')) return true;
    do {
      std::string key;
      if (!String(key) || !Consume(':') || !SkipValue(depth + 1)) return false;
    } while (Consume(','));
    return Consume('}');
  }
  if (c == '[') {
    ++pos_;
    if (Consume(']')) return true;
    do {
      if (!SkipValue(depth + 1)) return false;
    } while (Consume(','));
    return Consume(']');
  }
  if (Literal("true") || Literal("false") || Literal("null")) return true;
  double ignored = 0;
  return Number(ignored);
}

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x7f) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void AppendJsonNumber(std::string& out, double value) {
  // NaN and the infinities have no JSON form. They become null, which Number with nullAllowed
  // reads back as NaN.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buf[32];
  // to_chars without a format gives the shortest text that reads back to the same value; 32 bytes
  // holds the longest such text.
  out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

void AppendJsonFloat(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buf[32];
  // Formatting as float rather than widening to double keeps the text short: 1550.1f is written
  // 1550.1, not the longer digits of its double value.
  out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

void AppendJsonInteger(std::string& out, long long value) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

}  // namespace fbg::web
