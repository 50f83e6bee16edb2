// The WAL's 802.11az ranging services on an attached soc with live peers:
// the peer table of eight ranging peers and its sequence contexts, the
// sixteen hardware records of a pdev with their key entry, LTF blocks and
// MAC ranging rows, the LMR's immediate and delayed feedback, the 11az
// measurement added to the streamed report, NDPA and LMR frames too short
// to read, the session count with the MAC's ranging state, the BSS
// registrations, the protected ranging action test, the parameters cut to
// their fields, the image's own LMR on the management path, the MAC's
// ranging registers and the sequence statuses of message 38.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "chips/int/mac.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "sched/sched_algo_req.h"
#include "tests/support/rtt_report.h"
#include "tests/wal/wal_test_env.h"
#include "types/wlan_buf.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_rtt_11az.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_rtt_frames.h"
#include "whal/whal_rtt.h"

using namespace wal_test;
using rtt_report::recorder;

namespace {

// This is the vdev's own address. The golden frames further down expect it as transmitter of an
// NDPA, and as both transmitter and BSSID of an LMR or FTM stop, so changing it in one place only
// breaks those byte comparisons.
constexpr uint8_t kApMac[6] = {0x00, 0x03, 0x7F, 0x10, 0x20, 0x30};
// Thread id whose queue receives the scheduler's requests in this fixture. It also serves as a
// thread other than "WLAN BE", from which local sends are started so that they have to be posted.
constexpr uint32_t kSched = 8;
// One more than the eight entries of the ranging peer table, so that the last station, sta[8], is
// the one that finds the table full.
constexpr uint32_t kPeers = 9;
constexpr uint8_t kTid = 16;

// The station's index is carried in the last byte alone: station 3 ends in 0x53. Tests rely on the
// same index always giving the same address, because lookups, headers and expected frames each
// rebuild it.
std::array<uint8_t, 6> sta_mac(uint32_t i) { return {0x02, 0x11, 0x22, 0x33, 0x44, (uint8_t)(0x50 + i)}; }

/* An 802.11 header whose transmitter (bytes 10-15) is mac. */
std::vector<uint8_t> header_from(const std::array<uint8_t, 6> &mac)
{
    std::vector<uint8_t> h(24, 0);
    h[0] = 0xD0;
    memcpy(h.data() + 10, mac.data(), 6);
    return h;
}

/* An LMR body: token, ToD (t3), ToA (t2), the two error bytes. */
std::vector<uint8_t> lmr(uint8_t token, uint64_t t3, uint64_t t2, uint8_t err0 = 0, uint8_t err1 = 0)
{
    // The body has exactly the smallest length the receive path accepts. The highest byte written
    // here is 16, so WAL_RTT_11AZ_FRAME_MIN_BYTES has to stay above 16 for these writes to remain
    // inside the vector.
    std::vector<uint8_t> b(WAL_RTT_11AZ_FRAME_MIN_BYTES, 0);
    b[0] = 9;
    b[1] = 1;
    b[2] = token;
    // Both times go out as 48 bits, lowest byte first, and bits 48-63 are dropped. For t2 =
    // 0x700000200 bytes 9 to 14 become 00 02 00 00 07 00.
    for (uint32_t i = 0; i < 6; i++) {
        b[3 + i] = (uint8_t)(t3 >> (8 * i));
        b[9 + i] = (uint8_t)(t2 >> (8 * i));
    }
    b[15] = err0;
    b[16] = err1;
    return b;
}

/* A ranging NDPA from mac with the sounding dialog token tkn. */
std::vector<uint8_t> ndpa(const std::array<uint8_t, 6> &mac, uint8_t tkn)
{
    // The four extra bytes leave room for one STA Info field after the sounding token, all zero
    // here. Callers that need a shorter frame cut this one or pass a smaller length.
    std::vector<uint8_t> f(WAL_RTT_11AZ_FRAME_MIN_BYTES + 4, 0);
    f[0] = 0x54;
    memcpy(f.data() + 10, mac.data(), 6);
    // The token sits in the upper six bits of byte 16, and the low two bits hold 1, which marks
    // the announcement as a ranging one. Token 0x2B gives 0xAD; a token above 0x3F would lose its
    // top bits.
    f[16] = (uint8_t)(tkn << 2 | 1u);
    return f;
}

uint32_t rd32(const uint8_t *p)
{
    // The copy avoids an unaligned 32-bit load, since callers point into byte vectors at arbitrary
    // offsets. The word is read in host byte order.
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Fixture for all tests of this group. It brings up the soc, points the WHAL at the first MAC's
// registers, registers recording callbacks and allocates one AP vdev with nine stations. The
// stations start without a hardware record and without an entry in the ranging table: a test takes
// an entry with cur() and a record with wal_rtt_11az_alloc or a key install.
class WalRtt11az : public WalSocTest {
protected:
    void configure() override
    {
        peer_records_configure(*this);
        /* room for nine stations beside the vdev's own peer */
        res.put(WAL_RES_OFF_PEERS, 16);
        res.put(WAL_RES_OFF_SW_KEYS, 24);
    }
    // Each entry is a thread whose queue the tests read with threads.take. Scheduler requests
    // arrive at kSched, local send requests at "WLAN BE", and message 38 indications at "WLAN
    // RT0", where a test hands them to _wal_rtt_mt_cb itself.
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{WLAN_THREAD_ID_BE, "WLAN BE", 257}, {WLAN_THREAD_ID_RT0, "WLAN RT0", 257}, {kSched, "fake", 257}};
    }
    void SetUp() override
    {
        // The base class has to run first, because pdev and everything reached through it come
        // from there.
        WalSocTest::SetUp();
        // An ASSERT inside the base SetUp returns from that function only, so the failure must be
        // looked up here. Without this return the next lines would dereference a pdev that may not
        // exist.
        if (HasFatalFailure())
            return;
        c = wal_rtt_ctxt_get(pdev);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->az, nullptr) << "the soc attach makes the 11az part";
        ASSERT_NE(pdev->whal, nullptr);
        /* the MAC's register window, as the WHAL attach names it */
        saved_regs = pdev->whal->regs;
        // The old window is kept in saved_regs and put back by TearDown. The fixture's own copy in
        // regs is the base for slot_word and for the direct hwio accesses of the tests, so both
        // must name the same MAC.
        pdev->whal->regs = regs = WHAL_PMAC0_REGS;
        // Finished report halves go to the recorder rec, and sequence statuses go to on_status.
        // This has to come before any test delivers a frame, or the results would not be seen.
        _wal_rtt_init(pdev, recorder::on_ind, recorder::on_report, &rec, &rec.desc, on_status);
        // The vector is static and outlives a single test, so whatever an earlier test left in it
        // is dropped here.
        statuses.clear();
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &ap, kApMac, WAL_VDEV_TYPE_AP, 1, 0, 1), 0u);
        // Nine allocations succeed although the ranging table has eight entries: allocating a peer
        // gives it an 11az peer context but takes no table entry yet.
        for (uint32_t i = 0; i < kPeers; i++) {
            const auto m = sta_mac(i);
            ASSERT_EQ(wal_peer_alloc(ap, &sta[i], m.data(), nullptr, this, 0, pdev), 0u) << i;
            ASSERT_NE(wal_rtt_11az_peer_ctx_of(sta[i]), nullptr);
        }
    }
    void TearDown() override
    {
        // Entries stay null when SetUp stopped early, hence the check. For the others the 11az
        // part is freed before the peer itself is unwound, so that a hardware record and its MAC
        // row are given back while the peer still exists.
        for (wal_peer *p : sta)
            if (p != nullptr) {
                wal_rtt_11az_peer_free(p);
                peer_unwind(p);
            }
        if (ap != nullptr) {
            // The stations were unwound one by one above, so the vdev's list still points at peers
            // that are gone. Emptying it keeps the detach from walking them.
            ap->peer_head = ap->peer_tail = nullptr;
            wal_vdev_detach(ap);
        }
        // SetUp may have failed before the window was replaced, so both pointers are tested. The
        // restore has to happen before the base TearDown, while pdev is still attached.
        if (pdev != nullptr && pdev->whal != nullptr)
            pdev->whal->regs = saved_regs;
        WalSocTest::TearDown();
        platform_mem_region_reset();
        peer_create_restore();
    }
    // This is a plain function pointer to the ranging code, so it has no access to the fixture
    // object and stores into the static vector. The status is copied, so tests can look at it
    // after the callback has returned.
    static void on_status(void *arg, uint32_t kind, void *data)
    {
        (void)arg;
        statuses.push_back({kind, *static_cast<const rtt_11az_seq_status *>(data)});
    }
    // Feeds one LMR as if station `peer` had sent it. The receive path knows the sender only from
    // the header built here, not from a wal_peer. The return value is the handler's result, and
    // collected receives how many measurements it took.
    uint32_t deliver_lmr(uint32_t peer, const std::vector<uint8_t> &body, uint32_t immediate, uint32_t *collected)
    {
        const auto h = header_from(sta_mac(peer));
        return wal_rtt_11az_lmr_rx_hdl(
            pdev, body.data(), (uint32_t)body.size(), h.data(), (uint32_t)h.size(), immediate, collected);
    }
    // This lookup has a side effect: for an address the table does not know yet it takes a free
    // entry and a context from the pool, and it gives null when none is left. Later calls for the
    // same address return the same context until the sequence moves on or the entry is cleaned.
    rtt_11az_seq_ctxt *cur(uint32_t peer) { return wal_rtt_find_peer_entry(c, sta_mac(peer).data()); }
    // Like cur(), this takes a context from the shared pool when the peer has no previous one, and
    // returns null if the pool is empty. A mere check with prev() can therefore lower the free
    // count by one.
    rtt_11az_seq_ctxt *prev(uint32_t peer) { return wal_rtt_11az_get_prev_ctxt(c, sta_mac(peer).data()); }
    // Reads word w of the ranging row of hardware record k. A row is five words, 20 bytes, so row
    // 1, word 4 lies at 0xCAF0 + 20 + 16 = 0xCB14. k counts from 0, while vreg_index counts from
    // 1.
    uint32_t slot_word(uint32_t k, uint32_t w) { return hwio_read((uint32_t)regs + 0xCAF0u + 20u * k + 4u * w); }

    rtt_ctxt *c = nullptr;
    uintptr_t regs = 0, saved_regs = 0;
    recorder rec;
    wal_vdev *ap = nullptr;
    // Zeroed so that TearDown can tell the stations that were allocated from those SetUp never
    // reached.
    wal_peer *sta[kPeers] = {};
    struct status {
        uint32_t kind;
        rtt_11az_seq_status st;
    };
    // Filled by on_status, in the order of delivery. A test that looks at statuses[0] clears it
    // beforehand.
    static std::vector<status> statuses;
};
std::vector<WalRtt11az::status> WalRtt11az::statuses;

/* ---- tables and limits ------------------------------------------------------------------------ */

