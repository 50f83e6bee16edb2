// The driver of the integrated-radio image as the two-image multi-link
// tests build it: a thread of the image's runtime that plays what the
// tests cannot reach from the host, and prints what it sees on stdout.
//
// MLO_IPC_DRIVER names the role, MLO_IPC_PARTNER_LINK the other image's
// hardware link.  Both wait until the host's WMI init has set up the
// soc's multi-link channels.
//  - "recv": once the partner's link is ready and has published its four
//    channels towards this link, enables reception and runs the consumer
//    set-up (the multi-link manager's part), prints "mlo-drv consumers",
//    waits for one message of each kind and prints what each kind's
//    dispatcher took ("mlo-rx kind=K type=T thread=NAME len=N bytes=HEX"),
//    the doorbells received from the partner per bit ("mlo-db-recv"),
//    and the partner's kind-0 descriptor as this image reads it
//    ("mlo-desc").
//  - "send": once the partner's consumer set-up has acknowledged the four
//    channels towards it, sends one message of each kind (types 11, 47,
//    65, 61), and prints the doorbells sent per bit ("mlo-db-sent") and
//    its own kind-0 descriptor ("mlo-desc").
//  - "qd-recv": the consumer set-up as "recv", then once the host's
//    station (02:0A:F5:10:20:44) is authorised prints "mlo-qd peer=ID",
//    and once a partner's queue depths were applied "mlo-qd applied=N
//    stale=S be=BYTES vo=BYTES" (the station's BE and VO queue depths).
//  - "qd-send": once the partner acknowledged the channels as for "send"
//    and the station is authorised, makes the station a multi-link station
//    whose link on the partner's hardware link has this image's
//    sw_peer_id ("mlo-qd peer=ID"; the test checks both images gave the
//    same), and runs the station's uplink update for a PPDU whose QoS
//    Controls report 1008 bytes for TID 0 and 4096 for TID 6 with 500
//    bytes received; prints "mlo-qd sent=N fail=F be=BYTES vo=BYTES".
// Each side ends with "mlo-drv done", or "mlo-drv timeout <what>".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/platform_mlo.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_soc.h"

void wlanfw_int_test_driver_start(void);
bool ul_resp_driver_start(void);
bool pktgen_driver_start(void);
bool twt_driver_start(void);

namespace {

constexpr uint8_t kTypes[WAL_MLO_IPC_SW_KINDS] = {11, 47, 65, 61};
constexpr uint32_t kWaitMs = 120000;
constexpr uint32_t kDepthWaitMs = 30000; /* the partner sends once the station is up on both */

alignas(8) uint8_t g_stack[16384];
bool g_send;
bool g_qdepth;
uint32_t g_partner;
constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x44};

void sleep_ms(uint32_t ms) { kora_sleep_ticks(kora_us_to_ticks((uint64_t)ms * 1000u)); }

template <typename F>
bool wait_for(F cond, uint32_t limit_ms = kWaitMs)
{
    for (uint32_t t = 0; t < limit_ms; t += 5) {
        if (cond())
            return true;
        sleep_ms(5);
    }
    return false;
}

std::string hex(const void *p, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    const auto *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; i++) {
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}

void say(const std::string &line)
{
    printf("%s\n", line.c_str());
    fflush(stdout);
}

std::string counts(const uint32_t *c)
{
    std::string s;
    for (uint32_t b = 0; b < WAL_MLO_DB_BITS; b++)
        s += (b != 0 ? "," : "") + std::to_string(c[b]);
    return s;
}

/* The message of kind k from link own to link partner: the header, then
 * bytes that tell the kind and their place. */
void fill(uint8_t *m, uint32_t kind, uint32_t n, uint32_t own)
{
    memset(m, 0, WAL_MLO_IPC_MSG_MAX);
    m[0] = kTypes[kind];
    m[1] = (uint8_t)(1u << g_partner);
    m[2] = (uint8_t)own;
    m[3] = (uint8_t)kind;
    for (uint32_t i = 4; i < n; i++)
        m[i] = (uint8_t)(0x10 * kind + i);
}

/* The pdev's channels of kinds 0-4 towards the partner, once the
 * partner's consumer set-up (software, then hardware) acknowledged them
 * all; false after the wait. */
