// Why a run failed, as its cause line says it: the system's words for the
// error that happened, never a stale one; and a FIFO with no writer, which
// would hold a run that must replace or read twice what it names, is
// refused at once with the reason.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

using namespace tavo_test;
namespace fs = std::filesystem;

namespace {

struct REASON_CASE {
    const char* what;
    std::vector<std::string> args;
    std::string out;  // behind the banner
    std::string reason, cause;
};

}  // namespace

TEST(Reasons, EachFailureSaysWhatHappenedInTheSystemsWords) {
    Workspace ws({{"a.txt", to_cp1251("Привет")}});
    fs::create_directory(ws / "folder");
    ASSERT_EQ(mkfifo((ws / "fifo").c_str(), 0600), 0);
    const std::string each_a = "a.txt (Windows 1251 codepage to Dos,Os/2 866 codepage): OK.\n";
    const std::vector<REASON_CASE> cases = {
        {"a FIFO in place", {"fifo"}, "", OPEN_SOURCE, "fifo: Not a regular file"},
        {"a FIFO as a second name of itself", {"fifo", "./fifo"}, "", OPEN_SOURCE, "fifo: Not a regular file"},
        {"a FIFO under --each, before a file",
         {"--each", "fifo", "a.txt"},
         "fifo (Windows 1251 codepage to Dos,Os/2 866 codepage): failed.\n" + each_a,
         OPEN_SOURCE,
         "fifo: Not a regular file"},
        {"a FIFO under --auto",
         {"--auto", "-d", "fifo", "b.txt"},
         "",
         INVALID_PARAMETERS,
         "fifo: --auto reads its source twice: a regular file only"},
        {"standard input (the null device) in place", {"/dev/stdin"}, "", OPEN_SOURCE, "/dev/stdin: Not a regular file"},
        {"a file of /proc in place, whose folder takes no new file",
         {"/proc/version"},
         "",
         OPEN_DEST,
         "/proc/version: Permission denied"},
    };
    for (const REASON_CASE& c : cases) {
        write_file(ws / "a.txt", to_cp1251("Привет"));
        const RUN_RESULT r = ws(c.args);
        EXPECT_EQ(r, failed_run(BANNER + c.out, c.reason, c.cause)) << c.what;
    }
    EXPECT_FALSE(exists(ws / "b.txt"));
    EXPECT_EQ(temporaries_in(ws.dir.path()), 0u);
}

// A FIFO into another destination is read as a pipe is, its writer waited
// for: only a file to replace or to read twice must be a regular one.
TEST(Reasons, AFIFOIntoAnotherDestinationIsStillRead) {
    Workspace ws;
    ASSERT_EQ(mkfifo((ws / "fifo").c_str(), 0600), 0);
    std::thread writer([&] { write_file(ws / "fifo", to_cp1251("Привет")); });
    const RUN_RESULT r = ws({"fifo", "out.txt"});
    writer.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(ws / "out.txt"), to_cp866("Привет"));
}
