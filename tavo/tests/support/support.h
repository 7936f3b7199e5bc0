// Test support: temporary folders, whole files, runs of the real program
// with its standard output and standard error captured, and text in its
// codepages.
#pragma once

#include <sys/types.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "letters.h"

namespace tavo_test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);
// `piece` again and again, up to `size` bytes or a little more.
std::string repeated(const std::string& piece, std::size_t size);

struct RUN_RESULT {
    int status;       // exit status, or 128 + signal
    std::string out;  // standard output
    std::string err;  // standard error
    friend bool operator==(const RUN_RESULT&, const RUN_RESULT&) = default;
};
// How a failed comparison shows a run.
void PrintTo(const RUN_RESULT& r, std::ostream* os);
// A run that failed: `out` on standard output, the error line for `reason`
// and below it the line of its `cause` on standard error, status 1.
RUN_RESULT failed_run(const std::string& out, const std::string& reason, const std::string& cause);

// Whether a run ended with the error line of `reason`, one line of a cause
// below it, and status 1.
bool failed_with(const RUN_RESULT& r, const std::string& reason);

// Runs `program` with `args` in folder `cwd`, standard input from
// /dev/null, and returns its status, standard output and standard error.
RUN_RESULT run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);

// The same with `env` ("NAME=value" each) added to the environment, an
// entry of the same name replaced.
RUN_RESULT run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
               const std::vector<std::string>& env);

// Starts `program` in the background as run() does, standard output to
// `out_path`, with SIGINT, SIGTERM and SIGHUP at their default actions
// (a background child of a shell would otherwise ignore SIGINT) except
// those in `ignored`, which it starts ignoring (as under nohup), and no
// signal blocked; standard error is the caller's; wait_for() reaps it.
pid_t start(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
            const std::vector<std::string>& env, const std::string& out_path,
            const std::vector<int>& ignored = {});
// start() with standard error to `err_path` too.
pid_t start_with_errors(const std::string& program, const std::vector<std::string>& args,
                        const std::string& cwd, const std::vector<std::string>& env,
                        const std::string& out_path, const std::string& err_path);
// The exit status of a started process, or 128 + the signal that ended it.
int wait_for(pid_t pid);

// How many names in dir are in-place or data-file temporaries (".tavo-").
std::size_t temporaries_in(const std::string& dir);
// Removes them.
void remove_temporaries(const std::string& dir);

// Copies the built tavo into dir under `name` and returns its path: the
// copy finds its data file beside itself.
std::string install_tavo(const TempDir& dir, const std::string& name = "tavo");

// The banner every run begins with.
extern const std::string BANNER;

// The reasons of the error line, in the program's words.
inline const std::string INVALID_PARAMETERS = "invalid parameters";
inline const std::string WRONG_INI = "wrong .ini file";
inline const std::string CREATE_INI = "can't create .ini file";
inline const std::string OPEN_SOURCE = "can't open source file";
inline const std::string OPEN_DEST = "can't open destination file";
inline const std::string READ_SOURCE = "can't read source file";
inline const std::string WRITE_DEST = "can't write destination file";

// The line a failed run ends with.
std::string error_line(const std::string& reason);
// That line and the line of its cause: "tavo: " and `cause`.
std::string error_lines(const std::string& reason, const std::string& cause);

// Names and bytes of files to write.
using FILES = std::vector<std::pair<std::string, std::string>>;

// tavo installed in a fresh folder of its own with `files` beside it; runs
// start in that folder.
struct Workspace {
    TempDir dir;
    std::string tavo = install_tavo(dir);

    explicit Workspace(const FILES& files = {});
    RUN_RESULT operator()(const std::vector<std::string>& args) const { return run(tavo, args, dir.path()); }
    std::string operator/(const std::string& name) const { return dir / name; }
    // The bytes `input` becomes from codepage `src` to `dst` (identifiers as
    // typed behind the dash), by way of in.txt and out.txt; empty on failure.
    std::string recode(const std::string& src, const std::string& dst, const std::string& input) const;
};

// A workspace whose src.txt holds `text`, and `recoded`: what a run without
// options makes of it in a new file (ref.txt); the data file is written.
struct RECODED_WORKSPACE : Workspace {
    std::string recoded;
    explicit RECODED_WORKSPACE(const std::string& text);
};

}  // namespace tavo_test
