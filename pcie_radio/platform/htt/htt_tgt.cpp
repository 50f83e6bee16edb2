/*
 * The HTT target services of the PCIe-radio image (see htt_tgt.h).
 */
#include "pcie_radio/platform/htt/htt_tgt.h"

#include <cstring>

#include "kora/kora.h"

#include "hostif/htt/htt_peer_map_build.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/hif/hif_ce.h"
#include "pcie_radio/platform/htt/htt_stats_tlv.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/util/ring_if.h"
#include "pcie_radio/wal/wal_htt_pdev.h"

htt_tgt_state htt_tgt;
ring_if_hdr *htt_ring_if[HTT_RING_IF_RINGS];
htt_msg_ring_rec htt_msg_ring_primary;
htt_msg_ring_rec htt_msg_ring_user[HTT_MSG_RING_USERS];
uint32_t htt_msg_ring_other_mode;
uint32_t htt_msg_ring_handled;

namespace {

struct ring_row {
    uint8_t kind;
    uint8_t cls;
};
/* By ring id 0-14; ids 8-13 have no row (kind and class 0). */
constexpr ring_row k_rings[HTT_RING_IDS] = {
    {10, 2}, {10, 4}, {10, 5}, {10, 6}, {18, 1}, {34, 3}, {34, 2}, {18, 2}, {}, {}, {}, {}, {}, {}, {34, 1}};
constexpr uint8_t k_sel_class[3] = {2, 4, 5};

uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
void put32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
void get64(const uint8_t *p, uint32_t out[2])
{
    out[0] = get32(p);
    out[1] = get32(p + 4);
}

htt_tgt_stats g_no_stats; /* counts before registration */
htt_tgt_stats &stats() { return htt_tgt.stats != nullptr ? *htt_tgt.stats : g_no_stats; }

/* The common checks: firmware mode 1 ignores all; byte 1 names pdev n - 1,
 * 0 the first; false for a pdev past the pdevs. */
bool pdev_of(const uint8_t *msg, uint32_t *pdev)
{
    if (platform_get_fw_mode() == 1)
        return false;
    const uint32_t id = msg[1];
    if (id > wal_htt_pdev_count())
        return false;
    *pdev = id == 0 ? 0 : id - 1;
    return true;
}

cmnos_thread_blk *pdev_thread(uint32_t pdev)
{
    const uint32_t id = wal_htt_pdev_thread_id(pdev);
    return id < CMNOS_THREAD_IDS ? cmnos_thread_get_by_id(id) : nullptr;
}

/* Posts bytes as message id to the pdev's thread.  The host decides how
 * fast set-ups come, so a full queue drops the request (counted) rather
 * than stopping the image. */
void post(uint32_t pdev, uint32_t id, const void *req, uint32_t bytes)
{
    cmnos_thread_blk *t = pdev_thread(pdev);
    if (t == nullptr)
        return;
    void *p = cmnos_thread_msg_enqueue(t, id, bytes);
    if (p == nullptr) {
        stats().posts_dropped++;
        PCIE_LOG(3, 3, "htt_tgt: pdev %d queue full, message %d dropped", pdev, id);
        return;
    }
    memcpy(p, req, bytes);
    cmnos_thread_msg_post_ex(t);
}

/* The wait of a ring-0 set-up for the host's rings: rounds of 100 us
 * until a host-ring record is ready; past the tenth round each records an
 * error trace; after the last the request goes anyway. */
void wait_host_rings(void)
{
    for (uint32_t round = 1; round <= HTT_HOST_RING_WAIT_ROUNDS; round++) {
        kora_sleep_ticks(kora_us_to_ticks(HTT_HOST_RING_WAIT_US));
        if (wal_htt_host_ring_ready())
            return;
        if (round > HTT_HOST_RING_WAIT_QUIET)
            cmnos_error_trace_record();
    }
    stats().host_ring_waits++;
    PCIE_LOG(3, 5, "htt_tgt_sring_setup: no host ring after %d us", HTT_HOST_RING_WAIT_ROUNDS * HTT_HOST_RING_WAIT_US);
}

}  // namespace