TEST_F(WalRtt11az, ANinthRangingPeerFindsNoEntry)
{
    // Each call takes one entry and one context. Afterwards the table is full and the pool of
    // eight contexts is empty, and the rest of this test builds on both.
    for (uint32_t i = 0; i < 8; i++)
        ASSERT_NE(cur(i), nullptr) << i;
    EXPECT_EQ(cur(8), nullptr) << "eight entries, all taken";
    EXPECT_EQ(cur(3), cur(3)) << "a known MAC finds its own context again";
    uint32_t collected = 7;
    // With no entry for the sender, the LMR is refused with 3, even though it is long enough and
    // marked immediate.
    EXPECT_EQ(deliver_lmr(8, lmr(1, 0, 0), 1, &collected), 3u);
    /* the stations are not QoS peers: their frames go on the non-QoS TID */
    wal_tid *tid = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(sta[8], kTid, &tid, 0), WAL_TID_ALLOC_OK);
    // The TID was allocated just before, so the 2 comes from the peer having no table entry. A TID
    // that does not exist is reported as 3 further down.
    EXPECT_EQ(wal_rtt_11az_trigger_ntb_ranging(sta[8], 9, kTid), 2u);
    // Takes all queued messages of the scheduler thread and keeps the NTB ranging requests. The
    // size is checked first because the callers read words at offsets 16 and 20. Messages of other
    // kinds are lost to later calls.
    auto requests_17 = [&] {
        std::vector<stand_in::msg> out;
        for (stand_in::msg &m : threads.take(kSched))
            if (m.id == SCHED_REQ_MSG_ID && m.payload.size() >= 32 && rd32(m.payload.data()) == SCHED_REQ_11AZ_NTBR)
                out.push_back(m);
        return out;
    };
    EXPECT_TRUE(requests_17().empty()) << "nothing goes to the scheduler for it";
    /* the first peer's trigger goes to the scheduler as request 17 on its TID */
    wal_tid *t0 = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(sta[0], kTid, &t0, 0), WAL_TID_ALLOC_OK);
    t0 = wal_peer_get_tid(sta[0], kTid);
    // The token is stored in two places, the current sequence context and the peer's 11az context,
    // and also travels in the request. The three checks that follow expect 0x2A in each.
    EXPECT_EQ(wal_rtt_11az_trigger_ntb_ranging(sta[0], 0x2A, kTid), 0u);
    EXPECT_EQ(cur(0)->ndpa_dia_tkn, 0x2A);
    EXPECT_EQ(wal_rtt_11az_peer_ctx_of(sta[0])->ndpa_dia_tkn, 0x2A);
    const auto msgs = requests_17();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, SCHED_REQ_MSG_ID);
    EXPECT_EQ(rd32(msgs[0].payload.data()), SCHED_REQ_11AZ_NTBR);
    // The payload holds the TID's pointer as a 32-bit word, so the test compares the pointer cut
    // to its low 32 bits.
    EXPECT_EQ(rd32(msgs[0].payload.data() + 16), (uint32_t)(uintptr_t)t0);
    EXPECT_EQ(rd32(msgs[0].payload.data() + 20), 0x2Au);
    EXPECT_EQ(wal_rtt_11az_trigger_ntb_ranging(sta[1], 1, 5), 3u) << "a TID the peer does not have";
    /* a trigger-based peer leaves the scheduler's ranging list as request 19 */
    (void)threads.take(kSched);
    // The removal request carries the peer's pointer at offset 16, the word in which an NTB
    // ranging request carries its TID.
    rtt_11az_tb_peer_unregister(sta[5]);
    const auto rm = threads.take(kSched);
    ASSERT_EQ(rm.size(), 1u);
    EXPECT_EQ(rd32(rm[0].payload.data()), SCHED_REQ_TBR_PEER_REMOVE);
    EXPECT_EQ(rd32(rm[0].payload.data() + 16), (uint32_t)(uintptr_t)sta[5]);
    /* the eight buffers are all current contexts: no previous one is left,
     * so delayed feedback has nowhere to keep a sequence */
    EXPECT_EQ(wal_rtt_11az_pool_free_count(c), 0u);
    // The lookup fails because all eight contexts are in use as current ones, although station 3
    // itself is in the table.
    EXPECT_EQ(prev(3), nullptr);
    // The token equals that of the current context, so a mismatch cannot be the cause of the 3.
    // The delayed path also needs a previous context, and the empty pool has none.
    EXPECT_EQ(deliver_lmr(3, lmr(cur(3)->ndpa_dia_tkn, 0, 0), 0, &collected), 3u);
    /* cleaning an entry frees it and its contexts */
    wal_rtt_11az_ctxt_clean(c, sta_mac(2).data());
    // Station 2 held one context, its current one, so the count goes from 0 to 1.
    EXPECT_EQ(wal_rtt_11az_pool_free_count(c), 1u);
    // This call takes the context just freed, which leaves station 3 with two and the pool with
    // none. Cleaning station 3 then gives both back, hence the 2 below.
    ASSERT_NE(prev(3), nullptr);
    wal_rtt_11az_ctxt_clean(c, sta_mac(3).data());
    EXPECT_EQ(wal_rtt_11az_pool_free_count(c), 2u) << "both of its contexts";
    EXPECT_NE(cur(8), nullptr) << "a freed entry takes the ninth peer";
}

TEST_F(WalRtt11az, TheSeventeenthHardwareRecordOfAPdevIsRefused)
{
    /* hand-made peers with extension records on the same pdev */
    std::vector<std::vector<uint8_t>> ext(17, std::vector<uint8_t>(WAL_PEER_EXT_BYTES, 0));
    // The records point into ext, so ext is declared first and therefore outlives the peers. These
    // peers are apart from the fixture's stations, which hold no record, so all sixteen places of
    // the pdev are free at the start.
    std::vector<wal_peer> p(17);
    std::vector<uint32_t> seen;
    for (uint32_t i = 0; i < 17; i++) {
        p[i].ext = ext[i].data();
        p[i].pdev = pdev;
    }
    for (uint32_t i = 0; i < 16; i++) {
        ASSERT_EQ(wal_rtt_11az_alloc(&p[i]), 0u) << i;
        seen.push_back(wal_rtt_11az_peer_ctx_of(&p[i])->vreg_index);
        // Repeating the allocation must neither fail nor use a second record. If it did use one,
        // the indices would skip and the sixteenth peer would find no record.
        EXPECT_EQ(wal_rtt_11az_alloc(&p[i]), 0u) << "a peer with a record keeps it";
        EXPECT_EQ(wal_rtt_11az_peer_ctx_of(&p[i])->vreg_index, seen.back());
    }
    for (uint32_t i = 0; i < 16; i++)
        EXPECT_EQ(seen[i], i + 1u) << "ranging index = position + 1";
    EXPECT_EQ(wal_rtt_11az_alloc(&p[16]), 2u);
    // An index of 0 stands for "no record", which is why the valid indices start at 1.
    EXPECT_EQ(wal_rtt_11az_peer_ctx_of(&p[16])->vreg_index, 0u);
    EXPECT_EQ(wal_rtt_11az_hw_info_of(&p[16]), nullptr);
    // Peer 5 held position 5 and thus index 6. With the other fifteen still taken, it is the one
    // place left for peer 16.
    wal_rtt_11az_peer_free(&p[5]);
    EXPECT_EQ(wal_rtt_11az_peer_ctx_of(&p[5])->vreg_index, 0u);
    EXPECT_EQ(wal_rtt_11az_alloc(&p[16]), 0u);
    EXPECT_EQ(wal_rtt_11az_peer_ctx_of(&p[16])->vreg_index, 6u) << "the freed record is taken again";
    // This gives all records back before the vectors go away. Peer 5 is in the loop too, although
    // it has no record by now, so freeing twice has to be harmless.
    for (auto &q : p)
        wal_rtt_11az_peer_free(&q);
}

