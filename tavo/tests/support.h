// Test support: temporary folders, whole files, and runs of the real
// program with its standard output captured.
#pragma once

#include <string>
#include <vector>

namespace tavo_test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);

struct RUN_RESULT {
    int status;  // exit status, or 128 + signal
    std::string out;
};

// Runs `program` with `args` in folder `cwd`, standard input from
// /dev/null, and returns its status and standard output.
RUN_RESULT run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);

// Copies the built tavo into dir under `name` and returns its path: the
// copy finds its data file beside itself.
std::string install_tavo(const TempDir& dir, const std::string& name = "tavo");

// The banner every run begins with.
extern const std::string BANNER;

// Windows 1251 bytes of a UTF-8 Russian text (the 66 letters, ASCII kept).
std::string to_cp1251(const std::string& utf8);

}  // namespace tavo_test
