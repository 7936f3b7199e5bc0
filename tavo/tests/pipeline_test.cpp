// The real program among other programs and in a user's home: as a filter
// in a pipeline, with long options, with a data file of the user's own, and
// many runs writing to one log at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "cmd_params.h"
#include "support.h"

using namespace tavo_test;
namespace fs = std::filesystem;

namespace {

const std::string DEFAULT_LIST =
    "Translit ..................................... 0,t,trans,translit\n"
    "Dos,Os/2 866 ................. 1,d,dos,dos866,866,cp866,alt,o,os2\n"
    "Windows 1251 ................ 2,w,win,windows,win1251,1251,cp1251\n"
    "Unix Koi-8 ................................ 3,k,koi8,koi8r,u,unix\n";

const std::string BAR_FRAME = std::string(52, ' ') + "]\rRecoding progress: [";

// What a run shows above its marks.
std::string file_lines(const std::string& src, const std::string& dst) {
    return "Source file:       " + src + " (Windows 1251 codepage)\n" + "Destination file:  " + dst +
           " (Dos,Os/2 866 codepage)\n\n" + BAR_FRAME;
}

// Windows 1251 to DOS 866 byte by byte, as the default data file has it.
std::string to_866(std::string text) {
    for (char& ch : text) {
        const unsigned c = static_cast<unsigned char>(ch);
        if (c >= 0xC0 && c <= 0xEF) ch = static_cast<char>(c - 0x40);
        else if (c >= 0xF0) ch = static_cast<char>(c - 0x10);
        else if (c == 0xA8) ch = '\xF0';
        else if (c == 0xB8) ch = '\xF1';
    }
    return text;
}

// A workspace with a home of its own (none of the tester's settings reach
// the runs), its default data file written, and a short text.
struct PRIVATE_HOME : Workspace {
    std::vector<std::string> env = {"HOME=" + (dir / "home"), "XDG_CONFIG_HOME="};
    PRIVATE_HOME() : Workspace({{"a.txt", to_cp1251("Привет, Ёж\n")}}) {
        fs::create_directory(dir / "home");
        EXPECT_EQ(run(tavo, {}, dir.path(), env).status, 0);  // writes the default data file
    }
    RUN_RESULT operator()(const std::vector<std::string>& args) const { return run(tavo, args, dir.path(), env); }
    // Runs a bash script in the folder, "$T" naming the program.
    RUN_RESULT shell(const std::string& script) const {
        std::vector<std::string> vars = env;
        vars.push_back("T=" + tavo);
        return run("/bin/bash", {"-c", "set -o pipefail; " + script}, dir.path(), vars);
    }
};

}  // namespace

TEST(Filter, InAPipeStandardOutputCarriesHundredMegabytesOfTextAndNothingElse) {
    PRIVATE_HOME ws;
    std::string text(100u << 20, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    write_file(ws.dir / "big.txt", text);
    const RUN_RESULT r = ws.shell("cat big.txt | \"$T\" -w -d /dev/stdin /dev/stdout | cat");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == to_866(text)) << "standard output holds " << r.out.size() << " bytes";
    // A pipe has no size: no marks.
    EXPECT_EQ(r.err, BANNER + file_lines("/dev/stdin", "/dev/stdout") + "\nOK.\n");
}

// Each row: a script, and the destination name its file lines show.
TEST(Filter, EveryNameOfStandardOutputMakesTheRunAFilter) {
    PRIVATE_HOME ws;
    const std::string recoded = to_866(read_file(ws.dir / "a.txt"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"$T\" -w -d a.txt /dev/stdout", "/dev/stdout"},
        {"\"$T\" a.txt /dev/fd/1", "/dev/fd/1"},
        {"\"$T\" a.txt /dev/stdout | cat", "/dev/stdout"},
        {"\"$T\" a.txt out.txt >out.txt; cat out.txt", "out.txt"},
        {"ln -sf out.txt link.txt; \"$T\" a.txt link.txt >out.txt; cat out.txt", "link.txt"},
        // Appended to a log, which keeps what it held.
        {"echo -n log: >out.txt; \"$T\" a.txt /dev/stdout >>out.txt; cut -c 5- out.txt", "/dev/stdout"},
    };
    for (const auto& [script, shown] : cases) {
        const RUN_RESULT r = ws.shell(script);
        EXPECT_EQ(r.status, 0) << script;
        EXPECT_EQ(r.out, recoded) << script;
        // A file of 11 bytes gets a mark for each.
        EXPECT_EQ(r.err, BANNER + file_lines("a.txt", shown) + std::string(11, '.') + "\nOK.\n") << script;
    }
}

