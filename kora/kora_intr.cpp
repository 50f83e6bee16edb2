/*
 * Interrupts: an interrupt number delivered as bits on a signal object.
 *
 * The image's interrupt threads register an interrupt to mask bits of their
 * own signal object, wait on it, serve the hardware and acknowledge; the
 * acknowledge re-arms the interrupt.  The hardware model raises interrupts
 * from its own threads (kora_sim::raise_interrupt), tests from theirs.
 *
 * On the target the kernel's interrupt controller driver does this and the
 * line comes from the hardware; here a table of 1024 entries keeps each
 * interrupt's state and a raise is a call.  Per interrupt:
 *  - a raise marks it pending; it is delivered (the bits set) when it is
 *    registered, enabled and not already being served, and is then being
 *    served until acknowledged.  Raises before registration or while
 *    disabled stay pending and are delivered at registration or enable;
 *  - edge trigger: delivery consumes the raise; raises while being served
 *    are remembered once and delivered once after the acknowledge;
 *  - level trigger (the default): the line stays raised after delivery
 *    until kora_intr_clear, so an acknowledge with the source still raised
 *    delivers again, as a level line that nobody cleared fires again;
 *  - a pulse (kora_sim::pulse_interrupt, a line raised from outside with
 *    no source that holds it) is delivered once whatever the trigger: the
 *    delivery consumes it, and a pulse while being served is remembered
 *    once and delivered once after the acknowledge;
 *  - kora_intr_clear drops the pending raise and pulse (for level: lowers
 *    the line);
 *  - kora_intr_status reports that pending raise; the trigger is kept as
 *    (sensitivity, polarity), and the polarity is only recorded, since a
 *    raise here is the active edge or level whatever its polarity.
 *
 * Locking rule: g_lock covers the table and the acknowledge log; signal bits
 * are set under it, so that a deregistered interrupt never touches a signal
 * object its owner may already have destroyed.  Nothing here may block for
 * long: the model raises interrupts from its data path.
 */
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "kora/kora_wait.h"

namespace {

constexpr uint32_t INTR_COUNT = 1024;
constexpr uint32_t ACK_LOG_SIZE = 65536;

struct intr_state {
    kora_signal_t *sig;
    uint32_t mask;
    kora_thread_t owner;     /* the thread that registered it */
    bool registered;
    bool disabled;           /* enabled is the state at start */
    bool pending;            /* raised and not yet delivered (or still raised) */
    bool pulsed;             /* a pulse not yet delivered */
    bool in_service;         /* delivered, not yet acknowledged */
    int trigger;             /* the sensitivity: KORA_INTR_LEVEL or KORA_INTR_EDGE */
    uint32_t polarity;       /* 0 active high / rising, 1 active low / falling */
    uint32_t held;           /* raising threads still running (lock-step): not delivered meanwhile */
};

std::mutex g_lock;
intr_state g_intr[INTR_COUNT];

/* The last ACK_LOG_SIZE acknowledges: bounded, since a running image
 * acknowledges for ever. */
uint32_t g_ack_log[ACK_LOG_SIZE];
uint64_t g_ack_total;
uint64_t g_announces;

bool valid(uint32_t intr) { return intr < INTR_COUNT; }

/* Sets the bits when the interrupt may be delivered now.  g_lock held. */
void deliver_if_due(uint32_t intr)
{
    intr_state &s = g_intr[intr];
    if (!s.registered || s.disabled || !(s.pending || s.pulsed) || s.in_service || s.held != 0)
        return;
    s.in_service = true;
    s.pulsed = false;
    if (s.trigger == KORA_INTR_EDGE)
        s.pending = false;
    kora_signal_set(s.sig, s.mask);
}

/* ---- raises kept until their thread stops running -----------------------------------
 *
 * On the target an interrupt the hardware raises while a thread writes its
 * registers reaches its interrupt thread after some time of the hardware's
 * own (a transmission ends), by which the writer has long gone on.  The
 * model serves the write at once on the writer's thread, so the woken
 * interrupt thread and the writer run at the same time of the virtual
 * clock, in whatever order the machine picks: the firmware takes one path
 * or another (a wait for a post still finishing on the writer), and two
 * seeded runs part.  In lock-step the raise marks the line at once (a
 * clear meanwhile lowers it, as on the hardware) but its delivery waits
 * until the writer stops running, so that the writer always gets as far
 * as it can first.  tl_kept lists the lines the thread holds. */
thread_local bool tl_image_thread;
thread_local bool tl_flushing;
thread_local std::vector<uint32_t> tl_kept;
int g_lockstep = -1; /* -1 not read yet (atomic access) */

bool lockstep_on()
{
    int v = __atomic_load_n(&g_lockstep, __ATOMIC_RELAXED);
    if (v < 0) {
        const char *e = std::getenv("KORA_LOCKSTEP");
        v = e != nullptr && std::strcmp(e, "1") == 0 ? 1 : 0;
        __atomic_store_n(&g_lockstep, v, __ATOMIC_RELAXED);
    }
    return v == 1 && kora_sim::virtual_clock();
}

/* True when the raise's delivery waits for the calling thread.  g_lock
 * held. */
bool hold_for_raiser(uint32_t intr)
{
    if (!tl_image_thread || tl_flushing || !kora_wait::counted_here() || !lockstep_on())
        return false;
    for (uint32_t k : tl_kept)
        if (k == intr)
            return true;
    tl_kept.push_back(intr);
    g_intr[intr].held++;
    return true;
}

}  // namespace

