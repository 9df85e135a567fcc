// A file that appears under its name only once it is complete: bytes go to a temporary file
// in the same directory, renamed into place by commit(). A file that is not committed is
// removed, and an existing file of that name is replaced only by a complete one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Starts the file; on failure returns false and error() says why.
    bool open(const std::string& path);
    bool isOpen() const { return stream_ != nullptr; }
    // False once any write has failed (the rest are skipped).
    bool write(const void* bytes, size_t count);
    std::FILE* stream() { return stream_; }
    // Flushes, syncs and renames into place. False, with error() set, on failure.
    bool commit();
    // Removes the temporary file, if any.
    void discard();
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

  private:
    bool fail(const std::string& what);

    std::FILE* stream_ = nullptr;
    std::string path_;
    std::string temporary_;
    std::string error_;
};
