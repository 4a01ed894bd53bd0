#pragma once
// A private-profile text file ("[section]" lines followed by "key=value"
// lines) held in memory: read once, looked up and changed many times, written
// back in one atomic replace.
//
// Reading: section and key names match without regard to ASCII case; names
// and values are trimmed of blanks; of duplicate sections or keys the first
// wins; at most kMaxValueChars characters of a value are seen (UTF-8
// characters, not bytes). Lines that are not understood (comments, lines without
// "=", binary garbage, overlong lines) are kept byte for byte.
//
// Writing: an existing key's value is replaced in place, a missing key goes
// after the last non-blank line of its section, a missing section at the end
// of the file. New lines take the line end of the file's first line (CR LF for
// a new file). Everything else stays as it was read.
//
// Threads: an IniFile is a plain value; use one from one thread at a time.
// The station uses config.ini only from the window thread.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fbg {

class IniFile {
 public:
  // A value is read into a buffer of 260 characters on the original platform.
  static constexpr std::size_t kMaxValueChars = 259;

  enum class LoadState {
    Loaded,      // the file was read
    Missing,     // no such file: an empty document that Save may create
    Unreadable,  // a folder, a FIFO or other special file, no permission, a
                 // link loop, over 64 MiB, UTF-16 or CR-only text, an I/O
                 // error: an empty document that Save refuses to write, so
                 // the unread file is kept
  };

  IniFile();
  ~IniFile();
  IniFile(IniFile&&) noexcept;
  IniFile& operator=(IniFile&&) noexcept;
  IniFile(const IniFile&);
  IniFile& operator=(const IniFile&);

  // Reads the file at path. Never throws for a bad file: see LoadState.
  static IniFile Load(const std::string& path);
  // A document from a file's bytes (tests, fuzzing). State Loaded.
  static IniFile Parse(std::string_view bytes);

  LoadState State() const;
  // For an Unreadable file (or a symbolic link to a missing file), a
  // sentence for the operator saying which file was not read and why; ""
  // otherwise.
  const std::string& Problem() const;

  // The value of key in section; nullopt when either is missing. The view is
  // valid until the next change of this document.
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

  // Calls visit(key, value) for every key line of the section that Find
  // reads from (the first of that name), in file order, with the key trimmed
  // and the value as Find gives it. Later duplicates of a key are visited
  // too: a caller that wants Find's answer keeps the first. One pass over
  // the lines, for reading a whole section without a lookup per key.
  template <typename Visit>
  void ForEachKey(std::string_view section, Visit&& visit) const {
    VisitSection(
        section,
        [](void* ctx, std::string_view k, std::string_view v) {
          (*static_cast<Visit*>(ctx))(k, v);
        },
        &visit);
  }

  // Sets key in section to value (in memory); names are trimmed of blanks.
  // Returns false and changes nothing when the pair cannot be stored so that
  // it reads back: a line break or NUL in any of the three, an empty or
  // "="-holding key, an empty or "]"-holding section name. Blanks around the
  // value are written but, as everywhere, trimmed when read.
  bool Set(std::string_view section, std::string_view key, std::string_view value);

  // The file's bytes as Save would write them.
  std::string Serialize() const;

  // Replaces the file at path with Serialize(): written to a temporary file
  // in the same folder, flushed to disk, then renamed over the old one, so a
  // crash or a full disk leaves the previous file intact. A symbolic link is
  // followed and its target replaced; a link to nothing is left alone
  // (false). When the folder refuses a temporary file but the file itself
  // may be written, the file is rewritten in place (write, truncate, fsync).
  // Returns false, leaving the file as it was, when the document was
  // Unreadable, the existing file is read-only, path is a folder, or any
  // step fails.
  bool Save(const std::string& path) const;

 private:
  void VisitSection(std::string_view section,
                    void (*visit)(void* ctx, std::string_view key, std::string_view value),
                    void* ctx) const;

  bool RewriteInPlace(const std::string& target) const;

  struct Document;
  std::unique_ptr<Document> doc_;
};

}  // namespace fbg
