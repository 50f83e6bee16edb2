/*
 * Vdev parameters: the ids refused with 3, a table of settable parameters
 * with the field each one changes, the readable ones read back, protection
 * switching and its duplicate, the block-ack sizes, spatial reuse and the
 * beacon interval the beacon alert slots by.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "hw/hw_model.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/wal/wal_test_env.h"
#include "wal/blockack.h"
#include "wal/wal_beacon.h"
#include "wal/wal_vdev.h"

namespace {

using namespace wal_test;

const uint8_t kVdevMac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x21};

uint32_t log_count_since(uint32_t seq, const char *fmt)
{
    uint32_t n = 0;
    for (uint32_t s = seq; s < wlan_log_mem_written(); s++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(s, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
            n++;
    }
    return n;
}

class WalVdevParam : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{1}, {2}, {6}}; }
    void SetUp() override
    {
        WalSocTest::SetUp();
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &v, kVdevMac, WAL_VDEV_TYPE_AP, 0, 0, 1), 0u);
        ASSERT_NE(v, nullptr);
    }
    wal_vdev *v = nullptr;
};

TEST_F(WalVdevParam, RefusedIdsAndValuesChangeNothing)
{
    const uint32_t flags = v->flags, tx = v->txcfg->txcfg_flags, sr = v->sr->sr_flags;
    const struct {
        uint32_t id, value;
    } refused[] = {{0, 1}, {96, 1}, {0xFFFFFFFF, 1}, {8, 1}, {17, 1}, {57, 1}, {41, 4}, {41, 7}, {68, 0x0000FFFF}};
    for (const auto &r : refused)
        EXPECT_EQ(wal_vdev_set_param(v, r.id, r.value), 3u) << r.id << " " << r.value;
    EXPECT_EQ(wal_vdev_set_param(nullptr, 1, 1), 3u);
    EXPECT_EQ(v->flags, flags);
    EXPECT_EQ(v->txcfg->txcfg_flags, tx);
    EXPECT_EQ(v->sr->sr_flags, sr);
    /* 8 is read-only: the vdev type. */
    uint32_t out = 0xDEAD;
    EXPECT_EQ(wal_vdev_get_param(v, 8, &out), 0u);
    EXPECT_EQ(out, WAL_VDEV_TYPE_AP);
    /* An id that is not readable leaves out as it was. */
    out = 0xDEAD;
    wal_vdev_get_param(v, 1, &out);
    EXPECT_EQ(out, 0xDEADu);
}