void kora_wait::raises_image_thread(void) { tl_image_thread = true; }

void kora_wait::raises_flush(void)
{
    if (tl_flushing || tl_kept.empty())
        return;
    tl_flushing = true;
    std::vector<uint32_t> kept;
    kept.swap(tl_kept);
    {
        std::lock_guard lk(g_lock);
        for (uint32_t intr : kept) {
            g_intr[intr].held--;
            deliver_if_due(intr);
        }
    }
    tl_flushing = false;
}

int kora_intr_register(uint32_t intr, kora_signal_t *sig, uint32_t mask)
{
    if (!valid(intr) || !sig || mask == 0)
        return KORA_EINVAL;
    kora_thread_t self = kora_thread_get_id();
    std::lock_guard lk(g_lock);
    intr_state &s = g_intr[intr];
    if (s.registered)
        return KORA_EBUSY;
    s.sig = sig;
    s.mask = mask;
    s.owner = self;
    s.registered = true;
    s.in_service = false;
    deliver_if_due(intr);
    if (kora_sim::trace_on())
        kora_sim::trace("interrupt %u registered by thread %d, bits 0x%x", intr, (int)self, mask);
    return KORA_EOK;
}

int kora_intr_deregister(uint32_t intr)
{
    if (!valid(intr))
        return KORA_EINVAL;
    std::lock_guard lk(g_lock);
    intr_state &s = g_intr[intr];
    if (!s.registered)
        return KORA_ENOTFOUND;
    s.registered = false;
    s.in_service = false;
    s.sig = nullptr;
    s.mask = 0;
    return KORA_EOK;
}

int kora_intr_ack(uint32_t intr)
{
    if (!valid(intr))
        return KORA_EINVAL;
    std::lock_guard lk(g_lock);
    g_ack_log[g_ack_total % ACK_LOG_SIZE] = intr;
    g_ack_total++;
    g_intr[intr].in_service = false;
    deliver_if_due(intr);
    return KORA_EOK;
}

int kora_intr_clear(uint32_t intr)
{
    if (!valid(intr))
        return KORA_EINVAL;
    std::lock_guard lk(g_lock);
    g_intr[intr].pending = false;
    g_intr[intr].pulsed = false;
    return KORA_EOK;
}

int kora_intr_raise(uint32_t intr)
{
    if (!valid(intr))
        return KORA_EINVAL;
    std::lock_guard lk(g_lock);
    g_intr[intr].pending = true;
    if (hold_for_raiser(intr))
        return KORA_EOK;
    deliver_if_due(intr);
    return KORA_EOK;
}

