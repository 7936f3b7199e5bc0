// The guard's state within one process, where runs follow one another (as
// under a fuzzer) and files of --each follow one another within a run: it
// reads the data file beside the run, never in the run's place, and judges
// a file only by a detector built from the very sections it names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "default_ini.h"
#include "driver.h"
#include "guard.h"
#include "ini_fixture.h"
#include "letters.h"
#include "support.h"

using namespace tavo_test;

namespace {

const std::string RUSSIAN =
    "Съешь же ещё этих мягких французских булок, да выпей чаю.\n"
    "В чащах юга жил бы цитрус? Да, но фальшивый экземпляр!\n";

int run(const std::string& ini, std::vector<const char*> argv) {
    argv.insert(argv.begin(), "tavo");
    return tavo::RUN_WITH_INI(static_cast<int>(argv.size()), argv.data(), ini);
}

}  // namespace

// A file judged by a guard that selection handed no sections (as in a run
// in place unforeseen), while the run is still reading the data file: the
// run reads on from where it stood, every section behind as without the
// guard.
TEST(GuardState, TheGuardsReadingOfTheDataFileLeavesTheRunsWhereItStands) {
    const TempDir dir;
    const std::string ini = tavo::DEFAULT_INI_TEXT();
    write_file(dir / "tavo.ini", ini);
    write_file(dir / "a.txt", to_cp1251(RUSSIAN));
    const std::vector<tavo::CODEPAGE> expected = sections_of(ini);
    ASSERT_GT(expected.size(), 1u);

    const IniText text(ini);
    tavo::DEFAULT_PARAMS();
    std::vector<tavo::CODEPAGE> read(1);
    tavo::GET_SECTION(read[0]);
    tavo::GUARD_ON(dir / "tavo.ini");
    tavo::host::IN_FILE in;
    ASSERT_TRUE(tavo::host::open_source(dir / "a.txt", in));
    char src_id[tavo::ID_LEN + 1] = "1251";
    static std::uint8_t ahead[std::size_t{64} << 10];
    tavo::GUARD_BEGIN(in, "a.txt", src_id, ahead, sizeof ahead, {});  // a small file: judged, and not refused
    tavo::host::close_source(in);
    tavo::GUARD_LEAVE();
    tavo::GUARD_OFF();
    while (tavo::MORE_SECTIONS()) tavo::GET_SECTION(read.emplace_back());

    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_STREQ(read[i].name, expected[i].name);
}

// The files of --each judged one after another, by a data file of more
// sections than the one the run before was judged by, and with a fault
// behind those sections; a missing file between them. Each file is judged
// by its own data file's sections: the 1251 files are recoded, the UTF-8
// one is refused as UTF-8.
TEST(GuardState, EveryFileIsJudgedByTheSectionsOfItsOwnRunsDataFile) {
    const TempDir dir;
    write_file(dir / "small.ini", tavo::DEFAULT_INI_TEXT());
    write_file(dir / "large.ini", read_file(TAVO_COMPLETE_INI) + "[Broken]\r\nCodePageId=zz\r\nLowerCaseInt=1,2\r\n");
    const std::string a = dir / "a.txt", b = dir / "b.txt", c = dir / "c.txt", missing = dir / "missing.txt";
    write_file(a, to_cp1251(RUSSIAN));
    ASSERT_EQ(run(dir / "small.ini", {"--quiet", "-w", "-d", a.c_str()}), 0);
    ASSERT_EQ(read_file(a), to_cp866(RUSSIAN));

    write_file(a, to_cp1251(RUSSIAN));
    write_file(b, RUSSIAN);
    write_file(c, to_cp1251(RUSSIAN));
    EXPECT_EQ(run(dir / "large.ini", {"--quiet", "--each", a.c_str(), missing.c_str(), b.c_str(), c.c_str()}), 1);
    EXPECT_EQ(read_file(a), to_cp866(RUSSIAN));
    EXPECT_EQ(read_file(b), RUSSIAN);
    EXPECT_EQ(read_file(c), to_cp866(RUSSIAN));
}
