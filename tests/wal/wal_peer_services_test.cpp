/*
 * Peer services on peers that creation made: reading parameters back, the
 * last-activity stamps, the filter records, the HE A-Control handling and
 * its event, the drained-queue events, the received migration action
 * frame, the link update of a departing multi-link link, the single-peer
 * statistics request and the host drop thresholds of 0x6018 on a TID with
 * its TQM queue.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "host/wmi_host_peer_cmds.h"
#include "hostif/htt/wal_htt_stats.h"
#include "hostif/htt/wal_htt_stats_testing.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "hw/hw_tqm.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "sched/sched_algo.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/conn_pause_fixture.h"
#include "tests/support/htt_link.h"
#include "tests/support/mlo_ipc_far_end.h"
#include "tests/support/sched_algo_peer_sync_double.h"
#include "tests/support/wal_ml_link_removed_call_double.h"
#include "tests/support/wal_peer_param_call_double.h"
#include "tests/support/wal_tqm_flow_query_call_double.h"
#include "tests/support/wal_tx_peer_calls_double.h"
#include "wal/blockack.h"
#include "wal/wal_ba.h"
#include "wal/wal_coex.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_dev.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_peer_services.h"
#include "wal/wal_rate.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_testing.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_vdev_ctrl.h"
#include "whal/whal_dev.h"
#include "whal/whal_xmit_control.h"

namespace {

using namespace conn_pause_test;

// The address of the second peer that the activity test creates on the AP vdev, so that the vdev
// form of the lookup has more than one stamp to choose from.
const uint8_t kOtherMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};

std::vector<uint32_t> g_seen;
void on_evt(wal_peer *, wal_peer_event *e) { g_seen.push_back((uint32_t)e->event); }

// Adds to ConnPause the peer's queue-cache entry and raw access to its data block. Tests alter the
// live entry directly, so a test that changes flags, pointers or counts which teardown or a later
// step relies on puts them back itself.
class PeerServices : public ConnPause {
protected:
    qcache_peer *q = nullptr;
    void SetUp() override
    {
        ConnPause::SetUp();
        // A fatal ASSERT in the base SetUp only returns from that function, so the failure has to
        // be tested here; without this the lines below would use a peer that may not exist.
        if (HasFatalFailure())
            return;
        q = qp(peer);
        ASSERT_NE(q, nullptr);
        ASSERT_NE(q->data, nullptr);
        g_seen.clear();
    }
    void reg(uint32_t mask)
    {
        // st starts at 1, so the check also fails if the lambda never ran. The ASSERT leaves only
        // this helper, not the calling test. A registration may post messages of its own, which is
        // why callers empty the BE queue before they provoke an event.
        uint32_t st = 1;
        on_thread(kBe, [&] { st = wal_peer_register_event(peer, nullptr, on_evt, mask); });
        ASSERT_EQ(st, 0u);
    }
    /* The event bits of the message-4 deliveries posted to "WLAN BE". */
    std::vector<uint32_t> delivered()
    {
        // Each matching message adds two entries: payload word 0, the event bit, and word 2, the
        // event's value; word 1 is skipped. A drained TID 3 that raises events 4 and 8 therefore
        // reads {4, 3, 8, 3}. Taking the messages removes them from the queue, so a second call
        // sees only newer ones, and the registered callback does not run for them.
        std::vector<uint32_t> out;
        for (const msg &m : threads.take(kBe)) {
            if (m.id != WAL_PEER_EVT_MSG_ID || m.payload.size() < 12)
                continue;
            uint32_t w[3];
            memcpy(w, m.payload.data(), 12);
            out.push_back(w[0]);
            out.push_back(w[2]);
        }
        return out;
    }
    uint32_t rd(uint32_t off, uint32_t n)
    {
        // v starts at zero, so a read of fewer than four bytes comes back zero-extended on a
        // little-endian machine. n must not exceed 4, the size of v, and off counts from the start
        // of the data block. The copy also makes unaligned offsets usable.
        uint32_t v = 0;
        memcpy(&v, q->data + off, n);
        return v;
    }
    // Stores only the n low bytes of v (little-endian), so a two-byte write leaves the
    // neighbouring halfword alone.
    void wr(uint32_t off, uint32_t v, uint32_t n) { memcpy(q->data + off, &v, n); }
};

/* ---- parameters ---------------------------------------------------------------------------- */

TEST_F(PeerServices, ParameterReadsFollowTheStatusRules)
{
    // The pattern tells a written zero from an output that was left alone, which is the difference
    // between the status rules checked here.
    uint32_t out = 0x5A5A;
    EXPECT_EQ(wal_peer_get_param(nullptr, 3, &out), 3u);
    EXPECT_EQ(out, 0u);
    // These ids report status 0 and still do not touch the output, so a caller that relies on the
    // status alone would read whatever its variable held before.
    for (uint32_t id : {126u, 200u, 0xFFFFFFFFu, 5u, 8u, 45u, 59u, 64u, 88u, 124u}) {
        out = 0x5A5A;
        EXPECT_EQ(wal_peer_get_param(peer, id, &out), 0u) << id;
        EXPECT_EQ(out, 0x5A5Au) << id;
    }
    void *key = peer->sw_peer_key;
    // Parameter 54 needs the key record: status 1 without it, 0 with it. The pointer goes back at
    // once because the rest of the test and the teardown use the same peer.
    peer->sw_peer_key = nullptr;
    EXPECT_EQ(wal_peer_get_param(peer, 54, &out), 1u);
    peer->sw_peer_key = key;
    EXPECT_EQ(wal_peer_get_param(peer, 54, &out), 0u);
    void *stats = q->stats;
    // Without a statistics block the two rate parameters answer 3 and zero the output, the same
    // result as for a null peer. That differs from the option bit tested further on, where the
    // output is zero but the status stays 0.
    q->stats = nullptr;
    for (uint32_t id : {15u, 46u}) {
        out = 0x5A5A;
        EXPECT_EQ(wal_peer_get_param(peer, id, &out), 3u) << id;
        EXPECT_EQ(out, 0u) << id;
    }
    q->stats = stats;
    /* What the setter stores reads back: a type bit, a location bit, a
     * feature field, a data-block halfword and a handle word. */
    const struct {
        // want differs from value where the store narrows it: 0x77 is given 0x1A5 and reads 0xA5,
        // the low eight bits, and 0x4C is given 9 and reads 1. The rows run in order on one peer,
        // so the second 0x03 row shows that a bit set by the first can be cleared again.
        uint32_t id, value, want;
    } cases[] = {{0x03, 1, 1},
                 {0x22, 1, 1},
                 {0x77, 0x1A5, 0xA5},
                 {0x06, 0x1234, 0x1234},
                 {0x0D, 77, 77},
                 {0x03, 0, 0},
                 {0x4C, 9, 1}};
    for (const auto &c : cases) {
        on_thread(kBe, [&] { wal_peer_set_param_active(peer, c.id, c.value); });
        out = 0x5A5A;
        EXPECT_EQ(wal_peer_get_param(peer, c.id, &out), 0u) << c.id;
        EXPECT_EQ(out, c.want) << c.id;
    }
}

TEST_F(PeerServices, RateWordsComeFromTheStatisticsBlockUnlessBitTwentyEight)
{
    ASSERT_NE(q->stats, nullptr);
    auto *s = (uint32_t *)q->stats;
    // The two words belong to the live statistics block, so they are kept here and written back at
    // the end.
    const uint32_t w0 = s[0], w144 = s[WAL_PEER_STATS_RATE_WORD1];
    s[0] = 0x1111;
    s[WAL_PEER_STATS_RATE_WORD1] = 0x2222;
    EXPECT_EQ(wal_peer_rate_word_get_0(peer), 0x1111u);
    EXPECT_EQ(wal_peer_rate_word_get_1(peer), 0x2222u);
    uint32_t out = 0;
    EXPECT_EQ(wal_peer_get_param(peer, 46, &out), 0u);
    EXPECT_EQ(out, 0x2222u);
    // The block still holds 0x1111 and 0x2222 at this point; the zeros that follow come from the
    // option bit alone. The parameter read keeps status 0, so the caller cannot tell this from a
    // rate word that really is zero.
    q->rate_opt |= QPEER_RATE_OPT_NO_STATS;
    EXPECT_EQ(wal_peer_rate_word_get_0(peer), 0u);
    EXPECT_EQ(wal_peer_get_param(peer, 15, &out), 0u);
    EXPECT_EQ(out, 0u);
    q->rate_opt &= ~QPEER_RATE_OPT_NO_STATS;
    EXPECT_EQ(wal_peer_rate_word_get(nullptr, 0), 0u);
    s[0] = w0;
    s[WAL_PEER_STATS_RATE_WORD1] = w144;
}

/* ---- stamps and filters ------------------------------------------------------------------------ */

