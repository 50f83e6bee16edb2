/*
 * The WMI service of the PCIe-radio image (see wmi_pcie.h): event pools
 * and quotas, the event send path and its history, the completion, the
 * command receive path and the dispatcher's points of this image.
 */
#include "pcie_radio/platform/wmi/wmi_pcie.h"

#include <cstring>

#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/platform_ctx.h"

wmi_pcie_ctx wmi_ctx;
wmi_evt_hist wmi_evt_history[WMI_PCIE_HIST];
uint32_t wmi_evt_history_idx;

namespace {

constexpr uint32_t k_small = 0, k_medium = 1, k_c0 = 2, k_c1 = 3, k_c7 = 4, k_general = 5;
/* Descriptors per pool and their data-area bytes (0: the caller's). */
constexpr uint32_t k_pool_n[WMI_PCIE_POOLS] = {16, 8, 4, 4, 4, 8};
constexpr uint32_t k_area[WMI_PCIE_POOLS] = {WMI_PCIE_SMALL, WMI_PCIE_MEDIUM, 0, 0, 0, WMI_PCIE_GENERAL};
/* {limit} of classes 0-7; classes 5 and 6 are the small and medium pools. */
constexpr uint32_t k_limit[WMI_PCIE_CLASSES] = {4, 4, 4, 4, 4, 16, 8, 4};
constexpr uint32_t k_general_bufs = 8;

/* The pools' data areas come from arena 3, which the HIF's bus-address
 * translation covers. */
uint8_t *area_of(uint32_t pool)
{
    if (k_area[pool] == 0)
        return nullptr;
    return (uint8_t *)cmnos_allocram_base_with_alignment_recurse(3, WMI_PCIE_HEADROOM + k_area[pool], 8);
}

uint32_t get24(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16; }
uint32_t get32(const uint8_t *p) { return get24(p) | (uint32_t)p[3] << 24; }

bool own_data(uint32_t cls) { return cls != 0 && cls != 1 && cls != 7; }

wmi_evt_desc *take_free(uint32_t pool)
{
    for (uint32_t i = 0; i < wmi_ctx.pool_n[pool]; i++) {
        wmi_evt_desc *d = &wmi_ctx.pool[pool][i];
        if (!(d->flags & 1u))
            return d;
    }
    return nullptr;
}

wmi_evt_desc *finish(wmi_evt_desc *d, uint32_t cls, uint32_t len, bool clear)
{
    d->thread = (uint8_t)cmnos_thread_get_current_id();
    d->cls = cls;
    d->flags = (uint16_t)((d->flags | 1u) & ~2u);
    d->len = 0;
    d->release = nullptr;
    d->release_arg = nullptr;
    d->data = d->area != nullptr ? d->area + WMI_PCIE_HEADROOM : nullptr;
    if (clear && d->data != nullptr)
        memset(d->data, 0, len);
    return d;
}

/* Quota step of a class-pool request; false: none. */
bool quota_take(uint32_t cls, uint32_t len)
{
    uint32_t *q = wmi_ctx.quota[cls < WMI_PCIE_CLASSES ? cls : 4];
    const uint32_t limit = q[0], used = q[1];
    const bool general = cls == 2 || cls == 3 || cls == 4 || cls > 7;
    if (cls == 7 && used >= limit)
        return false;
    if (cls == 0 && used + 1 >= limit && !(len == WMI_PCIE_CLASS0_MARK && used < limit))
        return false;
    if (cls == 1 && used + 1 >= limit)
        return false;
    if (general && wmi_ctx.general_free == 0)
        return false;
    if (cls == 2 && used >= limit)
        return false;
    q[1]++;
    if (general)
        wmi_ctx.general_free--;
    return true;
}

void hist_write(wmi_evt_desc *ev, uint32_t id, uint32_t len)
{
    uint32_t i = wmi_evt_history_idx;
    wmi_evt_history_idx = i + 1 >= WMI_PCIE_HIST ? 0 : i + 1;
    wmi_evt_hist &h = wmi_evt_history[i];
    memset(&h, 0, sizeof h);
    h.id = id;
    h.thread = ev->thread;
    h.send_time = kora_timer_get_ticks();
    if (ev->data != nullptr)
        memcpy(h.data, ev->data, len < 16 ? len : 16);
    h.len = (uint16_t)len;
    ev->hist = (uint16_t)i;
}

void drop_release(wmi_evt_desc *ev)
{
    if (!own_data(ev->cls) && ev->release != nullptr)
        ev->release(ev->release_arg);
    wmi_event_free(ev);
}

/* A command is handled on RT0: from another thread it goes there as
 * message 57 (handled here when RT0 is not running or its queue is full). */
void svc_recv(void *, uint32_t ep, hif_buf *buf)
{
    cmnos_thread_blk *rt = cmnos_thread_get_by_id(1);
    if (cmnos_thread_get_current_id() != 1 && rt != nullptr &&
        cmnos_thread_msg_send(rt, WMI_PCIE_MSG_CMD_RX, (uint64_t)(uintptr_t)buf, ep, 0))
        return;
    wmi_cmd_rx_in_thread(ep, buf);
}

void svc_send_done(void *, uint32_t, hif_buf *run) { wmi_evt_complete_rt((wmi_evt_desc *)run); }

void svc_connected(void *, uint32_t ep) { wmi_ctx.evt_ep = ep; }

/* The start the WMI service was laid out for: a buffer handed back by
 * message carries it, so one that arrives after HTC was made anew (mode 4,
 * then 0) is not given to the new pipes. */
uint32_t g_wmi_start;

void buf_back(uint32_t ep, hif_buf *buf)
{
    cmnos_thread_blk *hif = cmnos_thread_get_by_id(0);
    if (cmnos_thread_get_current_id() != 0 && hif != nullptr &&
        cmnos_thread_msg_send(hif, WMI_PCIE_MSG_BUF_RETURN, (uint64_t)(uintptr_t)buf, ep, g_wmi_start))
        return;
    htc_pipe_recv_return(wmi_ctx.htc, ep, buf);
}

/* Event TLV definitions: {event id, tag, fixed length (0: any), later
 * TLVs}: with `mixed` 0 every TLV has the tag and length; with 1 the first
 * one does and the ones behind it are only checked for their bounds. */
struct evt_def {
    uint32_t id;
    uint16_t tag;
    uint16_t len;
    uint8_t mixed;
};
constexpr evt_def k_evt_defs[] = {
    {WMI_PCIE_EVT_TRACE_MEM, WMI_PCIE_TAG_TRACE_MEM, 8, 0},
    {WMI_PCIE_EVT_DBGLOG, CMNOS_DBGLOG_TLV_TAG, 0, 0},
    {WMI_PCIE_EVT_NO_HIST, 0x1u, 0, 0},
    {WMI_PCIE_EVT_SVC_READY, 0x20u, 128, 1},
    {WMI_PCIE_EVT_READY, 0x23u, 76, 1},
    {WMI_PCIE_EVT_SVC_AVAILABLE, 0x22Fu, 20, 1},
    {WMI_PCIE_EVT_SVC_READY_EXT, 0x1ACu, 76, 1},
    {WMI_PCIE_EVT_SVC_READY_EXT2, 0x334u, 76, 1},
};

void dbglog_evt_done(void *w) { cmnos_dbglog_buf_done(w); }

/* The binary log's sender: a class-0 event carrying the log buffer. */
bool dbglog_send(uint8_t *data, uint32_t len, uint32_t *w)
{
    if (platform_get_fw_mode() == 5 || wmi_ctx.htc == nullptr || wmi_ctx.evt_ep == 0)
        return false;
    wmi_evt_desc *d = _WMI_AllocEvent_Ext(0, len);
    if (d == nullptr)
        return false;
    wmi_evt_set_ext(d, data, dbglog_evt_done, w);
    wmi_event_send(d, WMI_PCIE_EVT_DBGLOG, len);
    return true;
}

}  // namespace