bool partner_acked(wal_pdev *pdev, wal_mlo_ipc_desc *(&c)[WAL_MLO_IPC_SW_KINDS + 1])
{
    for (uint32_t k = 0; k <= WAL_MLO_IPC_SW_KINDS; k++)
        c[k] = wal_mlo_ipc_chan_get(pdev, k, g_partner);
    const bool acked = wait_for([&] {
        for (wal_mlo_ipc_desc *d : c)
            if (d == nullptr || __atomic_load_n(&d->ack, __ATOMIC_ACQUIRE) != 0xFFFFFFFFu)
                return false;
        return true;
    });
    if (!acked)
        say("mlo-drv timeout acknowledge");
    return acked;
}

void send_side(wal_pdev *pdev, uint32_t own)
{
    wal_mlo_ipc_desc *c[WAL_MLO_IPC_SW_KINDS + 1];
    if (!partner_acked(pdev, c))
        return;
    for (uint32_t k = 0; k < WAL_MLO_IPC_SW_KINDS; k++) {
        wal_mlo_ipc_msg m;
        fill(m.bytes, k, wal_mlo_ipc_slot_bytes(k), own);
        say("mlo-tx kind=" + std::to_string(k) + " result=" + std::to_string(wal_mlo_ipc_send(c[k], &m)));
    }
    say("mlo-db-sent dest=" + std::to_string(g_partner) +
        " bits=" + counts(wal_mlo_link_state_get(own)->db_sent[g_partner]));
    say("mlo-desc kind=0 bytes=" + hex(c[0], sizeof(wal_mlo_ipc_desc)));
    say("mlo-desc kind=4 bytes=" + hex(c[WAL_MLO_IPC_SW_KINDS], sizeof(wal_mlo_ipc_desc)));
}

/* Once the partner's link is ready and has published its channels
 * towards this link: reception on and the consumer set-up; false after
 * the wait. */
bool recv_consumers(wal_pdev *pdev, uint32_t own)
{
    const bool partner = wait_for([&] {
        const wal_mlo_link_state *s = wal_mlo_link_state_get(g_partner);
        if (s == nullptr || !(__atomic_load_n(&s->flags, __ATOMIC_ACQUIRE) & WAL_MLO_LINK_READY))
            return false;
        for (uint32_t k = 0; k < WAL_MLO_IPC_KINDS; k++)
            if (__atomic_load_n(&s->desc_pa[k + WAL_MLO_IPC_KINDS * own], __ATOMIC_ACQUIRE) == 0)
                return false;
        return true;
    });
    if (!partner) {
        say("mlo-drv timeout partner");
        return false;
    }
    __atomic_fetch_or(&wal_soc_get()->mlo_flags, WAL_MLO_F_RX_READY, __ATOMIC_SEQ_CST);
    wal_mlo_consumer_sw_ipc_init(pdev);
    wal_mlo_consumer_hw_ipc_init(pdev);
    say("mlo-drv consumers");
    return true;
}

void recv_side(wal_pdev *pdev, uint32_t own)
{
    if (!recv_consumers(pdev, own))
        return;
    const bool all = wait_for([] {
        for (uint32_t k = 0; k < WAL_MLO_IPC_SW_KINDS; k++)
            if (__atomic_load_n(&wal_mlo_ipc_rx_get(k)->count, __ATOMIC_ACQUIRE) == 0)
                return false;
        return true;
    });
    if (!all) {
        say("mlo-drv timeout messages");
        return;
    }
    for (uint32_t k = 0; k < WAL_MLO_IPC_SW_KINDS; k++) {
        const wal_mlo_ipc_rx_rec *r = wal_mlo_ipc_rx_get(k);
        const cmnos_thread_blk *t = cmnos_thread_get_by_id(r->last_thread);
        say("mlo-rx kind=" + std::to_string(k) + " type=" + std::to_string(r->last[0]) +
            " thread=" + (t != nullptr ? t->name : "?") + " len=" + std::to_string(r->last_len) +
            " bytes=" + hex(r->last, r->last_len));
    }
    say("mlo-db-recv src=" + std::to_string(g_partner) +
        " bits=" + counts(wal_mlo_link_state_get(own)->db_recv[g_partner]));
    say("mlo-desc kind=0 bytes=" + hex(pdev->ipc_cons[0][g_partner], sizeof(wal_mlo_ipc_desc)));
    say("mlo-desc kind=4 bytes=" +
        hex(wal_mlo_ipc_channel_lookup(WAL_MLO_IPC_SW_KINDS, g_partner, own), sizeof(wal_mlo_ipc_desc)));
}