void htt_tgt_sring_setup(const uint8_t *msg, uint32_t len)
{
    uint32_t pdev;
    if (!pdev_of(msg, &pdev))
        return;
    const uint32_t ring_id = msg[2];
    const uint32_t ring_words = get16(msg + 12);
    const uint32_t entry_words = msg[14];
    if (ring_id == 5 || ring_id == 6 || ring_id == 14)
        htt_tgt.host_rings_pending = 1;
    PCIE_LOG(3,
             5,
             "htt_tgt_sring_setup [%d] [%d] [%d] [%d] [%d] [%d]\n",
             msg[1],
             ring_id,
             get32(msg + 4),
             ring_words,
             entry_words,
             len);
    /* The host's sizes divide: an entry of 0 words, or a ring that holds
     * no whole entry, gives no entry count and no ring. */
    if (entry_words == 0 || ring_words < entry_words) {
        stats().sring_refused++;
        return;
    }
    htt_pdev_sring_req r = {};
    r.h.pdev = pdev;
    if (ring_id < HTT_RING_IDS) {
        r.h.kind = k_rings[ring_id].kind;
        r.h.ring_class = k_rings[ring_id].cls;
    }
    const uint64_t g = wal_htt_global_value();
    r.h.wal_global[0] = static_cast<uint32_t>(g);
    r.h.wal_global[1] = static_cast<uint32_t>(g >> 32);
    r.ring_id = ring_id;
    get64(msg + 4, r.base);
    get64(msg + 16, r.hp_addr);
    get64(msg + 24, r.tp_addr);
    get64(msg + 32, r.msi_addr);
    r.msi_data = get32(msg + 40);
    r.ring_flags = (msg[15] & 0x3Fu) | (msg[50] & 0x3u) << 6;
    r.flag_b50_3 = (msg[50] >> 3) & 1u;
    r.intr_batch = get16(msg + 44) & 0x7FFFu;
    r.intr_timer = get16(msg + 46) & 0x7FFFu;
    r.low_thresh = get16(msg + 48);
    r.entries_m1 = ring_words / entry_words - 1;
    if (r.intr_batch != 0 || r.intr_timer != 0) {
        r.h.kind |= HTT_REQ_KIND_THRESH;
        r.thresh_word |= 1u;
    }
    r.answer[0] = msg[1];
    r.answer[1] = msg[2];
    r.answer[2] = msg[3];
    stats().sring_setup++;
    if (htt_tgt.host_rings_pending && ring_id == 0)
        wait_host_rings();
    post(pdev, HTT_MSG_PDEV_REQ, &r, sizeof r);
}

void htt_tgt_ring_selection_cfg(const uint8_t *msg, uint32_t)
{
    uint32_t pdev;
    if (!pdev_of(msg, &pdev))
        return;
    const uint32_t ring_id = msg[2];
    if (ring_id > HTT_RING_SEL_MAX)
        return;
    const uint8_t b3 = msg[3];
    htt_pdev_ring_sel_req r = {};
    r.h.pdev = pdev;
    r.h.kind = HTT_REQ_KIND_RING_SEL;
    r.h.ring_class = ring_id < 3 ? k_sel_class[ring_id] : 0u;
    r.ring_id = ring_id;
    r.buf_size = get16(msg + 4);
    for (uint32_t i = 0; i < 4; i++)
        r.pkt_filter[i] = get32(msg + 8 + 4 * i);
    r.tlv_filter = get32(msg + 24);
    r.flag_b7_3 = (msg[7] >> 3) & 1u;
    r.filter_b48 = get32(msg + 48);
    r.filter_b52 = get32(msg + 52);
    r.flags = ((b3 >> 1) & 1u) | (b3 & 1u) << 1 | ((b3 >> 2) & 1u) << 2 | ((b3 >> 3) & 1u) << 3 |
              ((msg[45] >> 2) & 0x1Fu) << 4 | ((msg[45] >> 7) & 1u) << 9 | (msg[46] & 1u) << 10;
    if (b3 & 0x4u) {
        for (uint32_t i = 0; i < 7; i++)
            r.offsets[i] = get16(msg + 28 + 2 * i);
        if (ring_id == 0 && r.tlv_filter != 0) {
            const uint8_t b = msg[24];
            htt_tgt.rx_opts =
                ((b >> 7) & 1u) | (b & 1u) << 1 | ((b >> 1) & 1u) << 2 | (b & 0x38u) | ((b >> 2) & 1u) << 6;
        }
    }
    if (r.flags & 0x8u)
        r.val_b44 = static_cast<uint16_t>(msg[44] | (msg[45] & 3u) << 8);
    stats().ring_sel++;
    post(pdev, HTT_MSG_PDEV_REQ, &r, sizeof r);
    PCIE_LOG(3,
             1,
             "ring_selection_cfg [%x] [%x] [%x] [%x] [%x] [%x] [%x]\n",
             pdev,
             ring_id,
             r.flags,
             r.buf_size,
             r.pkt_filter[0],
             r.tlv_filter,
             r.h.ring_class);
}

