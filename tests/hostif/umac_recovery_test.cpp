/*
 * UMAC recovery over an attached WHAL with the TCL, TQM, WBM and SRNG
 * models, the host played by the copy request: the shared record lives in
 * this test's "host memory", the copy (g_umac_recovery_copy) moves it, and after each upload the
 * host answers as the test chooses (at once, with the request still set,
 * never, or with a broken record).  The whole sequence's states, done
 * bits, register work and log; the handshake's failures with and without
 * the crash option; footprints; the firmware's requests; the set-up's
 * refusals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostif/hif/hif.h"
#include "tests/support/whal_umac_fixture.h"
#include "wal/umac_recovery.h"
#include "wal/umac_recovery_testing.h"
#include "wal/wal_peer.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_umac_reset.h"
#include "whal/whal_dev.h"
#include "whal/whal_umac_cmn.h"
#include "whal/whal_umac_cmn_testing.h"

namespace {

using whal_umac_test::UmacFixture;

constexpr uint64_t kHostBus = 0x1B0001000ull;

enum class host_mode { prompt, ack_keeps_request, never, bad_magic, bad_word };

struct host_side {
    uint8_t rec[12];
    host_mode mode = host_mode::prompt;
    uint32_t uploads = 0, downloads = 0;
    uint32_t last_flags = 0;
    std::vector<uint32_t> states; /* the recovery's state at each copy, when it changed */
    uint32_t w(uint32_t i) const
    {
        uint32_t v;
        memcpy(&v, rec + 4 * i, 4);
        return v;
    }
    void set(uint32_t i, uint32_t v) { memcpy(rec + 4 * i, &v, 4); }
    void react()
    {
        const uint32_t t2h = w(1) & UMAC_RECOVERY_MSG_HANDSHAKE;
        if (t2h == 0)
            return;
        switch (mode) {
        case host_mode::prompt:
            set(1, w(1) & ~t2h);
            set(2, w(2) | t2h);
            break;
        case host_mode::ack_keeps_request: set(2, w(2) | t2h); break;
        case host_mode::bad_magic: set(0, 0x12345678u); break;
        case host_mode::bad_word: set(2, w(2) | 0x1u); break;
        case host_mode::never: break;
        }
    }
} g_host;

int fake_copy(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags)
{
    umac_recovery_ctx *c = umac_recovery_ctx_get();
    g_host.last_flags = flags;
    const uint32_t st = c->umac_recovery_state & 0xFu;
    if (g_host.states.empty() || g_host.states.back() != st)
        g_host.states.push_back(st);
    const uint64_t local = platform_virt_to_phys((uint32_t)(uintptr_t)c->shmem_local);
    if (len != 12)
        return -1;
    if (src == kHostBus && dst == local) {
        memcpy(c->shmem_local, g_host.rec, 12);
        g_host.downloads++;
        return 0;
    }
    if (dst == kHostBus && src == local) {
        memcpy(g_host.rec, c->shmem_local, 12);
        g_host.uploads++;
        g_host.react();
        return 0;
    }
    return -1;
}

std::vector<uint8_t> setup_msg(uint32_t size = 12, uint64_t addr = kHostBus)
{
    std::vector<uint8_t> m(UMAC_RECOVERY_SETUP_LEN, 0);
    m[0] = 33;
    memcpy(&m[8], &size, 4);
    const uint32_t lo = (uint32_t)addr, hi = (uint32_t)(addr >> 32);
    memcpy(&m[12], &lo, 4);
    memcpy(&m[16], &hi, 4);
    return m;
}

class UmacRecovery : public UmacFixture {
protected:
    umac_recovery_copy_fn saved_ = nullptr;
    uint32_t seq = 0;

