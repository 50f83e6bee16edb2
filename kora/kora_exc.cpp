/*
 * K3 exception path: faults of image code, as the kernel reports them.
 *
 * On the target the kernel catches a fault of a protection-domain thread,
 * stops that thread and hands a nine-word description to the domain's
 * error thread, which waits in kora_exception_wait (err_kvi_client).  Here
 * the host's fault signals (SIGSEGV, SIGFPE, SIGILL, SIGBUS) stand for the
 * fault: the handler fills the words, hands them to a waiting thread and
 * parks the faulting thread for good.  With nobody waiting, the stand-in
 * ends the domain itself: exit record status 1, kind EXIT_EXCEPTION.
 *
 * Words: 0 the signal number, 1 the fault address, 2 the faulting program
 * counter, 3 the kora thread id of the faulting thread (0 for a thread that
 * the stand-in did not start), the rest 0.  The cause returned to the
 * waiter is the signal number.
 *
 * The handler runs on an alternate signal stack (set up for every stand-in
 * thread as it starts), so that a stack overflow is reported too.  It is
 * async-signal-safe: atomics and futex calls only.  A report travels
 * through a one-slot mailbox; a reporter first claims one waiter, so every
 * report it posts has a thread that will take it.
 */
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <linux/futex.h>

#include <climits>
#include <cstdlib>
#include <cstdint>
#include <mutex>

#include "kora/kora.h"
#include "kora/kora_exit.h"
#include "kora/kora_internal.h"
#include "kora/kora_sim.h"
#include "kora/kora_wait.h"

namespace {

constexpr int k_fault_signals[] = {SIGSEGV, SIGFPE, SIGILL, SIGBUS};

#if defined(FW_SANITIZE) || defined(__SANITIZE_ADDRESS__)
constexpr size_t k_alt_stack_size = 256 * 1024;
#else
constexpr size_t k_alt_stack_size = 64 * 1024;
#endif

std::once_flag g_install_once;
bool g_trace; /* read once at install: the handler may not ask */

/* Mailbox states. */
enum : uint32_t { BOX_EMPTY = 0, BOX_FILLING = 1, BOX_FULL = 2, BOX_TAKING = 3 };
uint32_t g_waiters; /* threads in kora_exception_wait not yet claimed */
uint32_t g_box;     /* futex word */
int g_cause;
uint32_t g_words[KORA_EXCEPTION_WORDS];

thread_local int32_t tl_kora_id;

struct alt_stack {
    void *base = nullptr;
    ~alt_stack()
    {
        if (base == nullptr)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(base);
    }
};
thread_local alt_stack tl_alt;

/* Through the stand-in's futex calls, so that a thread waiting here counts
 * as blocked for the virtual clock's settle. */
void futex_wait(uint32_t *word, uint32_t expected) { kora_wait::futex_wait(word, expected, -1); }

void futex_wake_all(uint32_t *word) { kora_wait::futex_wake(word, INT_MAX); }

/* Keeps a signal stack that someone else (the sanitizer runtime) set up. */
void setup_alt_stack(void)
{
    stack_t cur{};
    if (sigaltstack(nullptr, &cur) == 0 && !(cur.ss_flags & SS_DISABLE))
        return;
    /* From the C heap, which a sanitizer runtime knows as ordinary memory. */
    void *p = std::malloc(k_alt_stack_size);
    if (p == nullptr)
        return;
    stack_t ss{};
    ss.ss_sp = p;
    ss.ss_size = k_alt_stack_size;
    if (sigaltstack(&ss, nullptr) != 0) {
        std::free(p);
        return;
    }
    tl_alt.base = p;
}

bool deliver(int cause, const uint32_t words[KORA_EXCEPTION_WORDS])
{
    uint32_t w = __atomic_load_n(&g_waiters, __ATOMIC_ACQUIRE);
    do {
        if (w == 0)
            return false;
    } while (!__atomic_compare_exchange_n(&g_waiters, &w, w - 1, false, __ATOMIC_ACQ_REL,
                                          __ATOMIC_ACQUIRE));
    for (;;) {
        uint32_t b = BOX_EMPTY;
        if (__atomic_compare_exchange_n(&g_box, &b, BOX_FILLING, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE))
            break;
        futex_wait(&g_box, b);
    }
    g_cause = cause;
    for (int i = 0; i < KORA_EXCEPTION_WORDS; i++)
        g_words[i] = words != nullptr ? words[i] : 0;
    __atomic_store_n(&g_box, BOX_FULL, __ATOMIC_RELEASE);
    futex_wake_all(&g_box);
    return true;
}

/* "kora: unhandled exception, signal 11 at 0x0000abcd\n" without stdio. */
char *format_line(char *buf, int sig, uint32_t addr)
{
    static const char head[] = "kora: unhandled exception, signal ";
    static const char hex[] = "0123456789abcdef";
    char *p = buf;
    for (const char *s = head; *s; s++)
        *p++ = *s;
    if (sig >= 10)
        *p++ = static_cast<char>('0' + sig / 10 % 10);
    *p++ = static_cast<char>('0' + sig % 10);
    for (const char *s = " at 0x"; *s; s++)
        *p++ = *s;
    for (int shift = 28; shift >= 0; shift -= 4)
        *p++ = hex[(addr >> shift) & 0xF];
    *p++ = '\n';
    *p = '\0';
    return buf;
}

/* Realigns its stack on entry: the i386 ABI enters a function with the
 * stack 16-byte aligned, and the kernel places a signal frame so, but qemu's
 * user-mode emulator places it only 8-byte aligned.  Everything the handler
 * calls (the exit record's writer among them) then runs on the aligned
 * stack that the compiler assumes.  Not instrumented: the handler runs on
 * the alternate stack, where the sanitizer's checks of its own frame prove
 * nothing and can misfire. */
__attribute__((no_sanitize("address"), force_align_arg_pointer)) void on_fault(int sig, siginfo_t *si, void *ctx)
{
    uint32_t words[KORA_EXCEPTION_WORDS] = {};
    words[0] = static_cast<uint32_t>(sig);
    words[1] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(si != nullptr ? si->si_addr : nullptr));
    uint32_t regs[kora_exit::CTX_REGS] = {};
#ifdef REG_EIP
    if (ctx != nullptr) {
        const greg_t *g = static_cast<ucontext_t *>(ctx)->uc_mcontext.gregs;
        static const int from[kora_exit::CTX_REGS] = {
            REG_EIP, REG_ESP, REG_EBP, REG_EAX, REG_EBX, REG_ECX, REG_EDX, REG_ESI, REG_EDI, REG_EFL};
        for (int i = 0; i < kora_exit::CTX_REGS; i++)
            regs[i] = static_cast<uint32_t>(g[from[i]]);
        words[2] = regs[kora_exit::CTX_EIP];
    }
#endif
    words[3] = static_cast<uint32_t>(tl_kora_id);
    kora_exit::keep_fault_context(sig, words[1], regs);
    if (deliver(sig, words))
        kora_exit::block_forever();
    char line[80];
    kora_exit::finish(1, kora_sim::EXIT_EXCEPTION, g_trace ? format_line(line, sig, words[1]) : nullptr);
}

}  // namespace

