/*
 * The vdev manager's lookups and power-management votes: the preference
 * rules of the address and opmode lookups, the lookups that stop the image
 * for a missing vdev (death tests reading the crash record's text), the
 * MAC's multi-channel test and the vote it gives, the vdev/MAC entries of
 * host events (golden bytes) and the pause-delay setting of a MAC's
 * stations.
 *
 * The test plays "WLAN RT0" (thread 1).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "tests/platform/plat_test_util.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_pdev.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_up.h"

namespace {

using namespace wlan_test;

// The two addresses differ only in their last byte, so a lookup that compared fewer than six bytes
// would mix up the vdevs and miss the expected ids below.
constexpr uint8_t kA[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x01};
constexpr uint8_t kB[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x02};

class VdevLookup : public WlanDevTest<6> {
protected:
    // Channel records that up_on() lends to the vdevs by pointer, indexed by vdev id. They sit in
    // the fixture because a local in the helper would be gone before the code under test reads it.
    wlan_bss_info bss_[6]{};

    /* Vdev id created in opmode on MAC mac with address addr. */
    wlan_vdev *make(uint32_t id, uint8_t opmode, uint32_t mac, const uint8_t *addr, uint16_t state = 0, uint8_t sub = 0)
    {
        wlan_vdev *v = created(id, opmode, sub);
        v->mac_id = (uint8_t)mac;
        memcpy(v->mac_addr, addr, 6);
        // The bits are added to those created() left, so a state of 0 means "as created". A test
        // that needs a bit cleared has to assign vdev_state itself.
        v->vdev_state |= state;
        return v;
    }
    /* Vdev id up on MAC mac on channel mhz. */
    wlan_vdev *up_on(uint32_t id, uint32_t mac, uint16_t mhz)
    {
        // Vdevs made here are all access points with address kA; the tests using them tell them
        // apart by id, MAC and channel.
        wlan_vdev *v = make(id, WLAN_IC_OPMODE_AP, mac, kA, WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE);
        bss_[id].chan_mhz = mhz;
        v->bss_info = &bss_[id];
        return v;
    }
};

