// The WAL's PHY wrappers and small pdev operations on an attached soc: the
// baseband debug commands the factory test hands down, the pdev attribute
// setter and getter by kind, the home channel switch time, the hardware
// statistics event and the vdev bridge, the CCA counters, the first
// beacon slot's word and smart antenna, and the factory test's one-call
// wrappers, each sending the frame its PHY/RF command sends for the pdev's
// PHY.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <functional>
#include <vector>

#include "hw/hw_model.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf/phyrf_afc_tpc.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_dfs.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_stats.h"
#include "phy/phyrf_steps.h"
#include "platform/util/plat_pwr_tbl.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/phy_bb_readings.h"
#include "tests/support/wal_reg_domain_call_double.h"
#include "tests/support/wal_rx_suspend_double.h"
#include "tests/support/whal_reset_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_dev.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_pdev_tpc.h"
#include "wal/wal_phy.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_rx_testing.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_stats.h"
#include "whal/whal_beacon.h"
#include "whal/whal_cca.h"
#include "whal/whal_dev.h"
#include "whal/whal_recv.h"
#include "whal/whal_xmit_control.h"

using namespace wal_test;

namespace {

// Each test starts with an empty baseband debug log and a zeroed pdev attribute record, and the
// record is zeroed again afterwards. Other state that a test borrows, such as pdev->phy,
// pdev->whal or a shared table, is not covered here: the test has to save it and put it back
// itself.
class WalPhyAttr : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{WAL_PDEV_EVT_BE_THREAD_ID, "WLAN BE"}, {WAL_DEV_GLOBAL_RESET_THREAD, "WLAN RT0"}};
    }
    /* Runs the event deliveries queued for "WLAN BE". */
    void deliver()
    {
        // Delivery is two steps: publishing queues a message, and the callback runs when the
        // message is handed to the handler here. A test that checks its callback must therefore
        // call deliver() first. Messages with another id are taken from the queue too and dropped.
        for (const msg &m : take(WAL_PDEV_EVT_BE_THREAD_ID))
            if (m.id == WAL_PDEV_EVT_MSG_ID)
                wal_pdev_event_msg_handler(nullptr, (void *)m.payload.data(), (uint16_t)m.payload.size());
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        // A fatal assertion in the base set-up returns from that function alone, so control still
        // arrives here. Without this check the lines below would use a pdev that may not have been
        // attached.
        if (HasFatalFailure())
            return;
        // Whatever the log holds from before the test body would otherwise be counted by the first
        // calls().
        phyrf_bb_debug_calls_clear();
        *wal_pdev_attr_rec_get(pdev) = wal_pdev_attr_rec{};
    }
    void TearDown() override
    {
        *wal_pdev_attr_rec_get(pdev) = wal_pdev_attr_rec{};
        // The base goes last because the line above still needs its pdev.
        WalSocTest::TearDown();
    }
    // Returns the baseband debug commands logged since the log was last cleared, then clears it,
    // so two calls in a row give the second one nothing. The vector is first sized to the log's
    // full capacity and then cut to the count the log reports.
    std::vector<phyrf_bb_dbg_call> calls()
    {
        std::vector<phyrf_bb_dbg_call> out(PHYRF_BB_DBG_LOG);
        out.resize(phyrf_bb_debug_calls(out.data(), PHYRF_BB_DBG_LOG));
        phyrf_bb_debug_calls_clear();
        return out;
    }
    // Reads a one-word attribute. The output is seeded with 0x5A5A5A5A, so a getter that leaves it
    // alone can be told from one that writes 0, and it comes back signed so that noise floors read
    // as negative dBm. Kinds that write more than a word (13 writes two, 7 writes 212 bytes) must
    // not go through here, as they would run past v; call wal_pdev_attr_get with a large enough
    // buffer for them.
    int32_t get(uint32_t kind, uint32_t *status = nullptr)
    {
        int32_t v = 0x5A5A5A5A;
        const uint32_t s = wal_pdev_attr_get(pdev, kind, &v);
        if (status != nullptr)
            *status = s;
        return v;
    }
};

// One row of the debug command table: cmd is the number passed to the wrapper, and the other
// fields are what the logged call must show.
struct bb_case {
    uint32_t cmd;
    uint32_t id, kind;
    std::vector<uint32_t> words;
};

TEST_F(WalPhyAttr, BasebandDebugCommandsReachTheirCommandAndAboveNineNothing)
{
    /* Arguments a1..a7 = 0x10101 .. 0x70707: the commands take bytes,
     * halfwords or words of them as their rows say. */
    const uint32_t a[7] = {0x10101, 0x20202, 0x30303, 0x40404, 0x50505, 0x60606, 0x70707};
    // Each argument repeats its own number in its bytes, so a word shows both which argument it
    // came from and how far it was cut. 0x0101 is the low halfword of a1, and command 5 packs the
    // low bytes of a1 to a4 into 0x04030201. Commands 1 and 2 share the id 0xD00 and differ in the
    // kind alone; both skip a4 and take a5 as their last word.
    const bb_case cases[] = {
        {0, 0xD17, 7, {0x0101, a[1], a[2], a[3]}},
        {1, 0xD00, 0, {a[0], a[1], a[2], a[4]}},
        {2, 0xD00, 4, {a[0], a[1], a[2], a[4]}},
        {3, 0xD02, 0, {a[0]}},
        {4, 0x110D, 0, {a[0], a[1], a[6]}},
        {5, 0xD08, 0, {0x04030201, 0, 0x0606, a[6]}},
        {6, 0xD05, 0, {a[0]}},
        {7, 0xD23, 0, {a[0], a[6]}},
        {8, 0xD07, 0, {1, 2, 3, 4, 5}},
        {9, 0xD0A, 0, {0x0101, a[1], a[2], a[3]}},
    };
    for (const bb_case &c : cases) {
        SCOPED_TRACE(c.cmd);
        wal_phy_bb_debug_cmd(pdev, c.cmd, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
        const auto got = calls();
        // Fatal, because got[0] is read next and an empty log would make that an out-of-range
        // access.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].phy, pdev->phy);
        EXPECT_EQ(got[0].cmd, c.id);
        EXPECT_EQ(got[0].kind, c.kind);
        EXPECT_EQ(std::vector<uint32_t>(got[0].w, got[0].w + got[0].n), c.words);
    }
    // 10 is the first number past the table. 0xFFFFFFFF is there because it is -1 as a signed
    // number and would pass a signed comparison against 9.
    for (uint32_t cmd : {10u, 11u, 255u, 0xFFFFFFFFu}) {
        wal_phy_bb_debug_cmd(pdev, cmd, 1, 2, 3, 4, 5, 6, 7);
        EXPECT_TRUE(calls().empty()) << cmd;
    }
    // Command 3 is a known one, so the missing pdev is what keeps the log empty.
    wal_phy_bb_debug_cmd(nullptr, 3, 1, 2, 3, 4, 5, 6, 7);
    EXPECT_TRUE(calls().empty());
}

TEST_F(WalPhyAttr, BitWidthCommandLogsTheArgumentAndTheBasebandsValue)
{
    // The two formats differ in the case of one letter. The first logs the argument, and 44 is the
    // one argument that differs from its position, so a mix-up with a neighbour would show. The
    // second carries what the baseband answered, so its presence is checked and not its value.
    const uint32_t seq = log_records::mark();
    wal_phy_bb_debug_cmd(pdev, 0, 1, 2, 3, 44, 5, 6, 7);
    EXPECT_EQ(log_records::of(seq, "bitWidth: %d"), (std::vector<std::vector<uint32_t>>{{44}}));
    EXPECT_EQ(log_records::of(seq, "bitwidth: %d").size(), 1u);
}

TEST_F(WalPhyAttr, UnknownKindsReturnThreeAndLeaveTheOutputAlone)
{
    // Kinds 5, 9, 15, 16 and 17 belong in this list although the setter accepts them: they can be
    // set but have no getter, so a read must answer like a kind nobody knows.
    for (uint32_t kind : {0u, 1u, 2u, 5u, 9u, 10u, 12u, 15u, 16u, 17u, 18u, 20u, 21u, 28u, 30u, 0xFFFFFFFFu}) {
        uint32_t s = 0;
        EXPECT_EQ(get(kind, &s), 0x5A5A5A5A) << kind;
        EXPECT_EQ(s, WAL_PDEV_ATTR_UNKNOWN) << kind;
    }
    uint32_t v;
    // Kind 24 is readable on a good pdev, so the unknown status here comes from the null pointer
    // and not from the kind.
    EXPECT_EQ(wal_pdev_attr_get(nullptr, 24, &v), WAL_PDEV_ATTR_UNKNOWN);
    EXPECT_EQ(wal_pdev_attr_get(pdev, 24, nullptr), WAL_PDEV_ATTR_UNKNOWN);
}

TEST_F(WalPhyAttr, NoiseFloorKindsFollowThePhyState)
{
    /* The baseband answers the up PHY's floor from its reading registers:
     * the air's floor in dBm, the word the model is told raw.  The
     * components are laid as the PHY/RF attach leaves them, so the
     * baseband's reset interface is there whatever ran before. */
    hca_rig::components_lay();
    phy_bb_readings::rig nf(-340);
    ASSERT_TRUE(nf.ok());
    // Kind 24 gives -96 in both states. Kinds 22 and 26 give the air's floor while the PHY is up,
    // kind 4 gives the raw reading -340, and all three fall back to -110 when it is down. Kind 11
    // is checked in the down state only.
    struct nf_case {
        bool phy_up;
        uint32_t kind;
        int32_t value;
    } cases[] = {
        {true, 24, -96},
        {false, 24, -96},
        {true, 22, hw_air::NOISE_FLOOR},
        {false, 22, -110},
        {true, 4, -340},
        {false, 4, -110},
        {false, 11, -110},
        {false, 26, -110},
        {true, 26, hw_air::NOISE_FLOOR},
    };
    phyrf_phy_ctx *phy = pdev->phy;
    for (const nf_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << (c.phy_up ? " up" : " down"));
        // A PHY that is down is played by a null pointer in the pdev. The checks in this loop are
        // non-fatal on purpose of the restore after it: a fatal one would return early and leave
        // the pdev without its PHY for the tear-down.
        pdev->phy = c.phy_up ? phy : nullptr;
        uint32_t s = 7;
        EXPECT_EQ(get(c.kind, &s), c.value);
        EXPECT_EQ(s, 0u);
    }
    pdev->phy = phy;
}

