/*
 * Checks the ini reading and writing calls, and the replacing writer for whole files, against real
 * files. A test puts known bytes on disk, makes its calls, and compares the returned values or the
 * exact bytes left behind. The ini calls come in two forms: one takes the file first and returns
 * strings, the other takes it last and fills a character buffer or deletes through null arguments.
 * The tests keep their files in their own temporary folders and so do not depend on each other's
 * order.
 */
#include "platform/files/IniFile.h"

#include "platform/files/AtomicFile.h"

#include "TestDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Shared by the reading tests, which rely on its oddities: blanks around names and values, quotes,
// a second "mode" key, a line without an equals sign, a commented key and a second [general]. A
// changed line here also changes the expected names, values and lists in those tests.
const char *const kSample = "; settings written by hand\r\n"
                            "[General]\r\n"
                            "  Mode = 2  \r\n"
                            "Name=\"quoted text\"\r\n"
                            "Single='single'\r\n"
                            "mode=99\r\n"
                            "no equals sign here\r\n"
                            ";Hidden=1\r\n"
                            "Empty=\r\n"
                            "Long=abcdefghij\r\n"
                            "\r\n"
                            "[ Robot ]\r\n"
                            "Type=100\r\n"
                            "[general]\r\n"
                            "Extra=second section is never read\r\n";

// One lookup in the sample. Where nothing is to be found, the expected text is the default "dflt"
// that the test passes in.
struct ReadCase
{
    const char *section;
    const char *key;
    const char *expected;
};

TEST(IniRead, NamesIgnoreCaseFirstMatchWinsAndMissingGivesDefault)
{
    TempDir dir;
    WriteFile(dir / "a.ini", kSample);
    const ReadCase cases[] = {
        {"GENERAL", "MODE", "2"},           // case-blind, first of two keys
        {"general", "name", "quoted text"}, // double quotes removed
        {"General", "Single", "single"},    // single quotes removed
        {"General", "Empty", ""},           // present but empty: not the default
        {"General", "Hidden", "dflt"},      // commented out
        {"General", "no equals sign here", "dflt"},
        {"General", "Extra", "dflt"}, // only in the duplicate section
        {"robot", "type", "100"},     // blanks around the section name
        {"Missing", "Type", "dflt"},
        {"Robot", "Missing", "dflt"},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini::ReadString(dir / "a.ini", c.section, c.key, "dflt"), c.expected);
        // The buffer starts with a text, so a call that leaves it alone cannot pass for one that
        // stored an empty value.
        char buf[64] = "x";
        // The returned count leaves out the closing zero, so it equals the length of the text.
        const uint32_t n =
            ini::ReadString(c.section, c.key, "dflt", buf, sizeof buf, dir / "a.ini");
        EXPECT_STREQ(buf, c.expected);
        EXPECT_EQ(n, std::strlen(c.expected));
    }
    // A missing file is no error for a reader; it gives the default like a missing key.
    EXPECT_EQ(ini::ReadString(dir / "none.ini", "General", "Mode", "d"), "d");
}

TEST(IniRead, ValueIsCutToTheBuffer)
{
    TempDir dir;
    WriteFile(dir / "a.ini", kSample);
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    // Five bytes hold four characters and the closing zero, so "abcdefghij" comes back as "abcd"
    // with the count 4. The mark at index 5, the first byte past the given size, must survive.
    EXPECT_EQ(ini::ReadString("General", "Long", "", buf, 5, dir / "a.ini"), 4u);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(buf[5], '#');
    // Room for one byte is room for the closing zero only.
    EXPECT_EQ(ini::ReadString("General", "Long", "", buf, 1, dir / "a.ini"), 0u);
    EXPECT_STREQ(buf, "");
    buf[0] = '#';
    // With a size of zero not even the closing zero may be written, so the mark placed just before
    // stays.
    EXPECT_EQ(ini::ReadString("General", "Long", "", buf, 0, dir / "a.ini"), 0u);
    EXPECT_EQ(buf[0], '#');
    // The default is cut the same way.
    EXPECT_EQ(ini::ReadString("General", "Nope", "123456789", buf, 4, dir / "a.ini"), 3u);
    EXPECT_STREQ(buf, "123");
}

