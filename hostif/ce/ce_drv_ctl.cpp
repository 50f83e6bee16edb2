/*
 * Copy-engine driver control: pause, resume and reset of a ring, the idle
 * test, the register context save and restore around a power collapse, the
 * 53-word register dump of the crash record, the entry counts and the small
 * register operations.
 *
 * Callers: HIF (entry counts, dump at a crash) on its pipe's thread; the
 * power and recovery paths for the rest.  Ring operations take the ring's
 * lock when it has one; the common interrupt-enable registers are changed
 * under the interrupt-register lock (ce_drv.cpp states the rules).  Every
 * failure is a status code.
 */
#include <cstring>

#include "hostif/ce/ce_api.h"
#include "hostif/ce/ce_api_testing.h"
#include "hostif/ce/ce_drv_internal.h"
#include "hostif/ce/ce_hw.h"
#include "hw/hwio.h"
#include "platform/log/wlan_log.h"

#define CE_LOG_INFO 3u

using namespace ce_int;

namespace {

inline uint32_t rd(uint32_t a) { return hwio_read(a); }
inline void wr(uint32_t a, uint32_t v) { hwio_write(a, v); }
inline void wrm(uint32_t a, uint32_t m, uint32_t v) { hwio_write_masked(a, m, v); }

bool ring_ok(ce_handle d, uint32_t type) { return d != nullptr && type <= CE_RING_DEST && d->ring[type] != nullptr; }

void set_state(ce_handle d, uint32_t type, uint8_t st)
{
    d->ring[type]->state = st;
    if (type == CE_RING_DEST && d->ring[CE_RING_STATUS] != nullptr)
        d->ring[CE_RING_STATUS]->state = st;
}

}  // namespace

int ce_pause(ce_handle d, uint32_t type)
{
    if (!ring_ok(d, type) || d->ring[type]->state != CE_RS_RUNNING)
        return CE_ERR_STATE;
    if (hw_halt(d->id, type) != CE_SUCCESS) {
        set_state(d, type, CE_RS_HALT_TMO);
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_pause: Ring Paused failed, CEid:%d,ringtype:%d", d->id, type);
        return CE_ERR_STATE;
    }
    set_state(d, type, CE_RS_PAUSED);
    return CE_SUCCESS;
}

int ce_resume(ce_handle d, uint32_t type)
{
    if (!ring_ok(d, type) || d->ring[type]->state != CE_RS_PAUSED)
        return CE_ERR_STATE;
    if (hw_resume(d->id, type) != CE_SUCCESS) {
        set_state(d, type, CE_RS_RESUME_TMO);
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_resume: Ring resume failed, CEid:%d,ringtype:%d", d->id, type);
        return CE_ERR_STATE;
    }
    set_state(d, type, CE_RS_RUNNING);
    return CE_SUCCESS;
}

int ce_reset(ce_handle d, uint32_t type)
{
    if (!ring_ok(d, type))
        return CE_ERR_STATE;
    ce_ring_ctx *r = d->ring[type];
    if (r->state != CE_RS_PAUSED && r->state != CE_RS_HALT_TMO && hw_halt(d->id, type) != CE_SUCCESS) {
        set_state(d, type, CE_RS_HALT_TMO);
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_reset: Ring Paused failed, CEid:%d,ringtype:%d", d->id, type);
        return CE_ERR_STATE;
    }
    ring_lock(r);
    hw_ptr_reset(d->id, type);
    ring_sw_reset(r);
    ring_unlock(r);
    if (type == CE_RING_DEST && d->ring[CE_RING_STATUS] != nullptr) {
        ce_ring_ctx *s = d->ring[CE_RING_STATUS];
        ring_lock(s);
        hw_ptr_reset(d->id, CE_RING_STATUS);
        ring_sw_reset(s);
        ring_unlock(s);
    }
    if (hw_resume(d->id, type) != CE_SUCCESS) {
        set_state(d, type, CE_RS_RESUME_TMO);
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_reset: Ring resume failed, CEid:%d,ringtype:%d", d->id, type);
        return CE_ERR_STATE;
    }
    set_state(d, type, CE_RS_RUNNING);
    return CE_SUCCESS;
}

