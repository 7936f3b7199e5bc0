// Names and data-file text as the console shows them: every character of
// valid UTF-8 as it is but the controls, and every byte of invalid UTF-8,
// as "?".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error.h"
#include "shown.h"

namespace {

struct SHOWN_CASE {
    const char* what;
    std::string text, seen;
};

const std::vector<SHOWN_CASE> SHOWN_CASES = {
    {"plain ASCII", "a.txt", "a.txt"},
    {"Cyrillic and other characters", "Привет, ёж — 🙂.txt", "Привет, ёж — 🙂.txt"},
    {"an escape sequence", "a\x1B[31mred", "a?[31mred"},
    {"a bell, a tab, a carriage return, a line feed", "a\x07\t\r\nb", "a????b"},
    {"byte 0", std::string("a\0b", 3), "a?b"},
    {"DEL", "a\x7F", "a?"},
    {"C1 controls in UTF-8, CSI among them", "a\xC2\x80\xC2\x9B\xC2\x9F", "a???"},
    {"the first character past C1", "\xC2\xA0", "\xC2\xA0"},
    {"CSI as one byte",
     "a\x9B"
     "31m",
     "a?31m"},
    {"bytes of 1251 text", "\xCF\xF0\xE8", "???"},
    {"a cut character, each byte", "a\xE2\x82", "a??"},
    {"an overlong form", "\xC0\xAF", "??"},
    {"a surrogate", "\xED\xA0\x80", "???"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
    {"a byte order mark", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
};

TEST(ShownText, ControlsAndInvalidBytesShowAsQuestionMarksAndEverythingElseAsItIs) {
    for (const SHOWN_CASE& c : SHOWN_CASES) EXPECT_EQ(tavo::shown(c.text), c.seen) << c.what;
}

// The cause line is made without memory, in a field of its own: the same
// rule, and a cut that never splits a character.
TEST(ShownText, TheCauseShowsNamesTheSameWayAndIsCutBetweenCharacters) {
    for (const SHOWN_CASE& c : SHOWN_CASES) {
        tavo::CAUSE cause;
        cause.add(c.text).add(": ").add("why");
        EXPECT_EQ(cause.view(), c.seen + ": why") << c.what;
    }
    tavo::CAUSE full;
    full.add(std::string(tavo::CAUSE_LEN - 1, 'x')).add("ё");
    EXPECT_EQ(full.view(), std::string(tavo::CAUSE_LEN - 1, 'x'));
}

}  // namespace
