/*
 * Small peer and pdev operations (see wal_peer_ops.h).
 *
 * Called on the WLAN threads by the peer deletion, TID, multi-link and
 * receive code.  The pdev tables are kept per MAC here and start empty
 * (every access-category entry without a queue, every MSDU queue index
 * without a type); the soc's indexed pool is set once by its owner.
 * Indexes from other layers are bounded by the tables: an index past a
 * table answers "none", never a read past it.
 */
#include "wal/wal_peer_ops.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_ast.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_frames.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"

#define OPS_MACS 2u
#define OPS_IPV4_VER_IHL 0x45u
#define OPS_IPV4_PROTO_UDP 17u
// The 20 header bytes plus 8 UDP bytes, so payload_len counts only what follows the UDP header: a
// payload of 100 gives a total of 128, stored as 0x00, 0x80.
#define OPS_IPV4_LEN_EXTRA 28u
#define OPS_LOG_MODULE 5u
#define OPS_LOG_INFO 3u
#define OPS_RX_TS_ENTRY_BYTES 16u
#define OPS_RX_TS_TIME_OFF 8u
#define OPS_TID_LINK_SHIFT 13u

namespace {

uint32_t g_ip_ident;
// Doubles as the loop counter of the trigger handler, so its value is meaningful only while one
// trigger message is handled at a time.
uint32_t g_trigger_waits;
// Spelled out because "no queue" is 8: an entry left to zero initialisation would read as queue 0.
// A larger WAL_PDEV_AC_ENTRIES needs matching initialisers here.
uint8_t g_ac_queue[OPS_MACS][WAL_PDEV_AC_ENTRIES] = {
    {WAL_PDEV_AC_QUEUE_NONE,
     WAL_PDEV_AC_QUEUE_NONE,
     WAL_PDEV_AC_QUEUE_NONE,
     WAL_PDEV_AC_QUEUE_NONE,
     WAL_PDEV_AC_QUEUE_NONE},
    {WAL_PDEV_AC_QUEUE_NONE,
     WAL_PDEV_AC_QUEUE_NONE,
     WAL_PDEV_AC_QUEUE_NONE,
     WAL_PDEV_AC_QUEUE_NONE,
     WAL_PDEV_AC_QUEUE_NONE},
};
uint8_t g_msduq_type[OPS_MACS][WAL_PDEV_MSDUQ_INDEXES];
// Tells a stored type 0 from an index never written, which lets both tables start as zeros.
uint8_t g_msduq_set[OPS_MACS][WAL_PDEV_MSDUQ_INDEXES];

struct indexed_pool {
    uint8_t *base;
    uint32_t count;
    uint32_t size;
} g_pool;

bool mac_ok(const wal_pdev *pdev) { return pdev != nullptr && pdev->mac_id < OPS_MACS; }

}  // namespace

// The length field has 16 bits, so payload_len may be at most 65507.
uint32_t wal_peer_build_ipv4_hdr(uint8_t *buffer, uint32_t payload_len)
{
    const uint32_t total = payload_len + OPS_IPV4_LEN_EXTRA;
    memset(buffer, 0, WAL_PEER_IPV4_HDR_BYTES);
    buffer[0] = OPS_IPV4_VER_IHL;
    buffer[2] = (uint8_t)(total >> 8);
    buffer[3] = (uint8_t)total;
    // The word goes out low byte first across the identification and fragment fields. Bit 10,
    // which selects the bare form, therefore also appears in the header, as bit 2 of byte 5.
    for (uint32_t i = 0; i < 4; i++)
        buffer[4 + i] = (uint8_t)(g_ip_ident >> (8 * i));
    buffer[9] = OPS_IPV4_PROTO_UDP;
    // In the bare form bytes 20 to 27 of the buffer stay untouched.
    if (g_ip_ident & WAL_PEER_IP_IDENT_BARE)
        return WAL_PEER_IPV4_HDR_BYTES;
    uint8_t *udp = buffer + WAL_PEER_IPV4_HDR_BYTES;
    memset(udp, 0, WAL_PEER_UDP_HDR_BYTES);
    udp[4] = 0xBE;
    udp[5] = 0xEF;
    return WAL_PEER_IPV4_HDR_BYTES + WAL_PEER_UDP_HDR_BYTES;
}

