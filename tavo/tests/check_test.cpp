// The check of a data file: each kind of finding, on the line it is about,
// and the shipped data files without a fault.
#include <gtest/gtest.h>

#include "check.h"
#include "default_ini.h"
#include "run_state.h"
#include "support.h"

using namespace tavo;

namespace {

// Two one-byte codepages of two letters each; the lines are numbered below.
std::string small_file(const std::string& b_ids = "b", const std::string& b_lower = "160,161",
                       const std::string& a_lower = "224,225", const std::string& source = "a") {
    return "[default]\n"  // 1
           "SourceCodePage=" +
           source +
           "\n"                       // 2
           "DestinationCodePage=b\n"  // 3
           "[A]\n"                    // 4
           "CodePageId=a\n"           // 5
           "LowerCaseInt=" +
           a_lower +
           "\n"                      // 6
           "UpperCaseInt=192,193\n"  // 7
           "; the second\n"          // 8
           "[B]\n"                   // 9
           "CodePageId=" +
           b_ids +
           "\n"  // 10
           "LowerCaseInt=" +
           b_lower +
           "\n"                       // 11
           "UpperCaseInt=128,129\n";  // 12
}

// Notes are dropped here: even the default small_file() yields some, as the test of bytes that do
// not come back shows.
std::vector<FINDING> faults_of(const std::string& text) {
    std::vector<FINDING> faults;
    for (const FINDING& f : CHECK_DATA_FILE(text))
        if (f.fault) faults.push_back(f);
    return faults;
}

// One "line: text" row per finding, and an empty string for none, so comparing with "" prints the
// unwanted findings when a test fails.
std::string shown(const std::vector<FINDING>& found) {
    std::string out;
    for (const FINDING& f : found) out += std::to_string(f.line) + ": " + f.text + "\n";
    return out;
}

}  // namespace

TEST(CheckDataFile, TheShippedDataFilesHaveNoFault) {
    EXPECT_EQ(shown(faults_of(DEFAULT_INI_TEXT())), "");
    EXPECT_EQ(shown(faults_of(tavo_test::read_file(TAVO_COMPLETE_INI))), "");
    // The unchanged small file has to be faultless itself, so that what the cases below find comes
    // from the values they change.
    EXPECT_EQ(shown(faults_of(small_file())), "");
}

TEST(CheckDataFile, EachKindOfFaultIsFoundOnItsLine) {
    std::string many = "[default]\nSourceCodePage=s0\nDestinationCodePage=s1\n";
    for (int s = 0; s <= 64; ++s)
        many += "[S" + std::to_string(s) + "]\nCodePageId=s" + std::to_string(s) +
                "\nLowerCaseInt=224\nUpperCaseInt=192\n";
    const struct {
        const char* what;
        std::string text;
        std::size_t line;
        const char* finding;
    } cases[] = {
        {"an identifier of two sections", small_file("b,a"), 10,
         "identifier \"a\" is listed by [A] (line 4) first, which wins"},
        {"an identifier with capitals", small_file("b,Koi"), 10, "identifier \"Koi\" holds capitals"},
        {"a [default] identifier no section lists", small_file("b", "160,161", "224,225", "x"), 2,
         "SourceCodePage \"x\" is listed by no section"},
        {"a list longer than the others", small_file("b", "160,161,162"), 11,
         "lower list of 3 entries, where [A] (line 4) has 2"},
        {"a list longer than its pair", small_file("b", "160,161,162"), 12,
         "upper list of 2 entries, its lower list 3"},
        {"a slot that every section has at an earlier one", small_file("b", "160,160", "224,224"), 6,
         "LowerCase item 2 (224) is read by no section"},
        {"a slot that is ASCII in every one-byte section", small_file("b", "160,66", "224,65"), 6,
         "LowerCase item 2 (65) is read by no section"},
        {"an entry with a line feed inside",
         small_file() + "[C]\nCodePageId=c\nSymbolInt=97.10.98\nLowerCaseChar=xy,z\nUpperCaseChar=XY,Z\n", 15,
         "Symbol item 1 (97.10.98) never wins a longest match: it holds a line feed before its end"},
        {"a break of the format", small_file() + "[C]\nCodePageId=c\nLowerCase=1\n", 15,
         "the file stops reading as a data file here (\"wrong .ini file\")"},
        {"sections past the 64th", many, 3 + 64 * 4 + 1, "this section and those behind it are never read"},
    };
    for (const auto& c : cases) {
        const std::vector<FINDING> found = faults_of(c.text);
        // Line and wording must match in the same finding; further findings are allowed, since one
        // change can cause several.
        const auto hit = std::find_if(found.begin(), found.end(), [&](const FINDING& f) {
            return f.line == c.line && f.text.find(c.finding) != std::string::npos;
        });
        EXPECT_NE(hit, found.end()) << c.what << ", found:\n" << shown(found);
    }
}

// The table above only asks that a finding is present, so a duplicate would pass there; here the
// count is what matters.
TEST(CheckDataFile, EachFaultIsReportedOnce) {
    // The entry with a line feed is no second finding as a slot that nothing
    // reads (the one-byte sections have it as ASCII).
    const std::string text =
        "[default]\nSourceCodePage=a\nDestinationCodePage=c\n"
        "[A]\nCodePageId=a\nSymbolInt=33\nLowerCaseInt=224\nUpperCaseInt=192\n"
        "[C]\nCodePageId=c\nSymbolInt=97.10.98\nLowerCaseChar=xy\nUpperCaseChar=XY\n";
    const std::vector<FINDING> found = faults_of(text);
    EXPECT_EQ(found.size(), 1u) << shown(found);
}

TEST(CheckDataFile, BytesThatDoNotComeBackAreNotesOfTheirPair) {
    // A has no letter at 0xA0, which B reads as its first letter: through B
    // and back, A's 0xA0 comes back as 0xE0.
    const std::vector<FINDING> found = CHECK_DATA_FILE(small_file());
    const auto note = std::find_if(found.begin(), found.end(), [](const FINDING& f) {
        return f.text.rfind("[A] through [B] (line 9):", 0) == 0;
    });
    // Stops the test when there is no such note, as the lines below dereference the iterator.
    ASSERT_NE(note, found.end()) << shown(found);
    EXPECT_FALSE(note->fault);
    EXPECT_EQ(note->line, 4u);
    // The bytes are in hexadecimal: 160 and 161, the lower letters of B, are A0 and A1. The second
    // goes the way of the first and comes back as E1, so the two form one range.
    EXPECT_NE(note->text.find(" A0-A1"), std::string::npos) << note->text;
}

TEST(CheckDataFile, LeavesTheDataFileStreamClosed) {
    CHECK_DATA_FILE(small_file());
    EXPECT_FALSE(INI_FIL.is_open());
}