TEST_F(WalPhyAttr, SettersStoreWhatTheGettersReadBack)
{
    // Kind 14 keeps the whole word, so what went in comes back unchanged.
    EXPECT_EQ(wal_pdev_obss_int_config(pdev, 14, 0xCAFE), 0u);
    EXPECT_EQ(get(14), 0xCAFE);
    // Kind 19 keeps bit 0 of the value as bit 4 of opt_byte: 3 reads back as 1, and 2 below reads
    // back as 0 although it is not zero.
    EXPECT_EQ(wal_pdev_obss_int_config(pdev, 19, 3), 0u);
    EXPECT_EQ(get(19), 1) << "bit 0 of the value";
    EXPECT_EQ(wal_pdev_attr_rec_get(pdev)->opt_byte, 1u << 4);
    EXPECT_EQ(wal_pdev_obss_int_config(pdev, 19, 2), 0u);
    EXPECT_EQ(get(19), 0);
    for (uint32_t k : {15u, 16u, 17u})
        EXPECT_EQ(wal_pdev_obss_int_config(pdev, k, 1), 0u);
    // Kinds 15, 16 and 17 own bits 0, 1 and 2 of the same byte. The exact value 0x7 holds because
    // kind 19 cleared bit 4 just before, so the order of these steps matters.
    EXPECT_EQ(wal_pdev_attr_rec_get(pdev)->opt_byte, 0x7u);
    // Kind 9 is a flag in opt_word and not a stored number: 5 ends up as bit 1, the value 2, and 0
    // clears it again.
    EXPECT_EQ(wal_pdev_obss_int_config(pdev, 9, 5), 0u);
    EXPECT_EQ(wal_pdev_attr_rec_get(pdev)->opt_word, 2u);
    EXPECT_EQ(wal_pdev_obss_int_config(pdev, 9, 0), 0u);
    EXPECT_EQ(wal_pdev_attr_rec_get(pdev)->opt_word, 0u);
    EXPECT_EQ(wal_pdev_obss_int_config(pdev, 1000, 1), 0u) << "an unknown kind does nothing";
    wal_pdev_attr_rec_get(pdev)->ctr_pair[0] = 11;
    wal_pdev_attr_rec_get(pdev)->ctr_pair[1] = 22;
    // Kind 13 writes two words, so the buffer must hold both. Reading is destructive: the first
    // read gives 11 and 22, the second gives zeros, so two readers would take counts from each
    // other.
    uint32_t pair[2] = {};
    EXPECT_EQ(wal_pdev_attr_get(pdev, 13, pair), 0u);
    EXPECT_EQ(pair[0], 11u);
    EXPECT_EQ(pair[1], 22u);
    EXPECT_EQ(wal_pdev_attr_get(pdev, 13, pair), 0u);
    EXPECT_EQ(pair[0] | pair[1], 0u) << "the pair is cleared once read";
}

TEST_F(WalPhyAttr, HomeChannelSwitchTimeIsLoggedAndFixed)
{
    // The mark limits the search to records logged after it. The expected list has one entry per
    // matching record, so {{15360}} also demands that the line is logged exactly once.
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(wal_pdev_home_chan_switch_time(), 15360u);
    EXPECT_EQ(log_records::of(seq, "phyrf_reset_Get3HomeChannelSwitchTime %d"),
              (std::vector<std::vector<uint32_t>>{{15360}}));
}

// What the callback saw. The count is kept beside the values so that a second delivery of the same
// event would be noticed.
struct evt_seen {
    uint32_t n = 0, id = 0, word = 0;
};

void hw_stats_cb(void *, void *evt, void *arg)
{
    // The third argument is the pointer given at registration, so the evt_seen must outlive the
    // registration. The payload's first four bytes are copied out with memcpy, which needs no
    // alignment of the payload.
    const wal_pdev_event *e = static_cast<const wal_pdev_event *>(evt);
    evt_seen *s = static_cast<evt_seen *>(arg);
    s->n++;
    s->id = e->event_id;
    memcpy(&s->word, e->payload, 4);
}

