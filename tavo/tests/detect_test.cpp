// Detection over the sections of a data file: short real samples in every
// codepage that has their letters, the inputs that cannot be decided, and
// codepages the model was never shown.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cctype>
#include <cstring>
#include <optional>

#include "default_ini.h"
#include "detect.h"
#include "ini_fixture.h"
#include "ini_reader.h"
#include "script.h"
#include "support.h"

using namespace tavo;
using tavo_test::sections_of;

namespace {

// The text in a charset, through the C library's iconv; nothing when the
// charset lacks a character of it.
std::optional<std::string> converted(const std::string& text, const char* from, const char* to) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("no iconv for ") + to);
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size(), out_left = out.size();
    char* at = out.data();
    const std::size_t done = iconv(cd, &in, &in_left, &at, &out_left);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1)) return std::nullopt;
    out.resize(out.size() - out_left);
    return out;
}

// A section of a charset, made as a user would add one: each slot of the
// UTF-8 section given the byte that the charset has for its character.
CODEPAGE section_from(const CODEPAGE& utf8, const char* charset) {
    CODEPAGE cp{};
    std::snprintf(cp.name, sizeof cp.name, "%s", charset);
    std::snprintf(cp.ids[0], sizeof cp.ids[0], "%s", "test");
    const auto fill = [&](const LETTER* from, LETTER* to, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
            const auto bytes = from[k][0] ? converted(from[k], "UTF-8", charset) : std::nullopt;
            if (bytes && bytes->size() <= LETTER_LEN) std::memcpy(to[k], bytes->c_str(), bytes->size() + 1);
        }
    };
    fill(utf8.lower, cp.lower, LETTER_SLOTS);
    fill(utf8.upper, cp.upper, LETTER_SLOTS);
    fill(utf8.symbol, cp.symbol, SYMBOL_SLOTS);
    return cp;
}

const char* const CHARSETS[] = {"CP1251", "CP866",        "KOI8-R", "ISO-8859-5",
                                "UTF-8",  "MAC-CYRILLIC", "KOI8-U", "CP1125"};

// The complete data file, then one section per charset made from its UTF-8
// section, so that every codepage of the table is there whatever the
// complete file holds.
struct COMPLETE_AND_OWN {
    std::vector<CODEPAGE> sections = sections_of(tavo_test::read_file(TAVO_COMPLETE_INI));
    std::size_t own = sections.size();  // the first section made here
    DETECTOR detector;

