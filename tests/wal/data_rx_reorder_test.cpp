/*
 * The receive duplicate and replay check: the window decisions as one
 * table of frame sequences (first frame, held frames, duplicates, stale
 * and jumping frames, pool exhaustion, PN checks at the release), crafted
 * CCMP, GCMP and TKIP packet-number sequences against IEEE 802.11's
 * replay rule, the 128-bit comparison's parity rule, the report of
 * unknown transmitters (message 45), the release by timeout on the
 * settable clock, and random frames for the pools' bookkeeping.
 *
 * Every test runs on a task that plays "WLAN RT0" with a timer list, as
 * the receive thread does; message 45 lands in a stand-in FIFO.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/stand_in_fifo.h"
#include "tests/support/test_support.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wal_rx_local_double.h"
#include "wal/data_rx_reorder.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_rx.h"
#include "wal/wal_vdev.h"

namespace {

const char kStaleLog[] = "DATA_TXRX_DBGID_DUP_CHECK vdev_id = %d tcp_info=0x%x SN=0x%x last_pn_valid=0x%x "
                         "offset_winsize=0x%x";
const char kReplayLog[] = "DATA_TXRX_DBGID_REPLAY_CHECK 0x%x KeyId=0x%x oldPN=0x%x newPN=0x%x";
const uint16_t kTimeouts[4] = {100, 200, 300, 400};
constexpr uint64_t kTicksPerMs = 19200;
/* The soc arena the thread slot's pseudo block comes from. */
alignas(64) uint8_t g_soc_mem[1u << 20];

uint32_t log_count(uint32_t from, const char *fmt)
{
    uint32_t n = 0;
    for (uint32_t i = from; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && std::string(wlan_log_desc_at(r.desc_index)->fmt) == fmt)
            n++;
    }
    return n;
}

/* A frame: its descriptor and receive status; the status's first word
 * carries the sequence number so that deliveries can be told apart. */
struct frame {
    data_rx_desc d{};
    data_rx_status s{};
};

frame mk(uint32_t seq, uint64_t pn = 0, uint32_t mpdu = 0, uint8_t key = 0)
{
    frame f;
    f.d.seq = (uint16_t)seq;
    f.d.has_mpdu = 1;
    f.d.mpdu_word = mpdu;
    f.d.key_id = key;
    for (int i = 0; i < 8; i++)
        f.d.pn[i] = (uint8_t)(pn >> (8 * i));
    f.s.words[0] = seq;
    return f;
}

/* The sequence numbers delivered since the last reset, in order. */
std::vector<uint32_t> delivered()
{
    const wal_rx_local_rec *r = wal_rx_local_get();
    std::vector<uint32_t> out;
    const uint32_t first = r->notes > WAL_RX_LOCAL_KEEP ? r->notes - WAL_RX_LOCAL_KEEP : 0;
    for (uint32_t i = first; i < r->notes; i++) {
        data_rx_status s;
        memcpy(&s, r->last[i % WAL_RX_LOCAL_KEEP].block, sizeof(s));
        out.push_back(s.words[0]);
    }
    return out;
}

uint32_t sum(uint32_t data_rx_stats::*field)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < DATA_RX_STATS_IDX; i++)
        n += data_rx_stats_get(0, i)->*field;
    return n;
}

uint32_t flushed(uint32_t reason)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < DATA_RX_STATS_IDX; i++)
        n += data_rx_stats_get(0, i)->flushed[reason];
    return n;
}

/* Runs fn on a task playing "WLAN RT0" with a timer list and a stand-in
 * FIFO for its messages. */
void on_rt(const std::function<void(virtual_rt0::Thread &, stand_in::fifo_thread &)> &fn)
{
    test_support::task t;
    t.start(
        [&] {
            virtual_rt0::Thread rt;
            if (!rt.enter()) {
                ADD_FAILURE() << "no thread slot";
                return;
            }
            stand_in::fifo_thread fifo(DATA_RX_UNKNOWN_TA_THREAD, "WLAN RT0", 512);
            fn(rt, fifo);
            /* nothing stays held: the lists' timers go with this thread */
            data_rx_reorder_flush_all();
            fifo.restore();
            rt.leave();
        },
        "rt0");
    t.join();
}

