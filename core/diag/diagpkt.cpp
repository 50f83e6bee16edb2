/*
 * Diag command packets: command-table registration, request dispatch and
 * the responses that handlers send.
 *
 * Handlers register their tables at start-up (init group 2) or when the
 * receive thread starts; the receive thread hands each request to
 * diagpkt_dispatch; handlers answer on that thread (or later, from any
 * thread) with a payload that diagpkt_commit writes to the diag driver as a
 * type-3 packet, or with a delayed response (type 4).  While the channel is
 * closed (the handle is -1, as in this image) registration only keeps the
 * table and every response call returns at once.
 *
 * Every response buffer has the same shape, whichever pool it comes from:
 * a 32-byte packet header, the payload the handler sees, two guard bytes.
 * A type-3 packet is written from the start of the header; a delayed
 * response keeps {u32 length, u32 4} in the header's last eight bytes and is
 * written from its last four.  Word 0 of the header tells the two apart
 * when the buffer goes back to its pool.
 *
 * Requests come from the host tool and are not trusted: the dispatcher
 * never reads past the length it was given.
 *
 * Locking rule: diagpkt_slot_lock guards the slot array; no handler runs
 * under it.
 */
#include "core/diag/diagpkt.h"

#include <cstring>

#include "core/diag/diag_bytes.h"
#include "core/diag/diag_lsm.h"
#include "core/diag/diag_msg.h"
#include "core/memheap/malloc.h"
#include "kora/kora.h"

int32_t diag_kvi_handle = -1;

namespace {

constexpr uint32_t RSP_GUARD = 2;
constexpr uint32_t RSP_ERR_COPY_MAX = 16;
constexpr uint32_t REG_RECORD_SIZE = 32;
constexpr uint32_t RSP_MAX_PAYLOAD = 0x10000;
constexpr uint32_t V2_HDR_SIZE = 12;
/* Offsets in the packet header. */
constexpr uint32_t HDR_ALLOC_LEN = 16;
constexpr uint32_t HDR_USED_LEN = 20;
constexpr uint32_t HDR_DELAY_LEN = 24;
constexpr uint32_t HDR_DELAY_TYPE = 28;

const diagpkt_user_table_type *diagpkt_slots[DIAGPKT_TABLE_SLOTS];
uint32_t diagpkt_slots_used;
kora_mutex_t diagpkt_slot_lock;
uint32_t diagpkt_slot_init_state; /* 0 none, 1 initialising, 2 ready */

const msg_const err_rsp_null_msg = {(uint16_t)__LINE__, 18, MSG_LEGACY_HIGH,
    "diagpkt:Diag_LSM:diagpkt_err_rsp:Non-0 request length (%d) and NULL request pointer!"};

/* The slot array is cleared and its lock made once, by whoever comes first. */
void slots_ready(void)
{
    uint32_t s = 0;
    if (__atomic_compare_exchange_n(&diagpkt_slot_init_state, &s, 1u, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE)) {
        memset(diagpkt_slots, 0, sizeof(diagpkt_slots));
        diagpkt_slots_used = 0;
        kora_mutex_init(&diagpkt_slot_lock);
        __atomic_store_n(&diagpkt_slot_init_state, 2u, __ATOMIC_RELEASE);
        return;
    }
    while (__atomic_load_n(&diagpkt_slot_init_state, __ATOMIC_ACQUIRE) != 2)
        kora_sleep_ticks(1);
}

/* One 32-byte record per command range of the table (control 1). */
void send_registration(const diagpkt_user_table_type *t)
{
    if (diag_kvi_handle < 0 || t->count == 0 || t->user_table == nullptr)
        return;
    uint8_t *rec = (uint8_t *)fw_calloc(t->count, REG_RECORD_SIZE);
    if (rec == nullptr)
        return;
    uint32_t pid = (uint32_t)kora_process_get_id();
    for (uint32_t i = 0; i < t->count; i++) {
        uint8_t *r = rec + i * REG_RECORD_SIZE;
        diag_put_u32(r + 0, t->count);
        diag_put_u16(r + 4, t->cmd_code);
        diag_put_u16(r + 6, t->subsys_id);
        diag_put_u16(r + 8, t->user_table[i].cmd_code_lo);
        diag_put_u16(r + 10, t->user_table[i].cmd_code_hi);
        diag_put_u16(r + 12, t->proc_id);
        diag_put_u32(r + 24, pid);
    }
    uint32_t out_len = 0;
    diag_lsm_control(DIAG_CTRL_REG_TABLE, rec, REG_RECORD_SIZE * t->count, nullptr, 0, &out_len);
    fw_free(rec);
}

uint8_t *rsp_packet(void *rsp) { return (uint8_t *)rsp - DIAG_PKT_HDR_SIZE; }

bool range_has(const diagpkt_user_table_type *t, uint16_t cmd, diagpkt_cmd_fn *fn)
{
    if (t->user_table == nullptr)
        return false;
    for (uint32_t i = 0; i < t->count; i++) {
        const diagpkt_user_table_entry_type *e = &t->user_table[i];
        if ((int16_t)e->cmd_code_lo <= (int16_t)cmd && (int16_t)cmd <= (int16_t)e->cmd_code_hi) {
            if (fn != nullptr)
                *fn = e->func_ptr;
            return true;
        }
    }
    return false;
}

bool same_table(const diagpkt_user_table_type *a, const diagpkt_user_table_type *b)
{
    if (a->cmd_code != b->cmd_code || a->subsys_id != b->subsys_id)
        return false;
    if (a->count == 0 || b->count == 0 || a->user_table == nullptr || b->user_table == nullptr)
        return a->count == b->count;
    return a->user_table[0].cmd_code_lo == b->user_table[0].cmd_code_lo &&
           a->user_table[0].cmd_code_hi == b->user_table[0].cmd_code_hi;
}

/* A zeroed response buffer for length payload bytes; type 3 or 4 in word 0. */
uint8_t *rsp_buffer(uint32_t type, uint32_t length)
{
    if (diag_kvi_handle < 0 || length == 0 || length > RSP_MAX_PAYLOAD)
        return nullptr;
    uint32_t pool = type == DIAG_PKT_TYPE_RSP ? DIAGPKT_POOL_RSP : DIAGPKT_POOL_EVENT;
    uint32_t total = DIAG_PKT_HDR_SIZE + length + RSP_GUARD;
    uint8_t *pkt = (uint8_t *)diagpkt_alloc(total, pool);
    if (pkt == nullptr)
        return nullptr;
    memset(pkt, 0, total);
    diag_put_u32(pkt + 0, type);
    diag_put_u32(pkt + HDR_ALLOC_LEN, length);
    diag_put_u32(pkt + HDR_USED_LEN, length);
    return pkt;
}

void write_guard(uint8_t *pkt)
{
    uint32_t used = diag_get_u32(pkt + HDR_USED_LEN);
    pkt[DIAG_PKT_HDR_SIZE + used] = 0xDE;
    pkt[DIAG_PKT_HDR_SIZE + used + 1] = 0xAD;
}

}  // namespace