TEST_F(WalRtt11az, KeysAndLtfBlocksReachTheRecordAndItsMacRow)
{
    wal_peer *p = sta[0];
    // Null LTF blocks are refused with 2. At this point the peer has no record either.
    EXPECT_EQ(wal_rtt_11az_install_ltf_params(p, 1, nullptr, nullptr), 2u);
    uint8_t key[32], a[32], b[32];
    // Each buffer gets a range of its own, from 0xA0, 0x40 and 0, so a wrong byte in the record
    // shows which source and which position it came from.
    for (uint32_t i = 0; i < 32; i++) {
        key[i] = (uint8_t)(0xA0 + i);
        a[i] = (uint8_t)(0x40 + i);
        b[i] = (uint8_t)i;
    }
    // Both numbers are wider than their fields on purpose. Key type 0x19 is cut to 9, and key id
    // 0x2C3 is cut to 0xC3 and becomes 0xD3 once bit 4 is set. The install also allocates the
    // record, as the peer had none.
    ASSERT_EQ(wal_rtt_11az_install_security_keys(p, 0x19, 0x2C3, key), 0u);
    rtt_11az_hw_info *r = wal_rtt_11az_hw_info_of(p);
    ASSERT_NE(r, nullptr);
    // The ranging index counts from 1 and the MAC rows from 0, so index 1 is row 0.
    const uint32_t k = wal_rtt_11az_peer_ctx_of(p)->vreg_index - 1u;
    EXPECT_EQ(r->key_word, 0x9u | RTT_11AZ_HW_SECURE) << "four bits of key type, then the secure mark";
    EXPECT_EQ(memcmp(r->key, key, 32), 0);
    EXPECT_EQ(r->keyid_word, 0xC3u | 0x10u) << "the key-id octet with bit 4 set";
    EXPECT_EQ(slot_word(k, 0), 0u) << "the key entry's row names only the record itself";
    // The low ten bits hold the index with bits 8 and 9 set, so index 1 reads as 0x301. The higher
    // bits are masked out because this test makes no statement about them.
    EXPECT_EQ(hwio_read((uint32_t)regs + MAC_RTT11AZ_PEER_PROG0_OFF) & 0x3FFu, (k + 1u) | 1u << 8 | 1u << 9)
        << "the MAC learns the secure peer's ranging index";
    EXPECT_EQ(hwio_read((uint32_t)regs + MAC_RTT11AZ_PEER_PROG1_OFF), p->sw_peer_id);
    // Bit 8 of word 4 is the row's valid mark. Keeping it clear until the LTF parameters are
    // installed means the MAC is not given a row whose LTF addresses are still unset.
    EXPECT_EQ(slot_word(k, 4) & 0x100u, 0u) << "not valid before the LTF material";
    ASSERT_EQ(wal_rtt_11az_install_ltf_params(p, 0xBEEF, a, b), 0u);
    /* block B in word pairs: word i of bytes 0-15, then word i of 16-31 */
    const uint8_t golden[32] = {0, 1, 2,  3,  16, 17, 18, 19, 4,  5,  6,  7,  20, 21, 22, 23,
                                8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31};
    // The first block is shuffled and the second is not: bytes 16-19 of b land at offsets 4-7,
    // directly after bytes 0-3, whereas a is copied unchanged.
    EXPECT_EQ(memcmp(r->ltf1, golden, 32), 0);
    EXPECT_EQ(memcmp(r->ltf2, a, 32), 0) << "block A follows as given";
    // The row packs three 40-bit addresses back to back into 120 bits. The first fills word 0 and
    // the low byte of word 1, the second the rest of word 1 and the low half of word 2, and the
    // third the high half of word 2 and the low 24 bits of word 3. The shifts below take each
    // address apart at those borders.
    const uint64_t sltf = (uint64_t)(uintptr_t)r->sltf, ltf = (uint64_t)(uintptr_t)r->ltf1;
    const uint64_t self = (uint64_t)(uintptr_t)r;
    EXPECT_EQ(slot_word(k, 0), (uint32_t)sltf);
    EXPECT_EQ(slot_word(k, 1), ((uint32_t)(sltf >> 32) & 0xFFu) | ((uint32_t)ltf & 0xFFFFFFu) << 8);
    EXPECT_EQ(slot_word(k, 2), ((uint32_t)(ltf >> 24) & 0xFFFFu) | ((uint32_t)self & 0xFFFFu) << 16);
    EXPECT_EQ(slot_word(k, 3) & 0xFFFFFFu, (uint32_t)(self >> 16) & 0xFFFFFFu);
    EXPECT_EQ(slot_word(k, 4) & 0x100u, 0x100u) << "the row is valid";
    EXPECT_EQ(wal_rtt_11az_get_hw_value(p), 0xBEEF);
    /* the parameter record and the hardware flag */
    const uint8_t rec14[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    uint8_t back[14] = {};
    // The setter and getter work by sw_peer_id instead of a peer pointer. The check on r->sltf
    // shows that the 14 bytes go straight into the record whose address the MAC row holds.
    EXPECT_EQ(wal_rtt_11az_set_sltf_params(p->sw_peer_id, rec14), 0u);
    EXPECT_EQ(wal_rtt_11az_get_sltf_params(p->sw_peer_id, back), 0u);
    EXPECT_EQ(memcmp(back, rec14, 14), 0);
    EXPECT_EQ(memcmp(r->sltf, rec14, 14), 0);
    EXPECT_EQ(wal_rtt_11az_set_hw_flag(p->sw_peer_id, 1), 0u);
    EXPECT_EQ(r->keyid_word & RTT_11AZ_HW_FLAG, RTT_11AZ_HW_FLAG);
    // Station 1 never had a key installed. The functions with a status answer 2 for it, while
    // wal_rtt_11az_get_hw_value has no status to give and returns 0, which a caller cannot tell
    // from a stored 0.
    EXPECT_EQ(wal_rtt_11az_set_hw_flag(sta[1]->sw_peer_id, 1), 2u) << "a peer without a record";
    EXPECT_EQ(wal_rtt_11az_get_sltf_params(sta[1]->sw_peer_id, back), 2u);
    EXPECT_EQ(wal_rtt_11az_get_hw_value(sta[1]), 0u);
    /* the peer's free takes the row and the record back */
    wal_rtt_11az_peer_free(p);
    EXPECT_EQ(slot_word(k, 4) & 0x100u, 0u);
    EXPECT_EQ(wal_rtt_11az_hw_info_of(p), nullptr);
}

TEST_F(WalRtt11az, PeerParametersAreCutToTheirFields)
{
    uint8_t params[WAL_RTT_11AZ_PARAMS_BYTES] = {};
    // Most bytes have bits set above their field, so a copy without a mask would spill into the
    // neighbour. 0xFD becomes 5 in three bits, 0xF9 and 0xFA become 1 and 2 and share a byte as
    // 0x11, and 0xEE becomes 0x2E in six bits.
    const uint8_t head[12] = {0xFF, 0xFD, 0x03, 0xA5, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0xEE};
    memcpy(params, head, sizeof(head));
    params[16] = 0x64;
    params[17] = 0x01;
    // Eight different bytes, 0x11 to 0x88, show the byte order of the 64-bit start time: the
    // lowest comes first.
    for (uint32_t i = 0; i < 8; i++)
        params[24 + i] = (uint8_t)(0x11 * (i + 1));
    params[32] = 0x01;
    params[36] = 0xFE;
    rtt_11az_peer_ctx *pc = wal_rtt_11az_peer_ctx_of(sta[0]);
    // These two fields are set before the call because the parameters must leave them alone. They
    // are expected again as bytes 6 and 7 of the golden record.
    pc->vreg_index = 4;
    pc->ndpa_dia_tkn = 0x33;
    ASSERT_EQ(wal_rtt_11az_set_peer_params(sta[0]->sw_peer_id, params), 0u);
    // The context is compared as raw bytes, which pins the position of each bit field and not just
    // its value. A reordered field would fail here even if all code using it were changed along.
    const uint8_t *g = reinterpret_cast<const uint8_t *>(pc);
    /* byte 0: security on, mode-2 bit clear (36 bit 0), LMR on, max_bw 5, RSSI valid */
    const uint8_t golden[9] = {
        0x01 | 0x04 | 5u << 3 | 0x40, 0xA5, 0x01 | 2u << 3, 0x03 | 4u << 3, 0x05 | 6u << 3, 0x3F, 4, 0x33, 0x2E};
    EXPECT_EQ(memcmp(g, golden, 9), 0);
    EXPECT_EQ(pc->periodicity_us, 0x164);
    EXPECT_EQ(pc->last_start_time_us, 0x8877665544332211ull);
    // An unknown peer id and null parameters give the same status, 2.
    EXPECT_EQ(wal_rtt_11az_set_peer_params(0xFFFF, params), 2u);
    EXPECT_EQ(wal_rtt_11az_set_peer_params(sta[0]->sw_peer_id, nullptr), 2u);
}

/* ---- feedback and the report -------------------------------------------------------------------- */

struct lmr_case {
    const char *name;
    // Nonzero when the LMR answers the sounding of its own sequence; zero when it may carry the
    // times of the sequence before.
    uint32_t immediate;
    bool prev_loc; /* the previous context holds a measurement */
    uint8_t token; /* the LMR's token: cur 5, prev 4 */
    // Sets 0x40 in the second error byte, body byte 16, which makes the handler treat the
    // station's measurement as invalid.
    bool invalid;
    // The handler's return value. It is separate from collected: a call can return 0 and still
    // have collected nothing, as in the case that merely saves the current context.
    uint32_t result;
    uint32_t collected;
    // A token of 0 after the call means that the context was used up and cur() now gives a fresh
    // one. If prev_after is 5 at the same time, the current context has become the previous one.
    uint8_t cur_after;    /* token of the current context after */
    uint8_t prev_after;   /* token of the previous context after */
    // This time also tells which context was reported, since the current one holds 0x5000 and the
    // previous one 0x4000.
    uint64_t reported_t1; /* 0: none reported */
};

TEST_F(WalRtt11az, LmrFeedbackKeepsOrMovesTheSequenceContexts)
{
    // An immediate LMR reports the current context whatever its token says. For a delayed one the
    // previous context decides. If it holds a measurement, token 4 reports it and moves the
    // current into its place, token 5 reports the current and uses up both, and token 7 is refused
    // with nothing moved. If it holds none, token 5 still reports the current, and any other token
    // saves it for the next LMR.
    const lmr_case cases[] = {
        {"immediate, match", 1, false, 5, false, 0, 1, 0, 4, 0x5000},
        {"immediate, mismatch still collects", 1, false, 9, false, 0, 1, 0, 4, 0x5000},
        {"delayed, invalid measurement saves the current", 0, true, 5, true, 3, 0, 0, 5, 0},
        {"delayed, previous token reports the previous", 0, true, 4, false, 0, 1, 0, 5, 0x4000},
        {"delayed, neither token", 0, true, 7, false, 3, 0, 5, 4, 0},
        {"delayed, current token with a previous", 0, true, 5, false, 0, 1, 0, 0, 0x5000},
        {"delayed, no previous measurement saves the current", 0, false, 7, false, 0, 0, 0, 5, 0},
        {"delayed, current token without a previous", 0, false, 5, false, 0, 1, 0, 0, 0x5000},
    };
    for (const lmr_case &k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts from a cleaned entry; otherwise contexts moved by the case before would
        // be found by cur() and prev().
        wal_rtt_11az_ctxt_clean(c, sta_mac(0).data());
        // The report buffer is started afresh, then a per-peer part is opened for the station.
        // Collected measurements are appended to that part, so it has to exist before the LMR
        // arrives.
        _wal_report_type2_buffer_init(pdev, 0, 36, 2);
        wal_report_type2_per_peer_report_buff_init(pdev, sta_mac(0).data(), 3, 0, 0);
        rtt_11az_seq_ctxt *s = cur(0);
        ASSERT_NE(s, nullptr);
        s->ndpa_dia_tkn = 5;
        s->flags = RTT_11AZ_SF_LOC_INFO_VALID;
        s->t1 = 0x5000;
        s->t4 = 0x9000;
        rtt_11az_seq_ctxt *p = prev(0);
        ASSERT_NE(p, nullptr);
        p->ndpa_dia_tkn = 4;
        p->flags = k.prev_loc ? RTT_11AZ_SF_LOC_INFO_VALID : 0u;
        p->t1 = 0x4000;
        p->t4 = 0x8000;
        // The count and the write position are taken before the call. The count shows whether a
        // record was added, and the position shows where the search for it may begin.
        const uint32_t meas = c->meas_count;
        uint8_t *rec_at = c->wr;
        uint32_t collected = 9;
        EXPECT_EQ(deliver_lmr(0, lmr(k.token, 0, 0, 0, k.invalid ? 0x40 : 0), k.immediate, &collected), k.result);
        EXPECT_EQ(collected, k.collected);
        EXPECT_EQ(c->meas_count, meas + (k.reported_t1 != 0 ? 1u : 0u));
        // The contexts are looked up again instead of using s and p, because the call may have
        // moved them or given them back to the pool.
        EXPECT_EQ(cur(0)->ndpa_dia_tkn, k.cur_after);
        EXPECT_EQ(prev(0)->ndpa_dia_tkn, k.prev_after);
        if (k.reported_t1 != 0) {
            /* the element marker and list start go first, then the record */
            uint8_t *r = rec_at;
            // Steps word by word over whatever was written before the record and stops at its tag
            // word. The bound c->wr ends the search if no record was written, and the ASSERT below
            // then fails.
            while (rd32(r) != 0x002b0040u && r < c->wr)
                r += 4;
            ASSERT_LT(r, c->wr);
            // The record stores t1 with the high word at offset 8 and the low word at offset 12.
            // The test times fit into the low word.
            EXPECT_EQ(rd32(r + 12), (uint32_t)k.reported_t1) << "t1 of the reported context";
        }
    }
}

TEST_F(WalRtt11az, ACollectedMeasurementCarriesTheRoundTripOfItsDistance)
{
    /* 20 m: 2 x 20 / c = 133425.6 ps; the station turns round in 17 ns */
    constexpr uint64_t kRtt = 133426, kTurn = 17000;
    // The two ends have unrelated clocks, so t1 and t2 start from very different values, each with
    // bits above 32. The distance must come from differences within one clock: t4 - t1 is 150426
    // and t3 - t2 is 17000, which leaves 133426 ps.
    constexpr uint64_t t1 = 0x0000123400001000ull, t2 = 0x0000000700000200ull;
    constexpr uint64_t t3 = t2 + kTurn, t4 = t1 + kRtt + kTurn;
    _wal_report_type2_buffer_init(pdev, 0, 36, 2);
    wal_report_type2_per_peer_report_buff_init(pdev, sta_mac(1).data(), 3, 0, 0);
    rtt_11az_seq_ctxt *s = cur(1);
    s->ndpa_dia_tkn = 3;
    s->t1 = t1;
    s->t4 = t4;
    s->tx_bw = 2;
    s->tx_nss = 1;
    s->tx_nrep = 0x13;
    s->tx_rate_b3 = 7;
    s->rssi[1][0] = 0x0000E0D0u;
    s->az_param[0] = 0x111;
    s->az_param[1] = 0x222;
    s->az_param[2] = 0x333;
    // The address of the peer's part is kept now, since the checks below read its counter and
    // parameters at fixed offsets from it.
    uint8_t *head = c->peer_head;
    ASSERT_NE(head, nullptr);
    uint32_t collected = 0;
    ASSERT_EQ(deliver_lmr(1, lmr(3, t3, t2, 0x21, 0x05), 1, &collected), 0u);
    EXPECT_EQ(collected, 1u);
    EXPECT_EQ(rd32(head + 12) & 0xFFu, 1u) << "one frame record counted";
    EXPECT_EQ(rd32(head + 32), 0x111u);
    EXPECT_EQ(rd32(head + 36), 0x222u);
    EXPECT_EQ(rd32(head + 40), 0x333u);
    EXPECT_EQ(rd32(head + 24), 0u);
    /* the responder's report closes the frame loop and hands over the
     * current half as the last, without switching halves */
    const uint32_t half = c->cur_idx;
    EXPECT_EQ(wal_rtt_11az_rsta_send_meas_report(pdev), 0u);
    EXPECT_EQ(c->cur_idx, half);
    EXPECT_EQ(c->cont, 0u);
    ASSERT_EQ(rec.halves.size(), 1u);
    EXPECT_EQ(rec.halves[0].more, 0u);
    const auto &h = rec.halves[0].bytes;
    // The terminating element must be the last word handed over, or a reader would run past the
    // last frame record.
    EXPECT_EQ(rtt_report::word(h, (uint32_t)h.size() - 4), WAL_RTT_TLV(WAL_RTT_TAG_LIST_END, 4))
        << "the loop is closed";
    // Zero means "not found yet" and also ends the loop at the first hit. The bound of 64 bytes
    // keeps the whole record inside the recorded half.
    uint32_t at = 0;
    for (uint32_t o = WAL_RTT_REPORT_START; o + 64 <= h.size() && at == 0; o += 4)
        if (rtt_report::word(h, o) == WAL_RTT_TLV(WAL_RTT_TAG_FRAME, WAL_RTT_FRAME_REC_BYTES))
            at = o;
    ASSERT_NE(at, 0u) << "the report holds a frame record";
    const uint8_t *r = h.data() + at;
    // Word 1 is taken from the record itself and is thus not checked. Times t1 and t2 are stored
    // in full with the high word first, while words 6 and 7 hold only the differences t3 - t2 and
    // t4 - t1, 32 bits each.
    const uint32_t golden[8] = {0x002b0040u,
                                rd32(r + 4),
                                (uint32_t)(t1 >> 32),
                                (uint32_t)t1,
                                (uint32_t)(t2 >> 32),
                                (uint32_t)t2,
                                (uint32_t)kTurn,
                                (uint32_t)(kRtt + kTurn)};
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(rd32(r + 4 * i), golden[i]) << "word " << i;
    EXPECT_EQ(rd32(r + 28) - rd32(r + 24), (uint32_t)kRtt) << "t4 - t1 - (t3 - t2) is the round trip of 20 m";
    // The context's fields can be found again in this word: bandwidth 2 at bit 3, rate byte 7 at
    // bit 16, stream value 1 at bit 20, and the repetition value 0x13 cut to 3 at bit 24.
    EXPECT_EQ(rd32(r + 32), 4u | 2u << 3 | 7u << 16 | 1u << 20 | 3u << 24) << "transmit rate word";
    // Error byte 15, 0x21, lands in the low half and byte 16, 0x05, in the high half.
    EXPECT_EQ(rd32(r + 48), 0x00050021u) << "error bytes 16 and 15";
    EXPECT_EQ(rd32(r + 40) & 0x80000000u, 0u);
}

/* ---- frames from stations --------------------------------------------------------------------- */

TEST_F(WalRtt11az, ShortNdpaAndLmrFramesAreCountedAndRefused)
{
    const auto full = ndpa(sta_mac(2), 0x2B);
    const uint32_t bad = c->az->rx_bad;
    // Length 16 is the critical one: it covers the addresses but stops just before byte 16, where
    // the NDPA has its token and the LMR its last error byte.
    for (uint32_t len : {0u, 10u, 16u}) {
        EXPECT_EQ(wal_rtt_11az_process_ndpa_rx(sta[2], full.data(), len), 3u) << len;
        const auto body = lmr(1, 0, 0);
        const auto h = header_from(sta_mac(2));
        EXPECT_EQ(wal_rtt_11az_lmr_rx_hdl(pdev, body.data(), len, h.data(), (uint32_t)h.size(), 1, nullptr), 3u);
    }
    const auto h = header_from(sta_mac(2));
    const auto body = lmr(1, 0, 0);
    // The transmitter address ends at byte 15, so a header needs at least 16 bytes. The body is
    // long enough here, so the header alone causes the refusal.
    EXPECT_EQ(wal_rtt_11az_lmr_rx_hdl(pdev, body.data(), (uint32_t)body.size(), h.data(), 15, 1, nullptr), 3u)
        << "a header without the whole transmitter address";
    // Three lengths with two frames each, plus the short header, make seven.
    EXPECT_EQ(c->az->rx_bad, bad + 7);
    EXPECT_EQ(cur(7), cur(7));
    // The smallest accepted length is enough for the token, even though the frame's STA Info is
    // cut off.
    EXPECT_EQ(wal_rtt_11az_process_ndpa_rx(sta[2], full.data(), WAL_RTT_11AZ_FRAME_MIN_BYTES), 0u);
    EXPECT_EQ(cur(2)->ndpa_dia_tkn, 0x2B) << "bits 2-7 of byte 16";
    // A null peer gives the same 3 as a short frame, and is tested before the frame could be used.
    EXPECT_EQ(wal_rtt_11az_process_ndpa_rx(nullptr, full.data(), (uint32_t)full.size()), 3u);
}

TEST_F(WalRtt11az, OnlyProtectedRangingActionsAreRecognised)
{
    struct row {
        uint8_t fc0, fc1, cat, act;
        uint32_t want;
    };
    // Each refused row differs from an accepted one in a single respect: the protected bit 0x40 in
    // the second byte, the frame type, the category, or an action just outside 1 to 3. Both action
    // frame types, 0xD0 and 0xE0, are accepted.
    const row rows[] = {
        {0xD0, 0x40, 34, 1, 1},
        {0xE0, 0x40, 34, 3, 1},
        {0xD0, 0x40, 34, 2, 1},
        {0xD0, 0x00, 34, 1, 0},
        {0xB0, 0x40, 34, 1, 0},
        {0xD0, 0x40, 33, 1, 0},
        {0xD0, 0x40, 34, 0, 0},
        {0xD0, 0x40, 34, 4, 0},
    };
    for (const row &r : rows) {
        uint8_t f[32] = {r.fc0, r.fc1};
        // The third argument of the call is the header length, so category and action are read at
        // offsets 24 and 25.
        f[24] = r.cat;
        f[25] = r.act;
        EXPECT_EQ(wal_rtt_is_prot_ranging_action(f, sizeof(f), 24), r.want)
            << std::hex << (int)r.fc0 << " " << (int)r.fc1 << " " << std::dec << (int)r.cat << " " << (int)r.act;
    }
    uint8_t f[26] = {0xD0, 0x40};
    f[24] = 34;
    f[25] = 1;
    // The length counts, not the array: the byte at 25 is a valid action, but a frame of 25 bytes
    // ends before it.
    EXPECT_EQ(wal_rtt_is_prot_ranging_action(f, 25, 24), 0u) << "the action byte lies past the frame";
    // A header length beyond the end of the frame must give 0 and must not wrap when the two
    // lengths are compared.
    EXPECT_EQ(wal_rtt_is_prot_ranging_action(f, 26, 30), 0u);
}

TEST_F(WalRtt11az, TheImagesLmrGoesToTheManagementPathWithTheRangingFlags)
{
    ASSERT_NE(pdev->tx_ctx, nullptr) << "the soc's pdev has its transmit context";
    uint8_t frame[32] = {0xD0};
    kbf b{};
    b.data = frame;
    // The two halves differ so that a swap would show: the low word 0x123 is expected at offset 32
    // and the high word 5 at offset 36 of the request.
    const uint64_t rate = 0x0000000500000123ull;
    /* the offload layer's thread is not the management thread */
    uint32_t st = 9;
    /* the caller's completion travels with the request */
    static int tag;
    const wal_local_cb cb = {&tag, [](void *, wal_peer *, kbf *, uint32_t, const void *) {}};
    on_thread(kSched, [&] { st = wal_rtt_11az_local_frame_send_with_rate(pdev, sta[4], 17, &b, &cb, rate); });
    ASSERT_EQ(st, 0u);
    std::vector<stand_in::msg> sent;
    for (stand_in::msg &m : threads.take(WLAN_THREAD_ID_BE))
        if (m.id == WAL_LOCAL_SEND_MSG_ID)
            sent.push_back(m);
    ASSERT_EQ(sent.size(), 1u) << "the request travels to \"WLAN BE\" as message 30";
    const uint8_t *r = sent[0].payload.data();
    EXPECT_EQ(rd32(r + 4), sta[4]->sw_peer_id);
    EXPECT_EQ(rd32(r + 8), 17u);
    // The link number occupies three bits of this word and is not part of what is tested, so it is
    // masked out before the comparison.
    EXPECT_EQ(rd32(r + 16) & ~(7u << WAL_LOCAL_REQ_LINK_SHIFT), WAL_RTT_11AZ_LFRAME_VALUE);
    EXPECT_EQ(rd32(r + 20), 0x20000000u) << "the ranging transmit flags";
    EXPECT_EQ(rd32(r + 32), 0x123u);
    EXPECT_EQ(rd32(r + 36), 5u);
    wal_local_send_req req{};
    // The size is checked before the copy, as a shorter payload would make memcpy read past its
    // end.
    ASSERT_GE(sent[0].payload.size(), sizeof req);
    memcpy(&req, r, sizeof req);
    EXPECT_EQ(req.cb_arg, &tag);
    EXPECT_EQ(req.cb, cb.cb) << "the completion runs the caller's handler";
    /* the station's NDPA first stores its token for the image's answer */
    const auto f = ndpa(sta_mac(4), 0x11);
    ASSERT_EQ(wal_rtt_11az_process_ndpa_rx(sta[4], f.data(), (uint32_t)f.size()), 0u);
    EXPECT_EQ(cur(4)->ndpa_dia_tkn, 0x11);
}

/* ---- the NTB sounding on the air ------------------------------------------------------------ */

/* The local send requests (message 30) "WLAN BE" was given. */
std::vector<wal_local_send_req> local_sends(stand_in_threads &threads)
{
    // The requests are copied out of the messages, but the buffers they point at are not. Each
    // returned buf must be given back by the test with wlan_mgmt_buf_free.
    std::vector<wal_local_send_req> out;
    for (stand_in::msg &m : threads.take(WLAN_THREAD_ID_BE))
        if (m.id == WAL_LOCAL_SEND_MSG_ID && m.payload.size() >= sizeof(wal_local_send_req)) {
            wal_local_send_req r;
            memcpy(&r, m.payload.data(), sizeof(r));
            out.push_back(r);
        }
    return out;
}

// Returns a copy of the bytes, so a test can free the buffer first and compare afterwards.
std::vector<uint8_t> frame_of(kbf *b) { return std::vector<uint8_t>(kbf_frame(b), kbf_frame(b) + kbf_len(b)); }

TEST_F(WalRtt11az, AnNtbSoundingAnnouncesTheSequenceAndItsAnswerEndsIt)
{
    wal_tid *tid = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(sta[2], 17, &tid, 0), WAL_TID_ALLOC_OK);
    const auto m = sta_mac(2);
    // The stamps are in PHY clock ticks, 960 to the microsecond. The answered row has a delay of
    // 960 * 68 + 64 = 65344 ticks, which is about 68.067 us or 68066667 ps.
    struct row {
        const char *what;
        uint32_t status, tod, toa;
        uint8_t code; /* the indication code the callback gets */
        uint64_t rtt_ticks;
    } rows[] = {
        {"answered", WAL_LOCAL_ST_OK, 1000, 1000 + 960 * 68 + 64, 0, 960 * 68 + 64},
        {"not answered", 1, 1000, 0, 1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        statuses.clear();
        // The sounding takes its token from the current context, so it is set in each round. It
        // comes out as the byte 0xAD of the expected frame.
        cur(2)->ndpa_dia_tkn = 0x2B;
        uint32_t st = 9;
        // The call runs on another thread than "WLAN BE", so the send is posted and can be taken
        // from the queue below.
        on_thread(kSched, [&] { st = wal_rtt_11az_ntb_sound(sta[2], 17); });
        ASSERT_EQ(st, 0u);
        const auto sends = local_sends(threads);
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_EQ(sends[0].tid, 17u);
        EXPECT_NE(sends[0].req_flags & WAL_LOCAL_REQ_RANGING, 0u) << "a ranging frame: its completion is stamped";
        /* golden bytes: control subtype 5, RA the peer, TA the vdev, the
         * token with the ranging variant, one STA Info with B27 */
        std::vector<uint8_t> want = {0x54, 0, 0, 0};
        want.insert(want.end(), m.begin(), m.end());
        want.insert(want.end(), kApMac, kApMac + 6);
        want.push_back(0x2B << 2 | 1);
        // The four bytes are one little-endian word, 0x08000000, in which bit 27 alone is set.
        for (uint8_t b : {0x00, 0x00, 0x00, 0x08})
            want.push_back(b);
        EXPECT_EQ(frame_of(sends[0].buf), want);
        ASSERT_NE(sends[0].cb, nullptr);
        wal_local_tx_rec rec{};
        rec.ts_valid = 1;
        rec.tod_clk = r.tod;
        rec.toa_clk = r.toa;
        // The completion is called by hand, with the time stamps the MAC would have delivered. The
        // status decides the outcome: the second row fails although ts_valid is set.
        sends[0].cb(sends[0].cb_arg, sta[2], sends[0].buf, r.status, &rec);
        wlan_mgmt_buf_free(sends[0].buf);
        // The completion does not call the status callback directly; it posts an indication to the
        // real-time thread. The loop plays that thread's part, and without it statuses would stay
        // empty.
        for (stand_in::msg &x : threads.take(WLAN_THREAD_ID_RT0))
            if (x.id == WAL_RTT_IND_MSG_ID)
                _wal_rtt_mt_cb(nullptr, x.payload.data(), (uint16_t)x.payload.size());
        ASSERT_EQ(statuses.size(), 1u) << "message 38 id 2 reached the status callback";
        EXPECT_EQ(statuses[0].kind, RTT_11AZ_ST_DONE);
        EXPECT_EQ(statuses[0].st.code, r.code);
        EXPECT_EQ(memcmp(statuses[0].st.peer_mac, m.data(), 6), 0);
        if (r.code == 0) {
            EXPECT_NE(cur(2)->flags & RTT_11AZ_SF_LOC_INFO_VALID, 0u);
            // The tolerance of 1 ps allows for the rounding when ticks are turned into
            // picoseconds.
            EXPECT_NEAR((double)(cur(2)->t4 - cur(2)->t1), (double)r.rtt_ticks * 1e6 / 960.0, 1.0)
                << "t4 - t1 is the answer's delay";
        } else {
            // The round before left the flag set for this peer, so this also shows that a failed
            // sounding does not keep an old measurement alive.
            EXPECT_EQ(cur(2)->flags & RTT_11AZ_SF_LOC_INFO_VALID, 0u);
        }
    }
    /* no peer: nothing is sent */
    EXPECT_EQ(wal_rtt_11az_ntb_sound(nullptr, 17), 2u);
    EXPECT_TRUE(local_sends(threads).empty());
}

TEST_F(WalRtt11az, TheRespondersLmrCarriesTheTimesOfTheAnnouncementItAnswered)
{
    const auto m = sta_mac(5);
    std::vector<uint8_t> vht = ndpa(m, 3);
    // Clearing the low two bits of byte 16 takes away the ranging mark but keeps the length and
    // token. Such a frame is refused, yet not counted as bad.
    vht[16] &= 0xFCu;
    std::vector<uint8_t> cut = ndpa(m, 3);
    // Sixteen bytes end just before the token, so this one is refused for its length and counted
    // in rx_bad.
    cut.resize(16);
    struct row {
        const char *what;
        std::vector<uint8_t> f;
        uint32_t toa, tod;
        uint32_t ret;
    } rows[] = {
        {"a cut announcement", cut, 100, 200, 3},
        {"a sounding announcement of another kind", vht, 100, 200, 3},
        {"an announcement the MAC did not answer", ndpa(m, 3), 100, 0, 3},
        {"a ranging announcement answered", ndpa(m, 0x15), 9600, 9600 + 960 * 68, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t bad = c->az->rx_bad;
        EXPECT_EQ(wal_rtt_11az_air_ndpa_rx(pdev, r.f.data(), (uint32_t)r.f.size(), r.toa, r.tod), r.ret);
        EXPECT_EQ(c->az->rx_bad, bad + (r.f.size() < WAL_RTT_11AZ_FRAME_MIN_BYTES ? 1u : 0u));
        if (r.ret != 0)
            EXPECT_EQ(wal_rtt_11az_rsta_lmr_send(sta[5], nullptr, 17), 2u) << "nothing measured: no LMR";
    }
    EXPECT_TRUE(local_sends(threads).empty());
    uint32_t st = 9;
    on_thread(kSched, [&] { st = wal_rtt_11az_rsta_lmr_send(sta[5], nullptr, 17); });
    ASSERT_EQ(st, 0u);
    const auto sends = local_sends(threads);
    ASSERT_EQ(sends.size(), 1u);
    const std::vector<uint8_t> f = frame_of(sends[0].buf);
    wlan_mgmt_buf_free(sends[0].buf);
    ASSERT_EQ(f.size(), 24u + WAL_RTT_11AZ_LMR_BODY_BYTES);
    /* golden bytes of the header and the fixed fields */
    std::vector<uint8_t> hdr = {0xD0, 0, 0, 0};
    hdr.insert(hdr.end(), m.begin(), m.end());
    hdr.insert(hdr.end(), kApMac, kApMac + 6);
    hdr.insert(hdr.end(), kApMac, kApMac + 6);
    // After two zero bytes of sequence control, which end the 24-byte header, come the action
    // bytes 4 and 47 and the token 0x15 copied from the announcement.
    hdr.insert(hdr.end(), {0, 0, 4, 47, 0x15});
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 27), hdr);
    uint64_t tod = 0, toa = 0;
    // Departure comes first, at byte 27, and arrival at byte 33, both 48 bits with the lowest byte
    // first. That is the order in which lmr() writes the two times for the receive path.
    for (uint32_t i = 0; i < 6; i++) {
        tod |= (uint64_t)f[27 + i] << (8 * i);
        toa |= (uint64_t)f[33 + i] << (8 * i);
    }
    // The frame has room for 48 bits, so the converted clock is masked to the same width before
    // the comparison.
    EXPECT_EQ(toa, wal_rtt_clk_ps(pdev, 9600, 1) & 0xFFFFFFFFFFFFull);
    EXPECT_EQ(tod, wal_rtt_clk_ps(pdev, 9600 + 960 * 68, 3) & 0xFFFFFFFFFFFFull);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 39, f.end()), std::vector<uint8_t>(6, 0)) << "no errors reported";
    // Sending used up the stored times, so the same announcement cannot be answered twice.
    EXPECT_EQ(wal_rtt_11az_rsta_lmr_send(sta[5], nullptr, 17), 2u) << "one LMR per measured announcement";
}