TEST_F(PeerServices, ActivityStampsByKindAndOverTheVdev)
{
    /* The station vdev has no peers. */
    EXPECT_EQ(wal_peer_last_activity_tsf64(nullptr, sta, 0, 0), 0u);
    EXPECT_EQ(wal_peer_last_activity_tsf32(nullptr, sta, 0, 2), 0u);
    EXPECT_EQ(wal_peer_last_activity_ac_tsf64(nullptr, sta, 0, 0, 0xF), 0u);
    EXPECT_EQ(wal_peer_last_activity_other_tsf64(nullptr, sta, 0, 0), 0u);
    const uint64_t now = wal_pdev_get_global_tsf64(pdev);
    // Offset of the activity stamps within the peer's data block; the WAL_PEER_ACT offsets are
    // added to it. set64 writes the stamps directly, with no frame involved, so the test controls
    // their order exactly.
    const uint32_t base = 0x900;
    auto set64 = [&](uint32_t off, uint64_t v) { memcpy(q->data + base + off, &v, 8); };
    set64(WAL_PEER_ACT_TSF64_OFF, now - 100);
    set64(WAL_PEER_ACT_TSF64_OFF + 8, now - 300);
    // Kind 0 reads the first stamp, kind 1 the second, kind 2 the later of both, and kind 3 has no
    // stamp here. With now - 100 and now - 300 stored, kind 2 must give now - 100.
    EXPECT_EQ(wal_peer_last_activity_tsf64(peer, nullptr, 0, 0), now - 100);
    EXPECT_EQ(wal_peer_last_activity_tsf64(peer, nullptr, 0, 1), now - 300);
    EXPECT_EQ(wal_peer_last_activity_tsf64(peer, nullptr, 0, 2), now - 100);
    EXPECT_EQ(wal_peer_last_activity_tsf64(peer, nullptr, 0, 3), 0u);
    /* A tie goes to the second stamp. */
    set64(WAL_PEER_ACT_TSF64_OFF + 8, now - 100);
    set64(WAL_PEER_ACT_TSF64_OFF, now - 100);
    EXPECT_EQ(wal_peer_last_activity_tsf64(peer, nullptr, 0, 2), now - 100);
    /* The vdev form: the most recent over the vdev's peers. */
    wal_peer *other = create(ap, kOtherMac);
    ASSERT_NE(other, nullptr);
    qcache_peer *o = qp(other);
    // The new peer's now - 20 is later than the now - 100 of the first one, so the vdev form
    // returns it. Had the lookup stopped at the first peer of the list or taken the oldest, the
    // value would differ.
    uint64_t v = now - 20;
    memcpy(o->data + base + WAL_PEER_ACT_TSF64_OFF, &v, 8);
    EXPECT_EQ(wal_peer_last_activity_tsf64(nullptr, ap, 0, 0), now - 20);
    /* The other-kind stamp: 0 for kind 1 and kinds above 3. */
    set64(WAL_PEER_ACT_OTHER_OFF, now - 7);
    EXPECT_EQ(wal_peer_last_activity_other_tsf64(peer, nullptr, 0, 0), now - 7);
    EXPECT_EQ(wal_peer_last_activity_other_tsf64(peer, nullptr, 0, 3), now - 7);
    EXPECT_EQ(wal_peer_last_activity_other_tsf64(peer, nullptr, 0, 1), 0u);
    EXPECT_EQ(wal_peer_last_activity_other_tsf64(peer, nullptr, 0, 4), 0u);
    /* Per class: class 2 of kind 1 is the most recent of the mask. */
    for (uint32_t j = 0; j < 2 * WAL_PEER_ACT_ACS; j++)
        set64(WAL_PEER_ACT_AC_OFF + 8 * j, now - 1000);
    // The per-class stamps are laid out by kind, four classes to each, so class c of kind k sits
    // at 4 * k + c. This writes class 1 of kind 0 at entry 1, and the next line class 2 of kind 1
    // at entry 6.
    set64(WAL_PEER_ACT_AC_OFF + 8 * 1, now - 50);
    set64(WAL_PEER_ACT_AC_OFF + 8 * (4 + 2), now - 5);
    EXPECT_EQ(wal_peer_last_activity_ac_tsf64(peer, nullptr, 0, 0, 1u << 1), now - 50);
    EXPECT_EQ(wal_peer_last_activity_ac_tsf64(peer, nullptr, 0, 1, 1u << 2), now - 5);
    // Mask 0x6 selects classes 1 and 2, and kind 2 looks at both kinds. The candidates are now -
    // 50, now - 5 and the now - 1000 filler, so the answer is now - 5.
    EXPECT_EQ(wal_peer_last_activity_ac_tsf64(peer, nullptr, 0, 2, 0x6), now - 5);
    /* An index out of range reads nothing. */
    EXPECT_EQ(wal_peer_last_activity_tsf64(peer, nullptr, WAL_PEER_ACT_INDEXES, 0), 0u);
}

TEST_F(PeerServices, FilterRecordsCopyByAddressSizeAndClassifyTheConfiguration)
{
    // Byte i holds i + 1, so neighbouring bytes differ and a field copied from the wrong offset
    // shows up in the comparison.
    uint8_t cfg[WAL_PEER_FILTER_CFG_BYTES];
    for (uint32_t i = 0; i < sizeof cfg; i++)
        cfg[i] = (uint8_t)(i + 1);
    /* Without the pdev's filter byte nothing happens. */
    wal_pdev_peer_filter_cfg(pdev, 0, 0);
    wal_peer_filter_cfg_set(peer, cfg, 1);
    EXPECT_EQ(q->type_flags & QPEER_T_FILTER_EN, 0u);
    EXPECT_EQ(wal_peer_filter_rec(peer), nullptr);
    /* The filter block exists only when the pdev asked for it. */
    wal_pdev_peer_state *ps = wal_pdev_peer_state_get(pdev->mac_id);
    // Pool 8 is pointed at a local buffer with one record for each possible sw_peer_id. The pdev
    // state keeps using that pointer, so the saved one must be restored before the vector is
    // destroyed at the end of the test.
    void *saved = ps->pools[8];
    std::vector<uint8_t> block(WAL_PEER_FILTER_BYTES * wal_soc_peer_state_get()->max_sw_peer_id, 0xEE);
    ps->pools[8] = block.data();
    for (uint8_t shrt : {0, 1}) {
        SCOPED_TRACE(shrt);
        wal_pdev_peer_filter_cfg(pdev, 1, shrt);
        uint8_t *r = wal_peer_filter_rec(peer);
        ASSERT_NE(r, nullptr);
        // Filling the record with 0xEE on each pass removes what the previous size left behind,
        // and makes visible the bytes a copy did not reach.
        memset(r, 0xEE, WAL_PEER_FILTER_BYTES);
        wal_peer_filter_cfg_set(peer, cfg, 1);
        // The address fields start at 0, 16 and 48 in both sizes; only the copied length changes,
        // 16 and 32 bytes normally against 4 and 8 with the short setting. Bytes after a short
        // copy keep 0xEE, so readers of the record must respect the size setting.
        const uint32_t n1 = shrt ? 4 : 16, n2 = shrt ? 8 : 32;
        for (uint32_t i = 0; i < 16; i++)
            EXPECT_EQ(r[i], i < n1 ? cfg[i] : 0xEE) << i;
        for (uint32_t i = 0; i < 32; i++) {
            EXPECT_EQ(r[16 + i], i < n2 ? cfg[16 + i] : 0xEE) << i;
            EXPECT_EQ(r[48 + i], i < n2 ? cfg[48 + i] : 0xEE) << i;
        }
        EXPECT_EQ(r[WAL_PEER_FILTER_PROTO_OFF], cfg[WAL_PEER_FILTER_PROTO_OFF]);
        EXPECT_EQ(r[WAL_PEER_FILTER_PORT1_OFF], cfg[WAL_PEER_FILTER_PORT1_OFF]);
        uint32_t cnt;
        memcpy(&cnt, r + WAL_PEER_FILTER_COUNT_OFF, 4);
        EXPECT_EQ(cnt, 0u);
        EXPECT_NE(q->type_flags & QPEER_T_FILTER_EN, 0u);
    }
    /* The address class: halfword 48, word 20 (high, low), word 16 high. */
    struct {
        // The tests are made in order and the first non-zero field decides. Row one sets all three
        // fields and still gets 4 from the halfword at 48. 0x10000 in word 20 has a non-zero high
        // half and gives 3, while 0x5 has only a low half and gives 2. In word 16 the high half
        // alone counts: 0x20000 gives 1, 0xFFFF gives 0.
        uint16_t h48;
        uint32_t w20, w16;
        uint8_t cls;
    } cases[] = {{1, 0x10000, 0x10000, 4}, {0, 0x10000, 0, 3}, {0, 0x5, 0, 2}, {0, 0, 0x20000, 1}, {0, 0, 0xFFFF, 0}};
    for (const auto &c : cases) {
        memset(cfg, 0, sizeof cfg);
        memcpy(cfg + 48, &c.h48, 2);
        memcpy(cfg + 20, &c.w20, 4);
        memcpy(cfg + 16, &c.w16, 4);
        wal_peer_filter_cfg_set(peer, cfg, 1);
        EXPECT_EQ(wal_peer_filter_rec(peer)[WAL_PEER_FILTER_CLASS_OFF], c.cls) << (int)c.cls;
    }
    /* Disable clears the protocol and the enable bit. */
    cfg[WAL_PEER_FILTER_PROTO_OFF] = 17;
    // The record is first enabled with protocol 17 and then disabled with the same configuration.
    // The protocol byte passed in is still 17, so the zero read back can only come from the
    // disable path.
    wal_peer_filter_cfg_set(peer, cfg, 1);
    wal_peer_filter_cfg_set(peer, cfg, 0);
    EXPECT_EQ(wal_peer_filter_rec(peer)[WAL_PEER_FILTER_PROTO_OFF], 0u);
    EXPECT_EQ(q->type_flags & QPEER_T_FILTER_EN, 0u);
    wal_peer_filter_clear(peer);
    for (uint32_t i = 0; i < WAL_PEER_FILTER_BYTES; i++)
        EXPECT_EQ(wal_peer_filter_rec(peer)[i], 0u);
    // Put back before block goes out of scope; otherwise the pdev state would keep a pointer to
    // freed memory.
    ps->pools[8] = saved;
    wal_pdev_peer_filter_cfg(pdev, 0, 0);
}