int ce_is_idle(uint32_t *busy_id)
{
    for (uint32_t n = 0; n < CE_MAX_ENGINES; n++) {
        uint32_t s = CE_SRC_BLK(n), t = CE_DST_BLK(n);
        bool src = (rd(s + CE_R_CTRL) & CE_CTRL_IDLE) && (rd(s + CE_R_HP) & 0xFFFFu) == (rd(s + CE_R_TP) & 0xFFFFu);
        bool dst = (rd(t + CE_R_CTRL) & CE_CTRL_IDLE) != 0;
        bool sts = (rd(t + CE_S_CTRL) & CE_CTRL_IDLE) && (rd(t + CE_S_HP) & 0xFFFFu) == (rd(t + CE_S_TP) & 0xFFFFu);
        if (!src)
            CE_LOG(CE_LOG_MODULE, CE_LOG_INFO, "ce_isidle:SRC ring not idle, CEid:%d,", n);
        if (!dst)
            CE_LOG(CE_LOG_MODULE, CE_LOG_INFO, "ce_isidle:DEST ring not idle, CEid:%d,", n);
        if (!sts)
            CE_LOG(CE_LOG_MODULE, CE_LOG_INFO, "ce_isidle:Status ring not idle, CEid:%d,", n);
        if (!(src && dst && sts)) {
            CE_LOG(CE_LOG_MODULE, CE_LOG_INFO, "ce_is_idle:CE not idle, CEid:%d,", n);
            if (busy_id != nullptr)
                *busy_id = n;
            return CE_ERR_NOT_IDLE;
        }
    }
    return CE_SUCCESS;
}

/* ---- register context save and restore --------------------------------------------- */

namespace {

struct reg_row {
    uint32_t off;
    uint32_t mask;
};

const reg_row k_src_regs[] = {{0x000, ~0u}, {0x004, 0x00FFFFFFu}, {0x008, 0xFFu}, {0x010, 0x3FFFFFu},
                              {0x01C, ~0u}, {0x020, 0xFFu},       {0x030, ~0u},  {0x034, 0xFFFFu},
                              {0x040, 7u},  {0x048, ~0u},         {0x04C, 0x1FFu}, {0x050, ~0u},
                              {0x058, 0x1Fu}, {0x060, 0xFFFFu},   {0x400, 0xFFFFu}, {0x404, 0xFFFFu}};
const reg_row k_dst_regs[] = {{0x000, ~0u}, {0x004, 0x00FFFFFFu}, {0x008, 0xFFu}, {0x010, 0x3FFFFFu},
                              {0x01C, ~0u}, {0x020, 0xFFu},       {0x030, ~0u},  {0x034, 0xFFFFu},
                              {0x040, 7u},  {0x048, ~0u},         {0x04C, 0x1FFu}, {0x050, ~0u},
                              {0x0B0, 0x1FFFFu}, {0x400, 0xFFFFu}, {0x404, 0xFFFFu}};
const reg_row k_sts_regs[] = {{0x058, ~0u}, {0x05C, 0x00FFFFFFu}, {0x060, 0xFFFFu}, {0x068, 0x3FFFFFFu},
                              {0x06C, ~0u}, {0x070, 0xFFu},       {0x07C, ~0u},  {0x0A0, ~0u},
                              {0x0A4, 0x1FFu}, {0x0A8, ~0u},      {0x0B0, 0x1FFFFu}, {0x408, 0xFFFFu},
                              {0x40C, 0xFFFFu}};
const reg_row k_common_regs[] = {{0x04C, ~0u}, {0x050, ~0u}, {0x054, 0xFFFFFFu}, {0x058, 0x1FFFFFFu},
                                 {0x05C, 0xFFFu}, {0x060, ~0u}, {0x064, ~0u}, {0x06C, ~0u},
                                 {0x070, ~0u}, {0x094, 0xFFFu}, {0x028, 0xFFFF0001u}, {0x010, 0x80000FFFu},
                                 {0x088, ~(1u << 17)}, {0x08C, 0xFFFFFFu}, {0x090, 0xFFFu}};
static_assert(sizeof(k_common_regs) / sizeof(reg_row) * 4 <= 68, "common save area is 68 bytes");

struct ring_regs {
    const reg_row *rows;
    uint32_t count;
};
const ring_regs k_ring_regs[3] = {{k_src_regs, sizeof(k_src_regs) / sizeof(reg_row)},
                                  {k_dst_regs, sizeof(k_dst_regs) / sizeof(reg_row)},
                                  {k_sts_regs, sizeof(k_sts_regs) / sizeof(reg_row)}};

uint32_t evt_reg(uint32_t n, uint32_t type)
{
    if (type == CE_RING_STATUS)
        return CE_DST_BLK(n) + CE_S_EVT_INT;
    return blk(n, type) + CE_R_EVT_INT;
}

void ring_regs_save(uint32_t n, uint32_t type)
{
    hw_ptr_reset(n, type);
    const ring_regs &rr = k_ring_regs[type];
    uint32_t b = type == CE_RING_SRC ? CE_SRC_BLK(n) : CE_DST_BLK(n);
    for (uint32_t i = 0; i < rr.count; i++)
        g_save[type][n][i] = rd(b + rr.rows[i].off) & rr.rows[i].mask;
}

void ring_regs_restore(uint32_t n, uint32_t type)
{
    const ring_regs &rr = k_ring_regs[type];
    uint32_t b = type == CE_RING_SRC ? CE_SRC_BLK(n) : CE_DST_BLK(n);
    for (uint32_t i = 0; i < rr.count; i++)
        wr(b + rr.rows[i].off, g_save[type][n][i]);
}

/* An absent ring keeps its event interrupt off while the context is
 * saved; the restore re-enables what was on. */
void absent_ring_mask(uint32_t n, uint32_t type)
{
    (void)ce_ring_event_int_save(n, type, &g_saved_evt[type]);
}

}  // namespace