TEST(IniRead, IntegersTakeLeadingDigits)
{
    TempDir dir;
    // Blanks and a sign before the digits are accepted, and reading stops at the first other
    // character: "12abc" gives 12. With no digits at all, as in E and F, the default -1 comes
    // back.
    WriteFile(dir / "n.ini", "[N]\nA=42\nB=-7\nC=+3\nD=12abc\nE=abc\nF=\nG= 5 \nH=4294967295\n");
    const std::pair<const char *, int32_t> cases[] = {
        {"A", 42}, {"B", -7}, {"C", 3},  {"D", 12},       {"E", -1},
        {"F", -1}, {"G", 5},  {"H", -1}, {"Missing", -1},
    };
    for (const auto &[key, expected] : cases) {
        SCOPED_TRACE(key);
        // The section is asked for as "n" here and as "N" below, while both forms must give the
        // same number.
        EXPECT_EQ(ini::ReadInt(dir / "n.ini", "n", key, -1), expected);
        EXPECT_EQ(ini::ReadInt("N", key, -1, dir / "n.ini"), expected);
    }
}

TEST(IniRead, ListsOfNames)
{
    TempDir dir;
    WriteFile(dir / "a.ini", kSample);
    // The second [general] does not add a name, and the blanks inside "[ Robot ]" are dropped.
    EXPECT_EQ(ini::SectionNames(dir / "a.ini"), (std::vector<std::string>{"General", "Robot"}));
    // Names keep the file's spelling and order. The second "mode", the comment and the line
    // without an equals sign are not listed.
    EXPECT_EQ(ini::KeyNames(dir / "a.ini", "GENERAL"),
              (std::vector<std::string>{"Mode", "Name", "Single", "Empty", "Long"}));
    const auto entries = ini::SectionEntries(dir / "a.ini", "robot");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"Type", "100"}));
    EXPECT_TRUE(ini::HasSection(dir / "a.ini", "ROBOT"));
    EXPECT_FALSE(ini::HasSection(dir / "a.ini", "Other"));
    EXPECT_TRUE(ini::HasKey(dir / "a.ini", "general", "empty"));
    // The key stands only in the second [general], which lookups never reach.
    EXPECT_FALSE(ini::HasKey(dir / "a.ini", "general", "extra"));

    // The character call lists names as zero-separated texts with a closing zero.
    char buf[64];
    // A null section asks for the section names, and a section with a null key asks for its key
    // names. The count takes in the zero after each name but not the closing one: 8 for "General"
    // and 6 for "Robot" make 14.
    const uint32_t n = ini::ReadString(nullptr, nullptr, "", buf, sizeof buf, dir / "a.ini");
    // Both strings get an explicit length, since building them from a bare pointer would stop at
    // the first zero.
    EXPECT_EQ(std::string(buf, n), std::string("General\0Robot\0", 14));
    EXPECT_EQ(buf[n], '\0');
    char small[6];
    // An exact fit: "Type", its zero and the closing zero fill all six bytes, and the count is 5.
    EXPECT_EQ(ini::ReadString("Robot", nullptr, "", small, sizeof small, dir / "a.ini"), 5u);
    EXPECT_EQ(std::string(small, 6), std::string("Type\0\0", 6));
}

