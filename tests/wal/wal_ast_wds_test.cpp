/*
 * WDS, MEC and monitor-direct address entries and their partner-link
 * synchronisation: adds and their refusals, moves with the host's map and
 * unmap, ageing passes, the AST event ring as the address-search engine of
 * the hardware model fills it, MEC entries with the soc's ageing timer,
 * monitor-direct entries, and the type 38, 44 and 62 messages of the
 * multi-link partners (sent through the senders' operation table,
 * received as a partner writes them).
 *
 * A whole soc is attached on static arenas; "WLAN_HIF" (peer maps) and
 * "WLAN BE" are stand-in threads whose FIFOs the test reads.  Peers are
 * created with wal_peer_alloc; a multi-link peer is a record laid by hand
 * and tied to a queue-cache entry, as the multi-link association leaves
 * it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hostif/htt/wal_htt_stats.h"
#include "hostif/htt/wal_htt_stats_testing.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "tests/support/htt_link.h"
#include "tests/support/wal_peer_param_call_double.h"
#include "tests/support/wal_tx_peer_calls_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ast.h"
#include "wal/wal_ast_testing.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_peer_ml_ops.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_testing.h"
#include "whal/whal_dev.h"

namespace {

using namespace wal_test;

const uint8_t kVdevMac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};
const uint8_t kNh1[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kNh2[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
const uint8_t kSta[6] = {0x00, 0x77, 0x88, 0x99, 0xAA, 0x01};
const uint8_t kSta2[6] = {0x00, 0x77, 0x88, 0x99, 0xAA, 0x02};
const uint8_t kUnknown[6] = {0x00, 0x77, 0x88, 0x99, 0xAA, 0x0F};

constexpr uint32_t kFifoSlots = 513;

uint32_t le32(const uint8_t *p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

struct sent_msg {
    uint32_t kind;
    uint32_t link;
    std::vector<uint8_t> bytes;
};
std::vector<sent_msg> g_sent;

uint32_t capture_send(wal_pdev *, uint32_t kind, uint32_t link, const wal_mlo_ipc_msg *m)
{
    g_sent.push_back({kind, link, std::vector<uint8_t>(m->bytes, m->bytes + WAL_MLO_IPC_MSG_MAX)});
    return WAL_MLO_IPC_OK;
}

/* A peer map or unmap message (version 3 maps, version 2 unmaps). */
struct map_msg {
    bool unmap;
    uint32_t peer_id;
    uint32_t index;
    uint32_t wds;
    uint8_t mac[6];
};

class WalAstWds : public WalSocTest {
protected:
    wal_vdev *ap = nullptr;
    std::vector<wal_peer *> made;
    wal_peer *nh1 = nullptr;
    wal_peer *nh2 = nullptr;

    void configure() override
    {
        peer_create_configure(*this);
        wal_tx_peer_asked_forget();
        wal_txctl_reset();
        wal_peer_tid_state_reset();
        wal_ast_wds_reset();
    }
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{0, "fake", kFifoSlots}, {2, "fake", kFifoSlots}};
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        g_sent.clear();
        wal_ast_ml_ops_get()->send = capture_send;
        wal_soc_get()->htt_peer_fmt_ver = 0x32;
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &ap, kVdevMac, WAL_VDEV_TYPE_AP, 1, 0, 1), 0u);
        ASSERT_EQ(create(kNh1, 0, &nh1), 0u);
        ASSERT_EQ(create(kNh2, 0, &nh2), 0u);
        take(0);
        take(2);
    }
    void TearDown() override
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            destroy(*it);
        if (ap != nullptr) {
            ap->peer_head = ap->peer_tail = nullptr;
            wal_vdev_detach(ap);
        }
        wal_ast_ml_ops_reset();
        wal_soc_get()->htt_peer_fmt_ver = 0;
        wal_ast_wds_reset();
        WalSocTest::TearDown();
        peer_create_restore();
    }
    void destroy(wal_peer *p)
    {
        qcache_peer *q = _wal_get_qcache_peer(p->sw_peer_id);
        if (q != nullptr) {
            q->ml_peer = nullptr;
            q->qpeer_flags = q->qpeer_flags & ~QPEER_F_ML_LINK;
        }
        peer_unwind(p);
    }
    uint32_t create(const uint8_t *mac, uint32_t type, wal_peer **out)
    {
        const uint32_t st = wal_peer_alloc(ap, out, mac, nullptr, this, type, pdev);
        if (st == 0 && *out != nullptr)
            made.push_back(*out);
        return st;
    }
    qcache_peer *q(wal_peer *p) { return _wal_get_qcache_peer(p->sw_peer_id); }
    uint16_t idx(const uint8_t *mac) { return wal_ast_find_index(pdev, mac); }
    const wal_ast_entry *entry(uint16_t i) { return wal_ast_get_entry(0, i); }
    uint32_t valid_count()
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < pdev->ast->num_ast_entries; i++)
            n += wal_ast_entry_valid(pdev->ast, (uint16_t)i) ? 1 : 0;
        return n;
    }
    std::vector<map_msg> maps()
    {
        std::vector<map_msg> out;
        for (const msg &m : take(0)) {
            if (m.id != WAL_AST_PEER_MAP_MSG_ID || m.payload.size() < WAL_AST_PEER_MAP_BYTES)
                continue;
            const uint8_t *p = m.payload.data();
            map_msg x{};
            x.unmap = le32(p + WAL_AST_PEER_MAP_KIND_OFF) == WAL_AST_PEER_MAP_KIND_UNMAP;
            x.peer_id = p[0] | p[1] << 8;
            x.index = p[4] | p[5] << 8;
            x.wds = x.unmap ? p[3] : p[14];
            memcpy(x.mac, x.unmap ? p + 8 : p + 15, 6);
            out.push_back(x);
        }
        return out;
    }
    /* An ageing WDS entry: WDS bitmap, not excluded from ageing. */
    uint16_t ageing_entry(const uint8_t *sta, wal_peer *nh)
    {
        uint16_t i = WAL_AST_INDEX_NONE;
        EXPECT_EQ(wal_ast_alloc_entry(pdev, sta, nh->sw_peer_key, &i, nh->sw_peer_id, WAL_AST_WDS_ALLOC_FLAGS), 0u);
        return i;
    }
    void post(uint32_t kind, uint32_t id, const uint8_t *mac, uint32_t index = 0)
    {
        uint32_t ev[4];
        hw_model::ast_event_make(ev, kind, id, mac, index);
        ASSERT_TRUE(hw_model::ast_event_post(ev, false));
    }
};

/* ---- adds ----------------------------------------------------------------------------- */

TEST_F(WalAstWds, AddPlacesAWdsEntryBehindTheNextHopExcludedFromAgeingAndMapsIt)
{
    ASSERT_EQ(wal_ast_add_wds_entry(pdev, kNh1, kSta, 0), 0u);
    const uint16_t i = idx(kSta);
    ASSERT_NE(i, WAL_AST_INDEX_NONE);
    const wal_ast_entry *e = entry(i);
    EXPECT_TRUE(e->w[1] & WAL_AST_W1_WDS);
    EXPECT_EQ(e->w[3], entry(nh1->ast_index)->w[3]) << "the next hop's hardware record";
    EXPECT_EQ(e->w[8] & WAL_AST_W8_PEER_ID_MASK, nh1->sw_peer_id);
    EXPECT_TRUE(wal_ast_wds_bit(pdev, i));
    EXPECT_TRUE(wal_ast_no_age_bit(pdev, i));
    const auto m = maps();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_FALSE(m[0].unmap);
    EXPECT_EQ(m[0].wds, 1u);
    EXPECT_EQ(m[0].index, i);
    EXPECT_EQ(m[0].peer_id, nh1->sw_peer_id);
    EXPECT_EQ(memcmp(m[0].mac, kSta, 6), 0);
}

/* The next hop's parameter 25 goes with 160 beside it on an access
 * point's add, 0 on its move, and the vdev type on any other vdev. */
