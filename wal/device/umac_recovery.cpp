/*
 * UMAC recovery: the host's set-up and start, the firmware's requests, the
 * pre-reset, reset and post-reset step sequences with their handshakes
 * through the shared record, and the footprints and timing records.
 *
 * Called on "WLAN_HIF" (the HTT handlers), on any thread (the firmware
 * request) and on "WLAN RT0" (messages 175, 181, 182 and everything they
 * run).  A recovery runs whole on "WLAN RT0": the pre-reset (steps 0-9),
 * then the global reset's reset steps (10-14), the pdev resume with the
 * post-reset start (15-22) and the post-reset complete (24-29).  The
 * post-reset complete runs at once, or, with option bit 5, in the
 * completion of a TQM command the post-reset start sends (at once when
 * the thread has no TQM command queue or it refuses the command).
 *
 * The shared record moves by the HIF's DMA copy (one synchronous transfer
 * between bus addresses, flags bit 3; a range outside the image's memory
 * regions is refused), through g_umac_recovery_copy; the host hears of a
 * change by the spare interrupt SMEM_SPARE_IPC1 (g_umac_recovery_host_int:
 * SMP2P, or the PCIe host interrupt of an attached radio).  Everything in the
 * record is the host's: a wrong magic, a handshake bit already set, or a
 * copy that is refused fails the handshake (counted and logged; the sequence goes on as after a
 * time-out); only with the crash option (opt bit 6) does it stop the
 * image, as a time-out does then.
 *
 * What the steps do not do here: the per-pdev pool resets of step 12 and
 * the ring-interface resets of step 14.
 *
 * The pre-reset ends by pausing "WLAN RT0" (wal_rt_pause): the thread's
 * pause signal, which it shares with the copy-engine pipe it serves on
 * that bit, runs the global reset's steps and then the pdev resume with
 * the post-reset start, on the same thread once the message that ran the
 * pre-reset has returned.
 *
 * Locking: see umac_recovery.h.
 */
#include "wal/umac_recovery.h"
#include "wal/umac_recovery_testing.h"

#include <cstring>

#include "chips/int/regs.h"
#include "core/smem/smp2p.h"
#include "hostif/hif/hif.h"
#include "hostif/hif/hif_ce.h"
#include "hostif/htt/htt_tgt.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/latency_profile.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "types/le_bytes.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_umac_reset.h"
#include "whal/whal_dev.h"
#include "whal/whal_hwmlo.h"
#include "whal/whal_intr.h"
#include "whal/whal_mlo_link.h"
#include "whal/whal_recv_recipes.h"
#include "whal/whal_tcl.h"
#include "whal/whal_tqm.h"
#include "whal/whal_umac_cmn.h"
#include "whal/whal_wbm.h"

#define UMAC_REC_LOG_MODULE 9
#define UMAC_REC_LOG_INFO 1
#define UMAC_REC_LOG_ERR 5

/* Counter words of the HTT counter block. */
#define UMAC_REC_CNT_SETUP 95u
#define UMAC_REC_CNT_START 96u

/* Registers the steps touch themselves. */
#define UMAC_REC_TCL_FORCE_REG TCL_CTRL
#define UMAC_REC_TCL_FORCE_BITS 0x378u
#define UMAC_REC_TQM_CTRL_REG TQM_BASE
#define UMAC_REC_TQM_PRE_RESET_BIT (1u << 3)
#define UMAC_REC_REO_ENABLE_REG REO_BASE
#define UMAC_REC_TQM_REF_TS_REG SOC_CMN_TQM_REF_TS_REG

/* Latency profiles. */
#define UMAC_REC_PROF_ALL 83u
// The profiles nest: 83 spans the whole recovery, and inside it 94, 95, 97 and 96 follow one
// another. Each is entered and left in a different function in places, so a new way out of the
// sequence has to close those still open.
#define UMAC_REC_PROF_PRE 94u
#define UMAC_REC_PROF_POST_START 95u
#define UMAC_REC_PROF_POST_DONE 96u
#define UMAC_REC_PROF_TQM_WAIT 97u

/* The TQM command the post-reset complete may wait for, and the done bit
 * that says it was sent. */
#define UMAC_REC_TQM_CMD 7u
#define UMAC_REC_DONE_TQM_WAIT (1u << 22)

/* The hardware-tracer marker type of a footprint. */
#define UMAC_REC_TRACER_MARKER 27u

/* "WLAN_TX_DE" message of step 29. */
#define UMAC_REC_TX_DE_MSG 177u
#define UMAC_REC_TRACE_MODULE 0x10Bu
#define UMAC_REC_TRACE_EVENT 0x0010010Bu

static int umac_recovery_dma_copy(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags)
{
    return hif_dma_copy(dst, src, len, UMAC_RECOVERY_DMA_MODE, flags);
}

// Every transfer of the shared record goes through this pointer, so replacing it changes the
// transport for requests and handshakes alike.
umac_recovery_copy_fn g_umac_recovery_copy = umac_recovery_dma_copy;

namespace {
void umac_recovery_smp2p_int(uint32_t spare_int) { (void)smp2p_send_ipc_spare_int(spare_int); }
}  // namespace
umac_recovery_host_int_fn g_umac_recovery_host_int = umac_recovery_smp2p_int;

// One context serves the whole image, not one per pdev. The sequence, the host's messages and the
// requests all share it.
static umac_recovery_ctx g_umac_rec;
static umac_recovery_stats g_umac_stats;

umac_recovery_ctx *umac_recovery_ctx_get(void) { return &g_umac_rec; }
umac_recovery_stats *umac_recovery_stats_get(void) { return &g_umac_stats; }

namespace {
/* The local copy, from arena 0 (DMA memory), taken at its first use and
 * kept for the life of the image. */
uint8_t *g_umac_shmem_local;
}  // namespace

// Zeroing the context also clears mutex_ready, so the next lock() sets the mutex up again. This
// must therefore not run while the lock is held or a recovery is in progress. The next local_bus()
// call takes a new local buffer.
void umac_recovery_reset(void)
{
    memset(&g_umac_stats, 0, sizeof(g_umac_stats));
    memset(&g_umac_rec, 0, sizeof(g_umac_rec));
    g_umac_shmem_local = nullptr;
}