TEST_F(WalPhyAttr, HardwareStatisticsRequestPublishesItsEventWithTheWord)
{
    evt_seen seen;
    // The mask joins the event's own bit with the flag that asks for delivery on the BE thread.
    // The id that arrives is the event bit alone, as the check below shows.
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, hw_stats_cb, &seen, WAL_PDEV_EVT_ON_BE | 0x8000000u), 0u);
    wal_pdev_hw_stats_req(pdev, 0xBEEF);
    deliver();
    EXPECT_EQ(seen.n, 1u);
    EXPECT_EQ(seen.id, 0x8000000u);
    EXPECT_EQ(seen.word, 0xBEEFu);
    // The handler is removed with the same callback and argument it was registered with. It has to
    // go before the test returns, since seen lives on this stack frame.
    EXPECT_EQ(wal_pdev_unregister_event_handler(pdev, hw_stats_cb, &seen), 0u);
}

/* Kind 7 clears the whole 212 bytes, then sums over the soc's pdevs: row
 * words 1, 2, 3, 6 and 7 over every vdev's five rows (word 8 lies past an
 * eight-word row and stays 0), second-block words 1 to 4 over the vdevs and
 * the pdev's statistics record, whose first word is kind 6. */
TEST_F(WalPhyAttr, StatisticsAggregateSumsTheVdevsAndThePdevsRecord)
{
    static const uint8_t mac_a[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x71};
    static const uint8_t mac_b[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x72};
    wal_vdev *va = nullptr, *vb = nullptr;
    ASSERT_EQ(wal_vdev_attach(pdev, &va, mac_a, 0, 0, 0), 0u);
    ASSERT_EQ(wal_vdev_attach(pdev, &vb, mac_b, 1, 1, 0), 0u);
    wal_vdev_stat_rec *ra = wal_vdev_stat_rec_get(va), *rb = wal_vdev_stat_rec_get(vb);
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(rb, nullptr);
    // The records are filled with made-up numbers below, so their contents are kept here and put
    // back before the vdevs are detached.
    const wal_vdev_stat_rec saved_a = *ra, saved_b = *rb;
    for (wal_vdev_stat_rec *r : {ra, rb}) {
        memset(r->row, 0, sizeof(r->row));
        memset(r->block2, 0, sizeof(r->block2));
    }
    for (uint32_t row = 0; row < WAL_VDEV_STAT_ROWS; row++)
        for (uint32_t w = 0; w < WAL_VDEV_STAT_ROW_WORDS; w++) {
            // The first vdev's words differ by row as well as by word, so leaving out a row or
            // taking one twice changes the sum. The second vdev's are a hundred times larger, so a
            // missing vdev shows at once.
            ra->row[row][w] = 10 * w + row;
            rb->row[row][w] = 1000 * w;
        }
    for (uint32_t w = 0; w < WAL_VDEV_STAT_BLOCK2_WORDS; w++) {
        ra->block2[w] = 100 + w;
        rb->block2[w] = 200 + w;
    }
    wal_pdev_attr_rec *a = wal_pdev_attr_rec_get(pdev);
    for (uint32_t i = 0; i < WAL_PDEV_STATS_REC_WORDS; i++)
        a->stats[i] = 0x100 + i;

    // The buffer is eight bytes longer than the answer and filled with 0xEE. This shows both that
    // the reserved words are really cleared, and not just zero by chance, and that nothing is
    // written past the end.
    uint8_t out[WAL_PDEV_ATTR_AGG_BYTES + 8];
    memset(out, 0xEE, sizeof(out));
    ASSERT_EQ(wal_pdev_attr_get(pdev, 7, out), 0u);
    wal_pdev_attr_agg agg;
    memcpy(&agg, out, sizeof(agg));
    /* Row word w over five rows: 5 * 10w + (0+1+2+3+4) for the first vdev,
     * 5 * 1000w for the second. */
    const uint32_t rows[] = {1, 2, 3, 6, 7};
    // For row word 3 the first vdev gives 5 * 30 + 10 = 160 and the second 5 * 3000 = 15000, so
    // the sum must be 15160.
    for (uint32_t i = 0; i < 5; i++)
        EXPECT_EQ(agg.vdev_sum[i], 50 * rows[i] + 10 + 5000 * rows[i]) << "row word " << rows[i];
    EXPECT_EQ(agg.vdev_sum[5], 0u) << "row word 8 lies past the row";
    // Sum i is taken from block word i + 1, so word 0 is left out. The first sum is 101 + 201 =
    // 302, which is 300 + 2 * 1.
    for (uint32_t i = 0; i < WAL_PDEV_AGG_BLOCK2_SUMS; i++)
        EXPECT_EQ(agg.block2_sum[i], 300 + 2 * (1 + i));
    for (uint32_t i = 0; i < WAL_PDEV_STATS_REC_WORDS; i++)
        EXPECT_EQ(agg.stats[i], 0x100 + i);
    for (uint32_t w : agg.rsvd)
        EXPECT_EQ(w, 0u);
    EXPECT_EQ(out[WAL_PDEV_ATTR_AGG_BYTES], 0xEEu) << "nothing past the 212 bytes";
    EXPECT_EQ(get(6), 0x100);

    // Clearing the pdev's record must show in both ways of reading it: kind 6, which is its first
    // word, and the statistics part of the aggregate.
    wal_pdev_stats_rec_clear(pdev);
    EXPECT_EQ(get(6), 0);
    ASSERT_EQ(wal_pdev_attr_get(pdev, 7, &agg), 0u);
    for (uint32_t w : agg.stats)
        EXPECT_EQ(w, 0u);
    *ra = saved_a;
    *rb = saved_b;
    (void)wal_vdev_detach(vb);
    (void)wal_vdev_detach(va);
}

TEST_F(WalPhyAttr, VdevBridgeIsRegisteredOnlyWithTheOptionBit)
{
    static const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x66};
    wal_vdev *v = nullptr;
    ASSERT_EQ(wal_vdev_attach(pdev, &v, mac, 0, 1, 0), 0u);
    // The mask may hold other bits from the attach, so just the bridge's bit 0x800 is compared
    // with its earlier state.
    const uint32_t before = v->event_mask;
    wal_pdev_vdev_bridge_attach(v);
    EXPECT_EQ(v->event_mask & 0x800u, before & 0x800u) << "without bit 6 nothing is registered";
    wal_pdev_attr_rec_get(pdev)->opt_byte = WAL_PDEV_ATTR_OPT_BRIDGE;
    wal_pdev_vdev_bridge_attach(v);
    EXPECT_NE(v->event_mask & 0x800u, 0u);
    // The bridge was registered with the pdev as its argument, so the same pair removes it. This
    // comes before the detach, while v is still valid.
    wal_vdev_unregister_event_handler(v, wal_pdev_vdev_evt_bridge, pdev);
    (void)wal_vdev_detach(v);
    wal_pdev_vdev_bridge_attach(nullptr);
}

// One channel and regulatory setting with its result. The order of params counts, because a later
// set of the same parameter overrides an earlier one.
struct reg_case {
    const char *what;
    uint16_t mhz;
    int8_t pdev_byte;
    uint32_t lpi, band_domain;
    std::vector<std::vector<uint32_t>> params; /* {param, value} set, in order */
    uint32_t region_bits;                      /* option word bits 27-31 */
};