void wal_peer_ip_ident_set(uint32_t word) { g_ip_ident = word; }

uint32_t wal_pdev_ac_queue_get(const wal_pdev *pdev, uint32_t entry)
{
    if (!mac_ok(pdev) || entry >= WAL_PDEV_AC_ENTRIES)
        return WAL_PDEV_AC_QUEUE_NONE;
    return g_ac_queue[pdev->mac_id][entry];
}

// The queue value is stored unchecked; storing WAL_PDEV_AC_QUEUE_NONE empties the entry again.
void wal_pdev_ac_queue_set(const wal_pdev *pdev, uint32_t entry, uint8_t queue)
{
    if (mac_ok(pdev) && entry < WAL_PDEV_AC_ENTRIES)
        g_ac_queue[pdev->mac_id][entry] = queue;
}

uint32_t wal_pdev_msduq_type_get(const wal_pdev *pdev, uint32_t index)
{
    if (!mac_ok(pdev) || index >= WAL_PDEV_MSDUQ_INDEXES || !g_msduq_set[pdev->mac_id][index])
        return WAL_PDEV_MSDUQ_TYPE_NONE;
    return g_msduq_type[pdev->mac_id][index];
}

// The set flag is never cleared again; storing WAL_PDEV_MSDUQ_TYPE_NONE is what makes an index
// read as empty once more.
void wal_pdev_msduq_type_set(const wal_pdev *pdev, uint32_t index, uint8_t type)
{
    if (!mac_ok(pdev) || index >= WAL_PDEV_MSDUQ_INDEXES)
        return;
    g_msduq_type[pdev->mac_id][index] = type;
    g_msduq_set[pdev->mac_id][index] = 1;
}

// count includes the unused slot 0, so base must cover count * size bytes.
void wal_pool_indexed_set(uint8_t *base, uint32_t count, uint32_t size) { g_pool = indexed_pool{base, count, size}; }

uint8_t *wal_pool_buf_by_index(uint32_t index)
{
    // Index 0 and a pool not yet set are ordinary "no buffer" answers and leave no error trace.
    if (index == 0 || g_pool.base == nullptr)
        return nullptr;
    if (index >= g_pool.count) {
        cmnos_error_trace_record();
        return nullptr;
    }
    // Widening before the multiplication keeps the product from wrapping at 32 bits where size_t
    // is wider. Index 3 with size 64 gives base + 192.
    return g_pool.base + (size_t)index * g_pool.size;
}

static qcache_peer *ops_entry(uint32_t sw_peer_id)
{
    // The range test comes before the cast, so an id such as 0x10005 is refused and cannot be cut
    // down to another peer's id.
    return sw_peer_id <= 0xFFFFu ? _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) : nullptr;
}

void wal_peer_type_flag3_set(uint32_t sw_peer_id)
{
    // The second argument holds the bits to clear and the third the bits to set; the clear
    // function below swaps them.
    if (qcache_peer *q = ops_entry(sw_peer_id))
        qpeer_type_update(q, 0, WAL_PEER_TYPE_FLAG3);
}

void wal_peer_type_flag3_clear(uint32_t sw_peer_id)
{
    if (qcache_peer *q = ops_entry(sw_peer_id))
        qpeer_type_update(q, WAL_PEER_TYPE_FLAG3, 0);
}

