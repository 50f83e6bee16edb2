/*
 * A vdev's statistics record and the small vdev setters: the clear
 * message clears only the counters its flags name, the copies give their
 * sizes in little-endian words and refuse short buffers, the pdev sum runs
 * over the vdevs and rows; the per-category and transmit setters, the
 * station feature bit, the peers' stream count, the up access points, the
 * spoofed address, the TSF adjustment and the beacon RSSI weight.
 *
 * A soc with one pdev and real vdevs is attached; the peers of the stream
 * count are queue-cache entries the test installs itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_mac_bcn_rssi.h"
#include "hw/hw_model.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_swba.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_ctrl.h"
#include "wal/wal_vdev_stats.h"
#include "whal/whal_mac_cfg_ops.h"
#include "whal/whal_tsf.h"

namespace {

using namespace wal_test;

class WalVdevStats : public WalSocTest {
protected:
    void configure() override
    {
        res.put(WAL_RES_OFF_SW_KEYS, 0);
        cfg.ast_cfg.depth = 8;
    }
    wal_vdev *attach(uint32_t id, uint32_t type, uint32_t subtype = 0)
    {
        wal_vdev *v = nullptr;
        const uint8_t mac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xCC, (uint8_t)id};
        EXPECT_EQ(wal_vdev_attach_ex(pdev, &v, mac, type, id, subtype, 0), 0u);
        return v;
    }
    /* Every word of the record numbered: row r word w is 0x11000000 + r << 8 + w. */
    void fill(wal_vdev *v, uint32_t base = 0x11000000u)
    {
        wal_vdev_stat_rec *r = wal_vdev_stat_rec_get(v);
        for (uint32_t row = 0; row < WAL_VDEV_STAT_ROWS; row++)
            for (uint32_t w = 0; w < WAL_VDEV_STAT_ROW_WORDS; w++)
                r->row[row][w] = base + (row << 8) + w;
        for (uint32_t w = 0; w < WAL_VDEV_STAT_BLOCK2_WORDS; w++)
            r->block2[w] = 0x22000000u + w;
        for (uint32_t i = 0; i < WAL_VDEV_STAT_ALL_BYTES; i++)
            r->all[i] = (uint8_t)(i * 7);
        r->bcn[0] = 5, r->bcn[1] = 6;
        r->counters[0] = 1, r->counters[1] = 2;
        for (uint32_t &x : r->values)
            x = 9;
    }
};

TEST_F(WalVdevStats, TheClearMessageClearsOnlyTheCountersItsFlagsName)
{
    wal_vdev *v = attach(1, WAL_VDEV_TYPE_STA);
    struct row {
        uint32_t flags;
        bool bcn, counters, errors;
    };
    const row rows[] = {
        {0x10, true, false, false},
        {0x40, false, true, false},
        {0x80, false, false, true},
        {0xD0, true, true, true},
        {0x20, false, false, false},
        {0x0F, false, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.flags);
        fill(v);
        wal_vdev_stats_clear_msg_hdlr(nullptr, (uint64_t)(uintptr_t)v, r.flags, 0);
        const wal_vdev_stat_rec *s = wal_vdev_stat_rec_get(v);
        EXPECT_EQ(s->bcn[0] == 0 && s->bcn[1] == 0, r.bcn);
        for (uint32_t i = 0; i < WAL_VDEV_STAT_ROWS; i++) {
            EXPECT_EQ(s->row[i][0] == 0 && s->row[i][3] == 0, r.counters) << i;
            EXPECT_EQ(s->row[i][4] == 0 && s->row[i][7] == 0, r.errors) << i;
        }
        EXPECT_EQ(s->counters[0], 1u) << "the clear counters are not the message's";
    }
    /* No vdev: nothing. */
    wal_vdev_stats_clear_msg_hdlr(nullptr, 0, 0xFF, 0);
}

/* The rows go out as 160 bytes, the second block as 112, the host block as
 * 1248; a buffer one byte short, an unknown kind or no vdev get nothing. */
