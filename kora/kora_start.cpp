/*
 * The runtime's start of an image, as the process entry drives it.
 *
 * On the target the image entry hands over to the Kora user runtime, which
 * attaches the pools, runs the constructors and starts main on the initial
 * thread, while the root domain may stop the domain at any time.  Here the
 * process's own main (images/) calls, in this order and before any other
 * thread exists: reserve_windows(), start_image(fw_main) and
 * run_until_stopped(inject).  The process's main thread then does nothing
 * but take the host's signals: SIGTERM and SIGINT are the root domain
 * stopping the domain (exit 0, no record); SIGUSR1 injects a fatal error on
 * a fresh image thread, until the host link carries such requests.
 *
 * start_image blocks those three signals before it starts any thread, so
 * every thread inherits the mask and only run_until_stopped takes them.
 * It also ignores SIGPIPE: when the launcher's end of stdout or stderr
 * closes, a write there fails with EPIPE and the image goes on serving
 * (its host link waits for the next host) instead of dying unrecorded.
 */
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <new>

#include "kora/kora.h"
#include "kora/kora_exit.h"
#include "kora/kora_sim.h"
#include "kora/kora_windows.h"

namespace {

constexpr int32_t k_main_priority = 128;
constexpr int32_t k_inject_priority = 1;
constexpr uint32_t k_stack_size = 16 * 1024;

alignas(8) uint8_t g_main_stack[k_stack_size];
std::atomic<int (*)(void)> g_fw_main{nullptr};
std::atomic<void (*)(void)> g_inject{nullptr};
std::atomic<void (*)(void)> g_stop_hook{nullptr};

sigset_t host_signals(void)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGUSR1);
    return set;
}

void main_entry(void *)
{
    int rc = g_fw_main.load()();
    kora_sim::trace("main() returned %d", rc);
}

void inject_entry(void *)
{
    if (auto inject = g_inject.load())
        inject();
}

void start_inject_thread(void)
{
    /* Each injection gets its own stack block; the domain is about to end,
     * so the block is never given back. */
    void *stack = ::operator new(k_stack_size, std::align_val_t(8), std::nothrow);
    if (stack == nullptr)
        return;
    kora_thread_attr attr;
    kora_thread_attr_init(&attr);
    kora_thread_attr_set_name(&attr, "fatal_inject");
    kora_thread_attr_set_priority(&attr, k_inject_priority);
    kora_thread_attr_set_stack(&attr, stack, k_stack_size);
    kora_thread_t tid;
    if (kora_thread_create(&tid, &attr, inject_entry, nullptr) != KORA_EOK)
        kora_sim::trace("cannot start the fatal injection thread");
}

}  // namespace

namespace kora_sim {

bool reserve_windows()
{
    /* From here on a fault of image code is the domain's exception. */
    kora_exit::install_exception_handlers();
    kora_exit::note_stack();
    return kora_windows::reserve_all();
}

kora_thread_t start_image(int (*fw_main)(void))
{
    if (fw_main == nullptr)
        return KORA_EINVAL;
    int (*none)(void) = nullptr;
    if (!g_fw_main.compare_exchange_strong(none, fw_main))
        return KORA_EBUSY; /* one initial thread per process: its stack is static */

    sigset_t set = host_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signal(SIGPIPE, SIG_IGN);
    kora_exit::install_exception_handlers();

    kora_pool_t pool;
    kora_physpool_attach("DEFAULT_PHYSPOOL", &pool);
    kora_physpool_attach("WLAN_USER_POOL", &pool);

    /* The target's console writes each line as it is printed; a pipe to
     * the launcher would otherwise hold the image's lines until exit. */
    setvbuf(stdout, nullptr, _IOLBF, 0);
    fputs("Entering main() ...\n", stdout);

    kora_thread_attr attr;
    kora_thread_attr_init(&attr);
    kora_thread_attr_set_name(&attr, "main");
    kora_thread_attr_set_priority(&attr, k_main_priority);
    kora_thread_attr_set_stack(&attr, g_main_stack, sizeof(g_main_stack));
    kora_thread_t tid = 0;
    int rc = kora_thread_create(&tid, &attr, main_entry, nullptr);
    return rc == KORA_EOK ? tid : rc;
}

void set_stop_hook(void (*hook)(void))
{
    g_stop_hook.store(hook);
}

void run_until_stopped(void (*inject)(void))
{
    g_inject.store(inject);
    sigset_t set = host_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0)
            continue;
        if (sig == SIGTERM || sig == SIGINT) {
            trace("stopped by the root domain (signal %d)", sig);
            if (auto hook = g_stop_hook.load())
                hook();
            kora_exit::run_end_hooks();
            _exit(0);
        }
        if (sig == SIGUSR1 && inject != nullptr)
            start_inject_thread();
    }
}

}  // namespace kora_sim
