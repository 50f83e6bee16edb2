/*
 * Virtual channels, resource-manager links and the arbiter.
 *
 * The tests build the device context and the resource manager in process
 * and drive links as vdev start and scan would: which links share a
 * virtual channel, when a channel is a home channel and what WAL is told,
 * the PHY-mode table and the arbitration it drives, the quota-changed
 * event when a MAC drops back to one home channel, SMPS and the chain
 * count.  Events are caught at the HTC send; WAL's home-channel history
 * and the PHY/RF parameter record show what reached the MAC.  Dynamic
 * scheduling is turned off by the host in SetUp, so that no test needs
 * the scheduler's timer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_svc.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "hw/hw_model.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_testing.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/test_support.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wmi_evt_capture.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_beacon.h"
#include "wal/wal_beacon_testing.h"
#include "wal/wal_chain_mgmt_testing.h"
#include "wal/wal_pdev.h"
#include "whal/whal_dev.h"
#include "wlan/offload/wlan_smps.h"
#include "wlan/offload/wlan_smps_testing.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_dyn_sch.h"
#include "wlan/resmgr/resmgr_testing.h"
#include "wlan/resmgr/resmgr_vcm.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/resmgr/virtual_channel_arbiter.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_testing.h"

namespace {

// Static storage, so the bytes outlive a test. SetUp hands both buffers to the allocator again,
// and then resets the modules before it builds a new device context in them.
alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[2u << 20];

using namespace wlan_test;
using namespace wmi_capture;

// Picks event 0x21001 out of all that was caught, in send order. The captured list grows until
// complete_all() clears it, so a test that wants only the events of one step calls complete_all()
// just before that step.
std::vector<bytes> quota_events()
{
    std::vector<bytes> out;
    for (const auto &e : g_sent)
        if (e.id() == 0x21001u)
            out.push_back(e.payload());
    return out;
}

/* Calls of the links' callbacks, in order. */
struct cb_call {
    // Both arguments are kept as integers, so that a test can compare them with plain numbers such
    // as 0x99 and never has to follow them as pointers.
    uintptr_t cb_arg;
    uintptr_t arg;
    resmgr_vc_link *link;
};
std::vector<cb_call> g_arb_calls;
std::vector<cb_call> g_query_calls;
// The answer is the link's own cb_arg, so a test picks what a link replies when it creates it: a
// link made with cb_arg 0x4 contributes bit 2 to the notify result.
uint32_t arb_cb(void *cb_arg, void *arg, resmgr_vc_link *link)
{
    g_arb_calls.push_back({(uintptr_t)cb_arg, (uintptr_t)arg, link});
    return (uint32_t)(uintptr_t)cb_arg;  /* the test's argument doubles as the answer */
}
// Answers with cb_arg as arb_cb does, but logs to its own list, so that a test can tell which
// links were queried from which were notified. An answer of 1 ends the query walk; changing a
// link's cb_arg to 2 lets the walk go on.
uint32_t query_cb(void *cb_arg, void *arg, resmgr_vc_link *link)
{
    g_query_calls.push_back({(uintptr_t)cb_arg, (uintptr_t)arg, link});
    return (uint32_t)(uintptr_t)cb_arg;
}

// One completion of a channel operation. vc may be null: operation 2 is answered without a channel
// when the channel stops being home or is freed, so a test must compare the pointer and not read
// through it.
struct op_call {
    virtual_chan *vc;
    uintptr_t arg;
    int32_t status;
};
std::vector<op_call> g_ops;
void op_cb(virtual_chan *vc, void *arg, int32_t status) { g_ops.push_back({vc, (uintptr_t)arg, status}); }

// Holds one MAC with a fresh resource manager for each test. vcm_ and list_ are looked up once in
// SetUp and stay valid until TearDown resets the manager. Virtual channels come and go with their
// links, so a virtual_chan pointer must not be read after the last link on it is deleted.
class ResmgrVc : public ::testing::Test {
protected:
    static constexpr uint32_t kVdevs = 8;
    wlan_ctx *dev_ = nullptr;
    wlan_pdev *pdev_ = nullptr;
    // Lives in the fixture and not in an arena. Its address is what the manager's lookups go by,
    // so the same object has to be passed in link parameters, in pdev_->wal_dev and to
    // resmgr_vcm_find_vc().
    wal_pdev wal_{};
    resmgr *rm_ = nullptr;
    resmgr_vcm *vcm_ = nullptr;
    resmgr_vc_list *list_ = nullptr;
    // Links in order of creation. Deleting a link doesn't take its pointer out, so an entry may be
    // stale; tests index this list only for links they know to be alive.
    std::vector<resmgr_vc_link *> links_;

    void SetUp() override
    {
        // The arenas are given back whole before anything is built. The resets that follow clear
        // module state left by the previous test, and only then is the device context created;
        // creating it earlier would have its state wiped by wlan_dev_ctx_reset().
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
        hw_model::reset();
        whal_detach();
        wlan_dev_ctx_reset();
        htc_reset();
        wmi_dispatch_reset();
        wmi_svc_reset();
        // Events now end in g_sent instead of going out through HTC. This has to be in place
        // before the manager is created, so that events sent during set-up are caught as well.
        wmi_evt_ops_set(&k_evt_ops);
        g_sent.clear();
        g_arb_calls.clear();
        g_query_calls.clear();
        g_ops.clear();
        // The home-channel history starts from zero, which lets tests compare home_writes() with
        // absolute counts such as 1 or 2.
        wal_home_chan_reset();
        wlan_smps_virtual_chan_reset();
        phyrf_bdf_reset();
        g_resmgr_vc_scan_busy = 0;
        cmnos_thread_register_foreign(1, "WLAN RT0");
        dev_ = wlan_dev_ctx_create();
        wmi_svc_init(dev_);
        wmi_svc_ctx_get()->ep_ctrl = 1;
        pdev_ = dev_->pdevs[0];
        wal_.mac_id = 0;
        // The manager is built on this pdev, so its WAL record and capabilities are filled in
        // before resmgr_create().
        pdev_->wal_dev = &wal_;
        pdev_->band_cap = 0x3;
        // With 0, a link in a 160 MHz mode is counted as a 160 MHz link. Tests about that count
        // set their own value before they create a link.
        pdev_->native_160 = 0;
        dev_->res_cfg.num_vdevs = kVdevs;
        // The vdev count also bounds the pool of virtual channels: with one MAC and 8 vdevs it
        // holds 6.
        rm_ = resmgr_create(dev_, kVdevs);
        // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, which
        // for that reason touches none of rm_, vcm_ or list_.
        ASSERT_NE(rm_, nullptr);
        vcm_ = resmgr_vcm_get(rm_);
        ASSERT_NE(vcm_, nullptr);
        list_ = resmgr_vcm_find_vc(rm_, &wal_);
        ASSERT_NE(list_, nullptr);
        /* The host turns dynamic scheduling off: its period timer would need
         * a WLAN thread of its own. */
        resmgr_dyn_sch_ctx *ds = resmgr_dyn_sch_get(rm_, &wal_);
        // The scheduler context may be absent, in which case there is nothing to turn off.
        if (ds != nullptr)
            resmgr_dyn_sch_enable(ds, 0, 0, RESMGR_DYN_SCH_HOST_MODULE_ID);
        // Drops what creation and the disable request sent, so that every test body starts with an
        // empty event list.
        complete_all();
    }
    void TearDown() override
    {
        // Comes first because the captured buffers are handed back through WMI, whose state is
        // reset a few lines further down.
        complete_all();
        resmgr_reset();
        wmi_evt_ops_set(nullptr);
        wmi_svc_reset();
        wlan_dev_ctx_reset();
        whal_detach();
    }
    // Hides the capture helper of the same name. The qualified call inside is needed: without the
    // namespace the method would call itself without end.
    void complete_all()
    {
        wmi_capture::complete_all();
        g_sent.clear();
    }

