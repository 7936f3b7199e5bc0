#include "check.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>

#include "engine.h"
#include "error.h"
#include "host.h"
#include "ini_reader.h"
#include "search_order.h"
#include "select.h"

namespace tavo {

namespace {

constexpr std::size_t SLOTS = LIST_SLOTS;  // lower slots, upper slots, symbol slots

// The keys whose lines the findings name, as a line reads before its "="
// (spaces out, lower case).
constexpr std::string_view TRACKED_KEYS[] = {
    "codepageid", "sourcecodepage", "destinationcodepage", "lowercasechar", "lowercaseint",
    "uppercasechar", "uppercaseint", "symbolchar", "symbolint"};
constexpr std::size_t TRACKED = std::size(TRACKED_KEYS);

// The last line each tracked key stands on in one part of the file, 0
// where it does not.
using KEY_LINES = std::array<std::size_t, TRACKED>;

// One section as read, with where it and its keys stand in the file.
struct SECTION_READ {
    CODEPAGE cp;
    std::size_t line = 0;  // of its header
    bool whole = false;    // read to its end
    KEY_LINES keys{};

    // The line of the last of `keys` in the section; else its header's.
    std::size_t key_line(std::initializer_list<std::string_view> names) const {
        std::size_t found = 0;
        for (std::size_t k = 0; k < TRACKED; ++k)
            if (std::find(names.begin(), names.end(), TRACKED_KEYS[k]) != names.end())
                found = std::max(found, keys[k]);
        return found != 0 ? found : line;
    }
};

// The data file under check, read as a run reads it, through INI_FIL, with
// a look at each line on its way to the reader for the tracked key it
// holds; nothing of the text is kept, so a file of any size is checked in
// the reader's own room. The reader asks for more only once it has taken
// all it was given, so what the look found in earlier pieces lies behind
// the reader; what it found in the last piece waits until the reader is
// past its line.
class CHECKED_TEXT {
public:
    CHECKED_TEXT() : fill_(INI_FIL.fill), source_(INI_FIL.source) {
        INI_FIL.fill = pass_on;
        INI_FIL.source = this;
    }
    ~CHECKED_TEXT() { close_dos_text(INI_FIL); }
    CHECKED_TEXT(const CHECKED_TEXT&) = delete;
    CHECKED_TEXT& operator=(const CHECKED_TEXT&) = delete;

    // The line of the character the reader reads next.
    static std::size_t line() { return INI_FIL.next_line(); }
    // Where each tracked key stood last up to the reader's line, from the
    // line `from` on.
    KEY_LINES keys_from(std::size_t from) {
        take_up_to(line());
        KEY_LINES found{};
        for (std::size_t k = 0; k < TRACKED; ++k) found[k] = last_[k] >= from ? last_[k] : 0;
        return found;
    }

private:
    // A key found in the last piece: its line and which key.
    struct FOUND {
        std::size_t line, key;
    };
    // The most a piece holds: a tracked key's line takes more than 2 bytes.
    static constexpr std::size_t MOST_FOUND = sizeof DOS_TEXT::buf / 2;

    static std::size_t pass_on(void* self, char* buf, std::size_t n) {
        return static_cast<CHECKED_TEXT*>(self)->pass(buf, n);
    }

    std::size_t pass(char* buf, std::size_t n) {
        take_up_to(SIZE_MAX);  // the reader has taken all of the last piece
        const std::size_t k = fill_(source_, buf, n);
        const char* const end = buf + k;
        for (const char* c = buf; c < end;) {
            while (!keyed_ && c < end && *c != '\n') look(*c++);
            c = static_cast<const char*>(std::memchr(c, '\n', static_cast<std::size_t>(end - c)));
            if (c == nullptr) break;
            end_key();
            ++line_;
            key_len_ = 0;
            keyed_ = false;
            ++c;
        }
        return k;
    }

