/*
 * Interrupt-to-signal bindings of the WLAN threads.
 *
 * An interrupt service thread calls cmnos_thread_intr_arrive for each
 * arrival; the arrival either runs an inline handler, raises the bound
 * thread's signal bit, or is remembered as pending until a binding or an
 * inline handler comes.  Thread init functions bind interrupts during
 * start-up (cmnos_thread_irq_bind); the loop reads the per-thread map to
 * acknowledge the interrupt of a served bit.  A software trigger
 * (cmnos_intr_trigger) arrives the same way, on the triggering thread.
 *
 * Locking: one lock guards each record's pending flag against the race of
 * an arrival with a binding; raising a bit needs none.  A binding outside
 * the 64 bits or the 76 interrupt ids would write past the records, so it
 * stops the image.
 */
/* One module split by concern: its records name the module. */
#undef FW_SRC_NAME
#define FW_SRC_NAME "cmnos_thread"

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_internal.h"
#include "platform/cmnos/cmnos_thread_testing.h"

struct cmnos_intr_rec {
    kora_signal64_t *sig;
    uint32_t bit;
    uint32_t pending;
    cmnos_intr_inline_fn_t inline_fn;
};

static cmnos_intr_rec cmnos_intr_recs[CMNOS_INTR_MAX];
static uint32_t cmnos_intr_arrivals[CMNOS_INTR_MAX];
static uint8_t cmnos_intr_bit_map[CMNOS_THREAD_MAX_IDS][64];
static void *cmnos_intr_handlers[CMNOS_INTR_MAX];
/* Every interrupt starts unbound (bit 0xFF), not bound to thread 0 bit 0. */
struct cmnos_intr_words {
    uint32_t w[CMNOS_INTR_MAX];
};
static constexpr cmnos_intr_words cmnos_intr_words_unbound(void)
{
    cmnos_intr_words v{};
    for (uint32_t i = 0; i < CMNOS_INTR_MAX; i++)
        v.w[i] = CMNOS_INTR_UNBOUND_BIT;
    return v;
}
static cmnos_intr_words cmnos_intr_binding = cmnos_intr_words_unbound();

static kora_mutex_t cmnos_intr_lock;

void cmnos_thread_irq_bind(uint32_t irq, cmnos_thread_blk *thread, uint32_t bit)
{
    A_ASSERT(bit < 64);
    A_ASSERT(irq < CMNOS_INTR_MAX);
    A_ASSERT(thread != nullptr && thread->thread_id < CMNOS_THREAD_MAX_IDS);
    kora_mutex_lock(&cmnos_intr_lock);
    cmnos_intr_rec *r = &cmnos_intr_recs[irq];
    r->sig = thread->sig;
    r->bit = bit;
    cmnos_intr_bit_map[thread->thread_id][bit] = (uint8_t)irq;
    __atomic_fetch_add(&cmnos_intr_ack_gen, 1u, __ATOMIC_RELEASE);
    bool was_pending = r->pending != 0;
    r->pending = 0;
    kora_mutex_unlock(&cmnos_intr_lock);
    if (was_pending)
        cmnos_thread_signal_raise(thread->sig, bit);
}

uint32_t cmnos_thread_irq_of_bit(uint32_t thread_id, uint32_t bit)
{
    if (thread_id >= CMNOS_THREAD_MAX_IDS || bit >= 64)
        return 0;
    return cmnos_intr_bit_map[thread_id][bit];
}

void cmnos_intr_pending_run(uint32_t irq, cmnos_intr_inline_fn_t handler)
{
    if (irq >= CMNOS_INTR_MAX)
        return;
    kora_mutex_lock(&cmnos_intr_lock);
    cmnos_intr_rec *r = &cmnos_intr_recs[irq];
    r->inline_fn = handler;
    bool was_pending = r->pending != 0;
    r->pending = 0;
    kora_mutex_unlock(&cmnos_intr_lock);
    if (was_pending && handler)
        handler(irq);
}

void cmnos_intr_pending_forget(void)
{
    kora_mutex_lock(&cmnos_intr_lock);
    for (cmnos_intr_rec &r : cmnos_intr_recs)
        r.pending = 0;
    kora_mutex_unlock(&cmnos_intr_lock);
}

void cmnos_thread_intr_arrive(uint32_t irq)
{
    if (irq >= CMNOS_INTR_MAX)
        return;
    if (cmnos_thread_intr_filtered())
        return;
    __atomic_add_fetch(&cmnos_intr_arrivals[irq], 1u, __ATOMIC_RELAXED);
    kora_mutex_lock(&cmnos_intr_lock);
    cmnos_intr_rec r = cmnos_intr_recs[irq];
    if (r.inline_fn == nullptr && r.sig == nullptr)
        cmnos_intr_recs[irq].pending = 1;
    kora_mutex_unlock(&cmnos_intr_lock);
    if (r.inline_fn) {
        r.inline_fn(irq);
        return;
    }
    if (r.sig)
        cmnos_thread_signal_raise(r.sig, r.bit);
}

static uint32_t cmnos_intr_trigger_cnt[CMNOS_INTR_MAX];

void cmnos_intr_trigger(uint32_t irq)
{
    if (irq >= CMNOS_INTR_MAX)
        return;
    __atomic_add_fetch(&cmnos_intr_trigger_cnt[irq], 1u, __ATOMIC_RELAXED);
    cmnos_thread_intr_arrive(irq);
}

uint32_t cmnos_intr_triggers(uint32_t irq)
{
    return irq < CMNOS_INTR_MAX ? __atomic_load_n(&cmnos_intr_trigger_cnt[irq], __ATOMIC_RELAXED) : 0u;
}

uint32_t cmnos_thread_intr_arrivals(uint32_t irq)
{
    return irq < CMNOS_INTR_MAX ? cmnos_intr_arrivals[irq] : 0;
}

/* ---- handlers bound to interrupts ------------------------------------------------ */

void cmnos_intr_binding_word_set(uint32_t irq, uint32_t word)
{
    if (irq < CMNOS_INTR_MAX)
        cmnos_intr_binding.w[irq] = word;
}

uint32_t cmnos_intr_binding_word_get(uint32_t irq)
{
    return irq < CMNOS_INTR_MAX ? cmnos_intr_binding.w[irq] : CMNOS_INTR_UNBOUND_BIT;
}

void cmnos_intr_handler_set(uint32_t irq, void *handler)
{
    if (irq >= CMNOS_INTR_MAX)
        return;
    cmnos_intr_handlers[irq] = handler;
    if (handler == nullptr)
        return;
    uint32_t word = cmnos_intr_binding.w[irq];
    uint32_t bit = word & 0xFF;
    if (bit == CMNOS_INTR_UNBOUND_BIT)
        return;
    cmnos_thread_signal_handler_set(word >> 16, bit, handler);
}

void *cmnos_intr_handler_get(uint32_t irq)
{
    return irq < CMNOS_INTR_MAX ? cmnos_intr_handlers[irq] : nullptr;
}