    // A freq1 of 0 means a centre equal to the primary frequency, so chan(5180, 10) gives
    // band_center_freq1 5180. freq2 is taken as it is, and 0 there stands for no second segment.
    static resmgr_vc_chan_param chan(uint16_t mhz, uint32_t phy, uint16_t flags = 0, uint16_t freq1 = 0,
                                     uint16_t freq2 = 0, uint8_t max_bw = 4)
    {
        resmgr_vc_chan_param c{};
        c.chan_mhz = mhz;
        c.band_center_freq1 = freq1 != 0 ? freq1 : mhz;
        c.band_center_freq2 = freq2;
        c.phy_mode = phy;
        c.chan_flags = flags;
        c.max_bandwidth = max_bw;
        return c;
    }
    // Creates a link on wal_ with both recording callbacks attached. The attributes point at the
    // caller's channel record, which for a chan() temporary lives only until the end of the
    // calling expression. Returns null when the manager refuses the link, and such a link isn't
    // added to links_, so links_[0] is the first one that succeeded.
    resmgr_vc_link *link(const resmgr_vc_chan_param &c, uint32_t options = 0, uint32_t latency = 0,
                         uintptr_t cb_arg = 0, uint32_t switch_out = 0, uint8_t chains = 0, void *ps = nullptr,
                         uint32_t valid_attr = 0)
    {
        resmgr_vc_link_param p{&wal_, arb_cb, query_cb, 0};
        resmgr_vc_link_attr a{};
        a.options = options;
        a.valid_attr = valid_attr;
        a.switch_out_us = switch_out;
        a.latency_us = latency;
        a.chan = &c;
        a.ps_ctx = ps;
        a.chain_count = chains;
        resmgr_vc_link *l = resmgr_vc_link_create(vcm_, 7, &p, (void *)cb_arg, &a);
        if (l != nullptr)
            links_.push_back(l);
        return l;
    }
    // Asks without a second centre frequency, which matches a channel whatever its second segment
    // is. The DFS mark does have to match: a channel created with the DFS flag isn't found with
    // dfs left at 0.
    virtual_chan *vc_of(uint16_t mhz, uint32_t dfs = 0)
    {
        const resmgr_chan k{mhz, 0, dfs};
        return resmgr_vcm_find_vc_by_chan(list_, &k);
    }
    // Number of entries in MAC 0's home-channel history since SetUp. Taking a channel out counts
    // as well as programming it: one link created and deleted gives 2.
    static uint32_t home_writes(uint8_t *home_flag = nullptr)
    {
        uint32_t next = 0;
        wal_home_chan_hist(0, &next, home_flag);
        return next;
    }
};

/* ---- the PHY-mode table ------------------------------------------------------------------- */

struct tbl_case {
    // cand and link are the row and column of the table; result and mode are the low and the high
    // byte of the entry found there.
    uint32_t cand, link, result, mode;
};

// An entry packs two answers. The low byte says whose parameters win: 0 keeps the candidate, 1
// takes the link, 255 means the two can't share. The high byte is the combined mode, where 33, one
// past the last mode, means there is none. Candidate 10 with link 16 reads 0x1200: keep the
// candidate and run in mode 18.
TEST_F(ResmgrVc, PhyModeTableTellingEntries)
{
    const tbl_case cases[] = {
        {10, 16, 0, 18}, {10, 17, 0, 18}, {10, 24, 0, 26}, {10, 25, 0, 26}, {14, 16, 0, 19}, {14, 17, 0, 19},
        {14, 18, 0, 19}, {14, 24, 0, 27}, {14, 25, 0, 27}, {14, 26, 0, 27}, {15, 16, 0, 20}, {15, 17, 0, 20},
        {15, 18, 0, 20}, {15, 24, 0, 28}, {15, 25, 0, 28}, {15, 26, 0, 28}, {27, 15, 1, 28}, {27, 20, 1, 28},
        {0, 1, 255, 33},
    };
    for (const auto &c : cases) {
        const uint16_t e = resmgr_vc_phymode_entry(c.cand, c.link);
        EXPECT_EQ(e & 0xFFu, c.result) << c.cand << " + " << c.link;
        EXPECT_EQ(e >> 8, c.mode) << c.cand << " + " << c.link;
    }
    /* Candidate 0 takes the 5 and 6 GHz modes and meets no 2.4 GHz one. */
    for (uint32_t l : {4u, 6u, 8u, 9u, 10u, 14u, 15u, 16u, 17u, 18u, 19u, 20u, 24u, 25u, 26u, 27u, 28u, 29u, 30u})
        EXPECT_EQ(resmgr_vc_phymode_entry(0, l) & 0xFFu, 1u) << l;
    // Together the two lists cover link modes 1 to 32 once each. Mode 0 is left out because a
    // candidate of mode 0 meeting its own mode is neither case: that entry is 0x2100, keep.
    for (uint32_t l : {1u, 2u, 3u, 5u, 7u, 11u, 12u, 13u, 21u, 22u, 23u, 31u, 32u})
        EXPECT_EQ(resmgr_vc_phymode_entry(0, l) & 0xFFu, 255u) << l;
}

// Compares whole 16-bit entries for five candidates, so that a change to either byte shows. The
// table isn't symmetric: row 10, column 14 is 0x2101 and takes the link, while row 14, column 10
// is 0x2100 and keeps the candidate; both ways mode 14 wins.
TEST_F(ResmgrVc, PhyModeTableGoldenRows)
{
    struct row {
        uint32_t cand;
        // One entry for each link mode from 0 to 32, in order.
        uint16_t e[33];
    };
    const row rows[] = {
        {0, {0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2101, 0x21FF, 0x2101, 0x21FF, 0x2101, 0x2101, 0x2101,
             0x21FF, 0x21FF, 0x21FF, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF,
             0x21FF, 0x21FF, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF}},
        {10, {0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x2100, 0x2100,
              0x21FF, 0x21FF, 0x21FF, 0x2101, 0x2101, 0x1200, 0x1200, 0x2101, 0x2101, 0x2101, 0x21FF,
              0x21FF, 0x21FF, 0x1A00, 0x1A00, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF}},
        {14, {0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x2100, 0x2100,
              0x21FF, 0x21FF, 0x21FF, 0x2100, 0x2101, 0x1300, 0x1300, 0x1300, 0x2101, 0x2101, 0x21FF,
              0x21FF, 0x21FF, 0x1B00, 0x1B00, 0x1B00, 0x2101, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF}},
        {15, {0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x2100, 0x2100,
              0x21FF, 0x21FF, 0x21FF, 0x2100, 0x2100, 0x1400, 0x1400, 0x1400, 0x1400, 0x2101, 0x21FF,
              0x21FF, 0x21FF, 0x1C00, 0x1C00, 0x1C00, 0x1C00, 0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF}},
        {27, {0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x2100, 0x2100,
              0x21FF, 0x21FF, 0x21FF, 0x2100, 0x1C01, 0x2100, 0x2100, 0x2100, 0x2100, 0x1C01, 0x21FF,
              0x21FF, 0x21FF, 0x2100, 0x2100, 0x2100, 0x2100, 0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF}},
    };
    for (const auto &r : rows)
        for (uint32_t l = 0; l < 33; l++)
            EXPECT_EQ(resmgr_vc_phymode_tbl[r.cand][l], r.e[l]) << r.cand << " + " << l;
}

TEST_F(ResmgrVc, PhyModeTableResultCounts)
{
    // Tallies over the whole table, which catch a changed result in rows the golden test doesn't
    // list. The three sums add up to 33 x 33 = 1089, so no entry carries a result other than 0, 1
    // or 255.
    uint32_t keep = 0, take = 0, impossible = 0;
    for (uint32_t c = 0; c < 33; c++)
        for (uint32_t l = 0; l < 33; l++) {
            const uint32_t r = resmgr_vc_phymode_tbl[c][l] & 0xFFu;
            keep += r == 0;
            take += r == 1;
            impossible += r == 255;
        }
    // Not purely a matter of band: candidate 14 refuses link modes 29 and 30, which candidate 0
    // accepts.
    EXPECT_EQ(impossible, 528u);
    EXPECT_EQ(keep, 298u);
    EXPECT_EQ(take, 263u);
}