void wmi_pcie_init(htc_pipe_inst *htc)
{
    memset(&wmi_ctx, 0, sizeof wmi_ctx);
    g_wmi_start++;
    memset(wmi_evt_history, 0, sizeof wmi_evt_history);
    wmi_evt_history_idx = 0;
    for (uint32_t p = 0; p < WMI_PCIE_POOLS; p++) {
        wmi_ctx.pool_n[p] = k_pool_n[p];
        for (uint32_t i = 0; i < k_pool_n[p]; i++) {
            wmi_evt_desc &d = wmi_ctx.pool[p][i];
            d.pool = (uint8_t)p;
            d.area = area_of(p);
            if (d.area != nullptr)
                htc_buf_init(&d.nb, d.area, (uint16_t)(WMI_PCIE_HEADROOM + k_area[p]), WMI_PCIE_HEADROOM);
        }
    }
    for (uint32_t c = 0; c < WMI_PCIE_CLASSES; c++)
        wmi_ctx.quota[c][0] = k_limit[c];
    wmi_ctx.general_free = k_general_bufs;
    wmi_ctx.svc = {WMI_PCIE_SVC,
                   (uint16_t)(WMI_PCIE_HDR + WMI_PCIE_GENERAL),
                   svc_recv,
                   svc_send_done,
                   svc_connected,
                   nullptr,
                   nullptr};
    wmi_ctx.htc = htc;
    htc_pipe_svc_register(htc, &wmi_ctx.svc);
    /* Log buffers with the link HTC had before are free again. */
    cmnos_dbglog_link_reset();
    cmnos_dbglog_send_set(dbglog_send);
}