TEST(Filter, AnErrorOfAFilterLeavesStandardOutputEmpty) {
    PRIVATE_HOME ws;
    const RUN_RESULT r = ws.shell("\"$T\" missing.txt /dev/stdout | cat");
    EXPECT_EQ(
        r,
        (RUN_RESULT{1, "",
                    BANNER + error_lines("can't open source file", "missing.txt: No such file or directory")}));
}

// A reader that leaves early (head) ends the run as it ends any filter:
// by SIGPIPE, status 141 in the shell, with no error line; one that
// ignores SIGPIPE, as the caller set it, gets the status alone.
TEST(Filter, APipeClosedEarlyEndsTheRunQuietlyAsBySigpipe) {
    PRIVATE_HOME ws;
    write_file(ws.dir / "big.txt", std::string(8 << 20, '\xE0'));
    for (const std::string trap : {"", "trap '' PIPE; "}) {
        const RUN_RESULT r = ws.shell(
            trap + "\"$T\" big.txt /dev/stdout | head -c 100 | wc -c; echo \"status ${PIPESTATUS[0]}\"");
        EXPECT_EQ(r.out, "100\nstatus 141\n") << trap;
        EXPECT_TRUE(r.err.starts_with(BANNER + file_lines("big.txt", "/dev/stdout"))) << r.err;
        EXPECT_TRUE(r.err.ends_with("\n")) << r.err;  // the bar's line is ended
        EXPECT_EQ(r.err.find("Error:"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("OK."), std::string::npos) << r.err;
    }
    // A named pipe as the destination: nothing is left behind.
    ASSERT_EQ(mkfifo((ws.dir / "fifo").c_str(), 0600), 0);
    std::thread reader([&] {
        const int fd = open((ws.dir / "fifo").c_str(), O_RDONLY | O_CLOEXEC);
        char buf[1000];
        EXPECT_GT(read(fd, buf, sizeof buf), 0);
        close(fd);
    });
    const RUN_RESULT r = ws({"big.txt", "fifo"});
    reader.join();
    EXPECT_EQ(r.status, 128 + SIGPIPE);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with(BANNER + "Source file:       big.txt")) << r.out;
    EXPECT_EQ(r.out.find("OK."), std::string::npos) << r.out;
    EXPECT_EQ(temporaries_in(ws.dir.path()), 0u);
}

TEST(LongOptions, HelpVersionAndListEndWithStatusZero) {
    PRIVATE_HOME ws;
    const RUN_RESULT help = ws({"/?"});
    ASSERT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.ends_with("For more help see TAVO.TXT\n")) << help.out;
    EXPECT_EQ(ws({"--help"}).status, 0);
    EXPECT_NE(ws({"--help"}), help);
    EXPECT_EQ(ws({"--version"}), (RUN_RESULT{0, BANNER, ""}));
    EXPECT_EQ(ws({"--list"}), (RUN_RESULT{0, BANNER + "Data file: " + (ws.dir / "tavo.ini") + "\n\n" + DEFAULT_LIST, ""}));
}

// The help screen of --help, made from the data file it read: the usage
// first, every long option of the table on a line of its own in the
// table's order, the data file's [default] direction, its path and each of
// its codepages with their identifiers as the list has them, then where
// more help is; status 0, nothing on standard error.
void expect_long_help(const RUN_RESULT& r, const std::string& ini, const std::string& direction,
                      const std::string& list) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with(BANNER + "Usage: tavo ")) << r.out;
    std::size_t at = 0;
    for (const std::string_view word : tavo::LONG_WORDS()) {
        const std::size_t line = r.out.find("\n  " + std::string(word) + " ", at);
        EXPECT_NE(line, std::string::npos) << word << " after offset " << at << ":\n" << r.out;
        if (line != std::string::npos) at = line + 1;
    }
    EXPECT_NE(r.out.find("[default] decides: " + direction + ".\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nCodepages of " + ini + ":\n" + list + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("More: man tavo, TAVO.TXT.\n")) << r.out;
}