TEST_F(ResmgrVc, PhyModeLookupBeyondTableIsImpossible)
{
    // Either index out of range is enough for a refusal. The answer is the same 0x21FF that the
    // table holds for modes that can't share, so callers need no separate error path. The last
    // pair uses the largest 32-bit index to show that it isn't wrapped back into the table.
    for (auto [c, l] : {std::pair<uint32_t, uint32_t>{33, 0}, {0, 33}, {63, 63}, {10, 0xFFFFFFFFu}})
        EXPECT_EQ(resmgr_vc_phymode_entry(c, l), 0x21FFu) << c << " + " << l;
}

/* ---- arbitration through links ------------------------------------------------------------- */

struct arb_case {
    const char *name;
    uint32_t cand_mode;
    uint16_t cand_freq1;
    uint32_t link_mode;
    uint16_t link_freq1;
    uint32_t want_mode;
    uint16_t want_freq1;    /* whose parameters won */
};

// The link created first supplies the candidate and the second is folded into it, so the order of
// creation picks the table cell. Creating them the other way round would test a different entry.
TEST_F(ResmgrVc, ArbitrationCombinesLinksOfOneChannel)
{
    // Traced through the table: 10 with 16 gives 0x1200, so centre 5210 stays and the mode becomes
    // 18. 27 with 15 gives 0x1C01, so the link's centre 5250 wins with mode 28. 0 with 1 gives
    // 0x21FF, and both mode and centre stay as the candidate had them.
    const arb_case cases[] = {
        {"vht80 + he20 keeps the candidate, he80", 10, 5210, 16, 5180, 18, 5210},
        {"eht80p80 + vht160 takes the link, eht160", 27, 5210, 15, 5250, 28, 5250},
        {"11a + 11g cannot share: candidate unchanged", 0, 5180, 1, 5185, 0, 5180},
        {"he80 + he80 keeps", 18, 5210, 18, 5190, 18, 5210},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew in each round, so that the log search below doesn't see records of the
        // previous case.
        const uint32_t mark = wlan_log_mem_written();
        resmgr_vc_link *a = link(chan(5180, c.cand_mode, 0x0100, c.cand_freq1, 0, 4));
        resmgr_vc_link *b = link(chan(5180, c.link_mode, 0x0200, c.link_freq1, 0, 2));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        virtual_chan *vc = vc_of(5180);
        ASSERT_NE(vc, nullptr);
        EXPECT_EQ(a->vc, vc);
        EXPECT_EQ(b->vc, vc);
        EXPECT_EQ(vc->chan.phy_mode, c.want_mode);
        EXPECT_EQ(vc->chan.band_center_freq1, c.want_freq1);
        // The narrower limit wins, 2 out of 4 and 2, whichever side's channel parameters were
        // kept. This holds for the pair that can't share, too.
        EXPECT_EQ(vc->chan.max_bandwidth, 2u);
        EXPECT_TRUE(vc->chan.chan_flags & RESMGR_VC_CHAN_F_ARBITRATED);
        const auto res = logs_since(mark, "RESMGR_VC_ARBITRATE_CHAN_PARAM arbitrated_phy_mode");
        ASSERT_FALSE(res.empty());
        // The last record is the one to read, since more than one arbitration may have been logged
        // by the time both links exist. Argument 0 is the final mode and argument 4 the result
        // byte from the table.
        EXPECT_EQ(res.back().args[0], c.want_mode);
        const uint32_t want_result = resmgr_vc_phymode_entry(c.cand_mode, c.link_mode) & 0xFFu;
        EXPECT_EQ(res.back().args[4], want_result);
        // Every case uses 5180 MHz, so a link left behind would join the next case's arbitration.
        // The count of 0 shows that the channel went with its last link.
        resmgr_vc_link_delete(rm_, b);
        resmgr_vc_link_delete(rm_, a);
        EXPECT_EQ(list_->vc_count, 0u);
    }
}

TEST_F(ResmgrVc, ArbitrationFoldsLatencySwitchOutChainsAndFlags)
{
    // Each link brings a different value for every folded property, and the third leaves latency
    // and chains at 0 to show that 0 means no demand and not the smallest value.
    resmgr_vc_link *a = link(chan(5180, 10), RESMGR_VC_ATTR_LEAVE_EXTRA, 40000, 0, 3000, 3);
    resmgr_vc_link *b = link(chan(5180, 10), RESMGR_VC_ATTR_BUSY, 25000, 0, 5000, 2);
    resmgr_vc_link *c = link(chan(5180, 10), 0, 0, 0, 1000, 0);
    ASSERT_NE(c, nullptr);
    virtual_chan *vc = vc_of(5180);
    ASSERT_NE(vc, nullptr);
    // Switch-out takes the largest demand, 5000 out of 3000, 5000 and 1000. Latency and chain
    // count take the smallest that isn't 0: 25000 out of 40000 and 25000, and 2 out of 3 and 2. A
    // flag is set as soon as one link asks for it.
    EXPECT_EQ(vc->switch_out_us, 5000u);
    EXPECT_EQ(vc->link_latency, 25000u);
    EXPECT_EQ(vc->latency, 25000u);
    EXPECT_EQ(vc->chain_count, 2u);
    EXPECT_TRUE(vc->flags & VC_F_LEAVE_EXTRA);
    EXPECT_TRUE(vc->flags & VC_F_BUSY);
    uint32_t n = 0;
    const phyrf_pdev_param *p = phyrf_bdf_last_pdev_param(&n);
    // The chain count reaches the PHY only when it changes. The third link asks for none, leaves
    // the result at 2 and so adds no record.
    EXPECT_EQ(n, 2u); /* 3, then 2 */
    EXPECT_EQ(p->rx, 2u);
    EXPECT_EQ(p->tx, 2u);
    EXPECT_EQ(p->pdev, &wal_);

    // The third link keeps the channel alive, so vc may still be read. What the other two
    // contributed has to disappear again, which shows that arbitration starts from scratch over
    // the remaining links and doesn't add to the old result.
    resmgr_vc_link_delete(rm_, a);
    resmgr_vc_link_delete(rm_, b);
    EXPECT_FALSE(vc->flags & VC_F_LEAVE_EXTRA);
    EXPECT_EQ(vc->switch_out_us, 1000u);
    /* Without any latency the configured default applies. */
    EXPECT_EQ(vc->latency, 102400u);
    // The value when no remaining link names a chain count.
    EXPECT_EQ(vc->chain_count, 255u);
    /* The host's channel time counts when it is the smaller. */
    virtual_chan_set_host_chan_time(vc, 60000);
    // Arbitration is run by hand to bring the new limit in: 60000 is below the default of 102400
    // and replaces it.
    resmgr_vc_arbitrate(rm_, vc, 0);
    EXPECT_EQ(vc->latency, 60000u);
}

TEST_F(ResmgrVc, ReprogramsTheCurrentHomeChannelWhenItsModeMoves)
{
    resmgr_vc_link *a = link(chan(5180, 10));
    ASSERT_NE(a, nullptr);
    virtual_chan *vc = vc_of(5180);
    // Puts the MAC on this channel. Only for the current channel does a changed mode have to reach
    // the hardware at once.
    resmgr_vcm_set_current(list_, vc);
    EXPECT_FALSE(vc->flags & VC_F_SWITCH_PENDING);
    // The difference is compared, since creating the first link has already written to the
    // history.
    const uint32_t before = home_writes();
    link(chan(5180, 16));
    EXPECT_EQ(home_writes(), before + 2); /* taken out, then programmed with the new mode */
    EXPECT_EQ(vc->home_chan.phy_mode, 18u);
    // Both marks tell that the programming changed under a MAC that is already on the channel and
    // still has to pick it up.
    EXPECT_TRUE(vc->flags & VC_F_PROG_REFRESHED);
    EXPECT_TRUE(vc->flags & VC_F_SWITCH_PENDING);

    /* A channel the MAC is not on keeps its programming until it gets there. */
    resmgr_vcm_set_current(list_, nullptr);
    // The same kind of change with no current channel: the count must not move when another link
    // with a different mode joins.
    const uint32_t now = home_writes();
    link(chan(5180, 24));
    EXPECT_EQ(home_writes(), now);
}