TEST_F(WalVdevStats, CopiesGiveTheirSizesInLittleEndianWordsAndRefuseShortBuffers)
{
    wal_vdev *v = attach(1, WAL_VDEV_TYPE_AP);
    fill(v);
    std::vector<uint8_t> buf(1300, 0xEE);
    ASSERT_EQ(wal_vdev_stats_copy(v, buf.data(), 160, WAL_VDEV_STAT_COPY_ROWS), 160u);
    /* Row 0 words 0 and 1, row 1 word 0, the last word of row 4. */
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 8),
              (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x11, 0x01, 0x00, 0x00, 0x11}));
    EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 32, buf.begin() + 36), (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x11}));
    EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 156, buf.begin() + 160),
              (std::vector<uint8_t>{0x07, 0x04, 0x00, 0x11}));
    EXPECT_EQ(buf[160], 0xEE) << "nothing past the rows";
    std::fill(buf.begin(), buf.end(), 0xEE);
    ASSERT_EQ(wal_vdev_stats_copy(v, buf.data(), 200, WAL_VDEV_STAT_COPY_BLOCK2), 112u);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 108, buf.begin() + 113),
              (std::vector<uint8_t>{0x1B, 0x00, 0x00, 0x22, 0xEE}));
    std::fill(buf.begin(), buf.end(), 0xEE);
    ASSERT_EQ(wal_vdev_stats_copy_all(v, buf.data(), 1248), 1248u);
    EXPECT_EQ(buf[1247], (uint8_t)(1247 * 7));
    EXPECT_EQ(buf[1248], 0xEE);

    struct refused {
        const char *name;
        const wal_vdev *vdev;
        uint32_t size, which;
    };
    const refused rows[] = {
        {"rows one short", v, 159, WAL_VDEV_STAT_COPY_ROWS},
        {"block one short", v, 111, WAL_VDEV_STAT_COPY_BLOCK2},
        {"unknown kind", v, 1300, 2},
        {"no vdev", nullptr, 1300, WAL_VDEV_STAT_COPY_ROWS},
    };
    for (const refused &r : rows) {
        SCOPED_TRACE(r.name);
        std::fill(buf.begin(), buf.end(), 0xEE);
        EXPECT_EQ(wal_vdev_stats_copy(r.vdev, buf.data(), r.size, r.which), 0u);
        EXPECT_EQ(buf[0], 0xEE);
    }
    EXPECT_EQ(wal_vdev_stats_copy_all(v, buf.data(), 1247), 0u);
    EXPECT_EQ(wal_vdev_stats_copy_all(nullptr, buf.data(), 1248), 0u);
    EXPECT_EQ(wal_vdev_stats_copy(v, nullptr, 160, WAL_VDEV_STAT_COPY_ROWS), 0u);
}

TEST_F(WalVdevStats, ThePdevSumRunsOverItsVdevsAndTheirFiveRows)
{
    wal_vdev *a = attach(0, WAL_VDEV_TYPE_AP);
    wal_vdev *b = attach(2, WAL_VDEV_TYPE_STA);
    fill(a, 0x100);
    fill(b, 0x10000);
    for (uint32_t index : {0u, 3u, 7u}) {
        uint32_t want = 0;
        for (uint32_t row = 0; row < WAL_VDEV_STAT_ROWS; row++)
            want += (0x100 + (row << 8) + index) + (0x10000 + (row << 8) + index);
        EXPECT_EQ(wal_pdev_vdev_stat_sum(pdev, index), want) << index;
    }
    EXPECT_EQ(wal_pdev_vdev_stat_sum(pdev, WAL_VDEV_STAT_ROW_WORDS), 0u);
    EXPECT_EQ(wal_pdev_vdev_stat_sum(nullptr, 0), 0u);
}

TEST_F(WalVdevStats, ClearCountersClearsTheSixWordsAndRefusesNoVdev)
{
    wal_vdev *v = attach(1, WAL_VDEV_TYPE_STA);
    fill(v);
    EXPECT_EQ(wal_vdev_stats_clear_counters(nullptr), 3u);
    EXPECT_EQ(wal_vdev_stats_clear_counters(v), 0u);
    const wal_vdev_stat_rec *s = wal_vdev_stat_rec_get(v);
    for (uint32_t c : s->counters)
        EXPECT_EQ(c, 0u);
    for (uint32_t x : s->values)
        EXPECT_EQ(x, 0u);
    EXPECT_EQ(s->bcn[0], 5u);
    EXPECT_NE(s->row[0][0], 0u);
}

/* ---- setters ------------------------------------------------------------------------- */