namespace {

using le::rd32;
using le::wr32;

uint32_t now_ms(void) { return (uint32_t)cmnos_time_ms(); }

// Does nothing while the counter block is absent or when the word lies outside it.
void count(uint32_t word)
{
    uint32_t *c = htt_tgt_counters();
    if (c != nullptr && word < HTT_COUNTER_WORDS)
        c[word]++;
}

// Replaces only the low four bits. Above them lie the last step (bits 4-9) and the flags, which
// must survive a change of state: 0x0890 with state 3 becomes 0x0893.
void set_state(uint32_t st) { g_umac_rec.umac_recovery_state = (g_umac_rec.umac_recovery_state & ~0xFu) | st; }

// The mutex is set up at first use. The atomic exchange returns 0 to one caller only, so it is
// initialised once.
void lock(void)
{
    umac_recovery_ctx *c = &g_umac_rec;
    if (__atomic_exchange_n(&c->mutex_ready, 1u, __ATOMIC_ACQ_REL) == 0)
        kora_mutex_init(&c->mutex);
    kora_mutex_lock(&c->mutex);
}

void unlock(void) { kora_mutex_unlock(&g_umac_rec.mutex); }

// Read at each use instead of being latched, so a change of the option word takes effect even in
// the middle of a handshake.
bool crash_opt(void) { return (g_whal_umac_reset.opt & UMAC_RECOVERY_OPT_CRASH_ON_HANDSHAKE) != 0; }

// Only the low 16 bits count, which caps the wait at 65535 ms. With 0 the handshake gives up as
// soon as one millisecond has passed without an acknowledgement.
uint32_t handshake_limit_ms(void) { return g_whal_umac_reset.wsib_wait & 0xFFFFu; }

// The steps work on pdev 0 whichever pdev the post-reset start was called for. It may be null, so
// steps that need its whal check first.
wal_pdev *cur_pdev(void) { return wal_soc_get_pdev(0); }

/* This chip's first hardware link id, 0xFF without one. */
uint32_t link_byte(void)
{
    const int id = platform_mlo_chip_link_id(platform_mlo_this_chip_id(), 0);
    return id < 0 ? 0xFFu : (uint32_t)id & 0xFFu;
}

/* ---- the shared record ---------------------------------------------------------------- */

uint64_t shmem_bus(void) { return (uint64_t)g_umac_rec.shmem_addr[1] << 32 | g_umac_rec.shmem_addr[0]; }

uint64_t local_bus(void)
{
    // Allocated once and then reused, so repeated recoveries take no further arena memory.
    if (g_umac_shmem_local == nullptr) {
        g_umac_shmem_local = (uint8_t *)cmnos_allocram(0, UMAC_RECOVERY_SHMEM_SIZE, 16);
        memset(g_umac_shmem_local, 0, UMAC_RECOVERY_SHMEM_SIZE);
    }
    // The rec_word helpers reach the record through this pointer, so a download, which calls this
    // function, has to come before their first use.
    g_umac_rec.shmem_local = g_umac_shmem_local;
    return platform_virt_to_phys((uint32_t)(uintptr_t)g_umac_shmem_local);
}

/* One copy of the record: 0, or the copy request's refusal. */
int shmem_copy(uint64_t dst, uint64_t src, uint32_t *total_ms, uint32_t *last_ms)
{
    // The time is recorded for refused copies as well. The unsigned difference stays right when
    // the millisecond counter wraps: from 0xFFFFFFF0 to 0x10 is 0x20, or 32 ms.
    const uint32_t t0 = now_ms();
    const int rc = g_umac_recovery_copy(dst, src, UMAC_RECOVERY_SHMEM_SIZE, HIF_CE_COPY_CLEAN3);
    const uint32_t d = now_ms() - t0;
    if (last_ms != nullptr)
        *last_ms = d;
    if (total_ms != nullptr)
        *total_ms += d;
    return rc;
}

// A null record means that the caller keeps no timing, as for the plain requests.
int download(umac_recovery_hs_rec *r)
{
    return shmem_copy(
        local_bus(), shmem_bus(), r != nullptr ? &r->total_dl_ms : nullptr, r != nullptr ? &r->last_dl_ms : nullptr);
}

// Writes the whole record back, not just the changed word. Download first, or the host's newer
// words are replaced by old ones.
int upload(umac_recovery_hs_rec *r)
{
    return shmem_copy(
        shmem_bus(), local_bus(), r != nullptr ? &r->total_ul_ms : nullptr, r != nullptr ? &r->last_ul_ms : nullptr);
}

// Takes a byte offset into the local copy: 0 is the magic, 4 the word this side posts in, 8 the
// word the host answers in. Nothing here reads the shared memory itself.
uint32_t rec_word(uint32_t off) { return rd32(g_umac_rec.shmem_local + off); }
void rec_word_set(uint32_t off, uint32_t v) { wr32(g_umac_rec.shmem_local + off, v); }

void interrupt_host(umac_recovery_hs_rec *r)
{
    const uint32_t t0 = now_ms();
    g_umac_recovery_host_int(SMEM_SPARE_IPC1);
    const uint32_t d = now_ms() - t0;
    if (r != nullptr) {
        r->last_int_ms = d;
        r->total_int_ms += d;
    }
}

/* A copy that failed: the crash option stops the image as the record's
 * owner would; otherwise the caller fails the handshake. */
void copy_failed(bool down)
{
    // Without the crash option this returns and the caller does the counting and logging.
    if (!crash_opt())
        return;
    if (down)
        cmnos_assert_fail(
            "Assertion UMAC_RECOVERY_DOWNLOAD_TO_LOCAL_BUF_FROM_REMOTE_SH_MEM == A_OK failed", FW_SRC_NAME, __LINE__);
    cmnos_assert_fail(
        "Assertion UMAC_RECOVERY_UPLOAD_TO_REMOTE_SH_MEM_FROM_LOCAL_BUF == A_OK failed", FW_SRC_NAME, __LINE__);
}

/* The record as downloaded: magic and handshake bits.  false when it
 * cannot be used (with the crash option: stops). */
bool record_ok(bool check_words)
{
    if (rec_word(0) != UMAC_RECOVERY_SHMEM_MAGIC_NUM) {
        if (crash_opt())
            cmnos_assert_fail("Assertion UMAC_RECOVERY_P_SHMEM_HTT_MSG->magic_num == UMAC_RECOVERY_SHMEM_MAGIC_NUM "
                              "failed",
                              FW_SRC_NAME,
                              __LINE__);
        return false;
    }
    // The poll passes false here, because during it the handshake bits are expected to be set.
    if (!check_words)
        return true;
    // A bit still set in either word belongs to a handshake that was never finished. Posting on
    // top of it would make the next answer ambiguous.
    if ((rec_word(4) & UMAC_RECOVERY_MSG_HANDSHAKE) != 0 || (rec_word(8) & UMAC_RECOVERY_MSG_HANDSHAKE) != 0) {
        if (crash_opt())
            cmnos_assert_fail("Assertion UMAC_RECOVERY_SHMEM_VLD_MSG_CHK(UMAC_RECOVERY_P_SHMEM_HTT_MSG) failed",
                              FW_SRC_NAME,
                              __LINE__);
        return false;
    }
    return true;
}

/* Posts a request bit (3 or 4): no check of the record. */
void post_request(uint32_t bit)
{
    umac_recovery_ctx *c = &g_umac_rec;
    if (download(nullptr) != 0) {
        copy_failed(true);
        c->hs_bad_record++;
        return;
    }
    // Added with OR, so bits that the host has not yet taken stay posted.
    rec_word_set(4, rec_word(4) | bit);
    if (upload(nullptr) != 0) {
        copy_failed(false);
        c->hs_bad_record++;
        return;
    }
    // Raised only after the upload succeeded, so the host finds the bit when it looks.
    interrupt_host(nullptr);
    c->posts++;
}

[[noreturn]] void handshake_timeout_stop(uint32_t t2h_msg_mask)
{
    if (t2h_msg_mask == UMAC_RECOVERY_MSG_DO_PRE_RESET)
        cmnos_assert_fail("Assertion !g_whal_umac_reset.opt.crash_on_handshake_exceed_limit || (t2h_msg_mask != "
                          "UMAC_RECOVERY_MSG(DO_PRE_RESET)) failed",
                          FW_SRC_NAME,
                          __LINE__);
    if (t2h_msg_mask == UMAC_RECOVERY_MSG_DO_POST_RESET_START)
        cmnos_assert_fail("Assertion !g_whal_umac_reset.opt.crash_on_handshake_exceed_limit || (t2h_msg_mask != "
                          "UMAC_RECOVERY_MSG(DO_POST_RESET_START)) failed",
                          FW_SRC_NAME,
                          __LINE__);
    cmnos_assert_fail("Assertion !g_whal_umac_reset.opt.crash_on_handshake_exceed_limit || (t2h_msg_mask != "
                      "UMAC_RECOVERY_MSG(DO_POST_RESET_COMPLETE)) failed",
                      FW_SRC_NAME,
                      __LINE__);
}

// Picks the slot in the handshake records and in the statistics. Any value other than the first
// two falls into slot 2, so the index cannot leave the range 0-2.
uint32_t hs_index(uint32_t msg) { return msg == UMAC_RECOVERY_MSG_DO_PRE_RESET ? 0u : msg == 2u ? 1u : 2u; }

/* A handshake that ended without the host's acknowledgement. */
void handshake_failed(uint32_t msg, bool bad_record)
{
    umac_recovery_ctx *c = &g_umac_rec;
    // Bad records and time-outs are counted apart. Only the time-out needs the crash option
    // checked here: on a bad record copy_failed or record_ok has already stopped the image if the
    // option is set.
    if (bad_record) {
        c->hs_bad_record++;
        WLAN_LOG(UMAC_REC_LOG_MODULE,
                 UMAC_REC_LOG_ERR,
                 "MLO_U.R Handshake for t2h-msg-mask %u failed: magic 0x%x t2h %u h2t %u",
                 msg,
                 rec_word(0),
                 rec_word(4),
                 rec_word(8));
    } else {
        c->hs_timeouts++;
        WLAN_LOG(UMAC_REC_LOG_MODULE,
                 UMAC_REC_LOG_ERR,
                 "MLO_U.R Host did not complete Handshake for t2h-msg-mask %u state %u within %u ms",
                 msg,
                 c->umac_recovery_state & 0xFu,
                 handshake_limit_ms());
        if (crash_opt())
            handshake_timeout_stop(msg);
    }
}

// Posts msg in the record, interrupts the host and then polls until the host has answered with the
// same bit and cleared the posted word. It blocks the calling thread for up to the limit. No
// result is returned: after a failure without the crash option the next step simply follows, and
// only the counters and the state left behind tell.
void handshake(uint32_t msg)
{
    umac_recovery_ctx *c = &g_umac_rec;
    umac_recovery_hs_rec *r = &c->hs[hs_index(msg)];
    // 0xFF marks the wait for the post-reset start. Each way out below sets it back to 0, and a
    // new early return must do so too.
    c->post_reset_start_flag = msg == UMAC_RECOVERY_MSG_DO_POST_RESET_START ? 0xFFu : 0u;
    r->start_ms = now_ms();
    /* post */
    if (download(r) != 0) {
        copy_failed(true);
        handshake_failed(msg, true);
        c->post_reset_start_flag = 0;
        return;
    }
    // Checked before anything is posted, so a record with a wrong magic or an old handshake bit is
    // left unwritten.
    if (!record_ok(true)) {
        handshake_failed(msg, true);
        c->post_reset_start_flag = 0;
        return;
    }
    rec_word_set(4, rec_word(4) | msg);
    if (upload(r) != 0) {
        copy_failed(false);
        handshake_failed(msg, true);
        c->post_reset_start_flag = 0;
        return;
    }
    interrupt_host(r);
    // The limit is counted from here, after the interrupt, so a slow first copy does not shorten
    // the host's time to answer.
    r->posted_at_ms = now_ms();
    r->post_ms = r->posted_at_ms - r->start_ms;
    set_state(msg == UMAC_RECOVERY_MSG_DO_PRE_RESET          ? UMAC_RECOVERY_STATE_PRE_RESET_WAIT
              : msg == UMAC_RECOVERY_MSG_DO_POST_RESET_START ? UMAC_RECOVERY_STATE_POST_START_WAIT
                                                             : UMAC_RECOVERY_STATE_POST_DONE_WAIT);
    /* poll */
    bool acked = false, bad = false;
    // Each turn copies the record afresh, since the host changes the shared one and not the local
    // copy. There is no delay between turns; the synchronous copy sets the pace.
    for (;;) {
        r->polls++;
        if (download(r) != 0) {
            copy_failed(true);
            bad = true;
            break;
        }
        const uint32_t t0 = now_ms();
        // Checks the magic only, as the host's answer bit is just what this loop is waiting for.
        if (!record_ok(false)) {
            bad = true;
            break;
        }
        const uint32_t t2h = rec_word(4), h2t = rec_word(8);
        r->poll_check_ms += now_ms() - t0;
        // Both halves are needed. If the answer bit is set but the posted word is not yet zero,
        // the host has not finished and the loop goes on.
        if ((h2t & msg) != 0 && t2h == 0) {
            // The answer bit is cleared and uploaded so that the next handshake starts with clean
            // words. Otherwise its first record_ok(true) would refuse the record.
            rec_word_set(8, h2t & ~msg);
            // With this message's bit gone, any handshake bit still set belongs to another
            // message, and the record counts as bad.
            if (!record_ok(true)) {
                bad = true;
                break;
            }
            if (upload(r) != 0) {
                copy_failed(false);
                bad = true;
                break;
            }
            acked = true;
            break;
        }
        // Tested after the answer, so an acknowledgement found by the last poll still counts
        // however late it is. With a limit of 100 the loop ends once 101 ms have passed.
        if (now_ms() - r->posted_at_ms > handshake_limit_ms())
            break;
    }
    c->post_reset_start_flag = 0;
    // A failed handshake leaves the state at its waiting value, or unchanged if the post itself
    // failed.
    if (!acked) {
        handshake_failed(msg, bad);
        return;
    }
    set_state(msg == UMAC_RECOVERY_MSG_DO_PRE_RESET          ? UMAC_RECOVERY_STATE_PRE_RESET_ACK
              : msg == UMAC_RECOVERY_MSG_DO_POST_RESET_START ? UMAC_RECOVERY_STATE_POST_START_ACK
                                                             : UMAC_RECOVERY_STATE_POST_DONE_ACK);
    r->handshake_ms = now_ms() - r->posted_at_ms;
    g_umac_stats.handshake_ms[hs_index(msg)] = r->handshake_ms;
    c->hs_acked++;
    WLAN_LOG(UMAC_REC_LOG_MODULE,
             UMAC_REC_LOG_INFO,
             "MLO_U.R Host completed Handshake with FW for t2h-msg-mask %u state %u handshake_delta_ms %u",
             msg,
             c->umac_recovery_state & 0xFu,
             r->handshake_ms);
}

/* ---- steps ---------------------------------------------------------------------------- */

bool footprint_always(uint32_t step)
{
    // These steps leave a footprint whatever the options say. The others do so only with the
    // option for all footprints.
    switch (step) {
    case 3:
    case 4:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 15:
    case 20:
    case 21:
    case 22:
    case 28: return true;
    default: return false;
    }
}

/* Steps 0-3 set bits 0-3; step 4 sets none, so step n from 5 on sets bit
 * n - 1.  Steps 19 and 23 set none: bit 18 stays clear, and bit 22 is the
 * TQM wait's. */
uint32_t done_bit(uint32_t step)
{
    if (step == 4 || step == 19 || step == 23 || step >= UMAC_RECOVERY_STEPS)
        return 0u;
    // For example step 3 gives 0x8 and step 5 gives 0x10. The bound checked above also keeps the
    // shift inside 32 bits.
    return step < 4 ? 1u << step : 1u << (step - 1);
}

/* Every live peer with TQM queues (a TID created) has them set up again
 * after the soft reset.  The slot table is read directly: a free slot is
 * skipped without the lookup's log. */
void peers_queues_reinit(void)
{
    const wal_soc_peer_state *s = wal_soc_peer_state_get();
    if (s == nullptr || s->slots == nullptr)
        return;
    // Slot 0 is passed over; ids run from 1 to max_sw_peer_id - 1.
    for (uint32_t id = 1; id < s->max_sw_peer_id; id++) {
        const qcache_peer *q = s->slots[id].entry;
        if (q == nullptr || q->peer == nullptr || q->tid_created_tidmask == 0)
            continue;
        wal_tqm_peer_queues_reinit(q->peer);
    }
}

// A read followed by a write, which keeps the register's other bits but is not atomic against
// another writer of the same register.
void hw_set(uint32_t addr, uint32_t bits) { hwio_write(addr, hwio_read(addr) | bits); }
void hw_clr(uint32_t addr, uint32_t bits) { hwio_write(addr, hwio_read(addr) & ~bits); }

// Holds the work of one step; the order comes from the callers' ranges. Early steps are undone by
// later ones, and a change to one side needs the other: 0 with 26, 1 with 25, 2 with 24, 4 with
// 20, 7 with 17 and 8 with 18. A number without a case, such as 19, does nothing.
void step_action(uint32_t step)
{
    umac_recovery_ctx *c = &g_umac_rec;
    wal_pdev *pdev = cur_pdev();
    whal_dev *whal = pdev != nullptr ? pdev->whal : nullptr;
    // Taken from the start message's flag. It adds the MLO rings to steps 11 and 13 and the status
    // drain to step 14.
    const bool mlo3 = (c->umac_recovery_state & UMAC_RECOVERY_ST_MLO3) != 0;
    switch (step) {
    case 0: whal_reo_set_bit0(0); break;
    case 1:
        if (whal != nullptr)
            whal_mlo_set_link_enable(whal, 1);
        break;
    case 2: whal_mlo_ssr_wsib_pause(1); break;
    case 3: wal_dev_global_reset_umac(pdev); break;
    // Raised before the units are stopped in steps 5-8 and lowered in step 20, after steps 17 and
    // 18 have enabled them again.
    case 4: __atomic_fetch_add(&c->pre_reset_inprog, 1u, __ATOMIC_ACQ_REL); break;
    case 5: {
        // The bits are forced before the idle check, so that the check looks at a TCL already told
        // to stop.
        hw_set(UMAC_REC_TCL_FORCE_REG, UMAC_REC_TCL_FORCE_BITS);
        const uint32_t is_pre_reset_success = whal_tcl_is_idle();
        const uint32_t pre_reset_module = 5;
        // A TCL that is not idle stops the image whatever the crash option says; that option
        // covers only the handshakes.
        if (!(is_pre_reset_success && (pre_reset_module == 5)))
            cmnos_assert_fail("Assertion is_pre_reset_success && (pre_reset_module == UMAC_PRE_RESET(TCL)) failed",
                              FW_SRC_NAME,
                              __LINE__);
        break;
    }
    case 6: {
        hw_set(UMAC_REC_TQM_CTRL_REG, UMAC_REC_TQM_PRE_RESET_BIT);
        // As with TCL, a TQM that does not become idle stops the image regardless of the options.
        // Bit 13 of the state word is handed to the wait as its argument.
        if (whal_tqm_wait_idle((c->umac_recovery_state >> 13) & 1u) == 0)
            cmnos_assert_fail("Assertion is_pre_reset_success && (pre_reset_module == UMAC_PRE_RESET(TQM)) failed",
                              FW_SRC_NAME,
                              __LINE__);
        break;
    }
    case 7: whal_wbm_set_enables(0); break;
    case 8: hw_clr(UMAC_REC_REO_ENABLE_REG, 1u); break;
    // Comes last in the pre-reset: the host is told only once TCL, TQM, WBM and REO have been
    // dealt with in steps 5-8.
    case 9: handshake(UMAC_RECOVERY_MSG_DO_PRE_RESET); break;
    case 10:
        // The idle results are not acted on, so the reset goes ahead even if a unit is still busy.
        // Without a whal only the checks that need it are left out.
        if (whal != nullptr) {
            (void)whal_pmac_idle_wait(whal);
            whal_pmxi_idle_check(whal);
        }
        (void)whal_dmac_idle_wait();
        (void)whal_dmcmn_idle_wait();
        whal_dmxi_umxi_idle_check(0);
        whal_dmxi_umxi_idle_check(1);
        break;
    case 11:
        // All rings are stopped before any pointer is reset, since a ring still running could move
        // its pointers again. The enable save comes ahead of stopping the MLO rings and must stay
        // there.
        whal_umac_rings_main(WHAL_UMAC_STEP_STOP);
        if (mlo3) {
            whal_umac_ring_save_enable();
            whal_umac_rings_mlo(WHAL_UMAC_STEP_STOP);
        }
        whal_umac_rings_main(WHAL_UMAC_STEP_RESET_PTRS);
        whal_reo_units_drain();
        if (mlo3)
            whal_umac_rings_mlo(WHAL_UMAC_STEP_RESET_PTRS);
        break;
    case 12:
        // The order matters: first the hardware reset, then each pdev's transmit cleanup, and only
        // then the peers' queues, which are set up anew on what the first two left.
        whal_umac_soft_reset();
        g_umac_stats.soft_reset_cnt++;
        for (uint32_t i = 0; i < wal_soc_pdev_count(); i++)
            wal_tx_pdev_umac_recovery_cleanup(wal_soc_get_pdev(i));
        peers_queues_reinit();
        break;
    case 13:
        // The pointers are reset a second time, now after the soft reset, and every ring group
        // gets this before its restart.
        whal_umac_rings_main(WHAL_UMAC_STEP_RESET_PTRS);
        if (mlo3)
            whal_umac_rings_mlo(WHAL_UMAC_STEP_RESET_PTRS);
        whal_umac_rings_main(WHAL_UMAC_STEP_RESTART);
        if (mlo3)
            whal_umac_rings_mlo(WHAL_UMAC_STEP_RESTART);
        break;
    case 14:
        // Pulses bit 0 high, low and high again with 10 us between the edges. The bit ends set,
        // whatever it was before.
        hw_set(UMAC_REC_TQM_CTRL_REG, 1u);
        cmnos_delay_us(10);
        hw_clr(UMAC_REC_TQM_CTRL_REG, 1u);
        cmnos_delay_us(10);
        hw_set(UMAC_REC_TQM_CTRL_REG, 1u);
        if (mlo3)
            (void)wal_tqm_drain_lowpri_status(g_whal_umac_reset.limit_e, g_whal_umac_reset.limit_f);
        break;
    case 15: handshake(UMAC_RECOVERY_MSG_DO_POST_RESET_START); break;
    case 16: whal_umac_intr_clear(); break;
    case 17: whal_wbm_set_enables(1); break;
    case 18: hw_set(UMAC_REC_REO_ENABLE_REG, 1u); break;
    case 20: __atomic_fetch_sub(&c->pre_reset_inprog, 1u, __ATOMIC_ACQ_REL); break;
    case 21: {
        whal_dmac_post_reset();
        wal_umac_reset_state *w = wal_umac_reset_state_get();
        // Cleared ahead of wal_pdev_reset_resume, so that code run by the resume no longer finds
        // the global reset flagged.
        w->whal_global_reset_flag = 0;
        wal_pdev_reset_resume(pdev);
        // Shifting a 32-bit value by 32 or more is undefined, hence the bound. MAC 1 clears bit
        // 0x2 and leaves the other pdevs' bits alone.
        if (pdev != nullptr && pdev->mac_id < 32)
            w->global_reset_pdev_bitmap &= ~(1u << pdev->mac_id);
        break;
    }
    // Matches the increment in wal_umac_recovery_pre_reset, so the count covers steps 0 to 22.
    case 22: __atomic_fetch_sub(&c->inprog2, 1u, __ATOMIC_ACQ_REL); break;
    case 24: whal_mlo_ssr_wsib_pause(0); break;
    case 25:
        if (whal != nullptr)
            whal_mlo_set_link_enable(whal, 0);
        break;
    case 26:
        whal_reo_units_arm();
        whal_reo_set_bit0(1);
        break;
    case 27: whal_tcl_set_all_force_bits(0); break;
    case 28: handshake(UMAC_RECOVERY_MSG_DO_POST_RESET_COMPLETE); break;
    case 29: {
        // Wakes the transmit thread in any case, but the TQM thread only if commands were deferred
        // in the meantime. A thread that does not exist is skipped.
        cmnos_thread_blk *t = cmnos_thread_get_by_id(WLAN_THREAD_ID_TX_DE);
        if (t != nullptr)
            (void)cmnos_thread_msg_send(t, UMAC_REC_TX_DE_MSG, 0, 0, 0, 0);
        cmnos_thread_blk *tqm = cmnos_thread_get_by_id(WAL_TQM_THREAD);
        if (tqm != nullptr && wal_tqm_defer_pending() != 0)
            (void)cmnos_thread_msg_send(tqm, WAL_TQM_DEFER_MSG_ID, 0, 0, 0, 0);
        break;
    }
    default: break;
    }
}

void step_run(uint32_t step)
{
    umac_recovery_ctx *c = &g_umac_rec;
    const uint32_t start = now_ms();
    step_action(step);
    // Set after the action has returned, so if a step stops the image its bit is missing and shows
    // where the sequence ended.
    c->umac_recovery_done_bits |= done_bit(step);
    // Bits 4-9 hold the last finished step: step 21 (0x15) is stored as 0x150. The state in bits
    // 0-3 and the flags above are kept.
    c->umac_recovery_state = (c->umac_recovery_state & ~(0x3Fu << 4)) | (step & 0x3Fu) << 4;
    if (step != 23 && (footprint_always(step) || (g_whal_umac_reset.opt & UMAC_RECOVERY_OPT_ALL_FOOTPRINTS) != 0))
        umac_recovery_footprint_record(step, start);
}

// Both ends are included, so 10 to 14 runs five steps.
void steps_run(uint32_t first, uint32_t last)
{
    for (uint32_t s = first; s <= last; s++)
        step_run(s);
}

void send_rt0(uint32_t msg_id, uint32_t reason)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(WLAN_THREAD_ID_RT0);
    // A send that returns 0 was not queued. The request is then lost apart from this count;
    // nothing here tries again.
    if (t == nullptr || cmnos_thread_msg_send(t, msg_id, 0, reason, 0, 0) == 0)
        g_umac_rec.req_busy++;
}

}  // namespace