/* ---- A-Control ------------------------------------------------------------------------------- */

/* An HE variant word of one OM subfield (id 1) with info, then a
 * subfield of id next. */
uint32_t om_word(uint32_t info, uint32_t next = 15)
{
    // Bits 0-1 set to 3 mark the HE variant, a four-bit id follows at bit 2, twelve bits of
    // information at bit 6 and the next id at bit 18. om_word(0x20) is 3 + 4 + 0x800 + 0x3C0000 =
    // 0x3C0807. The default next id of 15 ends the walk after the OM.
    return 3u | 1u << 2 | (info & 0xFFFu) << 6 | (next & 0xFu) << 18;
}

TEST_F(PeerServices, OperatingModeChangesUlMuAndIgnoresWhatItKnows)
{
    const uint32_t seq = wlan_log_mem_written();
    const char *kChange = "OMI: Change a_ctrl from 0x%lx to 0x%lx, ULMU Disable is 0x%lx";
    wr(WAL_PEER_DATA_POMI_OFF, 0, 2);
    wr(WAL_TXE_TX_PN_OFF, 0, 4);
    // With the OMI bit clear the peer's operating mode counts as not yet known. The stored OM and
    // the UL MU bits are zeroed above for the same reason, so that the first accepted word starts
    // from a defined state.
    q->feature_word &= ~(QPEER_FEAT_OMI | QPEER_FEAT_OM_UL_MU_DIS);
    /* Not an HE variant: ignored. */
    on_thread(kRt0, [&] { wal_peer_omi_event(peer, om_word(0x20) & ~1u); });
    EXPECT_EQ(log_count(seq, kChange), 0u);
    EXPECT_EQ(rd(WAL_PEER_DATA_POMI_OFF, 2), 0u);
    /* UL MU disabled: the three bits clear, parameter 80 := 0. */
    wr(WAL_TXE_TX_PN_OFF, WAL_TXE_UL_MU_BITS | 0x5, 4);
    // Info 0x20 is the UL MU disable bit. One event has to change four places together: the UL MU
    // bits of the transmit word, parameter 80, the feature bit and the stored OM. The log reports
    // old 0x0, new 0x20 and disable 1.
    on_thread(kRt0, [&] { wal_peer_omi_event(peer, om_word(0x20)); });
    EXPECT_EQ(rd(WAL_TXE_TX_PN_OFF, 4), 0x5u);
    EXPECT_EQ(wal_peer_param_asked_get()->id, 80u);
    EXPECT_EQ(wal_peer_param_asked_get()->value, 0u);
    uint32_t ul_mu_param = 1;
    EXPECT_EQ(wal_peer_get_param(peer, 80, &ul_mu_param), WAL_PEER_PARAM_OK);
    EXPECT_EQ(ul_mu_param, 0u) << "the peer's record holds parameter 80 cleared";
    EXPECT_NE(q->feature_word & QPEER_FEAT_OM_UL_MU_DIS, 0u);
    EXPECT_EQ(rd(WAL_PEER_DATA_POMI_OFF, 2) & 0x20u, 0x20u);
    auto logs = logs_since(seq, kChange);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args[0], 0u);
    EXPECT_EQ(logs[0].args[1], 0x20u);
    EXPECT_EQ(logs[0].args[2], 1u);
    /* Enabled again: the bits set, parameter 80 := 1. */
    on_thread(kRt0, [&] { wal_peer_omi_event(peer, om_word(0)); });
    EXPECT_EQ(rd(WAL_TXE_TX_PN_OFF, 4), WAL_TXE_UL_MU_BITS | 0x5u);
    EXPECT_EQ(wal_peer_param_asked_get()->value, 1u);
    EXPECT_EQ(wal_peer_get_param(peer, 80, &ul_mu_param), WAL_PEER_PARAM_OK);
    EXPECT_EQ(ul_mu_param, 1u);
    EXPECT_EQ(log_count(seq, kChange), 2u);
    /* With the OM known, the same information changes nothing. */
    q->feature_word |= QPEER_FEAT_OMI;
    // The transmit word is zeroed on purpose, out of step with the stored OM. If the handler
    // applied the repeated information again it would set the UL MU bits; the word staying 0 shows
    // that it compared first and returned.
    wr(WAL_TXE_TX_PN_OFF, 0, 4);
    on_thread(kRt0, [&] { wal_peer_omi_event(peer, om_word(0)); });
    EXPECT_EQ(rd(WAL_TXE_TX_PN_OFF, 4), 0u);
    EXPECT_EQ(log_count(seq, kChange), 2u);
    /* UL MU data disable goes to the stored OM and feature bit 19. */
    on_thread(kRt0, [&] { wal_peer_omi_event(peer, om_word(0x800)); });
    // 0x800 differs from the stored OM, so the event is processed, but bit 0x20 has not changed.
    // The data-disable state is recorded without the UL MU change and its log line, hence the
    // count stays at 2.
    EXPECT_NE(q->feature_word & QPEER_FEAT_OM_UL_MU_DATA_DIS, 0u);
    EXPECT_EQ(rd(WAL_PEER_DATA_POMI_OFF, 2) & 0x800u, 0x800u);
    EXPECT_EQ(log_count(seq, kChange), 2u);
}

TEST_F(PeerServices, SubfieldWalkStopsAtAnUnknownIdAndReadsOmAfterOthers)
{
    const uint32_t seq = wlan_log_mem_written();
    const char *kChange = "OMI: Change a_ctrl from 0x%lx to 0x%lx, ULMU Disable is 0x%lx";
    wr(WAL_PEER_DATA_POMI_OFF, 0, 2);
    q->feature_word &= ~QPEER_FEAT_OMI;
    /* Id 15 first: the walk ends before the OM. */
    const uint32_t stop_first = 3u | 15u << 2 | 1u << 6 | 0x20u << 10;
    wal_rx_frame_info fi = {WAL_RX_FI_ACTRL, 0, nullptr, 0, stop_first};
    on_thread(kRt0, [&] { wal_peer_a_control_rx(peer, &fi); });
    EXPECT_EQ(log_count(seq, kChange), 0u);
    /* Id 4 (12 bits) then the OM. */
    fi.a_ctrl = 3u | 4u << 2 | 1u << 14 | 0x20u << 18;
    on_thread(kRt0, [&] { wal_peer_a_control_rx(peer, &fi); });
    EXPECT_EQ(log_count(seq, kChange), 1u);
    /* A management frame carries the word after its header when the order
     * bit is set; a frame too short for it is ignored. */
    uint8_t frame[28] = {0xD0, 0x80};
    const uint32_t w = om_word(0);
    memcpy(frame + 24, &w, 4);
    wal_rx_frame_info mf = {WAL_RX_FI_MGMT, 0, frame, 27, 0};
    on_thread(kRt0, [&] { wal_peer_a_control_rx(peer, &mf); });
    EXPECT_EQ(log_count(seq, kChange), 1u);
    // Information 0 against the 0x20 stored by the previous step is a change, so a word that is
    // really read adds the second log line.
    mf.len = 28;
    on_thread(kRt0, [&] { wal_peer_a_control_rx(peer, &mf); });
    EXPECT_EQ(log_count(seq, kChange), 2u);
}

TEST_F(PeerServices, OmiEventIsNotifiedToTheRegistrant)
{
    reg(WAL_PEER_EVT_OMI);
    // Discards whatever the registration posted, so the two entries checked below belong to the
    // OMI event. The registrant receives the whole control word, not just the twelve information
    // bits.
    threads.take(kBe);
    on_thread(kRt0, [&] { wal_peer_omi_event(peer, om_word(0x20)); });
    const auto m = delivered();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], WAL_PEER_EVT_OMI);
    EXPECT_EQ(m[1], om_word(0x20));
}