class DataRxReorder : public ::testing::Test {
protected:
    wal_pdev pdev{};
    wal_vdev vdev{};
    wal_peer peer{};
    data_rx_peer_state st{};
    bool was_virtual = false;

    void SetUp() override
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        was_virtual = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        kora_sim::advance_ticks(kTicksPerMs * 5000);
        vdev.vdev_id = 3;
        reset(6, 64);
    }
    void TearDown() override { kora_sim::set_virtual_clock(was_virtual); }

    void reset(uint8_t cipher, uint16_t win)
    {
        data_rx_reorder_attach(kTimeouts);
        wal_rx_local_clear();
        data_rx_peer_state_init(&st, 7, cipher, 1);
        for (data_rx_tid_state &t : st.tid)
            t.win_sz = win;
        peer.rx_dup_state = &st;
    }
    void rx(frame f, uint32_t tid = 0) { data_rx_dup_check(&pdev, &vdev, &peer, &f.d, tid, &f.s); }
    static void ms(uint32_t n) { kora_sim::advance_ticks(kTicksPerMs * n); }
};

/* ---- the window, as one table ---------------------------------------------------------- */

struct step {
    uint32_t tid;
    uint32_t seq;
    uint64_t pn;
};
struct window_case {
    const char *name;
    uint16_t win;
    uint32_t mpdu; /* MPDU word of every frame */
    std::vector<step> steps;
    std::vector<uint32_t> delivered;
    uint32_t dropped; /* handed to wal_rx_stats_from_de */
    uint32_t dup, stale, stale_logs, pn_fail;
    uint32_t flush_ahead, flush_pool; /* frames flushed for a jump ahead, for an empty pool */
    uint16_t win_start0;              /* TID 0's window start afterwards */
};

