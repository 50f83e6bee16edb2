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
 * What must never fail: the process always ends, with code 3.
 */
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <linux/futex.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kora/kora.h"
#include "kora/kora_exit.h"
#include "kora/kora_sim.h"

extern char **environ;

namespace {

constexpr int k_default_pid = 2;
std::atomic<int> g_pid{-1}; /* -1: not yet known */

/* The crash record is 0xFA0 bytes; anything larger is cut to this. */
constexpr size_t k_max_dump = 0x10000;
constexpr size_t k_head = 12;
std::atomic<const uint8_t *> g_dump{nullptr};
std::atomic<size_t> g_dump_size{0};
std::atomic<void (*)(const uint8_t *, size_t)> g_hook{nullptr};

std::atomic<long> g_exiting_tid{0};
uint8_t g_rec[k_head + k_max_dump];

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

size_t build_record(uint32_t status, uint32_t kind)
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
    return k_head + n;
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
    size_t len = build_record(status, kind);
    write_record_file(len);
    if (auto hook = g_hook.load(std::memory_order_acquire))
        hook(g_rec, len);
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

}  // namespace kora_sim