TEST_F(WalPhyAttr, RegulatoryDomainAndCcaRegionFollowTheChannelsBand)
{
    /* The platform's record: 0x30 above 2999 MHz, 0x10 at 2 GHz. */
    wal_reg_domain r{};
    r.domain_5g = 0x30;
    r.domain_2g = 0x10;
    // Parameter 50 takes the domain and 150 follows it. In the last row 50 is set twice, first to
    // the band's 0x30 and then to 0x40, while 150 stays at 0x30. With the pdev byte at -32 the
    // domain is not set at all, 150 gets 0 and no region bit is raised.
    const reg_case cases[] = {
        {"5 GHz", 5180, 0, 0, 0, {{50, 0x30}, {150, 0x30}}, 1u << 28},
        {"2 GHz", 2412, 0, 0, 0, {{50, 0x10}, {150, 0x10}}, 1u << 29},
        {"2999 MHz is 2 GHz", 2999, 0, 0, 0, {{50, 0x10}, {150, 0x10}}, 1u << 29},
        {"6 GHz takes the first byte", 5955, 0, 0, 0, {{50, 0x30}, {150, 0x30}}, 1u << 28},
        {"pdev byte -32 applies no domain", 5180, -32, 0, 0, {{150, 0}}, 0},
        {"LPI keeps parameter 150", 5180, 0, 1, 0, {{50, 0x30}}, 1u << 27},
        {"band domain forces 0x40", 5180, 0, 0, 1, {{50, 0x30}, {150, 0x30}, {50, 0x40}}, 1u << 28},
    };
    for (const reg_case &c : cases) {
        SCOPED_TRACE(c.what);
        pdev->cur_chan.mhz = c.mhz;
        r.pdev_byte[pdev->mac_id] = c.pdev_byte;
        wal_reg_domain_answer_set(r);
        phyrf_regulatory_lpi_set(c.lpi);
        phyrf_regulatory_band_domain_set(c.band_domain);
        // All five region bits start set, together with bit 1 below them. A row passes only if
        // stale region bits are cleared and bit 1 survives: for 5 GHz the word must end as
        // 0x10000002.
        wal_pdev_attr_rec_get(pdev)->opt_word = 0xF8000002u;
        // 0x99 is none of the expected domains. A domain already in place is not set again, so
        // without this step a row with the same domain as the one before would log no set. It is
        // done before the mark so that its own record is not counted.
        wal_pdev_set_param(pdev, WAL_PDEV_PARAM_REG_DOMAIN, 0x99);
        const uint32_t seq = log_records::mark();
        wal_pdev_regdomain_cca_set(pdev);
        std::vector<std::vector<uint32_t>> set;
        // The record's arguments are the pdev id, the parameter and the value, in that order.
        // Other parameters are filtered out so that they cannot disturb the comparison.
        for (const auto &a : log_records::of(seq, "SET_PDEV_PARAM: pdev_id=%d: param=%d value=0x%x"))
            if (a.size() >= 3 && (a[1] == 50 || a[1] == 150))
                set.push_back({a[1], a[2]});
        EXPECT_EQ(set, c.params);
        EXPECT_EQ(wal_pdev_attr_rec_get(pdev)->opt_word, 2u | c.region_bits) << "bits 0-26 are kept";
    }
    /* A domain already in place is not set again; the region always is. */
    pdev->cur_chan.mhz = 5180;
    r.pdev_byte[pdev->mac_id] = 0;
    wal_reg_domain_answer_set(r);
    phyrf_regulatory_band_domain_set(0);
    // This call puts the domain in place; the mark follows it, so the second call alone is
    // examined. The one record left must be parameter 150.
    wal_pdev_regdomain_cca_set(pdev);
    const uint32_t seq = log_records::mark();
    wal_pdev_regdomain_cca_set(pdev);
    const auto again = log_records::of(seq, "SET_PDEV_PARAM: pdev_id=%d: param=%d value=0x%x");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0][1], 150u);
    phyrf_regulatory_lpi_set(0);
    phyrf_regulatory_band_domain_set(1);
}

// rx_answer and busy_polls are the scripted conditions. flags and cause are compared only in rows
// that expect a receive reset and are otherwise filler.
struct sleep_case {
    const char *what;
    uint32_t rx_answer;
    bool reset;
    uint32_t flags, cause;
    uint32_t busy_polls;
    uint32_t status, polls;
};

TEST_F(WalPhyAttr, SleepEntryResetsGloballySuspendsReceiveAndWaitsABoundedTime)
{
    wal_rx_suspend_script *sc = wal_rx_suspend_script_get();
    const wal_rx_suspend_script saved = *sc;
    // busy_polls is how many polls the MAC answers busy. After 299 of them the 300th succeeds, so
    // the wait still ends well; with 1000 the wait gives up after 300 polls and answers the
    // timeout. Both edges are needed to pin the limit.
    const sleep_case cases[] = {
        {"receive suspended", WAL_RX_SUSPEND_OK, false, 0, 0, 0, 0, 1},
        {"receive not running", WAL_RX_SUSPEND_NOT_RUNNING, true, 10, 2, 0, 0, 1},
        {"PHY off failed", WAL_RX_SUSPEND_PHY_OFF_FAIL, true, 2, 0x800002, 0, 0, 1},
        {"MAC ready on the 300th poll", WAL_RX_SUSPEND_OK, false, 0, 0, 299, 0, 300},
        {"MAC never ready", WAL_RX_SUSPEND_OK, false, 0, 0, 1000, WAL_SLEEP_TIMEOUT, 300},
    };
    for (const sleep_case &c : cases) {
        SCOPED_TRACE(c.what);
        *sc = wal_rx_suspend_script{};
        sc->suspend_result = c.rx_answer;
        wal_soc_get()->global_reset_inprog = 0;
        whal_mac_sleep_poll_busy(c.busy_polls);
        // The reset and poll counters run on across rows, so their values are noted before the
        // call and the differences are checked.
        const uint32_t resets = whal_reset_last()->count, polls = whal_mac_sleep_poll_count();
        EXPECT_EQ(wal_pdev_sleep_enter(), c.status);
        // This holds in the timeout row as well: on the way to sleep the global reset is requested
        // whether or not the MAC becomes ready. Waking up behaves differently.
        EXPECT_NE(wal_soc_get()->global_reset_inprog & (1u << WAL_SLEEP_RESET_MODE), 0u) << "mode 6 pending";
        EXPECT_EQ(sc->suspend_calls, 1u);
        EXPECT_EQ(sc->last_suspend_module, WAL_SLEEP_RX_MODULE);
        EXPECT_EQ(whal_reset_last()->count - resets, c.reset ? 1u : 0u);
        if (c.reset) {
            EXPECT_EQ(whal_reset_last()->flags, c.flags);
            EXPECT_EQ(whal_reset_last()->cause, c.cause);
        }
        EXPECT_EQ(whal_mac_sleep_poll_count() - polls, c.polls);
        (void)take(WAL_DEV_GLOBAL_RESET_THREAD);
    }
    whal_mac_sleep_poll_busy(0);
    wal_soc_get()->global_reset_inprog = 0;
    *sc = saved;
}

/* The TPC query runs over every rate and both bandwidths of the pdev's
 * rate power table and logs the extremes it hands out. */
