// Fuzz target: a whole run in-process. The input holds a data file, a
// command line and a source file:
//
//   <data file> 0x1E <word> 0x1F <word> ... 0x1E <bytes of file "a">
//
// An empty data-file part means there is none, so the run writes the
// default one; without a 0x1E the whole input is the data file and the
// command line is empty. Every run takes place in a private folder of its
// own, and words that could name anything outside it ("/" anywhere, "." and
// "..") are refused, so the fuzzer never writes outside that folder; so is
// "-", standard input or output, which are the fuzzer's own and the
// captured console.
//
// Each run must end in "OK." or a screen on standard output, or the line of
// one fixed reason and the line of its cause on standard error, with the
// status that goes with it (--each: a pair of lines for each file that
// failed; --quiet: nothing on standard output; --detect: no banner); a
// report (--detect, --check) may end with status 1 and no error line, its
// standard error only lines "tavo: ..." about files it could not read. It
// must leave no temporary file, never touch an existing data file, and
// never change the source after a failure (but where --each recoded it
// before another failed).
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "default_ini.h"
#include "driver.h"
#include "error.h"

namespace {

constexpr char PART_END = '\x1E';
constexpr char WORD_END = '\x1F';
constexpr std::size_t MAX_WORDS = 6;
constexpr std::size_t MAX_WORD_LEN = 64;
constexpr const char* SOURCE_NAME = "a";
constexpr const char* INI_NAME = "tavo.ini";

using tavo::BANNER;
constexpr std::string_view USAGE_LINE = "Usage: tavo [/<src_cp> [/<dst_cp>]] <src_file> [<dst_file>]\n";
constexpr std::string_view TIP_END = "Help: tavo /?, tavo /h, tavo /help\n";
constexpr std::string_view HELP_END = "For more help see TAVO.TXT\n";
constexpr std::string_view LONG_USAGE = "Usage: tavo [<flags>] ";
constexpr std::string_view LONG_HELP_END = "More: man tavo, TAVO.TXT.\n";
constexpr std::string_view CAUSE_HEAD = "tavo: ";
constexpr std::string_view EACH_OK = "codepage): OK.\n";
// The long options that other long options may follow.
constexpr const char* LONG_WORDS[] = {"--each", "--auto", "--quiet", "--strict", "--force", "--help", "--version", "--list"};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_run: %s\n", what);
    __builtin_trap();
}

struct CASE {
    std::string_view ini;
    bool has_ini = false;
    std::vector<std::string> words;
    std::string_view source;
};

bool safe_word(const std::string& word) {
    if (word.size() > MAX_WORD_LEN || word == "." || word == ".." || word == "-") return false;
    return word.find('/') == std::string::npos && word.find('\0') == std::string::npos;
}

// Splits the input; false when it holds a word the run may not be given.
bool split(std::string_view input, CASE& c) {
    const std::size_t ini_end = input.find(PART_END);
    c.ini = input.substr(0, ini_end);
    c.has_ini = !c.ini.empty();
    if (ini_end == std::string_view::npos) return true;
    std::string_view rest = input.substr(ini_end + 1);
    const std::size_t args_end = rest.find(PART_END);
    std::string_view args = rest.substr(0, args_end);
    c.source = args_end == std::string_view::npos ? std::string_view{} : rest.substr(args_end + 1);
    while (!args.empty()) {
        const std::size_t end = args.find(WORD_END);
        c.words.emplace_back(args.substr(0, end));
        if (!safe_word(c.words.back()) || c.words.size() > MAX_WORDS) return false;
        args = end == std::string_view::npos ? std::string_view{} : args.substr(end + 1);
    }
    return true;
}

void write_whole(const char* name, std::string_view bytes) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) fail("setup write");
    close(fd);
}

bool read_whole(const char* name, std::string& bytes) {
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.clear();
    char buf[4096];
    for (ssize_t k; (k = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(k));
    close(fd);
    return true;
}

std::string FOLDER;

// The private folder, made once per process under a memory file system
// where there is one (syncs cost nothing there) and removed at exit.
const std::string& folder() {
    if (FOLDER.empty()) {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        FOLDER = std::string(base) + "/tavo-fuzz-" + std::to_string(getpid());
        if (mkdir(FOLDER.c_str(), 0700) != 0 && errno != EEXIST) fail("mkdir");
        std::atexit([] { rmdir(FOLDER.c_str()); });
    }
    return FOLDER;
}

bool names(const CASE& c, std::string_view name) {
    for (const auto& w : c.words)
        if (w == name) return true;
    return false;
}

// Whether `word` is among the long options the command line begins with.
bool leads_with(const CASE& c, std::string_view word) {
    for (const auto& w : c.words) {
        if (w == word) return true;
        bool long_word = false;
        for (const char* known : LONG_WORDS) long_word = long_word || w == known;
        if (!long_word) return false;
    }
    return false;
}

// Empties the folder; true when it held no file but the source, the data
// file and files the command line named (a temporary file left behind
// would be another).
bool empty_folder(const CASE& c) {
    bool clean = true;
    DIR* dir = opendir(".");
    if (!dir) fail("opendir");
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (name != SOURCE_NAME && name != INI_NAME && !names(c, name)) clean = false;
        unlink(name.c_str());
    }
    closedir(dir);
    return clean;
}