void wmi_register_dispatch_table(wmi_pcie_dispatch_tbl *tbl)
{
    if (tbl == nullptr)
        return;
    for (const wmi_pcie_dispatch_tbl *t = wmi_ctx.head; t != nullptr; t = t->next)
        if (t == tbl)
            return;
    tbl->first_id = 0xFFFFFFu;
    tbl->last_id = 0;
    for (uint32_t i = 0; i < tbl->count; i++) {
        tbl->first_id = tbl->entries[i].id < tbl->first_id ? tbl->entries[i].id : tbl->first_id;
        tbl->last_id = tbl->entries[i].id > tbl->last_id ? tbl->entries[i].id : tbl->last_id;
    }
    tbl->next = nullptr;
    if (wmi_ctx.tail != nullptr)
        wmi_ctx.tail->next = tbl;
    else
        wmi_ctx.head = tbl;
    wmi_ctx.tail = tbl;
}

wmi_evt_desc *_WMI_AllocEvent_Ext(uint32_t cls, uint32_t len)
{
    if (cmnos_thread_get_current_id() > 1)
        return nullptr;
    const bool pooled = own_data(cls);
    if (pooled && len <= WMI_PCIE_SMALL) {
        uint32_t *q = wmi_ctx.quota[5];
        if (q[1] < q[0]) {
            wmi_evt_desc *d = take_free(k_small);
            if (d != nullptr) {
                q[1]++;
                return finish(d, 5, len, true);
            }
        } else if (cls == 5) {
            return nullptr;
        }
    }
    if (pooled && len <= WMI_PCIE_MEDIUM) {
        uint32_t *q = wmi_ctx.quota[6];
        if (q[1] < q[0]) {
            wmi_evt_desc *d = take_free(k_medium);
            if (d != nullptr) {
                q[1]++;
                return finish(d, 6, len, true);
            }
        } else if (cls == 6) {
            return nullptr;
        }
    } else if (cls == 6) {
        return nullptr;
    }
    if (cls == 5 || cls == 6) {
        wmi_ctx.quota[cls][1]++;
    } else if (!quota_take(cls, len)) {
        return nullptr;
    }
    if (pooled && len > WMI_PCIE_GENERAL)
        return nullptr;
    const uint32_t pool = cls == 0 ? k_c0 : cls == 1 ? k_c1 : cls == 7 ? k_c7 : k_general;
    wmi_evt_desc *d = take_free(pool);
    if (d == nullptr)
        cmnos_assert_fail("wmi_svc", "_WMI_AllocEvent_Ext", 1780);
    const bool clear = cls == 2 || cls == 3 || cls == 4 || cls > 7;
    return finish(d, cls, len, clear);
}

void wmi_evt_set_ext(wmi_evt_desc *ev, uint8_t *data, wmi_evt_release_fn release, void *arg)
{
    if (ev == nullptr || own_data(ev->cls))
        return;
    ev->data = data;
    ev->release = release;
    ev->release_arg = arg;
}