    void SetUp() override
    {
        UmacFixture::SetUp();
        rings_up();
        saved_ = g_umac_recovery_copy;
        g_umac_recovery_copy = fake_copy;
        umac_recovery_reset();
        wal_umac_reset_state_clear();
        whal_umac_reset_cfg_init();
        whal_set_global_state_word(0);
        g_host = host_side{};
        g_host.set(0, UMAC_RECOVERY_SHMEM_MAGIC_NUM);
        std::vector<uint8_t> m = setup_msg();
        htt_tgt_umac_recovery_setup(m.data(), (uint32_t)m.size());
        ASSERT_EQ(umac_recovery_ctx_get()->htt_setup_completed, 1u);
        seq = wlan_log_mem_written();
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        g_umac_recovery_copy = saved_;
        umac_recovery_reset();
        UmacFixture::TearDown();
    }
    umac_recovery_ctx *c() { return umac_recovery_ctx_get(); }
    /* The pre-reset, then what "WLAN RT0" runs on its pause signal. */
    static void recover(uint32_t reason)
    {
        wal_umac_recovery_pre_reset(reason);
        (void)wal_rt_pause_serve();
    }
    /* Index of the first write at or after from to addr for which pred
     * holds; npos when none. */
    template <typename P>
    static size_t first_write(size_t from, uint32_t addr, P pred)
    {
        const auto &log = hw_model::write_log();
        for (size_t i = from; i < log.size(); i++)
            if (log[i].addr == addr && pred(log[i].value))
                return i;
        return std::string::npos;
    }
};

TEST_F(UmacRecovery, HostAnsweringRunsEveryStateAndStepInOrder)
{
    wal_umac_recovery_pre_reset(4);
    /* The pre-reset ends by pausing "WLAN RT0": state 6, steps 0-9 done,
     * the pdev not resumed until the pause signal's row serves it. */
    EXPECT_EQ(c()->umac_recovery_state & 0xFu, UMAC_RECOVERY_STATE_PRE_RESET_DONE);
    EXPECT_EQ(c()->umac_recovery_done_bits, 0x1FFu);
    EXPECT_EQ(wal_umac_reset_state_get()->rt_pause_reason, WAL_RT_PAUSE_UMAC_RECOVERY);
    EXPECT_EQ(wal_umac_reset_state_get()->resumes, 0u);
    EXPECT_EQ(wal_rt_pause_serve(), 1u);
    EXPECT_EQ(wal_rt_pause_serve(), 0u) << "a pipe interrupt on the same signal finds no pause";
    EXPECT_EQ(wal_umac_reset_state_get()->rt_pause_reason, 0u);
    /* The copies see 3, 4, 6, 7, 8 and 9 (5 gives way to 6 before the
     * next copy); the handshake logs name 5, 8 and 10; 2 at the end. */
    EXPECT_EQ(g_host.states, (std::vector<uint32_t>{3, 4, 6, 7, 8, 9}));
    auto hs = logs(seq, "MLO_U.R Host completed Handshake with FW for t2h-msg-mask %u state %u handshake_delta_ms %u");
    ASSERT_EQ(hs.size(), 3u);
    EXPECT_EQ(hs[0][0], 1u);
    EXPECT_EQ(hs[0][1], 5u);
    EXPECT_EQ(hs[1][0], 2u);
    EXPECT_EQ(hs[1][1], 8u);
    EXPECT_EQ(hs[2][0], 4u);
    EXPECT_EQ(hs[2][1], 10u);
    EXPECT_EQ(c()->umac_recovery_state & 0xFu, UMAC_RECOVERY_STATE_READY);
    /* 0x1 to 0x8 for steps 0-3, then 0x10 (step 5) to 0x10000000 (step
     * 29); steps 4, 19 and 23 set none, and bit 22 is the TQM wait's. */
    EXPECT_EQ(c()->umac_recovery_done_bits, 0x1FBBFFFFu);
    auto done = logs(seq, "MLO_U.R UMAC recovery completed last delta ms %u max delta ms %u total done %u");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0][2], 1u);
    EXPECT_EQ(g_host.w(1), 0u) << "the host took every request";
    EXPECT_EQ(g_host.w(2), 0u) << "the firmware took every acknowledgement";
    EXPECT_NE(g_host.last_flags & 0x8u, 0u) << "copy with flags bit 3";
    EXPECT_EQ(whal_get_global_state_word(), 0u);
    const wal_umac_reset_state *w = wal_umac_reset_state_get();
    EXPECT_EQ(w->global_resets, 1u);
    EXPECT_EQ(w->resumes, 1u);
    EXPECT_EQ(w->whal_global_reset_flag, 0u);
    EXPECT_EQ(c()->nfootprints, 29u) << "every step but 23 with option bit 4";

    /* The register work in order. */
    size_t i = first_write(0, 0xE5944078u, [](uint32_t v) { return (v & 1u) == 0; });
    ASSERT_NE(i, std::string::npos) << "REO bit 0 cleared";
    i = first_write(i, 0xE5A44020u, [](uint32_t v) { return (v & 0x378u) == 0x378u; });
    ASSERT_NE(i, std::string::npos) << "TCL force bits";
    i = first_write(i, 0xE5A3C000u, [](uint32_t v) { return (v & 0x8u) != 0; });
    ASSERT_NE(i, std::string::npos) << "TQM pre-reset bit 3";
    i = first_write(i, 0xE5A34000u, [](uint32_t v) { return (v & 0x1Du) == 0; });
    ASSERT_NE(i, std::string::npos) << "WBM enables off";
    i = first_write(i, 0xE5A38000u, [](uint32_t v) { return (v & 1u) == 0; });
    ASSERT_NE(i, std::string::npos) << "REO enable off";
    i = first_write(i, 0xE5A3C000u, [](uint32_t v) { return (v & 1u) == 0; });
    ASSERT_NE(i, std::string::npos) << "TQM bit 0 pulsed";
    i = first_write(i, 0xE5A34000u, [](uint32_t v) { return (v & 0x1Du) == 0x1Du; });
    ASSERT_NE(i, std::string::npos) << "WBM enables back";
    i = first_write(i, 0xE5A38000u, [](uint32_t v) { return (v & 1u) != 0; });
    ASSERT_NE(i, std::string::npos) << "REO enable back";
    i = first_write(i, 0xE5944078u, [](uint32_t v) { return (v & 1u) != 0; });
    ASSERT_NE(i, std::string::npos) << "REO bit 0 set again";
}

