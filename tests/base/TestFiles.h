#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/Log.h"

namespace base_test {

// A fresh directory under /tmp, removed with everything in it. Mode 0755 so a test that drops its
// filesystem identity can still reach it.
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/opencity-base-XXXXXX";
        if (::mkdtemp(name) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = name;
        ::chmod(name, 0755);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Files next to `file` whose names start with "<name>.corrupt-".
inline std::vector<std::filesystem::path> asideCopies(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> out;
    const std::string prefix = file.filename().string() + ".corrupt-";
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path())) {
        if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
    }
    return out;
}

// Captures log lines for the test and keeps stderr quiet.
class LogCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::setStderr(false);
        engine::Log::startCapture();
    }
    void TearDown() override {
        engine::Log::stopCapture();
        engine::Log::setStderr(true);
    }
    static size_t errorCount() {
        size_t n = 0;
        for (const auto& line : engine::Log::captured()) n += line.level == engine::LogLevel::Error;
        return n;
    }
};

}  // namespace base_test