TEST_F(WalPhyAttr, TpcInfoGivesTheExtremesOfTheRatePowerTable)
{
    wal_pdev_rate_pwr *t = wal_pdev_rate_pwr_get(pdev->mac_id);
    ASSERT_NE(t, nullptr);
    const wal_pdev_rate_pwr saved = *t;
    for (uint32_t r = 0; r < WAL_PDEV_RATE_PWR_ROWS; r++)
        t->pwr[r][WAL_PDEV_RATE_PWR_20] = t->pwr[r][WAL_PDEV_RATE_PWR_40] = 20;
    // The maximum sits in the very last cell, so a loop that stops one rate early or skips the 40
    // MHz column would report 20. The minimum lies in the other column and is negative, which also
    // checks that powers are compared as signed numbers.
    t->pwr[WAL_PDEV_RATE_PWR_ROWS - 1][WAL_PDEV_RATE_PWR_40] = 47; /* the last rate, 40 MHz */
    t->pwr[3][WAL_PDEV_RATE_PWR_20] = -6;
    int32_t hi = 0, lo = 0;
    uint32_t seq = log_records::mark();
    EXPECT_EQ(wal_pdev_tpc_info(pdev, &hi, &lo), 0u);
    EXPECT_EQ(hi, 47);
    EXPECT_EQ(lo, -6);
    EXPECT_EQ(log_records::of(seq, "InfoTPC: Max TPC = %d Min TPC = %d\n"),
              (std::vector<std::vector<uint32_t>>{{47u, (uint32_t)-6}}));
    // Either output may be left out; the other is still filled.
    EXPECT_EQ(wal_pdev_tpc_info(pdev, nullptr, &lo), 0u);
    EXPECT_EQ(lo, -6);
    seq = log_records::mark();
    hi = 5;
    // Without a pdev the answer is 3, hi keeps the 5 it was given and no line is logged.
    EXPECT_EQ(wal_pdev_tpc_info(nullptr, &hi, &lo), 3u);
    EXPECT_EQ(hi, 5);
    EXPECT_TRUE(log_records::of(seq, "InfoTPC: Max TPC = %d Min TPC = %d\n").empty());
    *t = saved;
}

/* The RF temperature state: bit 0 from the transceiver's kind-17 answer,
 * bit 1 from the status query (which answers 0 here), the other bits
 * kept; an index past the soc's pdevs or a null flags writes nothing. */
TEST_F(WalPhyAttr, RfTemperatureStateTakesTheTransceiversFlagForPdevsOfTheSoc)
{
    // The answer 0x2 is not zero but has bit 0 clear, so it must count as not hot, and the hot bit
    // already set in 0x81 must be taken away. Bit 7 is in both inputs to show that foreign bits
    // are kept.
    const struct {
        const char *what;
        uint32_t answer, in, out;
    } cases[] = {
        {"hot", 0x3, 0x80, 0x80 | WAL_RF_TEMP_HOT | WAL_RF_TEMP_STATUS_IDLE},
        {"not hot", 0x2, 0x81, 0x80 | WAL_RF_TEMP_STATUS_IDLE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hca_rig::frame_keeper trx;
        trx.answer = c.answer;
        // The swap is declared after the keeper, so it is destroyed first and the slot stops
        // pointing at the keeper before the keeper is gone. Keep this order.
        hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
        uint32_t flags = c.in;
        EXPECT_EQ(wal_pdev_get_rf_temp_state(0, &flags), 1u);
        EXPECT_EQ(flags, c.out);
        ASSERT_EQ(trx.frames.size(), 1u);
        (void)phyrf_TrxCmd195xx_k(phyrf_GetPhyCtx(0), nullptr, WAL_RF_TEMP_TRX_KIND);
        // The second frame comes from calling the PHY/RF command directly, and serves as the
        // expected value for the first. The first eight bytes are the id and the byte count.
        ASSERT_EQ(trx.frames.size(), 2u);
        /* The same command and arguments (the frames' argument pointers
         * differ). */
        EXPECT_EQ(std::vector<uint8_t>(trx.frames[0].frame.begin(), trx.frames[0].frame.begin() + 8),
                  std::vector<uint8_t>(trx.frames[1].frame.begin(), trx.frames[1].frame.begin() + 8));
        EXPECT_EQ(trx.frames[0].args, trx.frames[1].args);
    }
    {
        /* A transceiver that does not know the command: not hot. */
        hca_rig::frame_keeper trx;
        trx.answer = HCA_CMD_UNKNOWN;
        hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
        uint32_t flags = WAL_RF_TEMP_HOT;
        EXPECT_EQ(wal_pdev_get_rf_temp_state(0, &flags), 1u);
        EXPECT_EQ(flags & WAL_RF_TEMP_HOT, 0u);
    }
    uint32_t flags = 0x55;
    // The count itself is the first index past the last pdev. The answer is 0 and the flags keep
    // 0x55.
    EXPECT_EQ(wal_pdev_get_rf_temp_state(wal_soc_pdev_count(), &flags), 0u);
    EXPECT_EQ(wal_pdev_get_rf_temp_state(0xFFFFFFFFu, &flags), 0u);
    EXPECT_EQ(flags, 0x55u);
    EXPECT_EQ(wal_pdev_get_rf_temp_state(0, nullptr), 0u);
}

/* Waking up waits for the MAC, resumes pdev 0's receive for module 19 and
 * runs the global reset of mode 6; a MAC that never answers leaves the
 * receive suspended and runs no reset. */
TEST_F(WalPhyAttr, SleepExitWaitsForTheMacResumesReceiveAndResetsGlobally)
{
    wal_rx_suspend_script *sc = wal_rx_suspend_script_get();
    const wal_rx_suspend_script saved = *sc;
    // The poll limit is the same 300 as on the way to sleep. The resumed column stands for two
    // effects at once, the resume of receive and the pending global reset, because both are
    // skipped together when the MAC does not answer.
    const struct {
        const char *what;
        uint32_t busy_polls;
        uint32_t status, polls;
        bool resumed;
    } cases[] = {
        {"MAC ready at once", 0, 0, 1, true},
        {"MAC ready on the 300th poll", 299, 0, 300, true},
        {"MAC never ready", 1000, WAL_SLEEP_TIMEOUT, 300, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        *sc = wal_rx_suspend_script{};
        wal_soc_get()->global_reset_inprog = 0;
        whal_mac_sleep_poll_busy(c.busy_polls);
        const uint32_t polls = whal_mac_sleep_poll_count();
        EXPECT_EQ(wal_pdev_sleep_exit(), c.status);
        EXPECT_EQ(whal_mac_sleep_poll_count() - polls, c.polls);
        EXPECT_EQ(sc->resume_calls, c.resumed ? 1u : 0u);
        if (c.resumed)
            EXPECT_EQ(sc->last_resume_module, WAL_SLEEP_RX_MODULE);
        EXPECT_EQ((wal_soc_get()->global_reset_inprog >> WAL_SLEEP_RESET_MODE) & 1u, c.resumed ? 1u : 0u);
        (void)take(WAL_DEV_GLOBAL_RESET_THREAD);
    }
    whal_mac_sleep_poll_busy(0);
    wal_soc_get()->global_reset_inprog = 0;
    *sc = saved;
}

/* The hardware counters are the MAC's five counters in its record's order,
 * kept in the pdev's record and handed to the caller; without a MAC
 * neither changes. */
TEST_F(WalPhyAttr, HardwareCountersAreKeptAndHandedOut)
{
    ASSERT_NE(pdev->whal, nullptr);
    const uint32_t base = pdev->whal->regs;
    const struct {
        uint32_t ofs, value;
    } regs[] = {{0x17834, 101}, {0x17850, 202}, {0x1782C, 303}, {0x17844, 404}, {0x17848, 505}};
    for (const auto &r : regs)
        hw_model::poke(base + r.ofs, r.value);
    // The expected values are read straight from the WHAL and also compared with the poked
    // numbers, which fixes the order as well as the agreement between the two layers.
    uint32_t want[WAL_PDEV_HW_COUNTERS] = {};
    ASSERT_EQ(whalGetCCACounters(pdev->whal, want), 0u);
    uint32_t out[WAL_PDEV_HW_COUNTERS] = {};
    EXPECT_EQ(wal_pdev_get_hw_counters(pdev, out), 0u);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 5), std::vector<uint32_t>(want, want + 5));
    EXPECT_EQ(std::vector<uint32_t>(out, out + 5), (std::vector<uint32_t>{101, 202, 303, 404, 505}));
    const uint32_t *kept = wal_pdev_attr_rec_get(pdev)->hw_counters;
    EXPECT_EQ(std::vector<uint32_t>(kept, kept + 5), std::vector<uint32_t>(want, want + 5));
    hw_model::poke(base + 0x17834, 999);
    // The caller's pointer may be null: the counters are still read and kept, so the first one now
    // shows 999 in the pdev's record.
    EXPECT_EQ(wal_pdev_get_hw_counters(pdev, nullptr), 0u);
    EXPECT_EQ(wal_pdev_attr_rec_get(pdev)->hw_counters[0], 999u);
    whal_dev *saved = pdev->whal;
    pdev->whal = nullptr;
    out[0] = 7;
    EXPECT_EQ(wal_pdev_get_hw_counters(pdev, out), 3u);
    pdev->whal = saved;
    EXPECT_EQ(out[0], 7u);
    EXPECT_EQ(wal_pdev_attr_rec_get(pdev)->hw_counters[0], 999u);
    EXPECT_EQ(wal_pdev_get_hw_counters(nullptr, out), 3u);
}