int ce_ctxt_save(void)
{
    if (g_ctxt_state == CE_CTXT_SAVED || g_common_save == nullptr)
        return CE_ERR_CTXT;
    for (uint32_t n = 0; n < CE_MAX_ENGINES; n++) {
        ce_dev_ctx *d = g_tbl[n];
        for (uint32_t t = 0; t < 3; t++) {
            if (d != nullptr && d->ring[t] != nullptr)
                d->ring[t]->state = CE_RS_SAVED;
            else if (t != CE_RING_STATUS || d == nullptr)
                absent_ring_mask(n, t);
        }
        if (hw_halt(n, CE_RING_SRC) != CE_SUCCESS) {
            CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_ctxt_save:SRC ring pause failed, CEid:%d,", n);
            return CE_ERR_STATE;
        }
        ring_regs_save(n, CE_RING_SRC);
        if (hw_halt(n, CE_RING_DEST) != CE_SUCCESS) {
            CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_ctxt_save:DEST ring pause failed, CEid:%d,", n);
            return CE_ERR_STATE;
        }
        ring_regs_save(n, CE_RING_DEST);
        ring_regs_save(n, CE_RING_STATUS);
    }
    g_ctxt_state = CE_CTXT_SAVED;
    for (uint32_t i = 0; i < sizeof(k_common_regs) / sizeof(reg_row); i++)
        g_common_save[i] = rd(CE_COMMON(k_common_regs[i].off)) & k_common_regs[i].mask;
    return CE_SUCCESS;
}

int ce_ctxt_restore(void)
{
    if (g_ctxt_state != CE_CTXT_SAVED) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_ctxt_restore:CE ctx not saved, state:%d", g_ctxt_state);
        return CE_ERR_CTXT;
    }
    for (uint32_t i = 0; i < sizeof(k_common_regs) / sizeof(reg_row); i++)
        wr(CE_COMMON(k_common_regs[i].off), g_common_save[i]);
    for (uint32_t n = 0; n < CE_MAX_ENGINES; n++) {
        if (hw_halt(n, CE_RING_SRC) != CE_SUCCESS) {
            CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_ctxt_restore:SRC ring pause failed, CEid:%d,", n);
            return CE_ERR_STATE;
        }
        ring_regs_restore(n, CE_RING_SRC);
        if (hw_halt(n, CE_RING_DEST) != CE_SUCCESS) {
            CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_ctxt_restore:DEST ring pause failed, CEid:%d,", n);
            return CE_ERR_STATE;
        }
        ring_regs_restore(n, CE_RING_DEST);
        ring_regs_restore(n, CE_RING_STATUS);
        for (uint32_t t = 0; t < 3; t++)
            ce_ring_event_int_restore(n, t, g_saved_evt[t]);
        ce_dev_ctx *d = g_tbl[n];
        for (uint32_t t = 0; d != nullptr && t < 3; t++)
            if (d->ring[t] != nullptr)
                d->ring[t]->state = CE_RS_RUNNING;
        (void)hw_resume(n, CE_RING_SRC);
        (void)hw_resume(n, CE_RING_DEST);
    }
    g_saved_evt[0] = g_saved_evt[1] = g_saved_evt[2] = 0;
    g_ctxt_state = CE_CTXT_LIVE;
    return CE_SUCCESS;
}

