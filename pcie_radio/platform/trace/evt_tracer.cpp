/*
 * The event tracer (see evt_tracer.h): set-up, the writer, the copy to the
 * remote ring with the host-save marks, the consumer and the suspension.
 */
#include "pcie_radio/platform/trace/evt_tracer.h"

#include <cstring>

#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/service/zeph_platform.h"

evt_trace_state evt_trace;

namespace {

void put32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }

uint32_t stamp(uint32_t header, uint32_t seq, uint32_t suspend_count)
{
    return (header & ~0xC000E000u) | ((seq >> 9) & 3u) << 30 | (suspend_count & 7u) << 13;
}

/* Writes one entry stamped with the tick count now at the ring's next
 * sequence; the new sequence. */
uint32_t put_entry(uint32_t header, const void *payload, uint32_t length, uint64_t now)
{
    evt_trace_ring *r = evt_trace.local;
    const uint32_t seq = __atomic_add_fetch(&r->seq, 1u, __ATOMIC_RELAXED);
    const uint32_t idx = seq & (EVT_TRACE_LOCAL - 1);
    __atomic_store_n(&r->write_idx, idx, __ATOMIC_RELAXED);
    uint8_t *e = r->buf + idx * EVT_TRACE_ENTRY;
    put32(e, stamp(header, seq, evt_trace.ctrl->suspend_count));
    put32(e + 4, (uint32_t)now);
    if (payload != nullptr)
        memcpy(e + 8, payload, length < EVT_TRACE_PAYLOAD ? length : EVT_TRACE_PAYLOAD);
    return seq;
}

}  // namespace

void evt_trace_ring_init(evt_trace_ring *ring, uint32_t kind)
{
    memset(ring, 0, sizeof *ring);
    ring->entry_size = EVT_TRACE_ENTRY;
    if (kind > 1)
        return;
    ring->size = kind == 0 ? EVT_TRACE_LOCAL : EVT_TRACE_REMOTE;
    const uint32_t bytes = (ring->size + 1) * EVT_TRACE_ENTRY;
    ring->buf = (uint8_t *)cmnos_allocram_base_with_alignment_recurse(kind == 0 ? 1 : 0, bytes, 8);
    if (ring->buf != nullptr)
        memset(ring->buf, 0, bytes);
}

int evt_trace_init(uint64_t remote_phys_hint)
{
    evt_trace_ctrl *c = (evt_trace_ctrl *)cmnos_allocram_base_with_alignment_recurse(3, sizeof(evt_trace_ctrl), 8);
    evt_trace_ring *l = (evt_trace_ring *)cmnos_allocram_base_with_alignment_recurse(3, sizeof(evt_trace_ring), 4);
    evt_trace_ring *r = (evt_trace_ring *)cmnos_allocram_base_with_alignment_recurse(3, sizeof(evt_trace_ring), 4);
    if (c == nullptr || l == nullptr || r == nullptr)
        return -1;
    memset(c, 0, sizeof *c);
    evt_trace_ring_init(l, 0);
    evt_trace_ring_init(r, 1);
    if (l->buf == nullptr || r->buf == nullptr)
        return -1;
    c->running = 1;
    c->module_enable = 0xFFFFFFFFu;
    for (uint32_t m = 1; m < EVT_TRACE_MODULES; m++)
        c->module_level[m] = 0x1E;
    c->remote_phys = remote_phys_hint != 0 ? remote_phys_hint : convert_virt_to_phys((uint32_t)(uintptr_t)r->buf);
    kora_mutex_init(&evt_trace.lock);
    l->read_idx = 0;
    l->flags = EVT_TRACE_LF_NO_NOTIFY;
    evt_trace.local = l;
    evt_trace.remote = r;
    __atomic_store_n(&evt_trace.ctrl, c, __ATOMIC_RELEASE);
    return 0;
}

void evt_trace_reset(void) { __atomic_store_n(&evt_trace.ctrl, nullptr, __ATOMIC_RELEASE); }

