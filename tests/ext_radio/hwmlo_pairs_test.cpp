// The attached chip's multi-link recipe parks and restores the rings'
// forwarding pairs at its own offsets: the park's order and values, the
// restore of each ring from its record's side, the ids and records that
// restore nothing, and the integrated recipe reaching both once the
// build's selection is made.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ext_radio/whal/whal_hwmlo_ext.h"
#include "hw/hw_model.h"
#include "platform/debug/hw_tracer_platform.h"
#include "tests/support/ext_chip_rig.h"
#include "tests/support/hwmlo_park_pairs.h"
#include "whal/whal_dev.h"
#include "whal/whal_mlo_link.h"
#include "whal/whal_sring.h"

namespace ext_hwmlo_pairs {

namespace {

using writes_t = std::vector<std::pair<uint32_t, uint32_t>>;

/* Every write of the log, as (offset, value), in order. */
writes_t writes()
{
    writes_t out;
    for (const hw_ext::access &a : hw_ext::log())
        if (a.write)
            out.emplace_back(a.addr - ext_rig::k_v, a.value);
    return out;
}

using pair_row = hwmlo_test::park_pair;
// The order of this shared table is part of the expectation: the park test compares the log with
// it entry by entry.
constexpr const auto &kParkOrder = hwmlo_test::k_park_pairs;
/* Rings restored from their record's side-1 words. */
bool side1(uint32_t id) { return (id >= 38 && id <= 41) || id == 5 || id == 6; }

// The ring tables are given plain pointers into recs, which dies with the fixture, so tear-down
// must empty them before the next test runs.
struct HwmloPairs : ext_rig::fixture {
    whal_sring recs[64] = {};
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        hw_model::reset();
        platform_target_reg_base_init();
        hw_ext::log_clear();
    }
    void TearDown() override
    {
        // Both tables are cleared for every id, so tear-down need not know which of them rec()
        // used.
        for (uint32_t id = 0; id < 64; id++) {
            whal_ring_table_set(id, nullptr);
            whal_ring2_table_set(id, nullptr);
        }
        whal_hwmlo_ring_ops_select(nullptr);
        ext_rig::fixture::TearDown();
    }
    /* An enabled record for ring id with distinct words on both sides. */
    whal_sring *rec(uint32_t id, uint8_t enabled = 1)
    {
        whal_sring *r = &recs[id];
        r->mlo_flag = enabled;
        // The id goes into both halves of each address, so a wrong ring, side or word order shows
        // up in the values. Ring 3 has 0x33 and 0xA0000003 on side 0; ring 38 has 0x50C and
        // 0xB0000026 on side 1.
        r->ep[0].hw.fwd_addr = 0x1100000000ull * id + 0xA0000000u + id;
        r->ep[1].hw.fwd_addr = 0x2200000000ull * id + 0xB0000000u + id;
        if (id >= 34)
            whal_ring_table_set(id, r);
        else
            whal_ring2_table_set(id, r);
        return r;
    }
};

}  // namespace

TEST_F(HwmloPairs, TheParkWritesEveryPairInItsOrder)
{
    // The parked address keeps 24 bits of the sum. 0xE5A00000 gives 0xA19114, 0x00FFFFF0 carries
    // out of the 24 bits and gives 0x019104, and zero gives the bare offset 0x019114.
    for (uint32_t scratch : {0xE5A00000u, 0x00FFFFF0u, 0u}) {
        SCOPED_TRACE(scratch);
        hw_ext::log_clear();
        whal_hwmlo_ring_park(scratch);
        const uint32_t v = (scratch + 0x19114u) & 0xFFFFFFu;
        writes_t want;
        for (const pair_row &p : kParkOrder) {
            // The low word is written before the high one, and the high word is 16 whatever the
            // scratch address is.
            want.emplace_back(p.lo, v);
            want.emplace_back(p.lo + 4, 16u);
        }
        EXPECT_EQ(writes(), want);
    }
}