    COMPLETE_AND_OWN() {
        const CODEPAGE utf8 = *std::find_if(sections.begin(), sections.end(), [](const CODEPAGE& cp) {
            return std::strcmp(cp.name, "UTF-8") == 0;
        });
        for (const char* charset : CHARSETS) sections.push_back(section_from(utf8, charset));
        build_detector(tavo_test::lists_of(sections), detector);
    }
    DETECTION operator()(const std::string& bytes) const {
        return detect_text(detector, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
};

// The default data file's sections, which have no UTF-8 one.
struct DEFAULT_ONLY {
    std::vector<CODEPAGE> sections = sections_of(DEFAULT_INI_TEXT());
    DETECTOR detector;

    DEFAULT_ONLY() { build_detector(tavo_test::lists_of(sections), detector); }
    DETECTION operator()(const std::string& bytes) const {
        return detect_text(detector, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
};

// Short texts as people write them, one to three lines of the language;
// each is tried in every codepage that has all of its characters.
const std::pair<const char*, const char*> SAMPLES[] = {
    {"ru", "Съешь же ещё этих мягких французских булок, да выпей чаю."},
    {"ru", "Файл не найден. Проверьте имя и повторите попытку."},
    {"ru", "ВНИМАНИЕ: перед установкой закройте все программы."},
    {"uk", "Чуєш їх, доцю, га? Кумедна ж ти, прощайся без ґольфів!"},
    {"uk", "Ця програма перекодовує текстові файли між кодовими сторінками."},
    {"be", "У Іўі худы жвавы чорт у зялёнай камізэльцы пабег паесці фаршу з юшкай."},
    {"be", "Не ўдалося адкрыць файл. Праверце, ці ёсць ён на дыску."},
    {"bg", "Ах, чудна българска земьо, полюшвай цъфтящи жита."},
    {"bg", "Файлът не може да бъде отворен, защото е повреден."},
    {"sr", "Фијуче ветар у шибљу, леди пасаже и куће иза њих и гунђа у оџацима."},
    {"sr", "Датотека није пронађена. Проверите назив и покушајте поново."},
    {"mk", "Ѕидарски пејзаж: шугав билмез со чудење џвака ќофте и кељ на туѓ цех."},
    {"mk", "Датотеката не може да се отвори затоа што е оштетена."},
};

}  // namespace

TEST(DetectText, ReadsEachSampleInEveryCodepageThatHasIt) {
    const COMPLETE_AND_OWN detect;
    int tried = 0;
    for (const auto& [language, text] : SAMPLES) {
        for (std::size_t c = 0; c < std::size(CHARSETS); ++c) {
            const auto bytes = converted(text, "UTF-8", CHARSETS[c]);
            if (!bytes) continue;
            const DETECTION found = detect(*bytes);
            ++tried;
            EXPECT_EQ(found.verdict, VERDICT::DECIDED) << language << " " << CHARSETS[c] << ": " << text;
            // Right when the codepage it was written in reads it as the guess does.
            EXPECT_TRUE(found.same >> (detect.own + c) & 1)
                << language << " " << CHARSETS[c] << " taken for " << detect.sections[found.section].name
                << ": " << text;
            EXPECT_GT(found.sure, 0.9) << language << " " << CHARSETS[c] << ": " << text;
        }
    }
    EXPECT_GT(tried, 60);
}

TEST(DetectText, CodepagesThatReadATextAlikeAreAllRight) {
    const COMPLETE_AND_OWN detect;
    const auto index = [&](const char* charset) {
        return detect.own + (std::find_if(std::begin(CHARSETS), std::end(CHARSETS),
                                          [&](const char* c) { return std::strcmp(c, charset) == 0; }) -
                             std::begin(CHARSETS));
    };
    // Small letters but я stand at the same bytes in 1251 and Mac Cyrillic;
    // Russian letters at the same in KOI8-R and KOI8-U, and in 866 and 1125.
    const struct {
        const char* text;
        const char* charset;
        const char* alike;
    } cases[] = {
        {"поле, лес и дорога в город", "CP1251", "MAC-CYRILLIC"},
        {"Съешь же ещё этих мягких французских булок", "KOI8-R", "KOI8-U"},
        {"Съешь же ещё этих мягких французских булок", "CP866", "CP1125"},
    };
    for (const auto& c : cases) {
        const DETECTION found = detect(*converted(c.text, "UTF-8", c.charset));
        EXPECT_TRUE(found.same >> index(c.charset) & 1) << c.text;
        EXPECT_TRUE(found.same >> index(c.alike) & 1) << c.text;
    }
}

TEST(DetectText, InputsThatCannotBeDecidedSaySo) {
    const COMPLETE_AND_OWN detect;
    const struct {
        std::string bytes;
        VERDICT verdict;
    } cases[] = {
        {"", VERDICT::EMPTY},
        {std::string("\xcf\xf0\xe8\xe2\xe5\xf2\0", 7), VERDICT::BINARY},  // a byte 0
        {"\xcf\xf0\xe8\x01\x02\x03\x04\xe2\xe5\xf2", VERDICT::BINARY},    // controls
        {"plain English, nothing else\r\n", VERDICT::ONLY_ASCII},
        {"\xc2\xab \xe2\x80\x94 \xc2\xbb", VERDICT::NO_LETTERS},  // « — » in UTF-8
        {"x = \xd1\x8f;", VERDICT::TOO_SHORT},                    // я alone, in UTF-8
        {std::string(DETECT_READ, 'a') + "\xcf\xf0\xe8\xe2\xe5\xf2",
         VERDICT::ONLY_ASCII},  // letters too far in
    };
    for (const auto& c : cases)
        EXPECT_EQ(detect(c.bytes).verdict, c.verdict) << testing::PrintToString(c.bytes.substr(0, 40));
}

TEST(DetectText, ADataFileWithoutLettersAboveAsciiDecidesNothing) {
    const std::string ini =
        "[default]\nSourceCodePage=t\nDestinationCodePage=t\n"
        "[Translit]\nCodePageId=t\nLowerCaseChar=a,b,v\nUpperCaseChar=A,B,V\n";
    const std::vector<CODEPAGE> sections = sections_of(ini);
    DETECTOR detector;
    build_detector(tavo_test::lists_of(sections), detector);
    const std::string text = "\xe0\xe1\xe2 \xe0\xe1\xe2";
    EXPECT_EQ(detect_text(detector, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()).verdict,
              VERDICT::NO_LETTERS);
}

// A codepage of the user's own, known to no peer and to no model: the
// default data file and a section that puts а to я at 0x80 to 0x9F, ё at
// 0xA0, the capitals at 0xC0 to 0xE0. The model knows only letters, so it
// reads this as well as any other.
TEST(DetectText, AUsersOwnSectionIsFoundWithTheModelAsItIs) {
    std::string lower = "LowerCaseInt=", upper = "UpperCaseInt=";
    for (unsigned k = 0; k < 33; ++k) {
        lower += std::to_string(0x80 + k) + (k < 32 ? "," : "\r\n");
        upper += std::to_string(0xC0 + k) + (k < 32 ? "," : "\r\n");
    }
    const std::string ini = DEFAULT_INI_TEXT() + "[Own]\r\nCodePageId=own\r\n" + lower + upper;
    const std::vector<CODEPAGE> sections = sections_of(ini);
    ASSERT_EQ(sections.size(), 5u);
    DETECTOR detector;
    build_detector(tavo_test::lists_of(sections), detector);

    const std::u32string text = U"Съешь же ещё этих мягких французских булок, да выпей чаю.";
    std::string bytes;
    for (const char32_t c : text) {
        if (c == U'ё')
            bytes += '\xa0';
        else if (c == U'Ё')
            bytes += '\xe0';
        else if (c >= U'а' && c <= U'я')
            bytes += static_cast<char>(0x80 + (c - U'а'));
        else if (c >= U'А' && c <= U'Я')
            bytes += static_cast<char>(0xC0 + (c - U'А'));
        else
            bytes += static_cast<char>(c);
    }
    const DETECTION found =
        detect_text(detector, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(found.verdict, VERDICT::DECIDED);
    EXPECT_STREQ(sections[found.section].name, "Own");
    EXPECT_GT(found.sure, 0.99);
}

// Valid UTF-8 with characters of several bytes is UTF-8 with any data file,
// the default one (which has no UTF-8 section) too; it is Cyrillic text
// when at least half of its letters are Cyrillic (HTML tags are no words).
TEST(DetectText, ValidUtf8IsUtf8WithEveryDataFile) {
    const COMPLETE_AND_OWN complete;
    const DEFAULT_ONLY by_default;
    const struct {
        const char* text;
        VERDICT verdict;
    } cases[] = {
        {"Съешь же ещё этих мягких французских булок.", VERDICT::DECIDED},
        {"<p class=\"note\"><b>Файл</b> не найден</p>", VERDICT::DECIDED},
        {"make: файл Makefile не найден", VERDICT::DECIDED},
        {"Grüße aus München", VERDICT::NOT_CYRILLIC},
        {"Zażółć gęślą jaźń", VERDICT::NOT_CYRILLIC},
        {"Καλημέρα κόσμε", VERDICT::NOT_CYRILLIC},
        {"日本語のテキスト", VERDICT::NOT_CYRILLIC},
        {"the word дом means house", VERDICT::NOT_CYRILLIC},
        {"“quoted” — and dashed", VERDICT::NOT_CYRILLIC},
    };
    for (const auto& c : cases) {
        const std::string bytes = c.text;
        const DETECTION with_complete = complete(bytes);
        const DETECTION with_default = by_default(bytes);
        for (const DETECTION* found : {&with_complete, &with_default}) {
            EXPECT_EQ(found->verdict, c.verdict) << c.text;
            EXPECT_TRUE(found->utf8) << c.text;
        }
        ASSERT_NE(with_complete.section, NO_SECTION);
        EXPECT_STREQ(complete.sections[with_complete.section].name, "UTF-8") << c.text;
        EXPECT_EQ(with_complete.chance[with_complete.section], 1.0);
        EXPECT_EQ(with_default.section, NO_SECTION) << c.text;
        EXPECT_EQ(with_default.same, 0u) << c.text;
    }
}

// Text of other scripts in codepages of their own is not Cyrillic text, with
// the complete data file and the default one; a short one may be undecided,
// but none is named a Cyrillic codepage.
TEST(DetectText, TextOfOtherScriptsIsNotCyrillic) {
    const COMPLETE_AND_OWN complete;
    const DEFAULT_ONLY by_default;
    const struct {
        const char* text;
        std::vector<const char*> charsets;
        bool long_enough;  // to be known as not Cyrillic, not only as not named
    } cases[] = {
        {"Grüße aus München! Die Straße ist schön, über die Brücke »rechts« abbiegen.",
         {"CP1252", "ISO-8859-1"}, true},
        {"Où est la bibliothèque ? Déjà fermée, à côté du théâtre ; c'est dommage.", {"CP1252", "ISO-8859-1"}, true},
        {"Zażółć gęślą jaźń. Pójdźże, kiń tę chmurność w głąb flaszy!", {"CP1250", "ISO-8859-2"}, true},
        {"Příliš žluťoučký kůň úpěl ďábelské ódy. Soubor nebyl nalezen.", {"CP1250", "ISO-8859-2"}, true},
        {"Το αρχείο δεν βρέθηκε. Ελέγξτε το όνομα και δοκιμάστε ξανά.", {"CP1253"}, true},
        {"找不到文件。请检查文件名，然后重试。", {"GBK"}, true},
        {"ファイルが見つかりません。名前を確認して、もう一度やり直してください。", {"SHIFT_JIS"}, true},
        {"파일을 찾을 수 없습니다. 이름을 확인하고 다시 시도하십시오.", {"EUC-KR"}, true},
        {"Café", {"CP1252"}, false},
        {"Ärger", {"CP1252"}, false},
    };
    for (const auto& c : cases)
        for (const char* charset : c.charsets) {
            const auto in_charset = converted(c.text, "UTF-8", charset);
            ASSERT_TRUE(in_charset) << charset << ": " << c.text;
            const std::string bytes = *in_charset;
            const DETECTION with_complete = complete(bytes);
            const DETECTION with_default = by_default(bytes);
            for (const DETECTION* found : {&with_complete, &with_default}) {
                EXPECT_NE(found->verdict, VERDICT::DECIDED) << charset << ": " << c.text;
                if (c.long_enough) {
                    EXPECT_EQ(found->verdict, VERDICT::NOT_CYRILLIC) << charset << ": " << c.text;
                }
            }
        }
}

// Past the first blocks, where every Cyrillic reading has been given up,
// the text is still not Cyrillic (and still read through to the end).
TEST(DetectText, LongTextOfAnotherScriptIsNotCyrillic) {
    const COMPLETE_AND_OWN complete;
    std::string text;
    while (text.size() < 3 * DETECT_READ) text += "找不到文件。请检查文件名，然后重试。\n";
    const DETECTION found = complete(*converted(text, "UTF-8", "GBK"));
    EXPECT_EQ(found.verdict, VERDICT::NOT_CYRILLIC);
}

// The box drawing of DOS is evidence of 866: a README framed in it with one
// Russian line is 866, not a codepage that reads the frame as letters.
TEST(DetectText, DosBoxDrawingIsEvidenceOf866) {
    const COMPLETE_AND_OWN complete;
    const std::string readme =
        "╔══════════════════════════════════════╗\r\n"
        "║  SETUP.EXE  version 2.1              ║\r\n"
        "╠══════════════════════════════════════╣\r\n"
        "║  Запустите программу установки.      ║\r\n"
        "╚══════════════════════════════════════╝\r\n"
        "┌─────────┬─────────┐\r\n"
        "│ F1 Help │ F10 End │\r\n"
        "└─────────┴─────────┘\r\n";
    // The default data file lists letters alone: there the frames are bytes
    // it names nothing for, and KOI8-R and 1251 read several of them as letters.
    const DEFAULT_ONLY by_default;
    const std::string framed = "╔══════════════════╗\r\n║ ВНИМАНИЕ: README ║\r\n╚══════════════════╝\r\n";
    for (const std::string& text : {readme, framed}) {
        const std::string dos = *converted(text, "UTF-8", "CP866");
        const DETECTION found = complete(dos);
        ASSERT_EQ(found.verdict, VERDICT::DECIDED) << text;
        EXPECT_STREQ(complete.sections[found.section].name, "Dos,Os/2 866") << text;
        EXPECT_GT(found.sure, 0.99) << text;
        const DETECTION by_letters = by_default(dos);
        ASSERT_EQ(by_letters.verdict, VERDICT::DECIDED) << text;
        EXPECT_STREQ(by_default.sections[by_letters.section].name, "Dos,Os/2 866") << text;
        EXPECT_GT(by_letters.sure, 0.99) << text;
    }
}

// A near section (PT 154, KZ-1048 and Mac Cyrillic beside 1251, 1125 beside
// 866, KOI8-U beside KOI8-R) is read as its base and a difference; each
// chance, the verdict and the sections that read alike are what reading
// every section in full gives: the difference is exact wherever the bytes
// that differ stand (first, last, side by side, after a capital, in a
// frame, past a block's end, where the base is given up).
TEST(DetectText, ANearSectionReadsAsItWouldInFull) {
    const COMPLETE_AND_OWN near;
    COMPLETE_AND_OWN full;
    std::size_t nears = 0;
    for (SECTION_READER& r : full.detector.readers) {
        nears += r.base != NO_SECTION;
        r.base = NO_SECTION;
    }
    ASSERT_GE(nears, 5u);
    std::string long_text, plain_text;
    while (long_text.size() < 40000) long_text += "Мирон — «ученик» 12-го класса. ";
    while (plain_text.size() < 40000) plain_text += "Мирон, ученик 12-го класса. ";
    const struct {
        const char* charset;
        std::string text;
    } CASES[] = {
        {"RK1048", "Қазақ тілі — мемлекеттік тіл"},
        {"PT154", "ҚҰрметті оқырман! Ғылым үшін «ҮЙ» сөзі"},
        {"CP1251", "Ответ: ‡ двойной крестик, € знак евро, ‰ промилле, ™ и ¦"},
        {"PT154", long_text + "Қ"},
        {"RK1048", "Ә" + long_text},
        {"KOI8-U", "Чуєш їх, доцю, га? Кумедна ж ти, прощайся без ґольфів! Її ІІ ЇЇ"},
        {"KOI8-U", plain_text + "і кіт, а не кит"},
        {"KOI8-R", "╔══╗ Привет ║ мир ╚══╝ ════════"},
        {"CP1125", "Україна: і ї є ґ Ґ Є Ї І, Ёлка ёжик"},
        {"CP866", "ФАЙЛ НЕ НАЙДЕН ° · № ¤ ■ Ў ў Є є"},
        {"MAC-CYRILLIC", "в лесу родилась ёлочка, в лесу она росла. Я — Ёж"},
    };
    for (const auto& c : CASES) {
        const auto bytes = converted(c.text, "UTF-8", c.charset);
        const std::string what = std::string(c.charset) + ": " + c.text.substr(0, 80);
        ASSERT_TRUE(bytes) << what;
        const DETECTION a = near(*bytes), b = full(*bytes);
        EXPECT_EQ(a.verdict, b.verdict) << what;
        EXPECT_EQ(a.section, b.section) << what;
        EXPECT_EQ(a.same, b.same) << what;
        EXPECT_DOUBLE_EQ(a.sure, b.sure) << what;
        for (std::size_t s = 0; s < a.chance.size(); ++s)
            EXPECT_DOUBLE_EQ(a.chance[s], b.chance[s]) << what << " in " << near.sections[s].name;
    }
}

// What UTF-8 text holds is counted alike wherever chunks of it begin and
// end: each text after 0 to 17 bytes of ASCII, against a plain decoding.
TEST(Utf8Script, CountsAreTheSameWhereverTheTextStands) {
    const std::string TEXTS[] = {
        "Привет, мир! Съешь же ещё этих мягких французских булок",
        "Чуєш їх, доцю, га? «Ёж» — ҂ знак тысячи, ҈ и ґ",
        "<b>bold</b> текст <a href=x>ссылка</a> Grüße 中文 ў",
        "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ x",
    };
    for (const std::string& base : TEXTS) {
        std::string text;
        while (text.size() < 3000) text += base + (text.size() % 3 ? " " : "\n");
        for (std::size_t shift = 0; shift < 18; ++shift) {
            const std::string t = std::string(shift, '1') + text;
            // Plain decoding: letters of the Cyrillic block (not U+0482 to U+0489),
            // ASCII letters outside tags, letters of other scripts (here ü, ß, 中, 文).
            std::size_t wide = 0, cyrillic = 0, others = 0;
            bool markup = false;
            for (std::size_t i = 0; i < t.size();) {
                const auto b = static_cast<unsigned char>(t[i]);
                if (b < 0x80) {
                    if (b == '<') markup = std::isalpha(static_cast<unsigned char>(t[i + 1])) || t[i + 1] == '/';
                    if (b == '>') markup = false;
                    others += !markup && std::isalpha(b);
                    ++i;
                    continue;
                }
                const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
                char32_t c = b & (0x7F >> len);
                for (std::size_t k = 1; k < len; ++k) c = c << 6 | (t[i + k] & 0x3F);
                ++wide;
                if (c >= 0x400 && c <= 0x52F && !(c >= 0x482 && c <= 0x489))
                    ++cyrillic;
                else if (c == U'ü' || c == U'ß' || c == U'中' || c == U'文')
                    ++others;
                i += len;
            }
            const UTF8_SCRIPT s = utf8_script(reinterpret_cast<const std::uint8_t*>(t.data()), t.size(), false);
            EXPECT_TRUE(s.valid) << shift << ": " << base;
            EXPECT_EQ(s.wide, wide) << shift << ": " << base;
            EXPECT_EQ(s.cyrillic, cyrillic) << shift << ": " << base;
            EXPECT_EQ(s.others, others) << shift << ": " << base;
        }
    }
}
