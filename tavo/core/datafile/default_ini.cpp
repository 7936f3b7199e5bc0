#include "default_ini.h"

#include <iterator>
#include <span>

#include "error.h"
#include "host.h"
#include "ini_reader.h"

namespace tavo {

namespace {

// The DOS 866 letters а to я in alphabetical order, then ё; lower case
// first, then upper case.
constexpr unsigned char DOS866_LOWER[] = {
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA,
    0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5,
    0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF1,
};
constexpr unsigned char DOS866_UPPER[] = {
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A,
    0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95,
    0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xF0,
};

static_assert(std::size(DOS866_LOWER) == std::size(DOS866_UPPER));

// One line of the default file: its text, then the DOS 866 `letters`, each
// pair separated by `separator` unless it is 0.
struct INI_LINE {
    std::string_view text;
    std::span<const unsigned char> letters = {};
    char separator = '\0';
};

constexpr INI_LINE DEFAULT_LINES[DEFAULT_INI_LINES] = {
    {"; TaVO v1.11 Data File"},
    {""},
    {"[default]"},
    {"; Default Source CodePage Identifier"},
    {"SourceCodePage=cp1251"},
    {"; Default Destination CodePage Identifier"},
    {"DestinationCodePage=cp866"},
    {""},
    {"; CodePage Name"},
    {"; CodePage Identifiers"},
    {"; ", DOS866_LOWER},
    {"; ", DOS866_UPPER},
    {""},
    {"; Transliteration"},
    {"[Translit]"},
    {"CodePageId=0,t,trans,translit"},
    {"LowerCaseChar=a,b,v,g,d,e,zh,z,i,y,k,l,m,n,o,p,r,s,t,u,f,kh,ts,ch,sh,tsh,,y,,e,yu,ya,e"},
    {"UpperCaseChar=A,B,V,G,D,E,ZH,Z,I,Y,K,L,M,N,O,P,R,S,T,U,F,KH,TS,CH,SH,TSH,,Y,,E,YU,YA,E"},
    {""},
    {"; Dos, Os2 866 CodePage"},
    {"[Dos,Os/2 866]"},
    {"CodePageId=1,d,dos,dos866,866,cp866,alt,o,os2"},
    {"LowerCaseChar=", DOS866_LOWER, ','},
    {"UpperCaseChar=", DOS866_UPPER, ','},
    {""},
    {"; Windows 1251 CodePage"},
    {"[Windows 1251]"},
    {"CodePageId=2,w,win,windows,win1251,1251,cp1251"},
    {"LowerCaseInt=224,225,226,227,228,229,230,231,232,233,234,235,236,237,238,239,240,241,242,"
     "243,244,245,246,247,248,249,250,251,252,253,254,255,184"},
    {"UpperCaseInt=192,193,194,195,196,197,198,199,200,201,202,203,204,205,206,207,208,209,210,"
     "211,212,213,214,215,216,217,218,219,220,221,222,223,168"},
    {""},
    {"; Unix koi8 CodePage"},
    {"[Unix Koi-8]"},
    {"CodePageId=3,k,koi8,koi8r,u,unix"},
    {"LowerCaseInt=193,194,215,199,196,197,214,218,201,202,203,204,205,206,207,208,210,211,212,"
     "213,198,200,195,222,219,221,223,217,216,220,192,209,163"},
    {"UpperCaseInt=225,226,247,231,228,229,246,250,233,234,235,236,237,238,239,240,242,243,244,"
     "245,230,232,227,254,251,253,255,249,248,252,224,241,179"},
    {""},
};

// Writes text as DOS text: every line feed becomes CR LF.
std::string to_dos_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

std::string DEFAULT_INI_TEXT() {
    std::string text;
    for (const INI_LINE& line : DEFAULT_LINES) {
        text += line.text;
        for (std::size_t i = 0; i < line.letters.size(); ++i) {
            if (i > 0 && line.separator) text += line.separator;
            text += static_cast<char>(line.letters[i]);
        }
        text += '\n';
    }
    return to_dos_text(text);
}

void CREATE_INIFILE(const std::string& path) {
    // A link to a data file that is gone: an installed program's system data
    // file, which is never written by the program. One written there would
    // stand for the complete file for every user and, as root, change the
    // package's configuration file behind its back.
    std::string target;
    if (host::dangling_link(path, target))
        ERROR_EXIT(REASON::CREATE_INI, path,
                   "a link to " + target + ", which is missing; reinstalling the package brings it back");
    if (!host::create_file_once(path, DEFAULT_INI_TEXT()) || !open_dos_file(INI_FIL, path))
        ERROR_EXIT(REASON::CREATE_INI, path, host::failure_text());
}

}  // namespace tavo
