// The real codepages against an outside oracle: for text of ASCII and the
// 66 Russian letters, every direction between Windows 1251, DOS 866 and
// KOI8-R gives exactly what iconv gives; and the transliteration reads and
// writes the letters as the default data file spells them.
#include <gtest/gtest.h>

#include <cstdio>

#include "support.h"

using namespace tavo_test;

namespace {

const std::string ALPHABET =
    "абвгдеёжзийклмнопрстуфхцчшщъыьэюя АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ\n";
const std::string PROSE =
    "Съешь же ещё этих мягких французских булок, да выпей чаю. ЁЖ\n"
    "Широкая электрификация южных губерний даст мощный толчок подъёму сельского хозяйства.\n"
    "В чащах юга жил бы цитрус? Да, но фальшивый экземпляр! 0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\n";

// Runs iconv over `input`; its output.
std::string iconv(const std::string& from, const std::string& to, const std::string& input, const TempDir& dir) {
    write_file(dir / "iconv.in", input);
    const std::string cmd = "iconv -f " + from + " -t " + to + " " + (dir / "iconv.in") + " > " + (dir / "iconv.out");
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error(cmd);
    return read_file(dir / "iconv.out");
}

struct CODEPAGE_NAME {
    const char* option;
    const char* iconv;
};

const CODEPAGE_NAME CODEPAGES[] = {{"-w", "CP1251"}, {"-d", "CP866"}, {"-k", "KOI8-R"}};

}  // namespace

TEST(Oracle, EveryDirectionBetweenTheSingleByteCodepagesMatchesIconv) {
    TempDir dir;
    const std::string tavo = install_tavo(dir);
    const std::string text = ALPHABET + PROSE;
    for (const auto& from : CODEPAGES) {
        const std::string source = iconv("UTF-8", from.iconv, text, dir);
        write_file(dir / "src.txt", source);
        for (const auto& to : CODEPAGES) {
            const RUN_RESULT r = run(tavo, {from.option, to.option, "src.txt", "dst.txt"}, dir.path());
            ASSERT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(read_file(dir / "dst.txt"), iconv(from.iconv, to.iconv, source, dir))
                << from.iconv << " to " << to.iconv;
        }
    }
}

// Each row: Latin text and the Russian it reads as, or Russian text and the
// Latin it is written as. The engine's tests spell single words through
// the same tables; these rows are what the data file the program writes
// adds to them.
struct TRANSLIT_CASE {
    std::string latin;
    std::string russian;
};

TEST(Oracle, TransliterationReadsNoSequenceAcrossALineEndAndCopiesOtherLatin) {
    const std::vector<TRANSLIT_CASE> cases = {
        {"ya\r\n", "я\r\n"},
        {"ts\nh", "ц\nh"},  // no sequence reaches across a line end
        {"c", "c"},         // no letter begins with a lone c
    };
    TempDir dir;
    const std::string tavo = install_tavo(dir);
    for (const auto& c : cases) {
        write_file(dir / "lat.txt", c.latin);
        const RUN_RESULT r = run(tavo, {"-t", "-d", "lat.txt", "ru.dos"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(iconv("CP866", "UTF-8", read_file(dir / "ru.dos"), dir), c.russian) << c.latin;
    }
}

TEST(Oracle, TransliterationWritesEveryLetterAsItsEntry) {
    const std::vector<TRANSLIT_CASE> cases = {
        {"abvgdeezhziyklmnoprstufkhtschshtshyeyuya", "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"},
        {"ABVGDEEZHZIYKLMNOPRSTUFKHTSCHSHTSHYEYUYA", "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
    };
    TempDir dir;
    const std::string tavo = install_tavo(dir);
    for (const auto& c : cases) {
        write_file(dir / "ru.dos", iconv("UTF-8", "CP866", c.russian, dir));
        const RUN_RESULT r = run(tavo, {"-d", "-t", "ru.dos", "lat.txt"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(read_file(dir / "lat.txt"), c.latin) << c.russian;
    }
}
