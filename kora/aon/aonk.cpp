/*
 * The always-on core's kernel (see aonk.h): process entry, system calls,
 * cooperative threads, the clock, timers, interrupts and the chip link.
 *
 * The process entry aligns the stack and calls aonk_boot, which maps the
 * register file, sets the parent-death signal, calls the program's main
 * and enters the idle loop.  The idle loop runs ready threads by priority
 * until all wait, runs timers that are due up to the model's target time,
 * calls the idle enter hook, answers IDLE, then blocks on the link for the
 * next message, and calls the exit hook once one came.  The chip's memory
 * (descriptor 4) is mapped beside the register file for aonk_host_mem.  A closed
 * link or a dead parent ends the program with status 0.
 *
 * Everything from the link is checked before use: a packet shorter than
 * its type's length, an unknown type or a line out of range is dropped.
 */
#include "kora/aon/aonk.h"

#include "kora/aon/aonk_link.h"

extern int main(void);

namespace {

/* i386 Linux system calls. */
long sys3(long nr, long a, long b, long c)
{
    long r;
    asm volatile("int $0x80" : "=a"(r) : "a"(nr), "b"(a), "c"(b), "d"(c) : "memory");
    return r;
}

constexpr long NR_EXIT_GROUP = 252, NR_READ = 3, NR_WRITE = 4, NR_GETPPID = 64, NR_PRCTL = 172, NR_OLD_MMAP = 90;
constexpr long PR_SET_PDEATHSIG = 1, SIGKILL_NR = 9;

[[noreturn]] void sys_exit(int code)
{
    for (;;)
        sys3(NR_EXIT_GROUP, code, 0, 0);
}

/* Threads. */
constexpr int MAX_THREADS = 8;
constexpr uint32_t KSTACK_BYTES = 32 * 1024;
enum { T_FREE, T_READY, T_WAITING, T_DONE };

struct thread {
    int state;
    char name[aonk_link::NAME_BYTES];
    uint32_t priority;
    uint32_t stack_addr, stack_bytes; /* as the program gave them */
    uint32_t sp;                      /* saved stack pointer */
    aonk_entry entry;
    void *arg;
    uint64_t wake_us; /* sleeping until, 0: not sleeping */
    alignas(16) uint8_t kstack[KSTACK_BYTES];
};

thread g_threads[MAX_THREADS];
int g_current = -1; /* index of the running thread, -1: idle context */
uint32_t g_idle_sp;

uint64_t g_now;
uint64_t g_target;
aonk_timer *g_timers;

struct irq_row {
    aonk_isr isr;
    void *arg;
    int enabled;
};
irq_row g_irqs[AONK_IRQ_LINES];
uint64_t g_pending; /* lines raised while no handler ran them */

volatile uint32_t *g_regs;
constexpr uint32_t REG_BYTES = 0x04000000u;

uint8_t *g_mem;
aonk_idle_enter_fn g_idle_enter;
aonk_idle_exit_fn g_idle_exit;

aonk_fatal_handler g_fatal_handler;
aonk_exception_fn g_exception_fn;
int g_save_restore_count;

alignas(16) uint8_t g_heap[48 * 1024];
uint32_t g_heap_used;

void write_clock()
{
    g_regs[aonk_link::REG_TIMER_LO / 4] = static_cast<uint32_t>(g_now);
    g_regs[aonk_link::REG_TIMER_HI / 4] = static_cast<uint32_t>(g_now >> 32);
}

}  // namespace

/* Saves the callee-saved registers and the stack pointer in *save, loads
 * the stack pointer next and returns into what it saved. */
extern "C" void aonk_switch(uint32_t *save, uint32_t next);
asm(".text\n"
    ".globl aonk_switch\n"
    "aonk_switch:\n"
    "  movl 4(%esp), %eax\n"
    "  movl 8(%esp), %edx\n"
    "  pushl %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl %esp, (%eax)\n"
    "  movl %edx, %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");