void umac_recovery_footprint_record(uint32_t step, uint32_t start_ms)
{
    umac_recovery_ctx *c = &g_umac_rec;
    umac_recovery_footprint fp = {};
    fp.start_ms = start_ms;
    fp.end_ms = now_ms();
    fp.delta_ms = fp.end_ms - fp.start_ms;
    fp.step = step;
    // Sampled beside the millisecond times, so that a footprint can be lined up with the
    // hardware's own clock.
    fp.tqm_ref_ts = hwio_read(UMAC_REC_TQM_REF_TS_REG);
    wal_pdev *pdev = cur_pdev();
    whal_hwmlo_marker(pdev != nullptr ? pdev->whal : nullptr, UMAC_REC_TRACER_MARKER, link_byte());
    wlan_dbg_trace_record(UMAC_REC_TRACE_MODULE, UMAC_REC_TRACE_EVENT, 1, &fp, sizeof(fp));
    if (g_whal_umac_reset.opt & UMAC_RECOVERY_OPT_LOG_FOOTPRINTS)
        WLAN_LOG(UMAC_REC_LOG_MODULE,
                 UMAC_REC_LOG_INFO,
                 "MLO_U.R : footprint: %u, start_ms: %u, end_ms: %u, val1: %u Delta ms: %u tqm_ref_ts : %u",
                 step,
                 fp.start_ms,
                 fp.end_ms,
                 fp.val1,
                 fp.delta_ms,
                 fp.tqm_ref_ts);
    // When the array is full, later footprints are still traced but no longer stored. The
    // pre-reset sets the count back to 0 for each recovery.
    if (c->nfootprints < UMAC_RECOVERY_FOOTPRINTS)
        c->footprints[c->nfootprints++] = fp;
}