void htt_tgt_fse_setup(const uint8_t *msg, uint32_t)
{
    uint32_t pdev;
    if (!pdev_of(msg, &pdev))
        return;
    htt_pdev_fse_req r = {};
    r.pdev = pdev;
    r.op = HTT_FSE_OP_SETUP;
    uint32_t entries = get16(msg + 4) | (msg[6] & 0xFu) << 16;
    const uint32_t max_search = (msg[6] >> 4) | (msg[7] & 0xFu) << 4;
    const uint32_t b7 = (msg[7] >> 4) & 3u;
    uint32_t base[2];
    get64(msg + 8, base);
    for (uint32_t i = 0; i < 9; i++)
        r.w[3 + i] = get32(msg + 16 + 4 * i);
    r.w[12] = get16(msg + 52);
    r.w[13] = get16(msg + 54) & 0x3FFu;
    PCIE_LOG(3,
             3,
             "htt_tgt_fse_setup:[%d] [%d] [%d] [0x%lx] [0x%lx] RT: [%d]\n",
             pdev,
             entries,
             max_search,
             base[0],
             base[1],
             wal_htt_pdev_thread_id(pdev));
    if (base[0] == 0 && base[1] == 0) {
        /* The firmware's table: made once per pdev, at its largest, and
         * used again by every later set-up of the pdev.  It lies in the
         * chip's memory, which the flow-search engine fills; the
         * firmware never writes it (nor clears it). */
        entries = entries < HTT_FSE_FW_ENTRIES ? entries : HTT_FSE_FW_ENTRIES;
        if (htt_tgt.fse_table[pdev] == nullptr) {
            /* Memory the arena cannot give refuses this set-up; the image
             * goes on, and a later set-up asks again. */
            htt_tgt.fse_table[pdev] = static_cast<uint8_t *>(cmnos_allocram_base_with_alignment_recurse(
                HTT_FSE_ARENA | CMNOS_ALLOCRAM_NO_CLEAR | CMNOS_ALLOCRAM_MAY_REFUSE,
                HTT_FSE_FW_ENTRIES * HTT_FSE_ENTRY_BYTES,
                8));
            if (htt_tgt.fse_table[pdev] == nullptr) {
                stats().fse_refused++;
                PCIE_LOG(3, 3, "htt_tgt_fse_setup: no memory for the flow table of pdev %d", pdev);
                return;
            }
            const uint64_t bus =
                convert_virt_to_phys(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(htt_tgt.fse_table[pdev])));
            htt_tgt.fse_table_bus[pdev][0] = static_cast<uint32_t>(bus);
            htt_tgt.fse_table_bus[pdev][1] = static_cast<uint32_t>(bus >> 32);
        }
        base[0] = htt_tgt.fse_table_bus[pdev][0];
        base[1] = htt_tgt.fse_table_bus[pdev][1];
        uint8_t *m = htt_tgt_hif_svc_msg_alloc(12, 0);
        put32(m, HTT_T2H_FSE_TABLE | entries << 8);
        put32(m + 4, base[0]);
        put32(m + 8, base[1]);
        htt_tgt_send(m, 12);
        stats().fse_fw_tables++;
    }
    r.w[0] = (entries & 0xFFFFFu) | (max_search & 0xFFu) << 20 | b7 << 28;
    r.w[1] = base[0];
    r.w[2] = base[1];
    stats().fse_setup++;
    post(pdev, HTT_MSG_FSE, &r, sizeof r);
}

