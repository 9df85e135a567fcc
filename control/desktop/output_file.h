// A file that appears under its name only once it is complete: bytes go to a temporary file
// in the same directory, renamed into place by commit(). A file that is not committed is
// removed, and an existing file of that name is replaced only by a complete one.
//
// The name "-" stands for standard output, which is written directly and only flushed.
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
    bool toStandardOutput() const { return standardOutput_; }
    // False once any write has failed (the rest are skipped).
    bool write(const void* bytes, size_t count);
    // Records a failure that is not the system's, such as an encoder's; returns false.
    bool failWith(const std::string& what);
    bool failed() const { return !error_.empty(); }
    // Flushes, syncs and closes the temporary file, leaving the name untouched. False, with
    // error() set, on failure (the temporary file is then removed).
    bool complete();
    // Completes the file if need be and renames it into place; with `replace` false, an
    // existing file of that name is an error instead. False, with error() set, on failure.
    bool commit(bool replace = true);
    // Removes the temporary file, if any.
    void discard();
    const std::string& error() const { return error_; }
    // The name for messages: the path, or "standard output".
    const std::string& name() const { return name_; }

  private:
    bool fail(const std::string& what);
    bool publish(bool replace);

    std::FILE* stream_ = nullptr;
    bool standardOutput_ = false;
    bool completed_ = false;
    std::string path_;
    std::string name_;
    std::string temporary_;
    std::string error_;
};