/* ---- the host's messages ------------------------------------------------------------------ */

void htt_tgt_umac_recovery_setup(uint8_t *msg, uint32_t len)
{
    if (platform_get_fw_mode() == 1)
        return;
    umac_recovery_ctx *c = &g_umac_rec;
    // The length is checked before any field is read, as the fields reach up to byte 19.
    if (msg == nullptr || len < UMAC_RECOVERY_SETUP_LEN) {
        c->setup_rejected++;
        return;
    }
    set_state(UMAC_RECOVERY_STATE_SETUP_RCVD);
    const uint32_t size = rd32(msg + 8);
    // The low 16 bits as a whole must equal 33, so byte 1 must be 0: bytes 21 00 (hex) pass, while
    // 21 01 gives 289 and is refused. A second set-up is refused as well, which keeps the record's
    // address fixed once it is accepted.
    if ((msg[0] | msg[1] << 8) != 33 || c->htt_setup_completed != 0 || size != UMAC_RECOVERY_SHMEM_SIZE) {
        c->setup_rejected++;
        WLAN_LOG(UMAC_REC_LOG_MODULE, UMAC_REC_LOG_ERR,
                 "umac_recovery setup failed due to Host args msg_type %u t2h %u h2t %u htt_setup_completed %u "
                 "msg_shared_mem size %u",
                 msg[0], msg[1] & 0xFu, msg[1] >> 4, c->htt_setup_completed, size);
        return;
    }
    memcpy(c->umac_recovery_setup_msg, msg, UMAC_RECOVERY_SETUP_LEN);
    c->shmem_addr[0] = rd32(msg + 12);
    c->shmem_addr[1] = rd32(msg + 16);
    wal_soc_reset_step_register(wal_umac_recovery_reset_steps);
    // Set after the address and the reset hook are in place, because from here on requests and
    // starts are accepted and depend on both.
    c->htt_setup_completed = 1;
    set_state(UMAC_RECOVERY_STATE_READY);
    count(UMAC_REC_CNT_SETUP);
}