/* In multi-link mode 3 step 14 also drains the TQM low-priority status
 * ring; the receive DMA of the current pdev comes on again in step 21. */
TEST_F(UmacRecovery, ModeThreeDrainsTheLowPriorityStatusRingAndStepTwentyOneStartsTheDmac)
{
    wal_tqm_attach(1);
    ASSERT_NE(wal_tqm_status_ring(0), nullptr);
    const uint32_t starts = whal_dmac_rec_get()->starts;
    c()->umac_recovery_state |= UMAC_RECOVERY_ST_MLO3;
    recover(4);
    EXPECT_EQ(c()->umac_recovery_state & 0xFu, UMAC_RECOVERY_STATE_READY);
    auto drained = logs(seq, "UMAC_SDQ low_prio_status_cmd_infra num_processed %u");
    ASSERT_EQ(drained.size(), 1u);
    EXPECT_EQ(drained[0][0], 0u);
    EXPECT_EQ(whal_dmac_rec_get()->starts, starts + 1) << "the DMAC rings on in step 21";
    c()->umac_recovery_state &= ~UMAC_RECOVERY_ST_MLO3;
    wal_tqm_detach();
}

TEST_F(UmacRecovery, AcknowledgementWithTheRequestStillSetDoesNotComplete)
{
    g_whal_umac_reset.opt &= ~UMAC_RECOVERY_OPT_CRASH_ON_HANDSHAKE;
    g_host.mode = host_mode::ack_keeps_request;
    recover(4);
    EXPECT_EQ(c()->hs_acked, 0u);
    EXPECT_EQ(c()->hs_timeouts, 1u) << "then the request bit stays and the next handshakes find it";
    EXPECT_EQ(c()->hs_bad_record, 2u);
    EXPECT_TRUE(logs(seq, "MLO_U.R Host completed Handshake with FW for t2h-msg-mask %u state %u handshake_delta_ms %u")
                    .empty());
    EXPECT_EQ(c()->umac_recovery_state & 0xFu, UMAC_RECOVERY_STATE_READY) << "the sequence goes on";
}

TEST_F(UmacRecovery, SilentHostWithoutTheCrashOptionLetsTheSequenceGoOn)
{
    g_whal_umac_reset.opt &= ~UMAC_RECOVERY_OPT_CRASH_ON_HANDSHAKE;
    g_host.mode = host_mode::never;
    recover(4);
    EXPECT_EQ(c()->hs_timeouts, 1u);
    EXPECT_EQ(c()->completed, 1u);
    EXPECT_EQ(logs(seq, "MLO_U.R Host did not complete Handshake for t2h-msg-mask %u state %u within %u ms").size(),
              1u);
}

void silent_host_recovery()
{
    g_host.mode = host_mode::never;
    wal_umac_recovery_pre_reset(4);
}

