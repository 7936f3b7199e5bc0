// The real program in a temporary folder: its screens, its command line,
// its data file beside itself, and every malformed data file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "default_ini.h"
#include "support.h"

using namespace tavo_test;

namespace {

// Compared byte for byte behind BANNER, so a changed space or line end in the program's usage text
// has to be changed here too.
const std::string USAGE =
    "Usage: tavo [/<src_cp> [/<dst_cp>]] <src_file> [<dst_file>]\n"
    "Help: tavo /?, tavo /h, tavo /help\n";

// The whole screen is compared as one string. Its five keyword lines, the ones with dot leaders,
// are also measured for width below, so a reworded line must gain or lose dots to stay at 65
// columns.
const std::string HELP =
    "Usage: tavo [/<src_cp> [/<dst_cp>]] <src_file> [<dst_file>]\n"
    "\n"
    "Examples: tavo -k -w koi_text.txt win_text.txt\n"
    "          tavo win_html.htm\n"
    "\n"
    "Standart keywords:\n"
    "Translit ..................................... 0,T,TRANS,TRANSLIT\n"
    "Dos 866 codepage ............. 1,D,DOS,DOS866,866,CP866,ALT,O,OS2\n"
    "Windows 1251 codepage ....... 2,W,WIN,WINDOWS,WIN1251,1251,CP1251\n"
    "Unix Koi8 codepage ........................ 3,K,KOI8,KOI8R,U,UNIX\n"
    "This Help Screen ....................................... ?,H,HELP\n"
    "\n"
    "For more help see TAVO.TXT\n";

// Two small texts under names that differ in case only, and an empty file.
const FILES TEXTS = {{"a.txt", to_cp1251("Привет")}, {"A.TXT", to_cp1251("Ёж")}, {"B.TXT", ""}};

// The length is tested first because s.size() - tail.size() is unsigned: with a tail longer than s
// it would wrap to a huge position, and compare would throw instead of giving false.
bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// A run without arguments counts as a success, status 0, and prints nothing beyond the banner and
// the usage text.
TEST(Screens, NoArgumentsShowsUsageUnderBanner) {
    Workspace ws(TEXTS);
    const RUN_RESULT r = ws({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, BANNER + USAGE);
}

// Both prefixes and mixed case must lead to the same screen. The runs share one workspace, so the
// data file that the first one creates is the one the later ones read.
TEST(Screens, EveryHelpWordShowsHelpUnderBanner) {
    Workspace ws(TEXTS);
    for (const char* word : {"/?", "-?", "/h", "-H", "/HELP", "-help", "/Help"}) {
        const RUN_RESULT r = ws({word});
        EXPECT_EQ(r.status, 0) << word;
        EXPECT_EQ(r.out, BANNER + HELP) << word;
    }
}

TEST(Screens, HelpLinesOfKeywordsAreAllSixtyFiveColumns) {
    Workspace ws;
    const RUN_RESULT r = ws({"/?"});
    ASSERT_EQ(r.status, 0);
    std::istringstream lines(r.out);
    // Counts the lines measured. Without it the loop would pass on a screen where no line has a
    // dot leader, having compared nothing.
    int checked = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find(" ...") != std::string::npos) {
            EXPECT_EQ(line.size(), 65u) << line;
            ++checked;
        }
    // One line for each of the four codepages and one for the help words; a keyword line added to
    // the screen has to be counted here.
    EXPECT_EQ(checked, 5);
}

// Each row: the arguments, and the cause below the error line.
TEST(CommandLine, FormsOutsideTheAcceptedOnesAreInvalidParameters) {
    // b.txt and c.txt are not in this workspace, yet the rows that name them expect the complaint
    // about surplus names: the arguments are judged before a file is opened.
    Workspace ws(TEXTS);
    // Appended to the option as it was typed, prefix included. The rows "/hel" and "/helpme" show
    // that a help word counts only when whole: one letter less or two more make it a codepage
    // option.
    const std::string ALONE = ": a codepage option with no file to recode";
    const std::string SURPLUS =
        "c.txt: more than two file names; for many, use --each";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"/hel"}, "/hel" + ALONE},
        {{"/helpme"}, "/helpme" + ALONE},
        {{"-k"}, "-k" + ALONE},
        {{"/"}, "/" + ALONE},
        {{"-"}, "-" + ALONE},
        {{"/k", "/w"}, "/w: two codepage options with no file to recode"},
        {{"a.txt", "b.txt", "c.txt"}, SURPLUS},
        {{"/k", "a.txt", "b.txt", "c.txt"}, SURPLUS},
        {{"/k", "/w", "a.txt", "b.txt", "c.txt"}, SURPLUS},
        // 16 characters fit no identifier; one that begins with "/" could
        // have been a full path.
        {{"-abcdefghijklmnop", "a.txt"},
         "-abcdefghijklmnop: too long for a codepage option, of 15 characters at most"},
        {{"/abcdefghijklmnop", "a.txt"}, "/abcdefghijklmnop: no such file, and too long for a codepage option"},
        {{"//"}, "//" + ALONE},
        {{"/tmp"}, "/tmp" + ALONE},  // existing folders are options
    };
    // failed_run builds the complete expected result, so status and output are checked together.
    // The failure message prints args[0], which means that a row may not have an empty argument
    // list.
    for (const auto& [args, cause] : cases) {
        EXPECT_EQ(ws(args), failed_run(BANNER, INVALID_PARAMETERS, cause)) << args[0];
    }
}