void htt_tgt_umac_recovery_soc_start_pre_reset(uint8_t *msg, uint32_t len)
{
    if (platform_get_fw_mode() == 1)
        return;
    umac_recovery_ctx *c = &g_umac_rec;
    if (msg == nullptr || len < UMAC_RECOVERY_START_LEN || c->htt_setup_completed == 0 || msg[0] != 34) {
        c->start_rejected++;
        return;
    }
    const uint32_t initiator = msg[1] & 1u;
    const uint32_t dbg_hang = (msg[1] >> 1) & 1u;
    const bool mlo3 = platform_mlo_get_mode() == 3;
    // The three flags are rebuilt from this message, so nothing carries over from an earlier
    // start; the rest of the word is kept.
    uint32_t st =
        c->umac_recovery_state & ~(UMAC_RECOVERY_ST_INITIATOR | UMAC_RECOVERY_ST_NOT_MLO3 | UMAC_RECOVERY_ST_MLO3);
    st |= initiator << 10;
    // The two MLO flags are not opposites. In mode 3 with the debug-hang bit set, both are set:
    // the reason becomes the debug hang, yet the MLO rings are still handled.
    if (dbg_hang != 0 || !mlo3)
        st |= UMAC_RECOVERY_ST_NOT_MLO3;
    if (mlo3 && (g_whal_umac_reset.opt & UMAC_RECOVERY_OPT_IGNORE_MLO3) == 0)
        st |= UMAC_RECOVERY_ST_MLO3;
    c->umac_recovery_state = st;
    c->pending_reason =
        (st & UMAC_RECOVERY_ST_NOT_MLO3) != 0 ? UMAC_RECOVERY_REASON_DBG_HANG : UMAC_RECOVERY_REASON_HOST;
    // Only queues the recovery to "WLAN RT0", but it may block first while an earlier one
    // finishes.
    wal_umac_recovery_start_pre_reset(c->pending_reason);
    c->start_cnt++;
    c->start_ms = now_ms();
    g_umac_stats.start_pre_reset_req++;
    count(UMAC_REC_CNT_START);
    WLAN_LOG(UMAC_REC_LOG_MODULE,
             UMAC_REC_LOG_INFO,
             "UMAC_SDQ H2T htt_tgt_umac_recovery_soc_start_pre_reset tstmp-ms:%u cnt:%u to trigger WAL UMAC recovery "
             "(dbg umac_hang %u initiator %u)",
             c->start_ms,
             c->start_cnt,
             (st >> 11) & 1u,
             (st >> 10) & 1u);
}

