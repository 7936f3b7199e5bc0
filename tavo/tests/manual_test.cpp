// The manual's worked example and recipes, taken from TAVO.TXT itself and
// applied to the data file that the real program writes, so that what the
// manual tells a user to type is what these runs check. Each recipe must do
// what it promises and change nothing else in any direction.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

using namespace tavo_test;

namespace {

using LINES = std::vector<std::string>;

LINES split(const std::string& text, const std::string& end) {
    LINES lines;
    std::size_t at = 0;
    for (std::size_t next; (next = text.find(end, at)) != std::string::npos; at = next + end.size())
        lines.push_back(text.substr(at, next - at));
    if (at < text.size()) lines.push_back(text.substr(at));
    return lines;
}

std::string join(const LINES& lines, const std::string& end) {
    std::string text;
    for (const auto& line : lines) text += line + end;
    return text;
}

const std::string& manual() {
    static const std::string text = read_file(TAVO_MANUAL);
    return text;
}

// The lines of the manual from the heading that begins with `title` to the
// next heading.
LINES chapter(const std::string& title) {
    static const std::regex heading(R"(^(\d+\. [A-Z][A-Z ,:-]+|\d+\.\d+ [A-Z].*)$)");
    LINES out;
    bool inside = false;
    for (const auto& line : split(manual(), "\n")) {
        if (std::regex_match(line, heading)) {
            if (inside) break;
            inside = line.find(title) != std::string::npos;
            continue;
        }
        if (inside) out.push_back(line);
    }
    EXPECT_FALSE(out.empty()) << "no chapter " << title;
    return out;
}

// Data-file lines shown in a chapter: indented by four spaces, a line that
// ends in a backslash joined with the next, the blocks that begin with a
// comment or a section header, in order.
LINES shown_data_lines(const LINES& text) {
    LINES out;
    bool in_block = false, joining = false;
    for (const auto& line : text) {
        const bool indented = line.rfind("    ", 0) == 0 && line.size() > 4 && line[4] != ' ';
        if (!indented) {
            in_block = joining = false;
            continue;
        }
        std::string body = line.substr(4);
        if (!in_block && !joining && body[0] != '[' && body[0] != ';') continue;
        in_block = true;
        const bool continues = body.back() == '\\';
        if (continues) body.pop_back();
        if (joining) out.back() += body;
        else out.push_back(body);
        joining = continues;
    }
    return out;
}

// A data file as lines, with the sections and keys the recipes address.
struct DATA_FILE {
    LINES lines;

    explicit DATA_FILE(const std::string& text) : lines(split(text, "\r\n")) {}
    std::string text() const { return join(lines, "\r\n"); }

    bool has_section(const std::string& header) const {
        for (const auto& line : lines)
            if (line == header) return true;
        return false;
    }

    // The line of `header`'s section whose key begins with `key`.
    std::string* line_of(const std::string& header, const std::string& key) {
        std::string section;
        for (auto& line : lines) {
            if (!line.empty() && line[0] == '[') section = line;
            else if (section == header && line.rfind(key, 0) == 0) return &line;
        }
        return nullptr;
    }
};

// Appends the data-file blocks of a chapter (new sections) to the file.
void add_sections(DATA_FILE& ini, const std::string& title) {
    for (const auto& line : shown_data_lines(chapter(title))) ini.lines.push_back(line);
    ini.lines.push_back("");
}

// Replaces the lists of the sections shown in a chapter by the lists shown
// for them: a shown LowerCase... list replaces the section's lower list in
// whichever form it was, and likewise for the upper list.
void replace_lists(DATA_FILE& ini, const LINES& shown) {
    std::string section;
    for (const auto& line : shown) {
        if (line[0] == '[') {
            section = line;
            continue;
        }
        const std::string kind = line.substr(0, line.find("Case") + 4);  // LowerCase or UpperCase
        std::string* target = ini.line_of(section, kind);
        ASSERT_NE(target, nullptr) << section << " " << kind;
        *target = line;
    }
}

// Applies the "Add" table of a chapter: each row puts its items at the end of
// one line of one section; rows of sections the file lacks are left out.
void apply_additions(DATA_FILE& ini, const std::string& title) {
    static const std::regex row(R"(^    (\[[^\]]+\]) +(\w+) +(,\S*)$)");
    int rows = 0;
    for (const auto& line : chapter(title)) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        ++rows;
        if (!ini.has_section(m[1])) continue;
        std::string* target = ini.line_of(m[1], m[2].str() + "=");
        ASSERT_NE(target, nullptr) << m[1] << " " << m[2];
        *target += m[3];
    }
    EXPECT_GT(rows, 0) << "no additions in " << title;
}