TEST_F(VdevLookup, AddressAndOpmodeLookupsPreferTheRequestedMacElseTheLastMatch)
{
    make(0, WLAN_IC_OPMODE_AP, 0, kA);
    make(1, WLAN_IC_OPMODE_AP, 1, kA);
    make(2, WLAN_IC_OPMODE_STA, 1, kB);
    make(3, WLAN_IC_OPMODE_STA, 2, kB);
    // If this slot did match, "address A on MAC 2" would give vdev 4 instead of falling back to
    // vdev 1, the last live vdev with address A.
    make(4, WLAN_IC_OPMODE_AP, 2, kA)->vdev_state |= WLAN_VDEV_STATE_FREE; /* free slots never match */
    // The lookups run while this array is initialised, so the vdevs have to be made above it; the
    // loop only compares stored results. A want of -1 stands for a null result.
    const struct {
        const char *what;
        wlan_vdev *got;
        int want;
    } cases[] = {
        {"address A on MAC 0", wlan_vdev_find_by_mac_addr_pref(dev_, kA, 0), 0},
        {"address A on MAC 1", wlan_vdev_find_by_mac_addr_pref(dev_, kA, 1), 1},
        {"address A on MAC 2: the last match", wlan_vdev_find_by_mac_addr_pref(dev_, kA, 2), 1},
        {"address B on MAC 0: the last match", wlan_vdev_find_by_mac_addr_pref(dev_, kB, 0), 3},
        {"station on MAC 2", wlan_vdev_find_by_opmode(dev_, WLAN_IC_OPMODE_STA, 0, 2), 3},
        {"station on MAC 0", wlan_vdev_find_by_opmode(dev_, WLAN_IC_OPMODE_STA, 0, 0), 3},
        {"monitor", wlan_vdev_find_by_opmode(dev_, WLAN_IC_OPMODE_MONITOR, 0, 0), -1},
        {"AP of sub-mode 2", wlan_vdev_find_by_opmode(dev_, WLAN_IC_OPMODE_AP, 2, 0), -1},
        {"address A on MAC 1 exactly", wlan_vdev_find_by_mac_addr_on_mac(dev_, kA, 1), 1},
        {"address A on MAC 2 exactly", wlan_vdev_find_by_mac_addr_on_mac(dev_, kA, 2), -1},
        {"first with address B", wlan_vdev_find_entry_by_mac(dev_, kB), 2},
        {"first station on MAC 2", wlan_vdev_find_sta_on_mac(dev_, 2), 3},
        {"first station on MAC 0", wlan_vdev_find_sta_on_mac(dev_, 0), -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want < 0 ? nullptr : vdev((uint32_t)c.want)) << c.what;
}

TEST_F(VdevLookup, ActiveAccessPointAndStationByBssidAndActiveCount)
{
    make(0, WLAN_IC_OPMODE_AP, 0, kA, WLAN_VDEV_STATE_ACTIVE, 3); /* sub-mode 3 is passed over */
    make(1, WLAN_IC_OPMODE_AP, 1, kA);                            /* not active */
    make(2, WLAN_IC_OPMODE_AP, 1, kB, WLAN_VDEV_STATE_ACTIVE);
    wlan_vdev *sta = make(3, WLAN_IC_OPMODE_STA, 0, kB, WLAN_VDEV_STATE_ACTIVE);
    wlan_peer bss{};
    // The station's own address is kB and its BSS peer's is kA, so the two lookups by BSSID below
    // show that the peer's address decides.
    memcpy(bss.mac, kA, 6);
    sta->bss_peer = &bss;
    EXPECT_EQ(wlan_vdev_find_active_ap(), vdev(2));
    EXPECT_EQ(wlan_vdev_find_sta_by_bssid(kA), sta);
    EXPECT_EQ(wlan_vdev_find_sta_by_bssid(kB), nullptr);
    // Vdevs 0, 2 and 3 are active, but vdev 2 is on MAC 1, which leaves two. Vdev 0 counts here
    // although the access point lookup passes over its sub-mode.
    EXPECT_EQ(wlan_vdev_count_active_mac0(), 2u);
}

TEST_F(VdevLookup, EveryActiveVdevGetsATwelveByteMacEntry)
{
    make(0, WLAN_IC_OPMODE_AP, 0, kA, WLAN_VDEV_STATE_ACTIVE);
    make(1, WLAN_IC_OPMODE_AP, 1, kA); /* not active: no entry */
    make(3, WLAN_IC_OPMODE_STA, 2, kB, WLAN_VDEV_STATE_ACTIVE);
    // Taken before the call, so that the log check further down sees only lines written from here
    // on.
    const uint32_t seq = wlan_log_mem_written();
    // There is room for three entries but only two vdevs are active; the 0xEE fill shows that the
    // third entry stays untouched.
    std::vector<uint8_t> out(3 * WLAN_VDEV_MAC_ENTRY_BYTES, 0xEE);
    ASSERT_EQ(wlan_vdev_fill_vdev_mac_entry(dev_, out.data(), 3), 2u);
    // Each entry is three little-endian words: a header whose low half is 8, the bytes that follow
    // it, then the pdev id, then the vdev id. The pdev id is the MAC number plus one, so vdev 3 on
    // MAC 2 reports pdev 3.
    const std::vector<uint8_t> want = {
        0x08, 0x00, 0x9C, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, /* vdev 0, pdev 1 */
        0x08, 0x00, 0x9C, 0x01, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, /* vdev 3, pdev 3 */
        0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
    };
    EXPECT_EQ(out, want);
    const auto l = logs_since(seq, "wlan_vdev_fill_vdev_mac_entry: vdev_id=%d, pdev_id=%d");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].args, (std::vector<uint32_t>{3, 3}));
    /* The caller's room bounds what is written. */
    std::vector<uint8_t> one(WLAN_VDEV_MAC_ENTRY_BYTES + 1, 0xEE);
    // Vdevs 0 and 3 both qualify, yet the count returned is the one entry that fits, and the spare
    // byte behind it keeps its fill.
    EXPECT_EQ(wlan_vdev_fill_vdev_mac_entry(dev_, one.data(), 1), 1u);
    EXPECT_EQ(one.back(), 0xEE);
}

