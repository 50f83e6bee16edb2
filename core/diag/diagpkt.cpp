/*
 * Diag command packets: command-table registration, request dispatch and
 * the responses that handlers send.
 *
 * Handlers register their tables at start-up (init group 2); the diag
 * client's receive thread hands each request to diagpkt_dispatch; handlers
 * answer on that thread (or later, from any thread) with a payload that
 * diagpkt_commit writes to the diag driver as a type-3 packet.  While the
 * channel is closed (the handle is -1, as in this image) registration only
 * keeps the table and every response call returns at once.
 *
 * This form serves the command owners of the core services; the diag
 * client's own work completes it (buffer pools, version-2 and delayed
 * responses, deregistration, the channel open and the receive thread).
 *
 * Requests come from the host tool and are not trusted: the dispatcher
 * never reads past the length it was given.
 *
 * Locking rule: diagpkt_slot_lock guards the slot array; no handler runs
 * under it.
 */
#include "core/diag/diagpkt.h"

#include <cstring>

#include "core/diag/diag_msg.h"
#include "core/memheap/malloc.h"
#include "kora/kora.h"

int32_t diag_kvi_handle = -1;

namespace {

/* A response buffer: the packet header, then the payload, then two guard
 * bytes.  The handler sees the payload only. */
constexpr uint32_t RSP_GUARD = 2;
constexpr uint32_t RSP_ERR_COPY_MAX = 16;
constexpr uint32_t REG_RECORD_SIZE = 32;

const diagpkt_user_table_type *diagpkt_slots[DIAGPKT_TABLE_SLOTS];
kora_mutex_t diagpkt_slot_lock;
uint32_t diagpkt_slot_init_state; /* 0 none, 1 initialising, 2 ready */

void put_u16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void put_u32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

uint32_t get_u32(const uint8_t *p)
{
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The slot array is cleared and its lock made once, by whoever comes first. */
void slots_ready(void)
{
    uint32_t s = 0;
    if (__atomic_compare_exchange_n(&diagpkt_slot_init_state, &s, 1u, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE)) {
        memset(diagpkt_slots, 0, sizeof(diagpkt_slots));
        kora_mutex_init(&diagpkt_slot_lock);
        __atomic_store_n(&diagpkt_slot_init_state, 2u, __ATOMIC_RELEASE);
        return;
    }
    while (__atomic_load_n(&diagpkt_slot_init_state, __ATOMIC_ACQUIRE) != 2)
        kora_sleep_ticks(1);
}

void send_registration(const diagpkt_user_table_type *t)
{
    if (diag_kvi_handle < 0 || t->count == 0 || t->user_table == nullptr)
        return;
    uint32_t size = REG_RECORD_SIZE * t->count;
    uint8_t *rec = (uint8_t *)fw_calloc(t->count, REG_RECORD_SIZE);
    if (rec == nullptr)
        return;
    uint32_t pid = (uint32_t)kora_process_get_id();
    for (uint32_t i = 0; i < t->count; i++) {
        uint8_t *r = rec + i * REG_RECORD_SIZE;
        put_u32(r + 0, t->count);
        put_u16(r + 4, t->cmd_code);
        put_u16(r + 6, t->subsys_id);
        put_u16(r + 8, t->user_table[i].cmd_code_lo);
        put_u16(r + 10, t->user_table[i].cmd_code_hi);
        put_u16(r + 12, t->proc_id);
        put_u32(r + 24, pid);
    }
    uint32_t out_len = 0;
    const uint32_t args[6] = {DIAG_CTRL_REG_TABLE, (uint32_t)(uintptr_t)rec, size, 0, 0,
                              (uint32_t)(uintptr_t)&out_len};
    kora_kvi_handle_invoke(diag_kvi_handle, DIAG_KVI_CONTROL, args, 6);
    fw_free(rec);
}

uint8_t *rsp_packet(void *rsp) { return (uint8_t *)rsp - DIAG_PKT_HDR_SIZE; }

bool table_covers(const diagpkt_user_table_type *t, uint16_t table_code, uint16_t subsys,
                  uint16_t cmd, diagpkt_cmd_fn *fn)
{
    if (t->cmd_code != table_code || t->subsys_id != subsys || t->user_table == nullptr)
        return false;
    for (uint32_t i = 0; i < t->count; i++) {
        const diagpkt_user_table_entry_type *e = &t->user_table[i];
        if ((int16_t)e->cmd_code_lo <= (int16_t)cmd && (int16_t)cmd <= (int16_t)e->cmd_code_hi) {
            *fn = e->func_ptr;
            return true;
        }
    }
    return false;
}

}  // namespace

void diagpkt_tbl_reg(const diagpkt_user_table_type *table)
{
    if (table == nullptr)
        return;
    slots_ready();
    kora_mutex_lock(&diagpkt_slot_lock);
    for (uint32_t i = 0; i < DIAGPKT_TABLE_SLOTS; i++) {
        if (diagpkt_slots[i] == nullptr) {
            diagpkt_slots[i] = table;
            break;
        }
    }
    kora_mutex_unlock(&diagpkt_slot_lock);
    send_registration(table);
}

uint8_t diagpkt_get_cmd_code(const void *req)
{
    return req != nullptr ? ((const uint8_t *)req)[0] : 0;
}

static bool is_subsys_code(uint8_t code)
{
    return code == DIAG_SUBSYS_CMD_F || code == DIAG_SUBSYS_CMD_VER_2_F;
}

uint16_t diagpkt_subsys_get_id(const void *req)
{
    if (req == nullptr)
        return 0;
    const uint8_t *b = (const uint8_t *)req;
    return is_subsys_code(b[0]) ? b[1] : DIAGPKT_NO_SUBSYS_ID;
}

uint16_t diagpkt_subsys_get_cmd_code(const void *req)
{
    if (req == nullptr)
        return 0;
    const uint8_t *b = (const uint8_t *)req;
    return is_subsys_code(b[0]) ? (uint16_t)(b[2] | b[3] << 8) : 0xFFFF;
}

void diagpkt_dispatch(void *req, uint32_t len)
{
    if (req == nullptr || len == 0 || len > DIAGPKT_RX_MAX)
        return;
    uint8_t code = ((const uint8_t *)req)[0];
    /* The subsystem header is read only when it is all there. */
    if (is_subsys_code(code) && len < 4)
        return;
    uint16_t subsys = diagpkt_subsys_get_id(req);
    uint16_t cmd = diagpkt_subsys_get_cmd_code(req);
    uint16_t table_code = code == DIAG_SUBSYS_CMD_VER_2_F ? 128 : 255;

    slots_ready();
    diagpkt_cmd_fn fn = nullptr;
    uint32_t index = 0;
    kora_mutex_lock(&diagpkt_slot_lock);
    for (; index < DIAGPKT_TABLE_SLOTS; index++) {
        const diagpkt_user_table_type *t = diagpkt_slots[index];
        if (t != nullptr && table_covers(t, table_code, subsys, cmd, &fn))
            break;
    }
    kora_mutex_unlock(&diagpkt_slot_lock);
    if (fn == nullptr)
        return;
    void *rsp = fn(req, (uint16_t)len, index, subsys, cmd);
    if (rsp != nullptr)
        diagpkt_commit(rsp);
}

void *diagpkt_alloc_code(uint8_t code, uint32_t length)
{
    if (diag_kvi_handle < 0 || length == 0 || length > DIAGPKT_RX_MAX)
        return nullptr;
    uint8_t *pkt = (uint8_t *)fw_calloc(1, DIAG_PKT_HDR_SIZE + length + RSP_GUARD);
    if (pkt == nullptr)
        return nullptr;
    put_u32(pkt + 0, DIAG_PKT_TYPE_RSP);
    put_u32(pkt + 12, DIAG_PKT_MAGIC);
    put_u32(pkt + 16, length);
    put_u32(pkt + 20, length);
    pkt[DIAG_PKT_HDR_SIZE] = code;
    return pkt + DIAG_PKT_HDR_SIZE;
}

void *diagpkt_subsys_alloc(uint16_t subsys_id, uint16_t cmd_code, uint32_t length)
{
    if (length < 4)
        return nullptr;
    uint8_t *p = (uint8_t *)diagpkt_alloc_code(DIAG_SUBSYS_CMD_F, length);
    if (p == nullptr)
        return nullptr;
    p[1] = (uint8_t)subsys_id;
    put_u16(p + 2, cmd_code);
    return p;
}

void diagpkt_free(void *rsp)
{
    if (rsp != nullptr)
        fw_free(rsp_packet(rsp));
}

void diagpkt_commit(void *rsp)
{
    if (rsp == nullptr)
        return;
    uint8_t *pkt = rsp_packet(rsp);
    uint32_t used = get_u32(pkt + 20);
    pkt[DIAG_PKT_HDR_SIZE + used] = 0xDE;
    pkt[DIAG_PKT_HDR_SIZE + used + 1] = 0xAD;
    uint32_t total = used + DIAG_PKT_HDR_SIZE + RSP_GUARD;
    if (diag_kvi_handle >= 0) {
        const uint32_t args[2] = {(uint32_t)(uintptr_t)pkt, total};
        kora_kvi_handle_invoke(diag_kvi_handle, DIAG_KVI_WRITE, args, 2);
    }
    fw_free(pkt);
}

void diagpkt_err_rsp(uint8_t code, const void *req, uint16_t len)
{
    uint32_t copy = req != nullptr ? (len < RSP_ERR_COPY_MAX ? len : RSP_ERR_COPY_MAX) : 0;
    uint8_t *p = (uint8_t *)diagpkt_alloc_code(code, copy + 1);
    if (p == nullptr) {
        /* "Diag_LSM:diagpkt_err_rsp:Non-0 request length (%d) and NULL
         * request pointer!" goes to diag, which is closed when we get here. */
        return;
    }
    if (copy != 0)
        memcpy(p + 1, req, copy);
    diagpkt_commit(p);
}
