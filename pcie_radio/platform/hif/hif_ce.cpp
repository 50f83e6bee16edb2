/*
 * HIF over copy engines of the PCIe-radio image (see hif_ce.h): the
 * instance, the pipe configuration, the completion callbacks and the poll
 * routine.
 *
 * Locking rule: a pipe is configured, polled and sent on by its servicing
 * thread (or, before the threads run, by the configuring thread); the
 * per-thread rings have one producer (the completion, on the servicing
 * thread) and one consumer (the thread the ring belongs to).  The copy
 * pipes share the instance's copy mutex.
 */
#include "pcie_radio/platform/hif/hif_ce.h"
#include "pcie_radio/platform/hif/hif_ce_testing.h"

#include <cstring>

#include "pcie_radio/platform/ce/platform_ce.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/platform_init.h"

hif_ce_ops_t hif_ce_ops;
uint32_t plat_host_if_type;
uint32_t hif_ce_ctx_saves;
void (*hif_ce_pipe_config_hook)(uint32_t pipe);

namespace {

[[noreturn]] void hif_assert(const char *function, uint32_t line) { cmnos_assert_fail("hif_ce", function, line); }

hif_inst *g_inst;

constexpr uint8_t k_ce_signal[12] = {1, 2, 3, 12, 4, 51, 8, 13, 52, 14, 5, 51};
constexpr uint32_t k_ring_flags = 2u;       /* per-engine lock */
constexpr uint32_t k_copy_ring_flags = 22u; /* lock, copy engine, secure */
constexpr uint32_t k_result_budget = 16u;

bool copy_pipe(uint32_t pipe) { return pipe == HIF_COPY_PIPE_A || pipe == HIF_COPY_PIPE_B; }

hif_pipe_rec *pipe_of(hif_inst *h, uint32_t pipe)
{
    return h != nullptr && pipe < HIF_PIPES ? &h->pipe[pipe] : nullptr;
}

hif_pipe_rec *rec_of(const ce_result &r) { return (hif_pipe_rec *)(uintptr_t)r.arg; }

uint32_t pipe_index(const hif_pipe_rec *p) { return p->id_max & 0xFFu; }

uint32_t one(void) { return 1; }
uint32_t zero(void) { return 0; }
void nop(void) {}

uint32_t total_credit_count(hif_inst *) { hif_assert("_HIF_CE_get_total_credit_count", 394); }
void isr_handler(void) { hif_assert("_HIF_CE_isr_handler", 798); }

void register_cb(hif_inst *h, const hif_cb_words *cb)
{
    if (h != nullptr && cb != nullptr)
        h->up = *cb;
}

void pipe_config_default(hif_inst *h, uint32_t pipe, uint32_t flags)
{
    _HIF_CE_pipe_config_int(h, pipe, flags, nullptr, nullptr);
}

/* A poll holds its pipe while it drains the engine and the per-thread
 * rings; a pipe being taken down is not held again. */
bool pipe_hold(hif_pipe_rec *p)
{
    __atomic_fetch_add(&p->polls_in, 1u, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&p->going, __ATOMIC_SEQ_CST) == 0)
        return true;
    __atomic_fetch_sub(&p->polls_in, 1u, __ATOMIC_SEQ_CST);
    return false;
}

void pipe_release(hif_pipe_rec *p) { __atomic_fetch_sub(&p->polls_in, 1u, __ATOMIC_SEQ_CST); }

/* The deinit runs on the platform thread while the pipe's threads still
 * run: it keeps new polls off the pipe and waits for the running ones to
 * end before it takes the engine and the record down. */
void pipe_quiesce(hif_pipe_rec *p)
{
    __atomic_store_n(&p->going, 1u, __ATOMIC_SEQ_CST);
    for (uint32_t spins = 0; __atomic_load_n(&p->polls_in, __ATOMIC_SEQ_CST) != 0; spins++)
        if (spins >= 64)
            kora_sleep_ticks(1);
}

