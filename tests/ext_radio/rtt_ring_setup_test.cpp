// The attached build's ranging rate word over the 604-row table (rate
// codes, guard intervals, bandwidth bits a host request may set to
// anything) and its ring register set-up with the unaligned assertion
// record it stops with when the pointer pool is empty.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ext_radio/regbase/wlsx_base.h"
#include "ext_radio/wal/wal_rate_ext.h"
#include "ext_radio/whal/whal_rtt_ext.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/ext_chip_rig.h"
#include "whal/whal_sring.h"

namespace ext_rtt_ring_setup {

namespace {

alignas(4096) uint8_t g_arena[0x10000];
// A marker for the out word, so a test can tell a word that was left alone from one that was
// written with zero.
constexpr uint32_t kUntouched = 0xDEADBEEFu;

/* Rate parameters with guard interval gi and bandwidth index bw. */
uint32_t params(uint32_t gi, uint32_t bw, uint32_t other = 0)
{
    // Each value is masked to its field, so an oversized argument cannot spill into the
    // neighbouring bits. Bandwidth values 5 to 7 still pass, which the tests for missing widths
    // rely on.
    return other | (gi & 3u) << WAL_RC_FLAG_GI_SHIFT | (bw & 7u) << WAL_RC_FLAG_BW_SHIFT;
}

/* The row's code and the bandwidth it is looked up at: the last row is
 * the widest class's last EHT rate, the first one a 20 MHz legacy rate. */
struct rated {
    uint16_t code;
    uint32_t bw;
};
// The row index is not checked, so callers must keep it within the table.
rated row_rate(uint32_t rix, uint32_t bw) { return {wal_rate_table_ext.rows[rix].rate_code, bw}; }

}  // namespace

TEST(RttRateWord, TheRowsWordFollowsTheGuardIntervalAndTheCodeIsCutToFiveBits)
{
    const uint32_t widest = wal_rate_bw_class_to_bw(BW_CLASS_CNT - 1u);
    struct row {
        const char *what;
        rated r;
        uint32_t rix;
    };
    const row rows[] = {
        {"the table's last row", row_rate(WAL_RATE_EXT_LAST_RIX, widest), WAL_RATE_EXT_LAST_RIX},
        {"the table's first row", row_rate(0, 0), 0},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.what);
        // Confirms that the code and width lead back to the intended row before its rates are
        // compared. An ASSERT is used since the comparisons below mean nothing if the lookup lands
        // elsewhere.
        ASSERT_EQ(wal_rate_lookup_by_bw(c.r.code, c.r.bw, WAL_PUNCT_NONE), c.rix) << "the case's own premise";
        for (uint32_t gi = 0; gi < 4; gi++) {
            SCOPED_TRACE(gi);
            // Reset for each guard interval, so a value left by the previous round cannot satisfy
            // the check.
            uint32_t out = kUntouched;
            const whal_rtt_frame f{c.r.code, params(gi, c.r.bw)};
            EXPECT_EQ(whal_rtt_rate_word(&f, &out), c.r.code & 31u);
            EXPECT_EQ(out, wal_rate_table_ext.rows[c.rix].kbps[gi]);
            EXPECT_EQ(whal_rtt_rate_word(&f, nullptr), c.r.code & 31u) << "without an out word";
        }
    }
}

TEST(RttRateWord, NoRowGivesZeroAndLeavesTheOutWordAlone)
{
    const uint32_t widest = wal_rate_bw_class_to_bw(BW_CLASS_CNT - 1u);
    const rated last = row_rate(WAL_RATE_EXT_LAST_RIX, widest);
    struct row {
        const char *what;
        uint16_t code;
        uint32_t params;
    };
    const row rows[] = {
        /* Bandwidth bits 21-23 come from the host: 5 to 7 have no width. */
        {"bandwidth index 5", last.code, params(0, 5)},
        {"bandwidth index 7", last.code, params(3, 7)},
        {"a code without a row", 0xFFFFu, params(0, 0)},
    };
    // Each row breaks one input and keeps the other valid. For the code 0xFFFF the cut to five
    // bits alone would give 31, so a result of 0 shows that the failed lookup decides.
    for (const row &c : rows) {
        SCOPED_TRACE(c.what);
        uint32_t out = kUntouched;
        const whal_rtt_frame f{c.code, c.params};
        EXPECT_EQ(whal_rtt_rate_word(&f, &out), 0u);
        EXPECT_EQ(out, kUntouched);
    }
    // A null frame is answered with 0 as well, and the null out pointer is accepted with it.
    EXPECT_EQ(whal_rtt_rate_word(nullptr, nullptr), 0u);
}

