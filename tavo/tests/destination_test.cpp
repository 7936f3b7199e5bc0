// Where the result goes. A destination that is a regular file with one name,
// or none yet, is replaced whole by a new file, which takes over the old
// one's permission bits, access control list and extended attributes, as an
// in-place result does; the rest (a pipe, standard output, a file with a
// second name) is written where it is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support.h"

using namespace tavo_test;
namespace fs = std::filesystem;

namespace {

const std::string TEXT = to_cp1251("Ёж и щука\nСъешь же ещё этих мягких булок.\n");

// A workspace with src.txt and `recoded`, what it becomes in a new file.
struct DESTINATIONS : RECODED_WORKSPACE {
    DESTINATIONS() : RECODED_WORKSPACE(TEXT) {}
};

struct stat status_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

// The output of a shell command run in `dir`, or "failed".
std::string shell(const std::string& dir, const std::string& command) {
    const std::string line = "cd '" + dir + "' && " + command + " 2>/dev/null";
    std::string out;
    FILE* p = popen(line.c_str(), "r");
    if (!p) return "failed";
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    return pclose(p) == 0 ? out : "failed";
}

}  // namespace

TEST(Destinations, ARegularFileIsReplacedWholeKeepingItsModeAndANewOneTakesTheUmask) {
    DESTINATIONS ws;
    write_file(ws / "old.txt", "old text, longer than the result will be: " + std::string(500, 'x'));
    chmod((ws / "old.txt").c_str(), 0640);
    fs::create_symlink("old.txt", ws / "link.txt");
    fs::create_symlink("made.txt", ws / "dangling.txt");
    const mode_t mask = umask(0);
    umask(mask);
    struct CASE {
        const char* name;
        const char* file;  // the real file behind it
        mode_t mode;
    };
    const CASE cases[] = {
        {"old.txt", "old.txt", 0640},
        {"new.txt", "new.txt", 0666 & ~mask},
        {"link.txt", "old.txt", 0640},      // the file the link leads to; the link stays
        {"dangling.txt", "made.txt", 0666 & ~mask},
    };
    for (const CASE& c : cases) {
        const RUN_RESULT r = run(ws.tavo, {"src.txt", c.name}, ws.dir.path());
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out;
        EXPECT_EQ(read_file(ws / c.file), ws.recoded) << c.name;
        EXPECT_EQ(status_of(ws / c.file).st_mode & 07777, c.mode) << c.name;
        EXPECT_EQ(temporaries_in(ws.dir.path()), 0u) << c.name;
    }
    EXPECT_TRUE(fs::is_symlink(ws / "link.txt"));
    EXPECT_TRUE(fs::is_symlink(ws / "dangling.txt"));
}

TEST(Destinations, APipeStandardOutputAndAFileWithASecondNameAreWrittenWhereTheyAre) {
    DESTINATIONS ws;
    // A second name sees the result.
    write_file(ws / "linked.txt", "old\n");
    fs::create_hard_link(ws / "linked.txt", ws / "other-name.txt");
    EXPECT_EQ(run(ws.tavo, {"src.txt", "linked.txt"}, ws.dir.path()).status, 0);
    EXPECT_EQ(read_file(ws / "other-name.txt"), ws.recoded);

    // A pipe's reader gets the result.
    ASSERT_EQ(mkfifo((ws / "pipe").c_str(), 0600), 0);
    std::string through_pipe;
    std::thread reader([&] { through_pipe = read_file(ws / "pipe"); });
    EXPECT_EQ(run(ws.tavo, {"src.txt", "pipe"}, ws.dir.path()).status, 0);
    reader.join();
    EXPECT_EQ(through_pipe, ws.recoded);
    EXPECT_EQ(fs::status(ws / "pipe").type(), fs::file_type::fifo);

    // Standard output, a regular file, stays the file it is: a new file
    // renamed over its name would leave the output on the old one.
    const std::string out = ws / "out.txt";
    write_file(out, "");
    const ino_t before = status_of(out).st_ino;
    const pid_t pid = start(ws.tavo, {"src.txt", "/dev/stdout"}, ws.dir.path(), {}, out);
    EXPECT_EQ(wait_for(pid), 0);
    EXPECT_EQ(status_of(out).st_ino, before);
    EXPECT_EQ(status_of(out).st_nlink, 1u);
    EXPECT_GE(read_file(out).size(), ws.recoded.size());
    EXPECT_EQ(temporaries_in(ws.dir.path()), 0u);

    // A pipe named through /dev/fd, and an open file that has no name left:
    // both are written through the descriptor, and no file is made for them.
    const std::string tavo = "'" + ws.tavo + "'";
    EXPECT_EQ(shell(ws.dir.path(), "{ " + tavo + " src.txt /dev/fd/3 3>&1 >/dev/null | cat >piped.txt; } && echo ok"),
              "ok\n");
    EXPECT_EQ(read_file(ws / "piped.txt"), ws.recoded);
    EXPECT_EQ(shell(ws.dir.path(), "exec 3>gone.txt 4<gone.txt && rm gone.txt && " + tavo +
                                       " src.txt /dev/fd/3 >/dev/null && cat <&4"),
              ws.recoded);
    EXPECT_FALSE(exists(ws / "gone.txt"));
    EXPECT_FALSE(exists(ws / "gone.txt (deleted)"));
}