void wmi_event_free(wmi_evt_desc *ev)
{
    if (ev == nullptr || ev->cls > 7 || cmnos_thread_get_current_id() > 1)
        return;
    if (wmi_ctx.quota[ev->cls][1] > 0)
        wmi_ctx.quota[ev->cls][1]--;
    if (ev->cls >= 2 && ev->cls <= 4)
        wmi_ctx.general_free++;
    ev->flags &= (uint16_t)~1u;
}

void wmi_event_release_desc(wmi_evt_desc *ev) { drop_release(ev); }

int wmi_tlv_check_event(const uint8_t *buf, uint32_t len, uint32_t id)
{
    const evt_def *def = nullptr;
    for (const evt_def &d : k_evt_defs)
        if (d.id == id)
            def = &d;
    if (def == nullptr)
        return -1;
    uint32_t at = 0;
    while (at < len) {
        if (len - at < 4)
            return -1;
        const uint32_t h = get32(buf + at);
        const uint32_t tag = h >> 16, tlen = h & 0xFFFF;
        at += 4;
        if (tlen > len - at)
            return -1;
        if ((at == 4 || def->mixed == 0) && (tag != def->tag || (def->len != 0 && tlen != def->len)))
            return -1;
        at += tlen;
    }
    return 0;
}

void wmi_event_send(wmi_evt_desc *ev, uint32_t id, uint32_t len)
{
    if (ev == nullptr || platform_get_fw_mode() == 5)
        return;
    if (wmi_tlv_check_event(ev->data, len, id & 0xFFFFFFu) != 0) {
        PCIE_LOG(3, 4, "WMI_SEND_EVENT_WRONG_TLV CmdId/EventId = 0x%x", id);
        drop_release(ev);
        return;
    }
    if (cmnos_thread_get_current_id() == 0) {
        wmi_evt_send_to_htc(ev, id, len);
        return;
    }
    if (wmi_ctx.pre_send != nullptr) {
        const uint32_t r = wmi_ctx.pre_send(wmi_ctx.pre_send_arg, id, ev, len);
        if (r == WMI_PCIE_HOOK_PENDING) {
            PCIE_LOG(3, 3, " pending EventId = 0x%x", id);
            return;
        }
        if (r != 0) {
            if (ev->cls == 0 && ev->release_arg != nullptr)
                ((uint8_t *)ev->release_arg)[33] |= 0x80;
            if ((ev->cls == 0 || ev->cls == 7) && ev->release != nullptr)
                ev->release(ev->release_arg);
            PCIE_LOG(3, 4, "WMI_EVENT_SEND drop EventId = 0x%x, action:0x%x", id, r);
            wmi_ctx.total_drops++;
            wmi_event_free(ev);
            return;
        }
    }
    cmnos_thread_blk *hif = cmnos_thread_get_by_id(0);
    if (hif == nullptr || !cmnos_thread_msg_send(hif, WMI_PCIE_MSG_EVT_SEND, (uint64_t)(uintptr_t)ev, id, len))
        drop_release(ev);
}

