/*
 * Copy-engine data path: send and receive-buffer posting, the reaping of
 * completed entries into ce_result records for the ring's callback, the
 * error check when nothing completed, and the interrupt service (ce_isr)
 * with its deferred half (ce_dsr).
 *
 * Callers: HIF on the pipe's owner thread (send, post, ce_dsr), the
 * interrupt controller's service thread (ce_isr).  The locking rule is the
 * driver's (ce_drv.cpp): a ring's lock around send, post and reap, dropped
 * while callbacks run; the common enable registers under the
 * interrupt-register lock.
 *
 * Must never fail: ring positions and status entries come from the engine
 * and the host; a position outside the ring is masked and counted, and
 * reaping never takes more entries than lay between the indexes when it
 * started.
 */
#include <cstring>

#include "hostif/ce/ce_api.h"
#include "hostif/ce/ce_drv_internal.h"
#include "hostif/ce/ce_hw.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/log/wlan_log.h"

#define CE_LOG_MODULE 47u
#define CE_LOG_ERR 1u
#define CE_LOG_INFO 3u

using namespace ce_int;

namespace {

inline uint32_t rd(uint32_t a) { return hwio_read(a); }
inline void wr(uint32_t a, uint32_t v) { hwio_write(a, v); }
inline void barrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

}  // namespace

/* ---- send and post ------------------------------------------------------------------ */

namespace {

/* A hardware position in entries.  A value outside the ring never matches
 * a local index, so reaping up to it would run for ever: it is masked and
 * counted. */
uint32_t hw_pos(ce_ring_ctx *r, uint32_t raw_words)
{
    uint32_t shift = r->type == CE_RING_DEST ? 1u : 2u;
    uint32_t pos = (raw_words & 0xFFFFu) >> shift;
    if (pos >= r->nentries) {
        r->pos_errors++;
        CE_LOG(CE_LOG_MODULE,
               CE_LOG_ERR,
               "ce: ring position out of range, ceid:%d, ring:%d, pos:%d",
               r->dev->id,
               r->type,
               pos);
        pos &= r->nentries - 1;
    }
    return pos;
}

void watermarks(ce_ring_ctx *r, uint32_t rd_idx)
{
    uint32_t freen = ce_ring_free(rd_idx, r->write_idx, r->nentries);
    if (freen < r->desc_free_wm) {
        r->desc_free_wm = freen;
        CE_LOG(CE_LOG_MODULE, CE_LOG_INFO, "Available SRC desc entry ceid:%d, desc_free_wm:%d", r->dev->id, freen);
    }
    uint32_t used = r->nentries - 1 - freen;
    if (used > r->high_use)
        r->high_use = used;
}

}  // namespace

int ce_send(ce_handle d, const ce_iovec *req, uint32_t cookie)
{
    if (d == nullptr || req == nullptr || req->addr == 0) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_send:Invalid param, cectx:0x%x, iovec:0x%x", d, req);
        return CE_ERR_INVAL;
    }
    ce_ring_ctx *r = d->ring[CE_RING_SRC];
    if (r == nullptr) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_send:Ring not init, ceid:%d, ringctx:0x%x", d->id, r);
        return CE_ERR_NOT_INIT;
    }
    if ((uint64_t)r->gather_len + req->len > d->src_sz_max) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_send:Invalid config, ceid:%d, length:%d, Err:%d", d->id, req->len, 4);
        return CE_ERR_SIZE;
    }
    if (req->len == 0) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_send:Invalid config, ceid:%d, length:%d, Err:%d", d->id, req->len, 5);
        return CE_ERR_ZERO_LEN;
    }
    ring_lock(r);
    uint32_t rd_idx = (d->flags & CE_F_COPY) ? hw_pos(r, rd(CE_SRC_BLK(d->id) + CE_R_TP)) : r->read_idx;
    watermarks(r, rd_idx);
    if (ce_ring_free(rd_idx, r->write_idx, r->nentries) == 0) {
        CE_LOG(
            CE_LOG_MODULE, CE_LOG_ERR, "ce_send:Ring Full, ceid:%d, rsize:%d, HP:%d", d->id, r->nentries, r->write_idx);
        ring_unlock(r);
        return CE_ERR_RING_FULL;
    }
    uint8_t *desc = r->entries + r->write_idx * 16u;
    ce_src_desc_write(desc, req);
    cmnos_cache_clean_range(desc, 16);
    if (r->cookies != nullptr)
        r->cookies[r->write_idx] = cookie;
    if (req->len > r->max_len)
        r->max_len = req->len;
    barrier();
    r->write_idx = ce_ring_next(r->write_idx, r->nentries);
    if (req->flags & CE_SEND_GATHER) {
        r->gather_len += req->len;
    } else {
        wr(CE_SRC_BLK(d->id) + CE_R_HP, r->write_idx * 4u);
        barrier();
        r->gather_len = 0;
    }
    ring_unlock(r);
    return CE_SUCCESS;
}