TEST(LongOptions, HelpIsMadeFromTheDataFileThatWasRead) {
    PRIVATE_HOME ws;
    const std::string ini = ws.dir / "tavo.ini";
    expect_long_help(ws({"--help"}), ini, "cp1251 to cp866", DEFAULT_LIST);
    // An added section, another default direction: the screen follows.
    std::string text = read_file(ini);
    text.replace(text.find("cp1251"), 6, "koi8r");
    write_file(ini,
               text + "[Mac Cyrillic]\r\nCodePageId=mac,x-mac\r\nLowerCaseInt=224\r\nUpperCaseInt=128\r\n");
    const std::string mac = "Mac Cyrillic " + std::string(42, '.') + " mac,x-mac\n";
    EXPECT_EQ(ws({"--quiet", "--help"}), (RUN_RESULT{0, "", ""}));
    const RUN_RESULT r = ws({"--help"});
    expect_long_help(r, ini, "koi8r to cp866", DEFAULT_LIST + mac);
    // The list's lines are the same.
    EXPECT_NE(ws({"--list"}).out.find(DEFAULT_LIST + mac), std::string::npos);
    // Every line fits a screen of 80 columns.
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    // A user's own data file is the one named, with its own codepages.
    ws.env = {"HOME=" + (ws.dir / "home"), "XDG_CONFIG_HOME=" + (ws.dir / "config")};
    fs::create_directories(ws.dir / "config/tavo");
    write_file(ws.dir / "config/tavo/tavo.ini",
               "[default]\r\nSourceCodePage=u\r\nDestinationCodePage=z\r\n"
               "[Users own]\r\nCodePageId=u\r\nLowerCaseInt=224\r\nUpperCaseInt=\r\n");
    expect_long_help(ws({"--help"}), ws.dir / "config/tavo/tavo.ini", "u to z",
                     "Users own ..................................................... u\n");
}

TEST(LongOptions, ListShowsAnAddedSectionInFileOrderAsTheReaderReadsIt) {
    PRIVATE_HOME ws;
    const std::string ini = ws.dir / "tavo.ini";
    write_file(ini, read_file(ini) +
                        "[Mac Cyrillic]\r\nCodePageId = mac, x-mac ,, MacCyr\r\n"
                        "LowerCaseInt=224\r\nUpperCaseInt=128\r\n"
                        "[A name that is longer than most]\r\n");
    // The broken last section is never read by a selection, nor by the list.
    EXPECT_EQ(ws({"--list"}).status, 1);
    write_file(ini, read_file(ini).substr(0, read_file(ini).rfind("[A name")) +
                        "[A long name, thirty-one chars.]\r\nCodePageId=" + std::string(15, 'l') + "," +
                        std::string(15, 'm') + "\r\n"
                        "LowerCaseInt=1\r\nUpperCaseInt=2\r\n; the end\r\n");
    const RUN_RESULT r = ws({"--list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, BANNER + "Data file: " + ini + "\n\n" + DEFAULT_LIST +
                         "Mac Cyrillic ................................... mac,x-mac,MacCyr\n"
                         "A long name, thirty-one chars. ... " + std::string(15, 'l') + "," +
                         std::string(15, 'm') + "\n");
    // The added identifier recodes.
    EXPECT_EQ(ws({"-mac", "-w", "a.txt", "b.txt"}).status, 0);
}

TEST(LongOptions, ListOfAMalformedFileIsWrongIniFile) {
    PRIVATE_HOME ws;
    write_file(ws.dir / "tavo.ini", read_file(ws.dir / "tavo.ini") + "[Broken]\r\nCodePageId=b\r\n");
    const std::string broken = ws.dir /
                               "tavo.ini:39: [Broken] ends without its LowerCaseChar or LowerCaseInt list";
    EXPECT_EQ(ws({"--list"}), failed_run(BANNER, WRONG_INI, broken));
    EXPECT_EQ(ws({"--help"}), failed_run(BANNER, WRONG_INI, broken));
    write_file(ws.dir / "tavo.ini", "[default]\nSourceCodePage=w\n");
    EXPECT_EQ(
        ws({"--version"}),
        failed_run(BANNER, WRONG_INI, ws.dir / "tavo.ini:2: [default] ends without its DestinationCodePage"));
}

// Each row: the arguments, and the cause below the error line.
TEST(LongOptions, FurtherArgumentsAndOtherSpellingsAreInvalidParameters) {
    PRIVATE_HOME ws;
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--help", "a.txt"}, "a.txt: --help takes no arguments"},
        {{"--version", "-w"}, "-w: --version takes no arguments"},
        {{"--list", "--list"}, "--list: --list takes no arguments"},
        {{"--quiet", "--help", "--"}, "--: --help takes no arguments"},
        {{"--HELP"}, "--HELP: a codepage option with no file to recode"},
        {{"--lis"}, "--lis: a codepage option with no file to recode"},
    };
    for (const auto& [args, cause] : cases) {
        EXPECT_EQ(ws(args), failed_run(BANNER, INVALID_PARAMETERS, cause)) << args[0];
    }
    // Behind "--" a long word is a file name; --quiet still holds.
    EXPECT_EQ(ws({"--quiet", "--", "--help"}),
              (RUN_RESULT{1, "", error_lines(OPEN_SOURCE, "--help: No such file or directory")}));
    // Only leading words are long options: here it is the destination's
    // codepage.
    EXPECT_EQ(ws({"-w", "--help", "a.txt"}),
              failed_run(BANNER, WRONG_INI, "-help: no such codepage in " + (ws.dir / "tavo.ini")));
}