TEST_F(DataRxReorder, WindowTable)
{
    const uint32_t P = DATA_RX_MPDU_PROTECTED;
    const window_case cases[] = {
        {"first frame of a TID is the expected one", 64, 0, {{0, 100, 0}}, {100}, 0, 0, 0, 0, 0, 0, 0, 100},
        {"one ahead is held, both go up in order",
         64,
         0,
         {{0, 100, 0}, {0, 102, 0}, {0, 101, 0}},
         {100, 101, 102},
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         102},
        {"window 1 drops a repeat of the start",
         1,
         0,
         {{0, 100, 0}, {0, 100, 0}, {0, 105, 0}},
         {100, 105},
         1,
         1,
         0,
         0,
         0,
         0,
         0,
         105},
        {"window 64: offset 3996 is stale and logged",
         64,
         0,
         {{0, 1000, 0}, {0, 901, 0}},
         {1000},
         1,
         0,
         1,
         1,
         0,
         0,
         0,
         1000},
        {"window 64: offset 4095 is stale without a log",
         64,
         0,
         {{0, 1000, 0}, {0, 1000, 0}},
         {1000},
         1,
         0,
         1,
         0,
         0,
         0,
         0,
         1000},
        {"window 64: offset 1096 flushes the context first",
         64,
         0,
         {{0, 1000, 0}, {0, 1003, 0}, {0, 2097, 0}},
         {1000, 1003, 2097},
         0,
         0,
         0,
         0,
         0,
         1,
         0,
         2097},
        {"a held frame received twice is a duplicate",
         64,
         0,
         {{0, 100, 0}, {0, 102, 0}, {0, 102, 0}},
         {100},
         1,
         1,
         0,
         0,
         0,
         0,
         0,
         100},
        {"a third context flushes both",
         64,
         0,
         {{0, 100, 0}, {0, 102, 0}, {1, 200, 0}, {1, 202, 0}, {2, 300, 0}, {2, 302, 0}},
         {100, 200, 300, 102, 202, 302},
         0,
         0,
         0,
         0,
         0,
         0,
         2,
         102},
        /* the release checks PNs of protected frames against the TID's last one (24 bits) */
        {"24-bit PN one above is accepted",
         64,
         P,
         {{0, 100, 0}, {0, 102, 0x000011}, {0, 101, 0x000010}},
         {100, 101, 102},
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         102},
        {"24-bit PN equal is refused",
         64,
         P,
         {{0, 100, 0}, {0, 102, 0x000010}, {0, 101, 0x000010}},
         {100, 101},
         1,
         0,
         0,
         0,
         1,
         0,
         0,
         102},
        {"24-bit PN compares the low 24 bits only",
         64,
         P,
         {{0, 100, 0}, {0, 102, 0x1000010}, {0, 101, 0x000010}},
         {100, 101},
         1,
         0,
         0,
         0,
         1,
         0,
         0,
         102},
        /* four held records fill the pdev's pool: the fifth flushes every context
         * and is delivered at once; the expected frame then finds no context */
        {"record pool exhaustion",
         64,
         0,
         {{0, 100, 0}, {0, 102, 0}, {0, 103, 0}, {0, 104, 0}, {0, 105, 0}, {0, 107, 0}, {0, 108, 0}},
         {100, 102, 103, 104, 105, 107, 108},
         0,
         0,
         0,
         0,
         0,
         0,
         4,
         108},
        {"an expected frame that finds the record pool empty",
         64,
         0,
         {{0, 100, 0}, {0, 102, 0}, {0, 103, 0}, {0, 104, 0}, {1, 200, 0}, {1, 202, 0}, {0, 101, 0}},
         {100, 200, 102, 103, 104, 202, 101},
         0,
         0,
         0,
         0,
         0,
         0,
         4,
         101},
    };
    on_rt([&](virtual_rt0::Thread &, stand_in::fifo_thread &) {
        for (const window_case &c : cases) {
            SCOPED_TRACE(c.name);
            reset(1, c.win);
            const uint32_t log0 = wlan_log_mem_written();
            for (const step &s : c.steps)
                rx(mk(s.seq, s.pn, c.mpdu), s.tid);
            EXPECT_EQ(delivered(), c.delivered);
            EXPECT_EQ(wal_rx_local_get()->stats_drops, c.dropped);
            EXPECT_EQ(sum(&data_rx_stats::dup), c.dup);
            EXPECT_EQ(sum(&data_rx_stats::stale), c.stale);
            EXPECT_EQ(log_count(log0, kStaleLog), c.stale_logs);
            EXPECT_EQ(sum(&data_rx_stats::pn_fail), c.pn_fail);
            EXPECT_EQ(flushed(DATA_RX_FLUSH_AHEAD), c.flush_ahead);
            EXPECT_EQ(flushed(DATA_RX_FLUSH_POOL), c.flush_pool);
            EXPECT_EQ(st.tid[0].win_start, c.win_start0);
        }
    });
}

/* The verdict in each frame's status: a repeat of a frame already received
 * (a held frame again, the window start again, a stale number) is told
 * apart from a frame that passes or is held and from other drops. */
TEST_F(DataRxReorder, VerdictTellsRepeatsFromOtherFrames)
{
    on_rt([&](virtual_rt0::Thread &, stand_in::fifo_thread &) {
        auto verdict = [&](frame f) {
            data_rx_dup_check(&pdev, &vdev, &peer, &f.d, 0, &f.s);
            return (uint32_t)f.s.verdict;
        };
        const uint32_t P = DATA_RX_VERDICT_PASS, R = DATA_RX_VERDICT_REPEAT;
        reset(1, 64);
        EXPECT_EQ(verdict(mk(100)), P) << "the expected frame";
        EXPECT_EQ(verdict(mk(102)), P) << "held";
        EXPECT_EQ(verdict(mk(102)), R) << "held twice";
        EXPECT_EQ(verdict(mk(100)), R) << "the released start again (offset 4095)";
        EXPECT_EQ(verdict(mk(101)), P) << "releases both";
        reset(1, 1);
        EXPECT_EQ(verdict(mk(7)), P);
        EXPECT_EQ(verdict(mk(7)), R) << "window 1: the start again";
        EXPECT_EQ(verdict(mk(8, 0, DATA_RX_MPDU_DROP_BITS)), DATA_RX_VERDICT_DROP) << "an error frame";
        data_rx_reorder_flush_all();
    });
}