void pipe_deinit(hif_inst *h, uint32_t pipe)
{
    hif_pipe_rec *p = pipe_of(h, pipe);
    if (p == nullptr)
        return;
    pipe_quiesce(p);
    if (p->ce != nullptr)
        (void)ce_deinit(p->ce);
    void *ce_ctx = p->ce_ctx;
    /* A caller that found the pipe going still lets go of its hold after
     * this: the count outlives the record. */
    const uint32_t polls_in = __atomic_load_n(&p->polls_in, __ATOMIC_SEQ_CST);
    memset(p, 0, sizeof *p);
    p->ce_ctx = ce_ctx; /* arena memory is never given back */
    __atomic_fetch_add(&p->polls_in, polls_in, __ATOMIC_SEQ_CST);
}

void shutdown(hif_inst *h)
{
    if (h == nullptr)
        return;
    for (uint32_t i = 0; i < HIF_PIPES; i++)
        pipe_deinit(h, i);
}

void start(void)
{
    hif_inst *h = hif_ce_inst_get();
    _HIF_CE_pipe_config_int(h, HIF_COPY_PIPE_A, 3, nullptr, nullptr);
    _HIF_CE_pipe_config_int(h, HIF_COPY_PIPE_B, 3, nullptr, nullptr);
    h->copy_ready = 1;
}

hif_pipe_rec *pipe_set_cb(hif_inst *h, uint32_t pipe, const hif_cb_words *cb)
{
    hif_pipe_rec *p = pipe_of(h, pipe);
    if (p != nullptr && cb != nullptr)
        p->cb = *cb;
    return p;
}

uint32_t pipe_max_msg(hif_inst *h, uint32_t pipe)
{
    hif_pipe_rec *p = pipe_of(h, pipe);
    return p != nullptr ? p->id_max >> 16 : 0;
}

uint32_t value_of(ce_handle ce, uint32_t kind)
{
    uint32_t v = 0;
    if (ce == nullptr)
        return 0;
    if (kind == 0)
        (void)ce_get_free_entries(ce, &v, CE_RING_SRC);
    else
        (void)ce_get_free_entries(ce, &v, CE_RING_STATUS);
    return v;
}
uint32_t copy_value(void) { return g_inst != nullptr ? value_of(g_inst->pipe[HIF_COPY_PIPE_B].ce, 2) : 0; }
uint32_t pipe_value(uint32_t pipe)
{
    hif_pipe_rec *p = pipe_of(g_inst, pipe);
    return p != nullptr ? value_of(p->ce, 0) : 0;
}

hif_poll_routine poll_get(void) { return _HIF_CE_poll; }

/* Slots 20, 22 and 23: the copy arguments into the send core, each with
 * its own line. */
int gather_clean(uint64_t, uint64_t, uint32_t, uint32_t, void *, uint32_t pipe, uint64_t *)
{
    return hif_ce_send_core(pipe, __LINE__);
}
int gather(uint64_t, uint64_t, uint32_t, uint32_t, void *, uint32_t pipe, uint64_t *)
{
    return hif_ce_send_core(pipe, __LINE__);
}
int gather_clean_flag(uint64_t, uint64_t, uint32_t, uint32_t, void *, uint32_t pipe, uint64_t *, uint32_t)
{
    return hif_ce_send_core(pipe, __LINE__);
}

/* Hands a completed send to the pipe's send-done callback, else the upper
 * layer's. */
void send_done_up(hif_pipe_rec *p, const ce_result &r)
{
    hif_buf *buf = (hif_buf *)(uintptr_t)r.cookie;
    if (p->cb.send_done != nullptr)
        p->cb.send_done(buf, p->cb.ctx);
    else if (p->inst->up.send_done != nullptr)
        p->inst->up.send_done(buf, p->inst->up.ctx);
}

void copy_record(hif_inst *h, const ce_result &r)
{
    if (!(r.flags & 1u))
        return;
    h->last_copy.ce_id[0] = r.w3;
    h->last_copy.ce_id[1] = r.w3;
    h->last_copy.value = (uint64_t)r.addr_hi << 32 | r.addr_lo;
    h->last_copy.value2 = (uint64_t)r.val_hi << 32 | r.val_lo;
}

void raise_on(uint32_t tid, uint32_t sig)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(tid);
    if (t != nullptr)
        cmnos_thread_signal_raise(t, sig);
}

/* A completion through the pipe's ring of the thread the context names
 * (bit 9 clear), or recorded with signal 53 to that thread (bit 9 set). */
