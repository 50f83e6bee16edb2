/*
 * WAL's side of the HTT data-path set-up (see wal_htt_pdev.h).
 */
#include "pcie_radio/wal/wal_htt_pdev.h"

#include <cstring>

#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"

/* Without a soc: one pdev, served by WLAN RT0. */
wal_htt_soc_rec wal_htt_soc = {0, 0, {{1, 0}, {1, 0}, {1, 0}}, 0, {0, 0}, {}, 0};
wal_htt_pdev_log wal_htt_log;

namespace {

constexpr uint32_t k_msgs[4] = {HTT_MSG_PDEV_REQ, HTT_MSG_FSE, HTT_MSG_FISA, HTT_MSG_3TUPLE};
constexpr uint32_t k_no_thread = 10;
constexpr uint32_t k_rt0 = 1;

void keep(uint32_t msg_id, const void *payload, uint32_t bytes)
{
    wal_htt_kept &k = wal_htt_log.kept[wal_htt_log.count % WAL_HTT_PDEV_KEEP];
    k.msg_id = msg_id;
    k.bytes = bytes;
    memset(k.data, 0, sizeof k.data);
    memcpy(k.data, payload, bytes < sizeof k.data ? bytes : sizeof k.data);
    wal_htt_log.count++;
    for (uint32_t i = 0; i < 4; i++)
        if (k_msgs[i] == msg_id)
            wal_htt_log.per_msg[i]++;
}

/* Host ring ids 5, 6 and 14 own the three host-ring records. */
int host_ring_index(uint32_t ring_id) { return ring_id == 5 ? 0 : ring_id == 6 ? 1 : ring_id == 14 ? 2 : -1; }

void ring_setup(const htt_pdev_sring_req &r)
{
    PCIE_LOG(3,
             3,
             "wal_htt_sring_setup ring %d kind %d class %d base 0x%x hp 0x%x tp 0x%x msi 0x%x data 0x%x entries %d",
             r.ring_id,
             r.h.kind,
             r.h.ring_class,
             r.base[0],
             r.hp_addr[0],
             r.tp_addr[0],
             r.msi_addr[0],
             r.msi_data,
             r.entries_m1 + 1);
    const int h = host_ring_index(r.ring_id);
    if (h >= 0)
        __atomic_store_n(
            &wal_htt_soc.host_ring[h][0], static_cast<uint8_t>(wal_htt_soc.host_ring[h][0] | 1u), __ATOMIC_RELEASE);
    if (!wal_htt_soc.rings_fail)
        htt_tgt_sring_setup_done(r.answer);
}

}  // namespace

uint32_t wal_htt_pdev_count(void)
{
    if (!wal_htt_soc.exists)
        return 1;
    return wal_htt_soc.pdev_count < HTT_PDEVS_MAX ? wal_htt_soc.pdev_count : HTT_PDEVS_MAX;
}

uint32_t wal_htt_pdev_thread_id(uint32_t pdev)
{
    return pdev < HTT_PDEVS_MAX ? wal_htt_soc.pdev[pdev].thread_id : k_no_thread;
}

uint32_t wal_htt_pdev_mac_id(uint32_t pdev) { return pdev < HTT_PDEVS_MAX ? wal_htt_soc.pdev[pdev].mac_id : 0; }

uint32_t wal_htt_soc_cfg_word(void) { return wal_htt_soc.cfg_word; }

uint64_t wal_htt_global_value(void)
{
    return static_cast<uint64_t>(wal_htt_soc.global[1]) << 32 | wal_htt_soc.global[0];
}

bool wal_htt_host_ring_ready(void)
{
    for (uint32_t i = 0; i < WAL_HTT_HOST_RINGS; i++)
        if (__atomic_load_n(&wal_htt_soc.host_ring[i][0], __ATOMIC_ACQUIRE) & 1u)
            return true;
    return false;
}

void wal_htt_pdev_msg_hdlr(void *arg, void *payload, uint32_t bytes)
{
    const uint32_t msg_id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
    if (payload == nullptr)
        return;
    keep(msg_id, payload, bytes);
    if (msg_id == HTT_MSG_FSE && bytes >= sizeof(htt_pdev_fse_req)) {
        htt_pdev_fse_req f;
        memcpy(&f, payload, sizeof f);
        if (f.op == HTT_FSE_OP_SETUP)
            PCIE_LOG(3,
                     3,
                     "wal_htt_fse_setup pdev %d entries %d max search %d base 0x%08x%08x",
                     f.pdev,
                     f.w[0] & 0xFFFFFu,
                     (f.w[0] >> 20) & 0xFFu,
                     f.w[2],
                     f.w[1]);
        return;
    }
    if (msg_id != HTT_MSG_PDEV_REQ || bytes < sizeof(htt_pdev_req_head))
        return;
    htt_pdev_req_head h;
    memcpy(&h, payload, sizeof h);
    if (h.kind != HTT_REQ_KIND_RING_SEL && bytes >= sizeof(htt_pdev_sring_req)) {
        htt_pdev_sring_req r;
        memcpy(&r, payload, sizeof r);
        ring_setup(r);
    }
}

void wal_htt_pdev_attach(void)
{
    for (uint32_t id : k_msgs) {
        if (id >= CMNOS_COMM_FN_ENTRIES)
            continue;
        cmnos_comm_fn_tbl[id].handler = reinterpret_cast<void *>(wal_htt_pdev_msg_hdlr);
        cmnos_comm_fn_tbl[id].arg = reinterpret_cast<void *>(static_cast<uintptr_t>(id));
    }
}

const wal_htt_kept *wal_htt_last(uint32_t msg_id)
{
    const uint32_t n = wal_htt_log.count < WAL_HTT_PDEV_KEEP ? wal_htt_log.count : WAL_HTT_PDEV_KEEP;
    for (uint32_t i = 0; i < n; i++) {
        const wal_htt_kept &k = wal_htt_log.kept[(wal_htt_log.count - 1 - i) % WAL_HTT_PDEV_KEEP];
        if (k.msg_id == msg_id)
            return &k;
    }
    return nullptr;
}

void wal_htt_pdev_reset(void)
{
    memset(&wal_htt_soc, 0, sizeof wal_htt_soc);
    memset(&wal_htt_log, 0, sizeof wal_htt_log);
    for (wal_htt_pdev_rec &p : wal_htt_soc.pdev)
        p = {k_rt0, 0};
}