void evt_trace_log(uint32_t header, uint32_t, uint32_t level, const void *payload, uint32_t length)
{
    evt_trace_ctrl *c = __atomic_load_n(&evt_trace.ctrl, __ATOMIC_ACQUIRE);
    const uint32_t m = header & 0xFF;
    if (c == nullptr || m >= EVT_TRACE_MODULES || level > 7 || !(c->module_level[m] & (1u << level)) ||
        !(c->module_enable & (1u << m)))
        return;
    const uint32_t seq = put_entry(header, payload, length, kora_timer_get_ticks());
    if (((seq + 1) & 127u) == 0)
        evt_trace_buf_flush_local_to_remote(seq);
    if (seq % 400u == 0) {
        uint64_t t = kora_timer_get_ticks();
        uint32_t words[2] = {(uint32_t)t, (uint32_t)(t >> 32)};
        /* One reading: word 1 and words 2-3 name the same instant. */
        (void)put_entry(EVT_TRACE_TIME_SYNC | (header & 0x30001F00u), words, sizeof words, t);
    }
    evt_trace_ring *l = evt_trace.local;
    const uint32_t idx = seq & (EVT_TRACE_LOCAL - 1);
    if (!(__atomic_load_n(&l->flags, __ATOMIC_RELAXED) & (EVT_TRACE_LF_SIGNALLED | EVT_TRACE_LF_NO_NOTIFY)) &&
        ((idx - l->read_idx) & (EVT_TRACE_LOCAL - 1)) > 60) {
        __atomic_fetch_or(&l->flags, EVT_TRACE_LF_SIGNALLED, __ATOMIC_RELAXED);
        cmnos_thread_blk *hif = cmnos_thread_get_by_id(0);
        if (hif != nullptr)
            cmnos_thread_signal_raise(hif, EVT_TRACE_SIG_CONSUME);
    }
}

void evt_trace_buf_flush_local_to_remote(uint32_t seq)
{
    evt_trace_ctrl *c = evt_trace.ctrl;
    if (c == nullptr || kora_mutex_try_lock(&evt_trace.lock) != 0)
        return;
    if (c->suspend_bits != 0) {
        kora_mutex_unlock(&evt_trace.lock);
        return;
    }
    evt_trace_ring *l = evt_trace.local, *r = evt_trace.remote;
    const uint32_t n = seq - c->last_flush_seq;
    uint32_t count = n < EVT_TRACE_LOCAL ? n : EVT_TRACE_LOCAL;
    uint32_t from = (n > EVT_TRACE_LOCAL - 1 ? seq - EVT_TRACE_LOCAL + 1 : c->last_flush_seq + 1);
    while (count > 0) {
        const uint32_t li = from & (EVT_TRACE_LOCAL - 1);
        const uint32_t ri = (r->seq + 1) & (EVT_TRACE_REMOTE - 1);
        uint32_t run = count;
        if (run > EVT_TRACE_LOCAL - li)
            run = EVT_TRACE_LOCAL - li;
        if (run > EVT_TRACE_REMOTE - ri)
            run = EVT_TRACE_REMOTE - ri;
        if ((ri + run) * EVT_TRACE_ENTRY > (EVT_TRACE_REMOTE + 1) * EVT_TRACE_ENTRY)
            cmnos_assert_fail("evt_tracer", "evt_trace_buf_flush_local_to_remote", 1005);
        memcpy(r->buf + ri * EVT_TRACE_ENTRY, l->buf + li * EVT_TRACE_ENTRY, run * EVT_TRACE_ENTRY);
        r->seq += run;
        r->write_idx = r->seq & (EVT_TRACE_REMOTE - 1);
        from += run;
        count -= run;
    }
    c->last_flush_seq = seq;
    if (c->save_mode == 1) {
        const uint32_t w = r->write_idx;
        if (w < EVT_TRACE_HALF) {
            if (r->seq >= EVT_TRACE_REMOTE && c->half_mark % EVT_TRACE_HALF == 0) {
                c->ready_half = 2;
                c->half_mark = 1;
                cmnos_thread_signal_raise32(EVT_TRACE_PLAT_SIG_SAVE);
            }
        } else if (c->half_mark < EVT_TRACE_HALF) {
            c->ready_half = 1;
            c->half_mark = EVT_TRACE_HALF;
            cmnos_thread_signal_raise32(EVT_TRACE_PLAT_SIG_SAVE);
        }
    }
    kora_mutex_unlock(&evt_trace.lock);
}

