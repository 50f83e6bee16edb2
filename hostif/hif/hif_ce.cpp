/*
 * HIF over copy engines.
 *
 * Pipe n is copy engine n.  HTC (and the packet log and statistics, for the
 * copy service of pipes 6 and 8) reach this module only through the HIF
 * operation table.  hif_ce_init brings a pipe's copy engine up from the
 * platform's pipe record; sends go on the SRC ring, receive buffers on the
 * DEST ring, and the copy engine's completions come back here as ce_result
 * records: SRC completions become send-done callbacks, STATUS completions
 * receive callbacks.
 *
 * Threads: sends come from any WLAN thread.  A pipe with an owner thread
 * has its interrupt turned into a signal on that thread, whose pipe row
 * calls _HIF_CE_poll; a pipe without one is reaped in interrupt context.
 * On a pipe that several threads send on (the shared flag) each sender has
 * its own completion ring, and the reaper routes each SRC completion by
 * the thread id that the send put in the meta value.
 *
 * Locking rule: the copy engine's ring lock serialises sends on shared
 * pipes and the posts of receive buffers, which come from any thread that
 * returns one; the outstanding-copy count is atomic; copy pipe 8's requests are
 * serialised by its copy mutex.  Pipe set-up and shutdown run on one
 * thread at a time (start-up, WLAN off).
 *
 * What the host sends is not trusted: a transfer of 0 bytes is counted
 * and its buffer reposted, and a receive buffer must own every byte the
 * engine may write.  A host that stops draining still stops the image
 * after the retry bound, but the log says which pipe and how long.
 */
#include "hostif/hif/hif_ce.h"

#include <cstring>

#include "core/memheap/malloc.h"
#include "hostif/ce/ce_api.h"
#include "hostif/ce/ce_dma.h"
#include "hostif/hif/genpipe.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/util/ring_if.h"

#define HIF_LOG_MODULE 3u
#define HIF_LOG_ERR 1u
#define HIF_LOG_INFO 3u

#define HIF_CE_SIG_COPY_NOTIFY 53u
#define HIF_CE_META_WAIT 0x200u
#define HIF_CE_META_COPY 0x80u
#define HIF_CE_META_TID 0x7Fu
#define HIF_CE_SEND_FLAG10 0x400u
#define HIF_CE_SEND_GATHER 0x800u
#define HIF_CE_PIPE_FLAG_FLAG10 0x2u
#define HIF_CE_PIPE_SENDERS_SHIFT 4u
#define HIF_CE_PIPE_SENDERS_MASK 0xFFF0u
#define HIF_CE_RX_ALIGN 64u
#define HIF_CE_COPY_WAIT_MS 100u
#define HIF_CE_STATUS_VALID 0x100u
/* The engine refuses rings below 8 entries. */
#define HIF_CE_MIN_ENTRIES 8u

int g_hif_ce_send_last_status;
uint32_t g_hif_ce_send_max_attempts = HIF_CE_SEND_MAX_ATTEMPTS;

