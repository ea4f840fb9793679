// The sample project's program is made here. Run with KESTRANE_WRITE_SAMPLE=1
// to write it again; otherwise the committed file must match this listing.
#include "ProgramLineBuilder.h"

#include "programs/ExportImport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace {

using testing_programs::Line;

ProgramLineList SampleProgram()
{
    // Only lines the interpreter runs today, and joint moves to positions
    // 1 to 3 for when the motion commands run.
    return {
        Line(44, {"Sample: three rounds over positions 1, 2 and 3"}),
        Line(47, {}),
        Line(48, {"COUNT", "0"}),
        Line(62, {"START"}),
        Line(5, {"1", "50"}),
        Line(42, {"5"}),
        Line(5, {"2", "50"}),
        Line(53, {"SETTLE"}),
        Line(5, {"3", "50"}),
        Line(48, {"COUNT", "COUNT+1"}),
        Line(50, {"COUNT<3", "START"}),
        Line(49, {"ELAPSED"}),
        Line(44, {"Done: three rounds"}),
        Line(95, {}),
        Line(51, {"SETTLE"}),
        Line(42, {"3"}),
        Line(52, {}),
    };
}

const std::filesystem::path kSample =
    std::filesystem::path(KESTRANE_SOURCE_DIR)
    / "data/CommonFiles/Halvornex/Tavmoren V10/Documents/Projects/MHJF/Sample/Sample.KRP";

std::string Bytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(SampleProgram, MatchesItsListing)
{
    if (std::getenv("KESTRANE_WRITE_SAMPLE")) {
        ASSERT_EQ(SaveProgramFile(kSample.string(), SampleProgram()), 1);
    }
    const auto fresh = std::filesystem::temp_directory_path()
                       / ("kestrane-sample-" + std::to_string(::getpid()) + ".KRP");
    ASSERT_EQ(SaveProgramFile(fresh.string(), SampleProgram()), 1);
    EXPECT_EQ(Bytes(kSample), Bytes(fresh));
    std::filesystem::remove(fresh);

    ProgramLineList lines;
    ASSERT_EQ(LoadProgramFile(kSample.string(), lines), 1);
    EXPECT_EQ(lines.size(), SampleProgram().size());
}