TEST_F(UmacRecovery, SilentHostWithTheCrashOptionStopsInThePreResetAssertion)
{
    ASSERT_NE(g_whal_umac_reset.opt & UMAC_RECOVERY_OPT_CRASH_ON_HANDSHAKE, 0u) << "on by default";
    PLAT_EXPECT_STOP(silent_host_recovery(),
                     "msg=<Assertion !g_whal_umac_reset.opt.crash_on_handshake_exceed_limit \\|\\| \\(t2h_msg_mask "
                     "!= UMAC_RECOVERY_MSG\\(DO_PRE_RESET\\)\\) failed> file=<umac_recovery>");
}

struct bad_case {
    host_mode mode;
    const char *what;
};

TEST_F(UmacRecovery, BrokenRecordOrRefusedCopyFailsTheHandshakeWithoutStopping)
{
    g_whal_umac_reset.opt &= ~UMAC_RECOVERY_OPT_CRASH_ON_HANDSHAKE;
    const bad_case cases[] = {{host_mode::bad_magic, "magic"}, {host_mode::bad_word, "word"}};
    for (const bad_case &k : cases) {
        SCOPED_TRACE(k.what);
        g_host = host_side{};
        g_host.set(0, UMAC_RECOVERY_SHMEM_MAGIC_NUM);
        g_host.mode = k.mode;
        const uint32_t bad = c()->hs_bad_record;
        recover(4);
        EXPECT_GE(c()->hs_bad_record, bad + 1);
        EXPECT_EQ(c()->umac_recovery_state & 0xFu, UMAC_RECOVERY_STATE_READY);
    }
    EXPECT_FALSE(logs(seq, "MLO_U.R Handshake for t2h-msg-mask %u failed: magic 0x%x t2h %u h2t %u").empty());
    /* A record address outside host memory: the copy is refused. */
    umac_recovery_reset();
    std::vector<uint8_t> m = setup_msg(12, 0xFFFF0000ull);
    htt_tgt_umac_recovery_setup(m.data(), (uint32_t)m.size());
    recover(4);
    EXPECT_EQ(c()->hs_bad_record, 3u) << "three handshakes, none copied";
    EXPECT_EQ(c()->completed, 1u);
}

TEST_F(UmacRecovery, ThirtyFirstFootprintIsNotStored)
{
    recover(4);
    ASSERT_EQ(c()->nfootprints, 29u);
    umac_recovery_footprint_record(40, 0);
    EXPECT_EQ(c()->nfootprints, 30u);
    EXPECT_EQ(c()->footprints[29].step, 40u);
    umac_recovery_footprint_record(41, 0);
    EXPECT_EQ(c()->nfootprints, 30u);
    EXPECT_EQ(c()->footprints[29].step, 40u);
    EXPECT_EQ(c()->footprints[0].step, 0u);
    EXPECT_EQ(c()->footprints[28].step, 29u);
}

TEST_F(UmacRecovery, FirmwareRequestsPostTheirBits)
{
    wal_umac_recovery_request_host_mlo();
    EXPECT_EQ(g_host.w(1), UMAC_RECOVERY_MSG_MLO_REQ) << "reason 5: bit 4";
    g_host.set(1, 0);
    wal_umac_recovery_request_host(2);
    EXPECT_EQ(g_host.w(1), UMAC_RECOVERY_MSG_REQ) << "reason 2: bit 3";
    EXPECT_EQ(c()->umac_recovery_state & UMAC_RECOVERY_ST_REQ, 0u);
    wal_umac_recovery_request_host(4);
    EXPECT_NE(c()->umac_recovery_state & UMAC_RECOVERY_ST_REQ, 0u);
    EXPECT_EQ(c()->posts, 3u);

    /* The request itself: refused before the set-up and while a recovery
     * runs. */
    whal_set_global_state_word(1);
    wal_umac_recovery_msg_handler(5);
    EXPECT_EQ(c()->req_busy, 1u);
    whal_set_global_state_word(0);
    c()->htt_setup_completed = 0;
    wal_umac_recovery_msg_handler(5);
    EXPECT_EQ(c()->req_no_setup, 1u);
}

