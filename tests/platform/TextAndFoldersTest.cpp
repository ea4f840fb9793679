/*
 * Covers three platform helpers: conversion between Cp1252 bytes and QString, the lookup of
 * standard folders, and the start of a program. The folder test steers the lookup through
 * environment variables, which ScopedEnv sets and puts back. The process test starts a real
 * program and looks for its effect in a temporary folder.
 */
#include "TestApp.h"

#include "platform/core/Cp1252.h"
#include "platform/core/Process.h"
#include "platform/core/Pump.h"
#include "platform/core/ShellFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

using platform::ShellFolder;
using platform::ShellFolderKind;

TEST(Cp1252, AllBytesSurviveARoundTrip)
{
    // The first byte is zero, so both conversions must go by length and not stop at a terminator.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const QString text = platform::FromCp1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(platform::ToCp1252(text), all);
}

TEST(Cp1252, HighBlockAndUnmappableCharacters)
{
    struct Case
    {
        unsigned char byte;
        char16_t code;
    };
    // Only 0x80 to 0x9F differ from Latin-1: 0x80 is the euro sign, U+20AC. 0x81 has no character
    // in the code page and maps to the control code of the same number, which keeps the round trip
    // lossless.
    const Case cases[] = {{0x80, 0x20AC}, {0x8A, 0x0160}, {0x99, 0x2122}, {0x9F, 0x0178},
                          {0x81, 0x0081}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0x41, 0x0041}};
    for (const Case &c : cases) {
        const std::string byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(platform::FromCp1252(byte), QString(QChar(c.code))) << int(c.byte);
    }
    // Greek alpha, a CJK sign and one character outside the BMP: one '?' each.
    EXPECT_EQ(platform::ToCp1252(QString::fromUtf8("a\u03b1\u4e2d\U0001F600z")), "a???z");
}

namespace {

// Sets a variable for one scope, or removes it when the value is null. Guards on the same name may
// nest, since they unwind in reverse order. The name is kept as a pointer and must outlive the
// guard.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const char *value)
        : m_name(name)
    {
        // The old value is copied before the change, which may invalidate getenv's pointer. m_had
        // tells a variable that was empty from one that was unset.
        if (const char *old = std::getenv(name))
            m_old = old, m_had = true;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { m_had ? ::setenv(m_name, m_old.c_str(), 1) : ::unsetenv(m_name); }

private:
    const char *m_name;
    std::string m_old;
    bool m_had = false;
};

} // namespace

TEST(ShellFolder, EnvironmentAndDefaults)
{
    // Clearing these keeps the settings of the machine out of the defaults, and the fixed HOME
    // gives the user's data folder a known path.
    ScopedEnv program("KESTRANE_PROGRAM_FOLDER", nullptr);
    ScopedEnv common("KESTRANE_COMMON_FILES", nullptr);
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", "/home/tester");
    ScopedEnv docs("KESTRANE_COMMON_DOCUMENTS", nullptr);
    ScopedEnv appdata("KESTRANE_COMMON_APPDATA", nullptr);

    // applicationDirPath needs an application object, so this has to come before the folder is
    // read.
    testApp();
    const std::string exeFolder =
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() + "/";
    EXPECT_EQ(ShellFolder(ShellFolderKind::Program), exeFolder);
    EXPECT_EQ(ShellFolder(ShellFolderKind::CommonFiles), exeFolder + "CommonFiles/");
    EXPECT_EQ(ShellFolder(ShellFolderKind::UserAppData), "/home/tester/.local/share/");
    EXPECT_EQ(ShellFolder(ShellFolderKind::CommonDocuments), "/srv/");
    EXPECT_EQ(ShellFolder(ShellFolderKind::CommonAppData), "/var/lib/");

    struct Case
    {
        const char *var;
        const char *value;
        ShellFolderKind kind;
        const char *result;
    };
    const Case cases[] = {
        {"KESTRANE_PROGRAM_FOLDER", "/opt/k", ShellFolderKind::Program, "/opt/k/"},
        {"KESTRANE_COMMON_FILES", "/opt/c/", ShellFolderKind::CommonFiles, "/opt/c/"},
        {"XDG_DOCUMENTS_DIR", "/d", ShellFolderKind::UserDocuments, "/d/"},
        {"XDG_DATA_HOME", "/x/share", ShellFolderKind::UserAppData, "/x/share/"},
        {"XDG_DATA_HOME", "relative", ShellFolderKind::UserAppData, "/home/tester/.local/share/"},
        {"KESTRANE_COMMON_DOCUMENTS", "/cd", ShellFolderKind::CommonDocuments, "/cd/"},
        {"KESTRANE_COMMON_APPDATA", "/ca", ShellFolderKind::CommonAppData, "/ca/"},
    };
    // Each guard ends with its pass, so rows do not affect one another. A value gains a closing
    // slash unless it has one, and a relative XDG_DATA_HOME is passed over for the default.
    for (const Case &c : cases) {
        ScopedEnv set(c.var, c.value);
        EXPECT_EQ(ShellFolder(c.kind), c.result) << c.var << "=" << c.value;
    }
    {
        // With its own variable unset, the common folder follows the program folder, even when
        // that one is overridden.
        ScopedEnv set("KESTRANE_PROGRAM_FOLDER", "/opt/k");
        EXPECT_EQ(ShellFolder(ShellFolderKind::CommonFiles), "/opt/k/CommonFiles/");
    }
}

TEST(Process, ArgumentsReachTheProgramLiterallyWithoutAShell)
{
    testApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A shell would split this at the semicolon and run a second touch that creates "injected".
    // Passed literally, it is one file name.
    const QString odd = dir.filePath("a b; touch injected $(x)");
    int64_t pid = 0;
    ASSERT_TRUE(platform::StartProcess("touch", {odd}, dir.path(), &pid));
    EXPECT_GT(pid, 0);
    // The program runs on its own after the start, so its file may take a moment to appear.
    EXPECT_TRUE(platform::PumpUntil(5000, [&] { return QFile::exists(odd); }));
    EXPECT_FALSE(QFile::exists(dir.filePath("injected")));
    EXPECT_FALSE(platform::StartProcess(dir.filePath("no-such-program"), {}));
}