void wal_peer_pending_bit5_set(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    qcache_peer *q = ops_entry(peer->sw_peer_id);
    // The id may by now belong to another peer, whose entry must not be marked.
    if (q == nullptr || q->peer != peer)
        return;
    // Marked before the extension checks, so a peer without an extension record still gets the
    // bit.
    __atomic_fetch_or(&q->opt, WAL_RX_QPEER_OPT_BB_RESET, __ATOMIC_SEQ_CST);
    if (peer->ext == nullptr)
        return;
    const uint16_t idx = wal_ast_peer_onchip_index(peer);
    const wal_soc *soc = wal_soc_get();
    const wal_ast_handle *oc = soc != nullptr ? soc->ast_onchip : nullptr;
    if (idx == WAL_AST_INDEX_NONE || wal_ast_entry_valid(oc, idx))
        return;
    const uint16_t none = WAL_AST_INDEX_NONE;
    memcpy(static_cast<uint8_t *>(peer->ext) + WAL_PEER_EXT_ONCHIP_AST_OFF, &none, sizeof none);
}

void wal_peer_rx_ts_ring_record(uint8_t ctx_flags, uint8_t *data, uint8_t value)
{
    if (data == nullptr || (ctx_flags & WAL_PEER_RX_TS_CTX_SKIP))
        return;
    /* The index advances atomically: two threads recording at once take
     * two entries. */
    uint8_t *idx = data + WAL_PEER_DATA_RX_TS_IDX_OFF;
    uint8_t cur = __atomic_load_n(idx, __ATOMIC_RELAXED), next;
    // A failed exchange reloads cur, so next is worked out again from the other thread's index.
    // The modulo wraps 7 to 0 and also brings an out-of-range byte back into the ring.
    do {
        next = (uint8_t)((cur + 1u) % WAL_PEER_DATA_RX_TS_ENTRIES);
    } while (!__atomic_compare_exchange_n(idx, &cur, next, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED));
    uint8_t *ent = data + WAL_PEER_DATA_RX_TS_OFF + (size_t)next * OPS_RX_TS_ENTRY_BYTES;
    const uint64_t now = cmnos_time_us();
    ent[0] = value;
    memcpy(ent + OPS_RX_TS_TIME_OFF, &now, sizeof(now));
}

uint32_t wal_peer_ml_link_idx(const wal_tid *tid)
{
    if (tid == nullptr || tid->owner == nullptr || !(tid->owner->qpeer_flags & QPEER_F_ML_LINK))
        return WAL_PEER_ML_LINK_IDX_NONE;
    // An info halfword of 0x6000 gives link 3. A stored field of 7 cannot be told from "none".
    return (uint32_t)(tid->tid_info >> OPS_TID_LINK_SHIFT) & 7u;
}

void wal_peer_trigger_msg_hdlr(void *arg, uint64_t sw_peer_id, uint32_t tidno, uint32_t msduq_idx)
{
    (void)arg;
    (void)msduq_idx;
    g_trigger_waits = 0;
    // The id is compared at its full 64 bits before it is narrowed.
    qcache_peer *e = sw_peer_id < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) : nullptr;
    if (e == nullptr || e->peer == nullptr ||
        (__atomic_load_n(&e->qpeer_flags, __ATOMIC_ACQUIRE) & (QPEER_F_DELETE_IN_PROGRESS | QPEER_F_DELETE_CONFIRMED)))
        return;
    wal_tid *tid = tidno < WAL_MAX_TIDS ? wal_peer_get_tid(e->peer, tidno) : nullptr;
    WLAN_LOG(OPS_LOG_MODULE,
             OPS_LOG_INFO,
             "TRIGGER PDEV MISMATCH, thread:%x, tid:%x",
             cmnos_thread_get_current_id(),
             tid != nullptr ? WAL_TID_NO(tid) : WAL_PEER_TRIGGER_NO_TID);
    // Polls for at most 10 sleeps of 100 microseconds, 1 ms in all, then goes on even if the peer
    // is still migrating.
    while (g_trigger_waits < WAL_PEER_TRIGGER_WAITS &&
           (__atomic_load_n(&e->qpeer_flags, __ATOMIC_ACQUIRE) & QPEER_F_MIGRATING)) {
        cmnos_delay_us(WAL_PEER_TRIGGER_WAIT_US);
        g_trigger_waits++;
    }
    // tid is null when the number is out of range, so the function called here has to accept null.
    wal_tqm_tid_first_msduq_trigger(tid);
}

uint32_t wal_peer_trigger_last_waits(void) { return g_trigger_waits; }