/* The MAC's status of the NDP it answered an announcement with gives the
 * answer's departure: the LMR sent after it carries that departure after
 * the announcement's arrival, also when the PHY clock wrapped between
 * the two; the status goes on as indication 3 with the peer's context. */
TEST_F(WalRtt11az, TheAnswersStatusGivesTheRespondersLmrItsDepartureAcrossTheClocksWrap)
{
    const auto m = sta_mac(5);
    uint8_t loc[WHAL_RTT_LOC_INFO_BYTES] = {0x03};
    const struct {
        const char *what;
        uint32_t toa, start;
    } rows[] = {
        {"within the clock", 9600, 9600 + 960 * 70},
        {"across the clock's wrap", 0xFFFFF000u, 0x00000100u},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const std::vector<uint8_t> a = ndpa(m, 0x16);
        // A departure of toa + 1 is nonzero, so the announcement counts as answered, but it is far
        // from the real one. The LMR can pass the check below only if the later status replaces
        // it.
        ASSERT_EQ(wal_rtt_11az_air_ndpa_rx(pdev, a.data(), (uint32_t)a.size(), r.toa, r.toa + 1), 0u);
        const uint32_t txs[2] = {6, 0};
        whal_rtt_ppdu_info p{};
        p.ranging = 1;
        memcpy(p.addr, m.data(), 6);
        p.start_ts = r.start;
        p.end_ts = r.start + 960 * 52;
        const whal_rtt_11az_tlvs t = {txs, &p, loc, nullptr};
        ASSERT_EQ(ar_wal_rtt_11az_resp_report(pdev, &t, nullptr), 0u);
        size_t results = 0;
        // The messages are taken and counted but not run through _wal_rtt_mt_cb. Exactly one
        // sequence result is expected for the status.
        for (stand_in::msg &x : threads.take(WLAN_THREAD_ID_RT0))
            if (x.id == WAL_RTT_IND_MSG_ID && x.payload.size() >= sizeof(wal_rtt_rx_ind_msg)) {
                wal_rtt_rx_ind_msg msg;
                memcpy(&msg, x.payload.data(), sizeof(msg));
                results += msg.id == RTT_11AZ_MSG_SEQ_RESULT ? 1u : 0u;
            }
        EXPECT_EQ(results, 1u);
        uint32_t st = 9;
        on_thread(kSched, [&] { st = wal_rtt_11az_rsta_lmr_send(sta[5], nullptr, 17); });
        ASSERT_EQ(st, 0u);
        const auto sends = local_sends(threads);
        ASSERT_EQ(sends.size(), 1u);
        const std::vector<uint8_t> f = frame_of(sends[0].buf);
        wlan_mgmt_buf_free(sends[0].buf);
        ASSERT_EQ(f.size(), 24u + WAL_RTT_11AZ_LMR_BODY_BYTES);
        uint64_t tod = 0, toa = 0;
        for (uint32_t i = 0; i < 6; i++) {
            tod |= (uint64_t)f[27 + i] << (8 * i);
            toa |= (uint64_t)f[33 + i] << (8 * i);
        }
        // Unsigned 32-bit subtraction gives the right distance across the wrap without a special
        // case.
        const uint32_t ticks = r.start - r.toa; /* modulo the 32-bit clock */
        // The difference is masked to 48 bits because the two times in the frame may themselves
        // wrap at that width. Each of them is rounded, hence the 2 ps.
        EXPECT_NEAR((double)((tod - toa) & 0xFFFFFFFFFFFFull), (double)ticks * 1e6 / 960.0, 2.0);
        for (stand_in::msg &x : threads.take(WLAN_THREAD_ID_RT0))
            if (x.id == WAL_RTT_IND_MSG_ID)
                _wal_rtt_mt_cb(nullptr, x.payload.data(), (uint16_t)x.payload.size());
        statuses.clear();
    }
}

