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
#include <functional>
#include <memory>
#include <vector>

#include "hw/hw_mac_bcn_rssi.h"
#include "hw/hw_model.h"
#include "phy/wal_rate.h"
#include "tests/support/flush_requests.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_mlo_shmem.h"
#include "wal/wal_pdev_tpc.h"
#include "wal/wal_peer.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_swba.h"
#include "wal/wal_tx_flush.h"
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

/* A vdev attached under the id of one detached before it starts from zero
 * counters and no cached management power: nothing of the old vdev's
 * statistics reaches the copies or the pdev sum.  Its airtime counts from
 * the MAC's reading at the old vdev's last update, not from zero. */
TEST_F(WalVdevStats, AVdevOfAReusedIdStartsFromEmptyStatistics)
{
    wal_vdev *old = attach(1, WAL_VDEV_TYPE_AP);
    ASSERT_NE(old, nullptr);
    fill(old);
    wal_vdev_stat_rec *r = wal_vdev_stat_rec_get(old);
    r->airtime[0] = 500, r->airtime_prev36 = 0x1234, r->airtime_prev28 = 0x56;
    r->mgmt_pwr.cck_power = 17;
    ASSERT_NE(wal_pdev_vdev_stat_sum(pdev, 0), 0u);
    ASSERT_EQ(wal_vdev_detach(old), 0u);

    wal_vdev *v = attach(1, WAL_VDEV_TYPE_STA);
    ASSERT_NE(v, nullptr);
    r = wal_vdev_stat_rec_get(v);
    for (uint32_t w = 0; w < WAL_VDEV_STAT_ROW_WORDS; w++)
        EXPECT_EQ(wal_pdev_vdev_stat_sum(pdev, w), 0u) << w;
    std::vector<uint8_t> rows(WAL_VDEV_STAT_ROWS_BYTES, 0xAA), block2(WAL_VDEV_STAT_BLOCK2_BYTES, 0xAA),
        all(WAL_VDEV_STAT_ALL_BYTES, 0xAA);
    ASSERT_EQ(wal_vdev_stats_copy(v, rows.data(), (uint32_t)rows.size(), WAL_VDEV_STAT_COPY_ROWS), rows.size());
    ASSERT_EQ(wal_vdev_stats_copy(v, block2.data(), (uint32_t)block2.size(), WAL_VDEV_STAT_COPY_BLOCK2), block2.size());
    ASSERT_EQ(wal_vdev_stats_copy_all(v, all.data(), (uint32_t)all.size()), all.size());
    for (const std::vector<uint8_t> *b : {&rows, &block2, &all})
        EXPECT_EQ(*b, std::vector<uint8_t>(b->size(), 0));
    EXPECT_EQ(r->bcn[0], 0u);
    EXPECT_EQ(r->counters[1], 0u);
    EXPECT_EQ(r->values[3], 0u);
    EXPECT_EQ(r->airtime[0], 0u);
    EXPECT_EQ(r->airtime_prev36, 0x1234u);
    EXPECT_EQ(r->airtime_prev28, 0x56u);
    EXPECT_EQ(r->mgmt_pwr.table, nullptr);
    EXPECT_EQ(r->mgmt_pwr.cck_power, WAL_VDEV_MGMT_PWR_NONE);
    EXPECT_EQ(r->mgmt_pwr.bcn_rix, WAL_VDEV_MGMT_PWR_NONE);
}

/* A vdev whose BSS peer is a multi-link link reads, for each of its
 * multi-link peers, the power-management attribute of the peer's own link
 * from the shared table as the table holds it at the refresh; a peer that
 * is no link, a link whose table is missing and a vdev whose BSS peer is
 * no link read nothing, and a value read for one multi-link peer is not
 * given for another. */