/* ---- requests ---------------------------------------------------------------------------- */

void wal_umac_recovery_msg_handler(uint32_t reason)
{
    umac_recovery_ctx *c = &g_umac_rec;
    lock();
    // The word is non-zero from the start of a pre-reset to the end of the post-reset complete, so
    // requests made during a recovery are counted as busy and dropped.
    if (whal_get_global_state_word() != 0) {
        c->req_busy++;
        unlock();
        return;
    }
    if (c->htt_setup_completed == 0) {
        c->req_no_setup++;
        unlock();
        return;
    }
    c->req_cnt++;
    c->req_ms = now_ms();
    g_umac_stats.last_fw_req_ms = c->req_ms;
    // Released before the message is sent, so the mutex is not held across the thread queue.
    unlock();
    // The host reason goes out as the MLO request; every other reason goes out as the plain
    // request.
    if (reason == UMAC_RECOVERY_REASON_HOST)
        send_rt0(UMAC_RECOVERY_MSG_REQ_HOST_MLO_ID, reason);
    else
        send_rt0(UMAC_RECOVERY_MSG_REQ_HOST_ID, reason);
}

void wal_umac_recovery_request_host(uint32_t reason)
{
    // Reason 2 posts the same request bit but leaves no mark in the state word.
    if (reason != 2)
        g_umac_rec.umac_recovery_state |= UMAC_RECOVERY_ST_REQ;
    post_request(UMAC_RECOVERY_MSG_REQ);
}