TEST_F(WalAstWds, NextHopParameterCarriesTheAddOrMoveValueOrTheVdevType)
{
    const wal_peer_param_asked *calls = wal_peer_param_asked_get();
    ASSERT_EQ(wal_ast_add_wds_entry(pdev, kNh1, kSta, 0), 0u);
    EXPECT_EQ(calls->id, WAL_AST_PP_WDS_NEXT_HOP);
    EXPECT_EQ(calls->value, 1u);
    EXPECT_EQ(calls->extra, 160u);
    wal_ast_free_wds_entry(pdev, kSta);
    const uint16_t i = ageing_entry(kSta, nh1);
    ASSERT_NE(i, WAL_AST_INDEX_NONE);
    wal_ast_update_wds_entry(pdev, kNh2, kSta, 0);
    EXPECT_EQ(calls->id, WAL_AST_PP_WDS_NEXT_HOP);
    EXPECT_EQ(calls->extra, 0u) << "a move";

    ap->vdev_type = WAL_VDEV_TYPE_STA;
    ASSERT_EQ(wal_ast_add_wds_entry(pdev, kNh1, kSta2, 0), 0u);
    EXPECT_EQ(calls->id, WAL_AST_PP_WDS_NEXT_HOP);
    EXPECT_EQ(calls->extra, (uint32_t)WAL_VDEV_TYPE_STA);
    ap->vdev_type = WAL_VDEV_TYPE_AP;
}

TEST_F(WalAstWds, AddRefusesAnUnknownNextHopAndAPlainEntry)
{
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(wal_ast_add_wds_entry(pdev, kUnknown, kSta, 0), 1u);
    EXPECT_EQ(log_count(seq,
                        "WAL_DBGID_AST_ADD_WDS_ENTRY NO PEER Threadid 0x%x 0x%x 0x%x 0x%x peermac:0x%x 0x%x "
                        "0x%x pdev_id:%d"),
              1u);
    const uint32_t before = valid_count();
    const wal_ast_entry saved = *entry(nh2->ast_index);
    EXPECT_EQ(wal_ast_add_wds_entry(pdev, kNh1, kNh2, 0), 7u) << "a station address with a plain entry";
    EXPECT_EQ(valid_count(), before);
    EXPECT_EQ(memcmp((const void *)entry(nh2->ast_index), (const void *)&saved, sizeof(saved)), 0);
    EXPECT_TRUE(maps().empty());
}

TEST_F(WalAstWds, AddOverAMonitorDirectEntryKeepsItsMonitorBit)
{
    ap->bss_peer = nh2;
    q(nh2)->type_flags |= QPEER_T_TYPE1;
    ASSERT_EQ(wal_ast_add_monitor_direct_entry(ap, kSta), 0u);
    const uint16_t m = idx(kSta);
    ASSERT_NE(m, WAL_AST_INDEX_NONE);
    EXPECT_TRUE(entry(m)->w[10] & WAL_AST_W10_MON_DIRECT);
    EXPECT_FALSE(entry(m)->w[1] & WAL_AST_W1_WDS);
    ASSERT_EQ(wal_ast_add_wds_entry(pdev, kNh1, kSta, 0), 0u);
    const uint16_t w = idx(kSta);
    ASSERT_NE(w, WAL_AST_INDEX_NONE);
    EXPECT_TRUE(entry(w)->w[1] & WAL_AST_W1_WDS);
    EXPECT_TRUE(entry(w)->w[10] & WAL_AST_W10_MON_DIRECT);
    EXPECT_EQ(entry(w)->w[8] & WAL_AST_W8_PEER_ID_MASK, nh1->sw_peer_id);
    ap->bss_peer = nullptr;
}

/* ---- moves and ageing ------------------------------------------------------------------ */

TEST_F(WalAstWds, MoveCopiesTheNewNextHopAndTellsTheHostUnmapThenMap)
{
    const uint16_t i = ageing_entry(kSta, nh1);
    maps();
    wal_ast_update_wds_entry(pdev, kNh2, kSta, 0);
    const wal_ast_entry *e = entry(i);
    EXPECT_EQ(e->w[3], entry(nh2->ast_index)->w[3]);
    EXPECT_EQ(e->w[4] & 0xFFu, entry(nh2->ast_index)->w[4] & 0xFFu);
    EXPECT_EQ(e->w[8] & WAL_AST_W8_PEER_ID_MASK, nh2->sw_peer_id);
    EXPECT_TRUE(wal_ast_hit_bit(pdev, i));
    const auto m = maps();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_TRUE(m[0].unmap);
    EXPECT_EQ(m[0].peer_id, nh1->sw_peer_id);
    EXPECT_FALSE(m[1].unmap);
    EXPECT_EQ(m[1].peer_id, nh2->sw_peer_id);
    EXPECT_EQ(m[1].index, i);
    EXPECT_EQ(m[1].wds, 1u);

    /* Without the map version the old next hop's unmap is not sent. */
    wal_soc_get()->htt_peer_fmt_ver = 0;
    wal_ast_update_wds_entry(pdev, kNh1, kSta, 0);
    const auto m2 = maps();
    ASSERT_EQ(m2.size(), 1u);
    EXPECT_FALSE(m2[0].unmap);
}

TEST_F(WalAstWds, MovingAnEntryExcludedFromAgeingIsRefusedNotAsserted)
{
    /* A plain entry (the next hop's own) marked as excluded from ageing. */
    wal_ast_pdev_bmaps *b = wal_ast_pdev_bmaps_get(pdev);
    const uint16_t own = nh2->ast_index;
    b->no_age[own / 8] |= (uint8_t)(1u << (own % 8));
    const wal_ast_entry saved = *entry(own);
    wal_ast_update_wds_entry(pdev, kNh1, kNh2, 0);
    EXPECT_EQ(wal_ast_wds_stats_get()->move_refused, 1u);
    EXPECT_EQ(memcmp((const void *)entry(own), (const void *)&saved, sizeof(saved)), 0);
}

TEST_F(WalAstWds, AnEntryHitBetweenPassesSurvivesOneMorePassThenGoesWithItsUnmap)
{
    const uint16_t i = ageing_entry(kSta, nh1);
    maps();
    EXPECT_EQ(wal_ast_wds_settings_get()->wds_age_period_us, 200000000ull);
    /* Allocation sets the hit bit: the first pass only clears it. */
    wal_ast_wds_age(nullptr, (uint32_t)(uintptr_t)pdev);
    EXPECT_TRUE(wal_ast_entry_valid(pdev->ast, i));
    EXPECT_FALSE(wal_ast_hit_bit(pdev, i));
    /* A hit event in between keeps it one more pass. */
    post(WAL_AST_EVT_HIT, 0, kSta, i);
    EXPECT_EQ(wal_ast_event_ring_process(pdev), 0u);
    EXPECT_TRUE(wal_ast_hit_bit(pdev, i));
    wal_ast_wds_age(nullptr, (uint32_t)(uintptr_t)pdev);
    EXPECT_TRUE(wal_ast_entry_valid(pdev->ast, i));
    EXPECT_TRUE(maps().empty());
    wal_ast_wds_age(nullptr, (uint32_t)(uintptr_t)pdev);
    EXPECT_FALSE(wal_ast_entry_valid(pdev->ast, i));
    const auto m = maps();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_TRUE(m[0].unmap);
    EXPECT_EQ(m[0].wds, 1u);

    /* An entry excluded from ageing stays whatever its hit bit. */
    ASSERT_EQ(wal_ast_add_wds_entry(pdev, kNh1, kSta2, 0), 0u);
    for (int n = 0; n < 3; n++)
        wal_ast_wds_age(nullptr, (uint32_t)(uintptr_t)pdev);
    EXPECT_NE(idx(kSta2), WAL_AST_INDEX_NONE);
}

/* ---- the event ring --------------------------------------------------------------------- */