void to_thread(hif_pipe_rec *p, const ce_result &r, const char *function)
{
    const uint32_t ctx = r.cookie;
    const uint32_t tid = ctx & 0x7Fu;
    if (ctx & (1u << 9)) {
        copy_record(p->inst, r);
        if (tid < HIF_THREADS)
            raise_on(tid, HIF_SIG_COPY_DONE);
        return;
    }
    if (tid >= HIF_THREADS || p->ring[tid] == nullptr)
        hif_assert(function, 837);
    uint32_t n = 1;
    void *e = ring_if_reserve(p->ring[tid], &n);
    if (e == nullptr)
        hif_assert(function, 837);
    memcpy(e, &r, sizeof r);
    ring_if_write_commit(p->ring[tid], 1, 1);
}

ce_cfg attributes(const hif_pipe_rec *p, uint32_t pipe, const plat_ce_pipe_row &row)
{
    ce_cfg c{};
    /* The pipe's ring options (flag bits 2 and 3) go to the engine; an
     * engine that only receives reports its buffers through the status
     * ring.  This image's engines take their interrupts as MSIs. */
    c.flags = (copy_pipe(pipe) ? k_copy_ring_flags : k_ring_flags) | (p->flags & 0xCu) | CE_F_MSI;
    if ((p->flags & (HIF_PIPE_F_SEND | HIF_PIPE_F_RECV)) == HIF_PIPE_F_RECV)
        c.flags |= CE_F_RECV;
    const ce_int_cfg on = {(uint8_t)(p->no_intr ? 0 : 1), 0, 1, 0, 0};
    c.src_sz_max = row.nbytes_max != 0 && row.nbytes_max <= 65535 ? row.nbytes_max : 2048;
    if (p->flags & HIF_PIPE_F_SEND) {
        c.src_entries = row.nentries;
        c.src_int = on;
    }
    if (p->flags & HIF_PIPE_F_RECV) {
        c.dest_entries = row.nentries;
        c.status_entries = row.nentries;
        c.dest_int = on;
        c.status_int = on;
    }
    if (p->sig != nullptr) {
        c.sig = p->sig;
        c.sig_kind = 1;
        c.sig_mask = p->sig_mask;
        c.result_budget = k_result_budget;
    }
    return c;
}

}  // namespace

uint32_t cmnos_ce_signal(uint32_t ce) { return ce < 12 ? k_ce_signal[ce] : 0xFFu; }

hif_inst *hif_ce_inst_get(void)
{
    if (g_inst != nullptr)
        return g_inst;
    g_inst = (hif_inst *)cmnos_allocram_base_with_alignment_recurse(3, sizeof(hif_inst), 8);
    for (hif_pipe_rec &p : g_inst->pipe)
        if (p.ce_ctx == nullptr)
            p.ce_ctx = cmnos_allocram_base_with_alignment_recurse(0, sizeof(ce_dev_ctx), 8);
    plat_ctx_save_register(hif_ce_ctx_save);
    return g_inst;
}

hif_inst *hif_ce_inst_find(void) { return g_inst; }

