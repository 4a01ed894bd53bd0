/*
 * Holds an INI-style text file in memory as sections of lines that keep their exact text and line
 * end, so Serialize of an unchanged document gives back the bytes it was parsed from. Load checks
 * the file's type, size and encoding, then ParseBytes splits it at LF and AddLine sorts each line
 * into a section, indexing the first section and the first key of each lower-cased name. Find,
 * VisitSection and Set go through those indexes, and Set edits a key line in place or inserts one
 * at its section's insertAt. Save writes Serialize() to a temporary file beside the resolved
 * target and renames it over the target; RewriteInPlace is the fallback when the folder refuses
 * new files.
 */
#include "settings/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace fbg {
namespace {

// A settings file this large is not ours; it is left alone rather than read
// into memory and rewritten.
constexpr std::size_t kMaxFileBytes = 64u << 20;
// Load reads in pieces of this size and checks the size cap after each piece, so a file that grows
// while it is read is still refused.
constexpr std::size_t kReadChunk = 64u << 10;
// Save tries this many temporary names, moving on only when a name already exists.
constexpr int kTempNameAttempts = 16;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask
// A file whose mode has none of these bits is refused by Save even when access() would allow the
// write.
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

// None marks a line with no line end, which only the file's last line can have; a line's text
// never holds its line end.
enum class Eol : uint8_t { None, Lf, CrLf };

constexpr std::string_view EolText(Eol e) {
  return e == Eol::CrLf ? std::string_view("\r\n")
         : e == Eol::Lf ? std::string_view("\n")
                        : std::string_view();
}

// '\n' is absent because no line holds one after ParseBytes; '\r' is present so a CR left inside a
// line (as in "a=1\r\r\n") is trimmed from names and values.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Only A-Z are folded, so names with other bytes match only byte for byte.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The section name of a "[name]" line; nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  const std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  // Position 0 holds '[', so close is at least 1 and close - 1 cannot wrap; text after the first
  // ']' is ignored, so "[ mqtt ] ; x" gives "mqtt" and "[]" gives an empty name.
  const std::size_t close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

// The key of a "key=value" line; nullopt for any other line.
std::optional<std::string_view> KeyName(std::string_view line) {
  // Splitting at the first '=' lets a value hold '='; "=5" has an empty key and ";k=v" is a
  // comment, so neither is a key.
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view key = Trim(line.substr(0, eq));
  if (key.empty() || key.front() == ';') return std::nullopt;
  return key;
}

// At most kMaxValueChars characters: a UTF-8 character is its lead byte and
// the continuation bytes after it. Bytes that are not UTF-8 count one each,
// except continuation bytes, so a run of those is bounded by kMaxValueCutBytes.
std::string_view CutValue(std::string_view v) {
  // Counting only non-continuation bytes never splits a UTF-8 character: with two-byte characters
  // the 260th lead byte sits at index 518, so 518 bytes (259 characters) are kept; 300 ASCII bytes
  // keep 259.
  if (v.size() <= IniFile::kMaxValueChars) return v;
  constexpr std::size_t kMaxValueCutBytes = 4 * IniFile::kMaxValueChars;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto b = static_cast<unsigned char>(v[i]);
    if ((b & 0xC0) != 0x80 && ++chars > IniFile::kMaxValueChars) return v.substr(0, i);
    // A long run of continuation bytes would never raise chars, so the cut is forced at 4 * 259 =
    // 1036 bytes.
    if (i == kMaxValueCutBytes) return v.substr(0, i);
  }
  return v;
}

// Text this reader would take for one long line or garbage and so silently
// read nothing from; nullptr for text it reads.
const char* TextProblem(std::string_view bytes) {
  // A UTF-16 byte order mark, little- or big-endian.
  if (bytes.size() >= 2 &&
      ((bytes[0] == '\xff' && bytes[1] == '\xfe') || (bytes[0] == '\xfe' && bytes[1] == '\xff'))) {
    return "it is UTF-16 text (save it as UTF-8)";
  }
  // ASCII text saved as UTF-16LE without a mark has a zero in every second byte; only the first
  // four bytes are tested.
  if (bytes.size() >= 4 && bytes[0] != '\0' && bytes[1] == '\0' && bytes[2] != '\0' &&
      bytes[3] == '\0') {
    return "it is UTF-16 text (save it as UTF-8)";
  }
  // ParseBytes splits only at LF, so such a file would be a single line.
  if (bytes.find('\n') == std::string_view::npos && bytes.find('\r') != std::string_view::npos) {
    return "its lines end in CR alone (save it with LF or CR LF line ends)";
  }
  return nullptr;
}