/* The host's station once it is authorised, or null. */
qcache_peer *station(void)
{
    const wal_soc_peer_state *ps = wal_soc_peer_state_get();
    for (uint32_t id = 1; ps != nullptr && id < ps->max_sw_peer_id; id++) {
        qcache_peer *q = _wal_get_qcache_peer((uint16_t)id);
        uint8_t mac[6] = {};
        if (q != nullptr && q->peer != nullptr && wal_peer_get_mac_addr_dbg(q->peer, mac) == 0 &&
            memcmp(mac, kSta, 6) == 0 && (__atomic_load_n(&q->qpeer_flags, __ATOMIC_ACQUIRE) & QPEER_F_DATA_ALLOWED))
            return q;
    }
    return nullptr;
}

void qd_recv(wal_pdev *pdev, uint32_t own)
{
    if (!recv_consumers(pdev, own))
        return;
    qcache_peer *q = nullptr;
    if (!wait_for([&] { return (q = station()) != nullptr; })) {
        say("mlo-drv timeout station");
        return;
    }
    say("mlo-qd peer=" + std::to_string(q->sw_peer_id));
    const wal_rx_ul_stats *st = wal_rx_ul_stats_get();
    if (!wait_for([&] { return __atomic_load_n(&st->mlo_applied, __ATOMIC_ACQUIRE) != 0; }, kDepthWaitMs)) {
        say("mlo-drv timeout queue depths rx=" + std::to_string(st->mlo_rx) +
            " peer=" + std::to_string(st->mlo_bad_peer) + " group=" + std::to_string(st->mlo_no_group) +
            " stale=" + std::to_string(st->mlo_stale) + " len=" + std::to_string(st->mlo_bad_len) +
            " kind2=" + std::to_string(wal_mlo_ipc_rx_get(WAL_RX_UL_MLO_IPC_KIND)->count) +
            " bad=" + std::to_string(wal_mlo_ipc_rx_get(WAL_RX_UL_MLO_IPC_KIND)->bad) +
            " db=" + counts(wal_mlo_link_state_get(own)->db_recv[g_partner]) + " qf=" + std::to_string(q->qpeer_flags) +
            " last=" + hex(wal_mlo_ipc_rx_get(WAL_RX_UL_MLO_IPC_KIND)->last, 12));
        return;
    }
    say("mlo-qd applied=" + std::to_string(st->mlo_applied) + " stale=" + std::to_string(st->mlo_stale) +
        " be=" + std::to_string(wal_rx_ul_ac_qdepth(q->sw_peer_id, WAL_RX_UL_AC_BE)) +
        " vo=" + std::to_string(wal_rx_ul_ac_qdepth(q->sw_peer_id, WAL_RX_UL_AC_VO)));
}