void wal_umac_recovery_request_host_mlo(void) { post_request(UMAC_RECOVERY_MSG_MLO_REQ); }

void wal_umac_recovery_start_pre_reset(uint32_t reason)
{
    umac_recovery_ctx *c = &g_umac_rec;
    lock();
    const uint32_t step = g_whal_umac_reset.limit_d, total = g_whal_umac_reset.limit_c;
    uint32_t waits = 0;
    // Gives a running recovery time to end. The lock is dropped while waiting, because
    // wal_umac_recovery_post_reset_complete needs it before it clears the state word. With limit_c
    // 100 and limit_d 10 there are at most ten waits of 10 ms; a step of 0, or one larger than the
    // total, means no wait.
    while (whal_get_global_state_word() != 0 && step != 0 && step <= total && waits < total / step) {
        unlock();
        cmnos_delay_us(step * 1000u);
        lock();
        waits++;
    }
    if (whal_get_global_state_word() != 0) {
        /* A start while a recovery still runs: the host's message is
         * refused, the running recovery goes on. */
        c->start_rejected++;
        unlock();
        WLAN_LOG(UMAC_REC_LOG_MODULE,
                 UMAC_REC_LOG_ERR,
                 "MLO_U.R start refused: a recovery runs, state %u",
                 c->umac_recovery_state & 0xFu);
        return;
    }
    c->start_pre_reset_cnt++;
    // The recovery's total time is measured from this moment, so it includes the time the message
    // spends in the queue.
    g_umac_stats.last_trigger_req_ms = now_ms();
    if (c->htt_setup_completed == 0)
        cmnos_assert_fail("Assertion ctxt->htt_setup_completed failed", FW_SRC_NAME, __LINE__);
    unlock();
    send_rt0(UMAC_RECOVERY_MSG_PRE_RESET_ID, reason);
}

/* ---- the sequence ("WLAN RT0") ----------------------------------------------------------- */

void wal_umac_recovery_pre_reset(uint32_t reason)
{
    umac_recovery_ctx *c = &g_umac_rec;
    const uint32_t now = now_ms();
    WLAN_LOG(UMAC_REC_LOG_MODULE,
             UMAC_REC_LOG_INFO,
             "MLO_U.R UMAC recovery triggered reason %u last_trigger_request_ms %u last_start_ms %u",
             reason,
             g_umac_stats.last_trigger_req_ms,
             now);
    g_umac_stats.last_start_ms = now;
    g_umac_stats.recovery_start_ms = now;
    lock();
    c->recoveries_inprog++;
    unlock();
    // From here until the complete clears it, other requests are turned away and other starts have
    // to wait.
    whal_set_global_state_word(1);
    __atomic_fetch_add(&c->inprog2, 1u, __ATOMIC_ACQ_REL);
    set_state(UMAC_RECOVERY_STATE_PRE_RESET);
    g_umac_stats.trigger_cnt++;
    // Sorts the reasons for the statistics: 5 and 6 have counters of their own, larger values
    // share one, and 0 to 4 fall into the last.
    if (reason == 5)
        c->reason5_cnt++, g_umac_stats.reason5_cnt++;
    else if (reason == 6)
        c->reason6_cnt++;
    else if (reason > 6)
        c->reason_above6_cnt++, g_umac_stats.reason_above6_cnt++;
    else
        c->reason_other_cnt++, g_umac_stats.reason_other_cnt++;
    // The records of the previous recovery stay readable until this point. They are cleared before
    // step 0, since the steps add to them.
    c->nfootprints = 0;
    memset(c->hs, 0, sizeof(c->hs));
    c->umac_recovery_done_bits = 0;
    latency_profile_enter(UMAC_REC_PROF_ALL);
    latency_profile_enter(UMAC_REC_PROF_PRE);
    steps_run(0, 9);
    latency_profile_exit(UMAC_REC_PROF_PRE);
    g_umac_stats.pre_reset_run++;
    /* The pause signal's row runs the global reset, then the pdev resume. */
    wal_rt_pause(WAL_RT_PAUSE_UMAC_RECOVERY);
    set_state(UMAC_RECOVERY_STATE_PRE_RESET_DONE);
}