/* ---- register dump ------------------------------------------------------------------- */

namespace {

enum { B_SRC, B_DST, B_COM };
struct dump_row {
    uint8_t word;
    uint8_t block;
    uint16_t off;
    uint32_t mask;
};
const dump_row k_dump[] = {
    {2, B_SRC, 0x400, 0xFFFF},   {3, B_SRC, 0x404, 0xFFFF},   {4, B_SRC, 0x05C, 0x1F},
    {5, B_SRC, 0x058, 0x1F},     {7, B_SRC, 0x030, ~0u},      {8, B_SRC, 0x034, 0xFFFF},
    {9, B_SRC, 0x038, ~0u},      {10, B_SRC, 0x040, 7},       {11, B_SRC, 0x010, 0x3FFFFF},
    {12, B_SRC, 0x008, 0xFF},    {15, B_DST, 0x400, 0xFFFF},  {16, B_DST, 0x404, 0xFFFF},
    {17, B_DST, 0x0B4, 0x3F},    {18, B_DST, 0x0B0, 0x1FFFF}, {19, B_DST, 0x0B8, 0xF},
    {20, B_DST, 0x030, ~0u},     {21, B_DST, 0x034, 0xFFFF},  {22, B_DST, 0x038, ~0u},
    {23, B_DST, 0x040, 7},       {24, B_DST, 0x010, 0x3FFFFF}, {25, B_DST, 0x008, 0xFF},
    {28, B_DST, 0x408, 0xFFFF},  {29, B_DST, 0x40C, 0xFFFF},  {31, B_DST, 0x0B0, 0x1FFFF},
    {33, B_DST, 0x07C, ~0u},     {35, B_DST, 0x080, ~0u},     {37, B_DST, 0x068, 0x3FFFFFF},
    {38, B_DST, 0x060, 0xFFFF},  {39, B_COM, 0x008, 0xFFF},   {40, B_COM, 0x014, 0x01010101},
    {41, B_COM, 0x018, 0x3F3F3F}, {42, B_COM, 0x010, 0x80000FFF}, {43, B_COM, 0x054, 0xFFFFFF},
    {44, B_COM, 0x058, 0x1FFFFFF}, {45, B_COM, 0x05C, 0xFFF}, {49, B_COM, 0x078, ~0u},
    {50, B_COM, 0x07C, ~0u},     {51, B_COM, 0x080, ~0u},     {52, B_COM, 0x084, ~0u},
};

}  // namespace

void ce_int::coredump_fill(uint32_t id, uint32_t *w)
{
    std::memset(w, 0, CE_COREDUMP_SIZE);
    for (const dump_row &row : k_dump) {
        uint32_t base = row.block == B_SRC ? CE_SRC_BLK(id) : row.block == B_DST ? CE_DST_BLK(id) : CE_COMMON_BASE;
        w[row.word] = rd(base + row.off) & row.mask;
    }
}

int ce_coredump(uint32_t id, void *buf, uint32_t size)
{
    if (buf == nullptr || id >= CE_MAX_ENGINES) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_coredump:Invalid params, CEid:%d, buf:0x%x", id, buf);
        return CE_ERR_INVAL;
    }
    if (size < CE_COREDUMP_SIZE) {
        CE_LOG(CE_LOG_MODULE,
               CE_LOG_ERR,
               "ce_coredump:CE core dump buffer size not correct,CEid:%d,bufsize:%d,size:%d",
               id,
               size,
               CE_COREDUMP_SIZE);
        return CE_ERR_INVAL;
    }
    g_dump_bufs[id] = (uint32_t *)buf;
    uint32_t words[CE_COREDUMP_WORDS];
    coredump_fill(id, words);
    std::memcpy(buf, words, CE_COREDUMP_SIZE);
    CE_LOG(CE_LOG_MODULE, CE_LOG_INFO, "ce_coredump:Successfully dumped, CEid:%d, buf:0x%x", id, buf);
    return CE_SUCCESS;
}

uint32_t ce_coredump_size(void) { return CE_COREDUMP_SIZE; }

/* ---- entry counts ------------------------------------------------------------------- */

