// Runs of the real program with the fault library preloaded (fault/): a
// system call made to fail, to raise the kernel's signal, or to stop the
// run where it stands; and the two recoding methods the fault tests run.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace tavo_test {

// One fault to inject: FAULT_CALL, FAULT_PATH, FAULT_AT (0: count only),
// FAULT_TIMES and FAULT_ERRNO of the preloaded library (SIGSYS or SIGTRAP:
// the kernel's signal at the call); with `named`, new files are made as on
// a file system without unnamed ones (O_TMPFILE); with `stop`, the chosen
// call stops the run instead (FAULT_STOP).
struct FAULT {
    std::string call;
    std::string path;
    long at = 0;
    long times = 1;
    std::string error = "ENOSPC";
    bool named = false;
    bool stop = false;
};

// A new file the run makes: unnamed until complete, or named ".tavo-" at
// once where the file system has no unnamed files, and for the rename.
inline const std::string NEW_FILES = "O_TMPFILE|.tavo-";

struct OUTCOME {
    RUN_RESULT run;
    long calls = 0;      // counted calls
    long injected = 0;   // of them made to fail
    long signalled = 0;  // of them met by the kernel's signal
};

// The environment that preloads the fault library with `f`, its report to
// `report`.
inline std::vector<std::string> fault_environment(const FAULT& f, const std::string& report) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    // A sanitized program wants its runtime first among the libraries; the
    // fault library is preloaded before it.
    const std::string asan_options = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    return {"LD_PRELOAD=" TAVO_FAULT_SHIM,
            "FAULT_CALL=" + f.call,
            "FAULT_PATH=" + f.path,
            "FAULT_AT=" + std::to_string(f.at),
            "FAULT_TIMES=" + std::to_string(f.times),
            "FAULT_ERRNO=" + f.error,
            "FAULT_REPORT=" + report,
            "ASAN_OPTIONS=" + asan_options,
            std::string("FAULT_NO_TMPFILE=") + (f.named ? "1" : "0"),
            std::string("FAULT_STOP=") + (f.stop ? "1" : "0")};
}

// Runs tavo in `dir` with the fault library preloaded.
inline OUTCOME run_with(const std::string& tavo, const std::vector<std::string>& args, const std::string& dir,
                        const FAULT& f) {
    TempDir scratch;
    const std::string report = scratch / "report";
    OUTCOME o;
    o.run = run(tavo, args, dir, fault_environment(f, report));
    std::string word;
    std::istringstream in(read_file(report));
    in >> word >> o.calls >> word >> o.injected >> word >> o.signalled;
    return o;
}

// A run stopped at a call, as FAULT_STOP stops it, then sent `sig` and let
// go on; its status, standard output and standard error.
inline RUN_RESULT signalled_at(const Workspace& ws, const std::vector<std::string>& args, const FAULT& at, int sig) {
    TempDir scratch;
    FAULT stop = at;
    stop.stop = true;
    const pid_t pid = start_with_errors(ws.tavo, args, ws.dir.path(), fault_environment(stop, scratch / "report"),
                                        scratch / "out", scratch / "err");
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    EXPECT_TRUE(WIFSTOPPED(status)) << "the run ended before it was stopped";
    kill(pid, sig);
    kill(pid, SIGCONT);
    const int code = wait_for(pid);
    return {code, read_file(scratch / "out"), read_file(scratch / "err")};
}

// Recoding methods: byte for byte (1251 to 866, the default) and by
// sequences (the transliteration to 866), on sources of several reads and
// writes.
struct METHOD {
    const char* name;
    std::vector<std::string> options;
    std::string text;
};

inline const std::vector<METHOD>& methods() {
    static const std::vector<METHOD> m = {
        {"bytes", {}, repeated(to_cp1251("Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n"), 300000)},
        {"sequences", {"-t", "-d"}, repeated("Shchuka i yozh s'eli zhuka; YU Yu tsha.\r\n", 300000)},
    };
    return m;
}

}  // namespace tavo_test