/* ---- drained TID queues and received action frames ------------------------------------------- */

TEST_F(PeerServices, DrainedQueueNotifiesEventFourAndEightOnlyWithoutPendingFrames)
{
    wal_tid *t = tid(peer, 3);
    ASSERT_NE(t, nullptr);
    reg(WAL_PEER_EVT_TIDQ_EMPTY | WAL_PEER_EVT_TID_DRAINED);
    threads.take(kBe);
    // Arms the empty report that the call must clear again. The flag is not set for the second
    // call, and event 4 still arrives there, so that event does not depend on it.
    __atomic_fetch_or(&t->flags, WAL_TID_F_REPORT_QEMPTY, __ATOMIC_SEQ_CST);
    on_thread(6, [&] { _ar_wal_peer_tidq_empty(peer, t); });
    EXPECT_EQ(t->flags & WAL_TID_F_REPORT_QEMPTY, 0u);
    EXPECT_EQ(delivered(), (std::vector<uint32_t>{4, 3, 8, 3}));
    pump();
    // Two frames are still counted in software, so the TID is not drained: event 4 is sent and
    // event 8 is withheld. The count is returned to 0 afterwards because no such frames exist.
    t->sw_count = 2;
    on_thread(6, [&] { _ar_wal_peer_tidq_empty(peer, t); });
    EXPECT_EQ(delivered(), (std::vector<uint32_t>{4, 3}));
    t->sw_count = 0;
    pump();
}

TEST_F(PeerServices, MigrationActionFrameHandsItsThirdByteOn)
{
    wal_tx_peer_asked_forget();
    // Builds a 24-byte header, pad bytes, then category, action and the value byte. The pad stands
    // for what lies between header and body: 4 bytes when the order bit is set, 8 in the protected
    // frame.
    auto frame = [](uint8_t fl, uint32_t pad, uint8_t cat, uint8_t act, uint8_t b3) {
        std::vector<uint8_t> f(24 + pad, 0);
        f[0] = 0xD0;
        f[1] = fl;
        f.push_back(cat);
        f.push_back(act);
        f.push_back(b3);
        return f;
    };
    auto run = [&](const std::vector<uint8_t> &f, uint32_t len) {
        wal_rx_frame_info fi = {WAL_RX_FI_MGMT, 0, f.data(), len, 0};
        wal_peer_rx_event_dispatch(peer, &fi);
    };
    // Type bit 20 clear makes the peer an unprotected one, which the protected-frame case below
    // depends on.
    q->type_flags &= ~(1u << 20);
    auto f = frame(0, 0, 31, 1, 9);
    run(f, (uint32_t)f.size());
    EXPECT_EQ(wal_tx_peer_asked_get()->migration_msg, 1u);
    EXPECT_EQ(wal_tx_peer_asked_get()->migration_value, 9u);
    EXPECT_EQ(wal_tx_peer_asked_get()->migration_peer, peer);
    /* The order bit moves the body by 4 bytes. */
    f = frame(0x80, 4, 31, 1, 5);
    run(f, (uint32_t)f.size());
    EXPECT_EQ(wal_tx_peer_asked_get()->migration_value, 5u);
    /* Not handed on: a zero byte, another category or action, a protected
     * frame from an unprotected peer, another type, or a frame too short. */
    const uint32_t before = wal_tx_peer_asked_get()->migration_msg;
    // Each frame departs from the accepted one in a single respect: value byte 0, category 30,
    // action 2, then the protected bit 0x40. The count recorded before them must not move, so none
    // may reach the transmit side.
    for (const auto &g :
         {frame(0, 0, 31, 1, 0), frame(0, 0, 30, 1, 4), frame(0, 0, 31, 2, 4), frame(0x40, 8, 31, 1, 4)})
        run(g, (uint32_t)g.size());
    f = frame(0, 0, 31, 1, 4);
    f[0] = 0x80;
    run(f, (uint32_t)f.size());
    f = frame(0, 0, 31, 1, 4);
    // The full frame is 27 bytes: 24 of header and three of body. Passing 26 leaves out just the
    // value byte and passing 10 ends inside the header. The handler has to go by the length given
    // to it, since the buffer still contains the rest.
    run(f, (uint32_t)f.size() - 1);
    run(f, 10);
    EXPECT_EQ(wal_tx_peer_asked_get()->migration_msg, before);
    wal_tx_peer_asked_forget();
}

/* ---- the single-peer statistics request ------------------------------------------------------- */

/* The request answered is the host's HTT statistics request: its
 * confirmations (T2H 28) are what the fake HIF saw sent. */
class PeerStatsReq : public PeerServices, protected htt_link::rig {
protected:
    wal_htt_stats_req htt{};
    void SetUp() override
    {
        // The order matters: the base creates pdev and peer, before_link() lets a derived fixture
        // attach its rings, and only then do the threads start and HTC and HTT connect. The
        // statistics state is reset last so each test begins without an earlier request.
        PeerServices::SetUp();
        if (HasFatalFailure())
            return;
        before_link();
        if (HasFatalFailure())
            return;
        start();
        connect();
        wal_htt_stats_reset_state();
    }
    /* What a fixture sets up before HTC and HTT take their buffers. */
    virtual void before_link() {}
    void TearDown() override
    {
        wal_htt_stats_reset_state();
        stop();
        PeerServices::TearDown();
    }
    /* A fresh single-peer request; the confirmation header's word 3 of
     * each message it caused. */
    std::vector<uint32_t> ask(wal_peer_stats_req r)
    {
        // The request and the HTT record it points to are fixture members because the matcher
        // fills them in and the tests read req.peer and htt.done after this returns. Both are
        // replaced on each call, so no result carries over from the one before.
        htt = wal_htt_stats_req{};
        htt.type = 11;
        htt.cookie_lo = 0xC0C0;
        r.htt = &htt;
        req = r;
        wal_pdev_peer_stats_req_match(pdev, &req);
        std::vector<uint32_t> w3;
        for (const std::vector<uint8_t> &m : t2h()) {
            // This function returns a value, so a fatal ASSERT cannot be used in it; the explicit
            // size test below keeps word 3 from being read out of a message that is too short.
            EXPECT_GE(m.size(), 16u);
            if (m.size() < 16 || htt_link::word(m, 0) != HTT_T2H_EXT_STATS_CONF)
                continue;
            EXPECT_EQ(htt_link::word(m, 1), 0xC0C0u);
            w3.push_back(htt_link::word(m, 3));
        }
        settle();
        return w3;
    }
    wal_peer_stats_req req{};
};
/* Word 3: type 11, status in bits 8-10, the done bit 11, no TLVs. */
constexpr uint32_t kMatched = 11u | 1u << 8, kNoMatch = 11u | 0u << 8 | 1u << 11, kEmpty = 11u | 2u << 8 | 1u << 11;

TEST_F(PeerStatsReq, FirstOrdinaryPeerCommitsStatusOneNoMatchZeroNoVdevEmpty)
{
    wal_peer_stats_req r{};
    r.sw_peer_id = peer->sw_peer_id;
    // A match answers 0x10B: type 11 and status 1, with the done bit 0x800 clear because more
    // messages are to follow. No match is 0x80B and an empty pdev 0xA0B; both carry the done bit
    // and end the request.
    EXPECT_EQ(ask(r), std::vector<uint32_t>{kMatched});
    EXPECT_EQ(req.peer, peer);
    EXPECT_EQ(htt.done, 0u) << "the peer's statistics follow";
    /* By address; a special peer never matches. */
    r = {};
    r.by_mac = 1;
    memcpy(r.mac, kPeerMac, 6);
    q->type_flags |= QPEER_T_SELF;
    EXPECT_EQ(ask(r), std::vector<uint32_t>{kNoMatch});
    EXPECT_EQ(req.peer, nullptr);
    EXPECT_EQ(htt.done, 1u);
    q->type_flags &= ~QPEER_T_SELF;
    EXPECT_EQ(ask(r), std::vector<uint32_t>{kMatched});
    EXPECT_EQ(req.peer, peer);
    // Flipping one bit of the last octet gives an address no peer has. The result is the same word
    // as for the special peer, so the host cannot tell the two cases apart.
    r.mac[5] ^= 1;
    EXPECT_EQ(ask(r), std::vector<uint32_t>{kNoMatch});
    /* An all-peers request is not this matcher's: nothing is sent. */
    r = {};
    r.all_peers = 1;
    EXPECT_TRUE(ask(r).empty());
    /* A pdev without vdevs completes the request as empty. */
    void *head = pdev->vdev_list_head;
    // Hides the vdevs so that the walk has nothing to visit. This must be status 2 and not the
    // no-match status 0, although the sw_peer_id asked for is valid. The head is restored
    // afterwards because the teardown needs the vdevs again.
    pdev->vdev_list_head = nullptr;
    r = {};
    r.sw_peer_id = peer->sw_peer_id;
    EXPECT_EQ(ask(r), std::vector<uint32_t>{kEmpty});
    EXPECT_EQ(htt.done, 1u);
    pdev->vdev_list_head = head;
}