/* A responder's LMR marked with the session's end is followed on its TID
 * by an FTM of dialog token 0 and the mark is spent.  The LMR's send
 * reports nothing of its own: the sequence's result it is sent for ends
 * the sequence. */
TEST_F(WalRtt11az, AnLmrMarkedWithTheSessionsEndIsFollowedByTheFtmStop)
{
    const auto m = sta_mac(5);
    EXPECT_EQ(wal_rtt_11az_set_ftm_stop_aggregation(0x7FF, 1), 2u) << "no such peer";
    ASSERT_EQ(wal_rtt_11az_set_ftm_stop_aggregation(sta[5]->sw_peer_id, 1), 0u);
    /* golden bytes of the stop: the LMR's addresses, public action 33,
     * tokens, times and errors all 0 */
    std::vector<uint8_t> stop = {0xD0, 0, 0, 0};
    stop.insert(stop.end(), m.begin(), m.end());
    stop.insert(stop.end(), kApMac, kApMac + 6);
    stop.insert(stop.end(), kApMac, kApMac + 6);
    stop.insert(stop.end(), {0, 0, 4, 33});
    // The resize appends zeros behind the two action bytes, which covers the tokens, times and
    // errors of the stop frame.
    stop.resize(24 + WAL_RTT_11AZ_FTM_STOP_BODY_BYTES, 0);
    // The mark is set once, before the loop. The second round therefore shows that the first LMR
    // used it up and that the next one goes out alone.
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "the marked LMR" : "the next LMR");
        statuses.clear();
        const std::vector<uint8_t> a = ndpa(m, 0x15);
        // Each LMR uses up its announcement, so every round needs a new one with a nonzero
        // departure.
        ASSERT_EQ(wal_rtt_11az_air_ndpa_rx(pdev, a.data(), (uint32_t)a.size(), 9600, 9600 + 960 * 68), 0u);
        uint32_t st = 9;
        on_thread(kSched, [&] { st = wal_rtt_11az_rsta_lmr_send(sta[5], nullptr, 17); });
        ASSERT_EQ(st, 0u);
        const auto sends = local_sends(threads);
        ASSERT_EQ(sends.size(), marked ? 2u : 1u);
        std::vector<std::vector<uint8_t>> frames;
        for (const auto &x : sends) {
            EXPECT_EQ(x.tid, 17u);
            frames.push_back(frame_of(x.buf));
            wlan_mgmt_buf_free(x.buf);
        }
        // Checked before byte 25 is read. Byte 25 is the action number, 47 for the LMR and 33 for
        // the stop.
        ASSERT_GE(frames[0].size(), 27u);
        EXPECT_EQ(frames[0][25], 47u) << "the LMR first";
        if (marked)
            EXPECT_EQ(frames[1], stop);
        for (stand_in::msg &x : threads.take(WLAN_THREAD_ID_RT0))
            if (x.id == WAL_RTT_IND_MSG_ID)
                _wal_rtt_mt_cb(nullptr, x.payload.data(), (uint16_t)x.payload.size());
        EXPECT_TRUE(statuses.empty()) << "no second end of the sequence";
    }
}