/* The calibration wrappers reach the PHY/RF layer for the pdev's PHY and
 * answer nothing without one. */
TEST_F(WalPhyAttr, CalibrationWrappersAnswerForThePdevsPhyOnly)
{
    ASSERT_NE(pdev->phy, nullptr);
    phyrf_step_journal *j = phyrf_step_journal_get();
    // The journal, the channel switch state and the calibration profile are all outside the
    // fixture's clearing, so each is saved and put back at the end.
    const phyrf_step_journal saved_journal = *j;
    j->n = 0;
    const uint32_t before = 0;
    wal_phy_run_dpd_cal(pdev);
    ASSERT_EQ(j->n, before + 1);
    EXPECT_EQ(j->c[before].kind, (uint32_t)PHYRF_STEP_CAL_DPD);
    EXPECT_EQ(j->c[before].a0, hcaPtrWord(pdev->phy));

    phyrf_cs_state *cs = phyrf_cs_state_get();
    const phyrf_cs_state saved_cs = *cs;
    cs->mac_correction = -17;
    cs->mac_correction_rc = 0;
    int32_t v = 0;
    EXPECT_EQ(wal_phy_mac_correction(pdev, 1, 2, &v), 0u);
    EXPECT_EQ(v, -17);
    // A non-zero code from the PHY/RF layer is passed on as it is, and the output keeps its 4
    // instead of taking the correction.
    cs->mac_correction_rc = 5;
    v = 4;
    EXPECT_EQ(wal_phy_mac_correction(pdev, 1, 2, &v), 5u);
    EXPECT_EQ(v, 4);

    phyrf_reset_state *rs = phyrf_reset_state_get(pdev->phy);
    ASSERT_NE(rs, nullptr);
    const uint32_t saved_profile = rs->cal_profile;
    rs->cal_profile = 1u << 4;
    EXPECT_EQ(wal_phy_cal_profile_bit(pdev, 4), 1u);
    EXPECT_EQ(wal_phy_cal_profile_bit(pdev, 3), 0u);

    phyrf_phy_ctx *phy = pdev->phy;
    pdev->phy = nullptr;
    wal_phy_run_dpd_cal(pdev);
    EXPECT_EQ(j->n, before + 1) << "no calibration without a PHY";
    // The scripted code goes back to 0 so that the no-PHY answer checked next can come only from
    // the wrapper itself.
    cs->mac_correction_rc = 0;
    EXPECT_EQ(wal_phy_mac_correction(pdev, 1, 2, &v), WAL_PHY_NO_PHY);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(wal_phy_cal_profile_bit(pdev, 4), 0u);
    pdev->phy = phy;
    EXPECT_EQ(wal_phy_mac_correction(pdev, 1, 2, nullptr), WAL_PHY_NO_PHY);
    rs->cal_profile = saved_profile;
    *cs = saved_cs;
    *j = saved_journal;
}

/* The five CCA counters come out in the factory test's order (busy,
 * cycles, transmit, receive, own-BSS receive); null pointers are skipped;
 * a pdev without a MAC gives 3 and writes nothing. */
TEST_F(WalPhyAttr, CcaCountersAreHandedOutInTheFactoryTestsOrder)
{
    ASSERT_NE(pdev->whal, nullptr);
    const uint32_t base = pdev->whal->regs;
    const struct {
        uint32_t ofs, value;
    } regs[] = {{0x17834, 11}, {0x17850, 22}, {0x1782C, 33}, {0x17844, 44}, {0x17848, 55}};
    for (const auto &r : regs)
        hw_model::poke(base + r.ofs, r.value);
    uint32_t busy = 0, cycles = 0, tx = 0, rx = 0, own = 0;
    EXPECT_EQ(wal_pdev_get_cca_counters(pdev, &busy, &cycles, &tx, &rx, &own), 0u);
    // The registers were poked in the order of the MAC's record, 11 to 55. The factory test's
    // order takes record words 2, 3, 0, 1 and 4, which gives 33, 44, 11, 22, 55.
    EXPECT_EQ(std::vector<uint32_t>({busy, cycles, tx, rx, own}), (std::vector<uint32_t>{33, 44, 11, 22, 55}));
    uint32_t only = 0;
    EXPECT_EQ(wal_pdev_get_cca_counters(pdev, nullptr, nullptr, nullptr, nullptr, &only), 0u);
    EXPECT_EQ(only, 55u);
    whal_dev *saved = pdev->whal;
    pdev->whal = nullptr;
    only = 7;
    EXPECT_EQ(wal_pdev_get_cca_counters(pdev, &only, nullptr, nullptr, nullptr, nullptr), 3u);
    pdev->whal = saved;
    EXPECT_EQ(only, 7u);
    EXPECT_EQ(wal_pdev_get_cca_counters(nullptr, &only, nullptr, nullptr, nullptr, nullptr), 3u);
}

/* Kind 5 sets the fourth word of the first beacon-slot entry and leaves
 * the entry's other words and the other entries alone. */
TEST_F(WalPhyAttr, KindFiveSetsTheFirstBeaconSlotsFourthWord)
{
    const whal_ibss_entry *e0 = whal_ibss_table_get(pdev->whal, 0);
    const whal_ibss_entry *e1 = whal_ibss_table_get(pdev->whal, 1);
    ASSERT_NE(e0, nullptr);
    ASSERT_NE(e1, nullptr);
    // The pointers lead to the live table, so copies are taken before the write; comparing through
    // the pointers alone would compare the entry with itself.
    whal_ibss_entry before0 = *e0, before1 = *e1;
    EXPECT_EQ(wal_pdev_obss_int_config(pdev, 5, 0xCAFEF00Du), 0u);
    uint32_t w[12];
    memcpy(w, e0, sizeof(w));
    EXPECT_EQ(w[3], 0xCAFEF00Du);
    uint32_t b[12];
    memcpy(b, &before0, sizeof(b));
    for (uint32_t i = 0; i < 12; i++)
        if (i != 3)
            EXPECT_EQ(w[i], b[i]) << i;
    EXPECT_EQ(memcmp(e1, &before1, sizeof(before1)), 0);
    // Puts the whole first entry back as it was before the write.
    whal_ibss_table_write(pdev->whal, 0, &before0, 0);
    uint32_t v = 0x5A5A5A5A;
    EXPECT_EQ(wal_pdev_attr_get(pdev, 5, &v), WAL_PDEV_ATTR_UNKNOWN) << "kind 5 has no getter";
}