// Each row: the arguments, then the start of what follows the banner.
struct ACCEPTED_CASE {
    // Needs at least one element, since args[0] labels the row in the failure messages.
    std::vector<std::string> args;
    // Just the beginning of the text behind the banner: the two lines that name the files and
    // their codepages. What the run prints between them and the closing OK is left open.
    std::string shown;
};

// With no option the codepages are the defaults, 1251 to 866; one option replaces the source, as
// "-K" turns it into Koi-8, and a second one replaces the destination, as in "-k -w". Names must
// come back in the case they were typed in.
TEST(CommandLine, AcceptedFormsNameFilesAsTypedAndCodepagesByOption) {
    // The rows run in order on the same files, and some recode a.txt or A.TXT in place, so later
    // rows read bytes that earlier ones changed. That does no harm here because the names and
    // codepages are compared, not the recoded text.
    Workspace ws(TEXTS);
    const std::vector<ACCEPTED_CASE> cases = {
        {{"a.txt"},
         "Source file:       a.txt (Windows 1251 codepage)\n"
         "Destination file:  a.txt (Dos,Os/2 866 codepage)\n"},
        {{"-K", "A.TXT"},
         "Source file:       A.TXT (Unix Koi-8 codepage)\n"
         "Destination file:  A.TXT (Dos,Os/2 866 codepage)\n"},
        {{"A.TXT", "B.TXT"},
         "Source file:       A.TXT (Windows 1251 codepage)\n"
         "Destination file:  B.TXT (Dos,Os/2 866 codepage)\n"},
        {{"/w", "a.txt", "c.txt"},
         "Source file:       a.txt (Windows 1251 codepage)\n"
         "Destination file:  c.txt (Dos,Os/2 866 codepage)\n"},
        {{"-k", "-w", "A.TXT", "B.TXT"},
         "Source file:       A.TXT (Unix Koi-8 codepage)\n"
         "Destination file:  B.TXT (Windows 1251 codepage)\n"},
        {{"-W", "/D", "a.txt"},
         "Source file:       a.txt (Windows 1251 codepage)\n"
         "Destination file:  a.txt (Dos,Os/2 866 codepage)\n"},
        {{"a.txt", "-w"},  // behind a file argument nothing is an option
         "Source file:       a.txt (Windows 1251 codepage)\n"
         "Destination file:  -w (Dos,Os/2 866 codepage)\n"},
        {{"/", "a.txt", "e.txt"},  // the empty identifier matches the first short list
         "Source file:       a.txt (Translit codepage)\n"
         "Destination file:  e.txt (Dos,Os/2 866 codepage)\n"},
    };
    for (const auto& c : cases) {
        const RUN_RESULT r = ws(c.args);
        EXPECT_EQ(r.status, 0) << c.args[0];
        // substr cuts the output to the length of the expected beginning. Output shorter than that
        // is returned as it is and fails the comparison rather than throwing, as position 0 is
        // valid even in an empty string.
        EXPECT_EQ(r.out.substr(0, BANNER.size() + c.shown.size()), BANNER + c.shown) << c.args[0];
        EXPECT_TRUE(ends_with(r.out, "\nOK.\n")) << r.out;
    }
    // The row with "a.txt" and "-w" must have left a file of that name, which proves that the
    // second argument was taken as the destination and not merely shown as one.
    EXPECT_TRUE(exists(ws.dir / "-w"));
}