void qd_send(wal_pdev *pdev, uint32_t own)
{
    wal_mlo_ipc_desc *c[WAL_MLO_IPC_SW_KINDS + 1];
    if (!partner_acked(pdev, c))
        return;
    qcache_peer *q = nullptr;
    if (!wait_for([&] { return (q = station()) != nullptr; })) {
        say("mlo-drv timeout station");
        return;
    }
    say("mlo-qd peer=" + std::to_string(q->sw_peer_id));
    /* The station's two links: this image's, and the partner's link with
     * the id the partner gave it. */
    static wal_ml_peer ml;
    ml.flags_byte = 1u << 1;
    const uint32_t chips[2] = {platform_mlo_this_chip_id(), (platform_mlo_this_chip_id() + 1) & 1u};
    const uint32_t hw[2] = {own, g_partner};
    for (uint32_t i = 0; i < 2; i++) {
        ml.links[i].link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | chips[i] << WAL_ML_LINK_CHIP_SHIFT |
                                hw[i] << WAL_ML_LINK_HW_SHIFT | i << WAL_ML_LINK_IDX_SHIFT;
        ml.links[i].peer_word = q->sw_peer_id;
    }
    q->ml_peer = &ml;
    __atomic_fetch_or(&q->qpeer_flags, QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
    /* An HE PPDU no trigger solicited: QoS Data of TID 0 whose QoS
     * Controls report TIDs 0 and 6. */
    static wal_rx_ppdu_status rec;
    rec = wal_rx_ppdu_status{};
    rec.ppdu_id = 0x77;
    rec.ppdu_timestamp = 0x1000;
    rec.reception_kind = 4;
    rec.n_users = 1;
    rec.user_mask = 1;
    rec.peers[0] = q->peer;
    wal_rx_ppdu_user &u = rec.users[0];
    u.sw_peer_id = q->sw_peer_id;
    u.valid = WAL_RX_UV_FC | WAL_RX_UV_QOS;
    u.fc_field = 0x0088;
    u.qsize[0] = 0x3F;      /* 1008 */
    u.qsize[6] = 0x40 | 12; /* 1024 + 12 x 256 = 4096 */
    u.qos_data_tid_bitmap = u.qos_data_tid_eosp_bitmap = 0x41;
    u.mpdu_counts = 1u << 14;
    u.rx_mpdu_bytes_count = 500;
    u.received_psdu_ok_bytes = 500; /* quantises to 512 */
    wal_rx_ul_peer_stats_update(pdev, &rec, 0);
    const wal_rx_ul_stats *st = wal_rx_ul_stats_get();
    say("mlo-qd sent=" + std::to_string(st->mlo_sent) + " fail=" + std::to_string(st->mlo_send_fail) +
        " be=" + std::to_string(wal_rx_ul_ac_qdepth(q->sw_peer_id, WAL_RX_UL_AC_BE)) +
        " vo=" + std::to_string(wal_rx_ul_ac_qdepth(q->sw_peer_id, WAL_RX_UL_AC_VO)) +
        " db=" + counts(wal_mlo_link_state_get(own)->db_sent[g_partner]));
}

void run(void *)
{
    const bool set_up = wait_for([] {
        return g_wal_soc != nullptr &&
               (__atomic_load_n(&g_wal_soc->mlo_flags, __ATOMIC_ACQUIRE) & WAL_MLO_F_SETUP_DONE);
    });
    wal_pdev *pdev = set_up ? wal_soc_get_pdev(0) : nullptr;
    if (pdev == nullptr) {
        say("mlo-drv timeout set-up");
        return;
    }
    const uint32_t own = wal_mlo_own_link();
    say("mlo-drv link=" + std::to_string(own));
    if (g_qdepth && g_send)
        qd_send(pdev, own);
    else if (g_qdepth)
        qd_recv(pdev, own);
    else if (g_send)
        send_side(pdev, own);
    else
        recv_side(pdev, own);
    say("mlo-drv done");
}

}  // namespace

void wlanfw_int_test_driver_start(void)
{
    /* The same image serves the trigger-response tests (ul_resp_driver.cpp). */
    if (ul_resp_driver_start())
        return;
    /* And the packet-generator tests (pktgen_driver.cpp). */
    if (pktgen_driver_start())
        return;
    /* And the TWT tests (twt_driver.cpp). */
    if (twt_driver_start())
        return;
    const char *role = getenv("MLO_IPC_DRIVER");
    const char *partner = getenv("MLO_IPC_PARTNER_LINK");
    if (role == nullptr || partner == nullptr)
        return;
    g_qdepth = strncmp(role, "qd-", 3) == 0;
    g_send = strcmp(role, g_qdepth ? "qd-send" : "send") == 0;
    g_partner = (uint32_t)atoi(partner) % WAL_MLO_IPC_LINKS;
    kora_thread_attr a;
    kora_thread_attr_init(&a);
    kora_thread_attr_set_name(&a, "mlo_ipc_driver");
    kora_thread_attr_set_priority(&a, 200);
    kora_thread_attr_set_stack(&a, g_stack, sizeof(g_stack));
    kora_thread_t tid;
    kora_thread_create(&tid, &a, run, nullptr);
}