TEST_F(WalAstWds, RingTakesTenEventsPerCallAndSaysWhenMoreArePending)
{
    for (int n = 0; n < 12; n++)
        post(WAL_AST_EVT_HIT, 0, kSta, 0);
    EXPECT_EQ(wal_ast_event_ring_process(pdev), 2u);
    EXPECT_EQ(hwio_read(WAL_AST_REG_EVT_TAIL), 10u);
    EXPECT_EQ(wal_ast_event_ring_process(pdev), 0u);
    EXPECT_EQ(hwio_read(WAL_AST_REG_EVT_TAIL), 12u);
    EXPECT_EQ(wal_ast_event_ring_process(pdev), 0u);
}

TEST_F(WalAstWds, SourceAddressEventAddsAWdsEntryOnceAndIgnoresALeavingPeer)
{
    post(WAL_AST_EVT_SRC, nh1->sw_peer_id, kSta);
    EXPECT_EQ(wal_ast_event_ring_process(pdev), 0u);
    const uint16_t i = idx(kSta);
    ASSERT_NE(i, WAL_AST_INDEX_NONE);
    EXPECT_EQ(entry(i)->w[8] & WAL_AST_W8_PEER_ID_MASK, nh1->sw_peer_id);
    EXPECT_EQ(maps().size(), 1u);
    const uint32_t n = valid_count();
    post(WAL_AST_EVT_SRC, nh1->sw_peer_id, kSta);
    wal_ast_event_ring_process(pdev);
    EXPECT_EQ(valid_count(), n);
    EXPECT_TRUE(maps().empty());

    for (uint32_t flag : {QPEER_F_DELETE_IN_PROGRESS, QPEER_F_DELETE_CONFIRMED}) {
        SCOPED_TRACE(flag);
        q(nh2)->qpeer_flags = q(nh2)->qpeer_flags | flag;
        post(WAL_AST_EVT_SRC, nh2->sw_peer_id, kSta2);
        wal_ast_event_ring_process(pdev);
        EXPECT_EQ(idx(kSta2), WAL_AST_INDEX_NONE);
        q(nh2)->qpeer_flags = q(nh2)->qpeer_flags & ~flag;
    }
    /* Ids without a peer and kinds the ring does not carry. */
    post(WAL_AST_EVT_SRC, 0xFFFF, kSta2);
    post(WAL_AST_EVT_SRC, 60, kSta2);
    post(7, nh1->sw_peer_id, kSta2);
    wal_ast_event_ring_process(pdev);
    EXPECT_EQ(idx(kSta2), WAL_AST_INDEX_NONE);
    EXPECT_GE(wal_ast_wds_stats_get()->evt_ignored, 4u);
    EXPECT_EQ(wal_ast_wds_stats_get()->evt_bad_kind, 1u);
}

TEST_F(WalAstWds, HitSetsTheHitBitOnlyOfWdsEntries)
{
    const uint16_t w = ageing_entry(kSta, nh1);
    wal_ast_wds_age(nullptr, (uint32_t)(uintptr_t)pdev);
    ASSERT_FALSE(wal_ast_hit_bit(pdev, w));
    post(WAL_AST_EVT_HIT, 0, kSta, w);
    post(WAL_AST_EVT_HIT, 0, kNh1, nh1->ast_index);
    post(WAL_AST_EVT_HIT, 0, kNh1, 0xFFFF);
    wal_ast_event_ring_process(pdev);
    EXPECT_TRUE(wal_ast_hit_bit(pdev, w));
    EXPECT_FALSE(wal_ast_hit_bit(pdev, nh1->ast_index));
}

TEST_F(WalAstWds, MovedEventOverAPartnerEntryReAddsItAsThisPeersWdsEntry)
{
    /* A partner's type-44 add installs the address. */
    whal_get_soc_ctx()[0].hw_link_id = 0;
    whal_hw_link_map_init();
    uint8_t m[WAL_MLO_IPC_MSG_MAX] = {WAL_AST_ML_TYPE_ENTRY, 0x01, 2, 0};
    memcpy(m + 16, kSta, 6);
    wal_ast_ml_entry_rx(pdev, m, sizeof(m));
    const uint16_t p = idx(kSta);
    ASSERT_NE(p, WAL_AST_INDEX_NONE);
    ASSERT_TRUE(pdev->ast->entry_state[p] & WAL_AST_STATE_PARTNER);
    post(WAL_AST_EVT_SRC_MOVED, nh1->sw_peer_id, kSta);
    wal_ast_event_ring_process(pdev);
    const uint16_t w = idx(kSta);
    ASSERT_NE(w, WAL_AST_INDEX_NONE);
    EXPECT_FALSE(pdev->ast->entry_state[w] & WAL_AST_STATE_PARTNER);
    EXPECT_TRUE(entry(w)->w[1] & WAL_AST_W1_WDS);
    EXPECT_EQ(entry(w)->w[8] & WAL_AST_W8_PEER_ID_MASK, nh1->sw_peer_id);
    whal_hw_link_map_clear();
}

TEST_F(WalAstWds, AWriteIndexPastTheRingIsNotFollowed)
{
    hwio_write(WAL_AST_REG_EVT_HEAD, WAL_AST_EVT_SLOTS + 3);
    EXPECT_EQ(wal_ast_event_ring_process(pdev), 0u);
    EXPECT_EQ(hwio_read(WAL_AST_REG_EVT_TAIL), 0u);
    hwio_write(WAL_AST_REG_EVT_HEAD, 0);
}

/* ---- MEC entries ------------------------------------------------------------------------ */

TEST_F(WalAstWds, MecTimerStartsWithTheFirstEntryAgesEntriesAndStopsAtZero)
{
    const uint32_t seq = wlan_log_mem_written();
    /* MAC words in network order: bytes 0-1 high, 2-5 low. */
    const uint32_t hi = 0x0077, lo = 0x8899AA01;
    ASSERT_EQ(wal_ast_add_mec_entry(pdev, nh1, lo, hi), 0u);
    EXPECT_TRUE(wal_ast_mec_timer_running());
    EXPECT_EQ(wal_ast_wds_settings_get()->mec_age_period_ms, 5000u);
    EXPECT_EQ(log_count(seq, "MEC - ADD MEC ENTRY ast_index : %d mac : %x:%x:%x:%x:%x:%x "), 1u);
    const uint16_t i = wal_ast_find_mec(pdev, kSta);
    ASSERT_NE(i, WAL_AST_INDEX_NONE);
    EXPECT_EQ(pdev->ast->mec_count, 1u);
    EXPECT_EQ(wal_ast_find_mec(pdev, kSta2), WAL_AST_INDEX_NONE);

    /* New entries are active: the first expiry only clears that. */
    wal_ast_mec_timer_expiry(nullptr, 0);
    EXPECT_TRUE(wal_ast_entry_valid(pdev->ast, i));
    EXPECT_TRUE(wal_ast_mec_timer_running());
    /* A request by index marks it active again. */
    const wal_ast_mec_req r = {nh1, i, lo, hi, 0};
    EXPECT_EQ(wal_ast_mec_update(pdev, &r), 0u);
    wal_ast_mec_timer_expiry(nullptr, 0);
    EXPECT_TRUE(wal_ast_entry_valid(pdev->ast, i));
    wal_ast_mec_timer_expiry(nullptr, 0);
    EXPECT_FALSE(wal_ast_entry_valid(pdev->ast, i));
    EXPECT_EQ(pdev->ast->mec_count, 0u);
    EXPECT_FALSE(wal_ast_mec_timer_running());
    EXPECT_EQ(log_count(seq, "MEC - DELETE MEC ENTRY  ast_index : %d mac : 0x%x 0x%x  is_active : %d "), 1u);

    /* The next MEC entry starts it again. */
    const wal_ast_mec_req by_mac = {nh1, WAL_AST_INDEX_NONE, lo, hi, 1};
    EXPECT_EQ(wal_ast_mec_update(pdev, &by_mac), 0u);
    EXPECT_TRUE(wal_ast_mec_timer_running());
    EXPECT_EQ(wal_ast_wds_stats_get()->mec_timer_starts, 2u);
    wal_ast_del_peer_mec_entries(pdev, nh1);
    EXPECT_EQ(pdev->ast->mec_count, 0u);
    EXPECT_FALSE(wal_ast_mec_timer_running());
}