namespace {

void post_reset_tqm_done(void *ctxt, uint32_t data, uint32_t exec_status, uint32_t code)
{
    (void)data, (void)exec_status, (void)code;
    // The command's status is not looked at: any completion finishes the recovery.
    g_umac_rec.tqm_wait_done++;
    wal_umac_recovery_post_reset_complete(static_cast<wal_pdev *>(ctxt));
}

/* The TQM command whose completion runs the post-reset complete on this
 * thread: 0 when sent; non-zero (no command queue of this thread, or a full
 * one) and the caller completes at once. */
int post_reset_tqm_cmd(wal_pdev *pdev)
{
    // Both the queue and the completion are tied to the calling thread, so the post-reset complete
    // runs on the same thread as the steps before it.
    const uint32_t me = cmnos_thread_get_current_id();
    wal_tqm_cmdq *cmdq = wal_tqm_cmdq_of_thread(me, 0);
    if (cmdq == nullptr)
        return 1;
    const wal_tqm_cmd_cb cb = {post_reset_tqm_done, pdev, me};
    const uint32_t link_bits = platform_mlo_chip_link_mask(platform_mlo_this_chip_id());
    if (wal_tqm_send_cmd_cb(cmdq, UMAC_REC_TQM_CMD, link_bits, 0, 0, 0, 0, pdev, 1, WAL_TQM_DST_CHIP_NONE, &cb) != 0)
        return 1;
    // Without the flush the command might sit in the queue, and the recovery would wait for its
    // completion.
    wal_tqm_flush_cmdq(cmdq);
    g_umac_rec.tqm_wait_sent++;
    return 0;
}

}  // namespace

// Not called directly in the sequence: the set-up registers it as the hook that the global reset
// runs between the pre-reset and the pdev resume.
void wal_umac_recovery_reset_steps(void)
{
    g_umac_stats.reset_steps_start_ms = now_ms();
    steps_run(10, 14);
    g_umac_stats.reset_steps_end_ms = now_ms();
}

void wal_umac_recovery_post_reset_start(wal_pdev *pdev)
{
    g_umac_stats.post_reset_start_ms = now_ms();
    latency_profile_enter(UMAC_REC_PROF_POST_START);
    steps_run(15, 22);
    latency_profile_exit(UMAC_REC_PROF_POST_START);
    // Entered even when no command is sent, because the post-reset complete leaves this profile in
    // either case.
    latency_profile_enter(UMAC_REC_PROF_TQM_WAIT);
    // Once the command is sent this function must not complete the recovery itself, or steps 24-29
    // would run twice. If the option is off or the send fails, the call at the end completes it at
    // once.
    if ((g_whal_umac_reset.opt & UMAC_RECOVERY_OPT_TQM_WAIT) != 0 && post_reset_tqm_cmd(pdev) == 0) {
        g_umac_rec.umac_recovery_done_bits |= UMAC_REC_DONE_TQM_WAIT;
        return;
    }
    wal_umac_recovery_post_reset_complete(pdev);
}

void wal_umac_recovery_post_reset_complete(wal_pdev *pdev)
{
    (void)pdev;
    umac_recovery_ctx *c = &g_umac_rec;
    latency_profile_exit(UMAC_REC_PROF_TQM_WAIT);
    latency_profile_enter(UMAC_REC_PROF_POST_DONE);
    // Starts at 24: number 23 stands for no action, and its place in the done bits is used by the
    // TQM wait.
    steps_run(24, 29);
    latency_profile_exit(UMAC_REC_PROF_POST_DONE);
    set_state(UMAC_RECOVERY_STATE_READY);
    const uint32_t now = now_ms();
    g_umac_stats.complete_ms = now;
    const uint32_t delta = now - g_umac_stats.last_trigger_req_ms;
    c->last_delta_ms = delta;
    // The maximum lives in the context and is copied to the statistics below, as is the number of
    // completed recoveries.
    if (delta > c->max_delta_ms)
        c->max_delta_ms = delta;
    c->completed++;
    g_umac_stats.completed = c->completed;
    g_umac_stats.completed2 = c->completed;
    g_umac_stats.last_delta_ms = delta;
    g_umac_stats.max_delta_ms = c->max_delta_ms;
    WLAN_LOG(UMAC_REC_LOG_MODULE,
             UMAC_REC_LOG_INFO,
             "MLO_U.R UMAC recovery completed last delta ms %u max delta ms %u total done %u",
             delta,
             c->max_delta_ms,
             c->completed);
    // Only the low 16 bits of the limit count. With a limit of 500 a recovery of 620 ms records an
    // error trace, while one of exactly 500 does not.
    if ((g_whal_umac_reset.opt & UMAC_RECOVERY_OPT_LIMIT_TRACE) != 0 && delta > (g_whal_umac_reset.limit_b & 0xFFFFu))
        cmnos_error_trace_record();
    lock();
    // Keeps the count from wrapping below 0 if the complete runs without a matching pre-reset.
    if (c->recoveries_inprog != 0)
        c->recoveries_inprog--;
    unlock();
    // Cleared after all steps and bookkeeping, as this lets the next start proceed, and that one
    // clears the footprints and handshake records.
    whal_set_global_state_word(0);
    latency_profile_exit(UMAC_REC_PROF_ALL);
}

// Adapter for the thread's message table: send_rt0 puts the reason in the first parameter after
// the argument, and so it arrives here as p1.
void wal_umac_recovery_pre_reset_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    wal_umac_recovery_pre_reset((uint32_t)p1);
}

void wal_umac_recovery_request_host_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    wal_umac_recovery_request_host((uint32_t)p1);
}

void wal_umac_recovery_request_host_mlo_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p2, (void)p3;
    wal_umac_recovery_request_host_mlo();
}

/* ---- the panic handlers' step requests ------------------------------------------------- */

void umac_recovery_step_request(uint32_t step)
{
    // Stored before the step runs, so the time is on record even if the step does not return.
    g_umac_stats.last_fw_req_ms = (uint32_t)cmnos_time_ms();
    umac_recovery_step_run(step);
}
