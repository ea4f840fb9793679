// A batch of writes must leave exactly the bytes that the same writes one by
// one leave, and reads must follow what the program itself just wrote.
#include "platform/files/IniFile.h"

#include "RandomCases.h"
#include "TestDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One write, with its members in the argument order of the WriteString calls. It holds bare
// pointers and owns nothing, so the texts must outlive it; the tests point it at literals. The
// random test can pair a null key with a value that is not null, and batch and plain writes must
// treat that pair alike too.
struct W
{
    const char *section;
    const char *key; // null: delete the section
    const char *value; // null: delete the key
};

// Everything a reader can see of a file: its sections with their keys and
// values, as the plain calls and as a snapshot give them, and its damage.
std::string Reading(const std::string &file)
{
    std::string seen;
    // Each listed value is followed by what ReadString finds under the same name, so both ways of
    // reading enter the compared text.
    for (const std::string &section : ini::SectionNames(file)) {
        seen += "[" + section + "]";
        for (const auto &[key, value] : ini::SectionEntries(file, section))
            seen += " " + key + "=" + value + "|" + ini::ReadString(file, section, key);
        seen += "\n";
    }
    const ini::Snapshot snapshot(file);
    // The damage goes in as a number, so two files with equal entries but different damage still
    // give different texts.
    seen += "damage " + std::to_string(int(snapshot.FirstDamage())) + "\n";
    // Both "k" and "K" are asked for, so lookup without case goes through the snapshot as well.
    // Names such as "new" and "k19" are ones that the tables below write.
    const char *const keys[] = {"k", "K", "j", "m", "new", "k19", "x"};
    // The callback gets one value for each requested key, in the order of the key table. That
    // order is why values[i] can be checked against a lookup of keys[i].
    snapshot.EachSection(keys, std::size(keys),
                         [&](std::string_view section, const std::string_view values[]) {
                             seen += std::string(section) + ":";
                             for (size_t i = 0; i < std::size(keys); ++i) {
                                 seen += " " + std::string(values[i]);
                                 EXPECT_EQ(values[i],
                                           snapshot.ReadString(std::string(section), keys[i]))
                                     << section << " " << keys[i];
                             }
                             seen += "\n";
                         });
    return seen;
}

// Runs the writes key by key on one copy and as one batch on another.
void ExpectSameBytes(const std::optional<std::string> &initial, const std::vector<W> &writes)
{
    TempDir dir("kinibatch");
    const std::string single = dir / "single.ini";
    const std::string batched = dir / "batched.ini";
    // No initial text means that neither file exists at the start. An empty text is a different
    // case: it creates two empty files.
    if (initial) {
        WriteFile(single, *initial);
        WriteFile(batched, *initial);
    }
    // The plain writes run first because their results are the expected results of the batch
    // writes below.
    std::vector<bool> singleResults;
    for (const W &w : writes)
        singleResults.push_back(ini::WriteString(w.section, w.key, w.value, single));
    {
        // The block ends the batch before the files are compared, so no batch is open on the file
        // when it is read back.
        ini::Batch batch(batched);
        for (size_t i = 0; i < writes.size(); ++i) {
            const W &w = writes[i];
            // The cast turns the proxy object that std::vector<bool> hands out into a plain bool
            // for the comparison.
            EXPECT_EQ(batch.WriteString(w.section, w.key, w.value), bool(singleResults[i]))
                << "write " << i;
        }
        // The commit must succeed whatever the single results were: a write refused for a line
        // break in its name does not spoil the rest of the batch.
        EXPECT_TRUE(batch.Commit());
    }
    // Deletes on a missing file must not create one, so the two paths have to agree on existence
    // before their bytes are compared.
    ASSERT_EQ(std::filesystem::exists(single), std::filesystem::exists(batched));
    EXPECT_EQ(ReadFile(batched), ReadFile(single));
    // After the assertion above, a missing batched file means that both are missing, and there is
    // nothing left to read.
    if (!std::filesystem::exists(batched))
        return;
    // What the program reads of the file it just wrote is what any reader
    // finds in its bytes.
    const std::string fresh = dir / "fresh.ini";
    // The copy has a path that no ini call has used yet, so its reading can only come from the
    // bytes on disk.
    WriteFile(fresh, ReadFile(batched));
    EXPECT_EQ(Reading(batched), Reading(fresh));
}

struct Case
{
    const char *name;
    // Empty optional: the file does not exist before the first write.
    std::optional<std::string> initial;
    std::vector<W> writes;
};