TEST_F(WalPhyAttr, SmartAntennaLogsKeepsTheModeAndProgramsTheReceiveAntenna)
{
    const uint32_t seq = log_records::mark();
    const wal_smart_ant_req req{1, 3};
    wal_pdev_smart_ant_cfg(pdev, &req);
    EXPECT_EQ(wal_pdev_attr_rec_get(pdev)->smart_ant_mode, 3u);
    whal_recv_state *r = whal_recv_state_get(pdev->mac_id);
    ASSERT_NE(r, nullptr);
    const whal_recv_state saved = *r;
    // The value is zeroed first so that the write shows. 0x1234567 cut to its low 24 bits is
    // 0x234567, while the log line further down carries the uncut argument. With enable 0 the
    // enable flag changes but the stored value stays.
    r->smart_ant_value = 0;
    wal_pdev_smart_ant_rx(pdev, 0x1234567u, 1);
    EXPECT_EQ(r->smart_ant_value, 0x234567u) << "24 bits";
    EXPECT_EQ(r->smart_ant_enable, 1u);
    wal_pdev_smart_ant_rx(pdev, 0x55, 0);
    EXPECT_EQ(r->smart_ant_value, 0x234567u) << "not written while disabled";
    EXPECT_EQ(r->smart_ant_enable, 0u);
    EXPECT_EQ(log_records::of(seq, "SMART ANTENNA : config_enable : %d config_mode : %d \n"),
              (std::vector<std::vector<uint32_t>>{{1, 3}}));
    EXPECT_EQ(log_records::of(seq, "SMART ANTENNA : config_enable : %d rx_antenna : %d \n"),
              (std::vector<std::vector<uint32_t>>{{1, 0x1234567u}, {0, 0x55}}));
    // The null calls come after the log checks, so a line they might log is not counted. They have
    // to return without touching a pdev or a request.
    wal_pdev_smart_ant_cfg(pdev, nullptr);
    wal_pdev_smart_ant_rx(nullptr, 1, 1);
    *r = saved;
}

/* The frames one call sent to the baseband and the transceiver: each as
 * its component, id, byte count and argument block. */
struct sent_frame {
    uint32_t slot, id, bytes;
    std::vector<uint8_t> block;
    // Compares the contents of the argument block and not the raw frame, because a frame carries a
    // pointer to its arguments and that differs from call to call.
    bool operator==(const sent_frame &o) const
    {
        return slot == o.slot && id == o.id && bytes == o.bytes && block == o.block;
    }
};
std::vector<sent_frame> frames_of(const std::function<uint32_t()> &call, uint32_t *answer)
{
    hca_rig::frame_keeper bb, trx;
    bb.answer = trx.answer = 0x5Au;
    hca_rig::slot_swap s0(HCA_COMP_BB, &bb), s1(HCA_COMP_TRX, &trx);
    *answer = call();
    std::vector<sent_frame> out;
    // Baseband frames are listed before transceiver frames whatever order they were sent in, so
    // the result does not show the order between the two components.
    for (const auto *k : {&bb, &trx})
        for (const auto &f : k->frames) {
            uint32_t w[2];
            memcpy(w, f.frame.data(), sizeof w);
            out.push_back({k == &bb ? HCA_COMP_BB : HCA_COMP_TRX, w[0], w[1], f.args});
        }
    return out;
}

/* Each wrapper sends what its PHY/RF command sends with the pdev's PHY
 * first, the arguments unchanged and the wrapper's kind, and answers what
 * the command answers; without a PHY (or a pdev) it sends nothing. */