/* Each row: the parameter, its value, and what must hold afterwards. */
TEST_F(WalVdevParam, EachParameterReachesItsField)
{
    const struct row {
        const char *what;
        uint32_t id, value;
        std::function<bool(const wal_vdev *)> holds;
        bool readable;
    } rows[] = {
        {"flag 1", 1, 5, [](const wal_vdev *x) { return (x->flags >> 1 & 1u) == 1u; }, false},
        {"bss_param2 of 0", 2, 0, [](const wal_vdev *x) { return x->bss->bss_param2 == 1; }, false},
        {"flag 7", 9, 1, [](const wal_vdev *x) { return (x->flags >> 7 & 1u) == 1u; }, true},
        {"tx_param13", 13, 77, [](const wal_vdev *x) { return x->tx->tx_param13 == 77u; }, true},
        {"rssi depth capped", 15, 25, [](const wal_vdev *x) { return x->rssi_depth == 10u; }, false},
        {"rssi depth kept by 0", 15, 0, [](const wal_vdev *x) { return x->rssi_depth == 10u; }, false},
        {"rssi depth", 15, 4, [](const wal_vdev *x) { return x->rssi_depth == 4u; }, false},
        {"channel", 16, 5180, [](const wal_vdev *x) { return x->bss->chan_freq == 5180; }, true},
        {"bss colour", 23, 9, [](const wal_vdev *x) { return x->bss->bss_color == 9; }, true},
        {"BSS bit 3", 31, 1, [](const wal_vdev *x) { return (x->bss->bss_flags[0] >> 3 & 1u) == 1u; }, true},
        {"BSS bit 33", 74, 1, [](const wal_vdev *x) { return (x->bss->bss_flags[2] >> 1 & 1u) == 1u; }, true},
        {"param 46 low half", 46, 0x1234, [](const wal_vdev *x) { return x->txcfg->txcfg_param46 == 0x1234u; }, true},
        {"param 56 plus 100", 56, 7, [](const wal_vdev *x) { return x->txcfg->txcfg_param56 == 107u; }, false},
        {"txcfg bits 6-8", 59, 0xFD, [](const wal_vdev *x) { return (x->txcfg->txcfg_flags >> 6 & 7u) == 5u; }, false},
        {"SR bits 22, 23", 67, 1, [](const wal_vdev *x) { return (x->sr->sr_flags >> 22 & 3u) == 3u; }, false},
        {"SR param 69",
         69,
         0x00010002,
         [](const wal_vdev *x) {
             const uint32_t sr = x->sr->sr_flags;
             return (sr >> 24 & 1u) == 1u && (sr >> 25 & 0xFu) == 1u && (sr & 0xFu) == 2u;
         },
         false},
        {"SR param 68",
         68,
         0xE0001E0A,
         [](const wal_vdev *x) {
             const uint32_t sr = x->sr->sr_flags;
             return (sr >> 4 & 0xFFu) == 0x0Au && (sr >> 12 & 0xFFu) == 0x1Eu && (sr >> 20 & 1u) == 1u &&
                    (sr >> 21 & 1u) == 1u && (sr >> 23 & 1u) == 1u;
         },
         false},
        {"hw beacon", 70, 3, [](const wal_vdev *x) { return x->hw_beacon == 1; }, true},
        {"param 93", 93, 0x41, [](const wal_vdev *x) { return x->vdev_param93 == (0x104u | 1u << 15); }, false},
        {"beacon interval",
         60,
         204800,
         [](const wal_vdev *x) { return x->tx->tx_param60 == 204800u && wal_vdev_beacon_intval(x) == 204800u; },
         false},
    };
    for (const row &r : rows) {
        EXPECT_EQ(wal_vdev_set_param(v, r.id, r.value), 0u) << r.what;
        EXPECT_TRUE(r.holds(v)) << r.what;
        if (r.readable) {
            uint32_t out = 0xDEAD;
            wal_vdev_get_param(v, r.id, &out);
            EXPECT_NE(out, 0xDEADu) << r.what;
        }
    }
    /* Readable values read back as set. */
    uint32_t out = 0;
    wal_vdev_get_param(v, 23, &out);
    EXPECT_EQ(out, 9u);
    wal_vdev_get_param(v, 16, &out);
    EXPECT_EQ(out, 5180u);
    /* The previous channel moves along. */
    wal_vdev_set_param(v, 16, 5200);
    EXPECT_EQ(v->bss->prev_chan_freq, 5180);
}

// Colour (23) and its enable (26) reach the colour slot of the vdev's BSS
// slot on its MAC; other slots' colours stay.
/* Parameters 4, 5 and 6 switch the data engine's multicast, DHCP and
 * peerless-IPv4 host options one by one; 7 turns multicast to the host and
 * the group frames' bss-peer skip on; the options stay in step with the
 * flags they share bits with. */
TEST_F(WalVdevParam, HostOptionParametersSwitchTheClassificationOptions)
{
    struct row {
        uint32_t id, value;
        uint8_t opts;
    };
    const row rows[] = {
        {5, 1, WAL_VDEV_DE_OPT_DHCP_HOST},
        {4, 1, WAL_VDEV_DE_OPT_DHCP_HOST | WAL_VDEV_DE_OPT_MCAST_HOST},
        {6, 7, WAL_VDEV_DE_OPT_DHCP_HOST | WAL_VDEV_DE_OPT_MCAST_HOST | WAL_VDEV_DE_OPT_IP_ONLY},
        {4, 0, WAL_VDEV_DE_OPT_DHCP_HOST | WAL_VDEV_DE_OPT_IP_ONLY},
        {5, 0, WAL_VDEV_DE_OPT_IP_ONLY},
        {7, 0, WAL_VDEV_DE_OPT_IP_ONLY | WAL_VDEV_DE_OPT_MCAST_HOST | WAL_VDEV_DE_OPT_GRP_NOCHECK},
        {6, 0, WAL_VDEV_DE_OPT_MCAST_HOST | WAL_VDEV_DE_OPT_GRP_NOCHECK},
        {9, 1, WAL_VDEV_DE_OPT_MCAST_HOST | WAL_VDEV_DE_OPT_GRP_NOCHECK},
    };
    ASSERT_EQ(v->de.cls_opts, 0u);
    for (const row &r : rows) {
        SCOPED_TRACE(r.id);
        ASSERT_EQ(wal_vdev_set_param(v, r.id, r.value), 0u);
        EXPECT_EQ(v->de.cls_opts, r.opts);
        EXPECT_EQ(v->flags & 0x78u, (uint32_t)r.opts);
    }
}

