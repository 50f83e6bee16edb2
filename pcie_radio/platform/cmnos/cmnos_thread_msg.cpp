/*
 * Inter-thread messages of the PCIe-radio image (see cmnos_thread.h).
 *
 * A message is one header slot {bits 0-23 id, bits 24-31 kind; payload
 * bytes} and ceil(bytes / 8) payload slots.  The FIFO is the target's
 * private FIFO when the target is the caller, else its shared FIFO.  A
 * reservation takes the FIFO's lock and returns the payload; the commit
 * advances the write index and releases it.  Where the run to the end is
 * too short but the space before the read index holds the message, the
 * slot at the write index gets the wrap marker and the message starts at
 * slot 0.  One slot always stays empty, so a full FIFO and an empty one
 * differ.
 *
 * The drain frees a message's slots only after its handler returned, so a
 * handler may use its payload while it posts more messages; a commit to
 * the private FIFO from inside a drain of that FIFO leaves the message to
 * the running drain, which reaches it before it returns.
 *
 * What must never fail: an id beyond the handler table is refused at the
 * reservation; a header of an unknown kind in a FIFO means the FIFO itself
 * is damaged and stops the image.
 */
#include <cstring>

#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"

cmnos_comm_fn cmnos_comm_fn_tbl[CMNOS_COMM_FN_ENTRIES];
uint32_t cmnos_thread_msg_fail_id;

namespace {

constexpr uint32_t k_id_mask = 0x00FFFFFFu;
constexpr uint32_t k_kind_shift = 24;
constexpr uint32_t k_wrap_word = CMNOS_MSG_KIND_WRAP << k_kind_shift;

uint32_t slots_for(uint32_t bytes) { return 1 + (bytes + 7) / 8; }

cmnos_msg_fifo *fifo_of(cmnos_thread_blk *thread)
{
    return cmnos_thread_get_current() == thread ? &thread->private_fifo : &thread->shared_fifo;
}

void note_low(cmnos_msg_fifo *f)
{
    uint32_t free_now = cmnos_thread_msg_free(f);
    if (free_now < f->low_free)
        f->low_free = free_now;
}

void hist_begin(cmnos_thread_hist_ent *ring, uint8_t idx, uint32_t word, uint32_t now)
{
    ring[idx] = {word, now, 0xFFFFFFFFu};
}

/* Ends entry idx of the history; a run longer than the slow threshold
 * goes to the slow list. */
void hist_end(cmnos_thread_hist_ent *ring, uint8_t *idx, cmnos_thread_hist_ent *slow, uint8_t *slow_idx)
{
    cmnos_thread_hist_ent &e = ring[*idx];
    e.end = static_cast<uint32_t>(kora_timer_get_ticks());
    if (e.end - e.start > CMNOS_THREAD_SLOW_TICKS) {
        slow[*slow_idx] = e;
        *slow_idx = static_cast<uint8_t>((*slow_idx + 1) % CMNOS_THREAD_SLOW_LEN);
    }
    *idx = static_cast<uint8_t>((*idx + 1) % CMNOS_THREAD_HIST_LEN);
}

/* Where a message of need slots starts (the wrap marker written), or -1. */
int32_t place(cmnos_msg_fifo *f, uint32_t need, uint32_t *have)
{
    uint32_t r = f->read_idx;
    uint32_t w = f->write_idx;
    if (r > w) {
        *have = r - w - 1;
        return *have >= need ? static_cast<int32_t>(w) : -1;
    }
    uint32_t tail = f->size - w - (r == 0 ? 1u : 0u);
    *have = tail;
    if (tail >= need)
        return static_cast<int32_t>(w);
    if (r >= 1 && r - 1 >= need) {
        /* The marker is in place before a reader can see the index. */
        f->slot[w] = k_wrap_word;
        __atomic_store_n(&f->write_idx, 0u, __ATOMIC_RELEASE);
        *have = r - 1;
        return 0;
    }
    return -1;
}

}  // namespace