namespace {

hif_ctx *g_hif_ctx;

/* Pipe -> signal bit of its owner thread. */
const uint8_t k_pipe_sig[HIF_CE_PIPES] = {1, 2, 3, 12, 4, 51, 7, 13, 52, 5, 6, 51};

bool is_copy_pipe(uint32_t pipe)
{
    return pipe == HIF_CE_COPY_PIPE_A || pipe == HIF_CE_COPY_PIPE_B;
}

hif_pipe *pipe_rec(uint32_t pipe)
{
    if (g_hif_ctx == nullptr || pipe >= HIF_CE_PIPES)
        return nullptr;
    return &g_hif_ctx->pipes[pipe];
}

uint32_t popcount16(uint32_t v)
{
    return (uint32_t)__builtin_popcount(v & 0xFFFFu);
}

kora_signal64_t *thread_sig(uint32_t tid)
{
    cmnos_thread_blk *t = tid < CMNOS_THREAD_MAX_THREADS ? cmnos_thread_get_by_id(tid) : nullptr;
    return t != nullptr ? t->sig : nullptr;
}

uint64_t nbuf_bus(const uint8_t *p)
{
    return platform_virt_to_phys((uint32_t)(uintptr_t)p);
}

/* Moves one completion into the sender's ring; the commit signals it. */
void done_ring_put(hif_pipe *p, uint32_t tid, const ce_result &r)
{
    ring_if *ring = tid < HIF_CE_PIPES ? p->done_ring[tid] : nullptr;
    if (ring == nullptr) {
        /* The meta names a thread that has no ring: nobody to hand it to. */
        p->bad_meta_cnt++;
        return;
    }
    uint32_t n = 1;
    void *local_result = ring_if_reserve(ring, &n);
    A_ASSERT(local_result);
    memcpy(local_result, &r, sizeof(r));
    ring_if_write(ring, 1, 1);
}

void notify_fill(hif_ctx *ctx, const ce_result &r, uint32_t tid)
{
    if ((r.flags & HIF_CE_STATUS_VALID) == 0)
        return;
    ctx->notify.addr = ((uint64_t)r.addr_hi << 32) | r.addr_lo;
    ctx->notify.len = r.bytes_xferd;
    ctx->notify.thread_id = tid;
    ctx->notify.value = ((uint64_t)r.val_hi << 32) | r.val_lo;
}

void notify_raise(uint32_t tid)
{
    cmnos_thread_signal_raise(thread_sig(tid), HIF_CE_SIG_COPY_NOTIFY);
}

void send_done_call(hif_pipe *p, hif_nbuf *buf)
{
    if (p->cb.send_done != nullptr) {
        p->cb.send_done(buf, p->cb.arg);
        return;
    }
    if (p->ctx->cb.send_done != nullptr)
        p->ctx->cb.send_done(buf, p->ctx->cb.arg);
}

void copy_src_done(ce_result r)
{
    (void)r;
}

/* One ce_send with the retry rules of a send; attempts is shared by the
 * buffers of a list. */
void send_retry(hif_pipe *p, const ce_iovec *iov, uint32_t cookie, uint32_t *attempts, bool list)
{
    for (;;) {
        int st = ce_send(p->ce, iov, cookie);
        if (st == CE_SUCCESS) {
            (*attempts)++;
            return;
        }
        g_hif_ce_send_last_status = st;
        if (*attempts > g_hif_ce_send_max_attempts) {
            WLAN_LOG(HIF_LOG_MODULE, HIF_LOG_ERR, "HIF send stuck, pipe:%d, attempts:%d, status:%d", p->id,
                     *attempts, st);
            if (list) {
                int ce_ret = st;
                A_ASSERT(ce_ret == CE_SUCCESS);
            }
            A_ASSERT(0);
        }
        if (st == CE_ERR_RING_FULL) {
            if (*attempts == 0)
                p->ring_full_cnt++;
            if (*attempts > HIF_CE_SEND_SLEEP_AFTER)
                cmnos_sleep_us(HIF_CE_SEND_SLEEP_US);
            ce_dsr(p->ce);
        }
        (*attempts)++;
    }
}

uint32_t send_meta(hif_pipe *p)
{
    if (p->shared)
        return cmnos_thread_get_current_id() & HIF_CE_META_TID;
    return p->send_seq++;
}

void ce_cb_set(hif_pipe *p, uint32_t ring, void (*fn)(ce_result))
{
    ce_callback cb = {fn, p};
    int st = ce_register_callback(p->ce, &cb, ring);
    A_ASSERT(st == CE_SUCCESS);
}

void ring_int(ce_int_cfg *c, uint32_t enable)
{
    c->enable = (uint8_t)enable;
    c->batchcnt = 0;
    c->timerth = 1;
}

int hif_ce_start_op(void *ctx)
{
    (void)ctx;
    cmnos_error_trace_record();
    return 0;
}

void hif_nop(void) {}
int hif_one(void)
{
    return 1;
}
int hif_zero(void)
{
    return 0;
}
int hif_trace_zero(void)
{
    cmnos_error_trace_record();
    return 0;
}

hif_poll_fn hif_poll_get(void)
{
    return _HIF_CE_poll;
}

int hif_pipe_setup_default(void *ctx, uint32_t pipe, uint32_t dir)
{
    return hif_ce_init(static_cast<hif_ctx *>(ctx), pipe, dir, nullptr, nullptr);
}

void hif_copy_pipes_setup(void)
{
    hif_ctx *ctx = static_cast<hif_ctx *>(hif_ce_ctx_init());
    hif_ce_init(ctx, HIF_CE_COPY_PIPE_A, HIF_CE_DIR_SEND | HIF_CE_DIR_RECV, hif_ce_copy_done, copy_src_done);
    hif_ce_init(ctx, HIF_CE_COPY_PIPE_B, HIF_CE_DIR_SEND | HIF_CE_DIR_RECV, hif_ce_copy_done, copy_src_done);
    ctx->copy_started = 1;
    ce_dma_install();
}

int hif_copy_clean(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags, void *cctx, uint32_t pipe,
                   uint64_t *out)
{
    return hif_ce_copy(dst, src, len, flags | HIF_CE_COPY_CLEAN3, cctx, pipe, out);
}

int hif_copy_clean_flag(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags, void *cctx, uint32_t pipe,
                        uint64_t *out, uint32_t caller_flag)
{
    (void)caller_flag;
    return hif_ce_copy(dst, src, len, flags | HIF_CE_COPY_CLEAN3, cctx, pipe, out);
}

uint32_t hif_max_msg(void *ctx, uint32_t pipe)
{
    (void)ctx;
    return genpipe_pipe_max_msg(pipe);
}

uint32_t hif_free_entries(uint32_t pipe, uint32_t ring)
{
    hif_pipe *p = pipe_rec(pipe);
    uint32_t n = 0;
    if (p == nullptr || p->ce == nullptr || ce_get_free_entries(p->ce, &n, ring) != CE_SUCCESS)
        return 0;
    return n;
}

uint32_t hif_copy8_status_free(void)
{
    return hif_free_entries(HIF_CE_COPY_PIPE_B, CE_RING_STATUS);
}

uint32_t hif_src_free(uint32_t pipe)
{
    return hif_free_entries(pipe, CE_RING_SRC);
}

/* The crash-time hook: every set-up engine's registers into its pipe's
 * dump buffer. */
void hif_ce_crash_dump(void)
{
    if (g_hif_ctx == nullptr)
        return;
    for (uint32_t i = 0; i < HIF_CE_PIPES; i++) {
        hif_pipe *p = &g_hif_ctx->pipes[i];
        if (p->ce != nullptr && p->dump != nullptr &&
            ce_coredump(i, p->dump, HIF_CE_DUMP_BYTES) == CE_SUCCESS)
            g_hif_ctx->dump_count++;
    }
}

cmnos_sig_handler_t hif_ce_builtin_query(uint32_t pipe)
{
    (void)pipe;
    return hif_ce_pipe_service;
}

const hif_ce_ops g_hif_ce_builtin_ops = {hif_ce_builtin_query};
const hif_ce_ops *g_hif_ce_ops = &g_hif_ce_builtin_ops;

}  // namespace

