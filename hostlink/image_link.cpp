/*
 * The image's end of the host link (see hostlink.h).
 *
 * The process entry calls image_start before the firmware's first thread
 * runs.  One thread of this stand-in then accepts the host peer and reads
 * its frames, handing each to the handler of its channel: the IPC router
 * stand-in takes service-message packets, the hardware model doorbells and
 * interrupt lines.  Two channels are served here: a clock step advances the
 * virtual clock and, once the image's threads have settled, answers with
 * the time reached, and a fatal injection asks the runtime to raise a
 * fatal error on an image thread.  When the
 * image stops, its exit record goes to the host before the process ends.
 *
 * On the target the host driver's messages arrive through the router and
 * the PCIe endpoint; here a socket carries them and the host's memory is a
 * shared file mapped at bus address = virtual address.
 *
 * Locking rule: g_lock guards the handler table and the connection pointer;
 * handlers run on the link thread without it.  g_has_conn mirrors whether
 * the pointer is set, so that a send without a host (the model raises host
 * interrupt lines on every transfer) costs no lock.
 */
#include "hostlink/hostlink.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace hostlink {
namespace {

std::mutex g_lock;
handler g_handlers[256];
std::shared_ptr<endpoint> g_conn;
std::atomic<bool> g_has_conn{false}; /* written under g_lock with g_conn */
std::string g_instance;
int g_listen_fd = -1;
std::atomic<bool> g_stop{false};
std::thread g_thread;
uint8_t *g_mem = nullptr;
int g_mem_fd = -1; /* the memory file, locked while this image uses the name */

std::shared_ptr<endpoint> current()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_conn;
}

void serve(std::shared_ptr<endpoint> ep)
{
    while (!g_stop.load()) {
        uint8_t ch = 0;
        std::vector<uint8_t> payload;
        bool timed_out = false;
        if (!ep->recv(ch, payload, 100, &timed_out)) {
            if (timed_out)
                continue;
            /* The host went away or sent a frame the link refuses. */
            if (!ep->error().empty())
                fprintf(stderr, "host link: %s\n", ep->error().c_str());
            break;
        }
        image_dispatch(ch, payload.data(), payload.size());
    }
    std::lock_guard<std::mutex> g(g_lock);
    if (g_conn == ep) {
        g_conn.reset();
        g_has_conn.store(false);
    }
}

void link_thread()
{
    while (!g_stop.load()) {
        pollfd pfd = {g_listen_fd, POLLIN, 0};
        if (poll(&pfd, 1, 100) <= 0)
            continue;
        int fd = accept4(g_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        auto ep = std::make_shared<endpoint>(fd);
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_conn = ep;
            g_has_conn.store(true);
        }
        kora_sim::trace("host link: host connected");
        serve(ep);
        kora_sim::trace("host link: host disconnected");
    }
}

/* Clock steps run in their order on a thread of their own: on the virtual
 * clock each moves the clock, stopping at each time inside the step that
 * something falls due (kora_sim::step), waits until the image's threads
 * have done what the move let them do (kora_sim::settle) and answers with
 * the time reached.  The wait ends early once the image has used as much of
 * the processor as the step's length (an image that never pauses gets its
 * clock at the pace of its work), and after CLOCK_SETTLE_MAX_NS at most.
 * So a host that keeps a step or two unanswered never runs the clock ahead
 * of an image the machine leaves without the processor, and the link's
 * own thread goes on serving the other channels meanwhile. */
constexpr uint64_t CLOCK_SETTLE_MAX_NS = 2000ULL * 1000 * 1000;

std::mutex g_clock_lock;
std::condition_variable g_clock_cv;
std::deque<uint64_t> g_clock_steps; /* under g_clock_lock */
bool g_clock_quit = false;          /* under g_clock_lock */
std::thread g_clock_thread;

/* The image's start-up before its first thread is no thread's the settle
 * sees: when image_start was told that thread follows, the first step waits
 * for it, at most this long.  A process that drives the firmware on its
 * own threads (a test) never makes one, and its first step goes at once. */