/* A peer's TQM statistics for a host request: the TID TLVs go into the
 * request, the TQM command carries it, and its status commits it. */
class PeerTqmStats : public PeerStatsReq {
protected:
    dma_ring tqm_cmd, tqm_status;
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        auto v = PeerStatsReq::stand_ins();
        v.push_back({4, "fake", kFifo});
        return v;
    }
    void before_link() override
    {
        // The rings have to be attached before the link is up. Their memory belongs to this
        // fixture, so TearDown detaches the WHAL first, while the rings still exist.
        attach_tqm_rings(&tqm_cmd, &tqm_status);
        htt = wal_htt_stats_req{};
        htt.type = 11;
        htt.cookie_lo = 0xC0C0;
    }
    void TearDown() override
    {
        whal_detach();
        PeerStatsReq::TearDown();
    }
    void handle(uint32_t kind)
    {
        // The kind travels in the upper part of parameter 0. The handler runs on the BE thread
        // because the calling thread needs a TQM command queue; on one without a queue the request
        // is committed immediately.
        htt.param[0] = kind << WAL_PEER_HTT_STATS_KIND_SHIFT;
        on_thread(kBe, [&] { wal_peer_htt_stats_req_handler(pdev, &htt, q); });
    }
    /* The confirmations sent so far. */
    std::vector<std::vector<uint8_t>> confs()
    {
        std::vector<std::vector<uint8_t>> out;
        for (const std::vector<uint8_t> &m : t2h())
            if (m.size() >= 16 && htt_link::word(m, 0) == HTT_T2H_EXT_STATS_CONF)
                out.push_back(m);
        settle();
        return out;
    }
};

TEST_F(PeerTqmStats, TidStatisticsRideTheTqmCommandAndItsStatusCommitsTheRequest)
{
    wal_tid *t = tid(peer, 2);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->tx->tidq->tqm_desc, nullptr);
    /* A TID whose frames are not counted is left out. */
    wal_tid *other = tid(peer, 5);
    // TID 5 is flagged as not counted and must not appear in the answer, while TID 2 has a
    // descriptor and a hardware count of 7. The reply should then hold exactly one TLV, that of
    // TID 2.
    ASSERT_NE(other, nullptr);
    other->flags2 |= WAL_TID_F2_NO_COUNT;
    t->hw_count = 7;
    const uint32_t flows = wal_tqm_flow_query_asked_get()->count;
    handle(WAL_PEER_HTT_STATS_KIND_TQM_FLOWS);
    EXPECT_EQ(wal_tqm_flow_query_asked_get()->count, flows + 1);
    EXPECT_TRUE(confs().empty()) << "the request waits for the TQM";
    // The rest of the round trip is driven by hand: thread 4 dispatches the queued command to the
    // ring, tqm_complete() plays the hardware and writes a status, thread 4 reads the status ring,
    // and the completion callback runs on BE. Only that last step commits the request, so no
    // confirmation exists before it.
    on_thread(4, [] {
        uint32_t more = 0;
        wal_tqm_dispatch_cmd(0, 0, &more);
    });
    std::vector<uint32_t> cmds;
    ASSERT_EQ(hw_tqm::tqm_complete(tqm_cmd.m, tqm_status.m, 0, &cmds), 1u);
    EXPECT_EQ(cmds[4], peer->sw_peer_id);
    EXPECT_EQ(cmds[7], WAL_TQM_SUB_PEER_STATS);
    on_thread(4, [] {
        uint32_t more = 0;
        wal_tqm_process_status_ring(0, 0, &more);
    });
    EXPECT_EQ(run_tqm_callbacks(kBe), 1u);
    std::vector<std::vector<uint8_t>> c = confs();
    ASSERT_EQ(c.size(), 1u);
    const std::vector<uint8_t> &m = c[0];
    EXPECT_EQ(htt_link::word(m, 3) & 0xFFFu, 11u | 0u << 8 | 1u << 11) << "complete and done";
    /* One TLV: tag 64, eleven words, the TID's number and its peer. */
    ASSERT_EQ(htt_link::word(m, 3) >> 16, 48u);
    ASSERT_GE(m.size(), 16u + 48u);
    EXPECT_EQ(htt_link::word(m, 4), wal_htt_stats_tlv_hdr(64, 44));
    EXPECT_EQ(htt_link::word(m, 5), 2u);
    EXPECT_EQ(htt_link::word(m, 6), 7u);
    EXPECT_EQ(htt_link::word(m, 11), peer->sw_peer_id);
    EXPECT_EQ(htt.done, 1u);
    other->flags2 &= ~WAL_TID_F2_NO_COUNT;
}

/* The frames the scheduler flushes for the TIDs go, per scheduler
 * context, to that context's statistics ring. */
TEST_F(PeerTqmStats, FlushTotalsGoToTheContextsStatisticsRing)
{
    wal_tid *t = tid(peer, 2);
    ASSERT_NE(t, nullptr);
    /* One active MSDU queue with its record: one flush. */
    const uint32_t idx = wal_tqm_alloc_msduq_info(peer->sw_peer_id, 2, 0);
    ASSERT_NE(idx, WAL_TQM_MSDUQ_INFO_NONE);
    t->sched_flags |= WAL_TID_SF_TQM_MSDUQ;
    // Bit 0 alone marks one MSDU queue as active, so the flush total for this peer is 1, the value
    // looked for in the ring.
    t->msduq_bmap = 0x1u;
    const uint32_t ctx = (uint32_t)wal_get_thread_id(WAL_LINK_THIS_CHIP);
    ASSERT_LT(ctx, WAL_PEER_SCHED_CTXS);
    wal_htt_stats_ring *ring = wal_peer_sched_stats_ring(ctx);
    ASSERT_NE(ring, nullptr);
    const uint32_t written = ring->written;
    handle(WAL_PEER_HTT_STATS_KIND_TQM);
    ASSERT_EQ(ring->written, written + 1);
    // head is the next slot to write, so the newest entry is the one before it. Adding the slot
    // count less one, instead of subtracting 1, keeps the unsigned index valid when head is 0 and
    // has just wrapped.
    EXPECT_EQ(ring->slot[(ring->head + WAL_HTT_STATS_RING_SLOTS - 1) % WAL_HTT_STATS_RING_SLOTS], 1u);
    EXPECT_EQ(wal_peer_sched_stats_ring(WAL_PEER_SCHED_CTXS), nullptr);
    /* The flush and the statistics command both went to the TQM. */
    on_thread(4, [] {
        uint32_t more = 0;
        wal_tqm_dispatch_cmd(0, 0, &more);
    });
    EXPECT_EQ(hw_tqm::tqm_complete(tqm_cmd.m, tqm_status.m, 0), 2u);
    // The TID must stop naming the queue before its record is freed, or the teardown would find an
    // active queue without a record.
    t->sched_flags &= ~WAL_TID_SF_TQM_MSDUQ;
    t->msduq_bmap = 0;
    wal_tqm_free_msduq_info(idx);
}

TEST_F(PeerTqmStats, DeletingPeerCommitsAtOnceAndOtherKindsAreLeftAlone)
{
    // Kinds 3 and 0 neither confirm nor finish the request: nothing is sent and done stays 0.
    handle(3);
    EXPECT_TRUE(confs().empty());
    EXPECT_EQ(htt.done, 0u);
    handle(0);
    EXPECT_TRUE(confs().empty());
    // A peer being deleted gets no TQM command. The request is answered inside the handler with an
    // empty, finished confirmation, so the host does not wait for a status that would never come.
    // The flag is taken back directly after the call because the peer is not really going away.
    __atomic_fetch_or(&q->qpeer_flags, QPEER_F_DELETE_IN_PROGRESS, __ATOMIC_SEQ_CST);
    handle(WAL_PEER_HTT_STATS_KIND_TQM);
    __atomic_fetch_and(&q->qpeer_flags, ~QPEER_F_DELETE_IN_PROGRESS, __ATOMIC_SEQ_CST);
    std::vector<std::vector<uint8_t>> c = confs();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(htt_link::word(c[0], 3), 11u | 0u << 8 | 1u << 11) << "complete, done, no TLV";
    /* A thread without a TQM command queue cannot carry it: committed. */
    htt = wal_htt_stats_req{};
    htt.type = 11;
    htt.param[0] = WAL_PEER_HTT_STATS_KIND_TQM << WAL_PEER_HTT_STATS_KIND_SHIFT;
    // States the precondition of the next step: thread 6 has no command queue on pdev 0. If it
    // ever gets one, this fails here and not in the less obvious done check below.
    ASSERT_EQ(wal_tqm_cmdq_of_thread(6, 0), nullptr);
    on_thread(6, [&] { wal_peer_htt_stats_req_handler(pdev, &htt, q); });
    EXPECT_EQ(htt.done, 1u);
    EXPECT_EQ(confs().size(), 1u);
}

