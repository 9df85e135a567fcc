// A file that appears under its name only once it is complete. A regular file (or a name not
// yet taken) is written unnamed in its directory (O_TMPFILE; where the file system has none, under
// a short hidden temporary name) and linked into place by commit(), so that nothing is left
// behind whatever ends the process, and an existing file is replaced only by a complete one. A
// symbolic link keeps being one: the file it points to is the one replaced.
//
// A character device, FIFO or socket is written into directly, never replaced. The name "-"
// stands for standard output, which is written directly and only flushed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/types.h>

// Makes sure descriptors 0, 1 and 2 are open, opening /dev/null on any that is not, so that
// no output file ever takes one of them. Call first thing in main().
void guardStandardStreams();
// Whether standard output was closed when the program started.
bool standardOutputWasClosed();

// What names a file for the check that two options do not name the same one: the device
// and inode of an existing file (or of standard output, for "-"), or else the absolute path
// that would be created.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;
    bool operator==(const FileIdentity& other) const;
};
FileIdentity fileIdentity(const std::string& path);

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Starts the file; on failure returns false and error() says why. A directory, a missing
    // or unwritable directory and a name too long fail here, before anything is written.
    bool open(const std::string& path);
    // Starts a file in `directory` whose name is chosen once it is complete, with claim();
    // until then messages call it `shownName`, the name it is meant to have.
    bool openUnnamed(const std::string& directory, const std::string& shownName);
    bool isOpen() const { return kind_ != Kind::None; }
    bool toStandardOutput() const { return kind_ == Kind::StandardOutput; }
    // False once any write has failed (the rest are skipped).
    bool write(const void* bytes, size_t count);
    // Records a failure that is not the system's, such as an encoder's; returns false.
    bool failWith(const std::string& what);
    bool failed() const { return !error_.empty(); }
    // Flushes and syncs the file, leaving the name untouched. False, with error() set, on
    // failure.
    bool complete();
    // Completes the file if need be and gives it a name in the target's directory: with
    // `replace`, a temporary one that publish() renames over the target; without, the
    // target's own name, failing if it is taken (even by a dangling link). Everything that can
    // fail for want of room or rights fails here. False, with error() set, on failure.
    bool stage(bool replace = true);
    // Renames a staged file into place.
    bool publish();
    // Completes a file started with openUnnamed() and gives it `name` in its directory if
    // nothing there has that name yet (not even a dangling link); a name taken is no failure,
    // the caller may try another.
    enum class Claim { Done, Taken, Failed };
    Claim claim(const std::string& name);
    // stage(replace), then publish().
    bool commit(bool replace = true) { return stage(replace) && publish(); }
    // Removes what was written, if it has a name of its own; closes the file.
    void discard();
    const std::string& error() const { return error_; }
    // The name for messages: the path, or "standard output".
    const std::string& name() const { return name_; }

  private:
    enum class Kind { None, StandardOutput, Special, Unnamed, Temporary };

    bool fail(const std::string& what);
    bool openSpecial(const std::string& path);
    bool create(const std::string& directory, const std::string& base);
    bool linkTo(const char* name);
    bool claimOrFail();
    void closeStream();

    Kind kind_ = Kind::None;
    std::FILE* stream_ = nullptr;
    int directory_ = -1;    // the target's directory
    std::string base_;      // the target's name in it
    std::string temporary_; // a name of ours in it, while the file has one
    bool completed_ = false;
    bool staged_ = false;
    bool published_ = false;
    std::string name_;
    std::string error_;
};
