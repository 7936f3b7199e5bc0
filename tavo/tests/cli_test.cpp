// The real program in a temporary folder: its screens, its command line,
// its data file beside itself, and every malformed data file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "default_ini.h"
#include "support.h"

using namespace tavo_test;

namespace {

const std::string USAGE =
    "Usage: tavo [/<src_cp> [/<dst_cp>]] <src_file> [<dst_file>]\n"
    "Help: tavo /?, tavo /h, tavo /help\n";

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

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(Screens, NoArgumentsShowsUsageUnderBanner) {
    Workspace ws(TEXTS);
    const RUN_RESULT r = ws({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, BANNER + USAGE);
}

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
    int checked = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find(" ...") != std::string::npos) {
            EXPECT_EQ(line.size(), 65u) << line;
            ++checked;
        }
    EXPECT_EQ(checked, 5);
}

TEST(CommandLine, FormsOutsideTheAcceptedOnesAreInvalidParameters) {
    Workspace ws(TEXTS);
    const std::vector<std::vector<std::string>> cases = {
        {"/hel"},          {"/helpme"},       {"-k"},
        {"/"},             {"-"},             {"/k", "/w"},
        {"a.txt", "b.txt", "c.txt"},          {"/k", "a.txt", "b.txt", "c.txt"},
        {"/k", "/w", "a.txt", "b.txt", "c.txt"},
        {"/abcdefghijklmnop", "a.txt"},  // 16 characters fit no identifier
        {"//"},            {"/tmp"},  // existing folders are options
    };
    for (const auto& args : cases) {
        EXPECT_EQ(ws(args), failed_run(BANNER, INVALID_PARAMETERS)) << args[0];
    }
}

// Each row: the arguments, then the start of what follows the banner.
struct ACCEPTED_CASE {
    std::vector<std::string> args;
    std::string shown;
};

TEST(CommandLine, AcceptedFormsNameFilesAsTypedAndCodepagesByOption) {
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
        EXPECT_EQ(r.out.substr(0, BANNER.size() + c.shown.size()), BANNER + c.shown) << c.args[0];
        EXPECT_TRUE(ends_with(r.out, "\nOK.\n")) << r.out;
    }
    EXPECT_TRUE(exists(ws.dir / "-w"));
}

