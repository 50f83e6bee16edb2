// libFuzzer target of the block-ack parser and state machines against a
// station that sends anything: Block Ack action frames of any length and
// content (ADDBA Request and Response, DELBA, with any Retry, Protected
// and Order bits, tokens, buffer sizes, extension elements, status and
// reason codes), between the completions of the frames the firmware
// sends, the host's block-ack requests (scheduler requests of type 6 of
// any content and length), starts of the transmit path and the passing
// of time.
//
// World: an access point's vdev with one QoS peer (sw_peer_id 1, TIDs
// 0-7), connected and aggregating (tests/support/conn_pause_rig.h).  This
// thread plays the pdev's scheduler thread with a timer list of its own;
// the action-frame sender is a double whose result the input chooses.
//
// Whatever the input, nothing may stop the image or touch memory it does
// not own (the sanitizers see that), every TID's originator state stays
// 0-6 and its recipient state 0-2, and every frame asked of the sender
// names a TID 0-15 and one of the three actions.
//
// Input: steps of 8 bytes, then frame bytes.  Byte 0 % 6: 0 a received
// frame of byte 1 bytes (taken from the input after the step; a 24-byte
// action header is put in front when byte 2 bit 0 is set); 1 a completion
// of action byte 1 % 3 with parameter set bytes 2-3 and status byte 4;
// 2 a host request through the scheduler's request handler (byte 1 the
// request's type, bytes 2-5 its TID, value, initiator and status, byte 6
// bit 0 a sw_peer_id that is not the peer's, byte 7 bit 7 a message of
// byte 7 % 32 bytes in place of 32); 3 a start of
// TID byte 1 % 17; 4 time passes (byte 1 ms) and the due timers run;
// 5 the sender queues (byte 1 bit 0) or refuses what it is given.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_thread_testing.h"
#include "platform/cmnos/cmnos_timer.h"
#include "sched/sched_algo_req.h"
#include "tests/support/conn_pause_rig.h"
#include "wal/blockack.h"
#include "wal/blockack_testing.h"
#include "wal/mlo_blockack.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