TEST(CommandLine, ExistingFullPathsAreFilesNotOptions) {
    // A full path here begins with "/", as an option does; whether a file of that name exists
    // decides between the two readings.
    Workspace ws(TEXTS);
    const std::string a = ws.dir / "a.txt";
    // Writes to a second file, so a.txt still holds its 1251 text for the run in place that
    // follows. Swapping the two runs would recode text that is already in 866.
    const RUN_RESULT r = ws({a, ws.dir / "full.dos"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Source file:       " + a + " (Windows 1251 codepage)\n"), std::string::npos);
    EXPECT_EQ(read_file(ws.dir / "full.dos"), to_cp866("Привет"));
    // The same full path behind an option: "-w" names the source codepage, and a.txt itself is
    // then replaced by its 866 form.
    const RUN_RESULT in_place = ws({"-w", a});
    EXPECT_EQ(in_place.status, 0) << in_place.out;
    EXPECT_EQ(read_file(a), to_cp866("Привет"));
    // A full path that names nothing is still read as an option.
    EXPECT_EQ(ws({ws.dir / "missing.txt"}),
              failed_run(BANNER, INVALID_PARAMETERS,
                         ws.dir / "missing.txt: no such file, and too long for a codepage option"));
}

// Two codepage options are the most a command line has, so the third argument is a file whatever
// it begins with. "nonexistent-x" has 13 characters and would fit an identifier, so its length is
// not what makes it a file.
TEST(CommandLine, ArgumentsThatAreNotExaminedAreFilesEvenWithOptionCharacters) {
    Workspace ws(TEXTS);
    // The error is that of opening the source, not of invalid parameters, and the name keeps its
    // slash, which an identifier would have lost.
    EXPECT_EQ(ws({"/k", "/w", "/nonexistent-x"}),
              failed_run(BANNER, OPEN_SOURCE, "/nonexistent-x: No such file or directory"));
}

// With a file behind it even "/?" is a codepage identifier and not a request for help. The longest
// option here has 15 characters behind its slash, the most an identifier may have.
TEST(CommandLine, OptionTextsReachSelectionWhole) {
    Workspace ws(TEXTS);
    // None of these is listed by the default data file; a folder's full
    // path is an option too.
    for (const std::string option : {"/?", "//k", "/abcdefghijklmno", "//", "/tmp"}) {
        // Just the first character is the prefix: "//k" asks for the identifier "/k", and "//" for
        // "/". The cause must show what remains unchanged.
        const std::string cause = option.substr(1) + ": no such codepage in " + (ws.dir / "tavo.ini");
        EXPECT_EQ(ws({option, "a.txt"}), failed_run(BANNER, WRONG_INI, cause)) << option;
    }
}

// The first run has no arguments and still creates the file, so creation does not depend on there
// being something to recode.
TEST(DataFile, FirstRunCreatesTheDefaultFileBesideTheProgram) {
    Workspace ws(TEXTS);
    const std::string ini = ws.dir / "tavo.ini";
    // Checked before the first run; if the workspace came with a data file, the checks below would
    // say nothing about its creation.
    ASSERT_FALSE(exists(ini));
    EXPECT_EQ(ws({}).status, 0);
    const std::string text = read_file(ini);
    EXPECT_EQ(text.size(), tavo::DEFAULT_INI_SIZE);
    // The first line is 22 characters and CR LF, 24 bytes in all, so this also shows that the file
    // is written with CR LF line ends on a system whose own are LF.
    EXPECT_EQ(text.substr(0, 24), "; TaVO v1.11 Data File\r\n");
    // A second run reads it as it is.
    const RUN_RESULT again = ws({"a.txt", "b.dos"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(read_file(ws.dir / "b.dos"), to_cp866("Привет"));
    // The second run must leave the file byte for byte as the first one wrote it.
    EXPECT_EQ(read_file(ini), text);
}

// The data file is read before the command is carried out, so a fault in [default] stops the usage
// and help screens as well. An empty file is a malformed one, not a missing one: it is reported
// and not filled with the default text.
TEST(DataFile, MalformedDefaultSectionOrEmptyFileFailsEvenTheHelpScreenAndIsKept) {
    // The causes start at the colon behind the data file's path. "Bogus" stands on the third line
    // and is reported in lower case, the form in which keys are compared.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[default]\nSourceCodePage=w\nBogus=1\n", ":3: no such key in [default]: bogus"},
        {"", ":1: the file ends where a section should begin"},
    };
    for (const auto& [bad, cause] : cases) {
        Workspace ws(TEXTS);
        write_file(ws.dir / "tavo.ini", bad);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{}, {"/?"}, {"--help"}, {"a.txt"}}) {
            EXPECT_EQ(ws(args), failed_run(BANNER, WRONG_INI, (ws.dir / "tavo.ini") + cause)) << bad;
        }
        // Read after all four runs, so none of them may have repaired or replaced the user's file.
        EXPECT_EQ(read_file(ws.dir / "tavo.ini"), bad);
    }
}

TEST(DataFile, UnopenableDataFileIsNeverReplaced) {
    Workspace ws(TEXTS);
    // A folder stands where the file should be.
    std::filesystem::create_directory(ws.dir / "tavo.ini");
    // ws.dir / joins the folder and the whole string, so the file name and the reason behind it
    // are given in one literal.
    EXPECT_EQ(ws({}), failed_run(BANNER, CREATE_INI, ws.dir / "tavo.ini: Is a directory"));
    // An attempt to create the data file that fails must not leave its temporary file in the
    // folder.
    EXPECT_EQ(temporaries_in(ws.dir.path()), 0u);
}

// The data file a link whose target is gone, as a package leaves it when its
// configuration file is deleted: nothing is created, at the target or
// anywhere, whatever the command; the cause names both and the way back. A
// user's own data file still serves.
TEST(DataFile, ALinkToADataFileThatIsGoneCreatesNothing) {
    Workspace ws(TEXTS);
    std::filesystem::create_directory(ws.dir / "etc");
    // Two kinds of lost target: a relative one whose folder exists, where a file could be created
    // through the link, and a full path whose folder is missing too. The cause must show the
    // target as the link stores it.
    for (const std::string& target : {std::string("etc/tavo.ini"), ws.dir / "missing/tavo.ini"}) {
        // Removes the link of the previous pass, not what it points to; create_symlink fails when
        // the name is taken. In the first pass there is nothing to remove, which is no error.
        std::filesystem::remove(ws.dir / "tavo.ini");
        std::filesystem::create_symlink(target, ws.dir / "tavo.ini");
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{}, {"--list"}, {"--help"}, {"-w", "-d", "a.txt", "b.txt"}}) {
            EXPECT_EQ(ws(args), failed_run(BANNER, CREATE_INI,
                                           (ws.dir / "tavo.ini") + ": a link to " + target +
                                               ", which is missing; reinstalling the package brings it back"))
                << target << " " << args.size();
        }
        // The folder of the relative target is where a file created through the link would appear.
        EXPECT_TRUE(std::filesystem::is_empty(ws.dir / "etc")) << target;
        EXPECT_FALSE(std::filesystem::exists(ws.dir / "missing")) << target;
        EXPECT_FALSE(std::filesystem::exists(ws.dir / "b.txt")) << target;
        EXPECT_EQ(temporaries_in(ws.dir.path()), 0u) << target;

        std::filesystem::create_directories(ws.dir / "config/tavo");
        // The folder must exist before this write, and the text is the complete default file, so
        // that -w and -d are found in it.
        write_file(ws.dir / "config/tavo/tavo.ini", tavo::DEFAULT_INI_TEXT());
        // The broken link is still in place during this run. Only the added environment differs
        // from the last of the failing runs, so its success comes from the user's data file.
        const RUN_RESULT own = run(ws.tavo, {"-w", "-d", "a.txt", "b.txt"}, ws.dir.path(),
                                   {"XDG_CONFIG_HOME=" + (ws.dir / "config")});
        EXPECT_EQ(own.status, 0) << target << "\n" << own.out << own.err;
        EXPECT_EQ(read_file(ws.dir / "b.txt"), to_cp866("Привет")) << target;
        // The next pass needs a workspace without the user's data file, which would let its runs
        // succeed, and without b.txt, which it expects to be absent.
        std::filesystem::remove_all(ws.dir / "config");
        std::filesystem::remove(ws.dir / "b.txt");
    }
}

