/*
 * Runs a real program as a child process and collects its exit status, its output and the files it
 * leaves. The background starters and run() share one spawn helper, which sends output to files
 * rather than pipes, so a child never blocks on an unread pipe. A started process has to be reaped
 * with wait_for() before its output files are complete. Workspace builds on this, pairing a
 * temporary folder with an installed copy of the binary, so that runs leave their files apart from
 * each other.
 */
#include "support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tavo_test {

const std::string BANNER =
    "TaVO v1.11 - recoder of Cyrillic text files between codepages\n"
    "Free software, given as it is, with no warranty of any kind.\n"
    "\n";

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavo-test-XXXXXX").string();
    // mkdtemp fills in the six X's in place, so the template has to be a writable string, and
    // path_ takes it only afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing; an exception leaving a
    // destructor would end the test program.
    std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that can't be opened gives an empty string, just as an empty file does; exists()
    // tells the two apart.
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat doesn't follow a symbolic link, so a dangling link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

// Whole pieces only: "abc" with size 7 gives the 9 bytes "abcabcabc", and size 0 gives nothing.
// `piece` must not be empty when `size` is above 0.
std::string repeated(const std::string& piece, std::size_t size) {
    std::string out;
    while (out.size() < size) out += piece;
    return out;
}

namespace {

// The environment with `extra` added, entries of the same name replaced.
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name keeps its "=", so an extra "HOME=/tmp" replaces "HOME=/root" but leaves
        // "HOMEDIR=/x" alone.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& x : extra) replaced = replaced || x.compare(0, name.size(), name) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers lead into `texts`, which must outlive them unchanged. The closing null marks the
// end of the list for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (auto& t : texts) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

// start() with standard error to `err_path` too, unless that is empty.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
            const std::vector<std::string>& env, const std::string& out_path, const std::string& err_path,
            const std::vector<int>& ignored) {
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> vars = environment_with(env);
    std::vector<char*> argv = pointers(words), envp = pointers(vars);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!err_path.empty())
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so a relative output path is resolved in the
    // caller's folder, before the child moves to `cwd`.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t signals;
    sigemptyset(&signals);
    // The attribute takes a copy of the empty mask, which leaves `signals` free to be reused for
    // the set of default actions.
    posix_spawnattr_setsigmask(&attr, &signals);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, sig);
    // A signal ignored at the spawn stays ignored in the child.
    std::vector<struct sigaction> saved(ignored.size());
    for (std::size_t i = 0; i < ignored.size(); ++i) {
        // A signal left in this set would be put back to its default action in the child, undoing
        // the ignore below. With SIGHUP ignored, SIGINT and SIGTERM remain in it.
        sigdelset(&signals, ignored[i]);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        // Spawn attributes can't ask for an ignored signal, so this process ignores it itself for
        // the length of the spawn and the child inherits that.
        sigaction(ignored[i], &ignore, &saved[i]);
    }
    posix_spawnattr_setsigdefault(&attr, &signals);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    const int err = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    // Restored before the error check, so that a throw doesn't leave the test process ignoring
    // these signals.
    for (std::size_t i = 0; i < ignored.size(); ++i) sigaction(ignored[i], &saved[i], nullptr);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) throw std::runtime_error("spawn " + program);
    return pid;
}

}  // namespace

pid_t start(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
            const std::vector<std::string>& env, const std::string& out_path, const std::vector<int>& ignored) {
    return spawn(program, args, cwd, env, out_path, "", ignored);
}

pid_t start_with_errors(const std::string& program, const std::vector<std::string>& args,
                        const std::string& cwd, const std::vector<std::string>& env,
                        const std::string& out_path, const std::string& err_path) {
    return spawn(program, args, cwd, env, out_path, err_path, {});
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("waitpid");
    // Without WUNTRACED, waitpid returns only for a child that has ended, so one that didn't exit
    // was killed by a signal: SIGTERM, 15, gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

RUN_RESULT run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
               const std::vector<std::string>& env) {
    // The captures go to a folder of their own and so don't appear among the files in `cwd`. The
    // result is built before `scratch` is destroyed, while both files still exist.
    TempDir scratch;
    const std::string out_path = scratch / "stdout", err_path = scratch / "stderr";
    const int code = wait_for(spawn(program, args, cwd, env, out_path, err_path, {}));
    return {code, read_file(out_path), read_file(err_path)};
}

RUN_RESULT run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
    return run(program, args, cwd, {});
}

bool failed_with(const RUN_RESULT& r, const std::string& reason) {
    const std::string line = error_line(reason) + "tavo: ";
    // The first newline after the "tavo: " prefix must be the last byte of standard error. A
    // second cause line puts it earlier, and a missing newline gives npos; both return false.
    return r.status == 1 && r.err.starts_with(line) && r.err.find('\n', line.size()) == r.err.size() - 1;
}

void PrintTo(const RUN_RESULT& r, std::ostream* os) {
    *os << "status " << r.status << ", standard output:\n" << r.out << "\nstandard error:\n" << r.err;
}

RUN_RESULT failed_run(const std::string& out, const std::string& reason, const std::string& cause) {
    return {1, out, error_lines(reason, cause)};
}

std::size_t temporaries_in(const std::string& dir) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        n += e.path().filename().string().find(".tavo-") != std::string::npos;
    return n;
}

void remove_temporaries(const std::string& dir) {
    // The names are gathered first because it is unspecified whether a directory iterator notices
    // entries removed during the walk.
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().find(".tavo-") != std::string::npos) found.push_back(e.path());
    for (const auto& p : found) std::filesystem::remove(p);
}

std::string install_tavo(const TempDir& dir, const std::string& name) {
    const std::string path = dir / name;
    // copy_file carries the permission bits over too, which keeps the copy executable, and it
    // throws on failure.
    std::filesystem::copy_file(TAVO_BINARY, path, std::filesystem::copy_options::overwrite_existing);
    return path;
}

std::string error_line(const std::string& reason) { return "Error: " + reason + ".\n"; }

std::string error_lines(const std::string& reason, const std::string& cause) {
    return error_line(reason) + "tavo: " + cause + "\n";
}

// `dir` and `tavo` are initialised before this body runs, in that order, since installing needs
// the folder.
Workspace::Workspace(const FILES& files) {
    for (const auto& [name, bytes] : files) write_file(dir / name, bytes);
}

std::string Workspace::recode(const std::string& src, const std::string& dst, const std::string& input) const {
    write_file(dir / "in.txt", input);
    const RUN_RESULT r = run(tavo, {"-" + src, "-" + dst, "in.txt", "out.txt"}, dir.path());
    EXPECT_EQ(r.status, 0) << src << " to " << dst << "\n" << r.out;
    // Workspaces reuse out.txt between calls, so it is read only after a success; a failed run
    // can't pass off an earlier result as its own.
    return r.status == 0 ? read_file(dir / "out.txt") : "";
}

RECODED_WORKSPACE::RECODED_WORKSPACE(const std::string& text) : Workspace({{"src.txt", text}}) {
    const RUN_RESULT r = (*this)({"src.txt", "ref.txt"});
    // GoogleTest's fatal assertions can't be used in a constructor, so a failed first run throws
    // instead.
    if (r.status != 0) throw std::runtime_error("the first run failed: " + r.err);
    recoded = read_file(dir / "ref.txt");
}

}  // namespace tavo_test