/* ---- links and virtual channels ------------------------------------------------------------ */

TEST_F(ResmgrVc, TwoLinksOnOneChannelShareItsVirtualChannel)
{
    const uint32_t mark = wlan_log_mem_written();
    resmgr_vc_link *a = link(chan(5180, 10));
    ASSERT_NE(a, nullptr);
    uint8_t home_flag = 0;
    // The first link makes the channel a home channel and programs it once. The second has the
    // same mode and centre, so arbitration changes nothing and the count stays at 1.
    EXPECT_EQ(home_writes(&home_flag), 1u);
    EXPECT_EQ(home_flag, 1u);
    resmgr_vc_link *b = link(chan(5180, 10));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(home_writes(), 1u);
    virtual_chan *vc = vc_of(5180);
    ASSERT_NE(vc, nullptr);
    EXPECT_EQ(a->vc, b->vc);
    EXPECT_EQ(list_->vc_count, 1u);
    EXPECT_EQ(list_->home_chan_count, 1u);
    EXPECT_EQ(vc->link_count, 2u);
    // Mode 10 is not a 160 MHz mode, so both links are counted on this side and none in
    // link_160_cnt.
    EXPECT_EQ(vc->no_160_link_cnt, 2u);
    EXPECT_TRUE(virtual_chan_is_home(vc));

    const auto cr = logs_since(mark, "RESMGR_LINK_CREATE link_pointer");
    ASSERT_EQ(cr.size(), 2u);
    // Log arguments are 32-bit words, so the link's pointer is cut to its low half before it is
    // compared.
    EXPECT_EQ(cr[0].args, (std::vector<uint32_t>{(uint32_t)(uintptr_t)a, 0u, 5180u, 10u, 5180u, 0u}));
    const auto reg = logs_since(mark, "RESMGR_VC_REGISTER_LINK:");
    ASSERT_EQ(reg.size(), 2u);
    EXPECT_EQ(reg[1].args, (std::vector<uint32_t>{5180u, 2u, 0u, 1u, 0u, 0u}));
    EXPECT_EQ(logs_since(mark, "RESMGR_VC_INIT_HOME_CHAN:").size(), 1u);

    // The channel outlives the link that created it: as long as one ordinary link is left it stays
    // home and keeps its address.
    resmgr_vc_link_delete(rm_, a);
    EXPECT_EQ(vc_of(5180), vc);
    EXPECT_TRUE(virtual_chan_is_home(vc));
    EXPECT_EQ(list_->home_chan_count, 1u);
    EXPECT_EQ(vc->link_count, 1u);

    const uint32_t mark2 = wlan_log_mem_written();
    // The last link takes the virtual channel with it. From this point vc is stale, so the checks
    // go through vc_of() and the list's counters.
    resmgr_vc_link_delete(rm_, b);
    EXPECT_EQ(vc_of(5180), nullptr);
    EXPECT_EQ(list_->vc_count, 0u);
    EXPECT_EQ(list_->home_chan_count, 0u);
    EXPECT_EQ(home_writes(), 2u); /* programmed, then taken out */
    const auto del = logs_since(mark2, "RESMGR_LINK_DELETE");
    ASSERT_EQ(del.size(), 1u);
    EXPECT_EQ(del[0].args, (std::vector<uint32_t>{(uint32_t)(uintptr_t)b, 0u}));
    /* Dropping to no home channel tells the host nothing. */
    EXPECT_TRUE(quota_events().empty());
}

TEST_F(ResmgrVc, ScanLinkNeverMakesAHomeChannel)
{
    // Either option alone is enough to make a link ephemeral. NO_PROG is passed along to show that
    // it is dropped on such a link: it only has a meaning for links that make a home channel.
    for (uint32_t opt : {RESMGR_VC_ATTR_SCAN, RESMGR_VC_ATTR_EPHEMERAL}) {
        SCOPED_TRACE(opt);
        resmgr_vc_link *s = link(chan(2412, 1), opt | RESMGR_VC_ATTR_NO_PROG);
        ASSERT_NE(s, nullptr);
        virtual_chan *vc = vc_of(2412);
        ASSERT_NE(vc, nullptr);
        EXPECT_FALSE(virtual_chan_is_home(vc));
        EXPECT_EQ(vc->ephemeral_link_count, 1u);
        EXPECT_FALSE(s->link_flags & RESMGR_LINK_F_NO_PROG);
        EXPECT_EQ(list_->home_chan_count, 0u);
        // Neither creating nor deleting the link may touch WAL's home channels, hence the same
        // check after the delete.
        EXPECT_EQ(home_writes(), 0u);
        resmgr_vc_link_delete(rm_, s);
        EXPECT_EQ(list_->vc_count, 0u);
        EXPECT_EQ(home_writes(), 0u);
    }
    EXPECT_TRUE(quota_events().empty());
}

TEST_F(ResmgrVc, HomeChannelWithOnlyAScanLinkLeftStopsBeingHome)
{
    // An ordinary link and a scan link share 5180 MHz. The channel exists for both, but is home
    // only because of the first.
    resmgr_vc_link *v = link(chan(5180, 10));
    resmgr_vc_link *s = link(chan(5180, 10), RESMGR_VC_ATTR_SCAN);
    ASSERT_NE(s, nullptr);
    virtual_chan *vc = vc_of(5180);
    virtual_chan_set_op_cb(vc, 1, op_cb, (void *)0x11);
    virtual_chan_set_op_cb(vc, 2, op_cb, (void *)0x22);
    // Leaves only the scan link. The channel stays in the list and loses its home state, and
    // operations waiting on it can't finish any more, so both callbacks are answered with -1.
    // Operation 1 still gets the channel; operation 2 gets null.
    resmgr_vc_link_delete(rm_, v);
    EXPECT_EQ(vc_of(5180), vc);
    EXPECT_FALSE(virtual_chan_is_home(vc));
    EXPECT_EQ(list_->home_chan_count, 0u);
    ASSERT_EQ(g_ops.size(), 2u);
    EXPECT_EQ(g_ops[0].vc, vc);
    EXPECT_EQ(g_ops[0].arg, 0x11u);
    EXPECT_EQ(g_ops[0].status, -1);
    EXPECT_EQ(g_ops[1].vc, nullptr);
    EXPECT_EQ(g_ops[1].arg, 0x22u);
    EXPECT_EQ(g_ops[1].status, -1);
}