// The long options combine in any order, up to "--"; each of the run's
// flags holds with the others.
TEST(LongOptions, CombineInAnyOrderUpToTheirEnd) {
    PRIVATE_HOME ws;
    const std::string text = read_file(ws.dir / "a.txt");
    const std::vector<std::vector<std::string>> quiet_each = {
        {"--quiet", "--each", "a.txt"}, {"--each", "--quiet", "a.txt"}, {"--each", "--quiet", "--", "a.txt"}};
    for (const auto& args : quiet_each) {
        write_file(ws.dir / "a.txt", text);
        EXPECT_EQ(ws(args), (RUN_RESULT{0, "", ""})) << args[0] << " " << args[1];
        EXPECT_EQ(read_file(ws.dir / "a.txt"), to_866(text)) << args[0] << " " << args[1];
    }
    EXPECT_EQ(ws({"--quiet", "--", "a.txt", "b.txt"}), (RUN_RESULT{0, "", ""}));
    EXPECT_EQ(ws({"--quiet", "--list"}), (RUN_RESULT{0, "", ""}));
    EXPECT_EQ(ws({"--quiet", "--detect", "a.txt"}).out, ws({"--detect", "a.txt"}).out);  // a report: nothing hidden
    EXPECT_EQ(ws({"--each", "--auto", "--quiet", "a.txt"}), (RUN_RESULT{0, "", ""}));
    EXPECT_EQ(read_file(ws.dir / "a.txt"), to_866(text));
    EXPECT_EQ(ws({"--"}).out, ws({}).out);  // nothing behind it: the usage screen
}

// The user's own data file: the default direction from a codepage "u"
// whose а is 0xE0 to a codepage "z" whose а is 0xA0.
const std::string USER_INI =
    "[default]\r\nSourceCodePage=u\r\nDestinationCodePage=z\r\n"
    "[Users own]\r\nCodePageId=u\r\nLowerCaseInt=224\r\nUpperCaseInt=\r\n"
    "[Users other]\r\nCodePageId=z\r\nLowerCaseInt=160\r\nUpperCaseInt=\r\n";

// Each row: the environment, and where in the workspace the user's data
// file goes for it.
TEST(UserDataFile, ReadInsteadOfTheFileBesideTheProgram) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"XDG_CONFIG_HOME=@/config"}, "config/tavo/tavo.ini"},
        {{"XDG_CONFIG_HOME="}, "home/.config/tavo/tavo.ini"},
        {{"XDG_CONFIG_HOME=relative"}, "home/.config/tavo/tavo.ini"},
    };
    for (const auto& [vars, where] : cases) {
        PRIVATE_HOME ws;
        ws.env = {"HOME=" + (ws.dir / "home")};
        for (const std::string& v : vars) {
            const std::size_t at = v.find('@');
            ws.env.push_back(at == std::string::npos ? v : v.substr(0, at) + ws.dir.path() + v.substr(at + 1));
        }
        const std::string user = ws.dir / where;
        fs::create_directories(fs::path(user).parent_path());
        write_file(user, USER_INI);
        write_file(ws.dir / "x.txt", "a\xE0");
        const RUN_RESULT r = ws({"x.txt", "y.txt"});
        EXPECT_EQ(r.status, 0) << where << r.err;
        EXPECT_EQ(read_file(ws.dir / "y.txt"), "a\xA0") << where;
        EXPECT_EQ(ws({"--list"}).out, BANNER + "Data file: " + user + "\n\n" +
                                          "Users own ..................................................... u\n"
                                          "Users other ................................................... z\n")
            << where;
    }
}