void wlan_thread_comm_func_register(uint32_t msg_id, void *handler)
{
    if (msg_id >= CMNOS_COMM_FN_ENTRIES)
        cmnos_assert_fail("cmnos_thread", "wlan_thread_comm_func_register", __LINE__);
    cmnos_comm_fn_tbl[msg_id] = {handler, nullptr};
}

uint32_t cmnos_thread_msg_free(const cmnos_msg_fifo *f)
{
    if (f->size == 0)
        return 0;
    return (f->read_idx + f->size - f->write_idx - 1) % f->size;
}

namespace {

void *reserve(cmnos_thread_blk *thread, uint32_t msg_id, uint32_t bytes, uint32_t kind)
{
    if (thread == nullptr || msg_id >= CMNOS_COMM_FN_ENTRIES)
        return nullptr;
    cmnos_msg_fifo *f = fifo_of(thread);
    if (f->size == 0)
        return nullptr;
    uint32_t need = slots_for(bytes);
    kora_mutex_lock(&f->lock);
    uint32_t have = 0;
    int32_t at = place(f, need, &have);
    if (at < 0) {
        PCIE_LOG(1,
                 5,
                 "LACK ROOM IN %s THREAD'S MSG QUEUE FIFO (need %d, have %d); readIndex=%d writeIndex=%d",
                 thread->name,
                 need,
                 have,
                 f->read_idx,
                 f->write_idx);
        kora_mutex_unlock(&f->lock);
        return nullptr;
    }
    f->slot[at] = static_cast<uint64_t>(msg_id | (kind << k_kind_shift)) | (static_cast<uint64_t>(bytes) << 32);
    f->resv_count = need;
    f->flags |= 1u;
    uint32_t after = have - need;
    if (after < f->low_free)
        f->low_free = after;
    return &f->slot[at + 1];
}

}  // namespace

void *cmnos_thread_msg_enqueue(cmnos_thread_blk *thread, uint32_t msg_id, uint32_t bytes)
{
    return reserve(thread, msg_id, bytes, CMNOS_MSG_KIND_DATA);
}

void *cmnos_thread_msg_buf_alloc(cmnos_thread_blk *thread, uint32_t msg_id, uint32_t bytes)
{
    void *p = cmnos_thread_msg_enqueue(thread, msg_id, bytes);
    if (p != nullptr)
        return p;
    uint32_t caller = cmnos_thread_get_current_id();
    uint32_t target = thread != nullptr ? thread->thread_id : 0xFFFFu;
    PCIE_LOG(1,
             5,
             "CMNOS_Buf_Alloc_Failure Buffer_Full_thread_id = %d Current_thread_id = %d \n",
             target,
             caller == CMNOS_THREAD_ID_NONE ? 0xFFFFu : caller);
    cmnos_thread_msg_fail_id = target;
    cmnos_assert_fail("cmnos_thread", "cmnos_thread_msg_buf_alloc", 4247);
}

void cmnos_thread_msg_post_ex(cmnos_thread_blk *thread)
{
    if (thread == nullptr)
        return;
    cmnos_msg_fifo *f = fifo_of(thread);
    if (!(f->flags & 1u))
        cmnos_assert_fail("cmnos_thread", "cmnos_thread_msg_post_ex", __LINE__);
    __atomic_store_n(&f->write_idx, (f->write_idx + f->resv_count) % f->size, __ATOMIC_RELEASE);
    f->flags &= ~1u;
    note_low(f);
    kora_mutex_unlock(&f->lock);
    if (f == &thread->private_fifo)
        cmnos_thread_msg_rx_private_base(thread, f);
    else
        cmnos_thread_signal_raise(thread, CMNOS_THREAD_SIG_MSG);
}