TEST_F(ResmgrVc, NoProgrammingLinkMakesAnUnprogrammedHomeChannel)
{
    // The channel counts as home for the manager while WAL is told nothing, which the history
    // count of 0 confirms.
    resmgr_vc_link *a = link(chan(5180, 10), RESMGR_VC_ATTR_NO_PROG);
    ASSERT_NE(a, nullptr);
    virtual_chan *vc = vc_of(5180);
    EXPECT_TRUE(a->link_flags & RESMGR_LINK_F_NO_PROG);
    EXPECT_TRUE(vc->flags & VC_F_HOME);
    EXPECT_TRUE(vc->flags & VC_F_HOME_NO_PROG);
    EXPECT_EQ(home_writes(), 0u);

    /* The owner asks for programming after all. */
    resmgr_vc_link_attr u{};
    // The mask says which fields the update carries and options holds the new value. With options
    // at 0 this clears NO_PROG, which programs the channel that had been held back.
    u.update_mask = RESMGR_VC_UPD_NO_PROG;
    EXPECT_EQ(resmgr_vc_link_update(rm_, a, &u), 0u);
    EXPECT_FALSE(a->link_flags & RESMGR_LINK_F_NO_PROG);
    EXPECT_FALSE(vc->flags & VC_F_HOME_NO_PROG);
    EXPECT_TRUE(vc->flags & VC_F_SWITCH_PENDING);
    EXPECT_EQ(home_writes(), 1u);

    /* And back: only the link flag changes. */
    u.options = RESMGR_VC_ATTR_NO_PROG;
    // A latency is sent in the same update to show that it isn't applied when the link goes back
    // to NO_PROG: the link's latency is still 0 afterwards.
    u.latency_us = 5000;
    u.update_mask = RESMGR_VC_UPD_NO_PROG | RESMGR_VC_UPD_LATENCY;
    EXPECT_EQ(resmgr_vc_link_update(rm_, a, &u), 0u);
    EXPECT_TRUE(a->link_flags & RESMGR_LINK_F_NO_PROG);
    EXPECT_EQ(a->latency, 0u);
}

TEST_F(ResmgrVc, HomeCountTwoToOneSendsFullQuotaWithMode0)
{
    resmgr_vc_link *a = link(chan(2412, 1));
    resmgr_vc_link *b = link(chan(5180, 10));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(list_->home_chan_count, 2u);
    // Home channels are reported in the order in which their links created them, so 2412 comes
    // first.
    resmgr_chan hc[2];
    EXPECT_EQ(resmgr_vcm_get_link_info(rm_, &wal_, hc, 2), 2u);
    EXPECT_EQ(hc[0].chan_mhz, 2412u);
    EXPECT_EQ(hc[1].chan_mhz, 5180u);
    // Two home channels without any latency demand share the time evenly, 50 % each.
    EXPECT_EQ(vc_of(2412)->req_chan_time, 50u);
    // Creating the second home channel may have sent a quota event of its own. It is dropped, so
    // that the count below belongs to the delete alone.
    complete_all();

    const uint32_t mark = wlan_log_mem_written();
    resmgr_vc_link_delete(rm_, a);
    EXPECT_EQ(list_->home_chan_count, 1u);
    EXPECT_EQ(vc_of(5180)->req_chan_time, 100u);
    const auto ev = quota_events();
    ASSERT_EQ(ev.size(), 1u);
    // Word by word: the event's header, mode 0, an array header whose low half is the length in
    // bytes, 0x0C for one entry of 12, then the entry's header, the channel and its share. The
    // remaining channel gets all 100 %.
    EXPECT_EQ(ev[0], le_words({0x04100004u, 0u, 0x0012000Cu, 0x04110008u, 5180u, 100u}));
    const auto info = logs_since(mark, "RESMGR_VC_UPDATE_HOME_CHAN_INFO: mac_id = %d virtual_chan_count");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].args, (std::vector<uint32_t>{0u, 1u, 1u}));
    EXPECT_TRUE(logs_since(mark, "RESMGR_VC_UPDATE_HOME_CHAN_INFO: mac_id = %d, here").empty());
    const auto pct = logs_since(mark, "RESMGR_OCS_REQ_QUOTA_STATS chan_mhz");
    ASSERT_EQ(pct.size(), 1u);
    EXPECT_EQ(pct[0].args, (std::vector<uint32_t>{5180u, 100u}));

    /* One to none: no event. */
    complete_all();
    // The event reports how time is split, and with no home channel left there is nothing to
    // split.
    resmgr_vc_link_delete(rm_, b);
    EXPECT_TRUE(quota_events().empty());
}

struct c160_case {
    // band_cap and native go into the pdev before the link is made; is_160 is what the link must
    // then be marked as.
    uint16_t mhz;
    uint32_t phy;
    uint32_t band_cap;
    uint32_t native;
    bool is_160;
};

TEST_F(ResmgrVc, Links160ByBandAndNative160)
{
    // A wide mode alone doesn't decide. Mode 27 at 5955 MHz with band_cap 0x2 isn't marked when
    // native is 3, but is with native 2, and is again with native 3 once band_cap is 0x1. Mode 18,
    // which is 80 MHz wide, isn't marked even with native 0.
    const c160_case cases[] = {
        {5955, 27, 0x2, 3, false}, {5955, 27, 0x2, 2, true}, {5955, 27, 0x1, 3, true}, {5180, 15, 0x2, 3, false},
        {5180, 20, 0x3, 0, true},  {5180, 18, 0x2, 0, false}, {5180, 28, 0x2, 2, true}, {5180, 14, 0x2, 5, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.mhz) + "/" + std::to_string(c.phy) + "/" + std::to_string(c.native));
        pdev_->band_cap = c.band_cap;
        pdev_->native_160 = c.native;
        resmgr_vc_link *l = link(chan(c.mhz, c.phy));
        ASSERT_NE(l, nullptr);
        virtual_chan *vc = vc_of(c.mhz);
        ASSERT_NE(vc, nullptr);
        EXPECT_EQ((l->link_flags & RESMGR_LINK_F_160) != 0, c.is_160);
        EXPECT_EQ(vc->link_160_cnt, c.is_160 ? 1u : 0u);
        // A link is counted on exactly one side. A marked link also becomes the channel's
        // representative, the one that lookups compare their key with.
        EXPECT_EQ(vc->no_160_link_cnt, c.is_160 ? 0u : 1u);
        EXPECT_EQ(vc->link_80M_80M_160M, c.is_160 ? l : nullptr);
        resmgr_vc_link_delete(rm_, l);
    }
}