TEST_F(WalVdevParam, BssColourAndItsEnableReachTheSlotOfTheVdevsBss)
{
    const uintptr_t saved_regs = pdev->whal->regs;
    pdev->whal->regs = WHAL_PMAC0_REGS;
    ASSERT_EQ(wal_vdev_start(v), 0u);
    ASSERT_EQ(wal_vdev_up(v, kVdevMac, 0), 0u);
    const uint32_t slot = v->bss_id[pdev->mac_id];
    ASSERT_LE(slot, 3u);
    const uint32_t sh = 8 * slot;
    const uint32_t others = 0x55555555u & ~(0xFFu << sh);
    hw_model::poke(WHAL_PMAC0_REGS + 0xC058u, others);

    ASSERT_EQ(wal_vdev_set_param(v, 23, 0x2A), 0u);
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + 0xC058u), others | 0x2Au << sh) << "colour, not enabled";
    ASSERT_EQ(wal_vdev_set_param(v, 26, 1), 0u);
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + 0xC058u), others | (0x2Au | 0x40u) << sh) << "enabled";
    ASSERT_EQ(wal_vdev_set_param(v, 23, 0xFF), 0u);
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + 0xC058u), others | (0x3Fu | 0x40u) << sh) << "six bits of colour";
    ASSERT_EQ(wal_vdev_set_param(v, 26, 0), 0u);
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + 0xC058u), others | 0x3Fu << sh) << "disabled";
    ASSERT_EQ(wal_vdev_down(v), 0u);
    pdev->whal->regs = saved_regs;
}

TEST_F(WalVdevParam, ProtectionSwitchesAndIgnoresADuplicate)
{
    const char *kSet = "[ERP_PROTECTION]: param_val %d default profile 0x%x new profile 0x%x";
    const char *kDup = "[ERP_PROTECTION]: ignore duplicate msg to enable prot from host ! param_val %d default profile "
                       "0x%x new profile 0x%x";
    v->sched->prot_profile = 0x08;
    EXPECT_EQ(wal_vdev_set_param(v, 10, 1), 0u);
    EXPECT_EQ(v->sched->prot_profile, 0x32);
    EXPECT_EQ(wal_vdev_set_param(v, 10, 0), 0u);
    EXPECT_EQ(v->sched->prot_profile, 0x08);
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(wal_vdev_set_param(v, 10, 2), 0u);
    EXPECT_EQ(v->sched->prot_profile, 0x31);
    EXPECT_EQ(log_count_since(seq, kSet), 1u);
    EXPECT_EQ(wal_vdev_set_param(v, 10, 2), 0u);
    EXPECT_EQ(v->sched->prot_profile, 0x31);
    EXPECT_EQ(v->sched->prot_default, 0x08);
    EXPECT_EQ(log_count_since(seq, kDup), 1u);
    /* Value 1 over a profile with low bits keeps them. */
    v->sched->prot_profile = 0x05;
    wal_vdev_set_param(v, 10, 1);
    EXPECT_EQ(v->sched->prot_profile, 0x35);
}

TEST_F(WalVdevParam, BlockAckSizesPickTheBufferSize)
{
    const struct {
        uint32_t value, bits, size;
    } rows[] = {{1, 1u << 9, 0}, {2, 1u << 11, 64}, {3, 3u << 10, 256}, {5, 7u << 10, 512}, {6, 0xFu << 10, 1024}};
    v->txcfg->vdev_param_buf_size = 0;
    for (const auto &r : rows) {
        EXPECT_EQ(wal_vdev_set_param(v, 41, r.value), 0u) << r.value;
        EXPECT_EQ(v->txcfg->txcfg_flags & (0x1Fu << 9), r.bits) << r.value;
        /* The block-ack module offers the windows the same bits allow. */
        const wal_ba_vdev_cfg *ba = wal_ba_vdev_cfg_get(v);
        ASSERT_NE(ba, nullptr);
        EXPECT_EQ(ba->flags & (0x1Fu << 9), r.bits) << r.value;
        if (r.size != 0) {
            EXPECT_EQ(v->txcfg->vdev_param_buf_size, r.size) << r.value;
        }
    }
    /* 0 clears them and leaves the size as it was. */
    EXPECT_EQ(wal_vdev_set_param(v, 41, 0), 0u);
    EXPECT_EQ(v->txcfg->txcfg_flags & (0x1Fu << 9), 0u);
    EXPECT_EQ(v->txcfg->vdev_param_buf_size, 1024);
}

}  // namespace