/* ---- context and pipes ---------------------------------------------------------- */

hif_ctx *hif_ce_ctx_get(void)
{
    return g_hif_ctx;
}

void *hif_ce_ctx_init(void)
{
    if (g_hif_ctx != nullptr)
        return g_hif_ctx;
    g_hif_ctx = static_cast<hif_ctx *>(cmnos_allocram_soc_arena(sizeof(hif_ctx)));
    for (uint32_t i = 0; i < HIF_CE_PIPES; i++) {
        g_hif_ctx->pipes[i].dump = static_cast<uint8_t *>(cmnos_allocram_soc_arena(HIF_CE_DUMP_BYTES));
        g_hif_ctx->pipes[i].owner = HIF_CE_NO_THREAD;
    }
    cmnos_dbg_ring_push(hif_ce_crash_dump);
    return g_hif_ctx;
}

uint32_t hif_ce_pipe_owner(uint32_t pipe)
{
    if (pipe >= HIF_CE_PIPES || pipe == HIF_CE_COPY_PIPE_B)
        return HIF_CE_NO_THREAD;
    if (pipe == HIF_CE_COPY_PIPE_A)
        return WLAN_THREAD_ID_BE;
    uint32_t flags = plat_ce_pipe_flag_val_get(pipe) | plat_ce_pipe_cfg_get(pipe)->flags;
    for (uint32_t t = 0; t < 2; t++)
        if (flags & (PLAT_CE_FLAG_HIF << t))
            return t;
    return HIF_CE_NO_THREAD;
}