int ce_receive(ce_handle d, const ce_iovec *req, uint32_t cookie)
{
    if (d == nullptr || req == nullptr || req->addr == 0) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_receive:Invalid param, cehandle:0x%x, iovec:0x%x", d, req);
        return CE_ERR_INVAL;
    }
    ce_ring_ctx *r = d->ring[CE_RING_DEST];
    if (r == nullptr) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_receive:Ring not init, ceid:%d, ringctx:0x%x", d->id, r);
        return CE_ERR_NOT_INIT;
    }
    ring_lock(r);
    watermarks(r, r->read_idx);
    if (ce_ring_free(r->read_idx, r->write_idx, r->nentries) == 0) {
        CE_LOG(CE_LOG_MODULE,
               CE_LOG_ERR,
               "ce_receive:Ring Full, ceid:%d,rsize:%d,HP:%d",
               d->id,
               r->nentries,
               r->write_idx);
        ring_unlock(r);
        return CE_ERR_RING_FULL;
    }
    uint8_t *desc = r->entries + r->write_idx * 8u;
    ce_dest_desc_write(desc, req);
    cmnos_cache_clean_range(desc, 8);
    r->cookies[r->write_idx] = cookie;
    barrier();
    r->write_idx = ce_ring_next(r->write_idx, r->nentries);
    wr(CE_DST_BLK(d->id) + CE_R_HP, r->write_idx * 2u);
    barrier();
    ring_unlock(r);
    return CE_SUCCESS;
}

int ce_register_callback(ce_handle d, const ce_callback *cb, uint32_t ring_type)
{
    if (d == nullptr || cb == nullptr || ring_type > CE_RING_STATUS)
        return CE_ERR_INVAL;
    ce_ring_ctx *r = d->ring[ring_type];
    if (r == nullptr)
        return CE_ERR_NOT_INIT;
    ring_lock(r);
    r->cb = cb->fn;
    r->cb_arg = cb->arg;
    ring_unlock(r);
    return CE_SUCCESS;
}

/* ---- reaping --------------------------------------------------------------------------- */

namespace {

/* Fills res from the entry at the read index and advances the read index
 * (with the DEST ring's, for a STATUS ring that reports DEST buffers). */
void take_entry(ce_ring_ctx *r, ce_result *res)
{
    ce_dev_ctx *d = r->dev;
    uint32_t i = r->read_idx;
    std::memset(res, 0, sizeof *res);
    if (r->type == CE_RING_SRC) {
        uint8_t *e = r->entries + i * 16u;
        cmnos_cache_inval_range(e, 16);
        uint32_t w1 = ce_entry_word(e, 1);
        res->bytes_xferd = w1 >> 16;
        res->meta = ce_entry_word(e, 2) & 0xFFFFu;
        res->addr_lo = ce_entry_word(e, 0);
        res->addr_hi = w1 & 0xFFu;
        res->cookie = r->cookies != nullptr ? r->cookies[i] : 0;
    } else if (r->type == CE_RING_DEST) {
        uint8_t *e = r->entries + i * 8u;
        cmnos_cache_inval_range(e, 8);
        res->addr_lo = ce_entry_word(e, 0);
        res->addr_hi = ce_entry_word(e, 1) & 0xFFu;
        res->cookie = r->cookies != nullptr ? r->cookies[i] : 0;
    } else {
        uint8_t *st = r->entries + i * 16u;
        ce_ring_ctx *dr = d->ring[CE_RING_DEST];
        cmnos_cache_inval_range(st, 16);
        ce_status_to_result(st, res);
        if (dr != nullptr) {
            uint8_t *e = dr->entries + i * 8u;
            cmnos_cache_inval_range(e, 8);
            res->addr_lo = ce_entry_word(e, 0);
            res->addr_hi = ce_entry_word(e, 1) & 0xFFu;
            if (d->flags & (CE_F_COPY | CE_F_RECV)) {
                res->cookie = dr->cookies != nullptr ? dr->cookies[i] : 0;
                dr->read_idx = ce_ring_next(dr->read_idx, dr->nentries);
            }
        }
    }
    res->status = 1;
    r->last_status = 1;
    r->read_idx = ce_ring_next(i, r->nentries);
    res->arg = (uint32_t)(uintptr_t)r->cb_arg;
    if (r->type != CE_RING_STATUS)
        return;
    wr(CE_DST_BLK(d->id) + CE_S_TP, r->read_idx * 16u / 4u);
    barrier();
    uint32_t freen = ce_ring_free(r->read_idx, r->write_idx, r->nentries);
    if (freen < r->desc_free_wm) {
        r->desc_free_wm = freen;
        CE_LOG(CE_LOG_MODULE, CE_LOG_INFO, "Available SRC desc entry ceid:%d, desc_free_wm:%d", d->id, freen);
    }
    if (res->bytes_xferd != 0) {
        uint32_t used = r->nentries - 1 - freen;
        if (used > r->high_use)
            r->high_use = used;
        if (res->bytes_xferd > r->max_len)
            r->max_len = res->bytes_xferd;
    }
}

void tbus_dump(void)
{
    for (uint32_t s = 0; s < CE_TBUS_SELECTS; s++) {
        wr(CE_COMMON(CE_C_TBUS_SEL), s);
        g_tbus_w[s] = rd(CE_COMMON(CE_C_TBUS_WORD));
        g_tbus_b[s] = (uint8_t)rd(CE_COMMON(CE_C_TBUS_BYTE));
    }
}

}  // namespace