TEST_F(VdevLookup, AMacIsMultiChannelWhenTwoUpVdevsSitOnDifferentChannelsAndVotesAwakeThen)
{
    wal_pdev wp{};
    wlan_pm_arbiter arb{};
    mac0_arb_on(&wp, &arb);
    // The vote goes out through this client, and the loop reads it back from the client's
    // req_bits.
    pdev_->vdev_mgr_client[0] = wlan_pm_arb_client_create(&arb, 40, WLAN_PM_ARB_NO_VDEV);
    ASSERT_NE(pdev_->vdev_mgr_client[0], nullptr);
    const struct {
        const char *what;
        uint16_t a, b;
        uint16_t b_state;
        uint32_t b_mac;
        uint32_t want;
    } cases[] = {
        {"5180 and 5180", 5180, 5180, WLAN_VDEV_STATE_UP, 0, 0},
        {"5180 and 2412", 5180, 2412, WLAN_VDEV_STATE_UP, 0, 1},
        {"5180 and 2412, the second not up", 5180, 2412, 0, 0, 0},
        {"5180 and 2412, the second free", 5180, 2412, WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_FREE, 0, 0},
        {"5180 and 2412, the second on MAC 1", 5180, 2412, WLAN_VDEV_STATE_UP, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        up_on(0, 0, c.a);
        wlan_vdev *b = up_on(1, c.b_mac, c.b);
        // Assigned, not ORed: up_on() has already set the up bit, and the "not up" case needs it
        // gone.
        b->vdev_state = c.b_state;
        EXPECT_EQ(wlan_vdev_mac_is_multi_chan(pdev_), c.want);
        wlan_vdev_pm_vote_mac(dev_, 0);
        // A multi-channel MAC votes bit 3 (0x8), any other bit 0 (0x1). The whole word is
        // compared, so the case after "5180 and 2412" also proves that the earlier bit 3 is
        // withdrawn.
        EXPECT_EQ(pdev_->vdev_mgr_client[0]->req_bits, 1u << (c.want ? 3 : 0));
    }
    // Ends what mac0_arb_on() set up while wp and arb, both locals of this test, still exist.
    mac0_arb_off();
}

TEST_F(VdevLookup, ASuspendedMultiLinkVdevDoesNotMakeItsMacMultiChannel)
{
    up_on(0, 0, 5180);
    wlan_vdev *b = up_on(1, 0, 2412);
    mlomgr_vdev_mlo_info info{};
    b->mlo_ctx = &info;
    EXPECT_EQ(wlan_vdev_mac_is_multi_chan(pdev_), 1u) << "a link that is not suspended counts";
    // The flag is the only thing changed between the two checks, so it alone turns the result from
    // 1 to 0.
    info.flags |= WLAN_VDEV_MLO_F_SUSPENDED;
    EXPECT_EQ(wlan_vdev_mac_is_multi_chan(pdev_), 0u);
    b->mlo_ctx = nullptr;
}

TEST_F(VdevLookup, TheLookupsThatMustFindTheirVdevStopTheImage)
{
    make(0, WLAN_IC_OPMODE_AP, 0, kA);
    EXPECT_EQ(wlan_vdev_find_vdev_or_panic(dev_, 0), vdev(0));
    bind_wal_vdevs();
    EXPECT_EQ(wlan_vdev_wal_vdev_to_vdev_or_panic(&wal_vdevs_[0]), vdev(0));
    // Id 2 has a slot in the table but was not created, while id 40 lies past the 32 slots; both
    // must end in the same assertion.
    PLAT_EXPECT_STOP((void)wlan_vdev_find_vdev_or_panic(dev_, 2), "msg=<Assertion vdev failed> file=<wlan_vdev_misc>");
    PLAT_EXPECT_STOP((void)wlan_vdev_find_vdev_or_panic(dev_, 40), "msg=<Assertion vdev failed> file=<wlan_vdev_misc>");
    // A WAL record that no vdev points to.
    wal_vdev stray{};
    PLAT_EXPECT_STOP((void)wlan_vdev_wal_vdev_to_vdev_or_panic(&stray),
                     "msg=<Assertion vdev failed> file=<wlan_vdev_misc>");
}

TEST_F(VdevLookup, AMacsUpStationsTakeAndGiveBackTheMaximumPauseDelay)
{
    int link = 0;
    wlan_vdev *s0 = make(0, WLAN_IC_OPMODE_STA, 0, kA, WLAN_VDEV_STATE_UP);
    wlan_vdev *s1 = make(1, WLAN_IC_OPMODE_STA, 0, kB, WLAN_VDEV_STATE_UP, 1); /* sub-mode 1: left alone */
    wlan_vdev *s2 = make(2, WLAN_IC_OPMODE_STA, 1, kB, WLAN_VDEV_STATE_UP);    /* MAC 1 */
    wlan_vdev *s3 = make(3, WLAN_IC_OPMODE_STA, 0, kB);                        /* not up */
    // All four start from the same values, so a difference after the call comes from sub-mode, MAC
    // or state. Only s0 is up, on MAC 0 and of sub-mode 0.
    for (wlan_vdev *v : {s0, s1, s2, s3}) {
        v->resmgr_link = &link;
        v->max_pause_delay_us = 0xFFFFFFFFu;
        v->pause_delay_us = 30000;
    }
    wlan_vdev_max_pause_delay_set_mac(0, 5000, 1);
    EXPECT_EQ(s0->max_pause_delay_us, 5000u);
    // The current delay of 30000 is above the new maximum, so it is cut to 5000 as well.
    EXPECT_EQ(s0->pause_delay_us, 5000u);
    EXPECT_NE(s0->offload_flags & WLAN_VDEV_OFFLD_PAUSE_DELAY_SET, 0u);
    for (wlan_vdev *v : {s1, s2, s3}) {
        EXPECT_EQ(v->max_pause_delay_us, 0xFFFFFFFFu) << (int)v->vdev_id;
        EXPECT_EQ(v->offload_flags & WLAN_VDEV_OFFLD_PAUSE_DELAY_SET, 0u);
    }
    // A last argument of 0 gives the delay back; the mark that the set call left is cleared with
    // it.
    wlan_vdev_max_pause_delay_set_mac(0, 0, 0);
    EXPECT_EQ(s0->max_pause_delay_us, WLAN_VDEV_DEF_MAX_PAUSE_DELAY_US);
    EXPECT_EQ(s0->offload_flags & WLAN_VDEV_OFFLD_PAUSE_DELAY_SET, 0u);
    /* Given back, the delay is the device's for the vdev's band (channels
     * below 3000 MHz or not), the default where the device has none. */
    wlan_vdev_up_cfg *cfg = wlan_vdev_up_cfg_get();
    // The configuration is shared, so it is copied here and put back after the loop. The loop uses
    // only EXPECT checks, since a failing ASSERT would return before that.
    const wlan_vdev_up_cfg saved = *cfg;
    wlan_bss_info bss{};
    s0->bss_info = &bss;
    // 2999 and 3000 pin the band edge. 0xFFFFFFFF means the device has no delay for that band; the
    // other band's value is not used instead, so 5180 with 8000 and 0xFFFFFFFF gives the default.
    const struct {
        uint16_t mhz;
        uint32_t d2g, d5g, want;
    } cases[] = {
        {2412, 8000, 20000, 8000},
        {2999, 8000, 20000, 8000},
        {3000, 8000, 20000, 20000},
        {5180, 8000, 20000, 20000},
        {5180, 8000, 0xFFFFFFFFu, WLAN_VDEV_DEF_MAX_PAUSE_DELAY_US},
        {2412, 0xFFFFFFFFu, 20000, WLAN_VDEV_DEF_MAX_PAUSE_DELAY_US},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mhz);
        bss.chan_mhz = c.mhz;
        cfg->sta_pause_delay_2g = c.d2g;
        cfg->sta_pause_delay_5g = c.d5g;
        // Set first on each pass, because the give-back acts only on a vdev that carries the mark.
        wlan_vdev_max_pause_delay_set_mac(0, 5000, 1);
        EXPECT_EQ(s0->max_pause_delay_us, 5000u);
        wlan_vdev_max_pause_delay_set_mac(0, 0, 0);
        EXPECT_EQ(s0->max_pause_delay_us, c.want);
        EXPECT_EQ(s0->offload_flags & WLAN_VDEV_OFFLD_PAUSE_DELAY_SET, 0u);
        // The mark is clear by now, so a restore that ignored it would overwrite this 1.
        s0->max_pause_delay_us = 1;
        wlan_vdev_max_pause_delay_restore(s0);
        EXPECT_EQ(s0->max_pause_delay_us, 1u) << "nothing to give back without the mark";
    }
    *cfg = saved;
    // bss is a local and must not stay reachable through the vdev record.
    s0->bss_info = nullptr;
}