void htt_tgt_fse_operation(const uint8_t *msg, uint32_t)
{
    uint32_t pdev;
    if (!pdev_of(msg, &pdev))
        return;
    htt_pdev_fse_req r = {};
    r.pdev = pdev;
    r.op = HTT_FSE_OP_OPERATION;
    r.w[0] = msg[4];
    for (uint32_t i = 0; i < 8; i++)
        r.w[1 + i] = get32(msg + 8 + 4 * i);
    r.w[9] = get32(msg + 40);
    r.w[10] = msg[44];
    const bool ipsec = (msg[4] & 1u) != 0;
    PCIE_LOG(3,
             3,
             "htt_tgt_fse_operation pdev,ipsec,src/dest ports,proto:[%d][%d] [%d][%d] [%d]\n",
             pdev,
             ipsec ? 1u : 0u,
             ipsec ? r.w[9] : r.w[9] & 0xFFFFu,
             ipsec ? 0u : r.w[9] >> 16,
             r.w[10]);
    PCIE_LOG(3,
             3,
             "IP src [%x][%x][%x][%x] dest [%x][%x][%x][%x]\n",
             r.w[1],
             r.w[2],
             r.w[3],
             r.w[4],
             r.w[5],
             r.w[6],
             r.w[7],
             r.w[8]);
    stats().fse_op++;
    cmnos_thread_blk *t = pdev_thread(pdev);
    if (t == nullptr)
        return;
    for (uint32_t attempt = 1; attempt <= HTT_FSE_OP_TRIES; attempt++) {
        void *p = cmnos_thread_msg_enqueue(t, HTT_MSG_FSE, sizeof r);
        if (p != nullptr) {
            memcpy(p, &r, sizeof r);
            cmnos_thread_msg_post_ex(t);
            return;
        }
        if (attempt < HTT_FSE_OP_TRIES)
            kora_sleep_ticks(kora_us_to_ticks(HTT_FSE_OP_RETRY_US));
    }
    stats().fse_op_dropped++;
}

void htt_fisa_config(const uint8_t *msg, uint32_t)
{
    uint32_t pdev;
    if (!pdev_of(msg, &pdev))
        return;
    const uint32_t all = msg[1] == 0 ? wal_htt_pdev_count() : pdev + 1;
    htt_pdev_cfg_req r = {};
    r.w1 = (msg[4] & 1u) | ((msg[4] >> 2) & 0x1Fu) << 1;
    r.w2 = get32(msg + 8);
    for (uint32_t p = msg[1] == 0 ? 0 : pdev; p < all; p++) {
        r.pdev = p;
        post(p, HTT_MSG_FISA, &r, sizeof r);
        PCIE_LOG(3, 3, "htt_fisa_config:[%d] [%d] [%d]  RT: [%d]\n", p, r.w1, r.w2, wal_htt_pdev_thread_id(p));
    }
    stats().fisa_cfg++;
}

void htt_tgt_3tuple_cfg(const uint8_t *msg, uint32_t)
{
    uint32_t pdev;
    if (!pdev_of(msg, &pdev))
        return;
    const uint32_t all = msg[1] == 0 ? wal_htt_pdev_count() : pdev + 1;
    htt_pdev_cfg_req r = {};
    r.w1 = msg[4] & 7u;
    for (uint32_t p = msg[1] == 0 ? 0 : pdev; p < all; p++) {
        r.pdev = p;
        post(p, HTT_MSG_3TUPLE, &r, sizeof r);
    }
    PCIE_LOG(3,
             3,
             "3-tuple Configuration value rcvd : \n flow_id_toeplitz_enable : [%x]\n toeplitz_2_or_4_field_enable : "
             "[%x]\n 3_tuple_flow_classification_field_enable : [:%x]\n",
             r.w1 & 1u,
             (r.w1 >> 1) & 1u,
             (r.w1 >> 2) & 1u);
    stats().tuple3_cfg++;
}