int CE_GET_RESULT(ce_ring_ctx *r, ce_result *out)
{
    if (r == nullptr)
        return CE_ERR_INVAL;
    ce_dev_ctx *d = r->dev;
    ring_lock(r);
    uint32_t pos;
    if (r->type == CE_RING_STATUS) {
        pos = hw_pos(r, rd(CE_DST_BLK(d->id) + CE_S_HP));
        r->write_idx = pos;
    } else {
        pos = hw_pos(r, rd(blk(d->id, r->type) + CE_R_TP));
    }
    r->last_status = 0;
    bool reaped = false;
    if (out != nullptr)
        out->status = 0;
    ce_result batch[CE_RESULT_BATCH];
    uint32_t cnt = 0, prev = 0;
    /* At most the entries between the two indexes now: a callback that
     * reaps the same ring meanwhile cannot make this loop wrap. */
    uint32_t todo = (pos - r->read_idx) & (r->nentries - 1);
    while (todo-- > 0 && r->read_idx != pos) {
        ce_result res;
        take_entry(r, &res);
        reaped = true;
        if (out != nullptr) {
            *out = res;
            ring_unlock(r);
            return CE_SUCCESS;
        }
        batch[cnt++] = res;
        bool close = cnt == CE_RESULT_BATCH || r->read_idx == pos || todo == 0 ||
                     (d->sig != nullptr && prev + cnt >= d->result_budget);
        if (!close)
            continue;
        ce_cb_fn cb = r->cb;
        ring_unlock(r);
        for (uint32_t j = 0; j < cnt; j++)
            if (cb != nullptr)
                cb(batch[j]);
        ring_lock(r);
        prev = cnt;
        cnt = 0;
    }
    if (reaped) {
        ring_unlock(r);
        return CE_SUCCESS;
    }
    int st = ce_misc_error(r, r->type);
    if (st != CE_SUCCESS) {
        tbus_dump();
        if (g_drv_dump != nullptr)
            coredump_fill(d->id, g_drv_dump);
        if (out != nullptr)
            out->status = r->last_status;
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "CE_GET_RESULT:GXI error ceid:%d", d->id);
    }
    ring_unlock(r);
    return st;
}

int ce_poll(ce_handle d, ce_result *out, uint32_t ring_type)
{
    if (d == nullptr || ring_type > CE_RING_STATUS)
        return CE_ERR_INVAL;
    if (d->ring[ring_type] == nullptr)
        return CE_ERR_NOT_INIT;
    return CE_GET_RESULT(d->ring[ring_type], out);
}