// Each row: the name the program is installed under, and its data file.
TEST(DataFile, FileNameIsTheProgramNameLowerCasedWithIni) {
    // A trailing ".EXE" is replaced by ".ini", whereas another extension is kept and ".ini" added
    // behind it: "tavo.bin" gives "tavo.bin.ini".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"tavo", "tavo.ini"},
        {"Recode", "recode.ini"},
        {"TAVO.EXE", "tavo.ini"},
        {"tavo.bin", "tavo.bin.ini"},
    };
    for (const auto& [name, ini] : cases) {
        // A new folder for each name: "tavo" and "TAVO.EXE" share the data file name tavo.ini, so
        // in a common folder the file from the first would satisfy the check for the other.
        TempDir dir;
        const std::string program = install_tavo(dir, name);
        EXPECT_EQ(run(program, {}, dir.path()).status, 0) << name;
        EXPECT_EQ(read_file(dir / ini).size(), tavo::DEFAULT_INI_SIZE) << name;
    }
}

TEST(DataFile, FoundBesideTheRealProgramWhenStartedThroughALinkOrPath) {
    TempDir real, elsewhere;
    const std::string program = install_tavo(real);
    std::filesystem::create_symlink(program, elsewhere / "t");
    EXPECT_EQ(run(elsewhere / "t", {}, elsewhere.path()).status, 0);
    EXPECT_TRUE(exists(real / "tavo.ini"));
    EXPECT_FALSE(exists(elsewhere / "t.ini"));
}