TEST(IniBatch, GivesTheBytesOfKeyByKeyWriting)
{
    // Writes in a row build on each other. In the duplicate section case the first delete removes
    // [A] with k=1, so k=4 lands in [a] in place of k=3. The second delete removes that section
    // too, k=5 then needs a new [A] at the end, and k=6 replaces k=2 in [B]. No expected bytes are
    // listed, because the plain writes supply them.
    const Case cases[] = {
        {"new file, new sections and keys",
         std::nullopt,
         {{"Scene", "ObjectCount", "2"}, {"Object1", "Name", "A"}, {"Scene", "Camera", "1 2"},
          {"Object2", "Name", "B"}, {"object1", "Type", "Box"}}},
        {"names matched without case, first match wins",
         "[General]\r\nMode=1\r\nmode=9\r\n[general]\r\nMode=7\r\n",
         {{"GENERAL", "MODE", "2"}, {"general", "New", "x"}, {"General", "Mode", nullptr},
          {"General", "Mode", "3"}}},
        {"duplicate sections: a delete takes the first only",
         "[A]\r\nk=1\r\n[B]\r\nk=2\r\n[a]\r\nk=3\r\n",
         {{"A", nullptr, nullptr}, {"A", "k", "4"}, {"A", nullptr, nullptr}, {"A", "k", "5"},
          {"B", "k", "6"}}},
        {"a new key after the last key, before blanks and comments",
         "; head\r\n[A]\r\nk=1\r\n\r\n; note\r\nno equals\r\n[B]\r\n",
         {{"A", "j", "2"}, {"A", "i", "3"}, {"B", "x", "1"}, {"B", "y", "2"}}},
        {"LF, lone CR and a last line without line end",
         "[A]\nk=1\r[B]\r\nm=2",
         {{"B", "n", "3"}, {"A", "k2", "x"}, {"C", "c", "1"}, {"C", "d", "2"}}},
        {"the first line end changes when its section goes",
         "[A]\nx=1\n[B]\r\ny=2\r\n",
         {{"A", nullptr, nullptr}, {"C", "z", "3"}, {"B", "w", "4"}}},
        {"a lone CR meets an empty LF line when a key goes",
         "[A]\rk=1\r\n\nz=2\r\n",
         {{"A", "k", nullptr}, {"A", "q", "1"}, {"B", "b", "2"}}},
        {"names that do not read back as themselves",
         "[S]\r\nk=1\r\n",
         {{"S", " k", "1"}, {"S", "[x", "2"}, {"S", ";c", "3"}, {"S", "a=b", "4"},
          {" T ", "t", "5"}, {"a]b", "k", "6"}, {"S", "k ", "7"}, {"x", "k", "8"},
          {"S", "new", "9"}}},
        {"values cut at a line break, names with one refused",
         "[S]\r\n",
         {{"S", "v", "one\r\ntwo"}, {"S", "bad\nkey", "1"}, {"bad\rsection", "k", "1"},
          {"S", "w", "  blanks kept  "}}},
        {"deletes of what is missing leave no file",
         std::nullopt,
         {{"S", "k", nullptr}, {"S", nullptr, nullptr}}},
        {"a delete of every copy of a key, then the key again",
         "[S]\r\nk=1\r\nK=2\r\nj=3\r\nk=4\r\n",
         {{"S", "k", nullptr}, {"S", "k", "5"}, {"S", "j", "6"}}},
        {"an empty file and a file of blank lines",
         "\r\n\r\n",
         {{"S", "k", "1"}, {"S", nullptr, nullptr}, {"T", "k", "2"}}},
        {"a section of many keys, and a value that is no text",
         "[Big]\r\n; keys\r\nk0=0\r\nk1=1\r\nk2=2\r\nk3=3\r\nk4=4\r\nk5=5\r\nk6=6\r\nk7=7\r\n"
         "k8=8\r\nk9=9\r\nk10=10\r\nk11=11\r\nk12=12\r\nk13=13\r\nk14=14\r\nk15=15\r\n"
         "k16=16\r\nk5=again\r\nk17=17\r\n\r\n[Small]\r\nk=1\r\n",
         {{"Big", "K3", "three"}, {"big", "k5", nullptr}, {"Big", "new", "n"},
          {"BIG", "k19", "19"}, {"Big", "k0", nullptr}, {"Big", "k5", "five"},
          {"Small", "x", "ctrl\x01byte"}, {"Small", "k", "2"}, {"Big", "k18", "18"}}},
    };
    for (const Case &c : cases) {
        // The trace puts the name of the case into each failure reported from the helper.
        SCOPED_TRACE(c.name);
        ExpectSameBytes(c.initial, c.writes);
    }
}