/* The stale log's words: vdev id, protocol bits, start and number, the
 * PN-valid bits, window and offset. */
TEST_F(DataRxReorder, StaleLogWords)
{
    on_rt([&](virtual_rt0::Thread &, stand_in::fifo_thread &) {
        rx(mk(1000));
        const uint32_t log0 = wlan_log_mem_written();
        frame f = mk(901);
        f.d.proto = (1u << 12) | (1u << 15);
        rx(f);
        bool seen = false;
        for (uint32_t i = log0; i < wlan_log_mem_written(); i++) {
            wlan_log_mem_rec r;
            if (!wlan_log_mem_read(i, &r) || std::string(wlan_log_desc_at(r.desc_index)->fmt) != kStaleLog)
                continue;
            seen = true;
            EXPECT_EQ(r.args[0], 3u);
            EXPECT_EQ(r.args[1], 0xBABA0011u);
            EXPECT_EQ(r.args[2], 1000u | 901u << 16);
            EXPECT_EQ(r.args[4], 64u | 3996u << 16);
        }
        EXPECT_TRUE(seen);
    });
}

/* ---- PN sequences of real ciphers ---------------------------------------------------------- */

/* The 48-bit PN of a CCMP or GCMP header (PN0 PN1 rsvd keyid PN2..PN5)
 * or of a TKIP header (TSC1 WEPSeed TSC0 keyid TSC2..TSC5). */
uint64_t pn_of(uint32_t cipher, const uint8_t h[8])
{
    const uint64_t hi = (uint64_t)h[4] << 16 | (uint64_t)h[5] << 24 | (uint64_t)h[6] << 32 | (uint64_t)h[7] << 40;
    if (cipher == WAL_KEY_TYPE_TKIP)
        return hi | (uint64_t)h[2] | (uint64_t)h[0] << 8;
    return hi | (uint64_t)h[0] | (uint64_t)h[1] << 8;
}

/* The header each cipher carries for a PN. */
std::vector<uint8_t> hdr_of(uint32_t cipher, uint64_t pn, uint8_t key)
{
    const uint8_t k = (uint8_t)(0x20u | key << 6);
    if (cipher == WAL_KEY_TYPE_TKIP)
        return {(uint8_t)(pn >> 8),
                (uint8_t)(((pn >> 8) | 0x20) & 0x7F),
                (uint8_t)pn,
                k,
                (uint8_t)(pn >> 16),
                (uint8_t)(pn >> 24),
                (uint8_t)(pn >> 32),
                (uint8_t)(pn >> 40)};
    return {(uint8_t)pn,
            (uint8_t)(pn >> 8),
            0,
            k,
            (uint8_t)(pn >> 16),
            (uint8_t)(pn >> 24),
            (uint8_t)(pn >> 32),
            (uint8_t)(pn >> 40)};
}