// One standard stream of the process, moved into a memory file while a
// run writes to it.
struct CAPTURE {
    int fd, capture, saved;
    explicit CAPTURE(int stream) : fd(stream) {
        capture = memfd_create("tavo-console", MFD_CLOEXEC);
        saved = dup(fd);
        if (capture < 0 || saved < 0 || dup2(capture, fd) < 0) fail("capture");
    }
    std::string release() {
        dup2(saved, fd);
        close(saved);
        std::string text;
        char buf[4096];
        lseek(capture, 0, SEEK_SET);
        for (ssize_t k; (k = read(capture, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(k));
        close(capture);
        return text;
    }
};

// Runs the case with standard output and standard error in memory files;
// returns the status.
int run_captured(const CASE& c, std::string& out, std::string& err) {
    std::vector<const char*> argv{"tavo"};
    for (const auto& w : c.words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    CAPTURE to_out(STDOUT_FILENO), to_err(STDERR_FILENO);
    const int status = tavo::RUN_WITH_INI(static_cast<int>(argv.size() - 1), argv.data(), INI_NAME);
    err = to_err.release();
    out = to_out.release();
    return status;
}

// Lines that each begin with "tavo: ", or none.
bool only_cause_lines(std::string_view err) {
    for (std::size_t at = 0; at < err.size();) {
        const std::size_t end = err.find('\n', at);
        if (end == std::string_view::npos || err.substr(at, 6) != "tavo: ") return false;
        at = end + 1;
    }
    return true;
}

// The line of a fixed reason at the start of `err`, then its cause: true
// when they are there, and `err` is moved past them.
bool take_error(std::string_view& err) {
    for (const char* reason : tavo::REASON_TEXT) {
        const std::string line = std::string("Error: ") + reason + ".\n";
        if (!err.starts_with(line)) continue;
        err.remove_prefix(line.size());
        const std::size_t end = err.find('\n');
        if (!err.starts_with(CAUSE_HEAD) || end == std::string_view::npos || end == CAUSE_HEAD.size())
            return false;
        err.remove_prefix(end + 1);
        return true;
    }
    return false;
}

// Error lines with their causes, one pair for each failure, and nothing else.
bool is_error_text(std::string_view err, bool each) {
    if (!take_error(err)) return false;
    while (each && take_error(err)) {
    }
    return err.empty();
}

// A fixed error line standing as a whole line of `out`. Only a whole line
// counts: --each echoes each file's name, which may hold the same words.
bool has_error_line(std::string_view out) {
    for (const char* reason : tavo::REASON_TEXT) {
        const std::string line = std::string("Error: ") + reason + ".\n";
        if (out.starts_with(line) || out.find("\n" + line) != std::string_view::npos) return true;
    }
    return false;
}

bool is_report(const CASE& c) { return leads_with(c, "--detect") || leads_with(c, "--check"); }

// The usage or help screen, the banner alone (--version), or the list.
bool is_screen(std::string_view out) {
    const std::string_view rest = out.substr(BANNER.size());
    return (rest.starts_with(USAGE_LINE) && (rest.ends_with(TIP_END) || rest.ends_with(HELP_END))) ||
           (rest.starts_with(LONG_USAGE) && rest.ends_with(LONG_HELP_END)) || rest.empty() ||
           rest.starts_with("Data file: " + std::string(INI_NAME) + "\n\n");
}

void check_console(const CASE& c, int status, std::string_view out, std::string_view err) {
    const bool each = leads_with(c, "--each");
    // --detect's report is lines for scripts, with no banner, --quiet or not.
    if (!leads_with(c, "--detect") && (leads_with(c, "--quiet") ? !out.empty() : !out.starts_with(BANNER)))
        fail("no banner, or one under --quiet");
    if (is_report(c) && (status == 0 || status == 1) && only_cause_lines(err)) return;
    if (status == 0) {
        const bool done = out.ends_with(each ? EACH_OK : "\nOK.\n");
        if (!out.empty() && !done && !is_screen(out)) fail("status 0 without OK. or a screen");
        if (!err.empty()) fail("standard error written with status 0");
    } else if (status == 1) {
        if (!is_error_text(err, each))
            fail("status 1 without fixed error lines and their causes on standard error");
        if (has_error_line(out)) fail("an error line on standard output");
    } else {
        fail("a status other than 0 and 1");
    }
}

void check_files(const CASE& c, int status) {
    std::string bytes;
    if (!names(c, INI_NAME)) {
        if (!read_whole(INI_NAME, bytes)) fail("no data file after the run");
        if (c.has_ini ? bytes != c.ini : bytes != tavo::DEFAULT_INI_TEXT()) fail("data file changed");
    }
    if (leads_with(c, "--each")) return;
    if (status != 0 && (!read_whole(SOURCE_NAME, bytes) || bytes != c.source)) fail("source changed by a failed run");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CASE c;
    if (!split(std::string_view(reinterpret_cast<const char*>(data), size), c)) return 0;
    const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home < 0 || chdir(folder().c_str()) != 0) fail("chdir");
    empty_folder(c);
    if (c.has_ini) write_whole(INI_NAME, c.ini);
    write_whole(SOURCE_NAME, c.source);

    std::string out, err;
    const int status = run_captured(c, out, err);
    check_console(c, status, out, err);
    check_files(c, status);
    if (!empty_folder(c)) fail("a temporary file was left");
    if (fchdir(home) != 0) fail("fchdir");
    close(home);
    return 0;
}