extern "C" [[noreturn]] void aonk_boot(void);
/* The reset entry: the first byte of the program's text (the linker
 * places the section .aon_reset at the entry address). */
asm(".section .aon_reset,\"ax\",@progbits\n"
    ".globl aonk_reset_entry\n"
    "aonk_reset_entry:\n"
    "  xorl %ebp, %ebp\n"
    "  andl $-16, %esp\n"
    "  call aonk_boot\n"
    "  hlt\n"
    ".text\n");

extern "C" void *memcpy(void *d, const void *s, size_t n)
{
    uint8_t *dp = static_cast<uint8_t *>(d);
    const uint8_t *sp = static_cast<const uint8_t *>(s);
    while (n--)
        *dp++ = *sp++;
    return d;
}

extern "C" void *memset(void *d, int c, size_t n)
{
    uint8_t *dp = static_cast<uint8_t *>(d);
    while (n--)
        *dp++ = static_cast<uint8_t>(c);
    return d;
}

extern "C" int memcmp(const void *a, const void *b, size_t n)
{
    const uint8_t *x = static_cast<const uint8_t *>(a), *y = static_cast<const uint8_t *>(b);
    for (; n; n--, x++, y++)
        if (*x != *y)
            return *x < *y ? -1 : 1;
    return 0;
}

extern "C" size_t strlen(const char *s)
{
    size_t n = 0;
    while (s[n])
        n++;
    return n;
}

