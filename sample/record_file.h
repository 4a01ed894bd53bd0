#pragma once
// A file opened for appending, written with plain system calls so that a
// failed write is seen (and its reason known) instead of vanishing in a
// library buffer. Used for the recordings and the column export.
//
// Threads: one object is used by one thread at a time; the CSV writer guards
// its file with a mutex because the sampler and the writer both write to it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/result.h"

namespace fbg {

class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;

  // Opens (creating if needed) path for appending. Fails with "PATH: the
  // system's reason"; the object stays closed and LastError() holds the
  // errno. Never waits: a FIFO without a reader is refused with ENXIO.
  Status Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

  // Writes all bytes, retrying short writes and interrupted calls. false: a
  // write failed (disk full, ...); part of the bytes may have been written.
  bool Write(const char* data, size_t size);

  // The open file has no name left in its folder (deleted while written).
  bool Unlinked() const;
  // Bytes in the open file, or -1 when the size cannot be read.
  int64_t Size() const;
  // Writes lines that each end in '\n' so that no line is left torn: when a
  // write fails part-way, the file is cut back to the end of the last line
  // written whole, so the next write does not glue onto a partial line.
  // Returns the number of bytes of data that stay in the file (size when all
  // was written; the end of a whole line otherwise). LastError() tells why
  // the rest was not written.
  size_t WriteWholeLines(const char* data, size_t size);

  // Closes the file; false when the system reported an error on closing.
  bool Close();

  // errno of the last failure.
  int LastError() const { return lastError_; }

 private:
  size_t WriteAll(const char* data, size_t size);

  int fd_ = -1;
  int lastError_ = 0;
  std::string path_;
};

// Creates the missing folders leading to the file path (as mkdir -p, modes
// narrowed by the user's umask). false when one cannot be made; *error then
// holds the errno.
bool CreateParentFolders(const std::string& path, int* error);

// Text for a status field: the system's description of an errno value.
std::string ErrorText(int error);

}  // namespace fbg