TEST_F(ResmgrVc, FindByChannel)
{
    // Three channels that differ in what a lookup has to look at: a DFS mark, a second centre
    // frequency, and a 320 MHz mode.
    resmgr_vc_link *d = link(chan(5260, 10, RESMGR_VC_CHAN_F_DFS, 5290, 0));
    resmgr_vc_link *p = link(chan(5500, 14, 0, 5530, 5775));
    resmgr_vc_link *e = link(chan(5955, 30, 0, 6105, 6265));
    ASSERT_NE(e, nullptr);
    struct fc {
        // The key holds the primary frequency, the second centre frequency (0 when it doesn't
        // matter) and the DFS mark.
        resmgr_chan key;
        virtual_chan *want;
    };
    const fc cases[] = {
        {{RESMGR_CHAN_ANY, 0, 0}, nullptr},
        {{5260, 0, 1}, d->vc},
        {{5260, 0, 0}, nullptr},       /* DFS mark differs */
        {{5500, 5775, 0}, p->vc},
        {{5500, 0, 0}, p->vc},         /* no second frequency asked */
        {{5500, 5855, 0}, nullptr},    /* second frequency differs */
        {{5955, 6345, 0}, e->vc},      /* 320 MHz ignores the second frequency */
        {{5180, 0, 0}, nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resmgr_vcm_find_vc_by_chan(list_, &c.key), c.want) << c.key.chan_mhz << "/" << c.key.band_center_freq2;
    // The key used would match in the real list, so the null result comes from the missing list
    // alone.
    EXPECT_EQ(resmgr_vcm_find_vc_by_chan(nullptr, &cases[1].key), nullptr);
    EXPECT_TRUE(d->vc->flags & VC_F_DFS);

    resmgr_chan hc[4] = {};
    EXPECT_EQ(resmgr_vcm_get_link_info(rm_, &wal_, hc, 4), 3u);
    EXPECT_EQ(hc[0].chan_mhz, 5260u);
    // The DFS mark comes back in flags, so a reported channel can serve as a key for the next
    // lookup.
    EXPECT_EQ(hc[0].flags, 1u);
    EXPECT_EQ(hc[1].chan_mhz, 5500u);
    EXPECT_EQ(hc[1].band_center_freq2, 5775u);
    EXPECT_EQ(hc[1].flags, 0u);
    EXPECT_EQ(resmgr_vcm_get_link_info(rm_, &wal_, hc, 1), 3u); /* the count even when out is short */
    // This record has mac_id 0 just like wal_ and still isn't found: the lookup compares the
    // pdev's address, not its number.
    wal_pdev other{};
    EXPECT_EQ(resmgr_vcm_find_vc(rm_, &other), nullptr);
}

TEST_F(ResmgrVc, ChannelWith160LinksIsFoundThroughItsRepresentative)
{
    // Makes the link below a 160 MHz one. For such a channel the lookup compares the key with the
    // representative link, so this pointer has to be set whenever link_160_cnt isn't 0.
    pdev_->native_160 = 0;
    resmgr_vc_link *w = link(chan(5180, 15, 0, 5250, 0));
    ASSERT_NE(w, nullptr);
    virtual_chan *vc = w->vc;
    EXPECT_EQ(vc->link_80M_80M_160M, w);
    const resmgr_chan k{5180, 0, 0};
    EXPECT_EQ(resmgr_vcm_find_vc_by_chan(list_, &k), vc);
}

TEST_F(ResmgrVc, AnyChannel160LinkStillHasItsRepresentative)
{
    /* Arbitration skips links without a usable channel; the lookup must
     * still find the 160 MHz representative when it walks past them. */
    resmgr_vc_link *any = link(chan(RESMGR_CHAN_ANY, 15));
    ASSERT_NE(any, nullptr);
    ASSERT_NE(any->vc, nullptr);
    // The channel has no usable frequency, yet its count and representative must agree like on any
    // other channel. The next lookup for 5180 passes this channel and would stop on a count of 1
    // without a representative.
    EXPECT_EQ(any->vc->link_160_cnt, 1u);
    EXPECT_EQ(any->vc->link_80M_80M_160M, any);
    EXPECT_EQ(vc_of(5180), nullptr);
    const resmgr_chan k{RESMGR_CHAN_ANY, 0, 0};
    // Asking for the wildcard itself finds nothing, even though a channel created with that very
    // value is in the list.
    EXPECT_EQ(resmgr_vcm_find_vc_by_chan(list_, &k), nullptr);
    resmgr_vc_link_delete(rm_, any);
    EXPECT_EQ(list_->vc_count, 0u);
}

TEST_F(ResmgrVc, LookupWithout160RepresentativeStops)
{
    resmgr_vc_link *l = link(chan(5180, 10));
    ASSERT_NE(l, nullptr);
    // Prepared before the death test starts, because the process that writes the record is the one
    // that exits.
    std::string rec = test_support::arm_exit_record();
    virtual_chan *vc = l->vc;
    resmgr_vc_list *list = list_;
    // The damage is done inside the lambda, which EXPECT_EXIT runs in a child process. The
    // parent's channel stays intact, so TearDown works on a consistent list. Pointers are captured
    // as locals so that the lambda doesn't need the fixture.
    auto lookup = [vc, list]() {
        // A state the manager doesn't produce itself: one 160 MHz link counted, but no link to
        // compare with. The lookup has to stop with exit code 3 and not read through the null
        // pointer.
        vc->link_160_cnt = 1;
        vc->link_80M_80M_160M = nullptr;
        const resmgr_chan k{5180, 0, 0};
        resmgr_vcm_find_vc_by_chan(list, &k);
    };
    EXPECT_EXIT(lookup(), ::testing::ExitedWithCode(3), "");
    test_support::read_record(rec);
}

/* ---- refusals and exhaustion -------------------------------------------------------------- */

TEST_F(ResmgrVc, LinkCreationRefusesBadChannels)
{
    struct bad {
        const char *name;
        uint16_t mhz;
        uint32_t phy;
    };
    // Modes run from 0 to 32, so 33 is the first one refused. The largest value checks that the
    // limit is compared as unsigned.
    const bad cases[] = {{"no MHz", 0, 10}, {"mode 33", 5180, 33}, {"mode 63", 5180, 63}, {"mode 0xFFFFFFFF", 5180, 0xFFFFFFFFu}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t mark = wlan_log_mem_written();
        EXPECT_EQ(link(chan(c.mhz, c.phy)), nullptr);
        // A refusal must leave nothing behind: no channel, no home count and no write to WAL.
        EXPECT_EQ(list_->vc_count, 0u);
        EXPECT_EQ(list_->home_chan_count, 0u);
        EXPECT_EQ(home_writes(), 0u);
        EXPECT_TRUE(logs_since(mark, "RESMGR_LINK_CREATE link_pointer").empty());
        const auto refused = logs_since(mark, "RESMGR_LINK_CREATE invalid phy_mode");
        // Only the refusals caused by the mode are checked for their log record, which names the
        // mode first and then the frequency.
        if (c.mhz != 0) {
            ASSERT_EQ(refused.size(), 1u);
            EXPECT_EQ(refused[0].args, (std::vector<uint32_t>{c.phy, c.mhz}));
        }
    }
    /* The table's last mode is fine. */
    EXPECT_NE(link(chan(2412, 32)), nullptr);
    // The helper always fills in attributes and a channel, so these cases call the manager
    // directly: first no attributes, then attributes without a channel, then a pdev the manager
    // doesn't know.
    resmgr_vc_link_param p{&wal_, nullptr, nullptr, 0};
    EXPECT_EQ(resmgr_vc_link_create(vcm_, 1, &p, nullptr, nullptr), nullptr);
    resmgr_vc_link_attr a{};
    EXPECT_EQ(resmgr_vc_link_create(vcm_, 1, &p, nullptr, &a), nullptr);
    // A channel that would be accepted, so that the foreign pdev is the only reason left to
    // refuse.
    const resmgr_vc_chan_param c = chan(5180, 10);
    a.chan = &c;
    wal_pdev other{};
    p.pdev = &other;
    EXPECT_EQ(resmgr_vc_link_create(vcm_, 1, &p, nullptr, &a), nullptr);
}

TEST_F(ResmgrVc, UpdateRefusesBadModeAndMovesToAnotherChannel)
{
    resmgr_vc_link *a = link(chan(5180, 10));
    ASSERT_NE(a, nullptr);
    virtual_chan *old = a->vc;
    const resmgr_vc_chan_param bad = chan(5180, 40);
    resmgr_vc_link_attr u{};
    u.chan = &bad;
    // 14 is the refusal code, for a bad mode as well as for a frequency of 0. The link keeps its
    // old channel and parameters, since the new ones are checked before anything is changed.
    EXPECT_EQ(resmgr_vc_link_update(rm_, a, &u), 14u);
    EXPECT_EQ(a->chan->phy_mode, 10u);
    const resmgr_vc_chan_param none = chan(0, 10);
    u.chan = &none;
    EXPECT_EQ(resmgr_vc_link_update(rm_, a, &u), 14u);
    EXPECT_EQ(a->vc, old);

    const resmgr_vc_chan_param moved = chan(5745, 18);
    u.chan = &moved;
    // A different frequency moves the link even though update_mask is 0. It leaves 5180, whose
    // channel disappears with its last link, and 5745 is set up for it; old is stale from this
    // point on.
    EXPECT_EQ(resmgr_vc_link_update(rm_, a, &u), 0u);
    EXPECT_EQ(vc_of(5180), nullptr);
    ASSERT_NE(vc_of(5745), nullptr);
    EXPECT_EQ(a->vc, vc_of(5745));
    EXPECT_EQ(list_->vc_count, 1u);
    EXPECT_EQ(list_->home_chan_count, 1u);
    EXPECT_EQ(vc_of(5745)->chan.phy_mode, 18u);

    /* Same MHz: the masked fields change and the channel is re-arbitrated. */
    u = resmgr_vc_link_attr{};
    // The fresh record has no channel, so the link stays where it is and only the masked fields
    // are read.
    u.options = RESMGR_VC_ATTR_LEAVE_EXTRA;
    u.switch_out_us = 7000;
    u.latency_us = 30000;
    u.chain_count = 1;
    u.update_mask = RESMGR_VC_UPD_LEAVE_EXTRA | RESMGR_VC_UPD_SWITCH_OUT | RESMGR_VC_UPD_LATENCY |
                    RESMGR_VC_UPD_CHAIN | RESMGR_VC_UPD_F200;
    EXPECT_EQ(resmgr_vc_link_update(rm_, a, &u), 0u);
    virtual_chan *vc = a->vc;
    EXPECT_TRUE(a->link_flags & RESMGR_LINK_F_LEAVE_EXTRA);
    // This flag follows from the mask alone: options holds nothing but LEAVE_EXTRA.
    EXPECT_TRUE(a->link_flags & RESMGR_LINK_F_F200);
    EXPECT_EQ(vc->switch_out_us, 7000u);
    EXPECT_EQ(vc->latency, 30000u);
    EXPECT_EQ(vc->chain_count, 1u);
    EXPECT_TRUE(vc->flags & VC_F_LEAVE_EXTRA);
}

TEST_F(ResmgrVc, FullVirtualChannelPoolRefusesTheLinkWithoutHarm)
{
    /* min(3 x 1 MAC, 8 vdevs) + 3 = 6 virtual channels. */
    const uint16_t mhz[] = {2412, 2437, 2462, 5180, 5200, 5220};
    for (uint16_t m : mhz)
        ASSERT_NE(link(chan(m, m < 3000 ? 1u : 0u), RESMGR_VC_ATTR_SCAN), nullptr) << m;
    EXPECT_EQ(list_->vc_count, 6u);
    // Running out of records is noted in the error trace, unlike a refused channel parameter, so
    // the position before the attempt is kept.
    const uint32_t t = trace_idx();
    EXPECT_EQ(link(chan(5745, 0), RESMGR_VC_ATTR_SCAN), nullptr);
    EXPECT_GE(traces_since(t), 1u);
    EXPECT_EQ(list_->vc_count, 6u);
    /* A link on a channel that already has one still works. */
    EXPECT_NE(link(chan(5180, 0)), nullptr);
    // The ordinary link joins the channel that the scan link on 5180 already has. It needs no new
    // record and turns that channel into the single home channel.
    EXPECT_EQ(list_->home_chan_count, 1u);
    /* Freed records are reused. */
    resmgr_vc_link_delete(rm_, links_[0]);
    EXPECT_NE(link(chan(5745, 0), RESMGR_VC_ATTR_SCAN), nullptr);
}

/* ---- callbacks, SMPS and completions --------------------------------------------------------- */

TEST_F(ResmgrVc, ArbiterNotifyOrsEveryLinkInOrder)
{
    // The callback arguments are the answers: 1, 4, 1 and 2. Their OR is 7 while their sum would
    // be 8, so the repeated 1 shows which of the two is done. The last argument marks all four as
    // SMPS-capable, and b alone lacks the dynamic option.
    resmgr_vc_link *a = link(chan(5180, 10), RESMGR_VC_ATTR_DYN_SMPS, 0, 0x1, 0, 0, nullptr, 1);
    resmgr_vc_link *b = link(chan(5180, 10), 0, 0, 0x4, 0, 0, nullptr, 1);
    resmgr_vc_link *c = link(chan(5180, 10), RESMGR_VC_ATTR_DYN_SMPS, 0, 0x1, 0, 0, nullptr, 1);
    resmgr_vc_link *d = link(chan(5180, 10), RESMGR_VC_ATTR_DYN_SMPS, 0, 0x2, 0, 0, nullptr, 1);
    ASSERT_NE(d, nullptr);
    virtual_chan *vc = a->vc;
    EXPECT_EQ(resmgr_vc_arbiter_notify(vc, (void *)0x99), 0x7u);
    ASSERT_EQ(g_arb_calls.size(), 4u);
    EXPECT_EQ(g_arb_calls[0].link, a);
    EXPECT_EQ(g_arb_calls[1].link, b);
    EXPECT_EQ(g_arb_calls[3].link, d);
    EXPECT_EQ(g_arb_calls[2].arg, 0x99u);

    /* Only SMPS-capable dynamic links are asked; the first gets the
     * argument; an answer of 1 ends the walk. */
    EXPECT_EQ(resmgr_vc_ask_links(vc, (void *)0x55), 1u);
    ASSERT_EQ(g_query_calls.size(), 1u);
    EXPECT_EQ(g_query_calls[0].link, a);
    EXPECT_EQ(g_query_calls[0].arg, 0x55u);
    // With a answering 2 the walk goes on: b is passed over because it isn't dynamic, c answers 1,
    // and d is never reached. c gets a null argument, since the argument goes to the first link
    // asked.
    a->cb_arg = (void *)0x2;
    g_query_calls.clear();
    EXPECT_EQ(resmgr_vc_ask_links(vc, (void *)0x55), 1u);
    ASSERT_EQ(g_query_calls.size(), 2u);
    EXPECT_EQ(g_query_calls[1].link, c);
    EXPECT_EQ(g_query_calls[1].arg, 0u);
    EXPECT_EQ(resmgr_vc_arbiter_notify(nullptr, nullptr), 0u);
}

TEST_F(ResmgrVc, SmpsFollowsTheLinks)
{
    // Only the address matters. A link that brings a power-save context makes its home channel get
    // an SMPS instance; without one, smps stays null.
    int ps_ctx = 0;
    resmgr_vc_link *a = link(chan(5180, 10), RESMGR_VC_ATTR_DYN_SMPS, 0, 0, 0, 0, &ps_ctx, 1);
    ASSERT_NE(a, nullptr);
    virtual_chan *vc = a->vc;
    ASSERT_NE(vc->smps, nullptr);
    EXPECT_EQ(vc->smps->params.magic, 0xBACEu);
    EXPECT_EQ(vc->smps->params.state, 3u);
    EXPECT_EQ(vc->smps->params.timeout, 20u);
    EXPECT_EQ(vc->smps->params.mask_word[2], 0x00FF00FFu);
    EXPECT_EQ(vc->smps->params.chain_word[1], 0x0F0Fu);
    EXPECT_NE(vc->ps_ctx, nullptr);
    EXPECT_EQ(wlan_smps_virtual_chan_count(), 1u);

    const uint32_t mark = wlan_log_mem_written();
    // Marks the link as valid and makes the channel look at its links again. SMPS is dynamic as
    // long as all capable links allow it, which with a alone is the case.
    resmgr_vc_link_set_valid(rm_, a);
    EXPECT_TRUE(a->link_flags & RESMGR_LINK_F_VALID);
    EXPECT_EQ(vc->smps->update_count, 1u);
    EXPECT_EQ(vc->smps->dynamic, 1u);
    const auto l = logs_since(mark, "VC_ARB_SMPS");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{5180u, 1u, 1u}));

    /* A second capable link without dynamic SMPS: static. */
    resmgr_vc_link *b = link(chan(5180, 10), 0, 0, 0, 0, 0, nullptr, 1);
    resmgr_vc_link_set_valid(rm_, b);
    EXPECT_EQ(vc->smps->dynamic, 0u);
    /* No capable link left: stop. */
    resmgr_vc_link_delete(rm_, a);
    // Capability is withdrawn by clearing the attribute directly. That has no effect by itself;
    // the next set_valid call walks the links, finds none that is capable and stops SMPS.
    b->link_valid_attr = 0;
    resmgr_vc_link_set_valid(rm_, b);
    EXPECT_EQ(vc->smps->stopped, 1u);
    /* The home channel goes, and its instance with it. */
    resmgr_vc_link_delete(rm_, b);
    // The count is read and not vc->smps, since both the channel and its instance are gone.
    EXPECT_EQ(wlan_smps_virtual_chan_count(), 0u);
}

