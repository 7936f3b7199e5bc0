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

namespace {

// A script run by bash in `dir`, with T naming tavo there.
RUN_RESULT bash_in(const Workspace& ws, const std::string& dir, const std::string& script) {
    return run("/bin/bash", {"-c", "T=\"$0\"; " + script, ws.tavo}, dir);
}

// A folder in `ws`, writable by all and sticky, as /tmp is, owned by root.
std::string sticky_folder(const Workspace& ws) {
    EXPECT_EQ(chmod(ws.dir.path().c_str(), 0755), 0);
    const std::string sticky = ws / "sticky";
    EXPECT_EQ(mkdir(sticky.c_str(), 01777), 0);
    EXPECT_EQ(chmod(sticky.c_str(), 01777), 0);
    return sticky;
}

constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

}  // namespace

// Whatever name leads to the source, it is the source: one through the
// descriptor the run itself reads it by (fd 3, the first free one) is only
// there once the source is open, and even with a second name keeping it
// from being replaced in place, it must never be emptied and written.
TEST(Destinations, ANameOfTheOpenSourceIsTheSourceAndRecodedInPlace) {
    DESTINATIONS ws;
    for (const std::string name : {"/proc/self/fd/3", "/dev/fd/3"}) {
        write_file(ws / "a.txt", TEXT);
        fs::remove(ws / "second.txt");
        fs::create_hard_link(ws / "a.txt", ws / "second.txt");
        const RUN_RESULT r = bash_in(ws, ws.dir.path(), "exec 3<&- 4<&-; \"$T\" a.txt " + name);
        EXPECT_EQ(r.status, 0) << name << "\n" << r.out << r.err;
        EXPECT_EQ(read_file(ws / "a.txt"), ws.recoded) << name;
        EXPECT_EQ(read_file(ws / "second.txt"), TEXT) << name << ": the other name keeps the old text";
        EXPECT_EQ(temporaries_in(ws.dir.path()), 0u) << name;
    }
}

// With fs.protected_symlinks the kernel follows a link in a sticky folder
// open to all only for the link's owner or the folder's, root included: a
// link another user planted there leads root nowhere, to a file that is
// there or not, as the shell's ">" would. The kernel's settings belong to
// the whole machine and every run on it, so they are read, never set: each
// link is tried by the shell first, and tavo must follow it exactly where
// the shell did.
TEST(Destinations, ALinkAnotherUserPlantedInAStickyFolderIsFollowedOnlyWhereTheKernelWould) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant another user's link";
    DESTINATIONS ws;
    const std::string sticky = sticky_folder(ws);
    write_file(ws / "victim.txt", "root's own\n");
    struct CASE {
        const char* link;
        const char* target;  // relative to the workspace
        uid_t owner;
    };
    const CASE cases[] = {
        {"dangling", "made.txt", NOBODY},
        {"existing", "victim.txt", NOBODY},
        {"own", "own.txt", 0},
    };
    bool refused = false;
    for (const CASE& c : cases) {
        const std::string link = sticky + "/" + c.link;
        fs::create_symlink(std::string("../") + c.target, link);
        ASSERT_EQ(lchown(link.c_str(), c.owner, c.owner == 0 ? 0 : NOGROUP), 0);
        const bool kernel_follows = shell(sticky, std::string(": >>") + c.link + " && echo ok") == "ok\n";
        if (c.owner == 0) {
            ASSERT_TRUE(kernel_follows) << c.link << ": the kernel refuses root its own link";
        }
        refused = refused || !kernel_follows;
        if (kernel_follows && c.owner == 0) fs::remove(ws / c.target);
        const bool there = exists(ws / c.target);
        const std::string before = there ? read_file(ws / c.target) : "";
        const RUN_RESULT r = run(ws.tavo, {"src.txt", std::string("sticky/") + c.link}, ws.dir.path());
        if (kernel_follows) {
            EXPECT_EQ(r.status, 0) << c.link << "\n" << r.err;
            EXPECT_EQ(read_file(ws / c.target), ws.recoded) << c.link;
        } else {
            EXPECT_TRUE(failed_with(r, OPEN_DEST)) << c.link << "\n" << r.err;
            EXPECT_EQ(exists(ws / c.target), there) << c.link;
            EXPECT_EQ(there ? read_file(ws / c.target) : "", before) << c.link;
        }
        EXPECT_TRUE(fs::is_symlink(link)) << c.link;
        EXPECT_EQ(temporaries_in(ws.dir.path()) + temporaries_in(sticky), 0u) << c.link;
    }
    if (!refused) GTEST_SKIP() << "fs.protected_symlinks is off here: only links the kernel follows were tried";
}