void htt_tgt_sring_setup_done(const uint8_t answer[3])
{
    uint8_t *m = htt_tgt_hif_svc_msg_alloc(4, 0);
    m[0] = HTT_T2H_SRING_SETUP_DONE;
    m[1] = answer[0];
    m[2] = answer[1];
    m[3] = answer[2];
    PCIE_LOG(3, 3, "htt_tgt_sring_setup_done -[%d]\n", answer[1]);
    htt_tgt_send(m, 4);
    stats().sring_done_sent++;
}

void htt_tgt_rx_event(const htt_rx_event *ev)
{
    if (ev == nullptr)
        return;
    PCIE_LOG(3, 3, "RX event msg buf_len type[%x] peer_id [%x] vdev_id [%x]\n", ev->kind, ev->peer_id, ev->vdev_id);
    const uint32_t cfg = wal_htt_soc_cfg_word();
    const uint32_t format = (cfg >> WAL_HTT_EVT_FORMAT_SHIFT) & 0xFu;
    const uint32_t unmap_format = cfg & 0xFu;
    if (ev->kind == 0 && (format == 0 || format == 2)) {
        htt_peer_map_vals v = {};
        v.peer_id = static_cast<uint16_t>(ev->peer_id);
        v.vdev_id = static_cast<uint8_t>(ev->vdev_id);
        memcpy(v.mac, ev->mac, 6);
        v.hw_peer_id = ev->id_a;
        v.ast_hash = ev->id_b;
        const uint32_t len = format == 0 ? HTT_PEER_MAP_BYTES : HTT_PEER_MAP_V2_BYTES;
        uint8_t *m = htt_tgt_hif_svc_msg_alloc(len, 0);
        if (m == nullptr)
            return;
        if (format == 0)
            htt_peer_map_write(m, v);
        else
            htt_peer_map_v2_write(m, v);
        htt_tgt_send(m, len);
        stats().peer_map_sent++;
        return;
    }
    if (ev->kind == 1 && (unmap_format == 0 || unmap_format == 2)) {
        htt_peer_unmap_vals v = {};
        v.peer_id = static_cast<uint16_t>(ev->peer_id);
        v.vdev_id = static_cast<uint8_t>(ev->vdev_id);
        memcpy(v.mac, ev->mac, 6);
        const uint32_t len = unmap_format == 0 ? HTT_PEER_UNMAP_BYTES : HTT_PEER_UNMAP_V2_BYTES;
        uint8_t *m = htt_tgt_hif_svc_msg_alloc(len, 0);
        if (m == nullptr)
            return;
        if (unmap_format == 0)
            htt_peer_unmap_write(m, v);
        else
            htt_peer_unmap_v2_write(m, v);
        htt_tgt_send(m, len);
        stats().peer_map_sent++;
        return;
    }
    if (ev->kind != 0 || format != 3) {
        stats().peer_evt_unsent++;
        return;
    }
    uint8_t *m = htt_tgt_hif_svc_msg_alloc(32, 0);
    m[0] = HTT_T2H_PEER_EVENT;
    m[1] = static_cast<uint8_t>(ev->event_id);
    m[2] = static_cast<uint8_t>(ev->peer_id);
    m[3] = static_cast<uint8_t>(ev->peer_id >> 8);
    memcpy(m + 4, ev->mac, 6);
    m[10] = static_cast<uint8_t>(ev->id_a);
    m[11] = static_cast<uint8_t>(ev->id_a >> 8);
    m[12] = static_cast<uint8_t>(ev->id_b);
    m[13] = static_cast<uint8_t>(ev->id_b >> 8);
    m[14] = ev->v14;
    m[15] = ev->v15;
    put32(m + 16, ev->v16 | (ev->evt_flags & 7u) << 16);
    put32(m + 20, (ev->v24 & 0xFFFFFFu) | static_cast<uint32_t>(ev->v24_hi) << 24);
    htt_tgt_send(m, 32);
    stats().peer_evt_sent++;
}

uint8_t *htt_tgt_hif_svc_msg_alloc(uint32_t len, uint32_t wake)
{
    uint8_t *m = htt_tgt_msg_alloc(wake ? HTT_RING_WAKE : HTT_RING_NORMAL, len);
    if (m == nullptr) {
        if (wake)
            cmnos_assert_fail("htt_tgt_hif_svc", "htt_tgt_hif_svc_msg_alloc_wow", 639);
        cmnos_assert_fail("htt_tgt_hif_svc", "htt_tgt_hif_svc_msg_alloc", 610);
    }
    return m;
}