/* ---- lookups ------------------------------------------------------------------------------- */

TEST_F(PeerServices, ContextsBandwidthAndRateOption)
{
    // The chip id is narrowed to a signed byte before it is compared, so an id with bit 7 set
    // would read as negative. The first link number out of range gives -1.
    EXPECT_EQ(wal_get_thread_id(WAL_LINK_THIS_CHIP), (int32_t)(int8_t)wal_soc_get()->chip_id);
    EXPECT_EQ(wal_get_thread_id(WAL_MLO_HW_LINKS), -1);
    EXPECT_EQ(wal_qcache_peer_sched_ctx(q), wal_soc_get()->chip_id);
    wal_ml_peer ml{};
    ml.id_word = 2u << WAL_ML_ID_PRIMARY_CHIP_SHIFT;
    // The multi-link record is hung on a copy of the entry, so the live peer never points at this
    // local object. With a primary chip of 2 the copy's scheduler context is 2, where the plain
    // peer uses the chip's own id.
    qcache_peer copy = *q;
    copy.ml_peer = &ml;
    EXPECT_EQ(wal_qcache_peer_sched_ctx(&copy), 2u);
    // The bandwidth is the field at bit 3 of the stored operating mode, so the halfword 0x10 reads
    // back as 2.
    wr(WAL_PEER_DATA_POMI_OFF, 2u << 3, 2);
    EXPECT_EQ(wal_peer_om_bandwidth(q), 2u);
    // The shift is a signed seven-bit number, and a negative one shifts left. 0x7E is -2, so 0x80
    // becomes 0x200; a shift of 3 goes right and gives 0x10.
    wal_peer_apply_rate_option(peer, 0x80, 0x7E); /* shift -2 */
    EXPECT_EQ(wal_peer_param_asked_get()->id, 101u);
    EXPECT_EQ(wal_peer_param_asked_get()->value, 0x200u);
    wal_peer_apply_rate_option(peer, 0x80, 3);
    EXPECT_EQ(wal_peer_param_asked_get()->value, 0x10u);
    EXPECT_EQ(wal_ml_peer_word26_get(0xFFFF), 0u);
    /* The flow query goes to the TQM of the peer's context on pdev 0. */
    const uint32_t asked = wal_tqm_flow_query_asked_get()->count;
    wal_peer_tqm_flow_query(peer->sw_peer_id);
    EXPECT_EQ(wal_tqm_flow_query_asked_get()->count, asked + 1);
    EXPECT_EQ(wal_tqm_flow_query_asked_get()->sw_peer_id, peer->sw_peer_id);
    EXPECT_EQ(wal_tqm_flow_query_asked_get()->sched_ctx, wal_soc_get()->chip_id);
    EXPECT_EQ(wal_tqm_flow_query_asked_get()->pdev, wal_soc_get_pdev(0));
    // The id that stands for no peer is dropped before a query is made, so the count stays where
    // the previous call left it.
    wal_peer_tqm_flow_query(WAL_SW_PEER_ID_NONE);
    EXPECT_EQ(wal_tqm_flow_query_asked_get()->count, asked + 1);
}

TEST_F(PeerServices, DepartingLinkTellsTheOtherValidLinks)
{
    wal_ml_peer ml{};
    wal_ml_peer_mlo mlo{};
    ml.mlo = &mlo;
    kora_mutex_init(&ml.mutex);
    wal_ml_peer_id_set(&ml, 0x123);
    // Record 1 is the departing link itself, as the index put into copy.type_flags says, so it is
    // not told. Record 0 is valid and is the one link to inform, while record 2 lacks the valid
    // bit.
    ml.links[1].link_word = WAL_ML_LINK_VALID | 1u << WAL_ML_LINK_HW_SHIFT;
    ml.links[0].link_word = WAL_ML_LINK_VALID | 2u << WAL_ML_LINK_HW_SHIFT;
    ml.links[2].link_word = 3u << WAL_ML_LINK_HW_SHIFT; /* not valid */
    mlo.prio_word = 1u << WAL_ML_PRIO_LOCAL_SHIFT;
    qcache_peer copy = *q;
    copy.ml_peer = &ml;
    copy.type_flags = (copy.type_flags & ~(3u << QPEER_T_ML_LINK_IDX_SHIFT)) | 1u << QPEER_T_ML_LINK_IDX_SHIFT;
    /* No channel in this image: the send fails and is traced, the
     * counter still goes down. */
    cmnos_error_trace_ring *tr = cmnos_error_trace_get();
    const int before = tr->index;
    wal_ml_peer_broadcast_link_update(&copy);
    EXPECT_EQ((mlo.prio_word >> WAL_ML_PRIO_LOCAL_SHIFT) & 3u, 0u);
    EXPECT_NE(tr->index, before);
}

/* The type-9 messages on the kind-0 rings towards the other links' chips:
 * {9, destination bit, own hardware link, 0, ml_peer_id + 2^18 x own link
 * index + 2^16 x record number (+ 0x200000 once the counter reaches 0)},
 * the rest of the 16 bytes and of the slot zero. */
TEST_F(PeerServices, DepartingLinkSendsTypeNineBytesToEachOtherValidLink)
{
    // Every chip is first marked absent and then chips 0 and 1 present, so the outcome does not
    // depend on the state the fixture left. The other links' records name chip 1 as their chip.
    for (uint8_t &st : soc->chip_state)
        st = WAL_MLO_CHIP_NONE;
    soc->chip_state[0] = 0;
    soc->chip_state[1] = 0;
    mlo_ipc_test::far_end far[3];
    // One far end for each destination hardware link 2, 3 and 4. The last belongs to the record
    // without the valid bit and exists only to show that nothing arrives there.
    for (uint32_t k = 0; k < 3; k++)
        far[k].open(pdev, 0, 2 + k);
    wal_ml_peer ml{};
    wal_ml_peer_mlo mlo{};
    ml.mlo = &mlo;
    kora_mutex_init(&ml.mutex);
    wal_ml_peer_id_set(&ml, 0x123);
    ml.links[1].link_word = WAL_ML_LINK_VALID | 1u << WAL_ML_LINK_HW_SHIFT; /* own */
    ml.links[0].link_word = WAL_ML_LINK_VALID | 1u << WAL_ML_LINK_CHIP_SHIFT | 2u << WAL_ML_LINK_HW_SHIFT;
    ml.links[2].link_word = WAL_ML_LINK_VALID | 1u << WAL_ML_LINK_CHIP_SHIFT | 3u << WAL_ML_LINK_HW_SHIFT;
    ml.links[3].link_word = 1u << WAL_ML_LINK_CHIP_SHIFT | 4u << WAL_ML_LINK_HW_SHIFT; /* not valid */
    mlo.prio_word = 2u << WAL_ML_PRIO_LOCAL_SHIFT;
    qcache_peer copy = *q;
    copy.ml_peer = &ml;
    copy.type_flags = (copy.type_flags & ~(3u << QPEER_T_ML_LINK_IDX_SHIFT)) | 1u << QPEER_T_ML_LINK_IDX_SHIFT;
    // The expected bytes are extended with zeros to the size of the received slot, so leftovers of
    // an earlier message anywhere in the slot fail the comparison.
    auto expect_msg = [](mlo_ipc_test::far_end &f, std::vector<uint8_t> golden) {
        std::vector<std::vector<uint8_t>> got = f.take();
        ASSERT_EQ(got.size(), 1u);
        ASSERT_GE(got[0].size(), 16u);
        golden.resize(got[0].size(), 0);
        EXPECT_EQ(got[0], golden);
    };
    wal_ml_peer_broadcast_link_update(&copy);
    EXPECT_EQ((mlo.prio_word >> WAL_ML_PRIO_LOCAL_SHIFT) & 3u, 1u);
    // Destination link 2 gives bit 0x04 and the sender's hardware link is 1. The word is 0x123 +
    // 0x40000 for own index 1 + 0 for record 0 = 0x40123, stored low byte first as 23 01 04 00.
    // For record 2 another 0x20000 is added, hence the 06 of the second message.
    expect_msg(far[0], {0x09, 0x04, 0x01, 0x00, 0x23, 0x01, 0x04, 0x00});
    expect_msg(far[1], {0x09, 0x08, 0x01, 0x00, 0x23, 0x01, 0x06, 0x00});
    EXPECT_TRUE(far[2].take().empty()) << "an invalid record is not told";
    /* The counter reaches 0: the flag rides along. */
    wal_ml_peer_broadcast_link_update(&copy);
    EXPECT_EQ((mlo.prio_word >> WAL_ML_PRIO_LOCAL_SHIFT) & 3u, 0u);
    // Same word plus 0x200000, as the counter went from 1 to 0: 0x240123, so only byte 6 changes,
    // from 04 to 24. Both messages of this round carry the flag, so it depends on the counter's
    // new value and not on the position in the loop.
    expect_msg(far[0], {0x09, 0x04, 0x01, 0x00, 0x23, 0x01, 0x24, 0x00});
    expect_msg(far[1], {0x09, 0x08, 0x01, 0x00, 0x23, 0x01, 0x26, 0x00});
    for (mlo_ipc_test::far_end &f : far)
        f.close();
}