bool HoldsLineBreakOrNul(std::string_view s) {
  // The explicit length 3 puts NUL in the set; a plain literal would end at it.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool WriteAll(int fd, std::string_view bytes) {
  // write may take fewer bytes than asked, so the loop goes on from where it stopped; EINTR is
  // retried and any other error returns false with errno set.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// "a" gives ".", "/a" gives "/" and "/x/a" gives "/x", so the temporary file lands in the target's
// folder and rename stays within one file system.
std::string ParentFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name for the temporary file beside the target, unique in this process
// and, by the pid, among processes.
std::string TempName(const std::string& target, int attempt) {
  // Shared by all calls and atomic, so two threads saving at once get different names; for
  // "/x/config.ini", pid 42, counter 0 and attempt 0 the name is "/x/.config.ini.42.0.0.tmp".
  static std::atomic<unsigned> counter{0};
  return ParentFolder(target) + "/." + BaseName(target) + "." + std::to_string(::getpid()) + "." +
         std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + "." +
         std::to_string(attempt) + ".tmp";
}

}  // namespace

struct IniFile::Document {
  struct Line {
    std::string text;
    Eol eol = Eol::None;
  };
  struct Section {
    Line header;  // unused for the lines before the first section
    std::vector<Line> lines;
    // Index in lines where a new key goes; 0 when the section holds only blank lines, so the key
    // follows the header directly.
    std::size_t insertAt = 0;                           // after the last non-blank line
    // Indexes into lines; only the first line of a name is recorded (try_emplace), so Find reads
    // the first of duplicate keys.
    std::unordered_map<std::string, std::size_t> keys;  // lower-case key -> first line
  };

  // sections[0] has no header that is written and no keys indexed.
  std::vector<Section> sections;  // [0]: the lines before the first section
  // A later section of the same name is kept and written back but never read or changed.
  std::unordered_map<std::string, std::size_t> sectionIndex;  // lower-case -> first section
  // CR LF for a new file; AddLine replaces it with the first line's end.
  Eol newEol = Eol::CrLf;
  bool sawFirstLine = false;
  LoadState state = LoadState::Loaded;
  std::string problem;
  // Set by Load for a link whose target is missing; Save then refuses.
  bool danglingLink = false;

  // sections[0] always exists, so sections.back() in AddLine never meets an empty vector.
  Document() { sections.emplace_back(); }

  void AddLine(std::string_view text, Eol eol) {
    // Only the first line, even a blank one, sets newEol; a file of one line without a line end
    // keeps CR LF.
    if (!sawFirstLine) {
      sawFirstLine = true;
      if (eol != Eol::None) newEol = eol;
    }
    if (const auto name = SectionName(text)) {
      Section s;
      s.header = Line{std::string(text), eol};
      sections.push_back(std::move(s));
      sectionIndex.try_emplace(Lower(*name), sections.size() - 1);
      return;
    }
    Section& s = sections.back();
    // Keys before the first section are kept but never indexed, so Find cannot see them.
    if (sections.size() > 1) {
      if (const auto key = KeyName(text)) s.keys.try_emplace(Lower(*key), s.lines.size());
    }
    s.lines.push_back(Line{std::string(text), eol});
    // Comments count as non-blank, so a new key goes after a trailing comment.
    if (!Trim(text).empty()) s.insertAt = s.lines.size();
  }

  // "a=1\r\nb=2" gives ("a=1", CrLf) and ("b=2", None); a CR counts only right before LF, and
  // empty input adds no line.
  void ParseBytes(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t nl = bytes.find('\n');
      if (nl == std::string_view::npos) {
        AddLine(bytes, Eol::None);
        break;
      }
      std::string_view line = bytes.substr(0, nl);
      Eol eol = Eol::Lf;
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
        eol = Eol::CrLf;
      }
      AddLine(line, eol);
      bytes.remove_prefix(nl + 1);
    }
  }

  // The line that the file currently ends with, if any.
  Line* LastLine() {
    for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
      if (!it->lines.empty()) return &it->lines.back();
      // A section without lines ends in its header, except sections[0], whose header is never
      // written.
      if (it != std::prev(sections.rend())) return &it->header;
    }
    return nullptr;
  }

  // Called before a new section is appended, so its header does not join an unterminated last line
  // such as "a=1".
  void TerminateLastLine() {
    Line* last = LastLine();
    if (last != nullptr && last->eol == Eol::None) last->eol = newEol;
  }
};

IniFile::IniFile() : doc_(std::make_unique<Document>()) {}
IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;
// A deep copy: the two documents change independently, and views from Find point into the one they
// came from.
IniFile::IniFile(const IniFile& other) : doc_(std::make_unique<Document>(*other.doc_)) {}
IniFile& IniFile::operator=(const IniFile& other) {
  if (this != &other) doc_ = std::make_unique<Document>(*other.doc_);
  return *this;
}