namespace {

conn_pause_rig::owner g_owner;
conn_pause_rig::ap_world g_w;

alignas(4096) uint8_t g_soc_arena[4u << 20];
alignas(4096) uint8_t g_arena0[1u << 20];

constexpr uint32_t kStep = 8;
constexpr uint16_t kPeerId = 1;

uint32_t g_send_ok = 1;

void check(bool ok, int line = __builtin_LINE())
{
    if (ok)
        return;
    fprintf(stderr, "wal_blockack_rx_fuzz: check at line %d\n", line);
    abort();
}

uint32_t sender(wal_peer *, uint32_t, uint32_t action, uint32_t, const uint16_t *params, const wal_ba_tx_cmpl *c)
{
    check(action <= WAL_BA_ACTION_DELBA && c != nullptr && c->handler != nullptr);
    const uint32_t tid = action == WAL_BA_ACTION_DELBA ? params[0] >> 12 : (params[0] >> 2) & 0xFu;
    check(tid < 16);
    return g_send_ok;
}

/* A host Block Ack Request names a TID the peer has and a 12-bit number. */
uint32_t bar_sender(wal_peer *peer, uint32_t tid, uint32_t ssn)
{
    check(peer == &g_w.peer && tid < 16 && wal_peer_get_tid(peer, tid) != nullptr && ssn <= 0xFFFu);
    return g_send_ok;
}

/* The scheduler thread's block with a timer list, in this thread's slot. */
cmnos_thread_blk g_blk;
void no_wake(cmnos_thread_blk *, uint64_t) {}
void no_stop(cmnos_thread_blk *) {}

void play_sched_thread()
{
    cmnos_thread_register_foreign(WLAN_THREAD_ID_SCHED0, "WLAN_SCHED0");
    void *pseudo = cmnos_thread_get_current();
    memset(&g_blk, 0, sizeof(g_blk));
    g_blk.thread_id = WLAN_THREAD_ID_SCHED0;
    g_blk.name = "WLAN_SCHED0";
    g_blk.timers.wake_at = no_wake;
    g_blk.timers.now = kora_timer_get_ticks;
    g_blk.timers.stop = no_stop;
    g_blk.timers.us_to_ticks = kora_us_to_ticks;
    for (kora_tls_key_t k = 0; k < 256; k++)
        if (kora_tls_get_specific(k) == pseudo) {
            cmnos_thread_set_current(&g_blk);
            return;
        }
}

/* A virtual clock for the timers: ticks move only when the input says. */
uint64_t g_now_ticks;
uint64_t now_ticks() { return g_now_ticks; }

bool world_build()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_arena, sizeof(g_soc_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    memset(&g_w.soc, 0, sizeof(g_w.soc));
    g_wal_soc = &g_w.soc;
    g_owner.begin(&g_w.soc, 8, 2, 1);
    if (!conn_pause_rig::peer_pools(8, 32, 1))
        return false;
    g_w.build(kPeerId);
    play_sched_thread();
    g_blk.timers.now = now_ticks;
    wal_ba_soc_attach(&g_w.soc, 4, 0);
    wal_ba_vdev_attach(&g_w.vdev);
    if (wal_ba_peer_attach(&g_w.peer) == nullptr)
        return false;
    g_w.entry.type_flags |= 2u << QPEER_T_ASSOC_SHIFT;
    g_w.peer.flags |= WAL_PEER_F_AGGR;
    for (uint32_t t = 0; t < 8; t++) {
        wal_tid *tid = nullptr;
        if (ar_wal_peer_alloc_tid_with_flags(&g_w.peer, t, &tid, 0) != WAL_TID_ALLOC_OK)
            return false;
    }
    wal_ba_sender_register(sender);
    wal_ba_bar_sender_register(bar_sender);
    g_owner.drain();
    return true;
}

void check_states()
{
    for (uint32_t t = 0; t < 16; t++) {
        check(wal_ba_tx_state(&g_w.peer, t) <= WAL_BA_TX_DEFERRED);
        check(wal_ba_rx_state(&g_w.peer, t) <= WAL_BA_RX_ESTABLISHED);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool built = world_build();
    if (!built)
        return 0;
    /* Each input starts from a peer without sessions. */
    wal_ba_soc_state_reset();
    check(wal_ba_peer_attach(&g_w.peer) != nullptr);
    g_send_ok = 1;
    size_t at = 0;
    while (at + kStep <= size) {
        const uint8_t *s = data + at;
        at += kStep;
        switch (s[0] % 6) {
        case 0: {
            const size_t n = s[1] <= size - at ? s[1] : size - at;
            std::vector<uint8_t> f;
            if (s[2] & 1u) {
                f = {0xD0, s[3], 0, 0};
                f.insert(f.end(), 16, 0x02);
                f.insert(f.end(), {s[4], s[5]});
                f.insert(f.end(), {3, s[6]});
            }
            f.insert(f.end(), data + at, data + at + n);
            at += n;
            wal_ba_rx_frame(&g_w.peer, f.data(), (uint32_t)f.size());
            break;
        }
        case 1: {
            wal_ba_frame fr = {nullptr, (uint8_t)(s[1] % 3), 0, (uint16_t)(s[2] | s[3] << 8)};
            wal_ba_action_tx_complete(&g_w.entry, &g_w.peer, &fr, s[4]);
            break;
        }
        case 2: {
            const uint32_t words[8] = {SCHED_REQ_BA,
                                       WLAN_THREAD_ID_BE,
                                       0,
                                       0,
                                       (uint32_t)(uintptr_t)&g_w.peer,
                                       s[1],
                                       (uint32_t)s[2] | (uint32_t)s[3] << 8 | (uint32_t)s[4] << 16 |
                                           (uint32_t)s[5] << 24,
                                       (s[6] & 1u) ? (uint32_t)kPeerId + 1u : kPeerId};
            uint8_t m[SCHED_REQ_MSG_BYTES];
            for (uint32_t i = 0; i < 8; i++)
                for (uint32_t b = 0; b < 4; b++)
                    m[4 * i + b] = (uint8_t)(words[i] >> (8 * b));
            const uint16_t len = (s[7] & 0x80u) ? (uint16_t)(s[7] & 0x1Fu) : (uint16_t)SCHED_REQ_MSG_BYTES;
            sched_algo_req_handler(nullptr, m, len);
            break;
        }
        case 3: wal_ba_start(&g_w.peer, s[1] % 17); break;
        case 4:
            g_now_ticks += kora_us_to_ticks((uint64_t)s[1] * 1000);
            cmnos_timer_run(&g_blk);
            break;
        default: g_send_ok = s[1] & 1u; break;
        }
        g_owner.drain();
        check_states();
    }
    /* Whatever was left armed goes with the record. */
    wal_ba_peer_detach(&g_w.peer);
    check(wal_ba_peer_handle(&g_w.peer) == nullptr);
    return 0;
}