/* ---- the vdev's peer list ------------------------------------------------------------------ */

/* A vdev deleted with peers still on its list frees them through the
 * drain: their ids, address entries and TIDs go, and the address can be
 * had again. */
TEST_F(PeerServices, VdevDeleteDrainsThePeersItStillLists)
{
    const uint8_t mac_v[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x09};
    const uint8_t mac_a[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x77};
    const uint8_t mac_b[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x78};
    wal_vdev *v = nullptr;
    ASSERT_EQ(wal_vdev_attach_ex(pdev, &v, mac_v, WAL_VDEV_TYPE_AP, 3, 0, 1), 0u);
    EXPECT_EQ(v->peer_head, nullptr);
    EXPECT_EQ(v->peer_tail, nullptr);
    wal_vdev_peer_list_flush(v); /* empty: nothing */
    wal_peer *a = nullptr, *b = nullptr;
    ASSERT_EQ(wal_peer_alloc(v, &a, mac_a, nullptr, this, 0, pdev), 0u);
    ASSERT_EQ(wal_peer_alloc(v, &b, mac_b, nullptr, this, 0, pdev), 0u);
    EXPECT_EQ(v->peer_head, a);
    EXPECT_EQ(v->peer_tail, b);
    // With the QoS flag set the peer can have a TID 3, which gives the drain a TID to free besides
    // the peer record itself.
    qp(b)->type_flags |= QPEER_T_QOS;
    ASSERT_NE(tid(b, 3), nullptr);
    // The ids are copied because the detach frees both peers; a and b must not be read after it.
    const sw_peer_id_t ida = a->sw_peer_id, idb = b->sw_peer_id;
    ASSERT_NE(wal_ast_find_index(pdev, mac_a), WAL_AST_INDEX_NONE);
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(wal_vdev_detach(v), 0u);
    EXPECT_EQ(log_count(seq, "wal_peer_list_drain: vdev %d sw_peer_id %d"), 2u);
    EXPECT_EQ(_wal_get_qcache_peer(ida), nullptr);
    EXPECT_EQ(_wal_get_qcache_peer(idb), nullptr);
    EXPECT_EQ(wal_ast_find_index(pdev, mac_a), WAL_AST_INDEX_NONE);
    EXPECT_EQ(wal_ast_find_index(pdev, mac_b), WAL_AST_INDEX_NONE);
    /* The records went back: the same vdev slot and addresses serve again. */
    ASSERT_EQ(wal_vdev_attach_ex(pdev, &v, mac_v, WAL_VDEV_TYPE_AP, 3, 0, 1), 0u);
    ASSERT_EQ(wal_peer_alloc(v, &a, mac_a, nullptr, this, 0, pdev), 0u);
    EXPECT_EQ(wal_vdev_detach(v), 0u);
    EXPECT_EQ(wal_ast_find_index(pdev, mac_a), WAL_AST_INDEX_NONE);
}

/* ---- PDG transmit-notify parameters ----------------------------------------------------------- */

TEST_F(PeerServices, PdgNotifyWordsGoToThePeersRegisterOfTheNotifyTables)
{
    /* The MAC's transmit state holds the notify tables. */
    whal_detach();
    whal_attach(nullptr, nullptr);
    ASSERT_NE(whal_xmit_state_get(pdev->mac_id), nullptr);
    const uint8_t masks[WAL_RC_TX_CHAIN_MASKS] = {0x3, 0x3};
    wal_rc_set_tx_chainmask(pdev, 3, masks);
    const uint32_t mask = 0x3;
    pdev->cur_chan.band = WAL_CHAN_BAND_5G;
    whal_xmit_selfgen_power_set(pdev->mac_id, 34);
    // The coex context may already be attached by the set-up. It is attached here only if missing,
    // and the same flag decides on the detach at the end, so the test leaves it as it found it.
    bool coex = wal_coex_ctx_get() != nullptr;
    if (!coex)
        wal_coex_attach();
    wal_coex_selfgen_prio_set(pdev->mac_id, 9);
    // Enables the peer's notify register and selects number 5. Nothing took a PDG slot for it; the
    // byte is written by hand and goes back to 0 before teardown, so that no release acts on a
    // slot this peer does not hold.
    peer->notify_byte = WAL_PEER_NOTIFY_ACC_EN | 5u << WAL_PEER_NOTIFY_REG_SHIFT;
    // Register 4 is read in all eight tables beforehand. Comparing it again after the update shows
    // that only register 5 was written and that the index was not off by one.
    uint32_t before[8];
    for (uint32_t t = 0; t < 8; t++)
        before[t] = whal_xmit_notify_read(pdev->mac_id, t, 4);
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t rate = whalUpdatePdgTxNotifyParams(peer);
    /* 6 Mbit/s OFDM (rate code 3) at 20 MHz, one stream. */
    EXPECT_EQ(rate, 3u);
    // Both stay 0 when the pdev has no PHY context. The control word is then 2 + 4 + 0x90 = 0x96;
    // otherwise the two chain values are added at bits 8 and 16.
    uint16_t chan_tx = 0, chan_p2 = 0;
    if (pdev->phy != nullptr)
        phyrf_reset_GetCurChanParams(pdev->phy, &chan_tx, &chan_p2);
    /* Descriptor type 2, one try, priority 9, the channel's chains. */
    const uint32_t control = 2u | 1u << 2 | 9u << 4 | (chan_tx & 0xFFu) << 8 | (chan_p2 & 0xFFu) << 16;
    // One word for each table, in table order. The third packs the chain mask, the power of 34 at
    // bit 8 and a 1 at bit 16: 0x3 + 0x2200 + 0x10000 = 0x12203.
    const uint32_t want[8] = {3u, mask, mask | 34u << 8 | 1u << 16, control, 0x40000000u, 34u, 6u, 0u};
    for (uint32_t t = 0; t < 8; t++) {
        EXPECT_EQ(whal_xmit_notify_read(pdev->mac_id, t, 5), want[t]) << "table " << t;
        EXPECT_EQ(whal_xmit_notify_read(pdev->mac_id, t, 4), before[t]) << "another register";
    }
    EXPECT_EQ(log_count(seq, "whalUpdatePdgTxNotifyParams pdev_id %d rate_code: %x index: %d, rc_flags: 0x%x"), 1u);
    EXPECT_EQ(log_count(seq, "whalUpdatePdgTxNotifyParams Notify rate params: %d %d %d %d %d %d %d %d"), 1u);
    /* A 2.4 GHz pdev sends them at 1 Mbit/s CCK. */
    pdev->cur_chan.band = WAL_CHAN_BAND_2G;
    EXPECT_EQ(whalUpdatePdgTxNotifyParams(peer), (uint32_t)wal_rc_make(WAL_RATE_PREAMBLE_CCK, 0, 3));
    EXPECT_EQ(whalUpdatePdgTxNotifyParams(nullptr), 0u);
    wal_coex_selfgen_prio_set(pdev->mac_id, 0);
    if (!coex)
        wal_coex_detach();
    peer->notify_byte = 0;
    whal_detach();
}

void stop_without_chain_mask(wal_pdev *pdev, wal_peer *peer)
{
    // All chain masks are zero, so no default transmit mask can be chosen. The call below then has
    // to stop on its assertion instead of sending notify words without a chain.
    const uint8_t none[WAL_RC_TX_CHAIN_MASKS] = {0, 0};
    wal_rc_set_tx_chainmask(pdev, 1, none);
    whalUpdatePdgTxNotifyParams(peer);
}

TEST_F(PeerServices, PdgNotifyWithoutADefaultChainMaskStops)
{
    // The expected text is a pattern, so the parentheses of the assertion message are escaped to
    // match literally.
    PLAT_EXPECT_STOP(stop_without_chain_mask(pdev, peer),
                     "msg=<Assertion \\(def_tx_mask\\) failed> file=<wal_peer_link>");
}

/* ---- host drop thresholds --------------------------------------------------------------------- */