constexpr int CLOCK_FIRST_THREAD_MAX_MS = 2000;
std::atomic<bool> g_first_thread_follows{false};

void clock_thread()
{
    bool first = true;
    for (;;) {
        uint64_t ticks;
        {
            std::unique_lock<std::mutex> g(g_clock_lock);
            g_clock_cv.wait(g, [] { return g_clock_quit || !g_clock_steps.empty(); });
            if (g_clock_quit)
                return;
            ticks = g_clock_steps.front();
            g_clock_steps.pop_front();
        }
        for (int ms = 0; first && g_first_thread_follows.load() && !kora_sim::image_threads_started() &&
                         ms < CLOCK_FIRST_THREAD_MAX_MS;
             ms++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        first = false;
        if (kora_sim::virtual_clock()) {
            /* ns = ticks × 10^9 / 19.2 MHz = ticks × 625 / 12 */
            /* A step of no ticks is the host asking for the image to
             * settle: it gets the whole real-time bound as its processor
             * time. */
            const uint64_t step_ns = ticks == 0 || ticks > (1ULL << 40) ? CLOCK_SETTLE_MAX_NS : ticks * 625 / 12;
            kora_sim::step(ticks, step_ns, CLOCK_SETTLE_MAX_NS);
        }
        uint64_t now = kora_timer_get_ticks();
        uint8_t out[8];
        for (int i = 0; i < 8; i++)
            out[i] = (uint8_t)(now >> (8 * i));
        image_send(CH_CLOCK, out, sizeof out);
    }
}

void on_clock(const uint8_t *p, size_t n)
{
    if (n != 8)
        return;
    uint64_t ticks = 0;
    for (int i = 7; i >= 0; i--)
        ticks = ticks << 8 | p[i];
    {
        std::lock_guard<std::mutex> g(g_clock_lock);
        g_clock_steps.push_back(ticks);
    }
    g_clock_cv.notify_one();
}

void on_fatal(const uint8_t *, size_t)
{
    /* The runtime's signal loop starts the injecting image thread. */
    kill(getpid(), SIGUSR1);
}

void on_exit_record(const uint8_t *rec, size_t len)
{
    image_send(CH_EXIT, rec, len);
    if (auto ep = current())
        ep->shutdown();
    remove_files(g_instance);
}

void on_stop(void)
{
    remove_files(g_instance);
}

/* Creates the memory file, or takes over one an ended image left, and
 * locks it for as long as this image uses the name: a live image holds the
 * lock, so a second image of the same name stops here before it touches
 * the first one's memory or socket. */
bool map_host_memory(const std::string &path, std::string &why)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = "cannot create " + path + ": " + strerror(errno);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        why = errno == EWOULDBLOCK ? "a running image already uses this link name"
                                   : "cannot lock " + path + ": " + strerror(errno);
        close(fd);
        return false;
    }
    /* Host memory starts zeroed. */
    if (ftruncate(fd, 0) != 0 || ftruncate(fd, HOST_MEM_SIZE) != 0) {
        why = "cannot size " + path + ": " + strerror(errno);
        close(fd);
        return false;
    }
    /* The window is held by reserve_windows(); the file replaces the start
     * of that reservation, so nothing else can land there. */
    void *want = reinterpret_cast<void *>(static_cast<uintptr_t>(HOST_MEM_BUS_BASE));
    void *p = mmap(want, HOST_MEM_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
    if (p != want) {
        why = "cannot map " + path + " at the host-memory window";
        close(fd);
        return false;
    }
    g_mem = static_cast<uint8_t *>(p);
    g_mem_fd = fd;
    return true;
}

/* Gives the host-memory window back to the reservation and the name's lock
 * back to the system. */