namespace {

void send(const uint32_t *w, uint32_t words)
{
    sys3(NR_WRITE, aonk_link::FD_LINK, reinterpret_cast<long>(w), static_cast<long>(words * 4));
}

void copy_name(char *dst, const char *src)
{
    uint32_t i = 0;
    for (; src != nullptr && src[i] != '\0' && i + 1 < aonk_link::NAME_BYTES; i++)
        dst[i] = src[i];
    for (; i < aonk_link::NAME_BYTES; i++)
        dst[i] = '\0';
}

/* Back to the idle context from a thread. */
void to_idle()
{
    int me = g_current;
    g_current = -1;
    aonk_switch(&g_threads[me].sp, g_idle_sp);
}

extern "C" [[noreturn]] void aonk_thread_start(void)
{
    thread &t = g_threads[g_current];
    t.entry(t.arg);
    aonk_thread_exit();
}

/* Runs ready threads, highest priority first, until none is ready. */
void run_ready()
{
    for (;;) {
        int best = -1;
        for (int i = 0; i < MAX_THREADS; i++) {
            thread &t = g_threads[i];
            if (t.state == T_WAITING && t.wake_us != 0 && t.wake_us <= g_now) {
                t.wake_us = 0;
                t.state = T_READY;
            }
            if (t.state == T_READY && (best < 0 || t.priority < g_threads[best].priority))
                best = i;
        }
        if (best < 0)
            return;
        g_current = best;
        aonk_switch(&g_idle_sp, g_threads[best].sp);
    }
}

/* The earliest time something waits for: a timer or a sleeping thread;
 * 0 when nothing does. */
uint64_t next_due()
{
    uint64_t due = 0;
    for (aonk_timer *t = g_timers; t != nullptr; t = t->next)
        if (t->active && (due == 0 || t->expiry_us < due))
            due = t->expiry_us;
    for (int i = 0; i < MAX_THREADS; i++)
        if (g_threads[i].state == T_WAITING && g_threads[i].wake_us != 0 && (due == 0 || g_threads[i].wake_us < due))
            due = g_threads[i].wake_us;
    return due;
}

void fire_timers()
{
    for (aonk_timer *t = g_timers; t != nullptr; t = t->next) {
        if (!t->active || t->expiry_us > g_now)
            continue;
        if (t->period_us != 0)
            t->expiry_us += t->period_us;
        else
            t->active = 0;
        t->fn(t->arg);
    }
}

void run_irq(uint32_t line)
{
    irq_row &r = g_irqs[line];
    if (r.isr == nullptr || !r.enabled) {
        g_pending |= 1ull << line;
        return;
    }
    g_pending &= ~(1ull << line);
    r.isr(r.arg);
}

/* Runs threads and timers up to the target time. */
void settle()
{
    run_ready();
    for (;;) {
        uint64_t due = next_due();
        if (due == 0 || due > g_target)
            break;
        if (due > g_now)
            g_now = due;
        fire_timers();
        run_ready();
    }
    if (g_now < g_target)
        g_now = g_target;
    write_clock();
}

void answer_threads()
{
    uint32_t n = 0;
    for (int i = 0; i < MAX_THREADS; i++) {
        const thread &t = g_threads[i];
        if (t.state == T_FREE)
            continue;
        uint32_t w[aonk_link::THREAD_WORDS] = {aonk_link::C_THREAD,
                                               static_cast<uint32_t>(i + 1),
                                               t.priority,
                                               t.stack_bytes,
                                               t.stack_addr,
                                               t.state == T_READY     ? aonk_link::T_READY
                                               : t.state == T_WAITING ? aonk_link::T_WAITING
                                                                      : aonk_link::T_DONE};
        memcpy(&w[6], t.name, aonk_link::NAME_BYTES);
        send(w, aonk_link::THREAD_WORDS);
        n++;
    }
    uint32_t end[aonk_link::THREADS_END_WORDS] = {aonk_link::C_THREADS_END, n};
    send(end, aonk_link::THREADS_END_WORDS);
}

void stop_timer_named(const uint32_t *w)
{
    char name[aonk_link::NAME_BYTES];
    memcpy(name, w, aonk_link::NAME_BYTES);
    name[aonk_link::NAME_BYTES - 1] = '\0';
    for (aonk_timer *t = g_timers; t != nullptr; t = t->next) {
        char mine[aonk_link::NAME_BYTES];
        copy_name(mine, t->name);
        if (memcmp(mine, name, aonk_link::NAME_BYTES) == 0)
            t->active = 0;
    }
}

void send_idle()
{
    uint32_t w[aonk_link::IDLE_WORDS] = {
        aonk_link::C_IDLE, static_cast<uint32_t>(g_now), static_cast<uint32_t>(g_now >> 32)};
    send(w, aonk_link::IDLE_WORDS);
}

/* Settles, runs the idle enter hook and answers IDLE. */
uint32_t g_entered;
int g_in_idle;

void go_idle()
{
    settle();
    if (g_idle_enter != nullptr) {
        g_entered = g_idle_enter(aonk_next_deadline());
        g_in_idle = 1;
    }
    send_idle();
}

[[noreturn]] void idle_loop()
{
    go_idle();
    for (;;) {
        uint32_t w[aonk_link::MAX_WORDS];
        long n = sys3(NR_READ, aonk_link::FD_LINK, reinterpret_cast<long>(w), sizeof w);
        if (n == -4) /* EINTR */
            continue;
        if (n <= 0)
            sys_exit(0);
        if (g_in_idle && g_idle_exit != nullptr) {
            g_in_idle = 0;
            g_idle_exit(g_entered);
        }
        uint32_t words = static_cast<uint32_t>(n) / 4;
        if (words == 0)
            continue;
        switch (w[0]) {
        case aonk_link::M_ADVANCE:
            if (words < aonk_link::ADVANCE_WORDS)
                break;
            g_target = w[1] | static_cast<uint64_t>(w[2]) << 32;
            go_idle();
            break;
        case aonk_link::M_IRQ:
            if (words < aonk_link::IRQ_WORDS)
                break;
            for (uint32_t i = 1; i < words; i++)
                if (w[i] < AONK_IRQ_LINES)
                    run_irq(w[i]);
            go_idle();
            break;
        case aonk_link::M_THREADS: answer_threads(); break;
        case aonk_link::M_TIMER_STOP:
            if (words < aonk_link::TIMER_STOP_WORDS)
                break;
            stop_timer_named(&w[1]);
            go_idle();
            break;
        default: break;
        }
    }
}

}  // namespace