TEST_F(PeerServices, DropThresholdsAreWrittenPerQueueTypeOfTheMask)
{
    wal_tid *t = tid(peer, 2);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->tx, nullptr);
    ASSERT_NE(t->tx->tidq, nullptr);
    if (t->tx->tidq->tqm_desc == nullptr)
        GTEST_SKIP() << "the TID has no TQM queue in this set-up";
    wmi_tlv_parsed_tbl_setup();
    // Two entries for TID 2, each with a queue-type mask and a threshold. 0x15 has bits 0, 2 and 4
    // set, so those types get 700; 0x2 has bit 1, so type 1 gets 9. Type 3 is in neither mask and
    // must keep its 0. Three writes and one make the four log lines.
    std::vector<uint8_t> cmd = host::wmi_peer_qdepth_thresh_tlvs(1, kPeerMac, {{2, 0x15, 700}, {2, 0x2, 9}});
    // The length is taken before the buffer grows, so the parser sees the true command length and,
    // separately, the 256 bytes of room behind it.
    const uint32_t len = (uint32_t)cmd.size();
    cmd.resize(len + 256);
    wmi_parsed_ent *tl = nullptr;
    int rc = -2;
    on_thread(kRt0, [&] { rc = wmi_tlv_parse_cmd(cmd.data(), len, (uint32_t)cmd.size(), 0x6018, &tl); });
    ASSERT_EQ(rc, 0);
    // Clears the earlier thresholds of this TID so that the zero found for type 3 means not
    // written.
    for (auto &row : peer->host_drop_th[2])
        row = 0;
    const uint32_t seq = wlan_log_mem_written();
    on_thread(kBe, [&] { qdepth_thresh_update_cmd_handler(nullptr, 0x6018, tl, len); });
    EXPECT_EQ(peer->host_drop_th[2][0], 700u);
    EXPECT_EQ(peer->host_drop_th[2][1], 9u);
    EXPECT_EQ(peer->host_drop_th[2][2], 700u);
    EXPECT_EQ(peer->host_drop_th[2][3], 0u);
    EXPECT_EQ(peer->host_drop_th[2][4], 700u);
    EXPECT_EQ(log_count(seq, "qdepth_thresh_update_cmd_handler:                        qtype:%d host_drop_th:%d "), 4u);
}

}  // namespace

namespace {

TEST(PeerServicesWmmac, OnlyVideoAndVoiceHaveAdmissionRecords)
{
    // All four classes accept the call with status 0, but only 2 and 3 keep something. A caller
    // therefore cannot take the status as a sign that the class has an admission record.
    wal_wmmac_ctx ctx{};
    for (uint32_t ac = 0; ac < 4; ac++)
        EXPECT_EQ(wal_wmmac_addts(&ctx, ac, 100, 0, 0), 0u);
    EXPECT_EQ(wal_wmmac_get_ac_param(&ctx, 0), 0u);
    EXPECT_EQ(wal_wmmac_get_ac_param(&ctx, 1), 0u);
    EXPECT_NE(wal_wmmac_get_ac_param(&ctx, 2), 0u);
    EXPECT_NE(wal_wmmac_get_ac_param(&ctx, 3), 0u);
    EXPECT_EQ(wal_wmmac_get_ac_param(&ctx, 4), 0u);
    EXPECT_EQ(wal_wmmac_get_ac_param(nullptr, 2), 0u);
}

}  // namespace

namespace {

class PeerLinkUpdate : public PeerServices {};

TEST_F(PeerLinkUpdate, PrimaryRecordRequeuesWaitingTidsOnceEveryLinkReported)
{
    wal_soc_peer_state *st = wal_soc_peer_state_get();
    ASSERT_NE(st->ml_peer_id_table, nullptr);
    ASSERT_GT(st->max_ml_peer_id, 2u);
    // The test borrows multi-link id 2 from the live table. The table entry and the whole record
    // are saved by value and restored at the end, because ml->mlo will point at a local object
    // that is gone once the test returns.
    const uint16_t saved = st->ml_peer_id_table[2];
    st->ml_peer_id_table[2] = 0x400u | 1u;
    wal_ml_peer *ml = wal_get_ml_peer_noassert(2);
    ASSERT_NE(ml, nullptr);
    const wal_ml_peer keep = *ml;
    wal_ml_peer_mlo mlo{};
    *ml = wal_ml_peer{};
    ml->mlo = &mlo;
    kora_mutex_init(&ml->mutex);
    // Two links are expected, so the requeue has to wait until two different link indexes have
    // been reported.
    ml->id_word = 2u; /* two links */
    ml->links[0].link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_PRIMARY;
    ml->links[0].peer_word = peer->sw_peer_id;
    ml->links[1].link_word = WAL_ML_LINK_VALID;
    wal_tid *t = tid(peer, 4);
    ASSERT_NE(t, nullptr);
    // These two flags make the TID one that waits for the link update. They are set by hand and
    // cleared below, and no frame is queued.
    __atomic_fetch_or(&t->flags, (1u << 24) | (1u << 21), __ATOMIC_SEQ_CST);
    wal_tx_peer_asked_forget();
    auto send = [&](uint32_t record, uint32_t link_idx, uint32_t len = 16) {
        // The same layout the sender uses: the type in byte 0, multi-link id 2 from byte 4, and in
        // byte 6 the record number in bits 0-1 with the reporting link's index from bit 2. send(0,
        // 1) therefore puts 0x04 into byte 6.
        uint8_t m[16] = {WAL_ML_LINK_UPDATE_TYPE, 0, 0, 0, 2, 0, (uint8_t)(record | link_idx << 2)};
        wal_ml_peer_link_update_hdlr(pdev, m, len);
    };
    /* The first link reports: one of two, nothing requeued. */
    send(0, 1);
    // Each reporting link sets the bit of its own index, so link 1 gives 0x2. The link-removed
    // call is made for this first report already; only the requeue waits for the rest.
    EXPECT_EQ(mlo.assoc_ipc & 0x3Fu, 0x2u);
    EXPECT_EQ(wal_ml_link_removed_asked_get()->count, 1u);
    EXPECT_EQ(wal_ml_link_removed_asked_get()->ml, ml);
    EXPECT_EQ(wal_ml_link_removed_asked_get()->record, 0u);
    EXPECT_EQ(wal_tx_peer_asked_get()->requeue, 0u);
    /* A non-primary record stops after the TID-to-link layer. */
    send(1, 0);
    EXPECT_EQ(wal_tx_peer_asked_get()->requeue, 0u);
    /* The primary again, now with both links: the waiting TID goes. */
    send(0, 0);
    EXPECT_EQ(wal_tx_peer_asked_get()->requeue, 1u);
    EXPECT_EQ(wal_tx_peer_asked_get()->requeue_tid, t);
    EXPECT_EQ(wal_tx_peer_asked_get()->requeue_reason, WAL_TX_REQUEUE_ML_LINK_UPDATE);
    /* Short messages and unknown multi-link peers change nothing. */
    const uint32_t ipc = mlo.assoc_ipc;
    // Six bytes end just before byte 6, which holds the record and the link index. Had the message
    // been accepted, link 3 would have added a bit to the word saved above.
    send(0, 3, 6);
    // Id 0xFFF, low byte first, has no record behind it, and the message has its full length, so
    // here the lookup is what must refuse it.
    uint8_t m[16] = {WAL_ML_LINK_UPDATE_TYPE, 0, 0, 0, 0xFF, 0x0F, 0x0C};
    wal_ml_peer_link_update_hdlr(pdev, m, sizeof m);
    EXPECT_EQ(mlo.assoc_ipc, ipc);
    EXPECT_EQ(wal_tx_peer_asked_get()->requeue, 1u);
    __atomic_fetch_and(&t->flags, ~((1u << 24) | (1u << 21)), __ATOMIC_SEQ_CST);
    *ml = keep;
    st->ml_peer_id_table[2] = saved;
    wal_tx_peer_asked_forget();
}

}  // namespace

namespace {

TEST_F(PeerServices, SchedulerSyncWaitsForItsCompletionAndMode2RegistersBlockAck)
{
    ASSERT_NE(pdev->tx_ctx, nullptr);
    const uint32_t synced = sched_algo_peer_sync_get()->count;
    // Starting at 1 makes the check fail if the call never ran on the BE thread. The double's
    // count shows that the scheduler was asked once for this peer, with remove at 0, so as an
    // addition.
    uint32_t st = 1;
    on_thread(kBe, [&] { st = wal_peer_sched_sync(pdev, peer, 1); });
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(sched_algo_peer_sync_get()->count, synced + 1);
    EXPECT_EQ(sched_algo_peer_sync_get()->peer, peer);
    EXPECT_EQ(sched_algo_peer_sync_get()->remove, 0u);
    /* Mode 2: the block-ack handler hears the pdev's events 0x80000006. */
    on_thread(kBe, [&] { st = wal_peer_sched_sync(pdev, peer, 2); });
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(sched_algo_peer_sync_get()->count, synced + 2);
    // The unregister returns 0 only if the handler was there, which proves that mode 2 registered
    // it. It also removes the handler, so nothing stays registered for the teardown.
    EXPECT_EQ(wal_pdev_unregister_event_handler(pdev, wal_ba_peer_event_hdlr, nullptr), 0u);
    EXPECT_EQ(wal_peer_event_find(peer, nullptr, wal_ba_event_peer_rx), nullptr)
        << "the registration ran no event: the peer has no block-ack receive handler";
    // A missing peer or pdev is refused with status 3 before anything is waited for, so these two
    // calls can be made directly, outside a firmware thread.
    EXPECT_EQ(wal_peer_sched_sync(pdev, nullptr, 1), 3u);
    EXPECT_EQ(wal_peer_sched_sync(nullptr, peer, 1), 3u);
}

}  // namespace