/* ---- sessions, registrations and the MAC ------------------------------------------------------- */

TEST_F(WalRtt11az, TheMacRangingStateFollowsTheFirstAndLastSession)
{
    // The position in the log before the steps, so that logs_since finds the lines of this test
    // alone. The same pattern is used wherever a log line is counted.
    const uint32_t seq = wlan_log_mem_written();
    const char *fmt = "rtt_11az_update_session_status: pdev_id:%d, activate:%d, state_change:%d, new "
                      "active_11az_session_cnt:%d";
    const struct {
        // Only the steps from 0 to 1 and from 1 to 0 sessions count as a change and touch the MAC.
        // The last row ends a session when none is active: the count stays at 0 and does not wrap.
        uint32_t activate, count, change, mac;
    } steps[] = {{1, 1, 1, 1}, {1, 2, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, 0}};
    for (const auto &s : steps) {
        rtt_11az_update_session_status(pdev, s.activate);
        EXPECT_EQ(rtt_11az_session_count(pdev), s.count);
        EXPECT_EQ(whal_rtt_11az_ranging_state_get(regs), s.mac);
    }
    const auto logs = logs_since(seq, fmt);
    ASSERT_EQ(logs.size(), 5u);
    for (uint32_t i = 0; i < 5; i++) {
        // Arguments 2 and 3 of the log line are state_change and the new session count.
        EXPECT_EQ(logs[i].args[2], steps[i].change) << i;
        EXPECT_EQ(logs[i].args[3], steps[i].count) << i;
    }
}

TEST_F(WalRtt11az, BssRegistrationsFreeTheirTableByteAndMacBit)
{
    for (uint32_t id = 0; id < 8; id++)
        ASSERT_EQ(wal_rtt_11az_setup_bssid_rsid(pdev, ap, id), 0u);
    EXPECT_EQ(whal_rtt_11az_bss_reg_get(regs), 0xFFu);
    // Expected register value. It loses one bit per round: after ids 0 to 2 it is 0xF8, so a free
    // that cleared a neighbour's bit would be seen at once.
    uint32_t mac = 0xFF;
    for (uint32_t id = 0; id < 8; id++) {
        EXPECT_EQ(wal_rtt_11az_bss_reg_byte(pdev, id), ap->vdev_id);
        EXPECT_EQ(wal_rtt_11az_free_and_setup_bssid_rsid(pdev, ap, id), 0u);
        mac &= ~(1u << id);
        // 255 marks a free table byte, so the table byte and the MAC bit must be released
        // together.
        EXPECT_EQ(wal_rtt_11az_bss_reg_byte(pdev, id), 255u);
        EXPECT_EQ(whal_rtt_11az_bss_reg_get(regs), mac) << "only id " << id << " is cleared";
    }
    const uint32_t seq = wlan_log_mem_written();
    // Ids 0 to 7 are valid. The call with 8 tests the first value outside, and the one with all
    // bits set makes sure that the id is not taken as a negative number.
    EXPECT_EQ(wal_rtt_11az_free_and_setup_bssid_rsid(pdev, ap, 8), 3u);
    EXPECT_EQ(wal_rtt_11az_free_and_setup_bssid_rsid(pdev, ap, 0xFFFFFFFFu), 3u);
    EXPECT_EQ(logs_since(seq, "rtt_11az_free_and_setup_bssid_rsid: ERR: Invalid bss_reg_id:%d ").size(), 2u);
    EXPECT_EQ(wal_rtt_11az_setup_bssid_rsid(pdev, ap, 8), 3u);
}

TEST_F(WalRtt11az, TbInitiatorsTakeTheLowestFreeBssidRegisterUntilAllFourAreBusy)
{
    const uint8_t bssid[4][6] = {
        {2, 0, 0, 0, 0, 0x10}, {2, 0, 0, 0, 0, 0x11}, {2, 0, 0, 0, 0, 0x12}, {2, 0, 0, 0, 0, 0x13}};
    // The return value is the register chosen, and registers are handed out from 0 upwards. Each
    // gets a different rsid, 100 to 103, to tell them apart when they are read back.
    for (uint32_t i = 0; i < 4; i++)
        ASSERT_EQ(wal_rtt_11az_alloc_and_setup_bssid_rsid(pdev, ap, 0, bssid[i], 100 + i), i);
    EXPECT_EQ(whal_rtt_11az_bss_reg_get(regs), 0x0Fu);
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(wal_rtt_11az_alloc_and_setup_bssid_rsid(pdev, ap, 0, bssid[0], 7), WAL_RTT_11AZ_BSSID_NONE)
        << "registers 4 to 7 are not the initiators'";
    EXPECT_EQ(whal_rtt_11az_bss_reg_get(regs), 0x0Fu);
    EXPECT_EQ(logs_since(seq, "wal_rtt_11az_alloc_and_setup_bssid_rsid: pdev_id:%d ERR: no free bss_reg_id").size(),
              1u);
    for (uint32_t i = 0; i < 4; i++) {
        uint8_t got[6];
        // The getter returns the rsid and writes the BSSID to got. The registers must still hold
        // the first four values after the refused fifth request.
        EXPECT_EQ(whal_rtt_11az_bssid_get(regs, i, got), 100 + i) << i;
        EXPECT_EQ(memcmp(got, bssid[i], 6), 0) << i;
    }
    /* A freed register is cleared and the next initiator takes it. */
    ASSERT_EQ(wal_rtt_11az_free_and_setup_bssid_rsid(pdev, ap, 2), 0u);
    uint8_t got[6];
    EXPECT_EQ(whal_rtt_11az_bssid_get(regs, 2, got), 0u);
    EXPECT_EQ(memcmp(got, "\0\0\0\0\0\0", 6), 0);
    const uint8_t other[6] = {2, 0, 0, 0, 0, 0x20};
    const uint32_t s1 = wlan_log_mem_written();
    EXPECT_EQ(wal_rtt_11az_alloc_and_setup_bssid_rsid(pdev, ap, 0, other, 0x1234), 2u);
    EXPECT_EQ(whal_rtt_11az_bssid_get(regs, 2, got), 0x1234u);
    EXPECT_EQ(memcmp(got, other, 6), 0);
    const auto logs = logs_since(s1,
                                 "wal_rtt_11az_alloc_and_setup_bssid_rsid: pdev_id:%d vdev_id:%d type:%d allocated "
                                 "bss_reg_id:%d, rsid:%d, bssid:%08x%04x");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args[3], 2u);
    EXPECT_EQ(logs[0].args[4], 0x1234u);
    EXPECT_EQ(wal_rtt_11az_alloc_and_setup_bssid_rsid(nullptr, ap, 0, other, 1), WAL_RTT_11AZ_BSSID_NONE);
    // Gives the four registers back at the end of the test, as registers 0, 1 and 3 still hold
    // their first users and register 2 its second.
    for (uint32_t i = 0; i < 4; i++)
        (void)wal_rtt_11az_free_and_setup_bssid_rsid(pdev, ap, i);
}