TEST(UserDataFile, NeverCreatedAndIgnoredWhenAbsentOrNoFile) {
    PRIVATE_HOME ws;
    ws.env = {"HOME=" + (ws.dir / "home"), "XDG_CONFIG_HOME=" + (ws.dir / "config")};
    const std::string beside = ws.dir / "tavo.ini";
    const std::string default_ini = read_file(beside);
    fs::remove(beside);
    // Absent: the file beside the program is created and read, as ever.
    EXPECT_EQ(ws({"--list"}).out, BANNER + "Data file: " + beside + "\n\n" + DEFAULT_LIST);
    EXPECT_EQ(read_file(beside), default_ini);
    EXPECT_FALSE(exists(ws.dir / "config"));
    // A folder of the name, or a link to nothing, is no data file.
    fs::create_directories(ws.dir / "config/tavo/tavo.ini");
    EXPECT_EQ(ws({"--list"}).out, BANNER + "Data file: " + beside + "\n\n" + DEFAULT_LIST);
    fs::remove(ws.dir / "config/tavo/tavo.ini");
    fs::create_symlink(ws.dir / "gone.ini", ws.dir / "config/tavo/tavo.ini");
    EXPECT_EQ(ws({"a.txt", "b.txt"}).status, 0);
    EXPECT_FALSE(exists(ws.dir / "gone.ini"));
    // A link to a file is the file.
    write_file(ws.dir / "gone.ini", USER_INI);
    EXPECT_EQ(ws({"--list"}).out.find("Data file: " + (ws.dir / "config/tavo/tavo.ini")), BANNER.size());
    // A malformed one is wrong and stays as it is.
    write_file(ws.dir / "gone.ini", "");
    EXPECT_EQ(ws({"a.txt", "b.txt"}),
              failed_run(BANNER, WRONG_INI,
                         ws.dir / "config/tavo/tavo.ini:1: the file ends where a section should begin"));
    EXPECT_EQ(read_file(ws.dir / "gone.ini"), "");
}

TEST(UserDataFile, NamedAfterTheProgramAsTheFileBesideIt) {
    PRIVATE_HOME ws;
    const std::string recode = install_tavo(ws.dir, "Recode");
    fs::create_directories(ws.dir / "home/.config/tavo");
    write_file(ws.dir / "home/.config/tavo/recode.ini", USER_INI);
    const RUN_RESULT r = run(recode, {"--list"}, ws.dir.path(), ws.env);
    EXPECT_EQ(r.out.find("Data file: " + (ws.dir / "home/.config/tavo/recode.ini")), BANNER.size()) << r.out;
    EXPECT_FALSE(exists(ws.dir / "recode.ini"));
}

// 200 runs at once append to one log, which is no terminal: every write
// of each ends a line (the bar's marks leave with their line), so the log
// reads as whole lines of the runs, in any order.
TEST(SideBySide, TwoHundredRunsSharingALogGiveOnlyWholeLines) {
    PRIVATE_HOME ws;
    constexpr int RUNS = 200;
    const std::string text(4096, '\xE0');
    for (int i = 0; i < RUNS; ++i) write_file(ws.dir / ("f" + std::to_string(i) + ".txt"), text);
    const RUN_RESULT r = ws.shell("for i in $(seq 0 " + std::to_string(RUNS - 1) +
                                  "); do \"$T\" f$i.txt f$i.dos & done; wait");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(r.out.ends_with("\n"));
    const std::string bar = BAR_FRAME + std::string(32, '.');
    std::map<std::string, int> lines;
    std::set<int> sources, destinations;
    std::istringstream log(r.out);
    for (std::string line; std::getline(log, line);) {
        const int n = line.size() > 20 && line[19] == 'f' ? std::atoi(line.c_str() + 20) : -1;
        const std::string name = "f" + std::to_string(n);
        if (line.starts_with("Source file:       f")) {
            EXPECT_EQ(line, "Source file:       " + name + ".txt (Windows 1251 codepage)");
            EXPECT_TRUE(sources.insert(n).second) << line;
        } else if (line.starts_with("Destination file:  f")) {
            EXPECT_EQ(line, "Destination file:  " + name + ".dos (Dos,Os/2 866 codepage)");
            EXPECT_TRUE(destinations.insert(n).second) << line;
        } else {
            ++lines[line];
        }
    }
    std::istringstream banner(BANNER);
    std::map<std::string, int> expected = {{bar, RUNS}, {"OK.", RUNS}};
    for (std::string line; std::getline(banner, line);) expected[line] += RUNS;
    expected[""] += RUNS;  // below the file lines
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(sources.size(), std::size_t{RUNS});
    EXPECT_EQ(destinations.size(), std::size_t{RUNS});
}