/* ---- tables ------------------------------------------------------------------ */

void diagpkt_tbl_reg(const diagpkt_user_table_type *table)
{
    if (table == nullptr)
        return;
    slots_ready();
    bool kept = false;
    kora_mutex_lock(&diagpkt_slot_lock);
    if (diagpkt_slots_used < DIAGPKT_TABLE_SLOTS) {
        diagpkt_slots[diagpkt_slots_used++] = table;
        kept = true;
    }
    kora_mutex_unlock(&diagpkt_slot_lock);
    if (kept)
        send_registration(table);
}

void diagpkt_tbl_dereg(const diagpkt_user_table_type *table)
{
    if (table == nullptr)
        return;
    slots_ready();
    bool found = false;
    kora_mutex_lock(&diagpkt_slot_lock);
    for (uint32_t i = 0; i < diagpkt_slots_used; i++) {
        if (same_table(diagpkt_slots[i], table)) {
            /* The last table takes the freed slot, so the used slots stay
             * one run from 0. */
            diagpkt_slots[i] = diagpkt_slots[diagpkt_slots_used - 1];
            diagpkt_slots[--diagpkt_slots_used] = nullptr;
            found = true;
            break;
        }
    }
    kora_mutex_unlock(&diagpkt_slot_lock);
    if (!found || diag_kvi_handle < 0)
        return;
    uint8_t rec[REG_RECORD_SIZE] = {};
    diag_put_u16(rec + 4, table->cmd_code);
    diag_put_u16(rec + 6, table->subsys_id);
    if (table->count != 0 && table->user_table != nullptr) {
        diag_put_u16(rec + 8, table->user_table[0].cmd_code_lo);
        diag_put_u16(rec + 10, table->user_table[0].cmd_code_hi);
    }
    uint32_t out_len = 0;
    diag_lsm_control(DIAG_CTRL_DEREG_TABLE, rec, sizeof rec, nullptr, 0, &out_len);
}