TEST(RttRateWord, ThePuncturedBitsOfTheParametersAreNotLookedUp)
{
    const uint32_t widest = wal_rate_bw_class_to_bw(BW_CLASS_CNT - 1u);
    const rated last = row_rate(WAL_RATE_EXT_LAST_RIX, widest);
    // Starts at 1 because 0 is the unpunctured case. The expected row stays the last one, found
    // with WAL_PUNCT_NONE, whichever mode the parameters carry.
    for (uint32_t punct = 1; punct < WAL_PUNCT_MODE_CNT; punct++) {
        SCOPED_TRACE(punct);
        uint32_t out = kUntouched;
        const whal_rtt_frame f{last.code, params(1, widest, punct << WAL_RC_FLAG_PUNCT_SHIFT)};
        EXPECT_EQ(whal_rtt_rate_word(&f, &out), last.code & 31u);
        EXPECT_EQ(out, wal_rate_table_ext.rows[WAL_RATE_EXT_LAST_RIX].kbps[1]);
    }
}

namespace {

struct RingSetup : ext_rig::fixture {
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        platform_target_reg_base_init();
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof g_arena, 4, CMNOS_ALLOCRAM_SOC_ARENA);
        whal_sring_hp_tp_pool_set(pool_mgr_create(4, 4, 0, 0, 0));
    }
    void TearDown() override
    {
        // The pool pointer outlives the fixture, so it is cleared before the base class goes down.
        whal_sring_hp_tp_pool_set(nullptr);
        ext_rig::fixture::TearDown();
    }
};

constexpr char kText[] = "Assertion ring->tail_ptr.addr failed";
constexpr char kFile[] = "whal_tcl_control";

/* The 10-byte record at p, little-endian, wherever p lies. */
void lay_record(uint8_t *p, const char *text, const char *file, uint16_t line)
{
    // The record stores 32-bit addresses, so the strings must lie in the low 4 GB for the code to
    // find them again.
    const uint32_t t = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text));
    const uint32_t f = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(file));
    for (uint32_t i = 0; i < 4; i++) {
        p[i] = static_cast<uint8_t>(t >> 8 * i);
        p[4 + i] = static_cast<uint8_t>(f >> 8 * i);
    }
    // Bytes 0-3 hold the text, 4-7 the file and 8-9 the line. A line of 0x1234 is stored as 0x34,
    // 0x12. Writing single bytes lets p have any alignment.
    p[8] = static_cast<uint8_t>(line);
    p[9] = static_cast<uint8_t>(line >> 8);
}

}  // namespace

TEST_F(RingSetup, EndOneTakesTheRegisterAsHeadAndAnyOtherEndAsTail)
{
    constexpr uint32_t kOfs = 0xA3C124u;
    uint8_t rec[WHAL_RING_ASSERT_REC_LEN];
    lay_record(rec, kText, kFile, 93);
    // The value 2 shows that the choice is whether the end equals 1, not whether it is nonzero.
    for (uint32_t end : {1u, 0u, 2u}) {
        SCOPED_TRACE(end);
        whal_sring r;
        memset(&r, 0, sizeof r);
        EXPECT_EQ(whal_tcl_ring_setup(kOfs, &r, rec, end), wlsx_base);
        const uint64_t reg = wlsx_base + kOfs;
        // The side that did not get the register must hold a word from the pool. It is read
        // through its address below, so it has to be a usable host pointer and not a register
        // address.
        const uint64_t desc = end == 1 ? r.tail_ptr : r.head_ptr;
        EXPECT_EQ(end == 1 ? r.head_ptr : r.tail_ptr, reg);
        EXPECT_NE(desc, 0u);
        EXPECT_NE(desc, reg);
        EXPECT_EQ(*reinterpret_cast<const uint32_t *>(static_cast<uintptr_t>(desc)), 0u) << "a zeroed pool word";
    }
}

TEST_F(RingSetup, AnEmptyPoolStopsWithTheRecordsTextFileAndLineFromAnUnalignedRecord)
{
    struct row {
        uint32_t at; /* the record's byte offset in its buffer */
        uint16_t line;
        uint32_t end;
    };
    for (const row &c : {row{1, 93, 1}, row{3, 0x1234, 0}, row{0, 0xFFFF, 1}}) {
        SCOPED_TRACE(c.at);
        // The aligned buffer makes the chosen offsets truly unaligned. At the largest offset the
        // record ends at 3 + 10 = 13 of the 16 bytes.
        alignas(4) uint8_t buf[16] = {};
        lay_record(buf + c.at, kText, kFile, c.line);
        // The text comes from the record and not from the end, so the row with end 0 also expects
        // the tail_ptr wording.
        const std::string want = "desc line=" + std::to_string(c.line) + " msg=<" + kText + "> file=<" + kFile + ">";
        PLAT_EXPECT_STOP(
            {
                whal_sring_hp_tp_pool_set(nullptr);
                whal_sring r;
                memset(&r, 0, sizeof r);
                (void)whal_tcl_ring_setup(0xA3C124u, &r, buf + c.at, c.end);
            },
            want);
    }
}

}  // namespace ext_rtt_ring_setup