TEST_F(WalVdevStats, TheMultiLinkPeersPowerManagementAttributeIsReadFromTheirOwnLink)
{
    wal_vdev *v = attach(1, WAL_VDEV_TYPE_STA);
    wal_soc *soc = wal_soc_get();
    uint32_t *saved[WAL_SOC_ATTR_LINKS];
    std::vector<uint32_t> tbl[WAL_SOC_ATTR_LINKS];
    for (uint32_t i = 0; i < WAL_SOC_ATTR_LINKS; i++) {
        saved[i] = soc->ml_peer_attr_tbl[i];
        tbl[i].assign(64 * WAL_PEER_ATTR_ENTRY_BYTES / 4, 0);
        soc->ml_peer_attr_tbl[i] = tbl[i].data();
    }
    wal_ml_peer ml_a{}, ml_b{}, ml_c{};
    wal_ml_peer_id_set(&ml_a, 5);
    wal_ml_peer_id_set(&ml_b, 6);
    wal_ml_peer_id_set(&ml_c, 9);
    /* BSS peer 7: link 1 of A; peer 8: link 2 of B; peer 9: no link. */
    wal_peer peers[3] = {};
    qcache_peer q[3] = {};
    wal_ml_peer *ml_of[3] = {&ml_a, &ml_b, nullptr};
    const uint32_t link_of[3] = {1, 2, 0};
    for (uint32_t i = 0; i < 3; i++) {
        const uint16_t id = (uint16_t)(7 + i);
        peers[i].sw_peer_id = id;
        peers[i].vdev = v;
        peers[i].next = i < 2 ? &peers[i + 1] : nullptr;
        q[i].peer = &peers[i];
        q[i].sw_peer_id = id;
        q[i].ml_peer = ml_of[i];
        q[i].qpeer_flags = ml_of[i] != nullptr ? QPEER_F_ML_LINK : 0u;
        q[i].type_flags = link_of[i] << QPEER_T_ML_LINK_IDX_SHIFT;
        qcache_peer_slot *slot = &wal_soc_peer_state_get()->slots[id];
        slot->entry = &q[i];
        slot->sw_peer_id = id;
        q[i].slot = slot;
    }
    v->peer_head = &peers[0];
    v->bss_peer = &peers[0];
    /* The other links of A hold the opposite state: only the own link's counts. */
    for (uint32_t l = 0; l < WAL_SOC_ATTR_LINKS; l++) {
        ASSERT_EQ(wal_soc_peer_attr_set(&ml_a, l, WAL_PEER_ATTR_PM_STATE, l == 1 ? 1u : 0u), WAL_SOC_ACC_OK);
        ASSERT_EQ(wal_soc_peer_attr_set(&ml_b, l, WAL_PEER_ATTR_PM_STATE, l == 2 ? 0u : 1u), WAL_SOC_ACC_OK);
    }
    auto pm = [&](uint32_t i) {
        uint32_t s = 0xEE;
        return wal_vdev_ml_peer_pm_attr(&peers[i], &s) ? (int)s : -1;
    };
    struct row {
        const char *name;
        std::function<void()> before;
        uint32_t read;
        int want[3]; /* -1: not known */
    };
    const row rows[] = {
        {"BSS peer is no link", [&] { q[0].qpeer_flags = 0; }, 0, {-1, -1, -1}},
        {"BSS peer a link", [&] { q[0].qpeer_flags = QPEER_F_ML_LINK; }, 2, {1, 0, -1}},
        {"the table changed",
         [&] {
             ASSERT_EQ(wal_soc_peer_attr_set(&ml_a, 1, WAL_PEER_ATTR_PM_STATE, 0), WAL_SOC_ACC_OK);
             ASSERT_EQ(wal_soc_peer_attr_set(&ml_b, 2, WAL_PEER_ATTR_PM_STATE, 1), WAL_SOC_ACC_OK);
         },
         2,
         {0, 1, -1}},
        {"link 2's table missing", [&] { soc->ml_peer_attr_tbl[2] = nullptr; }, 1, {0, 1, -1}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        r.before();
        EXPECT_EQ(wal_vdev_ml_peer_attr_refresh(v), r.read);
        for (uint32_t i = 0; i < 3; i++)
            EXPECT_EQ(pm(i), r.want[i]) << i;
    }
    /* Peer 8's entry now names another multi-link peer: its value is not
     * that peer's until it is read for it. */
    q[1].ml_peer = &ml_c;
    EXPECT_EQ(pm(1), -1);
    soc->ml_peer_attr_tbl[2] = tbl[2].data();
    ASSERT_EQ(wal_soc_peer_attr_set(&ml_c, 2, WAL_PEER_ATTR_PM_STATE, 0), WAL_SOC_ACC_OK);
    EXPECT_EQ(wal_vdev_ml_peer_attr_refresh(v), 2u);
    EXPECT_EQ(pm(1), 0);
    EXPECT_EQ(wal_vdev_ml_peer_attr_refresh(nullptr), 0u);
    EXPECT_EQ(wal_vdev_ml_peer_pm_attr(nullptr, nullptr), 0u);

    v->peer_head = nullptr;
    v->bss_peer = nullptr;
    for (uint32_t i = 0; i < 3; i++)
        wal_soc_peer_state_get()->slots[7 + i].entry = nullptr;
    for (uint32_t i = 0; i < WAL_SOC_ATTR_LINKS; i++)
        soc->ml_peer_attr_tbl[i] = saved[i];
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

/* The defaults: the configuration's eight bytes are copied, whatever the
 * vdev held; its word pairs and default bytes are cleared; the rest of the
 * record is left alone. */
TEST_F(WalVdevStats, DefaultsComeFromTheConfigurationAndClearTheirWords)
{
    wal_vdev *v = attach(1, WAL_VDEV_TYPE_STA);
    const wal_vdev_default_cfg saved = g_wal_vdev_default_cfg;
    const uint8_t cfg[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    memcpy(g_wal_vdev_default_cfg.bytes, cfg, sizeof(cfg));
    memset(v->cfg_defaults, 0xEE, sizeof(v->cfg_defaults));
    memset(v->default_pairs, 0xA5, sizeof(v->default_pairs));
    memset(v->default_zero, 0x5A, sizeof(v->default_zero));
    v->tx_sta_word_saved = 0x1234;
    wal_vdev_defaults_init(v);
    EXPECT_EQ(std::vector<uint8_t>(v->cfg_defaults, v->cfg_defaults + sizeof(v->cfg_defaults)),
              std::vector<uint8_t>(cfg, cfg + sizeof(cfg)));
    for (const auto &pair : v->default_pairs) {
        EXPECT_EQ(pair[0], 0u);
        EXPECT_EQ(pair[1], 0u);
    }
    for (uint8_t b : v->default_zero)
        EXPECT_EQ(b, 0u);
    EXPECT_EQ(v->tx_sta_word_saved, 0x1234u);
    /* A later change of the configuration reaches only vdevs set up after it. */
    g_wal_vdev_default_cfg.bytes[0] = 0x99;
    EXPECT_EQ(v->cfg_defaults[0], 0x11u);
    wal_vdev_defaults_init(nullptr);
    g_wal_vdev_default_cfg = saved;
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

/* ---- management-rate powers ------------------------------------------------------------ */

/* A beacon's rate caches its power, index and the pdev table's value from
 * the column its record asks for; another management rate caches only its
 * power, in the CCK or the OFDM slot by preamble.  A rate without an index
 * and a bandwidth past the table store nothing.  Every row starts from the
 * reset. */
TEST_F(WalVdevStats, ManagementRatePowersAreCachedByKindAndRefusedWithoutAnIndex)
{
    wal_rc_phy_answers *ans = wal_rc_phy_answers_get(pdev->mac_id);
    ASSERT_NE(ans, nullptr);
    const int16_t saved_power = ans->tx_power;
    ans->tx_power = 37;
    wal_pdev_rate_pwr *table = wal_pdev_rate_pwr_get(pdev->mac_id);
    ASSERT_NE(table, nullptr);
    for (uint32_t i = 0; i < WAL_PDEV_RATE_PWR_ROWS; i++)
        for (uint32_t c = 0; c < 2; c++)
            table->pwr[i][c] = (int16_t)(1000 + 2 * i + c);
    const uint16_t none = 0xFFFF;
    const uint32_t cck = wal_rc_make(WAL_RATE_PREAMBLE_CCK, 0, 3);
    const uint32_t ofdm = wal_rc_make(WAL_RATE_PREAMBLE_OFDM, 0, WIFIOFDM_6_MBPS_E);
    const uint32_t ht = wal_rc_make(WAL_RATE_PREAMBLE_HT, 0, 7);
    const uint32_t no_index = wal_rc_make(WAL_RATE_PREAMBLE_HT, 0, 20);
    ASSERT_GT(wal_rate_lookup_by_bw(no_index, 0), WAL_RATE_LAST_RIX) << "the row needs a rate without an index";
    struct row {
        const char *name;
        wal_mgmt_rate_rec rate;
        uint32_t beacon, result;
        bool table_kept;
        uint16_t bcn_power, bcn_rix_of_col, cck_power, ofdm_power;
        uint32_t col; /* the table column a beacon reads */
    };
    const uint16_t rix_kept = 1; /* bcn_rix_of_col: 1 = the rate's index is kept */
    const row rows[] = {
        {"beacon 20 MHz column", {ofdm, 0, 0}, 1, 0, true, 37, rix_kept, none, none, 0},
        {"beacon 40 MHz column", {ht, 1, 1u << 15}, 1, 0, true, 37, rix_kept, none, none, 1},
        {"CCK frame", {cck, 0, 1u << 15}, 0, 0, true, none, 0, 37, none, 0},
        {"OFDM frame", {ofdm, 0, 0}, 0, 0, true, none, 0, none, 37, 0},
        {"HT frame goes to the OFDM slot", {ht, 0, 0}, 0, 0, true, none, 0, none, 37, 0},
        {"no index", {no_index, 0, 0}, 1, 3, false, none, 0, none, none, 0},
        {"bandwidth past the table", {ofdm, BW_CNT, 0}, 1, 3, false, none, 0, none, none, 0},
    };
    wal_vdev_mgmt_pwr st;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        memset(&st, 0x5A, sizeof(st));
        wal_vdev_mgmt_rate_power_reset(&st);
        EXPECT_EQ(st.table, nullptr);
        EXPECT_EQ(wal_vdev_mgmt_rate_power(pdev, &st, &r.rate, r.beacon), r.result);
        EXPECT_EQ(st.table, r.table_kept ? table : nullptr);
        EXPECT_EQ(st.bcn_power, r.bcn_power);
        EXPECT_EQ(st.cck_power, r.cck_power);
        EXPECT_EQ(st.ofdm_power, r.ofdm_power);
        if (r.bcn_rix_of_col == rix_kept) {
            const uint32_t rix = wal_rate_lookup_by_bw(r.rate.rate_code, r.rate.bw);
            EXPECT_EQ(st.bcn_rix, rix);
            EXPECT_EQ(st.bcn_table_power, (uint16_t)(1000 + 2 * rix + r.col));
        } else {
            EXPECT_EQ(st.bcn_rix, none);
            EXPECT_EQ(st.bcn_table_power, none);
        }
    }
    const wal_mgmt_rate_rec ok = {ofdm, 0, 0};
    EXPECT_EQ(wal_vdev_mgmt_rate_power(nullptr, &st, &ok, 1), 3u);
    EXPECT_EQ(wal_vdev_mgmt_rate_power(pdev, nullptr, &ok, 1), 3u);
    EXPECT_EQ(wal_vdev_mgmt_rate_power(pdev, &st, nullptr, 1), 3u);
    wal_vdev_mgmt_rate_power_reset(nullptr);
    memset(table, 0, sizeof(*table));
    ans->tx_power = saved_power;
}

/* ---- the BSS and reserved peers' flush, the pending frames of a list ------------------ */

/* Peers laid by hand with TIDs holding frames; each peer's TIDs are the
 * (TID number, software count, hardware count) of its row. */
struct hand_tid {
    uint32_t no, sw, hw;
    bool no_count = false;
};

class WalVdevPeerFlush : public WalVdevStats {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{wal_pdev_peer_thread_id(pdev, 1), "fake WLAN_SCHED0"}};
    }
    wal_peer *peer(uint16_t id, wal_pdev *on, const std::vector<hand_tid> &tids = {})
    {
        peers_.push_back(std::make_unique<wal_peer>());
        wal_peer *p = peers_.back().get();
        p->sw_peer_id = id;
        p->pdev = on;
        wal_tid **link = &p->tid_head;
        for (const hand_tid &t : tids) {
            tids_.push_back(std::make_unique<wal_tid>());
            wal_tid *w = tids_.back().get();
            w->tid_info = (uint16_t)(t.no << 5);
            w->sw_count = t.sw;
            w->hw_count = t.hw;
            w->flags2 = t.no_count ? WAL_TID_F2_NO_COUNT : 0u;
            *link = w;
            link = &w->next;
        }
        return p;
    }
    /* The peers whose flush was asked since seq, in order. */
    static std::vector<uint32_t> flushed_since(uint32_t seq)
    {
        std::vector<uint32_t> ids;
        for (const auto &r : logs_since(seq,
                                        "_wal_peer_flush_tids: send msg to SCHED_ALGO, thread_id =%d tid_bitmap=0x%x "
                                        "sw_peer_id=0x%x reason=0x%x ctrl_flags=0x%x"))
            ids.push_back(r.args[2]);
        return ids;
    }
    std::vector<std::unique_ptr<wal_peer>> peers_;
    std::vector<std::unique_ptr<wal_tid>> tids_;
};

/* The BSS peer is flushed only when it is on the pdev asked for; the
 * vdev's reserved peer of that pdev is flushed once, also when it is the
 * BSS peer itself.  Each request reaches the scheduler thread and asks for
 * every TID. */
TEST_F(WalVdevPeerFlush, TheBssPeerOnThisPdevAndTheReservedPeerAreFlushedOnce)
{
    wal_vdev *v = attach(1, WAL_VDEV_TYPE_STA);
    wal_pdev other = {};
    other.mac_id = pdev->mac_id + 1;
    const uint32_t mac = pdev->mac_id;
    struct row {
        const char *name;
        bool bss, bss_here, own, own_is_bss;
        std::vector<uint32_t> ids;
    };
    const row rows[] = {
        {"both", true, true, true, false, {0x21, 0x22}},
        {"BSS peer on another pdev", true, false, true, false, {0x22}},
        {"no BSS peer", false, false, true, false, {0x22}},
        {"no reserved peer", true, true, false, false, {0x21}},
        {"the reserved peer is the BSS peer", true, true, true, true, {0x21}},
        {"neither", false, false, false, false, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_peer *bss = r.bss ? peer(0x21, r.bss_here ? pdev : &other) : nullptr;
        v->bss_peer = bss;
        v->own_peer[mac] = r.own ? (r.own_is_bss ? bss : peer(0x22, pdev)) : nullptr;
        (void)take(wal_pdev_peer_thread_id(pdev, 1));
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(wal_vdev_flush_bss_and_reserved_peer(pdev, v), r.ids.size());
        EXPECT_EQ(flushed_since(seq), r.ids);
        EXPECT_EQ(take(wal_pdev_peer_thread_id(pdev, 1)).size(), r.ids.size()) << "each reaches the thread";
        const std::vector<flush_requests::req> asked = flush_requests::since(seq);
        EXPECT_EQ(asked.size(), r.ids.size());
        for (const flush_requests::req &a : asked)
            EXPECT_EQ(a.tid_mask, ~0u) << "every TID";
    }
    v->bss_peer = nullptr;
    v->own_peer[mac] = nullptr;
    EXPECT_EQ(wal_vdev_flush_bss_and_reserved_peer(nullptr, v), 0u);
    EXPECT_EQ(wal_vdev_flush_bss_and_reserved_peer(pdev, nullptr), 0u);
}

/* The pending frames of a list are the software counts of the TIDs of its
 * peers on the pdev; peers of another pdev, hardware counts and TIDs that
 * do not count add nothing. */
TEST_F(WalVdevPeerFlush, PendingFramesCountOnlyTheSoftwareFramesOfPeersOnThePdev)
{
    wal_pdev other = {};
    struct hand_peer {
        bool here;
        std::vector<hand_tid> tids;
    };
    struct row {
        const char *name;
        std::vector<hand_peer> list;
        uint32_t want;
    };
    const row rows[] = {
        {"empty list", {}, 0},
        {"one peer two TIDs", {{true, {{0, 3, 0}, {5, 4, 0}}}}, 7},
        {"a peer on another pdev", {{true, {{0, 3, 0}}}, {false, {{1, 50, 0}}}, {true, {{2, 1, 0}}}}, 4},
        {"hardware frames", {{true, {{0, 2, 9}}}}, 2},
        {"a TID that does not count", {{true, {{0, 6, 0}, {3, 8, 0, true}}}}, 6},
        {"peers without TIDs", {{true, {}}, {true, {}}}, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_peer *first = nullptr, **link = &first;
        uint16_t id = 0x30;
        for (const hand_peer &h : r.list) {
            *link = peer(id++, h.here ? pdev : &other, h.tids);
            link = &(*link)->next;
        }
        EXPECT_EQ(wal_vdev_peers_pending_on_pdev(first, pdev), r.want);
    }
}

}  // namespace