namespace {

int entries(ce_handle d, uint32_t *out, uint32_t type, bool want_free)
{
    if (d == nullptr || out == nullptr || type > CE_RING_STATUS)
        return CE_ERR_INVAL;
    ce_ring_ctx *r = d->ring[type];
    if (r == nullptr)
        return CE_ERR_NOT_INIT;
    ring_lock(r);
    /* The shadow word is the hardware's: an index past the ring is masked. */
    uint32_t h = (*r->shadow * 4u / r->entry_size) & (r->nentries - 1);
    *out = want_free ? (h - r->write_idx - 1) & (r->nentries - 1) : (r->write_idx - h) & (r->nentries - 1);
    ring_unlock(r);
    return CE_SUCCESS;
}

}  // namespace

int ce_get_free_entries(ce_handle d, uint32_t *out, uint32_t type) { return entries(d, out, type, true); }
int ce_get_used_entries(ce_handle d, uint32_t *out, uint32_t type) { return entries(d, out, type, false); }

/* ---- register operations -------------------------------------------------------------- */

int ce_ring_int_set(ce_handle d, uint32_t idx, const ce_int_cfg *set)
{
    if (d == nullptr || set == nullptr || idx < 1 || idx > 3)
        return CE_ERR_INVAL;
    thresholds_write(d->id, idx, set);
    ring_int_enable(d->id, idx, set->enable != 0);
    if (set->enable)
        d->int_mask |= 1u << idx;
    else
        d->int_mask &= ~(1u << idx);
    return CE_SUCCESS;
}

int ce_ring_halt(uint32_t id, uint32_t type)
{
    if (id >= CE_MAX_ENGINES || type > CE_RING_DEST)
        return CE_ERR_STATE;
    return hw_halt(id, type) == CE_SUCCESS ? CE_SUCCESS : CE_ERR_STATE;
}

uint32_t ce_ring_event_int_save(uint32_t id, uint32_t type, uint16_t *mask)
{
    if (id > CE_MAX_ENGINES || type > CE_RING_STATUS || mask == nullptr)
        return 0;
    uint32_t reg = evt_reg(id, type);
    if (!(rd(reg) & CE_EVT_INT_EN))
        return 0;
    wrm(reg, CE_EVT_INT_EN, 0);
    *mask = (uint16_t)(*mask | (1u << id));
    return id;
}

int ce_ring_event_int_get(uint32_t id, uint32_t type)
{
    if (id > CE_MAX_ENGINES || type > CE_RING_STATUS)
        return CE_ERR_INVAL;
    return (rd(evt_reg(id, type)) & CE_EVT_INT_EN) ? 1 : 0;
}

int ce_ring_event_int_set(uint32_t id, uint32_t type, uint32_t value)
{
    if (id > CE_MAX_ENGINES || type > CE_RING_STATUS || value > 1)
        return CE_ERR_INVAL;
    uint32_t reg = evt_reg(id, type);
    wr(reg, (rd(reg) & 0xFFu) | (value ? CE_EVT_INT_EN : 0));
    return CE_SUCCESS;
}

void ce_ring_event_int_restore(uint32_t id, uint32_t type, uint16_t mask)
{
    if (id > CE_MAX_ENGINES || type > CE_RING_STATUS)
        return;
    if (mask & (1u << id))
        wrm(evt_reg(id, type), CE_EVT_INT_EN, CE_EVT_INT_EN);
}

void ce_ring_event_int_config(uint32_t id, uint32_t v32, uint8_t b, uint32_t w, uint32_t type)
{
    if (id >= CE_MAX_ENGINES || type > CE_RING_STATUS)
        return;
    uint32_t base = type == CE_RING_SRC ? CE_SRC_BLK(id) : CE_DST_BLK(id);
    uint32_t r48 = type == CE_RING_STATUS ? CE_S_EVT_CFG : CE_R_EVT_CFG;
    uint32_t r4c = type == CE_RING_STATUS ? CE_S_EVT_INT : CE_R_EVT_INT;
    uint32_t r50 = type == CE_RING_STATUS ? CE_S_EVT_CFG2 : CE_R_EVT_CFG2;
    wr(base + r48, v32);
    wrm(base + r4c, 0xFFu, b);
    wr(base + r50, w);
    wrm(base + r4c, CE_EVT_INT_EN, CE_EVT_INT_EN);
}

void ce_hw_int_gate(uint32_t value)
{
    if (value > 1)
        return;
    uint32_t v = value ? 0u : 0xFFFFFFFFu;
    wr(CE_COMMON(CE_C_GATE0), v);
    wr(CE_COMMON(CE_C_GATE1), v);
}