void _HIF_CE_pipe_config_int(hif_inst *h, uint32_t pipe, uint32_t flags, hif_send_done_cb send_done,
                             hif_recv_cb recv_done)
{
    hif_pipe_rec *p = pipe_of(h, pipe);
    if (p == nullptr || p->ce != nullptr)
        return;
    const plat_ce_pipe_row &row = plat_ce_cfg.pipe[pipe];
    p->id_max = pipe | (row.nbytes_max & 0xFFFFu) << 16;
    p->inst = h;
    p->flags = flags;
    p->thread_id = plat_ce_cfg.thread[pipe];
    if (p->thread_id < HIF_THREADS) {
        cmnos_thread_blk *t = cmnos_thread_get_by_id(p->thread_id);
        p->sig = t != nullptr ? &t->sig : nullptr;
        p->sig_mask = 1ull << cmnos_ce_signal(pipe);
        p->no_intr = 0;
    } else {
        p->sig = nullptr;
        p->no_intr = 1;
    }
    if (hif_ce_pipe_config_hook != nullptr)
        hif_ce_pipe_config_hook(pipe);
    if (pipe == HIF_COPY_PIPE_B) {
        kora_mutex_init(&h->copy_mutex);
        h->count = 10;
    }
    uint32_t bits = 0;
    for (uint32_t b = 4; b < 32 && bits < 2; b++)
        if (row.flags & (1u << b))
            bits++;
    if (copy_pipe(pipe) || ((flags & HIF_PIPE_F_SEND) && bits >= 2)) {
        p->mt = 1;
        for (uint32_t i = 0; i < HIF_THREADS; i++) {
            if (!(row.flags & (1u << (4 + i))))
                continue;
            ring_if_params rp{};
            rp.entry_size = sizeof(ce_result);
            rp.count = row.nentries != 0 ? row.nentries : 1;
            rp.arena = 3;
            p->ring[i] = ring_if_create(&rp);
            ring_if_set_notify(p->ring[i], 1, i, cmnos_ce_signal(pipe), RING_IF_NTF_NONE, RING_IF_THRESH_NONE);
        }
    }
    if (p->thread_id >= HIF_THREADS)
        return;
    ce_cfg c = attributes(p, pipe, row);
    ce_handle ce = nullptr;
    if (ce_init(pipe, &c, &ce) != CE_SUCCESS)
        hif_assert("_HIF_CE_pipe_config_int", 540);
    p->ce = ce;
    if (p->ce_ctx == nullptr)
        p->ce_ctx = cmnos_allocram_base_with_alignment_recurse(3, sizeof(ce_dev_ctx), 8);
    if (flags & HIF_PIPE_F_SEND) {
        p->cb.send_done = send_done;
        const ce_callback cb = {copy_pipe(pipe) ? _HIF_CE_memcpy_done_fn : _HIF_CE_send_done_default, p};
        (void)ce_register_callback(ce, &cb, CE_RING_SRC);
    }
    if (flags & HIF_PIPE_F_RECV) {
        p->cb.recv = recv_done;
        const ce_callback cb = {copy_pipe(pipe) ? _HIF_CE_memcpy_done_fn : _HIF_CE_status_cb, p};
        if (ce_register_callback(ce, &cb, CE_RING_STATUS) != CE_SUCCESS)
            hif_assert("_HIF_CE_pipe_config_int", 561);
    }
}

/* A send or a buffer given back holds its pipe like a poll: the deinit of
 * the platform thread, which runs while the pipe's threads still run,
 * waits for it before it takes the engine (and its ring locks) down, and
 * a pipe that is going refuses it. */
int _HIF_CE_send_buffer(hif_inst *h, uint32_t pipe, hif_buf *buf)
{
    hif_pipe_rec *p = pipe_of(h, pipe);
    if (p == nullptr || buf == nullptr)
        return CE_ERR_INVAL;
    if (!pipe_hold(p))
        return CE_ERR_NOT_INIT;
    if (p->ce == nullptr) {
        pipe_release(p);
        return CE_ERR_INVAL;
    }
    if (copy_pipe(pipe))
        _HIF_CE_memcpy_impl(__LINE__);
    /* A chain (a message whose trailer went into a buffer of its own) is
     * one transfer: every buffer but the last is a gather entry, which
     * completes with no buffer; the last completes with the chain's first,
     * so the chain's sender gets it back once, whole.  It goes only when
     * the ring has room for all of it, never in part.  The pipe's send
     * lock keeps another thread's send (HTT sends on its pipe from more
     * than one thread) out of the ring from the room check to the last
     * post. */
    uint32_t n = 0;
    for (const hif_buf *b = buf; b != nullptr; b = b->next)
        n++;
    kora_mutex_lock(&p->send_lock);
    uint32_t room = 0;
    if (n > 1 && (ce_get_free_entries(p->ce, &room, CE_RING_SRC) != CE_SUCCESS || room < n)) {
        kora_mutex_unlock(&p->send_lock);
        pipe_release(p);
        return CE_ERR_RING_FULL;
    }
    int st = CE_SUCCESS;
    for (const hif_buf *b = buf; b != nullptr && st == CE_SUCCESS; b = b->next) {
        ce_iovec io{};
        io.addr = convert_virt_to_phys((uint32_t)(uintptr_t)b->data);
        io.len = b->len;
        io.flags = b->next != nullptr ? CE_SEND_GATHER : 0u;
        st = ce_send(p->ce, &io, b->next != nullptr ? HIF_CE_CTX_NONE : (uint32_t)(uintptr_t)buf);
    }
    kora_mutex_unlock(&p->send_lock);
    pipe_release(p);
    return st;
}