const diagpkt_user_table_type *diagpkt_tbl_find(uint16_t subsys_id, uint16_t cmd_code)
{
    slots_ready();
    const diagpkt_user_table_type *hit = nullptr;
    kora_mutex_lock(&diagpkt_slot_lock);
    for (uint32_t i = 0; i < diagpkt_slots_used && hit == nullptr; i++) {
        const diagpkt_user_table_type *t = diagpkt_slots[i];
        if (t->subsys_id == subsys_id && range_has(t, cmd_code, nullptr))
            hit = t;
    }
    kora_mutex_unlock(&diagpkt_slot_lock);
    return hit;
}

uint32_t diagpkt_tbl_count(void)
{
    slots_ready();
    kora_mutex_lock(&diagpkt_slot_lock);
    uint32_t n = diagpkt_slots_used;
    kora_mutex_unlock(&diagpkt_slot_lock);
    return n;
}

int diag_lsm_pkt_init(void) { return 1; }

void diag_lsm_pkt_deinit(void)
{
    uint32_t out_len = 0;
    if (diag_kvi_handle >= 0)
        diag_lsm_control(DIAG_CTRL_DEREG_TABLE, nullptr, 0, nullptr, 0, &out_len);
    slots_ready();
    kora_mutex_lock(&diagpkt_slot_lock);
    memset(diagpkt_slots, 0, sizeof(diagpkt_slots));
    diagpkt_slots_used = 0;
    kora_mutex_unlock(&diagpkt_slot_lock);
}

/* ---- requests ------------------------------------------------------------------- */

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
    for (; index < diagpkt_slots_used; index++) {
        const diagpkt_user_table_type *t = diagpkt_slots[index];
        if (t->cmd_code == table_code && t->subsys_id == subsys && range_has(t, cmd, &fn))
            break;
    }
    kora_mutex_unlock(&diagpkt_slot_lock);
    if (fn == nullptr)
        return;
    void *rsp = fn(req, (uint16_t)len, index, subsys, cmd);
    if (diag_kvi_handle >= 0)
        kora_kvi_handle_invoke(diag_kvi_handle, DIAG_KVI_REQ_DONE, nullptr, 0);
    if (rsp != nullptr)
        diagpkt_commit(rsp);
}

/* ---- responses ------------------------------------------------------------------- */

void *diagpkt_alloc_code(uint8_t code, uint32_t length)
{
    uint8_t *pkt = rsp_buffer(DIAG_PKT_TYPE_RSP, length);
    if (pkt == nullptr)
        return nullptr;
    diag_put_u32(pkt + 12, DIAG_PKT_MAGIC);
    pkt[DIAG_PKT_HDR_SIZE] = code;
    return pkt + DIAG_PKT_HDR_SIZE;
}

void *diagpkt_delay_alloc_code(uint8_t code, uint32_t length)
{
    uint8_t *pkt = rsp_buffer(DIAG_PKT_TYPE_DELAY_RSP, length);
    if (pkt == nullptr)
        return nullptr;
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
    diag_put_u16(p + 2, cmd_code);
    return p;
}

void *diagpkt_subsys_alloc_v2(uint16_t subsys_id, uint16_t cmd_code, uint32_t length)
{
    if (length < V2_HDR_SIZE)
        return nullptr;
    uint8_t *p = (uint8_t *)diagpkt_alloc_code(DIAG_SUBSYS_CMD_VER_2_F, length);
    if (p == nullptr)
        return nullptr;
    p[1] = (uint8_t)subsys_id;
    diag_put_u16(p + 2, cmd_code);
    uint16_t id = 0;
    const diagpkt_user_table_type *t = diagpkt_tbl_find(subsys_id, cmd_code);
    if (t != nullptr && t->delay_flag == 1 && diagpkt_get_delayed_rsp_id(&id) != 1) {
        diagpkt_free(p);
        return nullptr;
    }
    diag_put_u16(p + 8, id);
    return p;
}