TEST_F(WalVdevStats, TheStationFeatureBitChangesOnlyAStationWhoseSubtypeIsNot2)
{
    struct row {
        uint32_t type, subtype;
        bool changes;
    };
    const row rows[] = {
        {WAL_VDEV_TYPE_STA, 0, true},
        {WAL_VDEV_TYPE_STA, 1, true},
        {WAL_VDEV_TYPE_STA, 2, false},
        {WAL_VDEV_TYPE_AP, 0, false},
        {WAL_VDEV_TYPE_IBSS, 0, false},
        {WAL_VDEV_TYPE_MONITOR, 0, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.type) + "/" + std::to_string(r.subtype));
        wal_vdev *v = attach(1, r.type, r.subtype);
        const uint32_t before = v->txcfg->txcfg_flags;
        wal_vdev_sta_feature_bit(v, 1);
        EXPECT_EQ(v->txcfg->txcfg_flags, r.changes ? (before | 1u << 2) : before);
        wal_vdev_sta_feature_bit(v, 0);
        EXPECT_EQ(v->txcfg->txcfg_flags, r.changes ? (before & ~(1u << 2)) : before);
        ASSERT_EQ(wal_vdev_detach(v), 0u);
    }
    wal_vdev_sta_feature_bit(nullptr, 1);
}

TEST_F(WalVdevStats, PerCategoryAndTransmitSettersKeepTheirValuesAndIgnoreCategoriesAbove3)
{
    wal_vdev *v = attach(1, WAL_VDEV_TYPE_AP);
    for (uint32_t ac = 0; ac < 4; ac++) {
        wal_vdev_set_ac_byte_a(v, ac, 0x10 + ac);
        wal_vdev_set_ac_byte_b(v, ac, 0x20 + ac);
    }
    const wal_vdev_txcfg before = *v->txcfg;
    wal_vdev_set_ac_byte_a(v, 4, 0x99);
    wal_vdev_set_ac_byte_b(v, 0xFFFFFFFF, 0x99);
    EXPECT_EQ(memcmp(&before, v->txcfg, sizeof(before)), 0) << "nothing past the four categories";
    for (uint32_t ac = 0; ac < 4; ac++) {
        EXPECT_EQ(v->txcfg->ac_byte_a[ac], 0x10 + ac);
        EXPECT_EQ(v->txcfg->ac_byte_b[ac], 0x20 + ac);
    }
    wal_vdev_set_tx_word(v, 0xCAFE);
    EXPECT_EQ(v->tx_word, 0xCAFEu);
}

/* The stream count goes into bits 16-17 of every peer's rate field and
 * leaves the field's other bits. */
TEST_F(WalVdevStats, ThePeersStreamCountRewritesBits16And17OfEveryPeer)
{
    wal_vdev *v = attach(1, WAL_VDEV_TYPE_AP);
    wal_peer peers[3] = {};
    qcache_peer q[3] = {};
    for (uint32_t i = 0; i < 3; i++) {
        const uint16_t id = (uint16_t)(7 + i);
        peers[i].sw_peer_id = id;
        peers[i].vdev = v;
        peers[i].next = i < 2 ? &peers[i + 1] : nullptr;
        q[i].peer = &peers[i];
        q[i].sw_peer_id = id;
        q[i].rate_opt = 0xFFFC0000u | i;
        qcache_peer_slot *slot = &wal_soc_peer_state_get()->slots[id];
        slot->entry = &q[i];
        slot->sw_peer_id = id;
        q[i].slot = slot;
    }
    v->peer_head = &peers[0];
    for (uint32_t value : {1u, 2u, 3u, 0u, 7u}) {
        SCOPED_TRACE(value);
        wal_vdev_set_peer_nss(v, value);
        EXPECT_EQ(v->chain_bytes[1], (uint8_t)value);
        for (uint32_t i = 0; i < 3; i++)
            EXPECT_EQ(q[i].rate_opt, (0xFFFC0000u | i) | (value & 3u) << 16) << i;
    }
    v->peer_head = nullptr;
    for (uint32_t i = 0; i < 3; i++)
        wal_soc_peer_state_get()->slots[7 + i].entry = nullptr;
}