TEST_F(WalPhyAttr, OneCallWrappersSendTheirCommandForThePdevsPhy)
{
    ASSERT_NE(pdev->phy, nullptr);
    const uint32_t pw = hcaPtrWord(pdev->phy);
    // The wrapper takes its pdev as an argument so that the same row can be run with a null one;
    // the command is the direct call that gives the expected frame.
    struct row {
        const char *what;
        std::function<uint32_t(wal_pdev *)> wrapper;
        std::function<uint32_t()> command;
    };
    // To add a wrapper, add a row with distinct argument values, so that swapped arguments change
    // the block. The kind, where there is one, appears on the command side only, since the wrapper
    // supplies it by itself.
    const row rows[] = {
        {"11639 kind 1",
         [](wal_pdev *p) { return wal_pdev_trx_cmd_11639(p, 0x11, 0x22, 0x33, 0x44); },
         [&] { return hcaTrxCmdSel_11639(pw, 0x11, 0x22, 0x33, 0x44, 1); }},
        {"11602 kind 6",
         [](wal_pdev *p) { return wal_phy_reset_one_point_cal(p, 0x1234); },
         [&] { return hcaTrxCmdSel_11602(pw, 0x1234, 6); }},
        {"xtal kind 0", [](wal_pdev *p) { return wal_pdev_xtal_get(p); }, [&] { return hcaBbCmd_xtal(pw, 0); }},
        {"10807",
         [](wal_pdev *p) { return wal_phy_set_tpc_values(p, 1, 2, 3); },
         [&] { return hcaTrxCmd_10807(pw, 1, 2, 3); }},
        {"10C06 kind 0",
         [](wal_pdev *p) { return wal_pdev_trx_cmd_10C06(p, 9); },
         [&] { return hcaTrxCmdSel_10C06(pw, 9, 0); }},
        {"reset 505 kind 0",
         [](wal_pdev *p) { return wal_phy_reset_constant(p); },
         [&] { return hcaBbCmdSel_reset_505(pw, 0); }},
        {"10E08", [](wal_pdev *p) { return wal_pdev_trx_cmd_10E08(p, 7); }, [&] { return hcaTrxCmd_10E08(pw, 7); }},
        {"10808",
         [](wal_pdev *p) { return wal_pdev_trx_cmd_10808(p, 4, 5); },
         [&] { return hcaTrxCmd_10808(pw, 4, 5); }},
        {"10809",
         [](wal_pdev *p) { return wal_pdev_trx_cmd_10809(p, 6, 7); },
         [&] { return hcaTrxCmd_10809(pw, 6, 7); }},
        {"receive deaf", [](wal_pdev *p) { return wal_pdev_rx_deaf(p, 1); }, [&] { return ftmIf_SetRxDeaf(pw, 1); }},
        {"10800 kind 3",
         [](wal_pdev *p) { return wal_phy_clpc_accum_error(p, 0xAB); },
         [&] { return hcaTrxCmdSel_10800(pw, 0xAB, 3); }},
        {"1080D", [](wal_pdev *p) { return wal_phy_latest_therm(p, 3); }, [&] { return hcaTrxCmd_1080D(pw, 3); }},
        {"10C00",
         [](wal_pdev *p) { return wal_pdev_trx_cmd_10C00(p, 8, 9); },
         [&] { return hcaTrxCmd_10C00(pw, 8, 9); }},
        {"1121A kind 0",
         [](wal_pdev *p) { return wal_pdev_trx_cmd_1121A(p); },
         [&] { return (uint32_t)hcaTrxCmdSel_1121A(pw, 0); }},
        {"1122A kind 1",
         [](wal_pdev *p) { return wal_pdev_trx_cmd_1122A(p, 0x10, 0x20, 0x30); },
         [&] { return hcaTrxCmdSel_1122A(pw, 0x10, 0x20, 0x30, 1); }},
        {"reset 517",
         [](wal_pdev *p) { return wal_pdev_reset_query_517(p, 0x55, 0x66); },
         [&] { return hcaBbCmd_reset_517(pw, 0x55, 0x66); }},
        {"11249",
         [](wal_pdev *p) { return wal_pdev_trx_cmd_11249(p, 1, 2, 3); },
         [&] { return (uint32_t)hcaTrxCmd_11249(pw, 1, 2, 3); }},
        {"195xx kind 22",
         [](wal_pdev *p) { return wal_pdev_trx_query_195xx(p); },
         [&] { return phyrf_TrxCmd195xx_k(pdev->phy, nullptr, 22); }},
        {"reset 501 kind 9",
         [](wal_pdev *p) { return wal_pdev_bb_reset_501(p, 0x77); },
         [&] { return hcaBbCmdSel_reset_501(pw, 0x77, 9); }},
        {"transmit power 1161B",
         [](wal_pdev *p) { return whal_xmit_tpc_cmd(p, 0x1F, 2, 0x30); },
         [&] { return hcaTrxCmd_1161B(pw, 0x1F, 2, 0x30); }},
        {"ANI 10A kind 0",
         [](wal_pdev *p) { return wal_call_phyrf_ani_SetWeakLo(p, 1); },
         [&] { return hcaBbCmdSel_ani_10A(pw, 1, 0); }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        uint32_t want_answer = 0, got_answer = 0;
        const std::vector<sent_frame> want = frames_of(r.command, &want_answer);
        // The direct command must send exactly one frame. Otherwise two empty lists would compare
        // equal and a wrapper that sends nothing would pass.
        ASSERT_EQ(want.size(), 1u);
        EXPECT_EQ(frames_of([&] { return r.wrapper(pdev); }, &got_answer), want);
        EXPECT_EQ(got_answer, want_answer);
        phyrf_phy_ctx *phy = pdev->phy;
        // Done after the direct command has run, because one row's command reads pdev->phy when it
        // is called and not when the table is built.
        pdev->phy = nullptr;
        EXPECT_TRUE(frames_of([&] { return r.wrapper(pdev); }, &got_answer).empty());
        EXPECT_EQ(got_answer, 0u);
        pdev->phy = phy;
        EXPECT_TRUE(frames_of([&] { return r.wrapper(nullptr); }, &got_answer).empty());
    }
    /* Receive listen names no PHY. */
    uint32_t a = 0, b = 0;
    // The wrapper takes no argument, so it is compared with the command given a 0 and is left out
    // of the table with its no-PHY checks.
    EXPECT_EQ(frames_of([] { return wal_pdev_rx_listen(); }, &a), frames_of([] { return ftmIf_SetRxListen(0); }, &b));
    EXPECT_EQ(a, b);
}

/* The TPC compliance hands the host's command to the PHY/RF layer (its
 * copy of the command is the one the PHY keeps), programs the MAC's
 * response powers and limits again (register writes) and marks each
 * entry of the platform's power table that has a power; without a pdev
 * only the marks are made. */
TEST_F(WalPhyAttr, TpcComplianceReachesThePhyTheMacAndMarksThePowerTable)
{
    plat_pwr_tbl_entry *t = plat_pwr_tbl_get();
    // The power table is shared by the whole platform, so all of its entries are copied here and
    // written back at the end.
    const std::vector<plat_pwr_tbl_entry> saved(t, t + PLAT_PWR_TBL_ENTRIES);
    for (uint32_t i = 0; i < PLAT_PWR_TBL_ENTRIES; i++)
        t[i] = plat_pwr_tbl_entry{};
    t[0].power = 30;
    t[3].power = 1;
    t[5].value = 7; /* a value without a power is not applied */
    /* The MAC's transmit state, as the WHAL attach leaves it. */
    const bool own_xmit = whal_xmit_state_get(pdev->mac_id) == nullptr;
    // The state is allocated here just when there is none yet, and forgotten at the end under the
    // same condition, so a state that was already there is left in place.
    if (own_xmit)
        whal_xmit_state_alloc();
    wlanTpcPowerCmd cmd{};
    cmd.power_mode = 0;
    cmd.is_psd = 1;
    cmd.is_home = 1;
    cmd.eirp = 24;
    cmd.num_pwr_levels = 2;
    cmd.levels[0] = {6105, 9};
    cmd.levels[1] = {6165, 11};
    hw_model::write_log_clear();
    EXPECT_EQ(wal_pdev_apply_tpc_compliance(pdev, &cmd), 0u);
    EXPECT_FALSE(hw_model::write_log().empty()) << "the response powers are programmed";
    const wlanTpcPowerCmd *c = phyrf_afc_tpc_copy();
    // Checking the second level of the PHY's copy shows that the list was taken over as well as
    // the count.
    EXPECT_EQ(c->num_pwr_levels, 2u);
    EXPECT_EQ(c->levels[1].cfreq, 6165u);
    std::vector<uint8_t> flags;
    for (uint32_t i = 0; i < PLAT_PWR_TBL_ENTRIES; i++)
        flags.push_back(t[i].flags);
    EXPECT_EQ(flags, (std::vector<uint8_t>{1, 0, 0, 1, 0, 0, 0, 0}));

    // Entry 6 gets its power after the first call, so its mark can come only from the call without
    // a pdev. The log is cleared again so that an empty one proves the MAC was not written.
    t[6].power = 2;
    hw_model::write_log_clear();
    EXPECT_EQ(wal_pdev_apply_tpc_compliance(nullptr, &cmd), 0u);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(t[6].flags, PLAT_PWR_TBL_F_APPLIED);
    std::copy(saved.begin(), saved.end(), t);
    if (own_xmit)
        whal_xmit_state_forget();
}

/* The mode-value wrapper gives the PHY/RF layer's mode value below 8 and
 * leaves it; a larger one is reset to 0 there and 0 comes back. */
TEST_F(WalPhyAttr, ModeValueBelowEightIsKeptAndALargerOneReset)
{
    const uint32_t saved = phyrf_get_hw_mode();
    // 7 is the last value kept and 8 the first one reset. The after column matters because the
    // reset changes the layer's stored value, so a later read sees 0 too.
    const struct {
        uint32_t set, answer, after;
    } cases[] = {{0, 0, 0}, {3, 3, 3}, {7, 7, 7}, {8, 0, 0}, {0xFFFFFFFFu, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        phyrf_set_hw_mode(c.set);
        EXPECT_EQ(wal_phy_mode_value(), c.answer);
        EXPECT_EQ(phyrf_get_hw_mode(), c.after);
    }
    phyrf_set_hw_mode(saved);
}

TEST_F(WalPhyAttr, WeakLoLogsItsFlagEvenWithoutAPhy)
{
    // Flag 0 goes with the pdev and flag 1 with a null one; both must log, so the line has to be
    // written before the pdev is checked.
    for (const uint32_t flag : {0u, 1u}) {
        const uint32_t seq = log_records::mark();
        (void)wal_call_phyrf_ani_SetWeakLo(flag == 0 ? pdev : nullptr, flag);
        EXPECT_EQ(log_records::of(seq, "wal_call_phyrf_ani_SetWeakLo : flag : %d"),
                  (std::vector<std::vector<uint32_t>>{{flag}}));
    }
}

}  // namespace