TEST(IniBatch, RandomFilesAndWritesGiveTheSameBytes)
{
    const RandomCases run(20261214, 200);
    // The replay text is attached to each failure, so a failing random run can be told from the
    // others.
    SCOPED_TRACE(run.Replay());
    std::mt19937 rng = run.Engine();
    // Well-formed lines are mixed with broken ones: a header without its bracket, text after a
    // header, an empty key name, and a line with no equals sign.
    const char *const lines[] = {"[A]", "[a]", "[ B ]", "[C", "k=1", "K = 2", "j=3", ";k=4",
                                 "", "  ", "junk", "=5", "[A]x", "m=\"q\""};
    // Line ends are drawn line by line, so they can combine: a line ended by a lone CR and then an
    // empty line ended by LF read as one CR LF.
    const char *const eols[] = {"\r\n", "\n", "\r"};
    const char *const sections[] = {"A", "a", "B", "C", "D", " A", "[E"};
    // The null entry makes some of the writes delete a whole section; the null among the values
    // deletes a key.
    const char *const keys[] = {"k", "K", "j", "m", "n", " k", "k=", ";x", nullptr};
    const char *const values[] = {"1", "two", "", " 3 ", "x\ry", nullptr};
    // The table is taken by reference to keep its array type, which std::size needs. The
    // distribution includes both bounds, hence the minus one.
    auto pick = [&rng](auto &table) {
        return table[std::uniform_int_distribution<size_t>(0, std::size(table) - 1)(rng)];
    };
    for (int round = 0; round < run.count; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::optional<std::string> initial;
        // About one round in eight starts without a file. A count of zero below gives an existing
        // but empty file instead.
        if (rng() % 8 != 0) {
            std::string text;
            const int count = int(rng() % 12);
            for (int i = 0; i < count; ++i) {
                text += pick(lines);
                // Each line but the last gets a line end; the last one goes without in about a
                // third of the cases.
                if (i + 1 < count || rng() % 3 != 0)
                    text += pick(eols);
            }
            initial = text;
        }
        std::vector<W> writes;
        const int count = 1 + int(rng() % 12);
        for (int i = 0; i < count; ++i)
            writes.push_back({pick(sections), pick(keys), pick(values)});
        ExpectSameBytes(initial, writes);
        // An assertion that fails in the helper leaves only the helper, so the loop checks for
        // itself and stops at the first bad round.
        if (HasFailure())
            return;
    }
}

TEST(IniBatch, PlainWritesJoinTheOpenBatchAndReadsSeeThem)
{
    TempDir dir("kinibatch");
    const std::string file = dir / "a.ini";
    WriteFile(file, "[S]\r\nk=1\r\n");
    ini::Batch batch(file);
    // True here means that the open batch took the write; the bytes on disk are still the old
    // ones.
    EXPECT_TRUE(ini::WriteString(file, "S", "k", "2"));
    EXPECT_TRUE(ini::WriteString(file, "T", "t", "3"));
    // Nothing is written until the batch is...
    EXPECT_EQ(ReadFile(file), "[S]\r\nk=1\r\n");
    {
        // The inner commit reports success but writes nothing, since the outer batch is still
        // open. Its key waits together with the two plain writes.
        ini::Batch inner(file); // joins the open batch
        EXPECT_TRUE(inner.WriteString("T", "u", "4"));
        EXPECT_TRUE(inner.Commit());
    }
    EXPECT_EQ(ReadFile(file), "[S]\r\nk=1\r\n");
    // ...or until the program reads the file.
    EXPECT_EQ(ini::ReadString(file, "T", "u"), "4");
    // The single read brought all three waiting writes to disk, those of the plain calls and that
    // of the inner batch.
    EXPECT_EQ(ReadFile(file), "[S]\r\nk=2\r\n[T]\r\nt=3\r\nu=4\r\n");
    // The batch stays usable after that read. Deleting the only key of [S] keeps the section's
    // header.
    EXPECT_TRUE(batch.WriteString("S", "k", nullptr));
    EXPECT_TRUE(batch.Commit());
    EXPECT_EQ(ReadFile(file), "[S]\r\n[T]\r\nt=3\r\nu=4\r\n");
}