TEST(CommandLine, ExistingFullPathsAreFilesNotOptions) {
    Workspace ws(TEXTS);
    const std::string a = ws.dir / "a.txt";
    const RUN_RESULT r = ws({a, ws.dir / "full.dos"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Source file:       " + a + " (Windows 1251 codepage)\n"), std::string::npos);
    EXPECT_EQ(read_file(ws.dir / "full.dos"), to_cp866("Привет"));
    const RUN_RESULT in_place = ws({"-w", a});
    EXPECT_EQ(in_place.status, 0) << in_place.out;
    EXPECT_EQ(read_file(a), to_cp866("Привет"));
    // A full path that names nothing is still read as an option.
    EXPECT_EQ(ws({ws.dir / "missing.txt"}), failed_run(BANNER, INVALID_PARAMETERS));
}

TEST(CommandLine, ArgumentsThatAreNotExaminedAreFilesEvenWithOptionCharacters) {
    Workspace ws(TEXTS);
    EXPECT_EQ(ws({"/k", "/w", "/nonexistent-x"}), failed_run(BANNER, OPEN_SOURCE));
}

TEST(CommandLine, OptionTextsReachSelectionWhole) {
    Workspace ws(TEXTS);
    // None of these is listed by the default data file; a folder's full
    // path is an option too.
    for (const char* option : {"/?", "//k", "/abcdefghijklmno", "//", "/tmp"}) {
        EXPECT_EQ(ws({option, "a.txt"}), failed_run(BANNER, WRONG_INI)) << option;
    }
}

TEST(DataFile, FirstRunCreatesTheDefaultFileBesideTheProgram) {
    Workspace ws(TEXTS);
    const std::string ini = ws.dir / "tavo.ini";
    ASSERT_FALSE(exists(ini));
    EXPECT_EQ(ws({}).status, 0);
    const std::string text = read_file(ini);
    EXPECT_EQ(text.size(), tavo::DEFAULT_INI_SIZE);
    EXPECT_EQ(text.substr(0, 24), "; TaVO v1.11 Data File\r\n");
    // A second run reads it as it is.
    const RUN_RESULT again = ws({"a.txt", "b.dos"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(read_file(ws.dir / "b.dos"), to_cp866("Привет"));
    EXPECT_EQ(read_file(ini), text);
}

TEST(DataFile, MalformedDefaultSectionOrEmptyFileFailsEvenTheHelpScreenAndIsKept) {
    for (const std::string bad : {"[default]\nSourceCodePage=w\nBogus=1\n", ""}) {
        Workspace ws(TEXTS);
        write_file(ws.dir / "tavo.ini", bad);
        for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"/?"}, {"a.txt"}}) {
            EXPECT_EQ(ws(args), failed_run(BANNER, WRONG_INI)) << bad;
        }
        EXPECT_EQ(read_file(ws.dir / "tavo.ini"), bad);
    }
}

TEST(DataFile, UnopenableDataFileIsNeverReplaced) {
    Workspace ws(TEXTS);
    // A folder, and a link that leads nowhere, stand where the file should be.
    std::filesystem::create_directory(ws.dir / "tavo.ini");
    EXPECT_EQ(ws({}), failed_run(BANNER, CREATE_INI));
    std::filesystem::remove(ws.dir / "tavo.ini");
    std::filesystem::create_symlink(ws.dir / "missing/tavo.ini", ws.dir / "tavo.ini");
    EXPECT_EQ(ws({}), failed_run(BANNER, CREATE_INI));
    EXPECT_TRUE(std::filesystem::is_symlink(ws.dir / "tavo.ini"));
    EXPECT_EQ(temporaries_in(ws.dir.path()), 0u);
}

TEST(DataFile, ALinkToADataFileThatIsGoneGetsTheDefaultFileAtItsTarget) {
    Workspace ws(TEXTS);
    std::filesystem::create_directory(ws.dir / "etc");
    std::filesystem::create_symlink("etc/tavo.ini", ws.dir / "tavo.ini");
    const RUN_RESULT r = ws({});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(std::filesystem::is_symlink(ws.dir / "tavo.ini"));
    EXPECT_EQ(read_file(ws.dir / "etc/tavo.ini").size(), tavo::DEFAULT_INI_SIZE);
}

// Each row: the name the program is installed under, and its data file.
TEST(DataFile, FileNameIsTheProgramNameLowerCasedWithIni) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"tavo", "tavo.ini"},
        {"Recode", "recode.ini"},
        {"TAVO.EXE", "tavo.ini"},
        {"tavo.bin", "tavo.bin.ini"},
    };
    for (const auto& [name, ini] : cases) {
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

// Every way a data file can break its format, in the part that is read.
struct INI_CASE {
    const char* what;
    std::string ini;
    bool ok;
};

namespace {
const std::string DEFAULT_SECTION = "[default]\nSourceCodePage=w\nDestinationCodePage=d\n";
const std::string W_SECTION = "[W]\nCodePageId=w\nLowerCaseInt=224\nUpperCaseInt=192\n";
const std::string D_SECTION = "[D]\nCodePageId=d\nLowerCaseInt=160\nUpperCaseInt=128\n";
}  // namespace

TEST(DataFile, EveryMalformedFileIsWrongAndWellFormedOnesRecode) {
    const std::string good = DEFAULT_SECTION + W_SECTION + D_SECTION;
    const std::vector<INI_CASE> cases = {
        {"well formed", good, true},
        {"CR LF line ends", "[default]\r\nSourceCodePage=w\r\nDestinationCodePage=d\r\n" + W_SECTION + D_SECTION, true},
        {"capital default", "[DEFAULT]" + good.substr(9), true},
        {"spaced keys, indented by spaces", "[default]\n  Source Code Page = W\nDestinationCodePage=d\n" + W_SECTION + D_SECTION, true},
        {"255 characters of comment", "; " + std::string(254, 'x') + "\n" + good, true},
        {"faults behind the selection go unread", good + "[broken\n", true},
        {"empty file", "", false},
        {"comments only", "; nothing\n\n", false},
        {"first section is not default", W_SECTION + DEFAULT_SECTION + D_SECTION, false},
        {"space inside the default brackets", "[ default]" + good.substr(9), false},
        {"256 characters of comment", "; " + std::string(255, 'x') + "\n" + good, false},
        {"header without ] within 32", "[" + std::string(32, 'n') + "]\n" + good, false},
        {"header cut by the end of the file", "[defau", false},
        {"key without = within 31", "[default]\nSourceCodePage" + std::string(18, 'x') + "=w\n", false},
        {"key cut by the end of the file", "[default]\nSourceCodePage", false},
        {"unknown key in default", "[default]\nSource=w\nDestinationCodePage=d\n" + W_SECTION, false},
        {"codepage key in default", "[default]\nCodePageId=w\n" + W_SECTION, false},
        {"default key in a codepage section", DEFAULT_SECTION + "[W]\nSourceCodePage=w\n", false},
        {"unknown key in a codepage section", DEFAULT_SECTION + "[W]\nLowerCase=1\n", false},
        {"key indented by a tab", "[default]\n\tSourceCodePage=w\nDestinationCodePage=d\n" + W_SECTION + D_SECTION, false},
        {"default value of 16 characters", "[default]\nSourceCodePage=" + std::string(16, 'w') + "\n", false},
        {"default value without a line end", "[default]\nSourceCodePage=w\nDestinationCodePage=d", false},
        {"list item of 16 characters", DEFAULT_SECTION + "[W]\nCodePageId=" + std::string(16, 'w') + "\n", false},
        {"Char letter of 8 bytes", DEFAULT_SECTION + "[W]\nCodePageId=w\nLowerCaseChar=abcdefgh\n", false},
        {"last list without a line end", DEFAULT_SECTION + "[W]\nCodePageId=w\nLowerCaseInt=224\nUpperCaseInt=192", false},
        {"end of file before the third list", DEFAULT_SECTION + "[W]\nCodePageId=w\nLowerCaseInt=224\n", false},
        {"section without its upper list", DEFAULT_SECTION + "[W]\nCodePageId=w\nLowerCaseInt=224\n" + D_SECTION, false},
        {"17 identifiers", DEFAULT_SECTION + "[W]\nCodePageId=w,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\nLowerCaseInt=224\nUpperCaseInt=192\n" + D_SECTION, false},
        {"a further key behind default", DEFAULT_SECTION + "SourceCodePage=w\n" + W_SECTION + D_SECTION, false},
        {"0x1A behind default", DEFAULT_SECTION + "\x1A" + W_SECTION + D_SECTION, false},
        {"no section lists the identifier", DEFAULT_SECTION + W_SECTION, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string tavo = install_tavo(dir);
        write_file(dir / "tavo.ini", c.ini);
        write_file(dir / "a.txt", "\xE0");
        const RUN_RESULT r = run(tavo, {"a.txt", "b.txt"}, dir.path());
        if (c.ok) {
            EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out;
            EXPECT_EQ(read_file(dir / "b.txt"), "\xA0") << c.what;
        } else {
            EXPECT_EQ(r, failed_run(BANNER, WRONG_INI)) << c.what;
            EXPECT_EQ(read_file(dir / "tavo.ini"), c.ini) << c.what;  // never replaced
        }
    }
}