int hif_ce_init(hif_ctx *ctx, uint32_t pipe, uint32_t dir, void (*recv_cb)(ce_result), void (*send_cb)(ce_result))
{
    if (ctx == nullptr || pipe >= HIF_CE_PIPES)
        return HIF_CE_EINVAL;
    hif_pipe *p = &ctx->pipes[pipe];
    if (p->ce != nullptr)
        return HIF_CE_OK;

    const plat_ce_pipe_cfg *pc = genpipe_pipe_cfg(pipe);
    if (pc->nentries < HIF_CE_MIN_ENTRIES || pc->nbytes_max == 0 || pc->nbytes_max > PLAT_CE_NBYTES_MAX) {
        /* The host's pipe table gave this pipe no ring the engine can run:
         * the service on it stays down instead of the image. */
        WLAN_LOG(HIF_LOG_MODULE, HIF_LOG_ERR, "HIF pipe not usable, pipe:%d, entries:%d, max:%d", pipe,
                 pc->nentries, pc->nbytes_max);
        return HIF_CE_EINVAL;
    }
    p->id = (uint8_t)pipe;
    p->max_msg = (uint16_t)pc->nbytes_max;
    /* A pipe that only receives takes no longer transfer than its
     * service's buffers hold: the engine cuts a longer one there. */
    if (!(dir & HIF_CE_DIR_SEND) && ctx->rx_limit[pipe] != 0 && ctx->rx_limit[pipe] < p->max_msg)
        p->max_msg = ctx->rx_limit[pipe];
    p->dir = dir;
    p->ctx = ctx;
    p->owner = hif_ce_pipe_owner(pipe);
    p->sig = nullptr;
    p->int_enable = 1;
    if (p->owner < HIF_CE_NO_THREAD) {
        p->sig = thread_sig(p->owner);
        p->sig_mask = 1ull << k_pipe_sig[pipe];
        p->int_enable = p->sig != nullptr ? 1 : 0;
        if (p->sig == nullptr) {
            /* The owner thread is not running (a host-interface-only image
             * or a test): reap in interrupt context instead. */
            p->owner = HIF_CE_NO_THREAD;
            p->int_enable = 1;
        }
    }

    ce_cfg cfg;
    memset(&cfg, 0, sizeof(cfg));
    const bool copy = is_copy_pipe(pipe);
    if (copy)
        cfg.flags = CE_F_LOCK | CE_F_COPY | CE_F_SECURE;
    if (pipe == HIF_CE_COPY_PIPE_B) {
        static kora_mutex_t copy_mutex;
        if (p->copy_mutex == nullptr) {
            kora_mutex_init(&copy_mutex);
            p->copy_mutex = &copy_mutex;
        }
        p->owner = HIF_CE_NO_THREAD;
        p->sig = nullptr;
        p->int_enable = 1;
    }
    const uint32_t senders = (pc->flags & HIF_CE_PIPE_SENDERS_MASK) >> HIF_CE_PIPE_SENDERS_SHIFT;
    if ((popcount16(senders) >= 2 && (dir & HIF_CE_DIR_SEND)) || copy) {
        cfg.flags = copy ? (CE_F_LOCK | CE_F_COPY | CE_F_SECURE) : CE_F_LOCK;
        p->shared = 1;
        for (uint32_t t = 0; t < HIF_CE_PIPES; t++) {
            if ((senders & (1u << t)) == 0 || p->done_ring[t] != nullptr)
                continue;
            ring_if_params rp = {};
            rp.entry_size = sizeof(ce_result);
            rp.entries = pc->nentries;
            rp.arena = CMNOS_ALLOCRAM_SOC_ARENA;
            p->done_ring[t] = ring_if_init(&rp);
            ring_if_set_ptr_attr(p->done_ring[t], RING_IF_CONSUMER, t, k_pipe_sig[pipe]);
        }
    }
    cfg.src_sz_max = p->max_msg;
    if (dir & HIF_CE_DIR_SEND) {
        cfg.src_entries = pc->nentries;
        ring_int(&cfg.src_int, p->int_enable);
    }
    if (dir & HIF_CE_DIR_RECV) {
        cfg.dest_entries = pc->nentries;
        cfg.status_entries = pc->nentries;
        ring_int(&cfg.dest_int, p->int_enable);
        ring_int(&cfg.status_int, p->int_enable);
        /* Receive buffers come back on more than one thread: at set-up
         * complete HTC's control thread hands a service its held buffers
         * while the pipe's owner already reposts those of the first
         * messages, and a service returns buffers from its own thread.
         * The ring lock keeps the DEST ring's write index, descriptors and
         * cookies together; without it two posts can take one entry and
         * move HP over an entry nobody wrote. */
        if (!copy)
            cfg.flags |= CE_F_RECV | CE_F_LOCK;
    }
    if (copy) {
        cfg.src_int.enable = 0;
        cfg.dest_int.enable = 0;
    }
    if (p->owner < HIF_CE_NO_THREAD) {
        cfg.sig = p->sig;
        cfg.sig_mask = p->sig_mask;
    }
    cfg.sig_kind = 1;
    cfg.result_budget = HIF_CE_RESULT_BUDGET;

    ce_dev_ctx *ce = nullptr;
    int status = ce_init(pipe, &cfg, &ce);
    A_ASSERT(CE_SUCCESS == status);
    p->ce = ce;
    if (p->dump == nullptr)
        p->dump = static_cast<uint8_t *>(cmnos_allocram_soc_arena(HIF_CE_DUMP_BYTES));

    if (dir & HIF_CE_DIR_RECV)
        ce_cb_set(p, CE_RING_STATUS, recv_cb != nullptr ? recv_cb : hif_ce_recv_done);
    if (dir & HIF_CE_DIR_SEND)
        ce_cb_set(p, CE_RING_SRC, send_cb != nullptr ? send_cb : hif_ce_send_done);
    return HIF_CE_OK;
}