TEST_F(HwmloPairs, EachRingIsRestoredFromItsSideOnlyWhenItsRecordIsEnabled)
{
    for (const pair_row &p : kParkOrder) {
        SCOPED_TRACE(p.id);
        const whal_sring *r = rec(p.id);
        hw_ext::log_clear();
        if (p.id >= 34)
            whal_hwmlo_ring_restore(p.id);
        else
            whal_hwmlo_ring_restore_ipc(p.id);
        // Rings 5, 6 and 38 to 41 take their address from side 1, the other pairs from side 0.
        const uint64_t a = r->ep[side1(p.id) ? 1 : 0].hw.fwd_addr;
        EXPECT_EQ(writes(), (writes_t{{p.lo, (uint32_t)a}, {p.lo + 4, (uint32_t)(a >> 32)}}));
        /* The other table's call leaves the ring alone. */
        hw_ext::log_clear();
        if (p.id >= 34)
            whal_hwmlo_ring_restore_ipc(p.id);
        else
            whal_hwmlo_ring_restore(p.id);
        EXPECT_TRUE(writes().empty());
    }
}

TEST_F(HwmloPairs, IdsOutsideTheirRangeMissingAndDisabledRecordsRestoreNothing)
{
    // Every id gets an enabled record first, so for ids such as 42 or 7 a missing record cannot be
    // what stops the restore; the call's own range has to.
    for (uint32_t id = 0; id < 64; id++)
        rec(id);
    // Ring 36 is restored when enabled, so the cleared flag is the one thing that stops it here.
    rec(36, 0);
    struct row {
        const char *what;
        void (*restore)(uint32_t);
        uint32_t id;
    };
    const row rows[] = {
        {"ring 42", whal_hwmlo_ring_restore, 42},
        {"ring 33", whal_hwmlo_ring_restore, 33},
        {"IPC ring 7", whal_hwmlo_ring_restore_ipc, 7},
        {"IPC ring 2", whal_hwmlo_ring_restore_ipc, 2},
        {"a disabled record", whal_hwmlo_ring_restore, 36},
        {"an id past every table", whal_hwmlo_ring_restore, 0xFFFFFFFFu},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.what);
        hw_ext::log_clear();
        c.restore(c.id);
        EXPECT_TRUE(writes().empty());
    }
    // Ring 37 is inside the range and had an enabled record until now, which leaves the empty
    // table entry as the sole reason to write nothing.
    whal_ring_table_set(37, nullptr);
    hw_ext::log_clear();
    whal_hwmlo_ring_restore(37);
    EXPECT_TRUE(writes().empty()) << "no record";
}

TEST_F(HwmloPairs, RestoreAllRunsTheMultiLinkRingsThenTheIpcRings)
{
    for (const pair_row &p : kParkOrder)
        rec(p.id);
    whal_hwmlo_rings_restore_all();
    std::vector<uint32_t> lows;
    for (const auto &w : writes())
        lows.push_back(w.first);
    std::vector<uint32_t> want;
    // The restore goes by ascending id within each group, not in the park's order, so the
    // expectation looks up each id's pair in turn. Only offsets are compared, as the single-ring
    // test covers the values.
    for (uint32_t id : {34u, 35u, 36u, 37u, 38u, 39u, 40u, 41u, 3u, 4u, 5u, 6u})
        for (const pair_row &p : kParkOrder)
            if (p.id == id) {
                want.push_back(p.lo);
                want.push_back(p.lo + 4);
            }
    EXPECT_EQ(lows, want);
}

}  // namespace ext_hwmlo_pairs