int _HIF_CE_send_bufferlist(hif_inst *h, uint32_t pipe, hif_buf *first)
{
    for (hif_buf *b = first; b != nullptr;) {
        hif_buf *next = b->next;
        b->next = nullptr;
        int st = _HIF_CE_send_buffer(h, pipe, b);
        if (st != CE_SUCCESS)
            return st;
        b = next;
    }
    return CE_SUCCESS;
}

int _HIF_CE_return_recv_buf(hif_inst *h, uint32_t pipe, hif_buf *buf)
{
    hif_pipe_rec *p = pipe_of(h, pipe);
    if (p == nullptr || buf == nullptr)
        return CE_ERR_INVAL;
    if (!pipe_hold(p))
        return CE_ERR_NOT_INIT;
    if (p->ce == nullptr) {
        pipe_release(p);
        return CE_ERR_INVAL;
    }
    ce_iovec io{};
    io.addr = convert_virt_to_phys((uint32_t)(uintptr_t)buf->data);
    io.len = buf->buf_end > buf->data ? (uint32_t)(buf->buf_end - buf->data) : 0;
    const int st = ce_receive(p->ce, &io, (uint32_t)(uintptr_t)buf);
    pipe_release(p);
    /* A full ring or a pipe without its receive ring is no broken engine: a
     * buffer the upper layer gives back late, across a restart of HTC,
     * finds the pipe posted anew or being torn down; the caller keeps it
     * for the next post. */
    if (st == CE_ERR_RING_FULL || st == CE_ERR_NOT_INIT)
        return st;
    if (st != CE_SUCCESS)
        hif_assert("_HIF_CE_return_recv_buf", 781);
    return CE_SUCCESS;
}

void _HIF_CE_memcpy_impl(uint32_t line) { hif_assert("_HIF_CE_memcpy_impl", line); }

int hif_ce_send_core(uint32_t pipe, uint32_t line)
{
    if (copy_pipe(pipe))
        _HIF_CE_memcpy_impl(line);
    return CE_ERR_INVAL;
}

void hif_ce_ctx_save(void)
{
    hif_inst *h = g_inst;
    if (h == nullptr)
        return;
    hif_ce_ctx_saves++;
    for (hif_pipe_rec &p : h->pipe)
        if (p.ce != nullptr && p.ce_ctx != nullptr)
            memcpy(p.ce_ctx, p.ce, sizeof(ce_dev_ctx));
}

void _HIF_CE_status_cb(ce_result r)
{
    hif_pipe_rec *p = rec_of(r);
    hif_buf *buf = (hif_buf *)(uintptr_t)r.cookie;
    /* Empty, missing or chained: what the host sent is dropped, the
     * buffer goes back to the engine. */
    if (buf == nullptr || buf->next != nullptr || r.bytes_xferd == 0) {
        p->dropped++;
        if (buf != nullptr) {
            buf->next = nullptr;
            (void)_HIF_CE_return_recv_buf(p->inst, pipe_index(p), buf);
        }
        return;
    }
    buf->len = (uint16_t)r.bytes_xferd;
    p->received++;
    if (p->inst->up.recv != nullptr)
        p->inst->up.recv(pipe_index(p), 0, buf, p->inst->up.ctx);
}

void _HIF_CE_send_done_default(ce_result r)
{
    hif_pipe_rec *p = rec_of(r);
    if (r.status != 1)
        return;
    if (p->mt) {
        _HIF_CE_mt_demux_fn(p, &r);
        return;
    }
    p->completions++;
    if (r.cookie == HIF_CE_CTX_NONE)
        return;
    send_done_up(p, r);
}

void _HIF_CE_mt_demux_fn(hif_pipe_rec *p, const ce_result *r)
{
    p->completions++;
    if (r->cookie == HIF_CE_CTX_NONE)
        return;
    to_thread(p, *r, "_HIF_CE_mt_demux_fn");
}

void _HIF_CE_memcpy_done_fn(ce_result r)
{
    hif_pipe_rec *p = rec_of(r);
    if (r.status != 1 || r.cookie == 0 || (r.cookie & 0x7Fu) >= HIF_THREADS)
        hif_assert("_HIF_CE_memcpy_done_fn", __LINE__);
    to_thread(p, r, "_HIF_CE_memcpy_done_fn");
}