    // A comment, a header and a key longer than any field are no key that
    // is tracked.
    void look(char c) {
        if (c == ' ' || c == '\r') return;
        if (key_len_ == 0 && (c == ';' || c == '[')) {
            keyed_ = true;
            return;
        }
        if (c == '=' || key_len_ == sizeof key_) return end_key();
        const char low = static_cast<char>(c & 0x7F);
        key_[key_len_++] = low >= 'A' && low <= 'Z' ? static_cast<char>(low + ('a' - 'A')) : low;
    }

    void end_key() {
        if (keyed_) return;
        keyed_ = true;
        const std::string_view key(key_, key_len_);
        for (std::size_t k = 0; k < TRACKED; ++k)
            if (key == TRACKED_KEYS[k] && found_count_ < MOST_FOUND) found_[found_count_++] = {line_, k};
    }

    // Counts the keys found on lines up to `line` as read.
    void take_up_to(std::size_t line) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < found_count_; ++i) {
            if (found_[i].line <= line)
                last_[found_[i].key] = found_[i].line;
            else
                found_[kept++] = found_[i];
        }
        found_count_ = kept;
    }

    DOS_FILL fill_;
    void* source_;
    std::size_t line_ = 1;
    char key_[KEY_LEN];
    std::size_t key_len_ = 0;
    bool keyed_ = false;  // the line's key has been looked at
    FOUND found_[MOST_FOUND];
    std::size_t found_count_ = 0;
    KEY_LINES last_{};
};

bool one_byte(const CODEPAGE& cp) {
    for (std::size_t k = 0; k < SLOTS; ++k)
        if (entry_len(entry_at(cp, k)) > 1) return false;
    return true;
}

// A slot as a user finds it in the file: its list and its item, from 1.
std::string item_name(std::size_t slot) {
    if (slot < LETTER_SLOTS) return "LowerCase item " + std::to_string(slot + 1);
    if (slot < 2 * LETTER_SLOTS) return "UpperCase item " + std::to_string(slot - LETTER_SLOTS + 1);
    return "Symbol item " + std::to_string(slot - 2 * LETTER_SLOTS + 1);
}

// An entry as the Int form writes it: its byte numbers joined by ".".
std::string entry_numbers(const LETTER& entry) {
    std::string out;
    for (std::size_t i = 0; i < entry_len(entry); ++i) {
        if (i > 0) out += '.';
        out += std::to_string(static_cast<unsigned char>(entry[i]));
    }
    return out;
}

std::string section_ref(const SECTION_READ& s) {
    return "[" + std::string(s.cp.name) + "] (line " + std::to_string(s.line) + ")";
}

// The keys of each list, in either form.
struct LIST_KEY {
    std::string_view chars, ints;
};
constexpr LIST_KEY LIST_KEYS[] = {
    {"lowercasechar", "lowercaseint"}, {"uppercasechar", "uppercaseint"}, {"symbolchar", "symbolint"}};
constexpr const char* LIST_NAMES[] = {"lower", "upper", "symbol"};

std::size_t list_of(std::size_t slot) { return slot < LETTER_SLOTS ? 0 : slot < 2 * LETTER_SLOTS ? 1 : 2; }

// The entries of a list up to its last one that is not empty. A symbol
// that a section lacks counts where it writes something in its place: a
// stand-in, or its unknown character, which it writes for every symbol it
// lacks.
std::size_t list_length(const CODEPAGE& cp, std::size_t list) {
    if (list == 2 && cp.has_unknown) return SYMBOL_SLOTS;
    const std::size_t first = list * LETTER_SLOTS, count = list < 2 ? LETTER_SLOTS : SYMBOL_SLOTS;
    std::size_t len = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (entry_len(entry_at(cp, first + i)) > 0 || (list == 2 && entry_len(cp.standin[i]) > 0)) len = i + 1;
    return len;
}

class CHECK {
public:
    explicit CHECK(std::vector<FINDING>& out) : out_(out) {}

    void add(std::size_t line, bool fault, std::string text) { out_.push_back({line, fault, std::move(text)}); }