void hif_ce_pipe_shutdown(void *ctx, uint32_t pipe)
{
    hif_ctx *c = static_cast<hif_ctx *>(ctx);
    if (c == nullptr || pipe >= HIF_CE_PIPES)
        return;
    hif_pipe *p = &c->pipes[pipe];
    if (p->ce != nullptr)
        ce_deinit(p->ce);
    /* The arena keeps the dump buffer, the completion rings and the copy
     * mutex; a later set-up of the pipe takes them again. */
    uint8_t *dump = p->dump;
    kora_mutex_t *mutex = p->copy_mutex;
    ring_if *rings[HIF_CE_PIPES];
    memcpy(rings, p->done_ring, sizeof(rings));
    memset(p, 0, sizeof(*p));
    p->dump = dump;
    p->copy_mutex = mutex;
    p->owner = HIF_CE_NO_THREAD;
    for (uint32_t t = 0; t < HIF_CE_PIPES; t++)
        if (rings[t] != nullptr)
            ring_if_reset(rings[t]);
    memcpy(p->done_ring, rings, sizeof(rings));
}

void hif_ce_shutdown(void *ctx)
{
    for (uint32_t i = 0; i < HIF_CE_PIPES; i++)
        hif_ce_pipe_shutdown(ctx, i);
    hif_ctx *c = static_cast<hif_ctx *>(ctx);
    if (c != nullptr)
        c->copy_started = 0;
}

void hif_ce_callbacks_register(void *ctx, const hif_callbacks *cb)
{
    hif_ctx *c = static_cast<hif_ctx *>(ctx);
    if (c == nullptr || cb == nullptr)
        return;
    c->cb = *cb;
}

void hif_ce_pipe_callbacks_register(void *ctx, uint32_t pipe, const hif_callbacks *cb)
{
    hif_ctx *c = static_cast<hif_ctx *>(ctx);
    if (c == nullptr || cb == nullptr || pipe >= HIF_CE_PIPES)
        return;
    c->pipes[pipe].cb = *cb;
}

/* ---- send and receive ----------------------------------------------------------- */

int _HIF_CE_send_buffer(void *ctx, uint32_t pipe, hif_nbuf *buf)
{
    hif_ctx *c = static_cast<hif_ctx *>(ctx);
    if (c == nullptr || pipe >= HIF_CE_PIPES || buf == nullptr || c->pipes[pipe].ce == nullptr)
        return HIF_CE_EINVAL;
    hif_pipe *p = &c->pipes[pipe];
    const plat_ce_pipe_cfg *pc = genpipe_pipe_cfg(pipe);
    ce_iovec iov = {};
    iov.addr = nbuf_bus(buf->data);
    iov.len = buf->len;
    iov.flags = (pc->flags & HIF_CE_PIPE_FLAG_FLAG10) ? HIF_CE_SEND_FLAG10 : 0;
    iov.meta = (uint16_t)send_meta(p);
    iov.field8 = pipe;
    cmnos_cache_clean_range(buf->data, buf->len);
    uint32_t attempts = 0;
    send_retry(p, &iov, (uint32_t)(uintptr_t)buf, &attempts, false);
    p->send_cnt++;
    return HIF_CE_OK;
}

int _HIF_CE_send_bufferlist(void *ctx, uint32_t pipe, hif_nbuf *first)
{
    hif_ctx *c = static_cast<hif_ctx *>(ctx);
    if (c == nullptr || pipe >= HIF_CE_PIPES || first == nullptr || c->pipes[pipe].ce == nullptr)
        return HIF_CE_EINVAL;
    hif_pipe *p = &c->pipes[pipe];
    const plat_ce_pipe_cfg *pc = genpipe_pipe_cfg(pipe);
    uint32_t attempts = 0;
    for (hif_nbuf *b = first; b != nullptr; b = b->next) {
        ce_iovec iov = {};
        iov.addr = nbuf_bus(b->data);
        iov.len = b->len;
        iov.flags = (b->next != nullptr ? HIF_CE_SEND_GATHER : 0) |
                    ((pc->flags & HIF_CE_PIPE_FLAG_FLAG10) ? HIF_CE_SEND_FLAG10 : 0);
        iov.meta = 0xFFFF;
        iov.field8 = pipe;
        cmnos_cache_clean_range(b->data, b->len);
        send_retry(p, &iov, (uint32_t)(uintptr_t)first, &attempts, true);
    }
    return HIF_CE_OK;
}

void hif_ce_pipe_rx_limit(void *ctx, uint32_t pipe, uint32_t bytes)
{
    hif_ctx *c = static_cast<hif_ctx *>(ctx);
    if (c == nullptr || pipe >= HIF_CE_PIPES || bytes == 0 || bytes > PLAT_CE_NBYTES_MAX)
        return;
    c->rx_limit[pipe] = (uint16_t)bytes;
    hif_pipe *p = &c->pipes[pipe];
    if (p->ce == nullptr || (p->dir & HIF_CE_DIR_SEND) || bytes >= p->max_msg)
        return;
    /* Already up: the DEST ring's length limit follows at once. */
    p->max_msg = (uint16_t)bytes;
    ce_hw_dest_max_len(pipe, bytes);
}