TEST_F(WalVdevStats, UpAccessPointsAndTheSpoofedAddressAreCountedAndMatched)
{
    wal_vdev *a = attach(0, WAL_VDEV_TYPE_AP);
    wal_vdev *b = attach(1, WAL_VDEV_TYPE_AP);
    wal_vdev *s = attach(2, WAL_VDEV_TYPE_STA);
    a->next = b, b->next = s, s->next = nullptr;
    struct row {
        uint32_t a_flags, b_flags, s_flags, count;
    };
    const uint32_t up = WAL_VDEV_FLAG_STARTED | WAL_VDEV_FLAG_UP;
    const row rows[] = {{up, up, up, 2}, {up, WAL_VDEV_FLAG_UP, up, 1}, {WAL_VDEV_FLAG_STARTED, 0, up, 0}};
    for (const row &r : rows) {
        a->flags = (a->flags & ~up) | r.a_flags;
        b->flags = (b->flags & ~up) | r.b_flags;
        s->flags = (s->flags & ~up) | r.s_flags;
        EXPECT_EQ(wal_vdev_count_up_aps(a), r.count);
    }
    a->next = b->next = nullptr;
    EXPECT_EQ(wal_vdev_count_up_aps(nullptr), 0u);

    const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    const uint8_t other[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x56};
    const uint8_t zero[6] = {};
    memcpy(s->spoof_mac[0], mac, 6);
    EXPECT_TRUE(wal_vdev_spoof_mac_matches(s, mac, 0));
    EXPECT_FALSE(wal_vdev_spoof_mac_matches(s, other, 0));
    EXPECT_FALSE(wal_vdev_spoof_mac_matches(s, mac, 1)) << "pdev 0 only";
    memset(s->spoof_mac[0], 0, 6);
    EXPECT_FALSE(wal_vdev_spoof_mac_matches(s, zero, 0)) << "an address that is not set never matches";
    EXPECT_FALSE(wal_vdev_spoof_mac_matches(nullptr, mac, 0));
}

/* The TSF adjustment writes the TSF of the vdev's id moved by delta; a vdev
 * without a TSF id writes none. */
TEST_F(WalVdevStats, AdjustTsfMovesTheTimerOfItsTsfIdByDelta)
{
    wal_vdev *v = attach(1, WAL_VDEV_TYPE_STA);
    const uintptr_t saved = pdev->whal->regs;
    pdev->whal->regs = WHAL_PMAC0_REGS;
    struct row {
        uint32_t tsf_id;
        int64_t delta;
    };
    for (const row &r : {row{1, 1000}, row{0, -250}, row{WAL_VDEV_SLOT_NONE, 5}}) {
        SCOPED_TRACE(r.tsf_id);
        v->tsf_id = r.tsf_id;
        whal_tsf_set_calls_clear();
        const uint64_t before = r.tsf_id <= 1 ? whal_get_tsf64(pdev->whal, r.tsf_id) : 0;
        wal_vdev_adjust_tsf(v, r.delta);
        whal_tsf_set_call calls[WHAL_TSF_SET_LOG];
        const uint32_t n = whal_tsf_set_calls(calls, WHAL_TSF_SET_LOG);
        if (r.tsf_id > 1) {
            EXPECT_EQ(n, 0u);
            continue;
        }
        ASSERT_EQ(n, 1u);
        EXPECT_EQ(calls[0].idx, r.tsf_id);
        EXPECT_EQ(calls[0].tsf, before + (uint64_t)r.delta);
    }
    v->tsf_id = WAL_VDEV_SLOT_NONE;
    pdev->whal->regs = saved;
}

/* The weight reaches the beacon-RSSI slot of the vdev's BSS slot in the
 * MAC and is logged; slots 2 and 3 have no weight. */