TEST_F(DataRxReorder, CipherPnSequencesFollowTheReplayRule)
{
    struct pn_step {
        uint64_t pn;
        uint8_t key;
    };
    /* 802.11: a frame is accepted only when its PN is above the last one
     * accepted for the TID and key; the PN never wraps. */
    const pn_step seq[] = {{1, 0},
                           {2, 0},
                           {2, 0},
                           {1, 0},
                           {0xFFFFFFFFull, 0},
                           {0x100000000ull, 0},
                           {0xFFFFFFFFull, 0},
                           {0x100000001ull, 0},
                           {0x100000003ull, 0},
                           {0x100000002ull, 0},
                           {0x100000004ull, 1},
                           {0xFFFFFFFFFFFFull, 0},
                           {0, 0},
                           {0xFFFFFFFFFFFFull, 0}};
    const uint32_t ciphers[] = {WAL_KEY_TYPE_AES_CCM,
                                WAL_KEY_TYPE_AES_CCM256,
                                WAL_KEY_TYPE_AES_GCM,
                                WAL_KEY_TYPE_AES_GCM256,
                                WAL_KEY_TYPE_TKIP};
    on_rt([&](virtual_rt0::Thread &, stand_in::fifo_thread &) {
        for (uint32_t cipher : ciphers) {
            SCOPED_TRACE(cipher);
            reset((uint8_t)cipher, 64);
            const uint32_t log0 = wlan_log_mem_written();
            uint64_t last = 0;
            bool have = false;
            std::vector<uint32_t> want;
            uint32_t rejects = 0;
            for (uint32_t i = 0; i < sizeof(seq) / sizeof(seq[0]); i++) {
                const std::vector<uint8_t> h = hdr_of(cipher, seq[i].pn, seq[i].key);
                const uint64_t pn = pn_of(cipher, h.data());
                ASSERT_EQ(pn, seq[i].pn);
                const uint32_t key = h[3] >> 6;
                const bool accept = key == 0 && (!have || pn > last);
                if (accept) {
                    last = pn;
                    have = true;
                    want.push_back(100 + i);
                } else {
                    rejects++;
                }
                rx(mk(100 + i, pn, DATA_RX_MPDU_PROTECTED, (uint8_t)key));
            }
            EXPECT_EQ(delivered(), want);
            EXPECT_EQ(wal_rx_local_get()->stats_drops, rejects);
            EXPECT_EQ(log_count(log0, kReplayLog), rejects);
        }
    });
}

/* The 128-bit comparison: words 2-3 first, then 0-1; with the window
 * flag its parity rule refuses a PN of the wrong parity for the
 * direction. */
TEST_F(DataRxReorder, WideComparisonAndParity)
{
    struct c128 {
        uint64_t old_hi, old_lo, new_hi, new_lo;
        uint32_t direction;
        uint32_t reject;
    };
    const c128 cases[] = {
        {0, 2, 0, 4, 0, 1}, /* even PN, direction clear: parity refuses */
        {0, 2, 0, 5, 0, 0}, /* odd above, direction clear */
        {0, 3, 0, 4, 1, 0}, /* even above, direction set */
        {0, 3, 0, 5, 1, 1}, /* odd, direction set: parity refuses */
        {1, 0, 0, 9, 0, 1}, /* high words decide first */
        {0, 9, 1, 1, 0, 0}, /* a larger high word wins over smaller low words */
        {1, 7, 1, 7, 0, 1}, /* equal */
    };
    for (const c128 &c : cases) {
        data_rx_peer_state_init(&st, 7, WAL_KEY_TYPE_WAPI, 1);
        st.word0 |= 1u << DATA_RX_PN_VALID_SHIFT;
        uint8_t o[16], n[16];
        memcpy(o, &c.old_lo, 8);
        memcpy(o + 8, &c.old_hi, 8);
        memcpy(n, &c.new_lo, 8);
        memcpy(n + 8, &c.new_hi, 8);
        EXPECT_EQ(data_rx_replay_check(n, o, WAL_KEY_TYPE_WAPI, 0, c.direction, 1, &st, 0) != 0, c.reject != 0)
            << c.old_hi << ":" << c.old_lo << " -> " << c.new_hi << ":" << c.new_lo;
    }
    /* a cipher index the table does not know refuses */
    uint8_t a[16] = {1}, b[16] = {2};
    EXPECT_NE(data_rx_replay_check(b, a, 12, 0, 0, 1, &st, 0), 0u);
    EXPECT_NE(data_rx_replay_check(b, a, 0, 0, 0, 1, &st, 0), 0u);
    EXPECT_NE(data_rx_replay_check(b, a, 6, 0, 0, 1, &st, 11), 0u);
}

/* A frame with the pending key id switches keys and is compared with the
 * switch PN; a replay right after the switch is taken only when the
 * vdev's security byte allows it. */