int _HIF_CE_return_recv_buf(void *ctx, uint32_t pipe, hif_nbuf *buf)
{
    hif_ctx *c = static_cast<hif_ctx *>(ctx);
    if (c == nullptr || pipe >= HIF_CE_PIPES || buf == nullptr || c->pipes[pipe].ce == nullptr)
        return HIF_CE_EINVAL;
    hif_pipe *p = &c->pipes[pipe];
    uintptr_t d = (uintptr_t)buf->data;
    d = (d + HIF_CE_RX_ALIGN - 1) & ~(uintptr_t)(HIF_CE_RX_ALIGN - 1);
    /* The engine writes up to the pipe's largest message, and the receive
     * invalidates whole cache lines: a buffer must own that message rounded
     * up to a line past its aligned start. */
    const uintptr_t need = ((uintptr_t)p->max_msg + CMNOS_CACHE_LINE - 1) & ~(uintptr_t)(CMNOS_CACHE_LINE - 1);
    if (buf->buf_end == nullptr || (uintptr_t)buf->buf_end < d || (uintptr_t)buf->buf_end - d < need) {
        p->small_buf_cnt++;
        WLAN_LOG(HIF_LOG_MODULE, HIF_LOG_ERR, "HIF recv buf too small, pipe:%d, need:%d", pipe, (uint32_t)need);
        return HIF_CE_EINVAL;
    }
    buf->data = (uint8_t *)d;
    buf->next = nullptr;
    ce_iovec iov = {};
    iov.addr = nbuf_bus(buf->data);
    iov.field8 = pipe;
    int status = ce_receive(p->ce, &iov, (uint32_t)(uintptr_t)buf);
    A_ASSERT(status == CE_SUCCESS);
    return HIF_CE_OK;
}

/* ---- completions ---------------------------------------------------------------- */

void hif_ce_recv_done(ce_result r)
{
    hif_pipe *p = reinterpret_cast<hif_pipe *>((uintptr_t)r.arg);
    hif_nbuf *buf = reinterpret_cast<hif_nbuf *>((uintptr_t)r.cookie);
    if (p == nullptr || buf == nullptr || r.status != 1)
        return;
    if (r.bytes_xferd == 0 || r.bytes_xferd > p->max_msg) {
        /* The host decides the length: an empty or oversized transfer is
         * its fault, not ours.  Count it and give the engine the buffer
         * back. */
        p->zero_len_cnt++;
        WLAN_LOG(HIF_LOG_MODULE, HIF_LOG_ERR, "HIF recv bad length, pipe:%d, len:%d, count:%d", p->id,
                 r.bytes_xferd, p->zero_len_cnt);
        _HIF_CE_return_recv_buf(p->ctx, p->id, buf);
        return;
    }
    buf->len = (uint16_t)r.bytes_xferd;
    p->recv_cnt++;
    cmnos_cache_inval_range(buf->data, buf->len);
    if (p->cb.recv != nullptr) {
        p->cb.recv(p->id, 0, buf, p->cb.arg, r.bytes_xferd, p, 0);
        return;
    }
    if (p->ctx->cb.recv != nullptr)
        p->ctx->cb.recv(p->id, 0, buf, p->ctx->cb.arg, r.bytes_xferd, p, 0);
}

void hif_ce_send_done(ce_result r)
{
    hif_pipe *p = reinterpret_cast<hif_pipe *>((uintptr_t)r.arg);
    if (p == nullptr || r.status != 1)
        return;
    p->send_done_cnt++;
    if (p->shared) {
        const uint32_t tid = r.meta & HIF_CE_META_TID;
        if ((r.meta & HIF_CE_META_WAIT) == 0) {
            done_ring_put(p, tid, r);
            return;
        }
        notify_fill(p->ctx, r, tid);
        notify_raise(tid);
        return;
    }
    if (r.cookie == HIF_CE_COOKIE_NONE)
        return;
    send_done_call(p, reinterpret_cast<hif_nbuf *>((uintptr_t)r.cookie));
}

void hif_ce_copy_done(ce_result r)
{
    hif_pipe *p = reinterpret_cast<hif_pipe *>((uintptr_t)r.arg);
    if (p == nullptr)
        return;
    uint32_t local_result = r.status == 1;
    A_ASSERT(local_result);
    A_ASSERT(r.bytes_xferd);
    p->recv_cnt++;
    const uint32_t tid = r.meta & HIF_CE_META_TID;
    if ((r.meta & HIF_CE_META_WAIT) == 0) {
        done_ring_put(p, tid, r);
        __atomic_fetch_sub(&p->copies_out, 1, __ATOMIC_RELAXED);
        return;
    }
    notify_fill(p->ctx, r, tid);
    notify_raise(tid);
}