TEST(IniBatch, ReadOnlyFileIsRefusedAndKeptWhole)
{
    TempDir dir("kinibatch");
    const std::string file = dir / "ro.ini";
    WriteFile(file, "[S]\r\nk=1\r\n");
    // An assertion, because the checks below mean nothing if the file stays writable.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    ini::Batch batch(file);
    // The refusal comes with the write itself, for batch and plain calls alike, and the commit
    // then fails as well.
    EXPECT_FALSE(batch.WriteString("S", "k", "2"));
    EXPECT_FALSE(ini::WriteString(file, "S", "k", "2"));
    EXPECT_FALSE(batch.Commit());
    EXPECT_EQ(ReadFile(file), "[S]\r\nk=1\r\n");
}

TEST(IniCache, ReadsFollowOwnWritesAndEditsRightAfterThem)
{
    TempDir dir("kinibatch");
    const std::string file = dir / "a.ini";
    for (int i = 0; i < 50; ++i) {
        // Own values run from 100 to 149 and the foreign ones from 900 down to 851. All have three
        // digits, so the file size never gives a change away, and no two values are equal.
        const std::string v = std::to_string(100 + i);
        ASSERT_TRUE(ini::WriteString(file, "S", "k", v));
        ASSERT_EQ(ini::ReadString(file, "S", "k"), v);
        ASSERT_TRUE(ini::HasSection(file, "s"));
        // Another writer changes the file in place within the same clock
        // tick, to the same size: the read must see it.
        const std::string other = std::to_string(900 - i);
        // This goes around the ini calls, so nothing tells them that the file has changed.
        WriteFile(file, "[S]\r\nk=" + other + "\r\n");
        ASSERT_EQ(ini::ReadString(file, "S", "k"), other);
        ASSERT_TRUE(ini::HasKey(file, "S", "K"));
        ASSERT_FALSE(ini::HasKey(file, "S", "j"));
    }
}

TEST(IniFiles, SaveRemovesTemporaryFilesOfAnInterruptedSave)
{
    TempDir dir("kinibatch");
    const std::string file = dir / "a.ini";
    WriteFile(file, "[S]\r\nk=1\r\n");
    // Three leftovers: an old one and a new one for a.ini, and an old one that belongs to b.ini.
    const std::string stale = dir / ".a.ini.Ab12Cd";
    const std::string fresh = dir / ".a.ini.Xy34Zw";
    const std::string other = dir / ".b.ini.Ab12Cd";
    for (const std::string &f : {stale, fresh, other})
        WriteFile(f, "left over");
    // Left an hour ago by a save that was killed; the fresh one may be a save
    // still under way elsewhere.
    const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    // Only these two are made an hour old; the fresh one keeps the time at which it was just
    // written.
    ASSERT_EQ(::utimensat(AT_FDCWD, stale.c_str(), old, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), old, 0), 0);
    ini::Batch batch(file);
    EXPECT_TRUE(batch.WriteString("S", "k", "2"));
    EXPECT_TRUE(batch.Commit());
    // Name and age must both fit before a leftover is removed. The second file is too young, and
    // the third is old but belongs to another ini file.
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_TRUE(std::filesystem::exists(other));
}

} // namespace

namespace {

TEST(IniFiles, HugeFilesAreNeitherReadNorRewritten)
{
    TempDir dir("kinibatch");
    const std::string file = dir / "huge.ini";
    std::string bytes = "[S]\r\nk=1\r\n";
    // One byte over the limit. The filling is a single long comment line after k=1, so the key
    // would be found if the file were read at all.
    bytes.resize(size_t(ini::kMaxFileBytes) + 1, ';');
    WriteFile(file, bytes);
    EXPECT_EQ(ini::ReadString(file, "S", "k", "default"), "default");
    EXPECT_FALSE(ini::WriteString(file, "S", "k", "2"));
    {
        ini::Batch batch(file);
        // The batch takes the write and fails only at the commit, unlike the read-only file, which
        // is refused at once.
        EXPECT_TRUE(batch.WriteString("S", "k", "2"));
        EXPECT_FALSE(batch.Commit());
    }
    EXPECT_EQ(std::filesystem::file_size(file), bytes.size());
    const std::string problem = ini::SizeProblem(file, "project", 1024 * 1024);
    EXPECT_NE(problem.find("huge.ini"), std::string::npos) << problem;
    EXPECT_NE(problem.find("at most 1.0 MB"), std::string::npos) << problem;
    // This limit equals the file's exact size, so a file that just reaches its limit is no
    // problem.
    EXPECT_EQ(ini::SizeProblem(file, "project", ini::kMaxFileBytes + 1), "");
}

} // namespace
