// libFuzzer target of the access point's TWT frame parsers and of the TWT
// module behind them, against a station that sends anything: TWT Setup,
// Teardown and Information frames of any length and content (element
// lengths, exponents and mantissas, next-TWT sizes, dialog tokens, flow
// identifiers), between the completions of the AP's own frames, host
// request records of any content and the passing of time.
//
// World: one MAC with TWT enabled, an AP vdev up and beaconing and one
// station (an individual TWT requester).  After every step the vdev's
// beacon takes its broadcast TWT element, built into a heap block of
// exactly its 260 bytes, and the records the builder posts to the
// scheduler thread run then.  This thread plays the pdev's
// scheduler thread with a timer list of its own; the frame send operation
// is a double that keeps each frame until the input completes it.
//
// Whatever the input, nothing may stop the image or read past a frame
// (each is in a heap block of exactly its length), no peer holds more
// than 7 sessions, every session's state is 0-7, every host message is of
// a known kind, a broadcast schedule has at most 100 members, a station
// holds at most 8 SP-bearing agreements, a vdev at most 32 schedules, and
// a beacon's element is whole sets within its length.
//
// Input: steps of 4 bytes, then frame bytes.  Byte 0 % 6: 0 a received
// frame of byte 1 bytes taken from the input after the step (category and
// action first); 1 the completion of pending frame byte 1 with status
// byte 2 bit 0; 2 a host record of kind byte 1 % 27 (dialog byte 2, value
// byte 3; an add dialog of byte 3 bit 7 is a broadcast one with
// persistence byte 3, a delete dialog of byte 3 bit 1 one without a peer); 3 time passes (byte 1 x 100 µs) and the due timers run; 4 the
// send operation refuses (byte 1 bit 0) or takes what it is given; 5 the
// station leaves and comes back with capability byte 1.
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
#include "sched/twt_ap.h"
#include "sched/twt_ap_codec.h"
#include "sched/twt_ap_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"