namespace {

// A run of tavo in `ws` that reads `level` as fs.protected_regular: in a
// mount namespace of its own a file holding it is bound over the setting,
// so the machine's value is neither read nor changed. Status 99 where no
// such namespace can be made.
RUN_RESULT run_at_level(const DESTINATIONS& ws, const std::string& level, const std::string& args) {
    write_file(ws / "level", level + "\n");
    return bash_in(ws, ws.dir.path(),
                   "unshare -m --propagation private sh -c "
                   "'mount --bind level /proc/sys/fs/protected_regular 2>/dev/null || exit 99; exec \"$@\"' "
                   "sh \"$T\" " + args);
}

}  // namespace

// With fs.protected_regular the kernel lets no one, root included, open with
// O_CREAT another user's file in a sticky folder open to all (at level 2,
// open to its group too): replacing it would hand the new file, and the
// caller's text, to the user who planted it. The level tavo reads is a
// private one, as the machine's belongs to every run on it.
TEST(Destinations, AFileAnotherUserPlantedInAStickyFolderIsNotReplacedWhereTheKernelRefusesIt) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant another user's file";
    DESTINATIONS ws;
    const std::string sticky = sticky_folder(ws);
    const std::string planted = sticky + "/planted.txt";
    write_file(planted, "planted\n");
    ASSERT_EQ(chown(planted.c_str(), NOBODY, NOGROUP), 0);
    ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
    for (const std::string level : {"1", "2"}) {
        const RUN_RESULT r = run_at_level(ws, level, "src.txt sticky/planted.txt");
        if (r.status == 99) GTEST_SKIP() << "no mount namespace here, to set the level for tavo alone";
        // The reason is the kernel's, as the shell's ">" would meet it.
        EXPECT_EQ(r, failed_run(r.out, OPEN_DEST, "sticky/planted.txt: Permission denied")) << "level " << level;
        EXPECT_EQ(read_file(planted), "planted\n") << "level " << level;
        EXPECT_EQ(status_of(planted).st_uid, NOBODY) << "level " << level;
        EXPECT_EQ(temporaries_in(sticky), 0u) << "level " << level;
    }
    // Root's own file there is replaced as anywhere.
    write_file(sticky + "/own.txt", "old\n");
    EXPECT_EQ(run_at_level(ws, "1", "src.txt sticky/own.txt").status, 0);
    EXPECT_EQ(read_file(sticky + "/own.txt"), ws.recoded);
}

namespace {

// A folder made append-only (chattr +a) for the life of the object: names
// can be made there, never removed or replaced.
class APPEND_ONLY {
public:
    explicit APPEND_ONLY(const std::string& dir) : dir_(dir) {
        held_ = shell("/", "chattr +a '" + dir_ + "' && echo ok") == "ok\n";
    }
    ~APPEND_ONLY() {
        if (held_) (void)shell("/", "chattr -a '" + dir_ + "'");
    }
    APPEND_ONLY(const APPEND_ONLY&) = delete;
    APPEND_ONLY& operator=(const APPEND_ONLY&) = delete;
    bool held() const { return held_; }

private:
    std::string dir_;
    bool held_ = false;
};

}  // namespace