namespace {

/* The flow word's nibbles reach the peers' bookkeeping permuted (bit 0
 * takes b3, bit 1 b2, bit 2 b0, bit 3 b1), nibbles 2 and 3 only as the
 * soc's word enables them, and its upper half is kept; an unconfigured
 * soc takes nothing. */
TEST_F(WalVdevParam, FlowConfigNibblesFollowTheSocWord)
{
    wal_soc *soc = wal_soc_get();
    const uint32_t saved = soc->flow_config;
    /* Each nibble value through the permutation, in nibble 0. */
    const uint8_t perm[16] = {0x0, 0x4, 0x8, 0xC, 0x2, 0x6, 0xA, 0xE, 0x1, 0x5, 0x9, 0xD, 0x3, 0x7, 0xB, 0xF};
    soc->flow_config = 0x7;
    for (uint32_t n = 0; n < 16; n++) {
        wal_vdev_flow_config(pdev, v, n | n << 8 | n << 12 | 0x12340000u);
        EXPECT_EQ(v->peer_bk->flow_nibbles[0] & 0xFu, perm[n]) << n;
        EXPECT_EQ(v->peer_bk->flow_nibbles[1], (uint8_t)(perm[n] | perm[n] << 4)) << n;
        EXPECT_EQ(v->flow_config_hi, 0x1234u);
    }
    /* Nibbles 2 and 3 only as enabled. */
    v->peer_bk->flow_nibbles[1] = 0;
    soc->flow_config = 0x3;
    wal_vdev_flow_config(pdev, v, 0x5678F100u);
    EXPECT_EQ(v->peer_bk->flow_nibbles[1], 0x04u);
    soc->flow_config = 0x5;
    wal_vdev_flow_config(pdev, v, 0x56781F00u);
    EXPECT_EQ(v->peer_bk->flow_nibbles[1], 0x44u);
    /* Unconfigured: nothing changes. */
    soc->flow_config = 0;
    wal_vdev_flow_config(pdev, v, 0xFFFF0000u);
    EXPECT_EQ(v->flow_config_hi, 0x5678u);
    soc->flow_config = saved;
}

/* An unconfigured soc on a pdev whose flow byte is 1 installs the default
 * word 0xFFFF2184 with every nibble enabled; any other pdev, or none,
 * leaves the vdev as it was. */
TEST_F(WalVdevParam, AnUnconfiguredSocTakesTheDefaultFlowWordOnAFlowPdev)
{
    wal_soc *soc = wal_soc_get();
    const uint32_t saved = soc->flow_config;
    const uint8_t saved_byte = pdev->flow_cfg_byte;
    const struct {
        const char *what;
        bool with_pdev;
        uint8_t flow_byte;
        uint32_t soc_after;
        uint8_t nb0, nb1;
        uint16_t hi;
    } cases[] = {
        {"flow byte 1", true, 1, 0xFFFF2187u, 0x12, 0x84, 0xFFFF},
        {"flow byte 0", true, 0, 0, 0xAA, 0xBB, 0x1111},
        {"flow byte 2", true, 2, 0, 0xAA, 0xBB, 0x1111},
        {"no pdev (the parameter path)", false, 1, 0, 0xAA, 0xBB, 0x1111},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        soc->flow_config = 0;
        pdev->flow_cfg_byte = k.flow_byte;
        v->peer_bk->flow_nibbles[0] = 0xAA;
        v->peer_bk->flow_nibbles[1] = 0xBB;
        v->flow_config_hi = 0x1111;
        wal_vdev_flow_config(k.with_pdev ? pdev : nullptr, v, 0);
        EXPECT_EQ(soc->flow_config, k.soc_after);
        EXPECT_EQ(v->peer_bk->flow_nibbles[0], k.nb0);
        EXPECT_EQ(v->peer_bk->flow_nibbles[1], k.nb1);
        EXPECT_EQ(v->flow_config_hi, k.hi);
    }
    soc->flow_config = saved;
    pdev->flow_cfg_byte = saved_byte;
}

}  // namespace