int _HIF_CE_poll(uint32_t pipe)
{
    hif_pipe *p = pipe_rec(pipe);
    if (p == nullptr || p->ce == nullptr)
        return 0;
    if (!p->shared) {
        p->poll_cnt++;
        ce_dsr(p->ce);
        return 0;
    }
    const uint32_t tid = cmnos_thread_get_current_id();
    if (tid == p->owner)
        ce_dsr(p->ce);
    ring_if *ring = tid < HIF_CE_PIPES ? p->done_ring[tid] : nullptr;
    if (ring == nullptr)
        return 0;
    for (;;) {
        uint32_t n = 1;
        auto *e = static_cast<ce_result *>(ring_if_peek(ring, &n));
        if (e == nullptr || n == 0)
            return 0;
        /* The peek has moved past the entry; the advance frees it. */
        ce_result r = *e;
        ring_if_advance(ring, 1, 0);
        if (is_copy_pipe(pipe)) {
            auto *cc = reinterpret_cast<hif_copy_ctx *>((uintptr_t)r.cookie);
            if (cc != nullptr && cc->fn != nullptr)
                cc->fn(cc->arg);
            continue;
        }
        send_done_call(p, reinterpret_cast<hif_nbuf *>((uintptr_t)r.cookie));
    }
}

/* ---- the copy service of pipes 6 and 8 ------------------------------------------- */

namespace {

int copy_locked(hif_pipe *p, uint64_t dst, uint64_t src, uint32_t len, uint32_t flags, void *cctx,
                uint32_t tid, uint32_t meta)
{
    const uint32_t pipe = p->id;
    if ((flags & HIF_CE_COPY_WAIT) == 0) {
        ring_if *ring = tid < HIF_CE_PIPES ? p->done_ring[tid] : nullptr;
        if (ring == nullptr || ring_if_num_free(ring) <= __atomic_load_n(&p->copies_out, __ATOMIC_RELAXED))
            return HIF_CE_BUSY;
    } else {
        cmnos_thread_signal_clear_current(1ull << k_pipe_sig[pipe]);
    }
    if (flags & HIF_CE_COPY_CLEAN) {
        uint32_t va = platform_phys_to_virt(dst);
        if (va != 0)
            cmnos_cache_clean_range((const void *)(uintptr_t)va, len);
    }
    ce_iovec d = {};
    d.addr = dst;
    d.field8 = pipe;
    int status = ce_receive(p->ce, &d, (uint32_t)(uintptr_t)cctx);
    A_ASSERT(status == CE_SUCCESS);
    ce_iovec s = {};
    s.addr = src;
    s.len = len;
    s.meta = (uint16_t)meta;
    s.field8 = pipe;
    s.flags = (genpipe_pipe_cfg(pipe)->flags & HIF_CE_PIPE_FLAG_FLAG10) ? HIF_CE_SEND_FLAG10 : 0;
    status = ce_send(p->ce, &s, (uint32_t)(uintptr_t)cctx);
    A_ASSERT(CE_SUCCESS == status);
    if ((flags & HIF_CE_COPY_WAIT) == 0)
        __atomic_fetch_add(&p->copies_out, 1, __ATOMIC_RELAXED);
    return HIF_CE_OK;
}

int copy_wait_owner(hif_pipe *p, uint32_t tid, uint64_t *out_val)
{
    for (;;) {
        ce_result r = {};
        int status = ce_poll(p->ce, &r, CE_RING_STATUS);
        A_ASSERT(CE_SUCCESS == status);
        if (r.status != 1)
            continue;
        const uint32_t rt = r.meta & HIF_CE_META_TID;
        if ((r.meta & HIF_CE_META_WAIT) == 0) {
            done_ring_put(p, rt, r);
            __atomic_fetch_sub(&p->copies_out, 1, __ATOMIC_RELAXED);
            continue;
        }
        notify_fill(p->ctx, r, rt);
        if (rt == tid) {
            if (out_val != nullptr)
                *out_val = ((uint64_t)r.val_hi << 32) | r.val_lo;
            return HIF_CE_OK;
        }
        notify_raise(rt);
    }
}

/* The value is taken only from a notification of this copy: the same
 * destination and length (the record holds the last waited result of any
 * thread). */
int copy_wait_other(hif_pipe *p, uint64_t dst, uint32_t len, uint32_t flags, uint64_t *out_val)
{
    uint32_t bit = 0, elapsed = 0;
    if (cmnos_thread_signal_wait_timeout(1ull << HIF_CE_SIG_COPY_NOTIFY, HIF_CE_COPY_WAIT_MS, &bit, &elapsed) == 0)
        return HIF_CE_ETIMEOUT;
    const hif_notify_rec &n = p->ctx->notify;
    if ((flags & HIF_CE_COPY_VALUE) && out_val != nullptr && n.addr == dst && n.len == len)
        *out_val = n.value;
    return HIF_CE_OK;
}

}  // namespace

