/*
 * Checks that bounded::Copy cuts a text to the given size, ends it with a terminator and returns
 * the characters copied, and that a null buffer or a size of zero or less copies nothing.
 */
#include "platform/files/BoundedCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

TEST(BoundedCopy, CutsToTheBufferAndTerminates)
{
    struct Case
    {
        int size;
        const char *text;
        size_t copied;
        const char *result;
    };
    const Case cases[] = {
        {8, "abc", 3, "abc"}, {4, "abc", 3, "abc"}, // exact fit with its terminator
        {3, "abc", 2, "ab"},  {1, "abc", 0, ""},    {8, "", 0, ""},
    };
    for (const Case &c : cases) {
        char out[8];
        // A known value in every byte makes a write past c.size visible below. Sizes in the table
        // may not exceed 8, the length of out.
        std::fill(std::begin(out), std::end(out), 'x');
        EXPECT_EQ(bounded::Copy(out, c.size, c.text), c.copied) << c.size << " " << c.text;
        EXPECT_STREQ(out, c.result) << c.size << " " << c.text;
        // Nothing is written past the given size.
        for (int i = c.size; i < 8; ++i)
            EXPECT_EQ(out[i], 'x') << c.size << " " << i;
    }
}

TEST(BoundedCopy, NoRoomLeavesTheBufferAlone)
{
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(bounded::Copy(out, 0, "abc"), 0u);
    EXPECT_EQ(bounded::Copy(out, -5, "abc"), 0u);
    EXPECT_EQ(bounded::Copy(out, uint32_t(0), "abc"), 0u);
    EXPECT_EQ(bounded::Copy(nullptr, 4, "abc"), 0u);
    EXPECT_EQ(std::string(out, 4), "xxxx");
}