TEST_F(DataRxReorder, KeySwitch)
{
    for (uint8_t sec : {0, 2}) {
        data_rx_peer_state_init(&st, 7, WAL_KEY_TYPE_AES_CCM, 1);
        st.vdev_sec = sec;
        st.word0 |= 1u << DATA_RX_PN_VALID_SHIFT;
        st.pend_key_id = 1;
        st.pend_pn[0] = 50;
        uint8_t last[16] = {90}, nw[16] = {40};
        EXPECT_EQ(data_rx_replay_check(nw, last, WAL_KEY_TYPE_AES_CCM, 1, 0, 0, &st, 0) != 0, sec == 0);
        EXPECT_EQ(st.cur_key_id, 1u);
        EXPECT_EQ(st.pend_key_id, DATA_RX_KEY_ID_NONE);
        EXPECT_NE(st.word0 & DATA_RX_STATE_KEY_SWITCHED, 0u);
        EXPECT_EQ(st.switch_pn[0], sec != 0 ? 40u : 50u);
        /* the old key id is refused now */
        uint8_t up[16] = {95};
        EXPECT_NE(data_rx_replay_check(up, last, WAL_KEY_TYPE_AES_CCM, 0, 0, 0, &st, 0), 0u);
    }
    /* no pending key: a frame key id of 255 is not a switch */
    data_rx_peer_state_init(&st, 7, WAL_KEY_TYPE_AES_CCM, 1);
    uint8_t z[16] = {}, one[16] = {1};
    EXPECT_NE(data_rx_replay_check(one, z, WAL_KEY_TYPE_AES_CCM, 255, 0, 0, &st, 0), 0u);
    EXPECT_EQ(st.word0 & DATA_RX_STATE_KEY_SWITCHED, 0u);
}

/* ---- frames that skip the window ---------------------------------------------------------------- */

/* A frame the check drops goes to the drop path with its status as it
 * came: the owner that its halfword at 14 names (bits 14-15) is the one
 * the buffer's return counts it for. */
TEST_F(DataRxReorder, ADroppedFrameGoesBackToTheOwnerItsStatusNames)
{
    on_rt([&](virtual_rt0::Thread &, stand_in::fifo_thread &) {
        const uint16_t owners[] = {0x0000, 0x4000, 0xC123, 0x4FFF};
        for (uint16_t o : owners) {
            frame f = mk(7);
            f.s.thread_hw = o;
            rx(f, 11); /* a TID above 10 is dropped */
        }
        const wal_rx_local_rec *r = wal_rx_local_get();
        EXPECT_EQ(r->stats_drops, 4u);
        EXPECT_EQ(r->notes, 0u);
        EXPECT_EQ(r->de_returned[0], 1u);
        EXPECT_EQ(r->de_returned[1], 2u);
        EXPECT_EQ(r->de_returned[2], 0u);
        EXPECT_EQ(r->de_returned[3], 1u);
    });
}

TEST_F(DataRxReorder, DirectAndErrorFrames)
{
    on_rt([&](virtual_rt0::Thread &, stand_in::fifo_thread &) {
        frame d = mk(5);
        d.d.mpdu_status = DATA_RX_MPDU_STATUS_DIRECT;
        rx(d);
        EXPECT_EQ(wal_rx_local_get()->last[0].flags, DATA_RX_CLASS_DIRECT);
        for (uint32_t bit : {7u, 8u, 9u, 27u, 28u, 29u, 31u}) {
            frame e = mk(6, 0, 1u << bit);
            rx(e);
        }
        EXPECT_EQ(wal_rx_local_get()->stats_drops, 7u);
        EXPECT_EQ(st.drops, 7u);
        /* a TID above 10 is dropped; group and destination-valid bits pick the class */
        rx(mk(7), 11);
        EXPECT_EQ(wal_rx_local_get()->stats_drops, 8u);
        rx(mk(8, 0, DATA_RX_MPDU_DA_MCBC | DATA_RX_MPDU_DA_VALID), 4);
        EXPECT_EQ(wal_rx_local_get()->last[1].flags, DATA_RX_CLASS_MCAST + DATA_RX_CLASS_DA_VALID);
        frame k = mk(9);
        k.d.has_mpdu = 0;
        k.d.kind = 1;
        rx(k, 5);
        EXPECT_EQ(wal_rx_local_get()->last[2].flags, DATA_RX_CLASS_MCAST);
        /* bit 2: only the PN step, even for a stale number */
        rx(mk(9, 0, DATA_RX_MPDU_NO_WINDOW), 5);
        EXPECT_EQ(wal_rx_local_get()->notes, 4u);
    });
}

