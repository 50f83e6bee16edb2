/*
 * K3 process: the protection domain's id and its end.
 *
 * The firmware's error path ends the domain with kora_process_exit(status)
 * (after err_fatal filled the crash record) or kora_fatal_stop(code) (a
 * nested fatal entry); the exception path of kora_exc.cpp ends it the same
 * way when nobody waits for exceptions.  On the target the kernel tears the
 * domain down and the root domain reads the crash record in place; here the
 * stand-in writes an exit record {status, kind, copy of the crash record} to
 * the file named by KORA_EXIT_RECORD, hands it to the exit hook (the host
 * link) and ends the process with exit code 3.
 *
 * Any thread may end the domain while others run, and a fault handler may
 * too: the end path is async-signal-safe (no stdio, no locks, no heap; the
 * record is built in a static buffer).  The first caller wins; others park
 * for good, as they would in a domain that the kernel is tearing down.
 * After the crash record the stand-in appends the exit context, which the
 * target's kernel keeps in its own dump of a failed domain: the thread that
 * ended it (or, after a fault, the faulting thread), its registers, a copy of
 * the top of its stack and the address the executable is loaded at, so that
 * a host can walk the frames and name the functions.  The target's kernel
 * saves every register; here the exit call has only what the compiler gives
 * (program counter, frame and stack pointer), a fault has the signal
 * context's full set.
 *
 * What must never fail: the process always ends, with code 3.
 */
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kora/kora.h"
#include "kora/kora_exit.h"
#include "kora/kora_internal.h"
#include "kora/kora_sim.h"

extern char **environ;
/* The executable's first byte, as the linker places it. */
extern "C" char __executable_start;

namespace {

constexpr int k_default_pid = 2;
std::atomic<int> g_pid{-1}; /* -1: not yet known */

/* The crash record is 0xFA0 bytes; anything larger is cut to this. */
constexpr size_t k_max_dump = 0x10000;
constexpr size_t k_head = 12;
std::atomic<const uint8_t *> g_dump{nullptr};
std::atomic<size_t> g_dump_size{0};
std::atomic<void (*)(const uint8_t *, size_t)> g_hook{nullptr};
std::atomic<void (*)(void)> g_end_hooks[kora_sim::END_HOOKS];

/* ---- exit context ---- */
constexpr uint32_t k_ctx_magic = kora_sim::EXIT_CONTEXT_MAGIC;
constexpr size_t k_ctx_head = kora_sim::EXIT_CONTEXT_HEAD;
constexpr size_t k_ctx_name = 16;
constexpr size_t k_ctx_stack_max = 16 * 1024;
enum : uint32_t { CTX_FROM_EXIT = 1, CTX_FROM_FAULT = 2 };

struct stack_bounds {
    uintptr_t lo = 0, hi = 0;
};
thread_local stack_bounds tl_stack;

struct exit_context {
    uint32_t source = 0;
    int32_t kora_id = 0;
    uint32_t host_tid = 0;
    char name[k_ctx_name] = {};
    uint32_t regs[kora_exit::CTX_REGS] = {};
    uint32_t sig = 0, addr = 0;
    stack_bounds stack;
};
/* The first fault's context: 0 none, 1 being written, 2 kept. */
std::atomic<int> g_fault_state{0};
exit_context g_fault;

std::atomic<long> g_exiting_tid{0};
uint8_t g_rec[k_head + k_max_dump + k_ctx_head + k_ctx_stack_max];

void put_le32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

/* getenv without the C library's locale or locks: a plain scan. */
const char *env_value(const char *name)
{
    size_t n = strlen(name);
    for (char **e = environ; e != nullptr && *e != nullptr; e++)
        if (strncmp(*e, name, n) == 0 && (*e)[n] == '=')
            return *e + n + 1;
    return nullptr;
}

void write_all(int fd, const uint8_t *p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

/* The calling thread as the context names it. */
void fill_thread(exit_context &c)
{
    c.kora_id = kora_internal::self_id_nolock();
    c.host_tid = static_cast<uint32_t>(syscall(SYS_gettid));
    if (const char *n = kora_internal::self_name_nolock())
        for (size_t i = 0; i + 1 < k_ctx_name && n[i] != '\0'; i++)
            c.name[i] = n[i];
    c.stack = tl_stack;
}

/* Not instrumented: the copy crosses the red zones a sanitizer keeps
 * between the variables of other frames. */
__attribute__((no_sanitize("address"))) void copy_stack(uint8_t *dst, uintptr_t src, size_t n)
{
    const volatile uint8_t *s = reinterpret_cast<const volatile uint8_t *>(src);
    for (size_t i = 0; i < n; i++)
        dst[i] = s[i];
}

/* Appends the context at g_rec + at; returns its length. */
size_t put_context(size_t at, const exit_context &c)
{
    uint8_t *p = g_rec + at;
    for (size_t i = 0; i < k_ctx_head; i++)
        p[i] = 0;
    uintptr_t start = c.regs[kora_exit::CTX_ESP];
    size_t n = 0;
    if (c.stack.hi > c.stack.lo) {
        /* A fault past the stack's end (an overflow) copies from the end. */
        if (start < c.stack.lo)
            start = c.stack.lo;
        if (start < c.stack.hi)
            n = c.stack.hi - start < k_ctx_stack_max ? c.stack.hi - start : k_ctx_stack_max;
    }
    put_le32(p + 0, k_ctx_magic);
    put_le32(p + 4, static_cast<uint32_t>(k_ctx_head + n));
    put_le32(p + 8, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&__executable_start)));
    put_le32(p + 12, c.source);
    put_le32(p + 16, static_cast<uint32_t>(c.kora_id));
    put_le32(p + 20, c.host_tid);
    for (size_t i = 0; i < k_ctx_name; i++)
        p[24 + i] = static_cast<uint8_t>(c.name[i]);
    for (size_t i = 0; i < kora_exit::CTX_REGS; i++)
        put_le32(p + 40 + 4 * i, c.regs[i]);
    put_le32(p + 80, c.sig);
    put_le32(p + 84, c.addr);
    put_le32(p + 88, n != 0 ? static_cast<uint32_t>(start) : 0);
    put_le32(p + 92, static_cast<uint32_t>(n));
    copy_stack(p + k_ctx_head, start, n);
    return k_ctx_head + n;
}