TEST_F(UmacRecovery, SetupOfSixteenBytesAndASecondSetupAreRefused)
{
    umac_recovery_reset();
    std::vector<uint8_t> m = setup_msg(16);
    htt_tgt_umac_recovery_setup(m.data(), (uint32_t)m.size());
    EXPECT_EQ(c()->htt_setup_completed, 0u);
    auto l = logs(seq,
                  "umac_recovery setup failed due to Host args msg_type %u t2h %u h2t %u htt_setup_completed %u "
                  "msg_shared_mem size %u");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], (std::vector<uint32_t>{33, 0, 0, 0, 16}));
    m = setup_msg();
    htt_tgt_umac_recovery_setup(m.data(), (uint32_t)m.size());
    EXPECT_EQ(c()->htt_setup_completed, 1u);
    htt_tgt_umac_recovery_setup(m.data(), (uint32_t)m.size());
    l = logs(seq,
             "umac_recovery setup failed due to Host args msg_type %u t2h %u h2t %u htt_setup_completed %u "
             "msg_shared_mem size %u");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1], (std::vector<uint32_t>{33, 0, 0, 1, 12}));
}

/* The soft reset sets up again the queues of every live peer that has
 * TIDs; a free slot and a peer without TIDs are passed over. */
TEST_F(UmacRecovery, SoftResetSetsUpTheQueuesOfEveryPeerWithTids)
{
    wal_soc_peer_state *ps = wal_soc_peer_state_get();
    const wal_soc_peer_state saved = *ps;
    wal_peer peers[2] = {};
    qcache_peer with_tids = {}, without = {};
    with_tids.peer = &peers[0];
    with_tids.tid_created_tidmask = 0x5;
    without.peer = &peers[1];
    qcache_peer_slot slots[4] = {};
    slots[1].entry = &with_tids;
    slots[3].entry = &without;
    ps->slots = slots;
    ps->max_sw_peer_id = 4;
    recover(4);
    *ps = saved;
    EXPECT_EQ(wal_umac_reset_state_get()->peer_reinits, 1u);
    EXPECT_EQ(c()->umac_recovery_state & 0xFu, UMAC_RECOVERY_STATE_READY);
}

/* Option bit 5 asks the post-reset complete to wait for a TQM command;
 * a thread without a TQM command queue sends none and completes at once. */
TEST_F(UmacRecovery, TqmWaitWithoutACommandQueueCompletesAtOnce)
{
    g_whal_umac_reset.opt |= UMAC_RECOVERY_OPT_TQM_WAIT;
    recover(4);
    EXPECT_EQ(c()->tqm_wait_sent, 0u);
    EXPECT_EQ(c()->umac_recovery_done_bits & (1u << 22), 0u);
    EXPECT_EQ(c()->umac_recovery_state & 0xFu, UMAC_RECOVERY_STATE_READY);
    EXPECT_EQ(c()->completed, 1u);
}

/* A start while a recovery still runs waits the bounded time (100 steps of
 * 1 ms by default), then is refused and logged; the running recovery's
 * state is left alone and nothing is sent to "WLAN RT0". */
TEST_F(UmacRecovery, StartWhileARecoveryRunsIsRefusedAfterTheBoundedWait)
{
    whal_set_global_state_word(1);
    const uint32_t before = c()->umac_recovery_state;
    uint8_t start[4] = {34, 1, 0, 0};
    htt_tgt_umac_recovery_soc_start_pre_reset(start, sizeof start);
    whal_set_global_state_word(0);
    EXPECT_EQ(c()->start_rejected, 1u);
    EXPECT_EQ(c()->start_pre_reset_cnt, 0u);
    EXPECT_EQ(c()->umac_recovery_state & 0xFu, before & 0xFu);
    EXPECT_EQ(logs(seq, "MLO_U.R start refused: a recovery runs, state %u").size(), 1u);
}

/* Each footprint leaves a hardware-tracer marker of type 27 with this
 * chip's link byte: one mailbox command per stored footprint. */
TEST_F(UmacRecovery, EveryFootprintLeavesATracerMarker)
{
    recover(4);
    uint32_t markers = 0;
    for (const auto &w : hw_model::write_log())
        if (w.addr == 0xE5F06000u && ((w.value >> 20) & 0x3Fu) == 50u && ((w.value >> 12) & 0xFFu) == 27u)
            markers++;
    EXPECT_EQ(markers, c()->nfootprints);
    EXPECT_GE(markers, 12u);
}

}  // namespace