int hif_ce_copy(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags, void *cctx, uint32_t pipe,
                uint64_t *out_val)
{
    hif_pipe *p = pipe_rec(pipe);
    if (p == nullptr || p->ce == nullptr || !is_copy_pipe(pipe) || src == 0 || dst == 0 || len == 0 ||
        len > p->max_msg)
        return HIF_CE_EINVAL;
    const uint32_t tid = cmnos_thread_get_current_id();
    uint32_t meta = (tid & HIF_CE_META_TID) | HIF_CE_META_COPY;
    if (flags & HIF_CE_COPY_WAIT)
        meta |= HIF_CE_META_WAIT;
    if ((flags & (HIF_CE_COPY_WAIT | HIF_CE_COPY_VALUE)) == (HIF_CE_COPY_WAIT | HIF_CE_COPY_VALUE))
        memset(&p->ctx->notify, 0, sizeof(p->ctx->notify));

    if (p->copy_mutex != nullptr)
        kora_mutex_lock(p->copy_mutex);
    int rc = copy_locked(p, dst, src, len, flags, cctx, tid, meta);
    if (p->copy_mutex != nullptr)
        kora_mutex_unlock(p->copy_mutex);
    if (rc != HIF_CE_OK || (flags & HIF_CE_COPY_WAIT) == 0)
        return rc;
    if (tid == p->owner || p->owner >= HIF_CE_NO_THREAD)
        return copy_wait_owner(p, tid, out_val);
    return copy_wait_other(p, dst, len, flags, out_val);
}

/* ---- start and the operation table ---------------------------------------------- */

int hif_ce_start(const plat_ce_pipe_cfg *pipes, const plat_ce_svc_map *svc_map, uint64_t addr0, uint64_t addr1,
                 uint32_t count, uint32_t arg5, uint32_t arg6)
{
    (void)pipes, (void)svc_map, (void)addr0, (void)addr1, (void)count, (void)arg5, (void)arg6;
    /* The tables stay the platform's; the pipes are set up when HTC
     * connects their services.  The context exists from here on, so a WLAN
     * off always finds what to stop. */
    hif_ce_ctx_init();
    return 0;
}

void hif_ce_ops_fill(hif_ops *t)
{
    t->init = hif_ce_ctx_init;
    t->poll_get = hif_poll_get;
    t->shutdown = hif_ce_shutdown;
    t->callbacks_register = hif_ce_callbacks_register;
    t->start = hif_ce_start_op;
    t->nop5 = hif_nop;
    t->pipe_setup = hif_pipe_setup_default;
    t->send = _HIF_CE_send_buffer;
    t->recv_post = _HIF_CE_return_recv_buf;
    t->one9 = hif_one;
    t->zero10 = hif_zero;
    t->nop11 = hif_nop;
    t->pipe_rx_limit = hif_ce_pipe_rx_limit;
    t->copy_pipes_setup = hif_copy_pipes_setup;
    t->pipe_shutdown = hif_ce_pipe_shutdown;
    t->copy_clean = hif_copy_clean;
    t->trace21 = hif_trace_zero;
    t->copy = hif_ce_copy;
    t->copy_clean_flag = hif_copy_clean_flag;
    t->pipe_callbacks_register = hif_ce_pipe_callbacks_register;
    t->max_msg = hif_max_msg;
    t->send_list = _HIF_CE_send_bufferlist;
    t->copy8_status_free = hif_copy8_status_free;
    t->src_free = hif_src_free;
}

/* ---- the WLAN threads' query ------------------------------------------------------ */

uint32_t hif_ce_pipe_service(void *pipe)
{
    _HIF_CE_poll((uint32_t)(uintptr_t)pipe);
    return CMNOS_SIG_RES_CONTINUE;
}

void hif_ce_ops_register(const hif_ce_ops *ops)
{
    g_hif_ce_ops = ops != nullptr ? ops : &g_hif_ce_builtin_ops;
}

const hif_ce_ops *hif_ce_ops_get(void)
{
    return g_hif_ce_ops;
}

cmnos_sig_handler_t hif_ce_service_handler_get(uint32_t pipe)
{
    return g_hif_ce_ops->service_handler_get(pipe);
}

void hif_ce_start_register(void)
{
    ce_start_hook = hif_ce_start;
}