// Each row: the arguments, a file refused to the run as another user's
// file is (empty: none), a data file of its own (empty: the default one),
// the error and the cause below it, in which @ stands for the workspace.
struct CAUSE_CASE {
    // Labels the row in the failure messages, as several rows have the same arguments.
    const char* what;
    std::vector<std::string> args;
    // Name within the workspace of the file that is made inaccessible after the data file has been
    // read once.
    std::string refused;
    std::string ini;
    std::string reason, cause;
};

TEST(ErrorCauses, TheLineBelowTheErrorNamesTheFileOrIdentifierAndWhy) {
    const std::string broken =
        "[default]\nSourceCodePage=w\nDestinationCodePage=d\n"
        "[W]\nCodePageId=w\nLowerCaseChar=abcdefgh\nUpperCaseInt=192\n";
    const std::vector<CAUSE_CASE> cases = {
        {"missing source",
         {"missing.txt", "b.txt"},
         "",
         "",
         "can't open source file",
         "missing.txt: No such file or directory"},
        {"unreadable source",
         {"locked.txt", "b.txt"},
         "locked.txt",
         "",
         "can't open source file",
         "locked.txt: Permission denied"},
        {"a folder as the source",
         {"folder", "b.txt"},
         "",
         "",
         "can't open source file",
         "folder: Is a directory"},
        {"a folder in place", {"folder"}, "", "", "can't open source file", "folder: Is a directory"},
        {"a folder as the destination",
         {"a.txt", "folder"},
         "",
         "",
         "can't open destination file",
         "folder: Is a directory"},
        {"a destination in a missing folder",
         {"a.txt", "nowhere/b.txt"},
         "",
         "",
         "can't open destination file",
         "nowhere/b.txt: No such file or directory"},
        {"an unwritable destination",
         {"a.txt", "locked.txt"},
         "locked.txt",
         "",
         "can't open destination file",
         "locked.txt: Permission denied"},
        {"unknown identifier",
         {"-koi8u", "-w", "a.txt", "b.txt"},
         "",
         "",
         "wrong .ini file",
         "koi8u: no such codepage in @/tavo.ini"},
        {"a name the complete data file has",
         {"-w", "-UTF-8", "a.txt", "b.txt"},
         "",
         "",
         "wrong .ini file",
         "utf-8: no such codepage in @/tavo.ini"},
        {"a mistyped full path",
         {"@/a.text"},
         "",
         "",
         "invalid parameters",
         "@/a.text: no such file, and too long for a codepage option"},
        {"malformed data file",
         {"a.txt", "b.txt"},
         "",
         broken,
         "wrong .ini file",
         "@/tavo.ini:6: an entry longer than 7 bytes"},
        {"an unreadable data file",
         {"a.txt", "b.txt"},
         "tavo.ini",
         broken,
         "can't create .ini file",
         "@/tavo.ini: Permission denied"},
    };
    const auto in_workspace = [](std::string text, const std::string& dir) {
        // Searches from the start again after each replacement until no @ is left, so dir itself
        // must not contain one.
        for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir);
        return text;
    };
    for (const auto& c : cases) {
        // Each case gets its own workspace, since permissions taken away or a data file written
        // for one row would change the outcome of the next.
        Workspace ws({{"a.txt", to_cp1251("Ёж")}, {"locked.txt", "mine"}});
        std::filesystem::create_directory(ws / "folder");
        // With an empty ini nothing is written, and the help run below creates the default data
        // file instead.
        if (!c.ini.empty()) write_file(ws / "tavo.ini", c.ini);
        ASSERT_EQ(ws({"-?"}).status, 0);  // the data file is there before any refusal
        std::vector<std::string> args, env;
        // Full paths are known only once the workspace exists, so the rows write @ for its folder
        // and it is filled in here, as it is for the expected cause.
        for (const auto& a : c.args) args.push_back(in_workspace(a, ws.dir.path()));
        if (!c.refused.empty()) {
            // Comes after the help run, which has to read tavo.ini, and that file is itself the
            // refused one in a row. Mode 0 is enough for an ordinary user, for whom env stays
            // empty.
            chmod((ws / c.refused).c_str(), 0);
            // Root may open any file: the fault library refuses it instead.
            // A sanitized program wants its runtime first, before the library.
            const char* asan = std::getenv("ASAN_OPTIONS");
            // Options already set for the sanitizer are kept and the new one is appended behind a
            // colon, so that it alone switches off the check of the library order; an unset
            // variable counts as empty.
            if (geteuid() == 0)
                env = {"LD_PRELOAD=" TAVO_FAULT_SHIM,
                       "FAULT_CALL=open",
                       "FAULT_PATH=" + c.refused,
                       "FAULT_AT=1",
                       "FAULT_TIMES=0",
                       "FAULT_ERRNO=EACCES",
                       "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"};
        }
        const RUN_RESULT r = run(ws.tavo, args, ws.dir.path(), env);
        EXPECT_EQ(r, failed_run(BANNER, c.reason, in_workspace(c.cause, ws.dir.path()))) << c.what;
        // Whatever the cause, the source must be as it was and no destination may have been
        // started.
        EXPECT_EQ(read_file(ws / "a.txt"), to_cp1251("Ёж")) << c.what;
        EXPECT_FALSE(exists(ws / "b.txt")) << c.what;
    }
}