size_t build_record(uint32_t status, uint32_t kind, const exit_context &here)
{
    const uint8_t *dump = g_dump.load(std::memory_order_acquire);
    size_t n = dump != nullptr ? g_dump_size.load(std::memory_order_acquire) : 0;
    if (n > k_max_dump)
        n = k_max_dump;
    put_le32(g_rec, status);
    put_le32(g_rec + 4, kind);
    put_le32(g_rec + 8, static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; i++)
        g_rec[k_head + i] = dump[i];
    const exit_context &c = g_fault_state.load(std::memory_order_acquire) == 2 ? g_fault : here;
    return k_head + n + put_context(k_head + n, c);
}

void write_record_file(size_t len)
{
    const char *path = env_value("KORA_EXIT_RECORD");
    if (path == nullptr || path[0] == '\0')
        return;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    write_all(fd, g_rec, len);
    ::close(fd);
}

int pid_from_env(void)
{
    const char *v = env_value("KORA_PROCESS_ID");
    if (v == nullptr || *v == '\0')
        return k_default_pid;
    char *end = nullptr;
    long id = strtol(v, &end, 0);
    if (*end != '\0' || id < 0 || id > 0x7FFFFFFF)
        return k_default_pid;
    return static_cast<int>(id);
}

}  // namespace

namespace kora_exit {

void note_stack(void)
{
    pthread_attr_t a;
    if (pthread_getattr_np(pthread_self(), &a) != 0)
        return;
    void *addr = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&a, &addr, &size) == 0) {
        tl_stack.lo = reinterpret_cast<uintptr_t>(addr);
        tl_stack.hi = tl_stack.lo + size;
    }
    pthread_attr_destroy(&a);
}

