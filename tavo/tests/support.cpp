/*
 * Gives the end-to-end tests real folders, real files and real child processes instead of stubs. A
 * test makes a folder, copies the built program into it, writes input files, runs the copy there
 * and compares status, output and resulting files byte for byte. Files go through binary streams,
 * so CR LF and bytes above 0x7F arrive unchanged. Setup failures throw, which keeps them apart
 * from a bad exit status of the tested program.
 */
#include "support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tavo_test {

const std::string BANNER =
    "TaVO v1.11 - recoder of Cyrillic text files between codepages\n"
    "Free software, given as it is, with no warranty of any kind.\n"
    "\n";

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavo-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the final
    // name is known only after it returns.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // With an error code a failed removal is ignored instead of throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that can't be opened reads as an empty string, just like an empty one; use exists()
    // to tell them apart.
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat doesn't follow links, so a dangling symbolic link still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

RUN_RESULT run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
    TempDir scratch;
    const std::string out_path = scratch / "stdout";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Actions run in the order added, so the output file is opened before the folder changes.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid;
    const int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) throw std::runtime_error("spawn " + program);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by signal 6 gives 134.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {code, read_file(out_path)};
}

std::string install_tavo(const TempDir& dir, const std::string& name) {
    const std::string path = dir / name;
    std::filesystem::copy_file(TAVO_BINARY, path, std::filesystem::copy_options::overwrite_existing);
    return path;
}

// The 1251 letters: а-я are E0-FF, А-Я are C0-DF, ё B8, Ё A8.
std::string to_cp1251(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // For я, D1 8F gives 0x44F, which becomes 0xC0 + 0x3F = 0xFF.
        const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
        if (cp == 0x401) out += '\xA8';
        else if (cp == 0x451) out += '\xB8';
        else if (cp >= 0x410 && cp <= 0x44F) out += static_cast<char>(0xC0 + (cp - 0x410));
        else throw std::runtime_error("not a Russian letter");
    }
    return out;
}

}  // namespace tavo_test