void wmi_evt_send_to_htc(wmi_evt_desc *ev, uint32_t id, uint32_t len)
{
    if (id != WMI_PCIE_EVT_NO_HIST && id != WMI_PCIE_EVT_DBGLOG)
        hist_write(ev, id, len);
    __atomic_fetch_add(&wmi_ctx.outstanding, 1u, __ATOMIC_RELAXED);
    uint8_t *h = ev->data - WMI_PCIE_HDR;
    h[0] = (uint8_t)id;
    h[1] = (uint8_t)(id >> 8);
    h[2] = (uint8_t)(id >> 16);
    h[3] = (uint8_t)((id >> 24) & 3u);
    ev->nb.data = h;
    ev->nb.len = (uint16_t)(len + WMI_PCIE_HDR);
    ev->nb.next = nullptr;
    if (!own_data(ev->cls)) {
        /* The caller's buffer: its room ends with the data. */
        ev->nb.buf_end = ev->data + len;
        ev->nb.w12 = (uint32_t)HTC_PIPE_HDR | (uint32_t)((len + WMI_PCIE_HEADROOM) & 0xFFF) << 20;
    } else {
        htc_buf_init(&ev->nb, ev->area, (uint16_t)(WMI_PCIE_HEADROOM + k_area[ev->pool]), HTC_PIPE_HDR);
        ev->nb.len = (uint16_t)(len + WMI_PCIE_HDR);
    }
    ev->nb.tag = ev->hist;
    /* The binary log's own events leave no record, at the send or at the
     * completion: a record of them would fill the next buffer, whose event
     * would leave one again, without end. */
    if (id != WMI_PCIE_EVT_DBGLOG)
        PCIE_LOG(3, 3, "WMI_EVT_SEND EvtId=0x%x ep=%d pEvt=%p len=%d", id, wmi_ctx.evt_ep, ev, len);
    else
        ev->flags |= 2u;
    if ((h[3] & 3u) == 1u || wmi_ctx.htc == nullptr || wmi_ctx.evt_ep == 0) {
        /* Not for HTC: no completion comes, so the event ends here and its
         * buffer and quota come back. */
        wmi_ctx.evt_unsent++;
        __atomic_fetch_sub(&wmi_ctx.outstanding, 1u, __ATOMIC_RELAXED);
        if (ev->hist < WMI_PCIE_HIST && id != WMI_PCIE_EVT_NO_HIST && id != WMI_PCIE_EVT_DBGLOG)
            wmi_evt_history[ev->hist].done_time = kora_timer_get_ticks();
        drop_release(ev);
        return;
    }
    _HTC_PipeSendMsg(wmi_ctx.htc, wmi_ctx.evt_ep, &ev->nb);
}

void wmi_evt_complete_rt(wmi_evt_desc *chain)
{
    while (chain != nullptr) {
        wmi_evt_desc *next = (wmi_evt_desc *)chain->nb.next;
        chain->nb.next = nullptr;
        __atomic_fetch_sub(&wmi_ctx.outstanding, 1u, __ATOMIC_RELAXED);
        if (chain->hist < WMI_PCIE_HIST)
            wmi_evt_history[chain->hist].done_time = kora_timer_get_ticks();
        if (!(chain->flags & 2u))
            PCIE_LOG(3, 1, "WMI_EVT RT compl pEvt=%p th_id=%d", chain, chain->thread);
        else if ((htc_buf_flags(&chain->nb) & HTC_PIPE_BF_UNSENT) && chain->release_arg != nullptr)
            /* A log buffer that never left: its records are counted dropped. */
            cmnos_dbglog_buf_lost(chain->release_arg);
        cmnos_thread_blk *t = chain->thread <= 9 ? cmnos_thread_get_by_id(chain->thread) : nullptr;
        if (chain->thread != 0 && t != nullptr &&
            cmnos_thread_msg_send(t, WMI_PCIE_MSG_EVT_RELEASE, (uint64_t)(uintptr_t)chain, 0, 0)) {
            chain = next;
            continue;
        }
        drop_release(chain);
        chain = next;
    }
}

void wmi_cmd_rx_in_thread(uint32_t ep, hif_buf *buf)
{
    if (buf == nullptr)
        return;
    if (buf->len < WMI_PCIE_HDR) {
        wmi_ctx.cmd_short++;
        buf_back(ep, buf);
        return;
    }
    const uint32_t id = get24(buf->data);
    const uint32_t len = buf->len - WMI_PCIE_HDR;
    PCIE_LOG(3, 1, "WMI_CMD_RX handle in BE cmd=%d length=%d endPt=%d, pHTCbuf=%x", id, len, ep, buf);
    (void)wmi_dispatch_cmd(id, buf->data + WMI_PCIE_HDR, len);
    buf_back(ep, buf);
}

void wmi_cmd_rx_msg_hdlr(void *, uint64_t buf, uint64_t ep, uint64_t)
{
    wmi_cmd_rx_in_thread((uint32_t)ep, (hif_buf *)(uintptr_t)buf);
}