uint32_t evt_trace_consume(void *)
{
    evt_trace_ring *l = evt_trace.local;
    if (__atomic_load_n(&evt_trace.ctrl, __ATOMIC_ACQUIRE) == nullptr)
        return 0;
    const uint32_t pending = ((l->seq & (EVT_TRACE_LOCAL - 1)) - l->read_idx) & (EVT_TRACE_LOCAL - 1);
    if (pending > 59) {
        l->read_idx += 60;
        if (l->read_idx >= EVT_TRACE_LOCAL)
            l->read_idx = 0;
    }
    __atomic_fetch_and(&l->flags, ~EVT_TRACE_LF_SIGNALLED, __ATOMIC_RELAXED);
    return 0;
}

void evt_trace_suspend_set(uint32_t suspend)
{
    evt_trace_ctrl *c = __atomic_load_n(&evt_trace.ctrl, __ATOMIC_ACQUIRE);
    if (c == nullptr)
        return;
    kora_mutex_lock(&evt_trace.lock);
    const uint32_t was = c->running;
    c->suspend_bits = (c->suspend_bits & ~1u) | (suspend != 0 ? 1u : 0u);
    c->running = c->suspend_bits == 0 ? 1u : 0u;
    PCIE_LOG(0, 4, "suspend_en:%d, module %d, evt_trace_in_suspend %d", suspend, 0u, c->suspend_bits);
    if (c->running != was)
        c->suspend_count++;
    kora_mutex_unlock(&evt_trace.lock);
}

void evt_trace_save_take(uint64_t *addr, uint32_t *size)
{
    evt_trace_ctrl *c = evt_trace.ctrl;
    *addr = 0;
    *size = EVT_TRACE_HALF_BYTES;
    if (c == nullptr) {
        *size = 0;
        return;
    }
    if (c->ready_half == 1)
        *addr = c->remote_phys;
    else if (c->ready_half == 2)
        *addr = c->remote_phys + EVT_TRACE_HALF_BYTES;
    c->ready_half = 0;
}

void evt_trace_save_ind_build(wlfw_file_save_ind_msg *ind)
{
    memset(ind, 0, sizeof *ind);
    uint64_t addr = 0;
    uint32_t size = 0;
    evt_trace_save_take(&addr, &size);
    ind->total_size = EVT_TRACE_HALF_BYTES;
    ind->mem_seg_valid = 1;
    ind->mem_seg_len = 1;
    ind->mem_seg[0].addr = addr;
    ind->mem_seg[0].size = EVT_TRACE_HALF_BYTES;
    ind->file_name_valid = 1;
    strncpy(ind->file_name, "evt_trace.bin", sizeof ind->file_name - 1);
}

uint32_t evt_trace_save_ind(void *)
{
    static wlfw_file_save_ind_msg ind;
    evt_trace_save_ind_build(&ind);
    (void)wlfw_send_trace_save_ind(&ind);
    return 0;
}

void wlan_dbg_trace_module_set(uint32_t index, uint32_t value)
{
    if (evt_trace.ctrl != nullptr && index == 0)
        evt_trace.ctrl->module_enable = value;
}

void wlan_dbg_trace_level_set(uint32_t index, uint32_t value)
{
    if (evt_trace.ctrl != nullptr && index < EVT_TRACE_MODULES)
        evt_trace.ctrl->module_level[index] = (uint8_t)value;
}