uint32_t cmnos_thread_msg_send(cmnos_thread_blk *thread, uint32_t msg_id, uint64_t a, uint64_t b, uint64_t c)
{
    uint64_t *p = static_cast<uint64_t *>(reserve(thread, msg_id, 24, CMNOS_MSG_KIND_CALL));
    if (p == nullptr)
        return 0;
    p[0] = a;
    p[1] = b;
    p[2] = c;
    cmnos_thread_msg_post_ex(thread);
    return 1;
}

/* Runs the message at the read index, then frees its slots; false for a
 * wrap marker, which only sends the reader to slot 0. */
static bool run_one(cmnos_thread_blk *thread, cmnos_msg_fifo *f)
{
    uint64_t head = f->slot[f->read_idx];
    uint32_t w0 = static_cast<uint32_t>(head);
    uint32_t kind = w0 >> k_kind_shift;
    if (kind == CMNOS_MSG_KIND_WRAP) {
        kora_mutex_lock(&f->lock);
        f->read_idx = 0;
        kora_mutex_unlock(&f->lock);
        return false;
    }
    uint32_t id = w0 & k_id_mask;
    uint32_t bytes = static_cast<uint32_t>(head >> 32);
    if ((kind != CMNOS_MSG_KIND_DATA && kind != CMNOS_MSG_KIND_CALL) || id >= CMNOS_COMM_FN_ENTRIES)
        cmnos_assert_fail("cmnos_thread", "cmnos_thread_msg_rx_private_base", 3628);
    const cmnos_comm_fn *tbl = thread->handlers != nullptr ? thread->handlers : cmnos_comm_fn_tbl;
    const cmnos_comm_fn &fn = tbl[id];
    uint64_t *payload = &f->slot[f->read_idx + 1];
    hist_begin(thread->msg_hist, thread->msg_hist_idx, w0, static_cast<uint32_t>(kora_timer_get_ticks()));
    if (fn.handler != nullptr) {
        if (kind == CMNOS_MSG_KIND_DATA)
            reinterpret_cast<cmnos_msg_data_fn_t>(fn.handler)(fn.arg, payload, bytes);
        else
            reinterpret_cast<cmnos_msg_call_fn_t>(fn.handler)(fn.arg, payload[0], payload[1], payload[2]);
    }
    hist_end(thread->msg_hist, &thread->msg_hist_idx, thread->msg_slow, &thread->msg_slow_idx);
    __atomic_store_n(&thread->runs, thread->runs + 1, __ATOMIC_RELEASE);
    if (cmnos_thread_stack_check(thread) != 0)
        cmnos_assert_fail("cmnos_thread", "cmnos_thread_msg_rx_private_base", 3665);
    kora_mutex_lock(&f->lock);
    f->read_idx = (f->read_idx + slots_for(bytes)) % f->size;
    kora_mutex_unlock(&f->lock);
    return true;
}

uint32_t cmnos_thread_msg_rx_private_base(cmnos_thread_blk *thread, cmnos_msg_fifo *f)
{
    f->rx_calls++;
    if (f->draining)
        return 0;
    f->draining = 1;
    const uint64_t start = kora_timer_get_ticks();
    const uint64_t budget = kora_us_to_ticks(CMNOS_MSG_DRAIN_MS * 1000ull);
    uint32_t run = 0;
    uint32_t left = 0;
    while (f->read_idx != __atomic_load_n(&f->write_idx, __ATOMIC_ACQUIRE)) {
        if (run > thread->max_msgs || (run > 1 && kora_timer_get_ticks() - start > budget)) {
            left = 1;
            break;
        }
        if (run_one(thread, f))
            run++;
    }
    f->draining = 0;
    return left;
}

uint32_t cmnos_thread_msg_rx_hdlr(void *blk)
{
    cmnos_thread_blk *me = static_cast<cmnos_thread_blk *>(blk);
    return cmnos_thread_msg_rx_private_base(me, &me->shared_fifo) ? CMNOS_SIG_RES_AGAIN : CMNOS_SIG_RES_CONTINUE;
}