// Every way a data file can break its format, in the part that is read:
// the cause names the line and what is wrong there.
struct INI_CASE {
    const char* what;
    std::string ini;
    // Starts with the colon and the line number, as it is appended directly to the path.
    std::string cause;  // behind the data file's path; empty: the file is well formed
};

namespace {
const std::string DEFAULT_SECTION = "[default]\nSourceCodePage=w\nDestinationCodePage=d\n";
// One letter per list is enough to recode the single test byte: 224 is 0xE0, the byte written to
// a.txt.
const std::string W_SECTION = "[W]\nCodePageId=w\nLowerCaseInt=224\nUpperCaseInt=192\n";
// 160 is 0xA0. It holds the same place in its list as 224 does in the W list, so a recoded 0xE0
// must come out as 0xA0.
const std::string D_SECTION = "[D]\nCodePageId=d\nLowerCaseInt=160\nUpperCaseInt=128\n";
}  // namespace

TEST(DataFile, EveryMalformedFileIsWrongAndWellFormedOnesRecode) {
    // Also the base of the varied rows: good.substr(9) drops the 9 characters of "[default]", so
    // that another header can be put before the unchanged rest.
    const std::string good = DEFAULT_SECTION + W_SECTION + D_SECTION;
    // Many rows sit one step beyond a limit: 32 characters in a section name, 16 in a value, 8
    // bytes in a letter. In the 17 identifiers row the list is full after 16, so "17", the line
    // end and the next key are read together as one key; characters such as the line end or a tab
    // are shown as "?" in the cause.
    const std::vector<INI_CASE> cases = {
        {"well formed", good, ""},
        {"CR LF line ends",
         "[default]\r\nSourceCodePage=w\r\nDestinationCodePage=d\r\n" + W_SECTION + D_SECTION, ""},
        {"capital default", "[DEFAULT]" + good.substr(9), ""},
        {"spaced keys, indented by spaces",
         "[default]\n  Source Code Page = W\nDestinationCodePage=d\n" + W_SECTION + D_SECTION, ""},
        {"255 characters of comment", "; " + std::string(254, 'x') + "\n" + good, ""},
        {"faults behind the selection go unread", good + "[broken\n", ""},
        {"empty file", "", ":1: the file ends where a section should begin"},
        {"comments only", "; nothing\n\n", ":2: the file ends where a section should begin"},
        {"first section is not default", W_SECTION + DEFAULT_SECTION + D_SECTION,
         ":1: the first section is [W], not [default]"},
        {"space inside the default brackets", "[ default]" + good.substr(9),
         ":1: the first section is [ default], not [default]"},
        {"256 characters of comment", "; " + std::string(255, 'x') + "\n" + good,
         ":1: a section header expected, which begins with \"[\""},
        {"header without ] within 32", "[" + std::string(32, 'n') + "]\n" + good,
         ":1: a section name longer than 31 characters"},
        {"header cut by the end of the file", "[defau", ":1: the file ends inside a section header"},
        {"key without = within 31", "[default]\nSourceCodePage" + std::string(18, 'x') + "=w\n",
         ":2: a key longer than 31 characters"},
        {"key cut by the end of the file", "[default]\nSourceCodePage", ":2: the file ends inside a key"},
        {"unknown key in default", "[default]\nSource=w\nDestinationCodePage=d\n" + W_SECTION,
         ":2: no such key in [default]: source"},
        {"codepage key in default", "[default]\nCodePageId=w\n" + W_SECTION,
         ":2: no such key in [default]: codepageid"},
        {"default section cut by a header", "[default]\nSourceCodePage=w\n" + W_SECTION,
         ":2: [default] ends without its DestinationCodePage"},
        {"default key in a codepage section", DEFAULT_SECTION + "[W]\nSourceCodePage=w\n",
         ":5: no such key in a codepage section: sourcecodepage"},
        {"unknown key in a codepage section", DEFAULT_SECTION + "[W]\nLowerCase=1\n",
         ":5: no such key in a codepage section: lowercase"},
        {"key indented by a tab",
         "[default]\n\tSourceCodePage=w\nDestinationCodePage=d\n" + W_SECTION + D_SECTION,
         ":2: no such key in [default]: ?sourcecodepage"},
        {"default value of 16 characters", "[default]\nSourceCodePage=" + std::string(16, 'w') + "\n",
         ":2: a value longer than 15 characters"},
        {"default value without a line end", "[default]\nSourceCodePage=w\nDestinationCodePage=d",
         ":3: the file ends inside a value"},
        {"list item of 16 characters", DEFAULT_SECTION + "[W]\nCodePageId=" + std::string(16, 'w') + "\n",
         ":5: a list item longer than 15 characters"},
        {"Char letter of 8 bytes", DEFAULT_SECTION + "[W]\nCodePageId=w\nLowerCaseChar=abcdefgh\n",
         ":6: an entry longer than 7 bytes"},
        {"last list without a line end",
         DEFAULT_SECTION + "[W]\nCodePageId=w\nLowerCaseInt=224\nUpperCaseInt=192",
         ":7: the file ends inside a list"},
        {"end of file before the third list", DEFAULT_SECTION + "[W]\nCodePageId=w\nLowerCaseInt=224\n",
         ":6: [W] ends without its UpperCaseChar or UpperCaseInt list"},
        {"section without its upper list",
         DEFAULT_SECTION + "[W]\nCodePageId=w\nLowerCaseInt=224\n" + D_SECTION,
         ":6: [W] ends without its UpperCaseChar or UpperCaseInt list"},
        {"17 identifiers",
         DEFAULT_SECTION +
             "[W]\nCodePageId=w,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\nLowerCaseInt=224\nUpperCaseInt=192\n" +
             D_SECTION,
         ":6: no such key in a codepage section: 17?lowercaseint"},
        {"a further key behind default", DEFAULT_SECTION + "SourceCodePage=w\n" + W_SECTION + D_SECTION,
         ":4: a section header expected, which begins with \"[\""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string tavo = install_tavo(dir);
        write_file(dir / "tavo.ini", c.ini);
        // The string is one byte, 0xE0, which the codepages above list as their lower case letter.
        write_file(dir / "a.txt", "\xE0");
        const RUN_RESULT r = run(tavo, {"a.txt", "b.txt"}, dir.path());
        if (c.cause.empty()) {
            EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out;
            // Without options the run goes from w to d, as [default] says, and this single byte
            // shows that both sections were found and their lists matched by position.
            EXPECT_EQ(read_file(dir / "b.txt"), "\xA0") << c.what;
        } else {
            // Compares the whole result, so a malformed file may not produce any output beyond the
            // banner and the error with its cause.
            EXPECT_EQ(r, failed_run(BANNER, WRONG_INI, (dir / "tavo.ini") + c.cause)) << c.what;
            EXPECT_EQ(read_file(dir / "tavo.ini"), c.ini) << c.what;  // never replaced
        }
    }
}

// Each row: the data file behind the [default] section, and the cause of
// the error line: the identifier the command line asks for and the data
// file it is missing from.
TEST(DataFile, AnIdentifierNoSectionListsIsNamedWithTheDataFile) {
    // The arguments name no codepage, so w and d come from the [default] section put before each
    // row. The file is well formed as far as it is read; what fails is the search for an
    // identifier, and the cause therefore has no line number.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {W_SECTION, "d"},                       // the destination, as the source is found
        {"\x1A" + W_SECTION + D_SECTION, "w"},  // the text ends at 0x1A
        {"", "w"},                              // the source first, when neither is found
    };
    for (const auto& [sections, missing] : cases) {
        TempDir dir;
        const std::string tavo = install_tavo(dir);
        write_file(dir / "tavo.ini", DEFAULT_SECTION + sections);
        write_file(dir / "a.txt", "\xE0");
        EXPECT_EQ(
            run(tavo, {"a.txt", "b.txt"}, dir.path()),
            failed_run(BANNER, "wrong .ini file", missing + ": no such codepage in " + (dir / "tavo.ini")))
            << missing;
    }
}
