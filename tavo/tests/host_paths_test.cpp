// What the host hands the program that a quick reading of its paths and
// files gets wrong: names as long as the system takes, working folders
// deeper than any path, data files that are no regular files, sources whose
// size says nothing, and a program file deleted while it runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support.h"

extern char** environ;

using namespace tavo_test;
namespace fs = std::filesystem;

namespace {

const std::string TEXT = to_cp1251("Ёж и щука\n");
constexpr std::size_t PART = 250;  // characters of one folder name

// A chain of folders under `base`, each named by PART letters, and the
// relative path through them (ending in "/").
std::string make_chain(const std::string& base, std::size_t depth) {
    const std::string part(PART, 'd');
    std::string rel;
    for (std::size_t i = 0; i < depth; ++i) {
        rel += part + "/";
        EXPECT_EQ(std::system(("cd '" + base + "' && mkdir -p '" + rel + "'").c_str()), 0);
    }
    return rel;
}

// Removes a tree deeper than any path, which the library's removal cannot.
void remove_deep(const std::string& dir) { (void)!std::system(("rm -rf '" + dir + "'/*").c_str()); }

// The shell's walk into a chain of `depth` folders, one at a time.
std::string walk_into(std::size_t depth) {
    std::string walk = "set -e";
    for (std::size_t i = 0; i < depth; ++i) walk += "; cd " + std::string(PART, 'd');
    return walk;
}

// Reads a file under a deep folder through the shell, which walks into it.
std::string read_deep(const std::string& base, const std::string& walk, const std::string& name) {
    TempDir scratch;
    const std::string copy = scratch / "copy";
    const std::string cmd = "cd '" + base + "' && " + walk + "; cat '" + name + "' > '" + copy + "'";
    EXPECT_EQ(std::system(("bash -c \"" + cmd + "\"").c_str()), 0);
    return read_file(copy);
}

}  // namespace

TEST(HostPaths, InPlaceAndNewFilesWorkForAPathOfAlmostTheSystemsLimit) {
    const RECODED_WORKSPACE ws(TEXT);
    const TempDir& dir = ws.dir;
    const std::string &tavo = ws.tavo, &recoded = ws.recoded;
    // 16 folders of 250 and one of 68 characters: "a.txt" there is a
    // relative path of 4,090 characters, within PATH_MAX.
    std::string rel = make_chain(dir.path(), 16);
    rel += std::string(68, 'e') + "/";
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && mkdir '" + rel + "'").c_str()), 0);
    const std::string a = rel + "a.txt", b = rel + "b.txt";
    ASSERT_GE(a.size(), 4083u);
    ASSERT_LT(a.size(), std::size_t{PATH_MAX});
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && cp src.txt '" + a + "'").c_str()), 0);
    RUN_RESULT r = run(tavo, {a}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
    EXPECT_EQ(read_deep(dir.path(), "true", a), recoded);
    r = run(tavo, {"src.txt", b}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
    EXPECT_EQ(read_deep(dir.path(), "true", b), recoded);
    remove_deep(dir.path());
}

TEST(HostPaths, InPlaceAndNewFilesWorkInAWorkingFolderDeeperThanAnyPath) {
    const RECODED_WORKSPACE ws(TEXT);
    const TempDir& dir = ws.dir;
    const std::string &tavo = ws.tavo, &recoded = ws.recoded;
    make_chain(dir.path(), 20);  // its absolute path passes 5,000 characters
    const std::string walk = walk_into(20);
    const std::string copy_source = "bash -c \"cd '" + dir.path() + "' && " + walk + "; cp '" + (dir / "src.txt") + "' a.txt\"";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"a.txt"}, {"a.txt", "b.txt"}}) {
        ASSERT_EQ(std::system(copy_source.c_str()), 0);
        std::vector<std::string> words{"-c", walk + "; exec \"$0\" \"$@\"", tavo};
        words.insert(words.end(), args.begin(), args.end());
        const RUN_RESULT r = run("/bin/bash", words, dir.path());
        EXPECT_EQ(r.status, 0) << args.size() << "\n" << r.out;
        EXPECT_EQ(read_deep(dir.path(), walk, args.back()), recoded) << args.size();
    }
    remove_deep(dir.path());
}

TEST(HostPaths, ADataFileThatIsNoRegularFileEndsTheRunAtOnce) {
    struct CASE {
        const char* what;
        const char* link;  // the data file is a link to this; none: a pipe with no writer
    };
    const CASE cases[] = {{"a pipe", nullptr}, {"/dev/zero", "/dev/zero"}, {"/dev/null", "/dev/null"}};
    for (const CASE& c : cases) {
        TempDir dir;
        const std::string tavo = install_tavo(dir);
        if (c.link)
            fs::create_symlink(c.link, dir / "tavo.ini");
        else
            ASSERT_EQ(mkfifo((dir / "tavo.ini").c_str(), 0600), 0);
        write_file(dir / "a.txt", TEXT);
        const pid_t pid = start_with_errors(tavo, {"a.txt"}, dir.path(), {}, dir / "stdout", dir / "stderr");
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 200 && !ended; ++i) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(ended) << c.what << ": still running after 10 s";
        const RUN_RESULT r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_file(dir / "stdout"),
                           read_file(dir / "stderr")};
        EXPECT_TRUE(failed_with(r, WRONG_INI) || failed_with(r, CREATE_INI)) << c.what << "\n" << r.err;
        EXPECT_EQ(read_file(dir / "a.txt"), TEXT) << c.what;
        EXPECT_EQ(fs::symlink_status(dir / "tavo.ini").type(), c.link ? fs::file_type::symlink : fs::file_type::fifo);
        EXPECT_EQ(temporaries_in(dir.path()), 0u) << c.what;
    }
}

TEST(HostPaths, ASourceOfSizeZeroThatYieldsDataIsRecodedWholeWithNoMarks) {
    // /proc/self/cmdline reads as the program's own words, each ended by a
    // 0 byte, though its size is 0.
    TempDir dir;
    const std::string tavo = install_tavo(dir);
    const RUN_RESULT r = run(tavo, {"/proc/self/cmdline", "b.txt"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(dir / "b.txt"), tavo + '\0' + "/proc/self/cmdline" + '\0' + "b.txt" + '\0');
    const std::size_t bar = r.out.rfind("Recoding progress: [");
    ASSERT_NE(bar, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(bar), "Recoding progress: [\nOK.\n");
}

TEST(HostPaths, AProgramFileDeletedWhileItRunsStillReadsTheDataFileBesideIt) {
    TempDir dir;
    const std::string tavo = install_tavo(dir);
    ASSERT_EQ(run(tavo, {"-?"}, dir.path()).status, 0);
    write_file(dir / "a.txt", TEXT);
    ASSERT_EQ(run(tavo, {"a.txt", "ref.txt"}, dir.path()).status, 0);
    // The program is started from an open descriptor of its file, deleted
    // before it runs.
    const int program = open(tavo.c_str(), O_RDONLY);
    ASSERT_GE(program, 0);
    ASSERT_EQ(unlink(tavo.c_str()), 0);
    const std::string out = dir / "stdout";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0 || chdir(dir.path().c_str()) != 0) _exit(126);
        const char* argv[] = {"tavo", "a.txt", "b.txt", nullptr};
        fexecve(program, const_cast<char**>(argv), environ);
        _exit(127);
    }
    close(program);
    EXPECT_EQ(wait_for(pid), 0) << read_file(out);
    EXPECT_EQ(read_file(dir / "b.txt"), read_file(dir / "ref.txt"));
    EXPECT_FALSE(exists(dir / "tavo (deleted).ini"));
}
