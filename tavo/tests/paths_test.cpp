// Where the data file lies, by the DOS rule and by the rule for
// case-sensitive file systems.
#include <gtest/gtest.h>

#include "paths.h"

using namespace tavo;

namespace {
struct PATH_CASE {
    const char* program;
    const char* ini;  // nullptr: no data-file path
};
}  // namespace

// The whole path is lower-cased, and everything from the first EXE in the file name on gives way
// to "ini". So EXEC.EXE leaves just "ini", while the EXE in the folder EXE.DIR stays. A name
// without EXE or a path without a backslash yields no data file.
TEST(DosIniPath, ReplacesTheFirstExeAfterTheLastBackslash) {
    const std::vector<PATH_CASE> cases = {
        {"C:\\TOOLS\\TAVO.EXE", "c:\\tools\\tavo.ini"},
        {"C:\\UTIL\\RECODE.EXE", "c:\\util\\recode.ini"},
        {"C:\\UTIL\\EXEC.EXE", "c:\\util\\ini"},
        {"C:\\EXE.DIR\\TAVO.EXE", "c:\\exe.dir\\tavo.ini"},
        {"C:\\UTIL\\TAVO.COM", nullptr},
        {"TAVO.EXE", nullptr},
    };
    for (const auto& c : cases) {
        std::string ini;
        const bool ok = DOS_INI_PATH(c.program, DOS_PATH_LEN, ini);
        EXPECT_EQ(ok, c.ini != nullptr) << c.program;
        if (c.ini) {
            EXPECT_EQ(ini, c.ini);
        }
    }
}

TEST(DosIniPath, APathLongerThanItsBufferFindsNoDataFile) {
    std::string ini;
    // The drive prefix takes 3 characters and the backslash with TAVO.EXE takes 9, hence the 12
    // subtracted to land exactly on the limit.
    const std::string at_limit = "C:\\" + std::string(DOS_PATH_LEN - 12, 'D') + "\\TAVO.EXE";
    ASSERT_EQ(at_limit.size(), DOS_PATH_LEN);
    EXPECT_TRUE(DOS_INI_PATH(at_limit, DOS_PATH_LEN, ini));
    // The name still contains EXE, so only the length can make this fail.
    EXPECT_FALSE(DOS_INI_PATH(at_limit + "E", DOS_PATH_LEN, ini));
}

TEST(PosixIniPath, KeepsTheDirectoryAndLowerCasesOnlyTheName) {
    const std::vector<PATH_CASE> cases = {
        {"/opt/tavo/bin/tavo", "/opt/tavo/bin/tavo.ini"},
        {"/Opt/Tools/Recode", "/Opt/Tools/recode.ini"},
        {"/Opt/TAVO.EXE", "/Opt/tavo.ini"},
        {"/opt/tavo.exe.bak", "/opt/tavo.exe.bak.ini"},
        {"/opt/.exe", "/opt/.exe.ini"},
        {"tavo", "tavo.ini"},
        {"/opt/dir/", nullptr},
    };
    for (const auto& c : cases) {
        std::string ini;
        const bool ok = POSIX_INI_PATH(c.program, 4095, ini);
        EXPECT_EQ(ok, c.ini != nullptr) << c.program;
        if (c.ini) {
            EXPECT_EQ(ini, c.ini);
        }
    }
    std::string ini;
    // The program path has 4093 characters and fits in 4095; adding ".ini" makes 4097, so the
    // limit also covers the resulting path.
    EXPECT_FALSE(POSIX_INI_PATH("/" + std::string(4092, 'x'), 4095, ini));
}