TEST_F(ResmgrVc, AnSmpsCapableLinkStartsSmpsAndTheChannelAnswersAChainChange)
{
    int ps_ctx = 0;
    // The context is passed but the capability attribute stays 0, so the instance exists without
    // being enabled.
    resmgr_vc_link *a = link(chan(5180, 10), 0, 0, 0, 0, 0, &ps_ctx);
    ASSERT_NE(a, nullptr);
    virtual_chan *vc = a->vc;
    ASSERT_NE(vc->smps, nullptr);
    EXPECT_EQ(vc->smps->enabled, 0u);
    // Does two steps in one call: it sets the capability bit and marks the link valid, which then
    // enables SMPS. It stays static because the link was created without the dynamic option.
    resmgr_vc_link_set_smps_valid(rm_, a);
    EXPECT_TRUE(a->link_valid_attr & 0x1u);
    EXPECT_TRUE(a->link_flags & RESMGR_LINK_F_VALID);
    EXPECT_EQ(vc->smps->enabled, 1u);
    EXPECT_EQ(vc->smps->dynamic, 0u);

    /* No vdev on the channel owes a frame: the change is done at once, the
     * width taken from the channel's VHT 80 MHz mode.  The change arms its
     * time-out on the calling thread's timer list. */
    virtual_rt0::Thread rt;
    ASSERT_TRUE(rt.enter());
    const uint32_t mark = wlan_log_mem_written();
    // Still returns pending, although the completion has already run inside the call: the done
    // record below is there before anything else happens.
    EXPECT_EQ(resmgr_vc_smps_chain_notify(vc, 0x1, 0x1), WLAN_SMPS_CFG_PENDING);
    rt.leave();
    const auto n = logs_since(mark, "RESMGR_VC_SMPS_NOTIFY");
    ASSERT_EQ(n.size(), 1u);
    // The frequency, the two chain masks and the width, where 2 is the code for 80 MHz.
    EXPECT_EQ(n[0].args, (std::vector<uint32_t>{5180u, 0x1u, 0x1u, 2u}));
    const auto d = logs_since(mark, "RESMGR_VC_SMPS_CFG_DONE");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].args, (std::vector<uint32_t>{5180u, 0u}));
    EXPECT_EQ(vc->smps->curr.rx_chainmask, 0x1u);
    EXPECT_EQ(vc->smps->curr.channel_width, 2u);

    /* Nothing to tell without a channel or an instance. */
    EXPECT_EQ(resmgr_vc_smps_chain_notify(nullptr, 0x1, 0x1), 10);
    resmgr_vc_link *b = link(chan(5200, 10));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->vc->smps, nullptr);
    EXPECT_EQ(resmgr_vc_smps_chain_notify(b->vc, 0x1, 0x1), 10);
    // A null link is accepted and ignored; reaching the end of the test is the check.
    resmgr_vc_link_set_smps_valid(rm_, nullptr);
}