namespace ext_hwmlo_waits {

namespace {

constexpr uint32_t kBridgeStatus = 0xB3D01Cu;
constexpr uint32_t kWsiBusy = 0x24170u; /* MAC window */
constexpr uint32_t kThirdBusy = 0x243A0u;

struct marker {
    uint32_t code, value;
    bool operator==(const marker &o) const { return code == o.code && value == o.value; }
};
// GoogleTest finds this by argument-dependent lookup and prints a failed comparison as code and
// value instead of raw bytes.
void PrintTo(const marker &m, std::ostream *os) { *os << "{" << m.code << ", " << m.value << "}"; }

/* The step records of the recipe's waits (the failure dump's own words
 * left out), in order. */
std::vector<marker> step_records()
{
    std::vector<marker> out;
    for (const hw_model::hw_write &w : hw_model::write_log())
        if (w.addr == HW_TRACER_MAILBOX) {
            // A mailbox word carries the code in bits 12 to 19 and the value in bits 0 to 11. Code
            // 14 with 1000 polls left is 0xE3E8 in those bits.
            const marker m{(w.value >> 12) & 0xFFu, w.value & 0xFFFu};
            if (m.code >= 11 && m.code <= 20)
                out.push_back(m);
        }
    return out;
}

uint32_t bridge_reads()
{
    uint32_t n = 0;
    // The subtraction is unsigned, so an address below the base wraps to a large offset and is not
    // counted.
    for (const hw_ext::access &a : hw_ext::log())
        n += !a.write && a.addr - ext_rig::k_v == kBridgeStatus ? 1u : 0u;
    return n;
}

struct HwmloWaits : ext_rig::fixture {
    whal_hwmlo_state st{};
    whal_dev dev{};
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        hw_model::reset();
        platform_target_reg_base_init();
        dev.regs = WHAL_PMAC0_REGS;
        dev.hwmlo_state = &st;
    }
    void win(uint32_t ofs, uint32_t v) { hw_model::poke(WHAL_PMAC0_REGS + ofs, v); }
};

}  // namespace

TEST_F(HwmloWaits, EachWaitReadsTheBridgeOncePerPollAndRecordsWhatIsLeft)
{
    // Codes 14, 17 and 20 close the three waits with the polls left out of 1000. A wait that runs
    // out first records 13, 16 or 19 with the same number as its value, then closes with 0.
    struct row {
        const char *what;
        uint32_t wsi, third, bridge;
        std::vector<marker> records;
        // The first and third waits read the bridge once per poll and the second does not. Two
        // idle waits make 2 reads, the relaxed end makes 32 + 1 = 33, and a wait that runs out
        // makes 1000 + 1 = 1001.
        uint32_t reads;
        uint32_t last_step;
    };
    const row rows[] = {
        {"all idle at the first poll", 0, 0, 3, {{14, 1000}, {17, 1000}, {20, 1000}}, 2, 20},
        /* From the 32nd poll on a ready bridge with only bit 2 busy ends
         * the first wait: 969 polls are left. */
        {"the relaxed end of the first wait", 0x4, 0, 3, {{12, 969}, {14, 969}, {17, 1000}, {20, 1000}}, 33, 20},
        {"a busy bit 0 never relaxes", 0x5, 0, 3, {{13, 13}, {14, 0}, {17, 1000}, {20, 1000}}, 1001, 20},
        {"the third block stays busy", 0, 0x1, 3, {{14, 1000}, {16, 16}, {17, 0}, {20, 1000}}, 2, 20},
        {"the bridge never gets ready", 0, 0, 1, {{14, 1000}, {17, 1000}, {19, 19}, {20, 0}}, 1001, 20},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.what);
        // Each row sets all three status words, so a block left busy by one row cannot hold up the
        // next.
        win(kWsiBusy, c.wsi);
        win(kThirdBusy, c.third);
        hw_model::poke(WLSX_BASE_ADDR + kBridgeStatus, c.bridge);
        hw_model::write_log_clear();
        hw_ext::log_clear();
        whal_hwmlo_reset_wait_steps(&dev);
        EXPECT_EQ(step_records(), c.records);
        EXPECT_EQ(bridge_reads(), c.reads);
        // The step is 20 in every row: a wait that runs out does not keep the later ones from
        // running.
        EXPECT_EQ(st.step, c.last_step);
    }
}

}  // namespace ext_hwmlo_waits