// In an append-only folder a name once made stays: a new file named there
// for a rename could never be taken away again. A new destination still
// gets its name once complete, one that exists is written where it is,
// in place fails before anything is made, and a first run leaves no second
// name of its data file.
TEST(Destinations, AnAppendOnlyFolderGetsNoNameThatCannotBeRemoved) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, for chattr +a";
    DESTINATIONS ws;
    const std::string folder = ws / "kept";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    write_file(folder + "/old.txt", "old\n");
    write_file(folder + "/in.txt", TEXT);
    const std::string tavo = install_tavo(ws.dir, "kept/tavo");
    const APPEND_ONLY append_only(folder);
    if (!append_only.held()) GTEST_SKIP() << "this file system takes no append-only flag (or no chattr here)";
    const RUN_RESULT first = run(tavo, {"src.txt", "kept/new.txt"}, ws.dir.path());
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(read_file(folder + "/new.txt"), ws.recoded);
    EXPECT_EQ(read_file(folder + "/tavo.ini"), read_file(ws / "tavo.ini"));
    EXPECT_EQ(temporaries_in(folder), 0u) << "first run, to a new file";
    const RUN_RESULT over = run(ws.tavo, {"src.txt", "kept/old.txt"}, ws.dir.path());
    EXPECT_EQ(over.status, 0) << over.err;
    EXPECT_EQ(read_file(folder + "/old.txt"), ws.recoded);
    EXPECT_EQ(temporaries_in(folder), 0u) << "over a file";
    EXPECT_TRUE(failed_with(run(ws.tavo, {"kept/in.txt"}, ws.dir.path()), OPEN_DEST));
    EXPECT_EQ(read_file(folder + "/in.txt"), TEXT);
    EXPECT_EQ(temporaries_in(folder), 0u) << "in place";
}

// The kernel drops the set-user-ID and set-group-ID bits on a write by one
// without CAP_FSETID, and a file's capabilities on any write: the new file
// gets them once its last byte is written. A user's own set-id program
// recoded by that user keeps its bits; root's capabilities stay.
TEST(Destinations, SetIdBitsAndCapabilitiesOutliveTheWritingOfTheNewFile) {
    if (geteuid() != 0 || shell("/", "command -v runuser") == "failed")
        GTEST_SKIP() << "needs root and runuser, to run as nobody and to set capabilities";
    DESTINATIONS ws;
    ASSERT_EQ(chmod(ws.dir.path().c_str(), 0755), 0);
    const std::string mine = ws / "mine";
    ASSERT_EQ(mkdir(mine.c_str(), 0755), 0);
    ASSERT_EQ(chown(mine.c_str(), NOBODY, NOGROUP), 0);
    for (const mode_t mode : {04755, 02755, 06750}) {
        for (const bool in_place : {true, false}) {
            const std::string what = std::to_string(mode) + (in_place ? " in place" : " over a file");
            write_file(mine + "/f.txt", in_place ? TEXT : "old\n");
            ASSERT_EQ(chown((mine + "/f.txt").c_str(), NOBODY, NOGROUP), 0);
            ASSERT_EQ(chmod((mine + "/f.txt").c_str(), mode), 0);
            const std::string args = in_place ? "mine/f.txt" : "src.txt mine/f.txt";
            EXPECT_EQ(shell(ws.dir.path(), "runuser -u nobody -- ./tavo " + args + " >/dev/null && echo ok"),
                      "ok\n")
                << what;
            EXPECT_EQ(read_file(mine + "/f.txt"), ws.recoded) << what;
            EXPECT_EQ(status_of(mine + "/f.txt").st_mode & 07777, mode) << what;
        }
    }
    write_file(ws / "cap.txt", TEXT);
    if (shell(ws.dir.path(), "setcap cap_net_raw+ep cap.txt && echo ok") != "ok\n")
        GTEST_SKIP() << "no setcap here, or this file system keeps no security attributes";
    const std::string caps = shell(ws.dir.path(), "getcap cap.txt");
    for (const bool in_place : {true, false}) {
        if (!in_place) {
            write_file(ws / "cap.txt", "old\n");
            ASSERT_EQ(shell(ws.dir.path(), "setcap cap_net_raw+ep cap.txt && echo ok"), "ok\n");
        }
        const RUN_RESULT r =
            run(ws.tavo,
                in_place ? std::vector<std::string>{"cap.txt"} : std::vector<std::string>{"src.txt", "cap.txt"},
                ws.dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(ws / "cap.txt"), ws.recoded);
        EXPECT_EQ(shell(ws.dir.path(), "getcap cap.txt"), caps) << (in_place ? "in place" : "over a file");
    }
}