void dos_lists_as_numbers(DATA_FILE& ini) { replace_lists(ini, shown_data_lines(chapter("7. RECIPES"))); }

// A workspace's only file: tavo's data file `ini`.
FILES data_file(const std::string& ini) { return {{"tavo.ini", ini}}; }

std::string default_data_file() {
    const Workspace ws;
    EXPECT_EQ(ws({}).status, 0);
    return read_file(ws / "tavo.ini");
}

// ISO 8859-5 bytes: А-Я B0-CF, а-я D0-EF, Ё A1, ё F1.
std::string to_iso88595(const std::string& utf8) {
    std::string out = to_cp1251(utf8);
    for (char& c : out) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0xC0) c = static_cast<char>(b - 0x10);
        else if (b == 0xA8) c = '\xA1';
        else if (b == 0xB8) c = '\xF1';
    }
    return out;
}

const std::string ALL_LETTERS = "абвгдежзийклмнопрстуфхцчшщъыьэюяё АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯЁ\r\n";

// Input that a recipe must leave as it was: every byte but `except`, for a
// one-byte codepage; for a transliteration every spelling of the default
// and passport lists, in both cases, and the plain characters the recipes
// give entries.
std::string neutral_input(const std::string& id, const std::string& except) {
    if (id == "t" || id == "p")
        return "a b v g d e zh z i y k l m n o p r s t u f kh ts ch sh tsh shch ie iu yu ia ya\r\n"
               "A B V G D E ZH Z I Y K L M N O P R S T U F KH TS CH SH TSH SHCH IE IU YU IA YA\r\n"
               "yaytso, MAY, Eva; \"quoted\" - dash # 5 -- << >>\r\n";
    std::string bytes;
    for (int b = 1; b < 256; ++b)
        if (except.find(static_cast<char>(b)) == std::string::npos) bytes += static_cast<char>(b);
    return bytes;
}

// The 1251, DOS 866 and ISO 8859-5 bytes that the punctuation recipe gives
// entries: « » – — № in 1251, № in the others.
std::string punctuation_bytes(const std::string& id) {
    if (id == "w") return "\xAB\xBB\x96\x97\xB9";
    if (id == "d") return "\xFC";
    if (id == "iso") return "\xF0";
    return "";
}

// Every direction between `ids` recodes neutral input the same with both
// data files.
void expect_same_elsewhere(const std::string& before, const std::string& after, const LINES& ids) {
    const Workspace old_ws(data_file(before)), new_ws(data_file(after));
    for (const auto& src : ids)
        for (const auto& dst : ids) {
            const std::string input = neutral_input(src, punctuation_bytes(src));
            EXPECT_EQ(old_ws.recode(src, dst, input), new_ws.recode(src, dst, input)) << src << " to " << dst;
        }
}

const LINES DEFAULT_IDS = {"t", "d", "w", "k"};
const LINES ALL_IDS = {"t", "d", "w", "k", "iso", "p"};

}  // namespace

TEST(Manual, WorkedExampleAddsIso88595AndThePassportSpelling) {
    DATA_FILE ini(default_data_file());
    add_sections(ini, "6. ADDING A CODEPAGE");
    ASSERT_TRUE(ini.has_section("[ISO 8859-5]"));
    ASSERT_TRUE(ini.has_section("[Passport]"));
    const Workspace ws(data_file(ini.text()));
    const std::string win = to_cp1251(ALL_LETTERS), iso = to_iso88595(ALL_LETTERS);

    EXPECT_EQ(ws.recode("w", "iso", win), iso);
    EXPECT_EQ(ws.recode("i", "w", iso), win);
    EXPECT_EQ(ws.recode("iso", "k", iso), ws.recode("w", "k", win));
    EXPECT_EQ(ws.recode("w", "p", to_cp1251("Щукин Юрий Дмитриевич, ЩУКИН; объём\r\n")),
              "Shchukin Iurii Dmitrievich, ShchUKIN; obieem\r\n");
    // The default codepages are as they were.
    const Workspace plain(data_file(default_data_file()));
    for (const auto& src : DEFAULT_IDS)
        EXPECT_EQ(ws.recode(src, "w", neutral_input(src, "")), plain.recode(src, "w", neutral_input(src, "")));
}