    // Identifiers: each names the first section that lists it; one with
    // capitals never matches, for requested identifiers are lower-cased.
    void identifiers(const std::vector<SECTION_READ>& all) {
        for (std::size_t s = 0; s < all.size(); ++s) {
            const std::size_t line = all[s].key_line({"codepageid"});
            for (const auto& id : all[s].cp.ids) {
                if (id[0] == '\0') continue;
                const std::string_view name = id;
                if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
                    add(line, true,
                        "identifier \"" + std::string(name) +
                            "\" holds capitals: identifiers asked for are lower-cased, so it never matches");
                const std::size_t first = lister(all, name);
                if (first < s)
                    add(line, true,
                        "identifier \"" + std::string(name) + "\" is listed by " + section_ref(all[first]) +
                            " first, which wins");
            }
        }
    }

    // `defaults` stands for [default], its header and its keys.
    void default_identifiers(const std::vector<SECTION_READ>& all, const SECTION_READ& defaults,
                             const std::string& src, const std::string& dst) {
        if (lister(all, src) == all.size())
            add(defaults.key_line({"sourcecodepage"}), true,
                "SourceCodePage \"" + src + "\" is listed by no section");
        if (lister(all, dst) == all.size())
            add(defaults.key_line({"destinationcodepage"}), true,
                "DestinationCodePage \"" + dst + "\" is listed by no section");
    }

    // Every section's lists are as long as the first section's, and its
    // upper list as long as its lower list.
    void lengths(const std::vector<SECTION_READ>& all) {
        if (all.empty()) return;
        for (const SECTION_READ& s : all) {
            for (std::size_t list = 0; list < 3; ++list) {
                const std::size_t mine = list_length(s.cp, list), theirs = list_length(all[0].cp, list);
                if (mine != theirs)
                    add(s.key_line({LIST_KEYS[list].chars, LIST_KEYS[list].ints}), true,
                        std::string(LIST_NAMES[list]) + " list of " + std::to_string(mine) +
                            " entries, where " + section_ref(all[0]) + " has " + std::to_string(theirs));
            }
            const std::size_t lower = list_length(s.cp, 0), upper = list_length(s.cp, 1);
            if (lower != upper)
                add(s.key_line({LIST_KEYS[1].chars, LIST_KEYS[1].ints}), true,
                    "upper list of " + std::to_string(upper) + " entries, its lower list " +
                        std::to_string(lower));
        }
    }

    // A slot that no section reads is dead: whatever any section has there
    // is never written. A section reads a slot where the search order gives
    // it a byte (byte for byte) or its text (by sequences); a text with a
    // line feed before its end never wins, a fault of its own.
    void slots(const std::vector<SECTION_READ>& all) {
        std::array<bool, SLOTS> read{}, reported{};
        for (const SECTION_READ& s : all) {
            if (one_byte(s.cp)) {
                claim_bytes(s.cp, [&](std::uint8_t, std::size_t k) { read[k] = true; });
                continue;
            }
            for (std::size_t k = 0; k < SLOTS; ++k) {
                const LETTER& e = entry_at(s.cp, k);
                const std::size_t len = entry_len(e);
                if (len == 0) continue;
                if (len > 1 && !is_candidate(e, len)) {
                    reported[k] = true;
                    add(s.key_line({LIST_KEYS[list_of(k)].chars, LIST_KEYS[list_of(k)].ints}),
                        true,
                        item_name(k) + " (" + entry_numbers(e) +
                            ") never wins a longest match: it holds a line feed before its end");
                    continue;
                }
                if (!claimed_earlier(s.cp, k)) read[k] = true;
            }
        }
        for (std::size_t k = 0; k < SLOTS; ++k) {
            if (read[k] || reported[k]) continue;
            for (const SECTION_READ& s : all) {
                if (entry_len(entry_at(s.cp, k)) == 0) continue;
                add(s.key_line({LIST_KEYS[list_of(k)].chars, LIST_KEYS[list_of(k)].ints}),
                    true,
                    item_name(k) + " (" + entry_numbers(entry_at(s.cp, k)) +
                        ") is read by no section: each has its bytes at an earlier item, or as ASCII in one byte");
                break;
            }
        }
    }