TEST_F(WalVdevStats, TheBeaconRssiWeightReachesTheVdevsSlot)
{
    wal_vdev *v = attach(1, WAL_VDEV_TYPE_STA);
    const uintptr_t saved = pdev->whal->regs;
    pdev->whal->regs = WHAL_PMAC0_REGS;
    const uint32_t slot_reg[2] = {hw_mac_bcn_rssi::MAC_WINDOW + hw_mac_bcn_rssi::SLOT0_OFS,
                                  hw_mac_bcn_rssi::MAC_WINDOW + hw_mac_bcn_rssi::SLOT1_OFS};
    struct row {
        uint32_t slot, weight;
    };
    for (const row &r : {row{0, 5}, row{1, 9}, row{1, 31}, row{2, 4}}) {
        SCOPED_TRACE(std::to_string(r.slot) + "/" + std::to_string(r.weight));
        v->bss_id[0] = r.slot;
        const uint32_t before[2] = {hw_model::peek(slot_reg[0]), hw_model::peek(slot_reg[1])};
        const uint32_t seq = wlan_log_mem_written();
        wal_beacon_vdev_set_rssi_weight(v, r.weight);
        const auto logs = logs_since(seq, "wal_beacon_vdev_set_rssi_weight weight = %d ");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].args[0], r.weight);
        for (uint32_t s = 0; s < 2; s++) {
            const uint32_t now = hw_model::peek(slot_reg[s]);
            if (s == r.slot)
                EXPECT_EQ((now >> 24) & 0x1Fu, r.weight) << s;
            else
                EXPECT_EQ(now, before[s]) << "the other slot keeps its weight";
        }
    }
    v->bss_id[0] = WAL_VDEV_SLOT_NONE;
    pdev->whal->regs = saved;
}

/* A station's transmit word: set, save, clear in turn; an unknown op and an
 * access point change nothing. */
TEST_F(WalVdevStats, AStationsTransmitWordIsSetSavedAndCleared)
{
    wal_vdev *sta = attach(1, WAL_VDEV_TYPE_STA);
    struct step {
        uint32_t op, value;
        uint32_t word, saved;
    };
    const step steps[] = {
        {1, 0x1234, 0x1234, 0},
        {2, 0x9999, 0x1234, 0x1234},
        {0, 0x9999, 0, 0x1234},
        {1, 0x55, 0x55, 0x1234},
        {3, 0x77, 0x55, 0x1234},
        {2, 0, 0x55, 0x55},
    };
    sta->tx_sta_word_saved = 0;
    for (const step &st : steps) {
        SCOPED_TRACE(st.op);
        wal_vdev_sta_tx_word(sta, st.op, st.value);
        EXPECT_EQ(sta->tx->tx_sta_word, st.word);
        EXPECT_EQ(sta->tx_sta_word_saved, st.saved);
    }
    wal_vdev *ap = attach(2, WAL_VDEV_TYPE_AP);
    ap->tx->tx_sta_word = 7;
    wal_vdev_sta_tx_word(ap, 1, 9);
    wal_vdev_sta_tx_word(ap, 0, 0);
    EXPECT_EQ(ap->tx->tx_sta_word, 7u);
    wal_vdev_sta_tx_word(nullptr, 1, 9);
}

/* The proxy-station refresh sets up again every started station of the
 * pdev while the pdev's proxy flag is set, and nothing else. */
TEST_F(WalVdevStats, TheProxyRefreshSetsUpEveryStartedStationWhileThePdevFlagIsSet)
{
    wal_vdev *started = attach(0, WAL_VDEV_TYPE_STA);
    wal_vdev *idle = attach(1, WAL_VDEV_TYPE_STA);
    wal_vdev *ap = attach(2, WAL_VDEV_TYPE_AP);
    started->flags |= WAL_VDEV_FLAG_STARTED;
    ap->flags |= WAL_VDEV_FLAG_STARTED;
    (void)idle;
    auto proxy_ops = [] {
        whal_op_rec recs[WHAL_OPS_LOG_LEN];
        const uint32_t n = whal_ops_log(recs, WHAL_OPS_LOG_LEN);
        uint32_t k = 0;
        for (uint32_t i = 0; i < n; i++)
            if (recs[i].kind == WHAL_OP_PROXY_STA) {
                EXPECT_EQ(recs[i].arg[1], 1u) << "enabled";
                k++;
            }
        return k;
    };
    struct row {
        uint8_t flag;
        uint32_t ops;
    };
    for (const row &r : {row{0, 0}, row{1, 1}}) {
        SCOPED_TRACE(r.flag);
        pdev->proxy_sta_flag = r.flag;
        whal_ops_log_clear();
        wal_vdev_sta_proxy_refresh(pdev);
        EXPECT_EQ(proxy_ops(), r.ops);
    }
    pdev->proxy_sta_flag = 0;
    wal_vdev_sta_proxy_refresh(nullptr);
}

}  // namespace