/* ---- unknown transmitters ---------------------------------------------------------------------- */

TEST_F(DataRxReorder, UnknownTransmitterReports)
{
    on_rt([&](virtual_rt0::Thread &, stand_in::fifo_thread &fifo) {
        auto hdr = [](uint8_t ta_last, uint32_t len = 30) {
            std::vector<uint8_t> h(len);
            for (uint32_t i = 0; i < len; i++)
                h[i] = (uint8_t)(0x40 + i);
            if (len > 15) {
                const uint8_t ta[6] = {0x02, 0x11, 0x22, 0x33, 0x44, ta_last};
                memcpy(&h[10], ta, 6);
            }
            return h;
        };
        auto send = [&](const std::vector<uint8_t> &h, uint32_t mpdu = 0) {
            frame f = mk(1, 0, mpdu);
            f.s.hdr = h.data();
            f.s.hdr_len = (uint16_t)h.size();
            data_rx_dup_check(&pdev, &vdev, nullptr, &f.d, 0, &f.s);
            return fifo.take();
        };
        const std::vector<uint8_t> a = hdr(1), b = hdr(2);
        auto m = send(a);
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].id, DATA_RX_UNKNOWN_TA_MSG_ID);
        EXPECT_EQ(m[0].payload, std::vector<uint8_t>(a.begin(), a.begin() + 24));
        ms(999);
        EXPECT_TRUE(send(a).empty()) << "the same transmitter within 1000 ms";
        ms(1);
        EXPECT_EQ(send(a).size(), 1u) << "after 1000 ms";
        EXPECT_EQ(send(b).size(), 1u) << "another transmitter at once";
        std::vector<uint8_t> g = hdr(3);
        g[10] |= 1;
        EXPECT_TRUE(send(g).empty()) << "a group transmitter never";
        EXPECT_TRUE(send(hdr(4), DATA_RX_MPDU_NO_WINDOW).empty());
        /* a header shorter than 24 bytes: what it has, then zeros */
        const std::vector<uint8_t> s = hdr(5, 20);
        m = send(s);
        ASSERT_EQ(m.size(), 1u);
        std::vector<uint8_t> want(s);
        want.resize(24, 0);
        EXPECT_EQ(m[0].payload, want);
        EXPECT_TRUE(send(hdr(6, 15)).empty()) << "no transmitter address";
        EXPECT_EQ(data_rx_glob_stats_get()->unknown_ta[0], 7u);
        EXPECT_EQ(data_rx_glob_stats_get()->unknown_ta[1], 1u);
        EXPECT_EQ(data_rx_stats_get(0, 0)->no_peer, 8u);
        EXPECT_EQ(wal_rx_local_get()->stats_drops, 8u);
    });
    /* a peer without receive state counts as unknown */
    wal_peer bare{};
    uint32_t v = 0;
    EXPECT_NE(wal_peer_lookup_tid_info(&bare, WAL_PEER_INFO_RX_STATE, &v), 0u);
}

/* ---- timeouts --------------------------------------------------------------------------------- */

TEST_F(DataRxReorder, HeldFramesGoUpAtTheTimeout)
{
    on_rt([&](virtual_rt0::Thread &rt, stand_in::fifo_thread &) {
        rx(mk(100), 1); /* TID 1: list 1, 200 ms */
        rx(mk(103), 1);
        EXPECT_EQ(delivered(), std::vector<uint32_t>({100}));
        EXPECT_EQ(rt.next_expiry(), virtual_rt0::now_us() + 200000u);
        virtual_rt0::now_us() += 200000;
        ms(200);
        rt.run();
        EXPECT_EQ(delivered(), std::vector<uint32_t>({100, 103}));
        EXPECT_EQ(data_rx_stats_get(0, 1)->timeouts, 1u);
        EXPECT_EQ(data_rx_stats_get(0, 1)->flushed[DATA_RX_FLUSH_TIMEOUT], 1u);
        EXPECT_EQ(st.tid[1].win_start, 103u);
        EXPECT_EQ(data_rx_ctx_free_count(), DATA_RX_CTX_POOL);
        EXPECT_EQ(data_rx_rec_free_count(0), DATA_RX_REC_POOL);
    });
}