TEST_F(WalAstWds, MecLookupAndIndexRequestsRefuseWhatIsNotMec)
{
    const uint32_t hi = 0x0077, lo = 0x8899AA01;
    ASSERT_EQ(wal_ast_add_mec_entry(pdev, nh1, lo, hi), 0u);
    const uint16_t i = wal_ast_find_mec(pdev, kSta);
    ASSERT_NE(i, WAL_AST_INDEX_NONE);
    /* The entry leaves the MEC bitmap: the lookup no longer gives it. */
    pdev->ast->mec_bmap[i / 8] &= (uint8_t) ~(1u << (i % 8));
    EXPECT_EQ(wal_ast_find_mec(pdev, kSta), WAL_AST_INDEX_NONE);
    pdev->ast->mec_bmap[i / 8] |= (uint8_t)(1u << (i % 8));
    for (uint16_t bad : {(uint16_t)nh1->ast_index, (uint16_t)pdev->ast->num_ast_entries, (uint16_t)0xFFFE}) {
        SCOPED_TRACE(bad);
        const wal_ast_mec_req r = {nh1, bad, lo, hi, 0};
        EXPECT_EQ(wal_ast_mec_update(pdev, &r), 3u);
    }
    EXPECT_EQ(wal_ast_add_mec_entry(pdev, nullptr, lo, hi), 3u);
    wal_ast_del_peer_mec_entries(pdev, nh1);
}

/* ---- monitor-direct entries --------------------------------------------------------------- */

TEST_F(WalAstWds, MonitorDirectNeedsATypeOneBssPeerAndOnlyMarksAWdsEntry)
{
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(wal_ast_add_monitor_direct_entry(ap, kSta), 1u);
    EXPECT_EQ(log_count(seq,
                        "WAL_DBGID_AST_ADD_MONITOR_DIRECT_ENTRY offchip, no bss_peer 0x%x 0x%x 0x%x 0x%x "
                        "pdev_id:%d"),
              1u);
    ap->bss_peer = nh2;
    EXPECT_EQ(wal_ast_add_monitor_direct_entry(ap, kSta), 1u) << "a BSS peer that is not of type 1";
    q(nh2)->type_flags |= QPEER_T_TYPE1;

    ASSERT_EQ(wal_ast_add_wds_entry(pdev, kNh1, kSta, 0), 0u);
    const uint16_t w = idx(kSta);
    const wal_ast_entry before = *entry(w);
    EXPECT_EQ(wal_ast_add_monitor_direct_entry(ap, kSta), 0u);
    const wal_ast_entry *e = entry(w);
    EXPECT_EQ(e->w[10], before.w[10] | WAL_AST_W10_MON_DIRECT);
    for (uint32_t k = 0; k < WAL_AST_ENTRY_WORDS; k++) {
        if (k != 10) {
            EXPECT_EQ(e->w[k], before.w[k]) << "word " << k;
        }
    }
    EXPECT_EQ(wal_ast_add_monitor_direct_entry(ap, kNh1), 7u) << "a plain entry";

    /* Removing: an unknown MAC is 1; a WDS entry only loses its bit, 1. */
    EXPECT_EQ(wal_ast_del_monitor_direct_entry(ap, kUnknown), 1u);
    EXPECT_EQ(wal_ast_del_monitor_direct_entry(ap, kSta), 1u);
    EXPECT_EQ(entry(w)->w[10], before.w[10]);
    EXPECT_TRUE(wal_ast_entry_valid(pdev->ast, w));

    /* A monitor-direct entry of its own is removed, 0. */
    ASSERT_EQ(wal_ast_add_monitor_direct_entry(ap, kSta2), 0u);
    const uint16_t m = idx(kSta2);
    ASSERT_NE(m, WAL_AST_INDEX_NONE);
    EXPECT_EQ(wal_ast_del_monitor_direct_entry(ap, kSta2), 0u);
    EXPECT_FALSE(wal_ast_entry_valid(pdev->ast, m));
    ap->bss_peer = nullptr;
}

TEST_F(WalAstWds, RemovingAMonitorDirectEntryWithoutAPeerIsRefusedNotAsserted)
{
    ap->bss_peer = nh2;
    q(nh2)->type_flags |= QPEER_T_TYPE1;
    ASSERT_EQ(wal_ast_add_monitor_direct_entry(ap, kSta2), 0u);
    const uint16_t m = idx(kSta2);
    /* The entry's record no longer names an owner. */
    wal_sw_peer_key_owner_set(nh2->sw_peer_key, nullptr);
    EXPECT_EQ(wal_ast_del_monitor_direct_entry(ap, kSta2), 3u);
    EXPECT_EQ(wal_ast_wds_stats_get()->mon_no_peer, 1u);
    EXPECT_TRUE(wal_ast_entry_valid(pdev->ast, m));
    wal_sw_peer_key_owner_set(nh2->sw_peer_key, nh2);
    EXPECT_EQ(wal_ast_del_monitor_direct_entry(ap, kSta2), 0u);
    ap->bss_peer = nullptr;
}

/* ---- the table in the host's statistics ------------------------------------------------- */

/* The filler answers the host's HTT statistics request: its confirmations
 * (T2H 28) are what the fake HIF saw sent. */
class WalAstStats : public WalAstWds, protected htt_link::rig {
protected:
    wal_htt_stats_req req{};
    void SetUp() override
    {
        WalAstWds::SetUp();
        if (HasFatalFailure())
            return;
        start();
        connect();
        wal_htt_stats_reset_state();
    }
    void TearDown() override
    {
        wal_htt_stats_max_len_set(0);
        wal_htt_stats_reset_state();
        stop();
        WalAstWds::TearDown();
    }
    struct tlv {
        uint32_t hdr, peer, index, mac_lo, mac_hi, flags;
    };
    /* Fills a fresh request; each confirmation's word 3 and the TLVs of
     * all of them. */
    std::vector<uint32_t> fill(std::vector<tlv> &out, bool reset = false)
    {
        req = wal_htt_stats_req{};
        req.type = 41;
        req.reset = reset ? 1 : 0;
        wal_ast_stats_fill(pdev->ast, &req);
        std::vector<uint32_t> w3;
        for (const std::vector<uint8_t> &m : t2h()) {
            if (m.size() < 16 || htt_link::word(m, 0) != HTT_T2H_EXT_STATS_CONF)
                continue;
            w3.push_back(htt_link::word(m, 3));
            const uint32_t len = htt_link::word(m, 3) >> 16;
            EXPECT_EQ(len % WAL_AST_STATS_TLV_BYTES, 0u);
            for (uint32_t at = 16; at + WAL_AST_STATS_TLV_BYTES <= 16 + len && at + 24 <= m.size(); at += 28) {
                const uint32_t k = at / 4;
                out.push_back({htt_link::word(m, k),
                               htt_link::word(m, k + 1),
                               htt_link::word(m, k + 2),
                               htt_link::word(m, k + 3),
                               htt_link::word(m, k + 4),
                               htt_link::word(m, k + 5)});
            }
        }
        settle();
        return w3;
    }
};