extern "C" [[noreturn]] void aonk_boot(void)
{
    /* The old mmap call takes its six arguments as one block. */
    const uint32_t margs[6] = {
        0, REG_BYTES, 3 /* read, write */, 1 /* shared */, static_cast<uint32_t>(aonk_link::FD_REGS), 0};
    long p = sys3(NR_OLD_MMAP, reinterpret_cast<long>(margs), 0, 0);
    if (p < 0 && p > -4096)
        sys_exit(120);
    g_regs = reinterpret_cast<volatile uint32_t *>(p);
    const uint32_t mem_args[6] = {0, aonk_link::MEM_BYTES, 3, 1, static_cast<uint32_t>(aonk_link::FD_MEM), 0};
    p = sys3(NR_OLD_MMAP, reinterpret_cast<long>(mem_args), 0, 0);
    g_mem = (p < 0 && p > -4096) ? nullptr : reinterpret_cast<uint8_t *>(p);
    sys3(NR_PRCTL, PR_SET_PDEATHSIG, SIGKILL_NR, 0);
    if (sys3(NR_GETPPID, 0, 0, 0) == 1)
        sys_exit(0);
    main();
    idle_loop();
}

int aonk_thread_create(const char *name, uint32_t priority, void *stack, uint32_t stack_bytes, aonk_entry entry,
                       void *arg)
{
    if (entry == nullptr || name == nullptr)
        return AONK_ERR_ARG;
    for (int i = 0; i < MAX_THREADS; i++) {
        thread &t = g_threads[i];
        if (t.state != T_FREE)
            continue;
        copy_name(t.name, name);
        t.priority = priority;
        t.stack_addr = reinterpret_cast<uint32_t>(stack);
        t.stack_bytes = stack_bytes;
        t.entry = entry;
        t.arg = arg;
        t.wake_us = 0;
        /* The frame aonk_switch pops: four registers, then the return
         * address, placed so that the entry sees the stack as after a
         * call from a 16-byte aligned frame. */
        uint32_t top = reinterpret_cast<uint32_t>(t.kstack + KSTACK_BYTES) & ~15u;
        uint32_t ret = top - 24;
        *reinterpret_cast<uint32_t *>(ret) = reinterpret_cast<uint32_t>(&aonk_thread_start);
        t.sp = ret - 16;
        for (uint32_t k = 0; k < 4; k++)
            reinterpret_cast<uint32_t *>(t.sp)[k] = 0;
        t.state = T_READY;
        return i + 1;
    }
    return AONK_ERR_FULL;
}

void aonk_thread_exit(void)
{
    if (g_current < 0)
        sys_exit(121);
    g_threads[g_current].state = T_DONE;
    to_idle();
    sys_exit(122);
}

uint32_t aonk_thread_self(void) { return g_current < 0 ? 0 : static_cast<uint32_t>(g_current + 1); }

void aonk_signal_init(aonk_signal *s)
{
    s->bits = 0;
    s->waiter = 0;
}

void aonk_signal_set(aonk_signal *s, uint32_t mask)
{
    s->bits |= mask;
    if (s->waiter != 0) {
        thread &t = g_threads[s->waiter - 1];
        if (t.state == T_WAITING) {
            t.state = T_READY;
            t.wake_us = 0;
        }
    }
}

void aonk_signal_clear(aonk_signal *s, uint32_t mask) { s->bits &= ~mask; }

uint32_t aonk_signal_wait(aonk_signal *s, uint32_t mask)
{
    while ((s->bits & mask) == 0) {
        if (g_current < 0)
            return 0; /* the idle context never waits */
        s->waiter = g_current + 1;
        g_threads[g_current].state = T_WAITING;
        to_idle();
    }
    s->waiter = 0;
    return s->bits & mask;
}