TEST(IniRead, SeesEditsMadeByOthers)
{
    TempDir dir;
    const std::string file = dir / "c.ini";
    WriteFile(file, "[S]\nK=1\n");
    // An old time stamp lets the reader keep the parsed file.
    timespec old[2] = {{0, UTIME_OMIT}, {1000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
    EXPECT_EQ(ini::ReadString(file, "S", "K"), "1");
    WriteFile(file, "[S]\nK=2\n"); // same size, same inode
    // The new stamp is old as well but differs from the first. Size and inode have not changed, so
    // they cannot show that a kept copy is out of date.
    old[1] = {2000000, 0};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
    EXPECT_EQ(ini::ReadString(file, "S", "K"), "2");
    WriteFile(file, "[S]\nK=3\n"); // fresh time stamp
    EXPECT_EQ(ini::ReadString(file, "S", "K"), "3");
}

// One write to a file holding "before", which must then hold exactly "after". A null value deletes
// the key, and a null key deletes the section.
struct WriteCase
{
    const char *name;
    const char *before;
    const char *section;
    const char *key;
    const char *value;
    const char *after;
};

TEST(IniWrite, ChangesOnlyWhatItMust)
{
    // A rewritten line is built anew but keeps the file's spelling of the key: writing KEY turns "
    // Key = old ; note" into "Key=new", without indent or note. A deleted section takes its
    // comments and blank lines with it up to the next header, while lines above its own header
    // stay. A new key or section after an unfinished last line first gives that line its line end.
    const WriteCase cases[] = {
        {"in place, other lines byte for byte, CRLF kept",
         ";c\r\n[A]\r\n x = 1 \r\n  Key = old ; note\r\n\r\n[B]\r\nKey=b\r\n", "a", "KEY", "new",
         ";c\r\n[A]\r\n x = 1 \r\nKey=new\r\n\r\n[B]\r\nKey=b\r\n"},
        {"first of duplicate keys", "[A]\nk=1\nk=2\n", "A", "K", "3", "[A]\nk=3\nk=2\n"},
        {"new key after the last key, before blank lines and comments",
         "[A]\na=1\n;c\nb=2\n\n\n[B]\nc=3\n", "A", "n", "v",
         "[A]\na=1\n;c\nb=2\nn=v\n\n\n[B]\nc=3\n"},
        {"new key in a section without keys goes below its header", "[A]\n\n[B]\nc=3\n", "a", "n",
         "v", "[A]\nn=v\n\n[B]\nc=3\n"},
        {"new key after a last line without line end", "[A]\r\na=1", "A", "b", "2",
         "[A]\r\na=1\r\nb=2\r\n"},
        {"new section at the end, LF kept", "[A]\na=1\n", "New", "k", "v",
         "[A]\na=1\n[New]\nk=v\n"},
        {"new section after a last line without line end", "[A]\na=1", "B", "k", "v",
         "[A]\na=1\n[B]\nk=v\n"},
        {"line break in a value ends the value", "[A]\n", "A", "k", "one\r\n[Evil]\nx=1",
         "[A]\nk=one\n"},
        {"delete key removes every copy in the section", "[A]\nk=1\nj=0\nK=2\n[B]\nk=3\n", "A", "k",
         nullptr, "[A]\nj=0\n[B]\nk=3\n"},
        {"delete section up to the next one", ";top\n[A]\nk=1\n;c\n\n[B]\nk=3\n", "a", nullptr,
         nullptr, ";top\n[B]\nk=3\n"},
        {"delete a missing key leaves the file", "[A]\nk=1\n", "A", "x", nullptr, "[A]\nk=1\n"},
        {"delete a missing section leaves the file", "[A]\nk=1\n", "X", nullptr, nullptr,
         "[A]\nk=1\n"},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "w.ini", c.before);
        // Deleting something that is not there also counts as success.
        EXPECT_TRUE(ini::WriteString(c.section, c.key, c.value, dir / "w.ini"));
        EXPECT_EQ(ReadFile(dir / "w.ini"), c.after);
    }
}

// Every kind of line end, and files that mix them: each line is found, a
// rewritten key keeps the rest of the file byte for byte, new lines take the
// file's first line end.
TEST(IniLineEnds, ReadAndRewriteWithCrLfOrCrLf)
{
    struct Case
    {
        const char *name;
        const char *before;
        // The state after both writes. The test then undoes them and expects "before" again.
        const char *after; // Mode=7 rewritten, New=1 added to [General]
    };
    // New=1 ends as the line above it does. In the mixed case that is the LF of "Log=on", although
    // the file starts with a CR. In the last case "Log=on" ends in a lone CR and the CR LF after
    // it is a blank line, so the new line goes between the two: "Log=on", CR, "New=1", CR, then
    // the blank line's CR LF.
    const Case cases[] = {
        {"CR LF", "[General]\r\nMode=2\r\nLog=on\r\n[Robot]\r\nType=100\r\n",
         "[General]\r\nMode=7\r\nLog=on\r\nNew=1\r\n[Robot]\r\nType=100\r\n"},
        {"LF", "[General]\nMode=2\nLog=on\n[Robot]\nType=100\n",
         "[General]\nMode=7\nLog=on\nNew=1\n[Robot]\nType=100\n"},
        {"CR alone", "[General]\rMode=2\rLog=on\r[Robot]\rType=100\r",
         "[General]\rMode=7\rLog=on\rNew=1\r[Robot]\rType=100\r"},
        {"CR alone, last line without one", "[General]\rMode=2\rLog=on\r[Robot]\rType=100",
         "[General]\rMode=7\rLog=on\rNew=1\r[Robot]\rType=100"},
        {"mixed, each line keeps its own", "[General]\rMode=2\r\nLog=on\n[Robot]\r\rType=100\n",
         "[General]\rMode=7\r\nLog=on\nNew=1\n[Robot]\r\rType=100\n"},
        // The file's first line end is a lone CR: a new line ending in it
        // before the blank LF line would read back as one CR LF.
        {"a new line ends as the line before it",
         "Top\r[General]\nMode=2\nLog=on\n\n[Robot]\nType=100\n",
         "Top\r[General]\nMode=7\nLog=on\nNew=1\n\n[Robot]\nType=100\n"},
        {"CR before CR LF is a blank line",
         "[General]\r\r\nMode=2\r\r\nLog=on\r\r\n[Robot]\r\nType=100\r\n",
         "[General]\r\r\nMode=7\r\r\nLog=on\rNew=1\r\r\n[Robot]\r\nType=100\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir / "kstr.ini";
        WriteFile(file, c.before);
        EXPECT_EQ(ini::ReadInt(file, "General", "Mode", -1), 2);
        EXPECT_EQ(ini::ReadString(file, "General", "Log"), "on");
        EXPECT_EQ(ini::ReadInt(file, "Robot", "Type", -1), 100);
        // A line end that was missed would glue two lines together and lose a section here or a
        // key below.
        EXPECT_EQ(ini::SectionNames(file), (std::vector<std::string>{"General", "Robot"}));
        EXPECT_EQ(ini::KeyNames(file, "General"), (std::vector<std::string>{"Mode", "Log"}));

        // Both writes come before the comparison, so the added line is placed in a file that has
        // already been rewritten once.
        ASSERT_TRUE(ini::WriteString(file, "General", "Mode", "7"));
        ASSERT_TRUE(ini::WriteString(file, "General", "New", "1"));
        EXPECT_EQ(ReadFile(file), c.after);
        // Taking the new key out gives the old lines back.
        ASSERT_TRUE(ini::WriteString("General", "New", nullptr, file));
        // This restores the bytes only because each row spells the line as "Mode=2" with no
        // blanks, the form in which a write leaves it. A row with other spacing could not come
        // back to its start.
        ASSERT_TRUE(ini::WriteString(file, "General", "Mode", "2"));
        EXPECT_EQ(ReadFile(file), c.before);
    }
}

TEST(IniWrite, NewFileUsesCrlfAndFailuresKeepTheOldFile)
{
    TempDir dir;
    EXPECT_TRUE(ini::WriteString(dir / "new.ini", "S", "K", "V"));
    EXPECT_EQ(ReadFile(dir / "new.ini"), "[S]\r\nK=V\r\n");
    EXPECT_TRUE(ini::WriteString(dir / "new.ini", "S", "K2", "W"));
    EXPECT_EQ(ini::ReadString(dir / "new.ini", "s", "k2"), "W");

    // A write creates a missing file but not a missing folder.
    EXPECT_FALSE(ini::WriteString(dir / "no/such/folder.ini", "S", "K", "V"));
    EXPECT_FALSE(ini::WriteString(nullptr, "K", "V", dir / "new.ini"));
    // A name with a line break is refused whole, while a value is merely cut there. Written as
    // given, this name would have put a second header into the file.
    EXPECT_FALSE(ini::WriteString("S\n[X]", "K", "V", dir / "new.ini"));

    WriteFile(dir / "ro.ini", "[S]\nK=1\n");
    ::chmod((dir / "ro.ini").c_str(), 0444);
    // The write must report failure, and the old content must still be complete afterwards.
    EXPECT_FALSE(ini::WriteString(dir / "ro.ini", "S", "K", "2"));
    EXPECT_EQ(ReadFile(dir / "ro.ini"), "[S]\nK=1\n");

    // The mode of a rewritten file is kept.
    WriteFile(dir / "mode.ini", "[S]\n");
    ::chmod((dir / "mode.ini").c_str(), 0640);
    EXPECT_TRUE(ini::WriteString(dir / "mode.ini", "S", "K", "1"));
    struct stat st;
    ASSERT_EQ(::stat((dir / "mode.ini").c_str(), &st), 0);
    // The mask drops the file type bits, which stat returns in the same field.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary files are left behind.
    size_t count = 0;
    // The names of temporary files start with a dot. The count is taken last, so it covers the
    // failed writes above as well as those that worked.
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        count += e.path().filename().string()[0] == '.' ? 1 : 0;
    EXPECT_EQ(count, 0u);
}

TEST(IniWrite, StoredPathsFindTheExistingFile)
{
    TempDir dir;
    WriteFile(dir / "Data/Settings.INI", "[S]\r\nK=1\r\n");
    // The path uses a backslash and differs in case in both the folder and the file name, yet it
    // must lead to Data/Settings.INI.
    const std::string stored = dir.path() + "DATA\\settings.ini";
    EXPECT_EQ(ini::ReadString(stored, "S", "K"), "1");
    EXPECT_TRUE(ini::WriteString(stored, "S", "K", "2"));
    // Reading through the existing name shows that the write changed that file and did not create
    // a second one beside it.
    EXPECT_EQ(ReadFile(dir / "Data/Settings.INI"), "[S]\r\nK=2\r\n");
    // A new file keeps the caller's spelling inside the existing folder.
    EXPECT_TRUE(ini::WriteString(dir.path() + "data\\New.Ini", "S", "K", "3"));
    // The folder was found as Data although the caller wrote "data", while the new file is named
    // New.Ini as asked.
    EXPECT_EQ(ReadFile(dir / "Data/New.Ini"), "[S]\r\nK=3\r\n");
}

TEST(IniWrite, ConcurrentWritersLoseNothing)
{
    TempDir dir;
    const std::string file = dir / "t.ini";
    constexpr int kKeys = 150;
    // Both threads change the same file, each in its own section. A write that started from bytes
    // older than the other thread's last save would drop that save's key, and the key counts at
    // the end would show it.
    auto writer = [&file](const char *section) {
        for (int i = 0; i < kKeys; ++i)
            ini::WriteString(file, section, "K" + std::to_string(i), std::to_string(i));
    };
    std::thread a(writer, "A");
    std::thread b(writer, "B");
    // A reader on a third thread never sees a half-written file.
    bool sawPartial = false;
    // The flag needs no lock: only this thread sets it, and the test looks at it after the join.
    std::thread r([&] {
        for (int i = 0; i < 300; ++i) {
            const std::string bytes = ReadFile(file);
            // The file may not exist until the first write is done, so empty bytes are allowed. A
            // finished file ends in CR LF, because the writers create it with that line end; any
            // other ending means that a save was seen halfway.
            if (!bytes.empty() && bytes.substr(bytes.size() - 2) != "\r\n")
                sawPartial = true;
        }
    });
    a.join();
    b.join();
    r.join();
    EXPECT_FALSE(sawPartial);
    // A lost update or a key written twice would make the count differ from 150.
    EXPECT_EQ(ini::KeyNames(file, "A").size(), size_t(kKeys));
    EXPECT_EQ(ini::KeyNames(file, "B").size(), size_t(kKeys));
    EXPECT_EQ(ini::ReadInt(file, "B", "K149", 0), 149);
}

// Saves go through one writer: a regular file is replaced whole, a link keeps
// naming its file, and a device or pipe given as the target is written in
// place, never swapped for a plain file.
TEST(WriteReplacing, EachKindOfTargetGetsTheBytesInItsOwnWay)
{
    const std::string bytes = "new bytes\r\n";
    // One kind of target: how to make it, what the write must return, and what must be found
    // afterwards. The error number is compared only where the write is expected to fail.
    struct Case
    {
        const char *what;
        // Makes the target in dir; returns the path to write.
        std::function<std::string(const TempDir &)> make;
        bool ok;
        int error;
        // What is on disk after the write.
        std::function<void(const TempDir &, const std::string &)> check;
    };
    // Shared by the two steps of the pipe case: one opens it, the other reads from it and closes
    // it. It has to stay open in between, or the write would find no reader.
    int reader = -1;
    // Gives only the file type bits, or 0 if the path cannot be examined. Without following, a
    // link reports itself; with following, it reports what it points to.
    const auto kindOf = [](const std::string &path, bool follow) {
        struct stat st;
        const int r = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
        return r == 0 ? st.st_mode & S_IFMT : 0u;
    };
    // The devices show both outcomes: /dev/full accepts the open but fails each write with ENOSPC,
    // and /dev/null takes everything. Neither may turn into a regular file.
    const Case cases[] = {
        {"a regular file",
         [](const TempDir &d) {
             WriteFile(d / "plain.txt", "old");
             return d / "plain.txt";
         },
         true, 0,
         [&](const TempDir &, const std::string &t) {
             EXPECT_EQ(kindOf(t, false), unsigned(S_IFREG));
             EXPECT_EQ(ReadFile(t), bytes);
         }},
        {"a link to a file",
         [](const TempDir &d) {
             WriteFile(d / "named.txt", "old");
             EXPECT_EQ(::symlink((d / "named.txt").c_str(), (d / "link.txt").c_str()), 0);
             return d / "link.txt";
         },
         true, 0,
         [&](const TempDir &d, const std::string &t) {
             // The path must still be a link, and the new bytes must be in the file it names.
             // Swapping the link for a plain file would leave "old" in named.txt.
             EXPECT_EQ(kindOf(t, false), unsigned(S_IFLNK));
             EXPECT_EQ(ReadFile(d / "named.txt"), bytes);
         }},
        {"/dev/full", [](const TempDir &) { return std::string("/dev/full"); }, false, ENOSPC,
         [&](const TempDir &, const std::string &t) {
             EXPECT_EQ(kindOf(t, false), unsigned(S_IFCHR));
         }},
        {"/dev/null", [](const TempDir &) { return std::string("/dev/null"); }, true, 0,
         [&](const TempDir &, const std::string &t) {
             EXPECT_EQ(kindOf(t, false), unsigned(S_IFCHR));
         }},
        {"a link to /dev/full",
         [](const TempDir &d) {
             EXPECT_EQ(::symlink("/dev/full", (d / "full").c_str()), 0);
             return d / "full";
         },
         false, ENOSPC,
         [&](const TempDir &, const std::string &t) {
             // Two looks at one path: the link itself is still there, and it still leads to a
             // character device.
             EXPECT_EQ(kindOf(t, false), unsigned(S_IFLNK));
             EXPECT_EQ(kindOf(t, true), unsigned(S_IFCHR));
         }},
        {"a pipe with a reader",
         [&](const TempDir &d) {
             EXPECT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);
             // Read and write ends at once: the open does not wait for a writer.
             reader = ::open((d / "pipe").c_str(), O_RDWR | O_NONBLOCK);
             EXPECT_GE(reader, 0);
             return d / "pipe";
         },
         true, 0,
         [&](const TempDir &, const std::string &t) {
             EXPECT_EQ(kindOf(t, false), unsigned(S_IFIFO));
             // The buffer is larger than the 11 bytes written, so extra bytes in the pipe would
             // show up in the comparison.
             std::string got(64, '\0');
             const ssize_t n = ::read(reader, got.data(), got.size());
             // A failed read returns -1, which must not be used as a length; it becomes an empty
             // text and fails the comparison.
             EXPECT_EQ(got.substr(0, n > 0 ? size_t(n) : 0), bytes);
             ::close(reader);
         }},
        {"a pipe nobody reads",
         [](const TempDir &d) {
             // Opening a pipe for writing without waiting fails with ENXIO if nobody has it open
             // for reading. A waiting open would hang the test here.
             EXPECT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);
             return d / "pipe";
         },
         false, ENXIO,
         [&](const TempDir &, const std::string &t) {
             EXPECT_EQ(kindOf(t, false), unsigned(S_IFIFO));
         }},
        {"a missing folder", [](const TempDir &d) { return d / "no/such/file.txt"; }, false, ENOENT,
         [&](const TempDir &d, const std::string &) { EXPECT_EQ(kindOf(d / "no", false), 0u); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string target = c.make(dir);
        // Cleared so that a value left over from making the target cannot pass for the error of
        // the write.
        errno = 0;
        EXPECT_EQ(files::WriteReplacing(target, bytes, 0644), c.ok);
        if (!c.ok) {
            EXPECT_EQ(errno, c.error) << std::strerror(errno);
        }
        // Runs after failed writes too, since a failure must not change the kind of the target
        // either.
        c.check(dir, target);
        // Nothing is left beside the target, here or where a link points.
        for (const auto &e : std::filesystem::directory_iterator(dir.path()))
            EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    }
    // A last look at the real devices after all cases. A writer that renamed a new file over its
    // target could, given the rights, have replaced them for the whole system.
    for (const char *device : {"/dev/full", "/dev/null"}) {
        struct stat st;
        ASSERT_EQ(::lstat(device, &st), 0) << device;
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << device;
    }
}

} // namespace