uint8_t *htt_tgt_hif_svc_msg_alloc_wow(uint32_t len) { return htt_tgt_hif_svc_msg_alloc(len, 1); }

uint32_t htt_tgt_primary_ring_check(void)
{
    htt_msg_ring_rec &rec = htt_msg_ring_primary;
    if (rec.mode != 1) {
        htt_msg_ring_other_mode++;
        return rec.blocked;
    }
    if (rec.ring_id > HTT_RING_IF_MAX_ID)
        return 1;
    ring_if_hdr *r = htt_ring_if[rec.ring_id];
    if (r != nullptr && ring_if_num_free(r) > 1) {
        if (rec.blocked) {
            rec.blocked = 0;
            htt_tgt.ring_checks_unblocked++;
        }
        return 0;
    }
    return rec.blocked;
}

uint32_t htt_tgt_user_ring_check(uint32_t n)
{
    if (n >= HTT_MSG_RING_USERS)
        return 0;
    const htt_msg_ring_rec &rec = htt_msg_ring_user[n];
    ring_if_hdr *r = rec.ring_id <= HTT_RING_IF_MAX_ID ? htt_ring_if[rec.ring_id] : nullptr;
    if (r == nullptr)
        return 0;
    if (!rec.ready)
        return ring_if_cursor_at_commit(r) ? 0u : 2u;
    auto *e = static_cast<const uint8_t *>(ring_if_get_next(r));
    if (e == nullptr)
        return 0;
    if (!(e[0] & HTT_MSG_RING_F_SKIP) && rec.word1 == 0 && r->entry_size > HTT_MSG_RING_HDR) {
        htt_msg_ring_handled++;
        htt_tgt_h2t_dispatch(e + HTT_MSG_RING_HDR, r->entry_size - HTT_MSG_RING_HDR);
    }
    return 2;
}

void htt_tgt_rx_handlers_register(void)
{
    if (htt_tgt.stats != nullptr)
        return;
    htt_tgt_h2t_register(HTT_H2T_SRING_SETUP, htt_tgt_sring_setup, HTT_SRING_SETUP_LEN);
    htt_tgt_h2t_register(HTT_H2T_RING_SELECTION, htt_tgt_ring_selection_cfg, HTT_RING_SEL_LEN);
    htt_tgt_h2t_register(HTT_H2T_FSE_SETUP, htt_tgt_fse_setup, HTT_FSE_SETUP_LEN);
    htt_tgt_h2t_register(HTT_H2T_FSE_OPERATION, htt_tgt_fse_operation, HTT_FSE_OP_LEN);
    htt_tgt_h2t_register(HTT_H2T_FISA_CFG, htt_fisa_config, HTT_FISA_LEN);
    htt_tgt_h2t_register(HTT_H2T_3TUPLE_CFG, htt_tgt_3tuple_cfg, HTT_3TUPLE_LEN);
    htt_tgt.stats =
        static_cast<htt_tgt_stats *>(cmnos_allocram_base_with_alignment_recurse(3, sizeof(htt_tgt_stats), 4));
    memset(htt_tgt.stats, 0, sizeof(htt_tgt_stats));
}

void htt_tgt_init(htc_pipe_inst *htc)
{
    htt_tgt_attach(htc);
    htt_tgt_rx_handlers_register();
    htt_stats_producers_register();
}

void htt_tgt_forget(void)
{
    memset(&htt_tgt, 0, sizeof htt_tgt);
    memset(htt_ring_if, 0, sizeof htt_ring_if);
    memset(&htt_msg_ring_primary, 0, sizeof htt_msg_ring_primary);
    memset(htt_msg_ring_user, 0, sizeof htt_msg_ring_user);
    htt_msg_ring_other_mode = htt_msg_ring_handled = 0;
    g_no_stats = {};
    htt_tgt_reset();
}

uint32_t htt_cfg_mode;

void htt_cfg_mode_set(uint32_t mode)
{
    if (mode >= 1 && mode <= 3)
        htt_cfg_mode = mode;
}