void aonk_mutex_init(aonk_mutex *m)
{
    m->owner = 0;
    aonk_signal_init(&m->freed);
}

void aonk_mutex_lock(aonk_mutex *m)
{
    int me = g_current + 1;
    while (m->owner != 0 && m->owner != me) {
        aonk_signal_clear(&m->freed, 1);
        aonk_signal_wait(&m->freed, 1);
    }
    m->owner = me;
}

void aonk_mutex_unlock(aonk_mutex *m)
{
    m->owner = 0;
    aonk_signal_set(&m->freed, 1);
}

int aonk_timer_def(aonk_timer *t, const char *name, aonk_timer_fn fn, void *arg)
{
    if (t == nullptr || fn == nullptr)
        return AONK_ERR_ARG;
    for (aonk_timer *k = g_timers; k != nullptr; k = k->next)
        if (k == t)
            return AONK_ERR;
    t->name = name;
    t->fn = fn;
    t->arg = arg;
    t->active = 0;
    t->next = g_timers;
    g_timers = t;
    return AONK_OK;
}

int aonk_timer_set(aonk_timer *t, uint64_t delay_us, uint64_t period_us)
{
    if (t == nullptr || t->fn == nullptr)
        return AONK_ERR_ARG;
    t->expiry_us = g_now + delay_us;
    t->period_us = period_us;
    t->active = 1;
    return AONK_OK;
}

void aonk_timer_stop(aonk_timer *t) { t->active = 0; }

uint64_t aonk_now_us(void) { return g_now; }

void aonk_sleep_us(uint64_t us)
{
    if (g_current < 0) {
        aonk_busywait_us(static_cast<uint32_t>(us));
        return;
    }
    g_threads[g_current].wake_us = g_now + (us == 0 ? 1 : us);
    g_threads[g_current].state = T_WAITING;
    to_idle();
}

void aonk_busywait_us(uint32_t us)
{
    g_now += us;
    if (g_target < g_now)
        g_target = g_now;
    write_clock();
}

int aonk_irq_register(uint32_t line, aonk_isr isr, void *arg)
{
    if (line >= AONK_IRQ_LINES || isr == nullptr)
        return AONK_ERR_ARG;
    if (g_irqs[line].isr != nullptr)
        return AONK_ERR;
    g_irqs[line] = {isr, arg, 1};
    return AONK_OK;
}

int aonk_irq_deregister(uint32_t line)
{
    if (line >= AONK_IRQ_LINES || g_irqs[line].isr == nullptr)
        return AONK_ERR_ARG;
    g_irqs[line] = {};
    return AONK_OK;
}

int aonk_irq_enable(uint32_t line, int enable)
{
    if (line >= AONK_IRQ_LINES || g_irqs[line].isr == nullptr)
        return AONK_ERR_ARG;
    g_irqs[line].enabled = enable != 0;
    return AONK_OK;
}

int aonk_irq_state(uint32_t line, int *enabled)
{
    if (line >= AONK_IRQ_LINES)
        return -1;
    *enabled = g_irqs[line].enabled;
    return g_irqs[line].isr != nullptr;
}

uint32_t aonk_reg_read(uint32_t offset) { return g_regs[(offset & (REG_BYTES - 1)) / 4]; }

void aonk_reg_write(uint32_t offset, uint32_t value) { g_regs[(offset & (REG_BYTES - 1)) / 4] = value; }

void aonk_reg_write_fx(uint32_t offset, uint32_t value)
{
    aonk_reg_write(offset, value);
    uint32_t w[aonk_link::WRITE_WORDS] = {
        aonk_link::C_WRITE, static_cast<uint32_t>(g_now), static_cast<uint32_t>(g_now >> 32), offset, value};
    send(w, aonk_link::WRITE_WORDS);
    for (;;) {
        uint32_t r[aonk_link::MAX_WORDS];
        long n = sys3(NR_READ, aonk_link::FD_LINK, reinterpret_cast<long>(r), sizeof r);
        if (n == -4)
            continue;
        if (n <= 0)
            sys_exit(0);
        if (n >= 4 && r[0] == aonk_link::M_ACK)
            return;
    }
}