/* The MAC's latch request bit: it reads set for the first `hold` reads. */
struct latch_model {
    // Number of reads that still show the request bit set. With hold = 2 the third read is the
    // first to show it clear.
    uint32_t hold = 0;
    // Counts the polls made so far. The test sets it back to 0 before each run.
    uint32_t reads = 0;
    static bool read(uint32_t, uint32_t *v, void *ctx)
    {
        // The count goes up before the comparison, so hold = 0 answers the very first read with a
        // clear bit.
        auto *m = static_cast<latch_model *>(ctx);
        m->reads++;
        *v = m->reads <= m->hold ? MAC_LATCH_RANGING_SEQ : 0u;
        return true;
    }
    // Writes are accepted and ignored, so the request bit depends on the read count alone.
    static bool write(uint32_t, uint32_t, void *) { return true; }
    /* the request's own read-modify-write is one bus cycle, not a poll */
    static void write_masked(uint32_t, uint32_t, uint32_t value, uint32_t *written, void *)
    {
        if (written != nullptr)
            *written = value;
    }
};

TEST_F(WalRtt11az, MacAccessReadsTheRangingRegisters)
{
    const uint32_t base = (uint32_t)regs;
    latch_model lm;
    // The model keeps a pointer to lm, a local variable, so the block has to be removed before
    // this test ends. It covers just the four bytes of the latch register; the accesses below go
    // to other offsets.
    ASSERT_TRUE(hw_model::add_block({"test_latch",
                                     base + MAC_LATCH_CTRL_OFF,
                                     4,
                                     latch_model::read,
                                     latch_model::write,
                                     &lm,
                                     latch_model::write_masked}));
    hwio_write(base + MAC_RTT11AZ_SEQ_CNT_OFF, 0xABCDE);
    // Holds of 0 and 2 need 1 and 3 reads. With 3 the fourth read is clear, which is the last that
    // can succeed, and with 10 the reader gives up after four. The counter 0xABCDE reads as 0xCDE,
    // its low 12 bits, in every case.
    for (uint32_t hold : {0u, 2u, 3u, 10u}) {
        lm.hold = hold;
        lm.reads = 0;
        uint32_t gave_up = 9;
        EXPECT_EQ(whal_rtt_11az_seq_counter_read(regs, &gave_up), 0xCDEu) << hold;
        EXPECT_EQ(lm.reads, std::min(hold + 1u, 4u)) << "at most four polls, held " << hold;
        EXPECT_EQ(gave_up, hold >= 4 ? 1u : 0u);
    }
    lm.hold = 100;
    EXPECT_EQ(wal_rtt_11az_read_seq_counter(pdev), 0xCDEu) << "the value is read even when the latch never clears";
    ASSERT_TRUE(hw_model::remove_block(base + MAC_LATCH_CTRL_OFF));

    for (uint32_t i = 0; i < 11; i++)
        hwio_write(base + MAC_RTT11AZ_MAC_STATE_OFF + 4 * i, 0x1000 + i);
    for (uint32_t i = 0; i < 12; i++)
        hwio_write(base + MAC_RTT11AZ_CHAIN_DELAY_OFF + 4 * i, 0x2000 + i);
    for (uint32_t i = 0; i < 108; i++)
        hwio_write(base + MAC_RTT11AZ_DELAY_GROUP_OFF + 4 * i, 0x3000 + i);
    // A marker directly behind the last word, 6 * 9 * 2 = 108. If a seventh group were read, this
    // value would turn up in dg[6].
    hwio_write(base + MAC_RTT11AZ_DELAY_GROUP_OFF + 4 * 108, 0xDEAD);
    uint32_t st[12] = {};
    // The array is one word longer than the state, and this marker must survive the call.
    st[11] = 0x5A5A;
    wal_rtt_11az_read_mac_state(pdev, st);
    for (uint32_t i = 0; i < 11; i++)
        EXPECT_EQ(st[i], 0x1000 + i);
    EXPECT_EQ(st[11], 0x5A5Au) << "eleven words, no more";
    uint32_t cd[2][6] = {};
    wal_rtt_11az_read_chain_delays(pdev, cd);
    EXPECT_EQ(cd[0][0], 0x2000u);
    EXPECT_EQ(cd[0][5], 0x2005u);
    EXPECT_EQ(cd[1][0], 0x2006u);
    EXPECT_EQ(cd[1][5], 0x200Bu);
    // Seven groups although the MAC has six, so that writing too much is seen in dg[6] and stays
    // within the array.
    uint32_t dg[7][9][2] = {};
    uint32_t count = 0;
    wal_rtt_11az_read_delay_groups(pdev, dg, &count);
    EXPECT_EQ(count, 9u);
    EXPECT_EQ(dg[0][0][0], 0x3000u);
    EXPECT_EQ(dg[0][0][1], 0x3001u);
    // The words are laid out by group, then entry, then pair: group 2, entry 4, second word is
    // number (2 * 9 + 4) * 2 + 1 = 45, so 0x302D.
    EXPECT_EQ(dg[2][4][1], 0x3000u + (2 * 9 + 4) * 2 + 1);
    EXPECT_EQ(dg[5][8][1], 0x3000u + 107);
    EXPECT_EQ(dg[6][0][0], 0u) << "six groups, no more";
    hwio_write(base + MAC_RTT11AZ_PARAM_OFF, 0x12345678);
    EXPECT_EQ(wal_rtt_11az_get_mac_param(pdev), 0x5678);
    // The peer's programming ends up as index 3 with bits 8 and 9 set and 0x45 in the upper half,
    // 0x00450303 in all. The software peer id 0x123 goes into the second register.
    wal_rtt_11az_set_peer_hw(pdev, 3, 1, 0x123, 0x45, 1, 0);
    EXPECT_EQ(hwio_read(base + MAC_RTT11AZ_PEER_PROG0_OFF), 3u | 1u << 8 | 1u << 9 | 0x45u << 16);
    EXPECT_EQ(hwio_read(base + MAC_RTT11AZ_PEER_PROG1_OFF), 0x123u);
}

/* ---- message 38 ---------------------------------------------------------------------------- */

TEST_F(WalRtt11az, SequenceStatusesReachTheStatusCallback)
{
    // Codes 11 to 13 map to 1 to 3, and 28 to 33 map to 4 to 9. The values next to both ranges,
    // 10, 14, 27 and 34, must give 0 as everything else does.
    const struct {
        uint32_t mac, ind;
    } codes[] = {{11, 1},
                 {12, 2},
                 {13, 3},
                 {28, 4},
                 {29, 5},
                 {30, 6},
                 {31, 7},
                 {32, 8},
                 {33, 9},
                 {0, 0},
                 {10, 0},
                 {14, 0},
                 {27, 0},
                 {34, 0},
                 {255, 0}};
    for (const auto &k : codes)
        EXPECT_EQ(rtt_11az_ind_code(k.mac), k.ind) << k.mac;
    // Builds an indication and passes it straight to the message handler, so each status is there
    // when the call returns. The field b has the same value each time, to be found again in the
    // status.
    auto msg = [&](uint32_t id, uint16_t peer, uint8_t code, void *data) {
        wal_rtt_rx_ind_msg m{};
        m.id = id;
        m.pdev = pdev;
        m.data = data;
        m.sw_peer_id = peer;
        m.a = code;
        m.b = 0x77;
        _wal_rtt_mt_cb(nullptr, &m, WAL_RTT_IND_MSG_BYTES);
    };
    // Three kinds in turn: id 2 with a known peer, id 4 with none, and id 3 with a sequence
    // context. The peer id 0xFFFF means that the message names no peer.
    msg(2, sta[0]->sw_peer_id, 12, nullptr);
    msg(4, 0xFFFF, 29, nullptr);
    rtt_11az_seq_ctxt *s = cur(3);
    // The bits from 9 upwards hold the context's kind, and the handler accepts kind 1 as a result.
    // Kind 2 is tried further down and refused.
    s->flags = 1u << 9;
    s->status = 0xC0DE;
    msg(3, 0xFFFF, 11, s);
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0].kind, RTT_11AZ_ST_DONE);
    EXPECT_EQ(statuses[0].st.code, 2);
    EXPECT_EQ(statuses[0].st.b, 0x77);
    EXPECT_EQ(statuses[0].st.has_mac, 1);
    EXPECT_EQ(memcmp(statuses[0].st.peer_mac, sta_mac(0).data(), 6), 0);
    EXPECT_EQ(statuses[1].kind, RTT_11AZ_ST_IND);
    EXPECT_EQ(statuses[1].st.code, 5);
    EXPECT_EQ(statuses[1].st.has_mac, 0);
    EXPECT_EQ(statuses[2].kind, RTT_11AZ_ST_RESULT);
    // The message carried 11, which would map to 1. A result therefore does not take its code from
    // the message.
    EXPECT_EQ(statuses[2].st.code, 2);
    EXPECT_EQ(statuses[2].st.seq_status, 0xC0DEu);
    EXPECT_EQ(statuses[2].st.has_mac, 1) << "the result names its context's peer";
    EXPECT_EQ(memcmp(statuses[2].st.peer_mac, sta_mac(3).data(), 6), 0);
    /* id 3 with anything but a pool context of the right kind, and an
     * unknown peer, are taken without a read of what they point at */
    const uint32_t bad = c->az->rx_bad;
    // Eight bytes are too small for a context, so reading one through this pointer would leave the
    // array.
    uint8_t junk[8] = {};
    s->flags = 2u << 9;
    msg(3, 0xFFFF, 11, s);
    msg(3, 0xFFFF, 11, junk);
    // The address lies inside the pool but not at the start of a context, so a mere range test
    // would let it pass.
    msg(3, 0xFFFF, 11, reinterpret_cast<uint8_t *>(s) + 4);
    msg(3, 0xFFFF, 11, nullptr);
    EXPECT_EQ(statuses.size(), 3u);
    EXPECT_EQ(c->az->rx_bad, bad + 4);
    // Unlike a bad context pointer, an unknown peer id does not suppress the status. It is
    // delivered without an address.
    msg(2, 0x0FFE, 11, nullptr);
    ASSERT_EQ(statuses.size(), 4u);
    EXPECT_EQ(statuses[3].st.has_mac, 0) << "an id with no peer";
}