TEST(Manual, PunctuationRecipeCarriesPunctuationAndChangesNothingElse) {
    const std::string before = default_data_file();
    DATA_FILE ini(before);
    dos_lists_as_numbers(ini);
    apply_additions(ini, "7.1 Punctuation");
    const Workspace ws(data_file(ini.text())), plain(data_file(before));
    // «Вот» — №5, – да
    const std::string quoted = "\xAB" + to_cp1251("Вот") + "\xBB \x97 \xB9" "5, \x96 " + to_cp1251("да") + "\r\n";

    // Without the recipe the punctuation reads as other characters in 866.
    EXPECT_EQ(plain.recode("w", "d", quoted), "\xAB" + to_cp866("Вот") + "\xBB \x97 \xB9" "5, \x96 " +
                                                  to_cp866("да") + "\r\n");
    EXPECT_EQ(ws.recode("w", "d", quoted), "\"" + to_cp866("Вот") + "\" - \xFC" "5, - " + to_cp866("да") + "\r\n");
    EXPECT_EQ(ws.recode("w", "t", quoted), "\"Vot\" - #5, - da\r\n");
    EXPECT_EQ(ws.recode("w", "k", quoted), ws.recode("d", "k", ws.recode("w", "d", quoted)));
    EXPECT_EQ(ws.recode("d", "w", "\xFC" "5\r\n"), "\xB9" "5\r\n");
    expect_same_elsewhere(before, ini.text(), DEFAULT_IDS);
}

TEST(Manual, MixedCaseRecipeReadsNamesAndChangesNothingElse) {
    const std::string before = default_data_file();
    DATA_FILE ini(before);
    dos_lists_as_numbers(ini);
    apply_additions(ini, "7.2 Names");
    const Workspace ws(data_file(ini.text())), plain(data_file(before));
    const std::string names =
        "Zhukov, Yuriy Gagarin, Chekhov, Tsvetaeva, Shchedrin, Khabarovsk, Yakovlev; ZHUKOV MAY\r\n";
    const std::string read = "Жуков, Юрий Гагарин, Чехов, Цветаева, Щедрин, Хабаровск, Яковлев; ЖУКОВ МАЙ\r\n";

    EXPECT_EQ(plain.recode("t", "d", "Zhukov\r\n"), to_cp866("З") + "h" + to_cp866("уков") + "\r\n");
    EXPECT_EQ(ws.recode("t", "d", names), to_cp866(read));
    EXPECT_EQ(ws.recode("t", "w", names), to_cp1251(read));
    EXPECT_EQ(ws.recode("t", "k", names), ws.recode("w", "k", to_cp1251(read)));
    EXPECT_EQ(ws.recode("w", "t", to_cp1251("Жуков\r\n")), "ZHukov\r\n");
    expect_same_elsewhere(before, ini.text(), DEFAULT_IDS);
}

TEST(Manual, BothRecipesCombineWithTheAddedCodepages) {
    DATA_FILE base(default_data_file());
    add_sections(base, "6. ADDING A CODEPAGE");
    DATA_FILE ini = base;
    dos_lists_as_numbers(ini);
    apply_additions(ini, "7.1 Punctuation");
    apply_additions(ini, "7.2 Names");
    const Workspace ws(data_file(ini.text()));

    EXPECT_EQ(ws.recode("t", "iso", "\"Zhukov\" - Yakovlev\r\n"), "\"" + to_iso88595("Жуков") + "\" - " +
                                                                     to_iso88595("Яковлев") + "\r\n");
    EXPECT_EQ(ws.recode("w", "p", "\xAB" + to_cp1251("Юрий") + "\xBB \xB9" "1\r\n"), "\"Iurii\" #1\r\n");
    EXPECT_EQ(ws.recode("w", "iso", "\xB9\x97\r\n"), "\xF0-\r\n");
    EXPECT_EQ(ws.recode("t", "p", "Shchedrin\r\n"), "Shchedrin\r\n");
    expect_same_elsewhere(base.text(), ini.text(), ALL_IDS);
}