// A file of another owner could not keep its owner in a new file, and a
// folder with the sticky bit would refuse the rename only after the whole
// recoding: it is written where it is, as before.
TEST(Destinations, AFileOfAnotherOwnerInAStickyFolderIsWrittenWhereItIs) {
    if (geteuid() != 0 || shell("/", "command -v runuser") == "failed") GTEST_SKIP() << "needs root and runuser";
    DESTINATIONS ws;
    ASSERT_EQ(chmod(ws.dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir((ws / "sticky").c_str(), 01777), 0);
    ASSERT_EQ(chmod((ws / "sticky").c_str(), 01777), 0);
    write_file(ws / "sticky/s.txt", "old\n");
    ASSERT_EQ(chmod((ws / "sticky/s.txt").c_str(), 0666), 0);
    EXPECT_EQ(shell(ws.dir.path(), "runuser -u nobody -- ./tavo src.txt sticky/s.txt >/dev/null && echo ok"), "ok\n");
    EXPECT_EQ(read_file(ws / "sticky/s.txt"), ws.recoded);
    EXPECT_EQ(status_of(ws / "sticky/s.txt").st_uid, 0u);
    EXPECT_EQ(temporaries_in(ws / "sticky"), 0u);
}

// A file that did not exist is created as any new file is, so a folder's
// default ACL decides its permissions, not the umask alone.
TEST(Destinations, ANewFileTakesTheFolderDefaultAccessControlList) {
    DESTINATIONS ws;
    ASSERT_EQ(mkdir((ws / "shared").c_str(), 0777), 0);
    if (shell(ws.dir.path(), "setfacl -d -m u::rw,g::rw,o::r shared && echo ok") != "ok\n")
        GTEST_SKIP() << "this file system (or this machine, without acl) takes no default ACL";
    const mode_t mask = umask(022);
    EXPECT_EQ(run(ws.tavo, {"src.txt", "shared/new.txt"}, ws.dir.path()).status, 0);
    umask(mask);
    EXPECT_EQ(read_file(ws / "shared/new.txt"), ws.recoded);
    EXPECT_EQ(status_of(ws / "shared/new.txt").st_mode & 0777, 0664u);
}

TEST(Destinations, TheAccessControlListAndExtendedAttributesAreCarriedOver) {
    DESTINATIONS ws;
    const bool root = geteuid() == 0;
    // Owner rw, user daemon rw, group r, mask rw; attributes in every
    // namespace this user may set.
    std::string attributes = "setfattr -n user.note -v kept FILE";
    if (root) attributes += " && setfattr -n trusted.tavo -v 1 FILE && setfattr -n security.tavo -v 2 FILE";
    const auto dress = [&](const std::string& file) {
        std::string set = attributes;
        for (std::size_t at; (at = set.find("FILE")) != std::string::npos;) set.replace(at, 4, file);
        return shell(ws.dir.path(), "setfacl -m u::rw,u:daemon:rw,g::r,m::rw,o::- " + file + " && " + set) != "failed";
    };
    const auto attributes_of = [&](const std::string& file) {
        return shell(ws.dir.path(), "getfacl -c " + file) + shell(ws.dir.path(), "getfattr -d -m - -e hex " + file);
    };
    write_file(ws / "probe", "");
    if (!dress("probe")) GTEST_SKIP() << "this file system (or this machine, without acl and attr) takes no ACL or user attributes";
    const std::string expected = attributes_of("probe");
    ASSERT_NE(expected.find("user:daemon:rw-"), std::string::npos) << expected;
    ASSERT_NE(expected.find("user.note"), std::string::npos) << expected;
    // In place, and over an existing destination.
    for (const bool in_place : {true, false}) {
        write_file(ws / "file", in_place ? TEXT : "old\n");
        ASSERT_TRUE(dress("file"));
        const std::string before = attributes_of("file");
        const RUN_RESULT r = run(ws.tavo, in_place ? std::vector<std::string>{"file"}
                                                   : std::vector<std::string>{"src.txt", "file"},
                                 ws.dir.path());
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(read_file(ws / "file"), ws.recoded);
        EXPECT_EQ(attributes_of("file"), before) << (in_place ? "in place" : "over a file");
        EXPECT_EQ(status_of(ws / "file").st_mode & 0777, 0660u);
        fs::remove(ws / "file");
    }
}