/* ---- responses the MAC generated ---------------------------------------------------------------- */

TEST_F(WalRtt11az, GeneratedResponsesReachTheRealTimeThreadAsIndicationsOneAndThree)
{
    // Takes the indications posted to the real-time thread without running them, so each test step
    // decides what to do with them. The message is copied, but its data pointer still refers to
    // the pool's own buffer or context.
    auto posted = [&] {
        std::vector<wal_rtt_rx_ind_msg> out;
        for (stand_in::msg &x : threads.take(WLAN_THREAD_ID_RT0))
            if (x.id == WAL_RTT_IND_MSG_ID && x.payload.size() >= sizeof(wal_rtt_rx_ind_msg)) {
                wal_rtt_rx_ind_msg m;
                memcpy(&m, x.payload.data(), sizeof(m));
                out.push_back(m);
            }
        return out;
    };
    (void)posted();
    const auto known = sta_mac(2);
    // The entry has to be made here, since reporting a response does not create one for an address
    // it does not know.
    ASSERT_NE(cur(2), nullptr) << "the peer has an entry of the table";
    uint8_t integrity[WHAL_RTT_INTEGRITY_BYTES];
    for (uint32_t i = 0; i < sizeof(integrity); i++)
        integrity[i] = (uint8_t)(0xA0 + i);
    uint8_t loc[WHAL_RTT_LOC_INFO_BYTES] = {};
    auto ppdu_for = [](const std::array<uint8_t, 6> &mac, uint8_t ranging) {
        whal_rtt_ppdu_info p{};
        p.word0 = 3u << 27 | 0x9u << 4; /* 160 MHz, FES status 9 */
        p.word1 = 0x5A;
        p.ranging = ranging;
        p.field = 0x1234;
        memcpy(p.addr, mac.data(), 6);
        p.start_ts = 0x00C0FFEEu;
        p.end_ts = 0x00C10000u;
        return p;
    };

    /* A generated response with its time stamps: a receive-indication
     * buffer with the sequence, the field and the departure, as id 1. */
    {
        // Bit 3 of the first word selects the response with time stamps, and the second word is
        // the sequence expected in the buffer.
        const uint32_t txs[2] = {1u << 3, 0xBEEFu};
        const whal_rtt_ppdu_info p = ppdu_for(known, 0);
        const whal_rtt_11az_tlvs t = {txs, &p, nullptr, nullptr};
        ASSERT_EQ(ar_wal_rtt_11az_resp_report(pdev, &t, nullptr), 0u);
        const auto m = posted();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].id, RTT_11AZ_MSG_RESP_IND);
        // The message names no peer, and both code bytes stand at 255.
        EXPECT_EQ(m[0].sw_peer_id, 0xFFFFu);
        EXPECT_EQ(m[0].a, 255u);
        EXPECT_EQ(m[0].b, 255u);
        ASSERT_NE(m[0].data, nullptr);
        wal_rtt_rx_ind_buf ind;
        memcpy(&ind, m[0].data, sizeof(ind));
        EXPECT_EQ(ind.seq, 0xBEEFu);
        EXPECT_EQ(ind.flags, 0x1234u);
        EXPECT_EQ(ind.tod_clk, p.start_ts);
        // The buffer belongs to whoever takes the message, so the test gives it back itself.
        // Keeping it would lower the pool count used further down.
        wal_rtt_rx_buf_free(m[0].data);
    }

    /* Ranging responses of the table's peer: generation 6 (kind 1) is a
     * sequence result, generation 5 (kind 2) is refused by the real-time
     * thread. */
    const struct {
        uint32_t gen;
        bool integrity;
        bool result;
    } kinds[] = {{6, true, true}, {6, false, true}, {5, true, false}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.gen);
        statuses.clear();
        // Cleared so that the bytes copied by the case before cannot make the case without
        // integrity data look as if it had some.
        memset(cur(2)->integrity, 0, sizeof(cur(2)->integrity));
        const uint32_t txs[2] = {k.gen, 0};
        const whal_rtt_ppdu_info p = ppdu_for(known, 1);
        const whal_rtt_11az_tlvs t = {txs, &p, loc, k.integrity ? integrity : nullptr};
        ASSERT_EQ(ar_wal_rtt_11az_resp_report(pdev, &t, nullptr), 0u);
        const auto m = posted();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].id, RTT_11AZ_MSG_SEQ_RESULT);
        // The message carries the context itself and no receive buffer, so nothing has to be freed
        // after this kind of indication.
        EXPECT_EQ(m[0].data, cur(2)) << "the peer's current context";
        rtt_11az_seq_ctxt *s = cur(2);
        EXPECT_EQ(s->tx_bw, 3u);
        EXPECT_EQ(s->tod_raw, p.start_ts);
        EXPECT_EQ(s->toa_raw, p.end_ts);
        EXPECT_EQ(s->status, 9u) << "the FES status";
        EXPECT_EQ(memcmp(s->peer_mac, known.data(), 6), 0);
        EXPECT_NE(s->flags & RTT_11AZ_SF_LOC_INFO_VALID, 0u);
        EXPECT_NE(s->flags & RTT_11AZ_SF_TX_TS_VALID, 0u);
        EXPECT_EQ(memcmp(s->integrity, integrity, sizeof(integrity)) == 0, k.integrity);
        const uint32_t bad = c->az->rx_bad;
        // A copy of the posted message with its pdev filled in, handed to the handler the way the
        // real-time thread would do it.
        wal_rtt_rx_ind_msg msg = m[0];
        msg.pdev = pdev;
        _wal_rtt_mt_cb(nullptr, &msg, WAL_RTT_IND_MSG_BYTES);
        if (k.result) {
            ASSERT_EQ(statuses.size(), 1u);
            EXPECT_EQ(statuses[0].kind, RTT_11AZ_ST_RESULT);
            EXPECT_EQ(statuses[0].st.code, 2);
            EXPECT_EQ(statuses[0].st.seq_status, 9u);
            EXPECT_EQ(statuses[0].st.has_mac, 1);
            EXPECT_EQ(memcmp(statuses[0].st.peer_mac, known.data(), 6), 0) << "the answered peer";
        } else {
            EXPECT_TRUE(statuses.empty());
            // Generation 5 stores kind 2 in the context, so the handler refuses it as it does any
            // context of the wrong kind, and counts it in rx_bad.
            EXPECT_EQ(c->az->rx_bad, bad + 1);
        }
    }

    /* A full real-time queue drops the indication and gives its buffer
     * back: the pool keeps all it had. */
    auto pool_left = [&] {
        std::vector<void *> taken;
        // Counts the free buffers by taking them until none is left and then returning them all,
        // so the pool is the same afterwards.
        while (void *b = wal_rtt_rx_buf_alloc(pdev, 1))
            taken.push_back(b);
        for (void *b : taken)
            wal_rtt_rx_buf_free(b);
        return taken.size();
    };
    {
        const size_t left = pool_left();
        ASSERT_GT(left, 0u);
        const uint32_t res6[2] = {6, 0}, gen_ts[2] = {1u << 3, 7};
        const whal_rtt_ppdu_info p = ppdu_for(known, 1);
        // Two reports of different cost: fill refers to the peer's context and needs no buffer, so
        // it can be repeated until the queue is full. gen takes a receive buffer first and so can
        // show a leak.
        const whal_rtt_11az_tlvs fill = {res6, &p, nullptr, nullptr}, gen = {gen_ts, &p, nullptr, nullptr};
        const uint32_t drops = c->debug_cnt[WAL_RTT_CNT_RXIND_DROP];
        // Stops at the first drop. The bound of 1000 ends the loop if the queue never fills, and
        // the ASSERT behind it then reports that.
        for (uint32_t i = 0; i < 1000 && c->debug_cnt[WAL_RTT_CNT_RXIND_DROP] == drops; i++)
            (void)ar_wal_rtt_11az_resp_report(pdev, &fill, nullptr);
        ASSERT_NE(c->debug_cnt[WAL_RTT_CNT_RXIND_DROP], drops) << "the queue is full";
        EXPECT_EQ(ar_wal_rtt_11az_resp_report(pdev, &gen, nullptr), 2u);
        EXPECT_EQ(pool_left(), left);
        (void)posted();
        EXPECT_EQ(ar_wal_rtt_11az_resp_report(pdev, &gen, nullptr), 0u) << "room again";
        const auto m = posted();
        ASSERT_EQ(m.size(), 1u);
        // The posted message now owns one buffer, which is the one missing from the count until it
        // is freed below.
        EXPECT_EQ(pool_left(), left - 1);
        wal_rtt_rx_buf_free(m[0].data);
    }

    /* Nothing to report: no entry for the address (none is taken for it),
     * not a ranging response, no PPDU information; refused: no status, no
     * pdev, no transmit status words. */
    const uint32_t free_before = wal_rtt_11az_pool_free_count(c);
    const uint32_t gen6[2] = {6, 0}, gen5[2] = {5, 0};
    const whal_rtt_ppdu_info stranger = ppdu_for(sta_mac(7), 1), plain = ppdu_for(known, 0);
    const whal_rtt_11az_tlvs none_txs = {nullptr, &plain, nullptr, nullptr};
    const struct {
        wal_pdev *pd;
        whal_rtt_11az_tlvs t;
        // Passes a null pointer in place of t, so a missing status as a whole can be tested in the
        // same table.
        bool null_tlvs;
        uint32_t want;
    } refused[] = {{pdev, {gen6, &stranger, nullptr, nullptr}, false, 2},
                   {pdev, {gen5, &plain, nullptr, nullptr}, false, 2},
                   {pdev, {gen6, nullptr, nullptr, nullptr}, false, 2},
                   {pdev, none_txs, false, 3},
                   {pdev, none_txs, true, 3},
                   {nullptr, {gen6, &plain, nullptr, nullptr}, false, 3}};
    // The two answers differ in meaning: 2 says that the input is well formed but there is nothing
    // to report, 3 that a required argument is null.
    for (const auto &r : refused)
        EXPECT_EQ(ar_wal_rtt_11az_resp_report(r.pd, r.null_tlvs ? nullptr : &r.t, nullptr), r.want);
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(wal_rtt_11az_pool_free_count(c), free_before);
    statuses.clear();
}

}  // namespace