/* Expiries of timeouts above 32767 ms compare in 32 bits: a context is
 * not taken early when another list's timer looks at it. */
TEST_F(DataRxReorder, LongTimeoutsDoNotExpireEarly)
{
    on_rt([&](virtual_rt0::Thread &, stand_in::fifo_thread &) {
        const uint16_t longer[4] = {40000, 40000, 40000, 40000};
        data_rx_reorder_attach(longer);
        rx(mk(100));
        rx(mk(102));
        ms(1);
        data_rx_pn_timer_hdlr(0);
        EXPECT_EQ(data_rx_stats_get(0, 0)->timeouts, 0u);
        /* One millisecond past the timeout: the millisecond clock's
         * truncated factor can lose one over 40 s. */
        ms(40000);
        data_rx_pn_timer_hdlr(0);
        EXPECT_EQ(data_rx_stats_get(0, 0)->timeouts, 1u);
        EXPECT_EQ(delivered(), std::vector<uint32_t>({100, 102}));
    });
}

TEST_F(DataRxReorder, TimeoutSet)
{
    data_rx_reorder_timeout_set(0, 7);
    for (uint32_t l = 0; l < 4; l++)
        EXPECT_EQ(data_rx_list_timeout(l), 7u);
    EXPECT_EQ(data_rx_list_timeout(4), DATA_RX_LIST4_TIMEOUT_MS);
    data_rx_reorder_timeout_set(1, 7);
    for (uint32_t l = 0; l < 4; l++)
        EXPECT_EQ(data_rx_list_timeout(l), kTimeouts[l]);
}

/* Random sequence numbers, TIDs and PNs on two peers: every frame is
 * either delivered or dropped exactly once, and the pools come back
 * whole when everything held is flushed. */
TEST_F(DataRxReorder, RandomFramesKeepThePoolsWhole)
{
    on_rt([&](virtual_rt0::Thread &, stand_in::fifo_thread &) {
        std::mt19937 rng(92);
        wal_peer peer2{};
        data_rx_peer_state st2;
        data_rx_peer_state_init(&st2, 8, WAL_KEY_TYPE_AES_GCM, 0);
        peer2.rx_dup_state = &st2;
        for (uint32_t t = 0; t < DATA_RX_TIDS; t++) {
            st.tid[t].win_sz = (uint16_t)(rng() % 80);
            st2.tid[t].win_sz = (uint16_t)(rng() % 3 == 0 ? 1 : 64);
        }
        uint32_t frames = 0;
        for (uint32_t i = 0; i < 20000; i++) {
            frame f =
                mk(rng() % 4096,
                   rng() % 64,
                   (rng() % 4 == 0 ? DATA_RX_MPDU_PROTECTED : 0u) | (rng() % 50 == 0 ? DATA_RX_MPDU_NO_WINDOW : 0u));
            f.d.key_id = (uint8_t)(rng() % 2);
            data_rx_dup_check(&pdev, &vdev, rng() % 2 ? &peer : &peer2, &f.d, rng() % 13, &f.s);
            frames++;
            if (rng() % 500 == 0)
                data_rx_pn_timer_hdlr(rng() % 5);
        }
        data_rx_reorder_flush_all();
        const wal_rx_local_rec *r = wal_rx_local_get();
        EXPECT_EQ(r->notes + r->stats_drops, frames);
        EXPECT_EQ(data_rx_ctx_free_count(), DATA_RX_CTX_POOL);
        EXPECT_EQ(data_rx_rec_free_count(0), DATA_RX_REC_POOL);
        EXPECT_EQ(st.ctx_list, nullptr);
        EXPECT_EQ(st2.ctx_list, nullptr);
    });
}

}  // namespace