int kora_intr_set_trigger(uint32_t intr, int trigger)
{
    if (!valid(intr) || (trigger != KORA_INTR_LEVEL && trigger != KORA_INTR_EDGE))
        return KORA_EINVAL;
    std::lock_guard lk(g_lock);
    g_intr[intr].trigger = trigger;
    return KORA_EOK;
}

int kora_intr_enable(uint32_t intr)
{
    if (!valid(intr))
        return KORA_EINVAL;
    std::lock_guard lk(g_lock);
    g_intr[intr].disabled = false;
    deliver_if_due(intr);
    return KORA_EOK;
}

int kora_intr_disable(uint32_t intr)
{
    if (!valid(intr))
        return KORA_EINVAL;
    std::lock_guard lk(g_lock);
    g_intr[intr].disabled = true;
    return KORA_EOK;
}

int kora_intr_status(uint32_t intr, int *status)
{
    if (!valid(intr) || status == nullptr)
        return KORA_EINVAL;
    std::lock_guard lk(g_lock);
    *status = g_intr[intr].pending || g_intr[intr].pulsed ? 1 : 0;
    return KORA_EOK;
}

int kora_intr_set_trigger_config(uint32_t intr, uint32_t sensitivity, uint32_t polarity)
{
    if (!valid(intr) || sensitivity > KORA_INTR_EDGE || polarity > 1)
        return KORA_EINVAL;
    std::lock_guard lk(g_lock);
    g_intr[intr].trigger = (int)sensitivity;
    g_intr[intr].polarity = polarity;
    return KORA_EOK;
}

int kora_intr_get_trigger_config(uint32_t intr, uint32_t *sensitivity, uint32_t *polarity)
{
    if (!valid(intr) || sensitivity == nullptr || polarity == nullptr)
        return KORA_EINVAL;
    std::lock_guard lk(g_lock);
    *sensitivity = (uint32_t)g_intr[intr].trigger;
    *polarity = g_intr[intr].polarity;
    return KORA_EOK;
}

/* The kernel records the user domain's signal object so that its interrupt
 * delivery may write it; here every signal object is reachable, so the
 * announce is only counted. */
int kora_intr_signal_announce(kora_signal_t *sig, int pid)
{
    (void)pid;
    if (sig == nullptr)
        return KORA_EINVAL;
    std::lock_guard lk(g_lock);
    g_announces++;
    return KORA_EOK;
}

namespace kora_sim {

uint32_t intr_bound_mask(uint32_t intr, kora_thread_t *owner)
{
    if (!valid(intr))
        return 0;
    std::lock_guard lk(g_lock);
    const intr_state &s = g_intr[intr];
    if (owner != nullptr)
        *owner = s.registered ? s.owner : 0;
    return s.registered ? s.mask : 0;
}

uint64_t intr_signal_announces()
{
    std::lock_guard lk(g_lock);
    return g_announces;
}

void raise_interrupt(uint32_t intr) { kora_intr_raise(intr); }

void set_lockstep(bool on) { __atomic_store_n(&g_lockstep, on ? 1 : 0, __ATOMIC_RELAXED); }

bool pulse_interrupt(uint32_t intr)
{
    if (!valid(intr))
        return false;
    std::lock_guard lk(g_lock);
    g_intr[intr].pulsed = true;
    deliver_if_due(intr);
    return true;
}

std::vector<uint32_t> intr_ack_log()
{
    std::lock_guard lk(g_lock);
    uint64_t n = g_ack_total < ACK_LOG_SIZE ? g_ack_total : ACK_LOG_SIZE;
    std::vector<uint32_t> out;
    out.reserve((size_t)n);
    for (uint64_t i = g_ack_total - n; i < g_ack_total; i++)
        out.push_back(g_ack_log[i % ACK_LOG_SIZE]);
    return out;
}

void intr_ack_log_clear()
{
    std::lock_guard lk(g_lock);
    g_ack_total = 0;
}

}  // namespace kora_sim