namespace {

alignas(4096) uint8_t g_soc_arena[2u << 20];

constexpr uint32_t kStep = 4;

wal_pdev g_pdev;
wal_vdev g_vdev;
wal_peer g_peer;
uint32_t g_send_status;
uint64_t g_now_us = 1000000;

struct pending {
    uint32_t ctx;
    twt_ap_tx_cb cb;
    wal_peer *peer;
    std::vector<uint8_t> body;
};
std::vector<pending> g_pending;
std::vector<std::vector<uint8_t>> g_posted;

uint32_t post_event(const twt_ap_event *e, uint32_t len)
{
    const auto *b = (const uint8_t *)e;
    g_posted.emplace_back(b, b + len);
    return 0;
}

void check(bool ok, int line = __builtin_LINE())
{
    if (ok)
        return;
    fprintf(stderr, "twt_ap_frame_fuzz: check at line %d\n", line);
    abort();
}

uint64_t tsf(wal_vdev *) { return g_now_us; }
uint64_t bcn_ref(wal_vdev *) { return (g_now_us / 102400 + 1) * 102400; }
void host_msg(const void *p, uint32_t len)
{
    check(len >= 8);
    uint32_t kind;
    memcpy(&kind, p, 4);
    check(kind <= TWT_AP_MSG_SP);
}
void peer_mac(wal_peer *, uint8_t out[6]) { memset(out, 0x02, 6); }

uint32_t send_frame(wal_vdev *vdev, wal_peer *peer, uint32_t kind, const twt_ap_tx_content *c,
                    const twt_ap_tx_compl *cr)
{
    check(kind <= TWT_AP_TX_INFO && cr != nullptr && cr->cb != nullptr);
    if (g_send_status != 0)
        return g_send_status;
    pending p{cr->ctx, cr->cb, peer, {TWT_ACTION_CATEGORY}};
    if (kind == TWT_AP_TX_SETUP) {
        uint8_t ie[TWT_IE_BUF_BYTES] = {};
        twt_build_ie(c->setup, vdev, ie);
        check(ie[0] == TWT_IE_ID);
        p.body.insert(p.body.end(), {TWT_ACTION_SETUP, c->setup->dialog_token});
        p.body.insert(p.body.end(), ie, ie + 2 + ie[1]);
    } else if (kind == TWT_AP_TX_TEARDOWN) {
        p.body.insert(p.body.end(),
                      {TWT_ACTION_TEARDOWN, (uint8_t)((c->teardown.flow_id & 7u) | (c->teardown.all ? 0x80u : 0u))});
    } else {
        uint8_t f[9] = {};
        const uint32_t n = twt_build_info_field(&c->info, f);
        p.body.push_back(TWT_ACTION_INFO);
        p.body.insert(p.body.end(), f, f + n);
    }
    g_pending.push_back(p);
    return 0;
}

cmnos_thread_blk g_blk;
void no_wake(cmnos_thread_blk *, uint64_t) {}
void no_stop(cmnos_thread_blk *) {}
uint64_t g_now_ticks;
uint64_t now_ticks() { return g_now_ticks; }

void play_sched_thread()
{
    cmnos_thread_register_foreign(WLAN_THREAD_ID_SCHED0, "WLAN_SCHED0");
    void *pseudo = cmnos_thread_get_current();
    memset(&g_blk, 0, sizeof(g_blk));
    g_blk.thread_id = WLAN_THREAD_ID_SCHED0;
    g_blk.name = "WLAN_SCHED0";
    g_blk.timers.wake_at = no_wake;
    g_blk.timers.now = now_ticks;
    g_blk.timers.stop = no_stop;
    g_blk.timers.us_to_ticks = kora_us_to_ticks;
    for (kora_tls_key_t k = 0; k < 256; k++)
        if (kora_tls_get_specific(k) == pseudo) {
            cmnos_thread_set_current(&g_blk);
            return;
        }
}

void post(uint32_t kind, void *a, void *b, const void *payload, uint32_t len)
{
    twt_ap_event e{};
    e.kind = kind;
    e.a = a;
    e.b = b;
    if (len != 0)
        memcpy(&e.u, payload, len);
    twt_ap_pause_event(nullptr, &e, TWT_AP_EVT_HDR_BYTES + len);
}

void world_start(uint32_t caps)
{
    twt_ap_ops *o = twt_ap_ops_get();
    o->send_frame = send_frame;
    o->tsf64 = tsf;
    o->bcn_ref = bcn_ref;
    o->host_msg = host_msg;
    o->peer_mac = peer_mac;
    o->post_event = post_event;
    twt_ap_pdev_attach(&g_pdev);
    /* The enable request with a command of zeros (the command starts in
     * the record's second pointer slot). */
    uint8_t en[sizeof(twt_ap_enable_req) - TWT_AP_EVT_HDR_BYTES] = {};
    post(TWT_AP_EVT_ENABLE, &g_pdev, nullptr, en, sizeof(en));
    post(TWT_AP_EVT_VDEV_CREATE, &g_pdev, &g_vdev, nullptr, 0);
    const uint32_t bi = 100;
    post(TWT_AP_EVT_VDEV_UP, &g_pdev, &g_vdev, &bi, 4);
    post(TWT_AP_EVT_VDEV_BEACONING, &g_pdev, &g_vdev, nullptr, 0);
    post(TWT_AP_EVT_PEER_ADD, &g_vdev, &g_peer, &caps, 4);
}

void rx_frame(const std::vector<uint8_t> &f)
{
    if (f.size() < 2 || f[0] != TWT_ACTION_CATEGORY)
        return;
    twt_ap_event e{};
    e.kind = TWT_AP_EVT_FRAME_RX;
    e.a = &g_vdev;
    e.b = &g_peer;
    uint32_t len = 8;
    switch (f[1]) {
    case TWT_ACTION_SETUP:
        if (twt_parse_setup_frame(&e.u.frame.setup, f.data(), (uint32_t)f.size(), &g_vdev) != 0)
            return;
        check(e.u.frame.setup.twt_ie.num_sets >= 1 && e.u.frame.setup.twt_ie.num_sets <= TWT_MAX_PARAM_SETS);
        e.u.frame.type = TWT_AP_FRAME_SETUP;
        len += TWT_SETUP_DETAILS_BYTES(e.u.frame.setup.twt_ie.num_sets);
        break;
    case TWT_ACTION_TEARDOWN:
        if (twt_parse_teardown_frame(&e.u.frame.teardown, f.data(), (uint32_t)f.size()) != 0)
            return;
        e.u.frame.type = TWT_AP_FRAME_TEARDOWN;
        len += sizeof(twt_teardown);
        break;
    case TWT_ACTION_INFO:
        if (twt_parse_info_field(&e.u.frame.info, f.data() + 2, (uint32_t)f.size() - 2) != 0)
            return;
        e.u.frame.type = TWT_AP_FRAME_INFO;
        len += sizeof(twt_info);
        break;
    default: return;
    }
    twt_ap_pause_event(nullptr, &e, TWT_AP_EVT_HDR_BYTES + len);
}

void host_record(const uint8_t *s)
{
    twt_ap_event e{};
    e.kind = s[1] % TWT_AP_EVT_KINDS;
    e.a = e.kind <= 1 || (e.kind >= 3 && e.kind <= 7) || e.kind == 16 || e.kind == 20 || e.kind == 21 ? (void *)&g_pdev
                                                                                                      : (void *)&g_vdev;
    e.b = e.kind >= 3 && e.kind <= 7 ? (void *)&g_vdev : (void *)&g_peer;
    /* The kind's payload words from the step's bytes. */
    e.u.add.p.dialog_id = s[2];
    e.u.add.p.setup_cmd = s[3] & 7u;
    e.u.add.p.flags = s[3];
    e.u.add.p.mantissa = (uint16_t)(s[2] | 1u);
    e.u.add.p.wake_intvl_us = (uint32_t)e.u.add.p.mantissa << (s[3] & 15u);
    e.u.add.p.wake_dura_us = (uint32_t)s[3] << 8;
    if (e.kind == TWT_AP_EVT_ADD_DIALOG && (s[3] & 0x80u) != 0) {
        e.u.add.flags = TWT_AP_ADD_F_BROADCAST;
        e.u.add.persistence = s[3];
    }
    if (e.kind == TWT_AP_EVT_DEL_DIALOG || e.kind == TWT_AP_EVT_PAUSE_DIALOG || e.kind == TWT_AP_EVT_RESUME_DIALOG) {
        e.u.dialog.dialog_id = s[2];
        e.u.del.all = s[3] & 1u;
        e.u.dialog.size = s[3] & 3u;
        if (e.kind == TWT_AP_EVT_DEL_DIALOG && (s[3] & 2u) != 0) {
            e.b = nullptr;
            e.u.del.persistence = s[3];
        }
    }
    if (e.kind == TWT_AP_EVT_DISABLE || e.kind == TWT_AP_EVT_VDEV_DELETE || e.kind == TWT_AP_EVT_PEER_DEL)
        return; /* the world stays; step 5 plays the station's life */
    twt_ap_pause_event(nullptr, &e, sizeof(e));
}

void check_world()
{
    twt_peer *tp = twt_ap_peer_of(&g_peer);
    if (tp == nullptr)
        return;
    check(tp->session_count <= 7);
    uint32_t n = 0;
    for (twt_ap_twt_session_t *s = tp->sess_head; s != nullptr; s = s->peer_next, n++) {
        check(twt_ap_session_state(s) <= 7);
        check(s->session_id >= 1 && s->session_id <= 7);
    }
    check(n == tp->session_count);
    check(tp->btwt_members == (uint32_t)__builtin_popcount(tp->btwt_member_bitmap));
    check(n + tp->btwt_members <= MAX_TWT_SESSION_PER_STA);
    const twt_ap_vdev *tv = twt_ap_vdev_of(&g_vdev);
    if (tv == nullptr)
        return;
    check(tv->btwt_count <= 32);
    for (const twt_ap_btwt_session_t *bs = tv->btwt_head; bs != nullptr; bs = bs->vdev_next)
        check(bs->members <= 100 && bs->btwt_id < 32);
}

/* The beacon's element in a block of exactly the builder's buffer, then
 * what the builder posted, on the scheduler thread. */
void beacon()
{
    std::vector<uint8_t> *buf = new std::vector<uint8_t>(AP_BTWT_IE_BUF_BYTES);
    const uint32_t r = ap_btwt_update_ie(&g_vdev, buf->data());
    if (r != 0) {
        const std::vector<uint8_t> &b = *buf;
        check(b[0] == TWT_IE_ID && b[1] >= 10 && (b[1] - 1u) % 9u == 0 && 2u + b[1] <= AP_BTWT_IE_BUF_BYTES);
        check(((b[2] >> 2) & 3u) == 2u);
    }
    delete buf;
    std::vector<std::vector<uint8_t>> posted;
    posted.swap(g_posted);
    for (const auto &p : posted)
        twt_ap_pause_event(nullptr, (const twt_ap_event *)p.data(), (uint32_t)p.size());
}

bool world_build()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_arena, sizeof(g_soc_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    twt_ap_soc_attach(1, 4, 4);
    play_sched_thread();
    g_vdev.vdev_type = WAL_VDEV_TYPE_AP;
    g_vdev.pdev = &g_pdev;
    g_peer.vdev = &g_vdev;
    g_peer.sw_peer_id = 3;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool built = world_build();
    if (!built)
        return 0;
    world_start(1);
    g_send_status = 0;
    g_pending.clear();
    g_posted.clear();
    size_t at = 0;
    while (at + kStep <= size) {
        const uint8_t *s = data + at;
        at += kStep;
        switch (s[0] % 6) {
        case 0: {
            const size_t n = s[1] <= size - at ? s[1] : size - at;
            const std::vector<uint8_t> f(data + at, data + at + n);
            at += n;
            rx_frame(f);
            /* The element alone, as a beacon or a frame builder hands it. */
            if (n > 3) {
                const std::vector<uint8_t> ie(f.begin() + 3, f.end());
                twt_setup_details d;
                (void)twt_parse_ie(&d, ie.data(), (uint32_t)ie.size(), 0, &g_vdev);
            }
            break;
        }
        case 1:
            if (!g_pending.empty()) {
                const size_t i = s[1] % g_pending.size();
                const pending p = g_pending[i];
                g_pending.erase(g_pending.begin() + (long)i);
                p.cb(p.ctx, p.peer, p.body.data(), (uint32_t)p.body.size(), s[2] & 1u);
            }
            break;
        case 2: host_record(s); break;
        case 3:
            g_now_us += (uint64_t)s[1] * 100;
            g_now_ticks += kora_us_to_ticks((uint64_t)s[1] * 100);
            cmnos_timer_run(&g_blk);
            break;
        case 4: g_send_status = s[1] & 1u; break;
        default: {
            const uint32_t caps = s[1];
            post(TWT_AP_EVT_PEER_DEL, &g_vdev, &g_peer, nullptr, 0);
            post(TWT_AP_EVT_PEER_ADD, &g_vdev, &g_peer, &caps, 4);
            break;
        }
        }
        beacon();
        check_world();
    }
    /* Everything goes with the world, timers included. */
    twt_ap_reset();
    return 0;
}