uint32_t wmi_dispatch_cmd(uint32_t id, const uint8_t *data, uint32_t len)
{
    if (id == 0) {
        if (len < 4) {
            wmi_ctx.cmd_short++;
            return 1;
        }
        id = get32(data);
        data += 4;
        len -= 4;
    }
    PCIE_LOG(3, 3, "WMI_CMD_RX CmdId=0x%x Len=%d", id, len);
    wmi_cmd_hist *h = nullptr;
    if (id != WMI_PCIE_CMD_NO_HIST) {
        uint32_t i = wmi_ctx.cmd_hist_idx;
        wmi_ctx.cmd_hist_idx = i + 1 >= WMI_PCIE_HIST ? 0 : i + 1;
        h = &wmi_ctx.cmd_hist[i];
        memset(h, 0, sizeof *h);
        h->id = id;
        h->len = len;
        h->rx_time = kora_timer_get_ticks();
        if (len >= 4)
            h->params[0] = get32(data);
        if (len >= 8)
            h->params[1] = get32(data + 4);
    }
    auto done = [&](uint32_t handled) {
        if (h != nullptr) {
            h->done_time = kora_timer_get_ticks();
            PCIE_LOG(3,
                     0,
                     "WMI_CMD_RX CmdId = 0x%x comp_time = %dus pf_cnt = %d",
                     id,
                     (uint32_t)kora_ticks_to_us(h->done_time - h->rx_time),
                     0u);
        }
        return handled;
    };
    const uint32_t special[3] = {WMI_PCIE_CMD_7001, WMI_PCIE_CMD_7006, WMI_PCIE_CMD_F001};
    for (uint32_t s = 0; s < 3; s++) {
        if (id != special[s])
            continue;
        if (wmi_ctx.special[s] != nullptr)
            wmi_ctx.special[s](data, len);
        return done(1);
    }
    if (wmi_ctx.pre_dispatch != nullptr &&
        wmi_ctx.pre_dispatch(wmi_ctx.pre_dispatch_arg, id, data, len) != WMI_PCIE_HOOK_GO_ON)
        return done(1);
    if (id == WMI_PCIE_CMD_UTF) {
        if (len >= 4 && wmi_ctx.utf != nullptr)
            wmi_ctx.utf(nullptr, WMI_PCIE_CMD_UTF, data + 4, len - 4);
        return done(1);
    }
    for (wmi_pcie_dispatch_tbl *t = wmi_ctx.head; t != nullptr; t = t->next) {
        if (id < t->first_id || id > t->last_id)
            continue;
        const wmi_pcie_entry *e = nullptr;
        for (uint32_t i = 0; i < t->count; i++)
            if (t->entries[i].id == id)
                e = &t->entries[i];
        if (e == nullptr || e->handler == nullptr || e->min_len > len)
            continue;
        PCIE_LOG(3, 1, "WMI_CMD_RX process inline cmd=%d length=%d endPt=%d, pHTCbuf=%x", id, len, wmi_ctx.evt_ep, 0u);
        e->handler(nullptr, id, data, len);
        return done(1);
    }
    wmi_ctx.cmd_unknown++;
    return done(0);
}

uint32_t wmi_pcie_start(void) { return g_wmi_start; }

void wmi_cmd_buf_return(void *, uint64_t buf, uint64_t ep, uint64_t start)
{
    if (start != g_wmi_start) {
        wmi_ctx.stale_returns++;
        return;
    }
    hif_buf *b = (hif_buf *)(uintptr_t)buf;
    PCIE_LOG(3,
             0,
             "WMI_CMD_RX comp handle in hif free buf cmd=%d length=%d endPt=%d, pHTCbuf=%x",
             b->len >= 3 ? get24(b->data) : 0u,
             (uint32_t)b->len,
             (uint32_t)ep,
             b);
    htc_pipe_recv_return(wmi_ctx.htc, (uint32_t)ep, b);
}

void wmi_evt_send_msg_hdlr(void *, uint64_t ev, uint64_t id, uint64_t len)
{
    wmi_evt_send_to_htc((wmi_evt_desc *)(uintptr_t)ev, (uint32_t)id, (uint32_t)len);
}

void wmi_event_release(void *, uint64_t ev, uint64_t, uint64_t) { drop_release((wmi_evt_desc *)(uintptr_t)ev); }