// A new file in a set-group-ID folder takes the folder's group, and one
// who is no member of the original's group cannot give it that one: the
// group bits, meant for the original's group, would grant the folder's
// group what the original never did. They become the bits for others.
TEST(Destinations, GroupBitsAreNeverGivenToAnotherGroup) {
    if (geteuid() != 0 || shell("/", "command -v runuser") == "failed")
        GTEST_SKIP() << "needs root and runuser, to run as nobody with a group nobody is not in";
    DESTINATIONS ws;
    ASSERT_EQ(chmod(ws.dir.path().c_str(), 0755), 0);
    const std::string shared = ws / "shared";
    constexpr gid_t DAEMON = 1;  // the folder's group, which nobody is not in either
    ASSERT_EQ(mkdir(shared.c_str(), 0775), 0);
    ASSERT_EQ(chown(shared.c_str(), NOBODY, DAEMON), 0);
    ASSERT_EQ(chmod(shared.c_str(), 02775), 0);
    for (const bool in_place : {true, false}) {
        const std::string what = in_place ? "in place" : "over a file";
        write_file(shared + "/f.txt", in_place ? TEXT : "old\n");
        ASSERT_EQ(chown((shared + "/f.txt").c_str(), NOBODY, 0), 0);  // only group root may read it
        ASSERT_EQ(chmod((shared + "/f.txt").c_str(), 0640), 0);
        const std::string args = in_place ? "shared/f.txt" : "src.txt shared/f.txt";
        EXPECT_EQ(shell(ws.dir.path(), "runuser -u nobody -- ./tavo " + args + " >/dev/null && echo ok"),
                  "ok\n")
            << what;
        EXPECT_EQ(read_file(shared + "/f.txt"), ws.recoded) << what;
        const struct stat st = status_of(shared + "/f.txt");
        EXPECT_EQ(st.st_uid, NOBODY) << what;
        if (st.st_gid != 0) {
            EXPECT_EQ(st.st_mode & 07777, 0600u) << what << ": group " << st.st_gid;
        }
    }
    // With an ACL the group bits are its mask, which named entries need: the
    // entry for the file's group takes the permissions of that for others.
    write_file(shared + "/f.txt", TEXT);
    ASSERT_EQ(chown((shared + "/f.txt").c_str(), NOBODY, 0), 0);
    if (shell(shared, "setfacl -m u::rw,u:daemon:r,g::r,m::r,o::- f.txt && echo ok") != "ok\n")
        GTEST_SKIP() << "this file system (or this machine, without acl) takes no ACL";
    EXPECT_EQ(shell(ws.dir.path(), "runuser -u nobody -- ./tavo shared/f.txt >/dev/null && echo ok"), "ok\n");
    EXPECT_EQ(read_file(shared + "/f.txt"), ws.recoded);
    EXPECT_EQ(shell(shared, "getfacl -c f.txt"),
              "user::rw-\nuser:daemon:r--\ngroup::---\nmask::r--\nother::---\n\n");
}

// With standard error on the destination too (2>&1), console text would be
// written into the recoded text: none is written.
TEST(Destinations, StandardErrorOnTheDestinationGetsNoConsoleText) {
    DESTINATIONS ws;
    const std::vector<std::string> scripts = {
        "\"$T\" -w -d /dev/stdin /dev/stdout <src.txt >out.txt 2>&1",
        "\"$T\" src.txt /dev/stdout >out.txt 2>&1",
        "\"$T\" src.txt out.txt >out.txt 2>&1",
        "\"$T\" -w -d /dev/stdin /dev/stdout <src.txt 2>&1 | cat >out.txt",
    };
    for (const std::string& script : scripts) {
        fs::remove(ws / "out.txt");
        const RUN_RESULT r = bash_in(ws, ws.dir.path(), script);
        EXPECT_EQ(r, (RUN_RESULT{0, "", ""})) << script;
        EXPECT_EQ(read_file(ws / "out.txt"), ws.recoded) << script;
    }
    // The error line and its cause are still written, alone.
    const RUN_RESULT r = bash_in(ws, ws.dir.path(), "\"$T\" missing.txt /dev/stdout >out.txt 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(ws / "out.txt"), error_lines(OPEN_SOURCE, "missing.txt: No such file or directory"));
}