void ce_hw_ring_mask_bit(uint32_t id, uint32_t type, uint32_t value)
{
    if (id >= CE_MAX_ENGINES || type > CE_RING_STATUS || value > 1)
        return;
    uint32_t reg = type == CE_RING_STATUS ? CE_COMMON(CE_C_MASK_ST) : CE_COMMON(CE_C_MASK_SD);
    uint32_t bit = type == CE_RING_DEST ? 1u << (id + 12) : 1u << id;
    wrm(reg, bit, value ? bit : 0);
}

void ce_hw_common_defaults(void)
{
    wr(CE_COMMON(CE_C_01C), 0);
    wr(CE_COMMON(CE_C_020), 0);
    wr(CE_COMMON(CE_C_034), 0);
    wr(CE_COMMON(CE_C_038), 0);
    wr(CE_COMMON(CE_C_RESET), 0x240000u);
    wr(CE_COMMON(CE_C_028), 0xFFF00000u);
}

void ce_hw_common_int_enable(uint32_t value)
{
    kora_mutex_lock(&g_int_lock);
    wrm(CE_COMMON(CE_C_INT_EN), CE_C_INT_EN_COMMON, (value & 1u) ? CE_C_INT_EN_COMMON : 0);
    kora_mutex_unlock(&g_int_lock);
}

void ce_hw_ring_gate(uint32_t value) { wrm(CE_COMMON(CE_C_RING_GATE), 0xFFFu, value ? 0xFFFu : 0); }
uint32_t ce_hw_ring_gate_get(void) { return rd(CE_COMMON(CE_C_RING_GATE)) & 0xFFFu; }

uint32_t ce_hw_int_status(uint32_t id, uint32_t idx)
{
    if (id < CE_MAX_ENGINES && idx == 1)
        return (rd(CE_SRC_BLK(id) + CE_R_STAT38) >> 15) & 1u;
    if (id < CE_MAX_ENGINES && idx == 2)
        return (rd(CE_DST_BLK(id) + CE_R_STAT38) >> 15) & 1u;
    if (id < CE_MAX_ENGINES && idx == 3)
        return (rd(CE_DST_BLK(id) + CE_DST_DEST_080) >> 15) & 1u;
    return (rd(CE_COMMON(CE_C_INT_EN)) >> 24) & 1u;
}

void ce_hw_dest_max_len(uint32_t id, uint32_t len)
{
    if (id < CE_MAX_ENGINES)
        wrm(CE_DST_BLK(id) + CE_DST_MAXLEN, 0xFFFFu, len);
}

namespace {
uint32_t ring_pos_reg(uint32_t id, uint32_t type)
{
    return type == CE_RING_STATUS ? rd(CE_DST_BLK(id) + CE_S_POS) : rd(blk(id, type) + CE_R_POS);
}
}  // namespace

uint32_t ce_hw_ring_pos_hi(uint32_t id, uint32_t type)
{
    if (id >= CE_MAX_ENGINES || type > CE_RING_STATUS)
        return 0;
    return (ring_pos_reg(id, type) >> 16) / (type == CE_RING_DEST ? 2u : 4u);
}

uint32_t ce_hw_ring_pos_lo(uint32_t id, uint32_t type)
{
    if (id >= CE_MAX_ENGINES || type > CE_RING_STATUS)
        return 0;
    return (ring_pos_reg(id, type) & 0xFFFFu) / (type == CE_RING_DEST ? 2u : 4u);
}

void ce_hw_ring_enable(uint32_t id, uint32_t type)
{
    if (id >= CE_MAX_ENGINES || type > CE_RING_STATUS)
        return;
    uint32_t reg = type == CE_RING_STATUS ? CE_DST_BLK(id) + CE_S_CTRL : blk(id, type) + CE_R_CTRL;
    wrm(reg, CE_CTRL_ENABLE, CE_CTRL_ENABLE);
}

uint32_t ce_hw_const_64(void) { return 64; }

void ce_hw_common_reset(void)
{
    wrm(CE_COMMON(CE_C_RESET), 1u, 1u);
    wrm(CE_COMMON(CE_C_RESET), 1u, 0u);
}

/* ---- inspection ---------------------------------------------------------------------- */

ce_handle ce_dev_get(uint32_t id) { return id < CE_MAX_ENGINES ? g_tbl[id] : nullptr; }
uint32_t ce_dev_count(void) { return g_count; }
const uint32_t *ce_drv_dump_get(void) { return g_drv_dump; }
const uint32_t *ce_tbus_words_get(void) { return g_tbus_w; }
