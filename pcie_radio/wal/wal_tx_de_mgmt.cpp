/*
 * Transmit data-engine management of the PCIe-radio image (see
 * wal_tx_de_mgmt.h).
 */
#include "pcie_radio/wal/wal_tx_de_mgmt.h"

#include <cstring>

#include "chips/pcie/tcl.h"
#include "hw/hwio.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/wal/wal_tqm_cmd.h"

wal_tx_peer wal_tx_peers[WAL_TX_DE_PEERS];
uint8_t wal_tx_de_sn_cmd[16];

namespace {

struct rule {
    uint32_t value;
    uint32_t number;
};
constexpr rule k_rules[TCL_LCE_RULES] = {
    {0x1888E, 1},  /* EAPOL */
    {0x10806, 2},  /* ARP */
    {0x188B4, 3},  /* WAPI */
    {0x1890D, 4},  /* TDLS */
    {0xE0043, 5},  /* DHCP port 67 */
    {0xE0044, 6},  /* DHCP port 68 */
    {0x200001, 7}, /* kind 0x20, value 1 */
    {0x400002, 0}, /* kind 0x40, value 2 */
};

/* Rules the special rate leaves to the MAC's defaults. */
bool special_skip(uint32_t i) { return i == 1 || i == 4 || i == 5; }

wal_tx_peer *peer_by_sw_id(uint32_t sw_id)
{
    for (wal_tx_peer &p : wal_tx_peers)
        if (p.in_use && p.sw_id == sw_id)
            return &p;
    return nullptr;
}

}  // namespace

void _wal_tx_tcl_lce_config(const wal_tx_de_pdev *pdev)
{
    if (pdev == nullptr)
        return;
    for (uint32_t i = 0; i < TCL_LCE_RULES; i++) {
        if (pdev->special_rate && special_skip(i)) {
            PCIE_LOG(3, 5, "_wal_tx_tcl_lce_config  TCL Special rate skip LCE programming for rule %d", i);
            continue;
        }
        hwio_write(pdev->mac_base + TCL_LCE_RULE(i), k_rules[i].value);
    }
}

void wal_tx_de_restore_sn(wal_tx_de_pdev *pdev, wal_tx_tid *tid, uint32_t peer_id, const void *queue)
{
    if (queue == nullptr || tid == nullptr)
        return;
    uint32_t next;
    if (tid->last_mpdu == nullptr)
        next = (tid->mpdu_last_seq % WAL_TX_DE_SN_MOD) + 1;
    else if (tid->last_mpdu->ba_bitmap != 0)
        next = (tid->last_mpdu->start_seq + 64 - static_cast<uint32_t>(__builtin_clzll(tid->last_mpdu->ba_bitmap))) %
               WAL_TX_DE_SN_MOD;
    else
        next = tid->last_mpdu->start_seq;
    const uint32_t sn = (next + WAL_TX_DE_SN_MOD - 1) % WAL_TX_DE_SN_MOD;
    memset(wal_tx_de_sn_cmd, 0, sizeof wal_tx_de_sn_cmd);
    wal_tx_de_sn_cmd[0] = 1;
    wal_tx_de_sn_cmd[6] = static_cast<uint8_t>(sn);
    wal_tx_de_sn_cmd[7] = static_cast<uint8_t>(sn >> 8);
    wal_tx_de_sn_cmd[14] = static_cast<uint8_t>(sn);
    wal_tx_de_sn_cmd[15] = static_cast<uint8_t>(sn >> 8);
    const uint32_t skip = tid->mpdu_last_seq == sn ? 1u : 0u;
    PCIE_LOG(3,
             5,
             "restore SN (skip=%d): tid=%x, mpdu_last_seq_num=%X, next_sn=%X frameq=%p %x",
             skip,
             tid->tid_num,
             tid->mpdu_last_seq,
             next,
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(queue)),
             sn);
    const uint32_t id_word = peer_id << 16 | (tid->tid_num & 0xFFu);
    if (skip) {
        wal_tx_de_ssn_sync_cb(pdev, 0, id_word, nullptr);
        return;
    }
    wal_tqm_update_mpdu_queue_head(nullptr, queue, wal_tx_de_sn_cmd);
    wal_tqm_alloc_peer_cmd(nullptr, WAL_TQM_CMD_SSN, wal_tx_de_ssn_sync_cb, pdev, id_word);
}

void wal_tx_de_ssn_sync_cb(void *, uint32_t, uint32_t id_word, void *)
{
    const uint32_t peer_id = id_word >> 16;
    const uint32_t tid_num = id_word & 0xFFu;
    wal_tx_peer *p = peer_by_sw_id(peer_id);
    if (p == nullptr || p->deleting || tid_num >= WAL_TX_DE_TIDS || (p->pause_mask & 1u << tid_num) ||
        p->tid[tid_num] == nullptr)
        return;
    wal_tx_tid *t = p->tid[tid_num];
    if (t->pending_buf != nullptr) {
        wal_tx_buf_pool_free(t->pending_buf);
        t->pending_buf = nullptr;
    }
    __atomic_fetch_or(&t->flags1, WAL_TID_F1_SYNCED, __ATOMIC_ACQ_REL);
    kora_mutex_lock(&t->lock);
    __atomic_fetch_and(&t->flags1, ~WAL_TID_F1_FLUSHING, __ATOMIC_ACQ_REL);
    const uint32_t tickle = __atomic_load_n(&t->flags2, __ATOMIC_ACQUIRE) & WAL_TID_F2_TICKLE;
    if (tickle) {
        tx_send_update_msdu_stats(t);
        __atomic_fetch_and(&t->flags2, ~WAL_TID_F2_TICKLE, __ATOMIC_ACQ_REL);
        kora_mutex_unlock(&t->lock);
    } else {
        const bool empty = wal_tid_get_queued_msdu_count(t, 0) == 0;
        if (empty)
            tx_send_update_msdu_stats(t);
        kora_mutex_unlock(&t->lock);
        if (empty)
            return;
    }
    PCIE_LOG(3, 5, "TQM SSN sync cb tickle, peer=%u, tid=%u, tickle=%u", peer_id, tid_num, tickle);
    sched_algo_send_trigger(peer_id, tid_num, t->tid_num);
}

void wal_tx_de_thread_hook(void *, uint64_t value, wal_tx_frame *frame)
{
    tx_status_compl_frame(frame, 3, value);
    const uint32_t id = cmnos_thread_get_current_id();
    if (id == WAL_THREAD_TAC0) {
        wal_monitor_signal_clear(frame, value != 0 ? 1u : 0u);
        if (value != 0 && frame != nullptr)
            wal_tqm_alloc_peer_cmd(nullptr, WAL_TQM_CMD_MON, wal_tx_mon_tqm_cmd_done, frame, frame->peer);
    } else if (id == WAL_THREAD_TX_DE) {
        tx_de_handle_value(value);
    }
}

void wal_tx_de_mgmt_reset(void)
{
    memset(wal_tx_peers, 0, sizeof wal_tx_peers);
    memset(wal_tx_de_sn_cmd, 0, sizeof wal_tx_de_sn_cmd);
}