TEST_F(WalAstStats, EveryValidEntryIsOneTlvWithItsPeerIndexMacAndFlags)
{
    ASSERT_EQ(wal_ast_add_wds_entry(pdev, kNh1, kSta, 0), 0u);
    const uint16_t w = idx(kSta);
    ASSERT_NE(w, WAL_AST_INDEX_NONE);
    std::vector<tlv> t;
    const auto w3 = fill(t);
    ASSERT_EQ(w3.size(), 1u);
    EXPECT_EQ(w3[0] & 0xFFFu, 41u | 0u << 8 | 1u << 11) << "complete and done";
    EXPECT_EQ(t.size(), valid_count());
    const uint32_t owner = (ap->pdev_id & 3u) | ap->vdev_id << 2;
    const tlv *wds = nullptr, *own = nullptr;
    for (const tlv &x : t) {
        EXPECT_EQ(x.hdr, 0x18084u);
        EXPECT_TRUE(wal_ast_entry_valid(pdev->ast, (uint16_t)x.index));
        if (x.index == w)
            wds = &x;
        if (x.index == nh1->ast_index)
            own = &x;
    }
    ASSERT_NE(wds, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(wds->peer, nh1->sw_peer_id);
    EXPECT_EQ(wds->mac_lo, 0x99887700u);
    EXPECT_EQ(wds->mac_hi, 0x01AAu);
    EXPECT_EQ(wds->flags, (0x7FFF03FFu & ~0x3FFu) | 1u << 10 | owner) << "WDS, owned by the next hop's vdev";
    EXPECT_EQ(own->peer, nh1->sw_peer_id);
    EXPECT_EQ(own->mac_lo, 0x33221100u);
    EXPECT_EQ(own->flags & (1u << 10 | 1u << 31), 0u);
    EXPECT_EQ(own->flags & 0x3FFu, owner);

    /* An entry whose record names no owner keeps bits 0-9 all ones. */
    wal_sw_peer_key_owner_set(nh2->sw_peer_key, nullptr);
    t.clear();
    fill(t);
    bool seen = false;
    for (const tlv &x : t)
        if (x.index == nh2->ast_index) {
            seen = true;
            EXPECT_EQ(x.flags & 0x3FFu, 0x3FFu);
        }
    EXPECT_TRUE(seen);
    wal_sw_peer_key_owner_set(nh2->sw_peer_key, nh2);
}

TEST_F(WalAstStats, AReplyTooLargeForOneConfirmationSpansSeveralAndAResetSendsNothing)
{
    ASSERT_EQ(wal_ast_add_wds_entry(pdev, kNh1, kSta, 0), 0u);
    const uint32_t n = valid_count();
    ASSERT_GE(n, 3u);
    /* Room for two TLVs behind the 44-byte prefix and header. */
    wal_htt_stats_max_len_set(WAL_HTT_STATS_HDR_LEN + 2 * WAL_AST_STATS_TLV_BYTES);
    std::vector<tlv> t;
    const auto w3 = fill(t);
    ASSERT_EQ(w3.size(), (n + 1) / 2);
    for (size_t i = 0; i + 1 < w3.size(); i++)
        EXPECT_EQ(w3[i] & 0xFFFu, 41u | 1u << 8) << "partial, more follows";
    EXPECT_EQ(w3.back() & 0xFFFu, 41u | 0u << 8 | 1u << 11) << "complete and done";
    ASSERT_EQ(t.size(), n);
    for (size_t i = 1; i < t.size(); i++)
        EXPECT_LT(t[i - 1].index, t[i].index) << "in table order";
    EXPECT_EQ(req.done, 1u);

    wal_htt_stats_max_len_set(0);
    t.clear();
    EXPECT_TRUE(fill(t, true).empty());
    EXPECT_TRUE(t.empty());
}

/* ---- multi-link partners ------------------------------------------------------------------ */

class WalAstMl : public WalAstWds {
protected:
    wal_ml_peer ml{};
    void SetUp() override
    {
        WalAstWds::SetUp();
        if (HasFatalFailure())
            return;
        whal_get_soc_ctx()[0].hw_link_id = 0;
        whal_hw_link_map_init();
    }
    void TearDown() override
    {
        whal_hw_link_map_clear();
        WalAstWds::TearDown();
    }
    /* nh1 as link 0 of a two-link peer whose link 1 (sw_peer_id 0x21) sits
     * on hardware link 3 of another chip. */
    void make_ml()
    {
        ml.id_word = 2u | 0x55u << WAL_ML_ID_ID_SHIFT;
        ml.links[0].link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | WAL_ML_LINK_MASTER;
        ml.links[0].peer_word = nh1->sw_peer_id;
        ml.links[1].link_word =
            WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | 3u << WAL_ML_LINK_HW_SHIFT | 2u << WAL_ML_LINK_CHIP_SHIFT;
        ml.links[1].peer_word = 0x21;
        ml.links[2].peer_word = 0xFFFF;
        ml.links[3].peer_word = 0xFFFF;
        q(nh1)->ml_peer = &ml;
        q(nh1)->qpeer_flags = q(nh1)->qpeer_flags | QPEER_F_ML_LINK;
    }
    std::vector<uint8_t> entry_msg(uint32_t op, const uint8_t *mac, uint32_t flags = WAL_AST_WDS_ALLOC_FLAGS)
    {
        std::vector<uint8_t> m(WAL_MLO_IPC_MSG_MAX, 0);
        m[0] = WAL_AST_ML_TYPE_ENTRY;
        m[1] = 0x01;
        m[2] = 3;
        m[4] = (uint8_t)op;
        m[8] = (uint8_t)flags;
        m[9] = (uint8_t)(flags >> 8);
        m[14] = 0x21;
        memcpy(m.data() + 16, mac, 6);
        m[22] = 0x34;
        m[24] = 9;
        m[25] = 2;
        return m;
    }
};

TEST_F(WalAstMl, PartnerAddInstallsAPartnerEntryOnTheDebugRecord)
{
    const auto m = entry_msg(WAL_AST_ML_OP_ADD, kSta);
    wal_ast_ml_entry_rx(nullptr, m.data(), (uint32_t)m.size());
    const uint16_t i = idx(kSta);
    ASSERT_NE(i, WAL_AST_INDEX_NONE);
    const wal_ast_entry *e = entry(i);
    const wal_ast_handle *h = pdev->ast;
    EXPECT_EQ(h->entry_state[i], WAL_AST_STATE_PARTNER);
    const uint64_t bus = platform_virt_to_phys((uint32_t)(uintptr_t)wal_peer_dbg_special_get());
    EXPECT_EQ(e->w[3], (uint32_t)bus);
    EXPECT_EQ(e->w[4] & 0xFFu, (uint32_t)(bus >> 32) & 0xFFu);
    EXPECT_EQ(e->w[8] & 0xFFFFu, 0x21u);
    EXPECT_EQ((e->w[8] >> 18) & 3u, 2u);
    EXPECT_EQ(e->w[6] & 0xFFu, 9u);
    EXPECT_TRUE(e->w[1] & WAL_AST_W1_WDS);
    EXPECT_TRUE(e->w[1] & WAL_AST_W1_ENABLED);
    EXPECT_EQ((e->w[1] >> 25) & 7u, 7u);
    EXPECT_GE(h->probe_len[i], 1u);

    /* Update rewrites the link fields; delete removes it. */
    auto u = entry_msg(WAL_AST_ML_OP_UPDATE, kSta);
    u[14] = 0x22;
    wal_ast_ml_entry_rx(nullptr, u.data(), (uint32_t)u.size());
    EXPECT_EQ(entry(i)->w[8] & 0xFFFFu, 0x22u);
    const auto d = entry_msg(WAL_AST_ML_OP_DEL, kSta);
    wal_ast_ml_entry_rx(nullptr, d.data(), (uint32_t)d.size());
    EXPECT_FALSE(wal_ast_entry_valid(h, i));
    EXPECT_EQ(h->entry_state[i] & WAL_AST_STATE_PARTNER, 0u);
}

TEST_F(WalAstMl, ANonPrimaryLinkAnnouncesTheStationsMldEntryAgainWhenThePartnersHadIt)
{
    ap->de.type_word |= WAL_VDEV_DE_T_ML;
    pdev->ml_link_present = 0x5;
    pdev->ml_link_id[0] = 1;
    pdev->ml_link_id[2] = 4;
    /* The station's MLD address as nh2's entry, announced. */
    ASSERT_EQ(wal_ast_add_wds_entry(pdev, kNh2, kSta, 0), 0u);
    const uint16_t i = idx(kSta);
    ASSERT_TRUE(pdev->ast->entry_state[i] & WAL_AST_STATE_ANNOUNCED);
    make_ml();
    ml.id_word |= 2u << WAL_ML_ID_PRIMARY_CHIP_SHIFT; /* the primary link sits on chip 2 */
    g_sent.clear();
    wal_ml_peer_mld_ast_reannounce(nh1, kSta);
    EXPECT_EQ((entry(i)->w[8] >> WAL_AST_W8_CHIP_SHIFT) & 3u, 2u) << "the entry takes the primary link's chip";
    ASSERT_EQ(g_sent.size(), 2u);
    for (const auto &m : g_sent) {
        SCOPED_TRACE(m.link);
        EXPECT_EQ(m.bytes[0], WAL_AST_ML_TYPE_ENTRY);
        EXPECT_EQ(le32(m.bytes.data() + 4), WAL_AST_ML_OP_UPDATE);
        EXPECT_EQ(le32(m.bytes.data() + 16), entry(i)->w[0]);
        EXPECT_EQ((m.bytes[25] & 3u), 2u);
    }
    /* Not announced, or no entry: nothing is sent. */
    g_sent.clear();
    pdev->ast->entry_state[i] &= (uint8_t)~WAL_AST_STATE_ANNOUNCED;
    wal_ml_peer_mld_ast_reannounce(nh1, kSta);
    wal_ml_peer_mld_ast_reannounce(nh1, kNh1);
    wal_ml_peer_mld_ast_reannounce(nullptr, kSta);
    EXPECT_TRUE(g_sent.empty());
    pdev->ast->entry_state[i] |= WAL_AST_STATE_ANNOUNCED;
    wal_ast_free_wds_entry(pdev, kSta);
    q(nh1)->ml_peer = nullptr;
    q(nh1)->qpeer_flags = q(nh1)->qpeer_flags & ~QPEER_F_ML_LINK;
    pdev->ml_link_present = 0;
    ap->de.type_word &= ~WAL_VDEV_DE_T_ML;
}

TEST_F(WalAstMl, PartnerMessagesLeaveOwnEntriesAlone)
{
    /* An add for an address held here without the announced bit, and an
     * update or delete of an entry that is not a partner entry. */
    ASSERT_EQ(wal_ast_add_wds_entry(pdev, kNh1, kSta, 0), 0u);
    const uint16_t i = idx(kSta);
    const wal_ast_entry saved = *entry(i);
    for (uint32_t op : {WAL_AST_ML_OP_ADD, WAL_AST_ML_OP_UPDATE, WAL_AST_ML_OP_DEL, 9u}) {
        SCOPED_TRACE(op);
        auto m = entry_msg(op, kSta);
        m[14] = 0x33;
        wal_ast_ml_entry_rx(nullptr, m.data(), (uint32_t)m.size());
        EXPECT_TRUE(wal_ast_entry_valid(pdev->ast, i));
        EXPECT_EQ(memcmp((const void *)entry(i), (const void *)&saved, sizeof(saved)), 0);
    }
}

TEST_F(WalAstMl, PartnerAddIntoAFullChainInstallsNothing)
{
    /* Fill every slot the address's probe can reach. */
    const wal_ast_handle *h = pdev->ast;
    const uint16_t home = wal_ast_hash(
        kSta[4] | kSta[5] << 8, kSta[0] | kSta[1] << 8 | kSta[2] << 16 | (uint32_t)kSta[3] << 24, 0, h->hash_mask, 0);
    std::vector<uint16_t> filled;
    uint8_t mac[6] = {0x00, 0x50, 0, 0, 0, 0};
    for (uint32_t n = 0; n < 200000 && filled.size() < 64; n++) {
        mac[2] = (uint8_t)(n >> 16);
        mac[3] = (uint8_t)(n >> 8);
        mac[4] = (uint8_t)n;
        const uint16_t hh = wal_ast_hash(
            mac[4] | mac[5] << 8, mac[0] | mac[1] << 8 | mac[2] << 16 | (uint32_t)mac[3] << 24, 0, h->hash_mask, 0);
        if (hh != home)
            continue;
        uint16_t i = WAL_AST_INDEX_NONE;
        if (wal_ast_alloc_entry(pdev, mac, nh1->sw_peer_key, &i, nh1->sw_peer_id, 0) != 0)
            break;
        filled.push_back(i);
    }
    ASSERT_GE(filled.size(), (size_t)h->search_depth);
    const uint32_t before = valid_count();
    const uint32_t sent = wal_ast_wds_stats_get()->ml_tx_sent;
    const auto m = entry_msg(WAL_AST_ML_OP_ADD, kSta);
    wal_ast_ml_entry_rx(nullptr, m.data(), (uint32_t)m.size());
    EXPECT_EQ(valid_count(), before);
    EXPECT_EQ(idx(kSta), WAL_AST_INDEX_NONE);
    EXPECT_EQ(wal_ast_wds_stats_get()->ml_tx_sent, sent) << "nothing is reported";
    for (uint16_t i : filled)
        wal_ast_free_entry(pdev->ast, i);
}

TEST_F(WalAstMl, MessagesWithoutADestinationOrToALinkAboveFiveAreDroppedAndCounted)
{
    for (uint8_t bmap : {(uint8_t)0x00, (uint8_t)0x40, (uint8_t)0x80, (uint8_t)0x02}) {
        SCOPED_TRACE(bmap);
        const uint32_t before = wal_ast_wds_stats_get()->ml_rx_bad_dest;
        auto m = entry_msg(WAL_AST_ML_OP_ADD, kSta);
        m[1] = bmap;
        wal_ast_ml_entry_rx(nullptr, m.data(), (uint32_t)m.size());
        m[0] = WAL_AST_ML_TYPE_EVENT;
        wal_ast_ml_event_rx(nullptr, m.data(), (uint32_t)m.size());
        m[0] = WAL_AST_ML_TYPE_MEC;
        wal_ast_mec_ipc_rx(nullptr, m.data(), (uint32_t)m.size());
        EXPECT_EQ(wal_ast_wds_stats_get()->ml_rx_bad_dest, before + 3);
        EXPECT_EQ(idx(kSta), WAL_AST_INDEX_NONE);
    }
    /* Short messages are counted too. */
    const auto m = entry_msg(WAL_AST_ML_OP_ADD, kSta);
    wal_ast_ml_entry_rx(nullptr, m.data(), 27);
    wal_ast_ml_event_rx(nullptr, m.data(), 23);
    wal_ast_mec_ipc_rx(nullptr, m.data(), 3);
    EXPECT_EQ(wal_ast_wds_stats_get()->ml_rx_short, 3u);
}

TEST_F(WalAstMl, ForwardedEventsAreHandledAndNotForwardedAgain)
{
    make_ml();
    /* From the ring: handled and forwarded to link 1 (hardware link 3). */
    post(WAL_AST_EVT_SRC, nh1->sw_peer_id, kSta);
    wal_ast_event_ring_process(pdev);
    EXPECT_NE(idx(kSta), WAL_AST_INDEX_NONE);
    ASSERT_EQ(g_sent.size(), 1u);
    const auto &f = g_sent[0];
    EXPECT_EQ(f.kind, 1u);
    EXPECT_EQ(f.link, 3u);
    EXPECT_EQ(f.bytes[0], WAL_AST_ML_TYPE_EVENT);
    EXPECT_EQ(f.bytes[1], 1u << 3);
    EXPECT_EQ(le32(f.bytes.data() + 4), 0u);
    EXPECT_EQ(le32(f.bytes.data() + 8), 0x21u << 16 | 0x55u);
    EXPECT_EQ(le32(f.bytes.data() + 12), 0x00778899u);
    EXPECT_EQ(le32(f.bytes.data() + 16), 0xAA01u);
    EXPECT_EQ(le32(f.bytes.data() + 20), nh1->sw_peer_id);

    /* From a partner: kinds 0 and 1 are handled here and not sent on. */
    g_sent.clear();
    for (uint32_t kind : {WAL_AST_EVT_SRC, WAL_AST_EVT_SRC_MOVED}) {
        SCOPED_TRACE(kind);
        std::vector<uint8_t> m(WAL_MLO_IPC_MSG_MAX, 0);
        m[0] = WAL_AST_ML_TYPE_EVENT;
        m[1] = 0x01;
        m[4] = (uint8_t)kind;
        m[10] = (uint8_t)nh1->sw_peer_id;
        m[11] = (uint8_t)(nh1->sw_peer_id >> 8);
        const uint32_t w2 = 0x00778899u, w3 = 0xAA02u;
        memcpy(m.data() + 12, &w2, 4);
        memcpy(m.data() + 16, &w3, 4);
        wal_ast_ml_event_rx(nullptr, m.data(), (uint32_t)m.size());
    }
    EXPECT_NE(idx(kSta2), WAL_AST_INDEX_NONE);
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(WalAstMl, AgedReportForAnUnknownAddressIsIgnored)
{
    make_ml();
    std::vector<uint8_t> m(WAL_MLO_IPC_MSG_MAX, 0);
    m[0] = WAL_AST_ML_TYPE_EVENT;
    m[1] = 0x01;
    m[4] = WAL_AST_EVT_AGED;
    m[10] = (uint8_t)nh1->sw_peer_id;
    m[12] = kUnknown[2];
    m[13] = kUnknown[3];
    m[14] = kUnknown[4];
    m[15] = kUnknown[5];
    m[16] = kUnknown[0];
    m[17] = kUnknown[1];
    m[20] = 0x21;
    const uint32_t before = valid_count();
    wal_ast_ml_event_rx(nullptr, m.data(), (uint32_t)m.size());
    EXPECT_EQ(valid_count(), before);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(wal_ast_wds_stats_get()->evt_ignored, 1u);
}

TEST_F(WalAstMl, AgeingOnTheMasterLinkWaitsForEveryLinkThenTellsTheOthers)
{
    make_ml();
    const uint16_t i = ageing_entry(kSta, nh1);
    g_sent.clear();
    wal_ast_wds_age(nullptr, (uint32_t)(uintptr_t)pdev);
    wal_ast_wds_age(nullptr, (uint32_t)(uintptr_t)pdev);
    /* This link marked itself; link 1 has not reported. */
    EXPECT_TRUE(wal_ast_entry_valid(pdev->ast, i));
    EXPECT_EQ(pdev->ast->entry_state[i] & WAL_AST_STATE_LINKS_MASK, 1u);
    EXPECT_TRUE(g_sent.empty());
    /* Link 1 reports: the entry goes and link 1 is told to remove it. */
    std::vector<uint8_t> m(WAL_MLO_IPC_MSG_MAX, 0);
    m[0] = WAL_AST_ML_TYPE_EVENT;
    m[1] = 0x01;
    m[4] = WAL_AST_EVT_AGED;
    m[10] = (uint8_t)nh1->sw_peer_id;
    m[11] = (uint8_t)(nh1->sw_peer_id >> 8);
    m[12] = kSta[2];
    m[13] = kSta[3];
    m[14] = kSta[4];
    m[15] = kSta[5];
    m[16] = kSta[0];
    m[17] = kSta[1];
    m[20] = 0x21;
    wal_ast_ml_event_rx(nullptr, m.data(), (uint32_t)m.size());
    EXPECT_FALSE(wal_ast_entry_valid(pdev->ast, i));
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(le32(g_sent[0].bytes.data() + 4), WAL_AST_EVT_DEL);
    EXPECT_EQ(g_sent[0].link, 3u);
    EXPECT_EQ(le32(g_sent[0].bytes.data() + 8), 0x21u << 16);
}

TEST_F(WalAstMl, WdsAddOnAMultiLinkVdevIsAnnouncedAndItsDeleteToo)
{
    ap->de.type_word |= WAL_VDEV_DE_T_ML;
    pdev->ml_link_present = 0x5;
    pdev->ml_link_id[0] = 1;
    pdev->ml_link_id[2] = 4;
    ap->ml_partner_cnt = 1;
    ap->ml_partner_link[0] = 4;
    ap->ml_partner_vdev[0] = 12;
    ASSERT_EQ(wal_ast_add_wds_entry(pdev, kNh1, kSta, 0), 0u);
    const uint16_t i = idx(kSta);
    EXPECT_TRUE(pdev->ast->entry_state[i] & WAL_AST_STATE_ANNOUNCED);
    ASSERT_EQ(g_sent.size(), 2u);
    for (const auto &s : g_sent) {
        SCOPED_TRACE(s.link);
        EXPECT_EQ(s.kind, 1u);
        EXPECT_EQ(s.bytes[0], WAL_AST_ML_TYPE_ENTRY);
        EXPECT_EQ(s.bytes[1], 1u << s.link);
        EXPECT_EQ(le32(s.bytes.data() + 4), WAL_AST_ML_OP_ADD);
        EXPECT_EQ(le32(s.bytes.data() + 8) & 0xFFu, WAL_AST_WDS_ALLOC_FLAGS);
        EXPECT_EQ(le32(s.bytes.data() + 12) >> 16, nh1->sw_peer_id);
        EXPECT_EQ(le32(s.bytes.data() + 16), entry(i)->w[0]);
        EXPECT_EQ(le32(s.bytes.data() + 20), (entry(i)->w[1] & 0xFFFFu) | (uint32_t)i << 16);
        EXPECT_EQ(s.bytes[24], s.link == 4 ? 12u : (entry(i)->w[6] & 0xFFu));
    }
    EXPECT_EQ(g_sent[0].link, 1u);
    EXPECT_EQ(g_sent[1].link, 4u);
    g_sent.clear();
    wal_ast_free_wds_entry(pdev, kSta);
    EXPECT_EQ(idx(kSta), WAL_AST_INDEX_NONE);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(le32(g_sent[0].bytes.data() + 4), WAL_AST_ML_OP_DEL);
    EXPECT_FALSE(pdev->ast->entry_state[i] & WAL_AST_STATE_ANNOUNCED);
    /* With the pdev's suppression bit nothing is announced. */
    g_sent.clear();
    pdev->ml_opt_byte |= WAL_AST_ML_OPT_NO_ANNOUNCE;
    ASSERT_EQ(wal_ast_add_wds_entry(pdev, kNh1, kSta, 0), 0u);
    EXPECT_TRUE(g_sent.empty());
    pdev->ml_opt_byte = 0;
    pdev->ml_link_present = 0;
    ap->ml_partner_cnt = 0;
    ap->de.type_word &= ~WAL_VDEV_DE_T_ML;
}

TEST_F(WalAstMl, MecRequestsByIndexGoToTheOtherLinksAsTypeSixtyTwo)
{
    make_ml();
    const uint32_t hi = 0x0077, lo = 0x8899AA01;
    const wal_ast_mec_req add = {nh1, WAL_AST_INDEX_NONE, lo, hi, 0};
    ASSERT_EQ(wal_ast_mec_update(pdev, &add), 0u);
    ASSERT_EQ(g_sent.size(), 1u);
    const sent_msg s = g_sent[0];
    EXPECT_EQ(s.kind, 3u);
    EXPECT_EQ(s.link, 3u);
    EXPECT_EQ(s.bytes[0], WAL_AST_ML_TYPE_MEC);
    EXPECT_EQ(le32(s.bytes.data() + 8), 0x21u << 16 | 0x55u);
    EXPECT_EQ(le32(s.bytes.data() + 12), lo);
    EXPECT_EQ(le32(s.bytes.data() + 16), 0xFFFF0000u | hi);
    EXPECT_EQ(le32(s.bytes.data() + 20), nh1->sw_peer_id);
    /* A request by MAC, as a partner's arrives, is not sent on. */
    g_sent.clear();
    const uint16_t i = wal_ast_find_mec(pdev, kSta);
    ASSERT_NE(i, WAL_AST_INDEX_NONE);
    pdev->vdev_table[0] = ap;
    ap->bss_peer = nh2;
    std::vector<uint8_t> m(s.bytes);
    m[1] = 0x01;
    m[13] = 0xBB;
    wal_ast_mec_ipc_rx(nullptr, m.data(), (uint32_t)m.size());
    EXPECT_TRUE(g_sent.empty());
    uint8_t other[6];
    memcpy(other, kSta, 6);
    other[4] = 0xBB;
    EXPECT_NE(wal_ast_find_mec(pdev, other), WAL_AST_INDEX_NONE);
    ap->bss_peer = nullptr;
    pdev->vdev_table[0] = nullptr;
    wal_ast_del_peer_mec_entries(pdev, nh1);
    wal_ast_del_peer_mec_entries(pdev, nh2);
}

/* ---- single-purpose peer operations ------------------------------------------------------ */

TEST_F(WalAstMl, APeersOwnEntryIsAnnouncedOnlyOnAMultiLinkAccessPoint)
{
    pdev->ml_link_present = 0x5;
    pdev->ml_link_id[0] = 1;
    pdev->ml_link_id[2] = 4;
    const uint16_t i = nh1->ast_index;
    ASSERT_TRUE(wal_ast_entry_valid(pdev->ast, i));
    const uint32_t base_type = q(nh1)->type_flags;
    const struct row {
        const char *name;
        bool ml_vdev;
        uint32_t vdev_type;
        uint32_t type_bits;
        uint32_t flag;
        bool announced;
        uint32_t flags; /* of the messages, w8 bit 20's echo aside */
    } rows[] = {
        {"a station's entry", true, WAL_VDEV_TYPE_AP, 0, 0, true, 0x20},
        {"with the flag", true, WAL_VDEV_TYPE_AP, 0, 1, true, 0x1020},
        {"a vdev without partner links", false, WAL_VDEV_TYPE_AP, 0, 0, false, 0},
        {"a station vdev", true, WAL_VDEV_TYPE_STA, 0, 0, false, 0},
        {"a type-1 peer", true, WAL_VDEV_TYPE_AP, QPEER_T_TYPE1, 0, false, 0},
        {"the vdev's own peer", true, WAL_VDEV_TYPE_AP, QPEER_T_SELF, 0, false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        g_sent.clear();
        pdev->ast->entry_state[i] &= (uint8_t)~WAL_AST_STATE_ANNOUNCED;
        if (r.ml_vdev)
            ap->de.type_word |= WAL_VDEV_DE_T_ML;
        else
            ap->de.type_word &= ~WAL_VDEV_DE_T_ML;
        ap->vdev_type = r.vdev_type;
        q(nh1)->type_flags = (base_type & ~(QPEER_T_TYPE1 | QPEER_T_SELF)) | r.type_bits;
        wal_peer_ast_announce(nh1, r.flag);
        EXPECT_EQ((pdev->ast->entry_state[i] & WAL_AST_STATE_ANNOUNCED) != 0, r.announced);
        ASSERT_EQ(g_sent.size(), r.announced ? 2u : 0u);
        for (const auto &m : g_sent) {
            EXPECT_EQ(m.bytes[0], WAL_AST_ML_TYPE_ENTRY);
            EXPECT_EQ(le32(m.bytes.data() + 4), WAL_AST_ML_OP_ADD);
            EXPECT_EQ(le32(m.bytes.data() + 8) & ~(1u << 10), r.flags);
            EXPECT_EQ(le32(m.bytes.data() + 16), entry(i)->w[0]);
        }
        EXPECT_EQ(g_sent.size() == 2 ? (std::vector<uint32_t>{g_sent[0].link, g_sent[1].link})
                                     : std::vector<uint32_t>{},
                  r.announced ? (std::vector<uint32_t>{1, 4}) : std::vector<uint32_t>{});
    }
    /* A peer without an entry announces nothing. */
    g_sent.clear();
    ap->vdev_type = WAL_VDEV_TYPE_AP;
    q(nh1)->type_flags = base_type;
    const uint16_t saved = nh1->ast_index;
    nh1->ast_index = WAL_AST_INDEX_NONE;
    wal_peer_ast_announce(nh1, 0);
    EXPECT_TRUE(g_sent.empty());
    nh1->ast_index = saved;
    pdev->ast->entry_state[i] &= (uint8_t)~WAL_AST_STATE_ANNOUNCED;
    ap->de.type_word &= ~WAL_VDEV_DE_T_ML;
    pdev->ml_link_present = 0;
}

TEST_F(WalAstWds, APeerKeyEntryTakesTheMacOfARangingEntryButNotOfAPeers)
{
    const struct row {
        const char *name;
        uint32_t before_flags; /* of an entry nh1 holds first; ~0: none */
        uint32_t status;
        bool nh2_holds;
    } rows[] = {
        {"no entry", ~0u, WAL_AST_OK, true},
        {"a ranging entry", WAL_AST_FLAG_RANGING, WAL_AST_OK, true},
        {"a peer's entry", 0, WAL_AST_EEXIST, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        uint16_t first = WAL_AST_INDEX_NONE;
        if (r.before_flags != ~0u)
            ASSERT_EQ(wal_ast_alloc_entry(pdev, kSta, nh1->sw_peer_key, &first, nh1->sw_peer_id, r.before_flags), 0u);
        const uint32_t before = valid_count();
        uint16_t got = WAL_AST_INDEX_NONE;
        EXPECT_EQ(wal_ast_rtt_peer_key_add(pdev, kSta, nh2->sw_peer_key, &got, nh2->sw_peer_id, 0), r.status);
        const uint16_t now = idx(kSta);
        ASSERT_NE(now, WAL_AST_INDEX_NONE);
        EXPECT_EQ(wal_ast_entry_peer_key(now), r.nh2_holds ? nh2->sw_peer_key : nh1->sw_peer_key);
        EXPECT_EQ(entry(now)->w[11] & WAL_AST_W11_FLAG13, 0u) << "no ranging entry is left";
        EXPECT_EQ(valid_count(), r.before_flags == ~0u && r.status == WAL_AST_OK ? before + 1 : before);
        if (r.status == WAL_AST_OK)
            EXPECT_EQ(got, now);
        ASSERT_EQ(wal_ast_free_entry(pdev->ast, now), 0u);
    }
    uint16_t got = 0;
    EXPECT_EQ(wal_ast_rtt_peer_key_add(nullptr, kSta, nh2->sw_peer_key, &got, nh2->sw_peer_id, 0), WAL_AST_EINVAL);
    EXPECT_EQ(wal_ast_rtt_peer_key_add(pdev, kSta, nh2->sw_peer_key, nullptr, nh2->sw_peer_id, 0), WAL_AST_EINVAL);
}

TEST_F(WalAstWds, TheTidQueueFlagFollowsOnAndOffInTheReceiveFlagsAndTheEntry)
{
    const uint16_t i = nh1->ast_index;
    ASSERT_TRUE(wal_ast_entry_valid(pdev->ast, i));
    nh1->rx_flags = 0x5u; /* other bits stay */
    for (uint32_t on : {1u, 0u, 7u, 0u}) {
        SCOPED_TRACE(on);
        wal_peer_set_tidq_flag(nh1, on);
        EXPECT_EQ(nh1->rx_flags, on ? 0x5u | WAL_PEER_RX_F_TIDQ : 0x5u);
        EXPECT_EQ((entry(i)->w[8] & WAL_AST_W8_TIDQ) != 0, on != 0);
        EXPECT_EQ((entry(nh2->ast_index)->w[8] & WAL_AST_W8_TIDQ), 0u) << "another peer's entry keeps its flag";
    }
    wal_peer_set_tidq_flag(nullptr, 1);
}

}  // namespace