/* The vdev manager's records come zeroed from the soc arena, one after
 * the other; the table's records are among them; a size of 0 takes
 * nothing. */
TEST_F(VdevLookup, RecordsComeZeroedFromTheSocArena)
{
    const cmnos_allocram_arena *a = cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->start, 0u);
    auto in_arena = [a](const void *p) {
        const uint64_t at = (uint64_t)(uintptr_t)p;
        // The end is computed in 64 bits, so an arena reaching the top of the 32-bit range does
        // not wrap to a small address.
        return at >= a->start && at < (uint64_t)a->start + a->size;
    };
    EXPECT_TRUE(in_arena(vdev(0))) << "the table's records";
    const uint32_t used = a->used;
    EXPECT_EQ(wlan_vdev_alloc(0), nullptr);
    EXPECT_EQ(a->used, used);
    for (uint32_t size : {8u, 12u, 32u, 40u, 333u}) {
        SCOPED_TRACE(size);
        const uint32_t before = a->used;
        auto *p = static_cast<uint8_t *>(wlan_vdev_alloc(size));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(in_arena(p));
        EXPECT_TRUE(in_arena(p + size - 1));
        // At least the size, not exactly: the arena may take more than was asked for, and 333 is
        // not even a multiple of four.
        EXPECT_GE(a->used - before, size);
        for (uint32_t i = 0; i < size; i++)
            ASSERT_EQ(p[i], 0u) << i;
        memset(p, 0xA5, size);
        auto *q = static_cast<uint8_t *>(wlan_vdev_alloc(4));
        // The four bytes of q must start at or after the end of p, or end at or before its start,
        // so the check holds whichever way the arena grows.
        EXPECT_TRUE(q >= p + size || q + 4 <= p) << "records do not overlap";
    }
}

}  // namespace