    // For each pair of one-byte sections, the bytes of the first that do
    // not come back when recoded into the second and back.
    void round_trips(const std::vector<SECTION_READ>& all) {
        auto there = std::make_unique<BYTE_TABLE>(), back = std::make_unique<BYTE_TABLE>();
        for (const SECTION_READ& a : all) {
            if (!one_byte(a.cp)) continue;
            for (const SECTION_READ& b : all) {
                if (&a == &b || !one_byte(b.cp)) continue;
                build_byte_table(a.cp, b.cp, *there);
                build_byte_table(b.cp, a.cp, *back);
                std::vector<unsigned> lost;
                for (unsigned c = 0x80; c < 256; ++c) {
                    const REPLACEMENT& r = there->rep[c];
                    if (r.len != 1 || back->rep[r.bytes[0]].len != 1 || back->rep[r.bytes[0]].bytes[0] != c)
                        lost.push_back(c);
                }
                if (!lost.empty())
                    add(a.line, false,
                        "[" + std::string(a.cp.name) + "] through " + section_ref(b) + ": " +
                            std::to_string(lost.size()) + " bytes do not come back: " + byte_ranges(lost));
            }
        }
    }

private:
    static std::size_t lister(const std::vector<SECTION_READ>& all, std::string_view id) {
        return FIRST_LISTING(all, id, [](const SECTION_READ& s) -> const CODEPAGE& { return s.cp; });
    }

    static std::string byte_ranges(const std::vector<unsigned>& bytes) {
        static constexpr char HEX[] = "0123456789ABCDEF";
        const auto hex = [](unsigned b) { return std::string{HEX[b >> 4], HEX[b & 15]}; };
        std::string out;
        for (std::size_t i = 0; i < bytes.size();) {
            std::size_t j = i;
            while (j + 1 < bytes.size() && bytes[j + 1] == bytes[j] + 1) ++j;
            if (!out.empty()) out += ' ';
            out += hex(bytes[i]);
            if (j > i) out += "-" + hex(bytes[j]);
            i = j + 1;
        }
        return out;
    }

    std::vector<FINDING>& out_;
};

}  // namespace

std::vector<FINDING> CHECK_DATA_FILE() {
    std::vector<FINDING> out;
    // Kept out of the stack, which may not grow under a tight limit.
    const auto text = std::make_unique<CHECKED_TEXT>();
    CHECKED_TEXT& t = *text;
    CHECK check(out);
    std::vector<SECTION_READ> all;
    SECTION_READ defaults;
    defaults.line = 1;
    SELECTION asked;
    try {
        asked = DEFAULT_PARAMS();
        defaults.keys = t.keys_from(1);
        defaults.whole = true;
        const SECTIONS_END end = for_each_section(
            [&]() -> CODEPAGE& {
                all.emplace_back().line = t.line();
                return all.back().cp;
            },
            [&](const CODEPAGE&) {
                all.back().keys = t.keys_from(all.back().line);
                all.back().whole = true;
                return true;
            });
        if (end == SECTIONS_END::AT_MOST && MORE_SECTIONS())
            check.add(t.line(), true,
                      "this section and those behind it are never read: selection reads " +
                          std::to_string(MAX_SECTIONS) + " sections at most");
    } catch (const RUN_FAILED&) {
        if (INI_FIL.failed) throw;  // the file could not be read: no finding of what it says
        check.add(t.line(), true, "the file stops reading as a data file here (\"wrong .ini file\")");
        if (!all.empty() && !all.back().whole) all.pop_back();  // the section it broke in
        if (!defaults.whole) return out;
    }
    check.default_identifiers(all, defaults, asked.src_id, asked.dst_id);
    check.identifiers(all);
    check.lengths(all);
    check.slots(all);
    check.round_trips(all);
    std::stable_sort(out.begin(), out.end(),
                     [](const FINDING& a, const FINDING& b) { return a.line < b.line; });
    return out;
}

std::vector<FINDING> CHECK_DATA_FILE(std::string_view text) {
    MEMORY_SOURCE memory{text};
    open_dos_text(INI_FIL, memory);
    return CHECK_DATA_FILE();
}

}  // namespace tavo
