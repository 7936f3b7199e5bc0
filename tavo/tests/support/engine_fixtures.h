// Codepage records for the engine's tests and benchmark: the four codepages
// of the default data file, a stand-in for the table ordering, and text in
// those codepages written as UTF-8 in the sources.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "run_state.h"

namespace tavo::fixtures {

// A record named `name` whose letter tables hold the given entries from slot
// 0 on; the counts are 0 until `order_tables` sets them.
CODEPAGE make_codepage(const char* name, std::initializer_list<std::string_view> lower,
                       std::initializer_list<std::string_view> upper);

// Puts the given entries into the record's symbol table from slot 0 on; the
// rest becomes empty.
void set_symbols(CODEPAGE& cp, std::initializer_list<std::string_view> symbols);

// The four codepages as the default data file lists them, before ordering.
CODEPAGE translit();
CODEPAGE dos866();
CODEPAGE win1251();
CODEPAGE koi8();
// The letters in UTF-8, two bytes each, as the complete data file has them.
CODEPAGE utf8();

// Orders a source and a destination record for matching with the
// selection's own CODEPAGE_SORT, table by table, as selection leaves them;
// the counts go into the source record.
void order_tables(CODEPAGE& src, CODEPAGE& dst);

// UTF-8 text with the Russian letters (and ё) written in a codepage's bytes:
// letter slot k of the lower table is а + k for k < 32 and ё for 32, the
// same in capitals for the upper table. Other characters must be ASCII.
std::string encode(const CODEPAGE& cp, std::string_view utf8);

}  // namespace tavo::fixtures