// No TextProblem check here, and the state stays Loaded.
IniFile IniFile::Parse(std::string_view bytes) {
  IniFile f;
  f.doc_->ParseBytes(bytes);
  return f;
}

IniFile IniFile::Load(const std::string& path) {
  IniFile f;
  Document& d = *f.doc_;
  // Leaves the document empty and Unreadable, so a later Save refuses and the unread file is kept.
  const auto unreadable = [&](std::string_view why) {
    d.state = LoadState::Unreadable;
    d.problem = "Settings not read from " + path + ": " + std::string(why) +
                "; defaults are used and the file is not written.";
    return f;
  };
  // Non-blocking, so that a FIFO of this name cannot hold the program in open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // ENOENT also comes from a link whose target is missing; lstat tells that case apart from a
    // plain missing file.
    if (error == ENOENT) {
      d.state = LoadState::Missing;
      struct stat link {};
      if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        d.danglingLink = true;
        d.problem = "Settings not read from " + path +
                    ": it is a symbolic link to a missing file; defaults are used and the "
                    "link is not replaced.";
      }
      return f;
    }
    if (error == ELOOP) return unreadable("a loop of symbolic links");
    return unreadable(std::strerror(error));
  }
  struct stat st {};
  std::string bytes;
  // O_NONBLOCK let the open return for a FIFO; fstat then refuses anything that is not a regular
  // file.
  const bool stated = ::fstat(fd, &st) == 0;
  const char* refused =
      !stated                ? "its status cannot be read"
      : S_ISDIR(st.st_mode)  ? "it is a folder"
      : !S_ISREG(st.st_mode) ? "it is not a regular file (a FIFO, device or socket)"
      : static_cast<std::size_t>(st.st_size) > kMaxFileBytes ? "it is larger than 64 MiB"
                                                             : nullptr;
  int readError = 0;
  if (refused == nullptr) {
    // st_size is only a hint: the loop reads until end of file whatever the size now is.
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::string chunk(kReadChunk, '\0');
    for (;;) {
      const ssize_t n = ::read(fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        readError = errno;
        break;
      }
      if (bytes.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {
        refused = "it is larger than 64 MiB";
        break;
      }
      if (n == 0) break;
      bytes.append(chunk.data(), static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (refused != nullptr) return unreadable(refused);
  if (readError != 0) return unreadable(std::strerror(readError));
  if (const char* text = TextProblem(bytes)) return unreadable(text);
  d.ParseBytes(bytes);
  return f;
}

IniFile::LoadState IniFile::State() const { return doc_->state; }

const std::string& IniFile::Problem() const { return doc_->problem; }

std::optional<std::string_view> IniFile::Find(std::string_view section,
                                              std::string_view key) const {
  // Both names are trimmed and folded, so " MQTT " finds [mqtt].
  const auto s = doc_->sectionIndex.find(Lower(Trim(section)));
  if (s == doc_->sectionIndex.end()) return std::nullopt;
  const Document::Section& sec = doc_->sections[s->second];
  const auto k = sec.keys.find(Lower(Trim(key)));
  if (k == sec.keys.end()) return std::nullopt;
  const std::string_view line = sec.lines[k->second].text;
  // The '=' is always found, because keys only indexes lines where KeyName found one.
  return CutValue(Trim(line.substr(line.find('=') + 1)));
}

void IniFile::VisitSection(std::string_view section,
                           void (*visit)(void* ctx, std::string_view key, std::string_view value),
                           void* ctx) const {
  const auto s = doc_->sectionIndex.find(Lower(Trim(section)));
  if (s == doc_->sectionIndex.end()) return;
  // Only the first section of the name is walked, and every key line in it is visited, duplicates
  // included.
  for (const Document::Line& line : doc_->sections[s->second].lines) {
    const std::string_view text = line.text;
    if (const auto key = KeyName(text))
      visit(ctx, *key, CutValue(Trim(text.substr(text.find('=') + 1))));
  }
}

bool IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  // A section name holding ']' would end its header early ("[a]b]" reads back as "a"); a key
  // starting with ';' would read as a comment, and one starting with '[' could read as a header.
  if (section.empty() || key.empty() || HoldsLineBreakOrNul(section) || HoldsLineBreakOrNul(key) ||
      HoldsLineBreakOrNul(value) || section.find(']') != std::string_view::npos ||
      key.find('=') != std::string_view::npos || key.front() == ';' || key.front() == '[') {
    return false;
  }
  Document& d = *doc_;
  const std::string sectionLower = Lower(section);
  auto s = d.sectionIndex.find(sectionLower);
  if (s == d.sectionIndex.end()) {
    // A missing section is appended at the end of the file, after its last line has been given a
    // line end.
    d.TerminateLastLine();
    Document::Section sec;
    sec.header = Document::Line{"[" + std::string(section) + "]", d.newEol};
    d.sections.push_back(std::move(sec));
    s = d.sectionIndex.emplace(sectionLower, d.sections.size() - 1).first;
  }
  Document::Section& sec = d.sections[s->second];
  std::string keyLower = Lower(key);
  // Everything up to and including the first '=' is kept, so the original key spelling and spacing
  // stay: "Broker = x" set to "y" becomes "Broker =y".
  if (const auto k = sec.keys.find(keyLower); k != sec.keys.end()) {
    std::string& text = sec.lines[k->second].text;
    text.resize(text.find('=') + 1);
    text.append(value);
    return true;
  }
  Document::Line line{std::string(key) + "=" + std::string(value), d.newEol};
  // The line before the insert point may be the file's unterminated last line; giving it a line
  // end keeps the new key on its own line.
  Document::Line& before = sec.insertAt == 0 ? sec.header : sec.lines[sec.insertAt - 1];
  if (before.eol == Eol::None) before.eol = d.newEol;
  // Only blank lines follow insertAt, so no key's line number moves.
  sec.lines.insert(sec.lines.begin() + static_cast<std::ptrdiff_t>(sec.insertAt), std::move(line));
  sec.keys.emplace(std::move(keyLower), sec.insertAt);
  ++sec.insertAt;
  return true;
}

std::string IniFile::Serialize() const {
  std::size_t total = 0;
  for (const Document::Section& s : doc_->sections) {
    // Two bytes per line covers the longest line end, so one reserve suffices.
    total += s.header.text.size() + 2;
    for (const Document::Line& l : s.lines) total += l.text.size() + 2;
  }
  std::string out;
  out.reserve(total);
  bool first = true;
  for (const Document::Section& s : doc_->sections) {
    // The header of sections[0] is not a line of the file.
    if (!first) {
      out += s.header.text;
      out += EolText(s.header.eol);
    }
    first = false;
    for (const Document::Line& l : s.lines) {
      out += l.text;
      out += EolText(l.eol);
    }
  }
  return out;
}

bool IniFile::Save(const std::string& path) const {
  if (doc_->state == LoadState::Unreadable) return false;

  // Replace what a link points at, not the link.
  std::string target = path;
  // realpath resolves links and relative parts, so the rename replaces the file a link points at;
  // it fails when the file does not exist yet.
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  } else {
    // A link to nothing stays a link: no regular file takes its place.
    struct stat link {};
    if (doc_->danglingLink || (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)))
      return false;
  }

  mode_t mode = 0;
  bool exists = false;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    // A read-only file stays as it is, also for root, who could rename over it.
    if (!S_ISREG(st.st_mode) || (st.st_mode & kAnyWriteBit) == 0 ||
        ::access(target.c_str(), W_OK) != 0) {
      return false;
    }
    exists = true;
    // Kept with the permission, setuid, setgid and sticky bits, to be copied to the new file.
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return false;
  }

  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < kTempNameAttempts && fd < 0; ++attempt) {
    temp = TempName(target, attempt);
    // O_EXCL never opens an existing file or link under the name; EEXIST just moves on to the next
    // name.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd < 0 && errno != EEXIST) {
      // A folder that refuses new files may still hold a writable file.
      if (exists && (errno == EACCES || errno == EPERM)) return RewriteInPlace(target);
      return false;
    }
  }
  // All 16 names already existed.
  if (fd < 0) return false;

  if (exists && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Only root may hand a file to its owner; anyone else keeps owning it anyway.
  }
  // A new file gets 0666 narrowed by the umask; fsync runs before rename so the renamed file's
  // data is on disk.
  bool ok = (!exists || ::fchmod(fd, mode) == 0) && WriteAll(fd, Serialize()) && ::fsync(fd) == 0;
  // close runs even after a failed write, and its failure also fails the save.
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  // On any failure the temporary file is removed and the target is left as it was.
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool IniFile::RewriteInPlace(const std::string& target) const {
  // Not atomic: a crash part-way leaves a torn file. Only used where the
  // folder leaves no other way to save.
  const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const std::string bytes = Serialize();
  // fstat refuses a target that is no longer a regular file; ftruncate after the write cuts off
  // the tail of a longer old file.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && WriteAll(fd, bytes) &&
            ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  return ok;
}

}  // namespace fbg