namespace kora_exit {

void install_exception_handlers(void)
{
    std::call_once(g_install_once, [] {
        g_trace = kora_sim::trace_on();
        struct sigaction sa{};
        sa.sa_sigaction = on_fault;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigfillset(&sa.sa_mask);
        for (int sig : k_fault_signals)
            sigaction(sig, &sa, nullptr);
    });
    setup_alt_stack();
}

uint32_t exception_waiters(void) { return __atomic_load_n(&g_waiters, __ATOMIC_ACQUIRE); }

}  // namespace kora_exit

namespace kora_internal {

void thread_started(void)
{
    tl_kora_id = kora_thread_get_id();
    setup_alt_stack();
    kora_exit::note_stack();
}

}  // namespace kora_internal

int kora_exception_wait(uint32_t words[KORA_EXCEPTION_WORDS])
{
    if (words == nullptr)
        return KORA_EINVAL;
    kora_exit::install_exception_handlers();
    __atomic_add_fetch(&g_waiters, 1, __ATOMIC_ACQ_REL);
    for (;;) {
        uint32_t b = __atomic_load_n(&g_box, __ATOMIC_ACQUIRE);
        if (b != BOX_FULL) {
            futex_wait(&g_box, b);
            continue;
        }
        if (!__atomic_compare_exchange_n(&g_box, &b, BOX_TAKING, false, __ATOMIC_ACQ_REL,
                                         __ATOMIC_ACQUIRE))
            continue;
        int cause = g_cause;
        for (int i = 0; i < KORA_EXCEPTION_WORDS; i++)
            words[i] = g_words[i];
        __atomic_store_n(&g_box, BOX_EMPTY, __ATOMIC_RELEASE);
        futex_wake_all(&g_box);
        return cause;
    }
}

namespace kora_sim {

bool report_exception(int cause, const uint32_t words[KORA_EXCEPTION_WORDS])
{
    return deliver(cause, words);
}

}  // namespace kora_sim