void *diagpkt_subsys_alloc_v2_delay(uint16_t subsys_id, uint16_t cmd_code, uint16_t delayed_rsp_id,
                                    uint32_t length)
{
    if (length < V2_HDR_SIZE)
        return nullptr;
    uint8_t *p = (uint8_t *)diagpkt_delay_alloc_code(DIAG_SUBSYS_CMD_VER_2_F, length);
    if (p == nullptr)
        return nullptr;
    p[1] = (uint8_t)subsys_id;
    diag_put_u16(p + 2, cmd_code);
    diag_put_u16(p + 8, delayed_rsp_id);
    diag_put_u16(p + 10, 1);
    return p;
}

void diagpkt_free(void *rsp)
{
    if (rsp == nullptr)
        return;
    uint8_t *pkt = rsp_packet(rsp);
    uint32_t pool = diag_get_u32(pkt) == DIAG_PKT_TYPE_RSP ? DIAGPKT_POOL_RSP : DIAGPKT_POOL_EVENT;
    diagpkt_pool_free(pkt, pool);
}

void diagpkt_shorten(void *rsp, uint32_t length)
{
    if (rsp == nullptr)
        return;
    uint8_t *pkt = rsp_packet(rsp);
    if (length >= diag_get_u32(pkt + HDR_USED_LEN))
        return;
    diag_put_u32(pkt + HDR_USED_LEN, length);
    write_guard(pkt);
}

void diagpkt_commit(void *rsp)
{
    if (rsp == nullptr)
        return;
    uint8_t *pkt = rsp_packet(rsp);
    write_guard(pkt);
    uint32_t total = diag_get_u32(pkt + HDR_USED_LEN) + DIAG_PKT_HDR_SIZE + RSP_GUARD;
    if (diag_kvi_handle >= 0 && diag_lsm_write(pkt, total) < (int32_t)total)
        rsp_drop_count++;
    diagpkt_free(rsp);
}

void diagpkt_delay_commit(void *rsp)
{
    if (rsp == nullptr)
        return;
    uint8_t *pkt = rsp_packet(rsp);
    uint32_t used = diag_get_u32(pkt + HDR_USED_LEN);
    diag_put_u32(pkt + HDR_DELAY_LEN, used);
    diag_put_u32(pkt + HDR_DELAY_TYPE, DIAG_PKT_TYPE_DELAY_RSP);
    uint32_t total = used + 4;
    if (diag_kvi_handle >= 0 && diag_lsm_write(pkt + HDR_DELAY_TYPE, total) < (int32_t)total)
        rsp_drop_count++;
    diagpkt_free(rsp);
}

void diagpkt_err_rsp(uint8_t code, const void *req, uint16_t len)
{
    uint32_t copy = req != nullptr ? (len < RSP_ERR_COPY_MAX ? len : RSP_ERR_COPY_MAX) : 0;
    uint8_t *p = (uint8_t *)diagpkt_alloc_code(code, copy + 1);
    if (p == nullptr) {
        if (len != 0)
            diag_msg_send1(&err_rsp_null_msg, len);
        return;
    }
    if (copy != 0)
        memcpy(p + 1, req, copy);
    else if (len != 0)
        diag_msg_send1(&err_rsp_null_msg, len);
    diagpkt_commit(p);
}

/* ---- version-2 accessors ------------------------------------------------------------ */

void diagpkt_subsys_set_status(void *rsp, uint32_t status)
{
    if (rsp != nullptr)
        diag_put_u32((uint8_t *)rsp + 4, status);
}

uint16_t diagpkt_subsys_get_delayed_rsp_id(const void *rsp)
{
    if (rsp == nullptr)
        return 0;
    const uint8_t *p = (const uint8_t *)rsp;
    return (uint16_t)(p[8] | p[9] << 8);
}

void diagpkt_subsys_reset_delayed_rsp_id(void *rsp)
{
    if (rsp != nullptr)
        diag_put_u16((uint8_t *)rsp + 8, 0);
}

void diagpkt_subsys_set_rsp_cnt(void *rsp, uint16_t count)
{
    if (rsp != nullptr)
        diag_put_u16((uint8_t *)rsp + 10, count);
}

void diagpkt_set_cmd_code(void *rsp, uint8_t code)
{
    if (rsp != nullptr)
        ((uint8_t *)rsp)[0] = code;
}

uint32_t diagpkt_get_delayed_rsp_id(uint16_t *id)
{
    return diag_lsm_get_delayed_rsp_id(id) == 1 ? 1 : 0;
}
