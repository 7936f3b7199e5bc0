// The real program's command line: --help and --version print and end with
// no display, and any other argument ends the run with one line naming it,
// status 2, before the effect starts. Every run has no display and its
// standard output in a file, where an effect that started would end with
// status 1 and its own line instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct RUN {
    int status;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The environment without any way to a display.
std::vector<std::string> no_display_environment() {
    std::vector<std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string var = *e;
        const std::string name = var.substr(0, var.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER" &&
            name != "XDG_RUNTIME_DIR")
            vars.push_back(var);
    }
    return vars;
}

// Runs twinkle with `args`, standard input on /dev/null and standard output
// into `out_path` (a file in a fresh folder unless given), and waits at most
// 20 s for it.
RUN run_twinkle(const std::vector<std::string>& args, std::string out_path = "") {
    char folder[] = "/tmp/twinkle-cli-XXXXXX";
    EXPECT_NE(mkdtemp(folder), nullptr);
    const std::string err_path = std::string(folder) + "/err";
    const bool own_out = out_path.empty();
    if (own_out) out_path = std::string(folder) + "/out";
    std::vector<std::string> vars = no_display_environment();
    std::vector<char*> argv{const_cast<char*>(TWINKLE_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, TWINKLE_BINARY, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
        if (waited == 2000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "still running after 20 s";
            break;
        }
        usleep(10'000);
    }
    RUN r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), own_out ? read_whole(out_path) : "",
          read_whole(err_path)};
    if (own_out) unlink(out_path.c_str());
    unlink(err_path.c_str());
    rmdir(folder);
    return r;
}

// The version the manual page gives in its title line: .TH ... "twinkle 1.11".
std::string manual_version() {
    std::istringstream page(read_whole(TWINKLE_MANUAL));
    for (std::string line; std::getline(page, line);) {
        const std::size_t at = line.find("\"twinkle ");
        if (line.rfind(".TH ", 0) == 0 && at != std::string::npos)
            return line.substr(at + 9, line.find('"', at + 1) - at - 9);
    }
    return "";
}

TEST(CommandLine, HelpListsEveryOptionAndEndsWithoutADisplay) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"--terminal", "--help"}}) {
        const RUN r = run_twinkle(args);
        EXPECT_EQ(r.status, 0) << args.size();
        EXPECT_EQ(r.out.rfind("Usage: twinkle [--terminal]\n", 0), 0u) << r.out;
        for (const char* option : {"--terminal", "--help", "--version"})
            EXPECT_NE(r.out.find(std::string("\n  ") + option + " "), std::string::npos) << option;
        EXPECT_EQ(r.err, "");
    }
}

TEST(CommandLine, VersionIsTheManualPagesAloneOnItsLine) {
    const std::string version = manual_version();
    ASSERT_FALSE(version.empty());
    const RUN r = run_twinkle({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "twinkle " + version + "\n");
    EXPECT_EQ(r.err, "");
}

struct REFUSED_CASE {
    std::vector<std::string> args;
    const char* named;  // as the error line shows it
};

const REFUSED_CASE REFUSED_CASES[] = {
    {{"--bogus"}, "--bogus"},
    {{"-h"}, "-h"},
    {{"help"}, "help"},
    {{"--terminal=yes"}, "--terminal=yes"},
    {{"--"}, "--"},
    {{""}, ""},
    {{"--terminal", "--versions"}, "--versions"},
    {{"--bogus", "--help"}, "--bogus"},
    {{"two\nlines\x1b[2J"}, "two\\x0Alines\\x1B[2J"},
};

TEST(CommandLine, AnyOtherArgumentIsOneLineNamingItAndStatusTwo) {
    for (const REFUSED_CASE& c : REFUSED_CASES) {
        const RUN r = run_twinkle(c.args);
        EXPECT_EQ(r.status, 2) << c.named;
        EXPECT_EQ(r.out, "") << c.named;
        EXPECT_EQ(r.err, std::string("twinkle: unknown argument '") + c.named +
                             "' (twinkle --help lists the options)\n");
    }
}

// --terminal into a file or pipe: the line says what was asked and why it
// cannot be done, not that a display could not be opened.
TEST(CommandLine, TerminalAskedWithoutOneSaysWhy) {
    for (const std::string out : {"", "/dev/null"}) {
        const RUN r = run_twinkle({"--terminal"}, out);
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_EQ(r.err,
                  "twinkle: --terminal asks to draw in the terminal, which cannot be done: "
                  "standard output is not a terminal\n")
            << out;
    }
}

TEST(CommandLine, HelpOrVersionThatCannotBeWrittenIsAFailure) {
    for (const char* option : {"--help", "--version"}) {
        const RUN r = run_twinkle({option}, "/dev/full");
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.err, "twinkle: cannot write to standard output (No space left on device)\n") << option;
    }
}

}  // namespace