void unmap_host_memory()
{
    if (g_mem != nullptr) {
        kora_sim::set_host_memory_bytes(0);
        mmap(g_mem, HOST_MEM_SIZE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
        g_mem = nullptr;
    }
    if (g_mem_fd >= 0)
        close(g_mem_fd);
    g_mem_fd = -1;
}

int listen_on(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) {
        close(fd);
        return -1;
    }
    memcpy(a.sun_path, path.c_str(), path.size() + 1);
    unlink(path.c_str()); /* a stale socket of an ended image of this name */
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool image_start(const std::string &instance, std::string *why, bool first_thread_follows)
{
    std::string reason;
    bool ok = false;
    if (g_listen_fd >= 0)
        reason = "the host link is already open";
    else if (!kora_sim::reserve_windows())
        reason = "cannot reserve the address windows";
    else if (map_host_memory(memory_path(instance), reason)) {
        kora_sim::set_host_memory_bytes(HOST_MEM_SIZE);
        g_listen_fd = listen_on(socket_path(instance));
        ok = g_listen_fd >= 0;
        if (!ok) {
            reason = "cannot listen on " + socket_path(instance);
            unmap_host_memory();
            unlink(memory_path(instance).c_str());
        }
    }
    if (!ok) {
        if (why != nullptr)
            *why = reason;
        return false;
    }
    g_instance = instance;
    g_first_thread_follows.store(first_thread_follows);
    image_on(CH_CLOCK, on_clock);
    image_on(CH_FATAL, on_fatal);
    kora_sim::set_exit_hook(on_exit_record);
    kora_sim::set_stop_hook(on_stop);
    g_stop.store(false);

    /* The root domain's signals belong to the runtime's signal loop. */
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    g_thread = std::thread(link_thread);
    {
        std::lock_guard<std::mutex> g(g_clock_lock);
        g_clock_quit = false;
        g_clock_steps.clear();
    }
    g_clock_thread = std::thread(clock_thread);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    kora_sim::trace("host link: listening on %s", socket_path(instance).c_str());
    return true;
}

void image_stop()
{
    if (g_listen_fd < 0)
        return;
    g_stop.store(true);
    if (auto ep = current())
        ep->shutdown();
    if (g_thread.joinable())
        g_thread.join();
    {
        std::lock_guard<std::mutex> g(g_clock_lock);
        g_clock_quit = true;
    }
    g_clock_cv.notify_one();
    if (g_clock_thread.joinable())
        g_clock_thread.join();
    if (uint64_t late = kora_sim::settles_timed_out())
        kora_sim::trace("host link: %llu clock steps answered before the image's threads settled",
                        (unsigned long long)late);
    close(g_listen_fd);
    g_listen_fd = -1;
    kora_sim::set_exit_hook(nullptr);
    kora_sim::set_stop_hook(nullptr);
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_conn.reset();
        g_has_conn.store(false);
        for (auto &h : g_handlers)
            h = nullptr;
    }
    /* The files go while the name is still locked, so that no image of the
     * same name that starts now loses its fresh files. */
    remove_files(g_instance);
    unmap_host_memory();
}

void image_dispatch(uint8_t ch, const uint8_t *payload, size_t n)
{
    handler h;
    {
        std::lock_guard<std::mutex> g(g_lock);
        h = g_handlers[ch];
    }
    if (h)
        h(payload, n);
    else
        kora_sim::trace("host link: frame on channel %u with no handler dropped", ch);
}

void image_on(uint8_t ch, handler h)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_handlers[ch] = std::move(h);
}

bool image_send(uint8_t ch, const void *payload, size_t n)
{
    if (!g_has_conn.load(std::memory_order_acquire))
        return false;
    auto ep = current();
    return ep && ep->send(ch, payload, n);
}

bool image_connected() { return g_has_conn.load(std::memory_order_acquire); }

host_memory image_host_memory()
{
    host_memory m;
    if (g_mem != nullptr) {
        m.base = g_mem;
        m.size = HOST_MEM_SIZE;
    }
    return m;
}

}  // namespace hostlink
