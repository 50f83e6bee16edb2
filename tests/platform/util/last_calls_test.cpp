/*
 * The "last N calls" reader over a ring of four entries, filled the way the
 * recorders fill theirs (entry count % N, then count + 1).
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/util/last_calls.h"

namespace {

struct rec {
    uint32_t v;
};

struct ring4 {
    rec slots[4]{};
    uint32_t count = 0;
    void put(uint32_t v)
    {
        slots[count % 4] = rec{v};
        count++;
    }
    std::vector<uint32_t> read(uint32_t max) const
    {
        std::vector<rec> out(max + 1, rec{0xDEADu});
        uint32_t n = last_calls_copy(slots, count, out.data(), max);
        std::vector<uint32_t> vals;
        for (uint32_t i = 0; i < n; i++)
            vals.push_back(out[i].v);
        EXPECT_EQ(out[n].v, 0xDEADu) << "wrote past the returned count";
        return vals;
    }
};

}  // namespace

TEST(LastCalls, ReadsOldestFirstBeforeAndAfterTheRingWraps)
{
    struct step {
        uint32_t puts;
        uint32_t max;
        std::vector<uint32_t> want;
    };
    const step cases[] = {
        {0, 8, {}},
        {3, 8, {1, 2, 3}},
        {4, 8, {1, 2, 3, 4}},
        {6, 8, {3, 4, 5, 6}},
        {6, 2, {3, 4}},
        {6, 0, {}},
        {9, 4, {6, 7, 8, 9}},
    };
    for (const step &c : cases) {
        ring4 r;
        for (uint32_t v = 1; v <= c.puts; v++)
            r.put(v);
        EXPECT_EQ(r.read(c.max), c.want) << c.puts << " calls, max " << c.max;
    }
}

TEST(LastCalls, NullOutCopiesNothing)
{
    ring4 r;
    r.put(1);
    EXPECT_EQ(last_calls_copy(r.slots, r.count, static_cast<rec *>(nullptr), 4), 0u);
}
