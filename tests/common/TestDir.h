#pragma once
// A throw-away folder per test, with small file helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempDir
{
public:
    // prefix tells whose folder a left-over one was.
    explicit TempDir(const std::string &prefix = "kcommon")
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
        if (char *p = ::mkdtemp(tmpl.data()))
            m_path = p;
        EXPECT_FALSE(m_path.empty());
    }
    ~TempDir()
    {
        std::error_code ec;
        // Read-only stamp files must not keep the folder alive.
        std::filesystem::remove_all(m_path, ec);
    }
    // Folder path with a trailing '/'.
    std::string path() const { return m_path + "/"; }
    std::string operator/(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline void WriteFile(const std::string &path, const std::string &bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