void keep_fault_context(int sig, uint32_t addr, const uint32_t regs[CTX_REGS])
{
    int none = 0;
    if (!g_fault_state.compare_exchange_strong(none, 1, std::memory_order_acq_rel))
        return;
    g_fault.source = CTX_FROM_FAULT;
    fill_thread(g_fault);
    for (size_t i = 0; i < CTX_REGS; i++)
        g_fault.regs[i] = regs[i];
    g_fault.sig = static_cast<uint32_t>(sig);
    g_fault.addr = addr;
    g_fault_state.store(2, std::memory_order_release);
}

void run_end_hooks(void)
{
    for (auto &h : g_end_hooks)
        if (auto hook = h.load(std::memory_order_acquire))
            hook();
}

void block_forever(void)
{
    static uint32_t never = 0;
    for (;;)
        syscall(SYS_futex, &never, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
}

void finish(uint32_t status, uint32_t kind, const char *trace_line)
{
    long me = syscall(SYS_gettid);
    long expected = 0;
    if (!g_exiting_tid.compare_exchange_strong(expected, me)) {
        /* The same thread again: the exit path itself failed (a fault in
         * the hook, a hook that exits).  End without a second record. */
        if (expected == me)
            _exit(kora_sim::EXIT_CODE_FATAL);
        block_forever();
    }
    /* The caller's frame: finish's own return address and saved frame
     * pointer, and the stack pointer as the caller sees it after the call. */
    exit_context here;
    here.source = CTX_FROM_EXIT;
    auto *fp = static_cast<uint8_t *>(__builtin_frame_address(0));
    here.regs[CTX_EIP] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
    here.regs[CTX_EBP] = *reinterpret_cast<const uint32_t *>(fp);
    here.regs[CTX_ESP] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fp + 2 * sizeof(void *)));
    fill_thread(here);
    size_t len = build_record(status, kind, here);
    write_record_file(len);
    if (auto hook = g_hook.load(std::memory_order_acquire))
        hook(g_rec, len);
    run_end_hooks();
    /* The formatted trace is for ordinary threads only; a fault handler
     * passes its line ready-made. */
    if (kind == kora_sim::EXIT_PROCESS)
        kora_sim::trace("process exit, status 0x%08x", status);
    else if (kind == kora_sim::EXIT_FATAL_STOP)
        kora_sim::trace("fatal stop %u", status);
    else if (trace_line != nullptr)
        write_all(2, reinterpret_cast<const uint8_t *>(trace_line), strlen(trace_line));
    _exit(kora_sim::EXIT_CODE_FATAL);
}

}  // namespace kora_exit

int kora_process_get_id(void)
{
    int id = g_pid.load(std::memory_order_acquire);
    if (id >= 0)
        return id;
    int fresh = pid_from_env();
    /* A concurrent set_process_id wins over the environment. */
    g_pid.compare_exchange_strong(id, fresh);
    return g_pid.load(std::memory_order_acquire);
}

int kora_island_mode_active(void) { return 0; }

void kora_process_exit(uint32_t status)
{
    kora_exit::finish(status, kora_sim::EXIT_PROCESS, nullptr);
}

void kora_fatal_stop(uint32_t code)
{
    kora_exit::finish(code, kora_sim::EXIT_FATAL_STOP, nullptr);
}

namespace kora_sim {

void set_process_id(int pid)
{
    if (pid < 0)
        return;
    g_pid.store(pid, std::memory_order_release);
}

void set_exit_dump(const void *record, size_t size)
{
    /* Withdraw the old record first, so an exit in between sees none
     * rather than a pointer with the wrong size. */
    g_dump.store(nullptr, std::memory_order_release);
    g_dump_size.store(record != nullptr ? size : 0, std::memory_order_release);
    g_dump.store(static_cast<const uint8_t *>(record), std::memory_order_release);
}

void set_exit_hook(void (*hook)(const uint8_t *rec, size_t len))
{
    g_hook.store(hook, std::memory_order_release);
}

bool add_end_hook(void (*hook)(void))
{
    for (auto &h : g_end_hooks) {
        void (*none)(void) = nullptr;
        if (h.compare_exchange_strong(none, hook, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

}  // namespace kora_sim