/* The poll of a held pipe: the engine of a single-thread pipe, else the
 * engine on its own thread and the calling thread's ring of completions. */
static void poll_held(hif_pipe_rec *p)
{
    if (!p->mt) {
        if (p->ce != nullptr) {
            p->polls++;
            ce_dsr(p->ce);
        }
        return;
    }
    const uint32_t me = cmnos_thread_get_current_id();
    if (me == p->thread_id && p->ce != nullptr)
        ce_dsr(p->ce);
    if (me >= HIF_THREADS || p->ring[me] == nullptr)
        return;
    for (;;) {
        uint32_t n = 1;
        ce_result *e = (ce_result *)ring_if_peek(p->ring[me], &n);
        if (e == nullptr)
            return;
        ce_result r = *e;
        ring_if_read_release(p->ring[me], 1, 0);
        send_done_up(p, r);
    }
}

int _HIF_CE_poll(uint32_t pipe)
{
    hif_pipe_rec *p = pipe_of(g_inst, pipe);
    if (p == nullptr || !pipe_hold(p))
        return 0;
    poll_held(p);
    pipe_release(p);
    return 0;
}

namespace {

constexpr uint32_t k_stop_polls = 8u;

bool polled_here(const hif_pipe_rec &p, uint32_t me) { return p.ce != nullptr && p.thread_id == me; }

}  // namespace

uint32_t hif_ce_recv_poll_own(void)
{
    const uint32_t me = cmnos_thread_get_current_id();
    uint32_t taken = 0;
    for (uint32_t i = 0; g_inst != nullptr && i < HIF_PIPES; i++) {
        hif_pipe_rec &p = g_inst->pipe[i];
        if (!polled_here(p, me) || !(p.flags & HIF_PIPE_F_RECV))
            continue;
        /* One poll serves at most the engine's result budget; a few polls
         * take a ring's worth, and a host that keeps sending does not keep
         * the thread here (the stop's next round polls again). */
        for (uint32_t polls = 0; polls < k_stop_polls; polls++) {
            const uint64_t before = p.received + p.dropped;
            (void)_HIF_CE_poll(i);
            const uint64_t after = p.received + p.dropped;
            if (after == before)
                break;
            taken += (uint32_t)(after - before);
        }
    }
    return taken;
}

void hif_ce_send_poll_own(void)
{
    const uint32_t me = cmnos_thread_get_current_id();
    for (uint32_t i = 0; g_inst != nullptr && i < HIF_PIPES; i++) {
        const hif_pipe_rec &p = g_inst->pipe[i];
        if (polled_here(p, me) && (p.flags & (HIF_PIPE_F_SEND | HIF_PIPE_F_RECV)) == HIF_PIPE_F_SEND)
            (void)_HIF_CE_poll(i);
    }
}

uint32_t hif_ce_pipe_sig_hdlr(void *pipe)
{
    (void)_HIF_CE_poll((uint32_t)(uintptr_t)pipe);
    return 0;
}

void hif_ce_ops_fill(hif_ce_ops_t *t)
{
    memset(t, 0, sizeof *t);
    t->get_inst = hif_ce_inst_get;
    t->poll_get = poll_get;
    t->shutdown = shutdown;
    t->register_cb = register_cb;
    t->total_credit_count = total_credit_count;
    t->nop5 = nop;
    t->pipe_config = pipe_config_default;
    t->send = _HIF_CE_send_buffer;
    t->return_recv_buf = _HIF_CE_return_recv_buf;
    t->one9 = one;
    t->zero10 = zero;
    t->isr_handler = isr_handler;
    for (auto &s : t->nop12_16)
        s = nop;
    t->start = start;
    t->pipe_deinit = pipe_deinit;
    t->gather20 = gather_clean;
    t->zero21 = zero;
    t->gather22 = gather;
    t->gather23 = gather_clean_flag;
    t->pipe_set_cb = pipe_set_cb;
    t->pipe_max_msg = pipe_max_msg;
    t->send_list = _HIF_CE_send_bufferlist;
    t->copy_value = copy_value;
    t->pipe_value = pipe_value;
}

void hif_ce_reset(void)
{
    g_inst = nullptr;
    memset(&hif_ce_ops, 0, sizeof hif_ce_ops);
}