int ce_misc_error(ce_ring_ctx *r, uint32_t type)
{
    if (r == nullptr || type > CE_RING_STATUS) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_misc_error:Invaild param, ringtype:%d, handle:0x%x", type, r);
        return CE_ERR_INVAL;
    }
    ce_dev_ctx *d = r->dev;
    uint32_t id = d->id;
    r->miscval = type == CE_RING_SRC ? rd(CE_SRC_BLK(id) + CE_SRC_MISC) & 0x1Fu : rd(CE_DST_BLK(id) + CE_DST_MISC) & 0x3Fu;
    d->gxierr = rd(CE_COMMON(CE_C_GXIERR)) & CE_GXIERR_MASK;
    d->gxival = rd(CE_COMMON(CE_C_GXIVAL)) & CE_GXIVAL_MASK;
    if ((d->gxival & 1u) && (rd(CE_COMMON(CE_C_WDOG)) & CE_WDOG_BITS) == 0) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_misc_error:CE GXI Wdog Error gxival:%d, gxierr:%d", d->gxival, d->gxierr);
        r->last_status = CE_ST_GXI_WDOG;
        return CE_ERR_HW;
    }
    if (d->gxierr != 0 || d->gxival > 1) {
        CE_LOG(CE_LOG_MODULE,
               CE_LOG_ERR,
               "ce_misc_error:CE GXI Error ringtype:%d, gxival:%d, gxierr:%d",
               type,
               d->gxival,
               d->gxierr);
        r->last_status = CE_ST_GXI;
        return CE_ERR_HW;
    }
    static const uint32_t k_src[4][2] = {{0, 0x20}, {2, 0x100}, {3, 0x200}, {4, 0x40}};
    static const uint32_t k_dst[4][2] = {{0, 0x20}, {4, 0x400}, {3, 0x80}, {5, 0x40}};
    const uint32_t(*tbl)[2] = type == CE_RING_SRC ? k_src : k_dst;
    bool iface_busy = true;
    for (uint32_t k = 0; k < 4; k++)
        if ((rd(CE_COMMON(CE_C_IDLE0 + 4 * k)) & 0x81u) == 0)
            iface_busy = false;
    /* The last column counts only when the engine interface reports its
     * state check failed. */
    for (uint32_t k = 0; k < 4; k++) {
        if (k == 3 && !iface_busy)
            break;
        if (r->miscval & (1u << tbl[k][0])) {
            r->last_status = tbl[k][1];
            CE_LOG(CE_LOG_MODULE,
                   CE_LOG_ERR,
                   "ce_misc_error: Ring MISC err, ceid:%d,ringtype:%d, miscval:%d",
                   id,
                   type,
                   r->miscval);
            return CE_ERR_HW;
        }
    }
    return CE_SUCCESS;
}

/* ---- interrupt service ------------------------------------------------------------------ */

void ce_isr(void *h)
{
    ce_dev_ctx *d = (ce_dev_ctx *)h;
    if (d == nullptr) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "CE ISR, Null context handle handle:0x%x", h);
        return;
    }
    if (d->sig != nullptr) {
        for (uint32_t t = 0; t < 3; t++) {
            ce_ring_ctx *r = d->ring[t];
            if (r != nullptr && r->int_idx != 5)
                ring_int_enable(d->id, r->int_idx, false);
        }
        if (d->sig_kind == 0)
            kora_signal_set((kora_signal_t *)d->sig, (uint32_t)d->sig_mask);
        else
            kora_signal64_set((kora_signal64_t *)d->sig, d->sig_mask);
        d->isr_count++;
        return;
    }
    ce_ring_ctx *s = d->ring[CE_RING_SRC], *ds = d->ring[CE_RING_DEST], *st = d->ring[CE_RING_STATUS];
    if (s != nullptr && s->cb != nullptr && s->int_idx != 5 && !(d->flags & CE_F_COPY) && s->write_idx != s->read_idx)
        (void)CE_GET_RESULT(s, nullptr);
    if (st != nullptr && st->cb != nullptr && st->int_idx != 5) {
        bool more;
        if (d->flags & CE_F_COPY)
            more = s != nullptr && s->write_idx != st->read_idx;
        else
            more = ((*st->shadow >> 2) & (st->nentries - 1)) != st->read_idx;
        if (more)
            (void)CE_GET_RESULT(st, nullptr);
    }
    if (ds != nullptr && ds->cb != nullptr && ds->int_idx != 5 && !(d->flags & (CE_F_COPY | CE_F_RECV)) &&
        st != nullptr && st->read_idx != ds->read_idx)
        (void)CE_GET_RESULT(ds, nullptr);
    d->isr_count++;
}

void ce_dsr(void *h)
{
    ce_dev_ctx *d = (ce_dev_ctx *)h;
    if (d == nullptr) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "CE DSR, Null context handle handle:0x%x", h);
        return;
    }
    static const uint32_t k_order[3] = {CE_RING_SRC, CE_RING_STATUS, CE_RING_DEST};
    for (uint32_t k = 0; k < 3; k++) {
        uint32_t t = k_order[k];
        ce_ring_ctx *r = d->ring[t];
        if (r == nullptr)
            continue;
        if (r->int_idx != 5) {
            if (d->flags & CE_F_MSI)
                g_pcie_ops->ring_enable(d, t, 1);
            else
                ring_int_enable(d->id, r->int_idx, true);
        }
        if (r->cb == nullptr)
            continue;
        if (t == CE_RING_SRC && (d->flags & CE_F_COPY))
            continue;
        if (t == CE_RING_DEST && (d->flags & (CE_F_COPY | CE_F_RECV)))
            continue;
        (void)CE_GET_RESULT(r, nullptr);
    }
    d->dsr_count++;
}