TEST_F(ResmgrVc, FreedChannelAnswersItsPendingCompletions)
{
    // Unlike the test with a scan link left over, the channel itself goes away here. Its waiting
    // operations are answered all the same, operation 1 before operation 2, so that no caller
    // waits for good.
    resmgr_vc_link *a = link(chan(5180, 10));
    ASSERT_NE(a, nullptr);
    virtual_chan *vc = a->vc;
    virtual_chan_set_op_cb(vc, 1, op_cb, (void *)0x31);
    virtual_chan_set_op_cb(vc, 2, op_cb, (void *)0x32);
    resmgr_vc_link_delete(rm_, a);
    ASSERT_EQ(g_ops.size(), 2u);
    EXPECT_EQ(g_ops[0].arg, 0x31u);
    EXPECT_EQ(g_ops[0].status, -1);
    EXPECT_EQ(g_ops[1].arg, 0x32u);
    EXPECT_EQ(g_ops[1].vc, nullptr);
    EXPECT_EQ(g_ops[1].status, -1);
}

TEST_F(ResmgrVc, CompleteOperation2CallsAtOnce)
{
    resmgr_vc_link *a = link(chan(5180, 10));
    virtual_chan *vc = a->vc;
    // The callback sees just two outcomes: 0 stays 0, and a status other than 0 becomes -1, so 5
    // arrives as -1.
    for (auto [st, want] : {std::pair<int32_t, int32_t>{0, 0}, {5, -1}, {-1, -1}}) {
        g_ops.clear();
        virtual_chan_set_op_cb(vc, 2, op_cb, (void *)0x40);
        virtual_chan_complete_op2(vc, st);
        ASSERT_EQ(g_ops.size(), 1u);
        EXPECT_EQ(g_ops[0].status, want);
        // The callback is used once. It is cleared on completion, and a second completion finds
        // none and adds no call.
        EXPECT_EQ(vc->cb2, nullptr);
        virtual_chan_complete_op2(vc, st);
        EXPECT_EQ(g_ops.size(), 1u);
    }
    /* Operation 1 without a callback only records the status; a channel that
     * is not a home channel of the list is left alone. */
    virtual_chan_complete_op1(vc, list_, 3);
    // The status is reduced in the same way: 3 is stored as -1.
    EXPECT_EQ(vc->cb1_status, -1);
    virtual_chan_complete_op1(vc, list_, 0);
    EXPECT_EQ(vc->cb1_status, 0);
    resmgr_vc_link *s = link(chan(2412, 1), RESMGR_VC_ATTR_SCAN);
    // A value that the completion would never store, so that an overwrite with 0 would show.
    s->vc->cb1_status = 7;
    virtual_chan_complete_op1(s->vc, list_, 0);
    EXPECT_EQ(s->vc->cb1_status, 7);
}

TEST_F(ResmgrVc, LinkLatenciesSetTheQuotasOfTwoHomeChannels)
{
    resmgr_vc_link *a = link(chan(5180, 10));
    resmgr_vc_link *b = link(chan(2412, 1));
    ASSERT_NE(b, nullptr);
    // Only the event caused by the latency update should be left to count.
    complete_all();
    resmgr_vc_link_attr u{};
    u.latency_us = 30000;
    u.update_mask = RESMGR_VC_UPD_LATENCY;
    EXPECT_EQ(resmgr_vc_link_update(rm_, a, &u), 0u);
    /* 5180 is away at most 30 ms, 2412 (no latency) the default 102.4 ms:
     * 5180 gets 100 x 102400 / 132400 = 77 %. */
    const auto ev = quota_events();
    ASSERT_EQ(ev.size(), 1u);
    // Mode is 1 with two channels listed, and the array length is 0x18, two entries of 12 bytes.
    // 77.3 is cut to 77 and the other channel gets the rest, 100 - 77 = 23, so that the shares
    // always add up to 100.
    EXPECT_EQ(ev[0], le_words({0x04100004u, 1u, 0x00120018u, 0x04110008u, 5180u, 77u, 0x04110008u, 2412u, 23u}));
    // The share in microseconds of a 100 ms period: 77 % is 77000.
    EXPECT_EQ(vc_of(5180)->host_chan_time, 77000u);
    EXPECT_EQ(vc_of(2412)->host_chan_time, 23000u);
    // A latency demand fixes the split, so the list holds a veto against dynamic scheduling. The
    // list's flag and the scheduler's veto bitmap have to be set and cleared together.
    EXPECT_TRUE(list_->flags & RESMGR_VC_LIST_F_DYN_VETO);
    resmgr_dyn_sch_ctx *ds = resmgr_dyn_sch_get(rm_, &wal_);
    ASSERT_NE(ds, nullptr);
    EXPECT_NE(ds->fw_veto_bmap, 0u);

    /* The latency goes: the veto is released. */
    complete_all();
    // The mask still selects the latency, so this 0 is an actual new value that removes the
    // demand, not a field left out.
    u.latency_us = 0;
    EXPECT_EQ(resmgr_vc_link_update(rm_, a, &u), 0u);
    EXPECT_FALSE(list_->flags & RESMGR_VC_LIST_F_DYN_VETO);
    EXPECT_EQ(ds->fw_veto_bmap, 0u);
}

}  // namespace