int aonk_save_restore_register(void (*save)(void), void (*restore)(void))
{
    if (save == nullptr || restore == nullptr || g_save_restore_count >= 8)
        return AONK_ERR;
    g_save_restore_count++;
    return AONK_OK;
}

void *aonk_host_mem(uint64_t bus, uint32_t len)
{
    if (g_mem == nullptr || bus < aonk_link::MEM_BUS || len > aonk_link::MEM_BYTES ||
        bus - aonk_link::MEM_BUS > aonk_link::MEM_BYTES - len)
        return nullptr;
    return g_mem + static_cast<uint32_t>(bus - aonk_link::MEM_BUS);
}

int aonk_idle_hooks_register(aonk_idle_enter_fn enter, aonk_idle_exit_fn exit)
{
    if (enter == nullptr || exit == nullptr || g_idle_enter != nullptr)
        return AONK_ERR;
    g_idle_enter = enter;
    g_idle_exit = exit;
    return AONK_OK;
}

uint64_t aonk_next_deadline(void)
{
    uint64_t set = aonk_reg_read(aonk_link::REG_DEADLINE_LO) |
                   static_cast<uint64_t>(aonk_reg_read(aonk_link::REG_DEADLINE_HI)) << 32;
    if (set != 0)
        return set;
    uint64_t due = next_due();
    return due == 0 ? ~0ull : due;
}

void *aonk_malloc(uint32_t n)
{
    uint32_t rounded = (n + 15u) & ~15u;
    if (n == 0 || rounded < n || rounded > sizeof g_heap - g_heap_used)
        return nullptr;
    void *p = g_heap + g_heap_used;
    g_heap_used += rounded;
    return p;
}

void aonk_log(const char *fmt, uint32_t count, const uint32_t *args)
{
    if (count > aonk_link::MAX_LOG_ARGS)
        count = aonk_link::MAX_LOG_ARGS;
    uint32_t w[aonk_link::LOG_HEAD_WORDS + aonk_link::MAX_LOG_ARGS] = {aonk_link::C_LOG,
                                                                       static_cast<uint32_t>(g_now),
                                                                       static_cast<uint32_t>(g_now >> 32),
                                                                       reinterpret_cast<uint32_t>(fmt),
                                                                       count};
    for (uint32_t i = 0; i < count; i++)
        w[aonk_link::LOG_HEAD_WORDS + i] = args[i];
    send(w, aonk_link::LOG_HEAD_WORDS + count);
}

int aonk_fatal_handler_register(aonk_fatal_handler h)
{
    if (h == nullptr)
        return AONK_ERR_ARG;
    g_fatal_handler = h;
    return AONK_OK;
}

void aonk_exit(uint32_t status)
{
    uint32_t w[aonk_link::EXIT_WORDS] = {
        aonk_link::C_EXIT, static_cast<uint32_t>(g_now), static_cast<uint32_t>(g_now >> 32), status};
    send(w, aonk_link::EXIT_WORDS);
    sys_exit(static_cast<int>(status & 0xFF));
}

void aonk_fatal(void)
{
    static int entered;
    uint32_t status = 0xFF;
    if (!entered && g_fatal_handler != nullptr) {
        entered = 1;
        status = g_fatal_handler();
    }
    aonk_exit(status);
}

int aonk_exception_handler_register(aonk_exception_fn fn)
{
    if (fn == nullptr)
        return AONK_ERR_ARG;
    g_exception_fn = fn;
    return AONK_OK;
}

__attribute__((noinline)) void aonk_ecall(void)
{
    uint32_t pc = reinterpret_cast<uint32_t>(__builtin_return_address(0));
    if (g_exception_fn == nullptr)
        aonk_fatal();
    g_exception_fn(aonk_thread_self(), pc);
}
