// The control-path arena naming: a platform arena's name against the
// control-path names after their common prefix.
#include <gtest/gtest.h>

#include <string>

#include "wal/wal_ctrl_path_stats.h"

namespace {

// Looks up arena names through wal_ctrl_path_stats_arena_name, then turns ids back into their full
// texts. Each row starts from an output preset to 77, 1 and 2, so a field the lookup leaves alone
// can be told from one it writes. The range is copied for any non-null name, matched or not, while
// the id changes for a match only.
struct arena_case {
    const char *what;
    const char *name;
    // False for the null name alone: start and size must then keep their presets 1 and 2.
    bool touched;
    uint32_t id; /* expected id (the caller's 77 when not matched) */
};

TEST(WalCtrlPathArena, ANameAmongTheFirst24GivesItsIdAndEveryNamedArenaItsRange)
{
    const arena_case cases[] = {
        {"the first name", "HRAM", true, 0},
        {"a middle name", "CALDB", true, 11},
        {"the 24th name", "RRI_CMD", true, 23},
        {"the 25th name keeps the caller's id", "SRAM_CLADE", true, 77},
        {"the unknown name", "UNKNOWN", true, 77},
        {"an unknown name", "DDR", true, 77},
        {"a prefix of a name", "SRAM_AU", true, 77},
        {"the full name with its prefix", "WMI_CTRL_PATH_STATS_ARENA_HRAM", true, 77},
        {"an empty name", "", true, 77},
        {"no name leaves the output untouched", nullptr, false, 77},
    };
    for (const arena_case &c : cases) {
        SCOPED_TRACE(c.what);
        const wal_cp_arena a = {c.name, 0x1000, 0x2000};
        wal_cp_arena_out out = {77, 1, 2};
        wal_ctrl_path_stats_arena_name(&a, &out);
        EXPECT_EQ(out.arena_id, c.id);
        EXPECT_EQ(out.start, c.touched ? 0x1000u : 1u);
        EXPECT_EQ(out.size, c.touched ? 0x2000u : 2u);
    }
    wal_ctrl_path_stats_arena_name(nullptr, nullptr);
}

TEST(WalCtrlPathArena, TextsOfIdsPastTheNamesAreTheUnknownArena)
{
    EXPECT_EQ(std::string(wal_ctrl_path_stats_arena_text(0)), "WMI_CTRL_PATH_STATS_ARENA_HRAM");
    // Id 24 has a text of its own, although the name lookup above does not give that id for
    // SRAM_CLADE.
    EXPECT_EQ(std::string(wal_ctrl_path_stats_arena_text(24)), "WMI_CTRL_PATH_STATS_ARENA_SRAM_CLADE");
    EXPECT_EQ(std::string(wal_ctrl_path_stats_arena_text(25)), "WMI_CTRL_PATH_STATS_ARENA_UNKNOWN");
    EXPECT_EQ(std::string(wal_ctrl_path_stats_arena_text(0xFFFFFFFFu)), "WMI_CTRL_PATH_STATS_ARENA_UNKNOWN");
}

}  // namespace
