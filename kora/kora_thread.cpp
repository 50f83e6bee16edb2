/*
 * K1 threads of the Kora user library.
 *
 * The firmware creates its threads with a name, a priority and a stack
 * block it allocated itself, joins a few of them and asks for ids, names and
 * priorities (logs, crash records, the DALSYS priority boost).
 *
 * On the target a thread runs on the firmware's stack block under the Kora
 * scheduler; here each thread is a host thread on a host stack of its own
 * (64 KiB or more, larger under the sanitizers, since the C library refuses
 * the target's small stacks), and the firmware's block is only recorded: the
 * firmware still fills and checks it.  Priorities are recorded, not
 * scheduled.  Threads the stand-in did not create (the process's main
 * thread, a test's main thread) get an id on first use and the name "host";
 * they are not listed by kora_sim::threads(), which lists created threads.
 *
 * On the target a thread that ends holds nothing of the system's but its
 * record.  Here each host thread is created detached: it gives its host
 * stack back as it ends, joined or not (the firmware starts some threads
 * per request and never joins them), and kora_thread_join waits for the
 * record's end mark, which comes after the thread's thread-local keys
 * ended.  A joinable host thread would not do: the sanitizers' thread
 * table keeps a joined thread listed as finished under its host thread id,
 * and once the host reuses that id for a live thread the leak checker
 * finds the finished entry first and scans neither the live thread's stack
 * nor its thread-local storage.
 *
 * Locking: g_lock guards the thread table (records are never freed, so a
 * record pointer stays valid) and every claim on a thread's join; a
 * thread reaches its own record through tl_self without the lock.
 */
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "kora/kora.h"
#include "kora/kora_internal.h"
#include "kora/kora_sim.h"
#include "kora/kora_wait.h"

namespace {

constexpr int32_t PRIO_MIN = 0;
constexpr int32_t PRIO_MAX = 255;
constexpr int32_t PRIO_DEFAULT = 254;

#if defined(FW_SANITIZE) || defined(__SANITIZE_ADDRESS__)
constexpr size_t HOST_STACK_MIN = 256 * 1024;
#else
constexpr size_t HOST_STACK_MIN = 64 * 1024;
#endif

struct thread_rec {
    kora_thread_t id = 0;
    char name[KORA_THREAD_NAME_LEN] = {};
    std::atomic<int32_t> priority{PRIO_DEFAULT};
    uint32_t stack_addr = 0;
    uint32_t stack_size = 0;
    std::atomic<bool> live{true};
    /* 1 once the entry ended (futex word: the joiner waits on it). */
    volatile uint32_t ended = 0;
    bool created = false;      /* by kora_thread_create (else adopted) */
    bool join_taken = false;   /* a join has claimed the thread */
    pthread_t handle{};
    int status = 0;            /* kora_thread_exit's value */
    void (*entry)(void *) = nullptr;
    void *arg = nullptr;
};

std::mutex g_lock;
/* Index: id - 1.  Never freed (threads may still run while the process
 * exits), and made on first use (static constructors may already ask). */
std::vector<std::unique_ptr<thread_rec>> &recs()
{
    static auto *v = new std::vector<std::unique_ptr<thread_rec>>;
    return *v;
}
thread_local thread_rec *tl_self;

void copy_name(char (&dst)[KORA_THREAD_NAME_LEN], const char *src)
{
    size_t n = src ? strnlen(src, KORA_THREAD_NAME_LEN - 1) : 0;
    std::memcpy(dst, src ? src : "", n);
    std::memset(dst + n, 0, KORA_THREAD_NAME_LEN - n);
}

/* Caller holds g_lock. */
thread_rec *find_locked(kora_thread_t tid)
{
    if (tid <= 0 || static_cast<size_t>(tid) > recs().size())
        return nullptr;
    return recs()[tid - 1].get();
}

thread_rec *find(kora_thread_t tid)
{
    if (tid == 0)
        return tl_self;
    std::lock_guard<std::mutex> g(g_lock);
    return find_locked(tid);
}

thread_rec *self()
{
    if (tl_self == nullptr)
        kora_thread_get_id();
    return tl_self;
}

size_t host_stack_size(uint32_t fw_size)
{
    size_t want = HOST_STACK_MIN;
    if (static_cast<uint64_t>(fw_size) * 4 > want)
        want = static_cast<size_t>(fw_size) * 4;
    long page = sysconf(_SC_PAGESIZE);
    size_t p = page > 0 ? static_cast<size_t>(page) : 4096;
    return (want + p - 1) / p * p;
}

/* Marks the record ended on every way out of the entry: return, or the
 * forced unwind of pthread_exit.  The thread's keys end and the raises held
 * for it are delivered first, so that a join that sees the mark finds
 * both done. */
struct end_mark {
    thread_rec *rec;
    ~end_mark()
    {
        kora_internal::tls_thread_end();
        kora_wait::raises_flush();
        {
            std::lock_guard<std::mutex> g(g_lock);
            rec->live.store(false);
        }
        /* The joiner's wake is on its way before this thread stops
         * counting, so that the settle never sees both blocked. */
        __atomic_store_n(&rec->ended, 1u, __ATOMIC_RELEASE);
        kora_wait::futex_wake(&rec->ended, INT32_MAX);
        kora_wait::thread_counted_end();
    }
};

void *trampoline(void *p)
{
    auto *rec = static_cast<thread_rec *>(p);
    tl_self = rec;
    kora_wait::thread_counted_start();
    kora_wait::raises_image_thread();
    if (rec->name[0] != '\0')
        pthread_setname_np(pthread_self(), rec->name);
    end_mark mark{rec};
    kora_internal::thread_started();
    rec->entry(rec->arg);
    return nullptr;
}

}  // namespace

void kora_thread_attr_init(kora_thread_attr *attr)
{
    if (attr == nullptr)
        return;
    std::memset(attr, 0, sizeof(*attr));
    attr->priority = PRIO_DEFAULT;
}

void kora_thread_attr_set_name(kora_thread_attr *attr, const char *name)
{
    if (attr != nullptr)
        copy_name(attr->name, name);
}

void kora_thread_attr_set_priority(kora_thread_attr *attr, int32_t prio)
{
    if (attr != nullptr)
        attr->priority = prio;
}

void kora_thread_attr_set_stack(kora_thread_attr *attr, void *addr, uint32_t size)
{
    if (attr == nullptr)
        return;
    attr->stack_addr = addr;
    attr->stack_size = size;
}

int kora_thread_create(kora_thread_t *tid, const kora_thread_attr *attr,
                       void (*entry)(void *), void *arg)
{
    if (tid == nullptr || attr == nullptr || entry == nullptr)
        return KORA_EINVAL;
    if (attr->stack_addr == nullptr || (reinterpret_cast<uintptr_t>(attr->stack_addr) & 7) != 0 ||
        attr->stack_size == 0)
        return KORA_EINVAL;
    if (attr->priority < PRIO_MIN || attr->priority > PRIO_MAX)
        return KORA_EINVAL;

    auto rec = std::make_unique<thread_rec>();
    copy_name(rec->name, attr->name);  /* attr->name may lack its terminator */
    rec->priority.store(attr->priority);
    rec->stack_addr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(attr->stack_addr));
    rec->stack_size = attr->stack_size;
    rec->created = true;
    rec->entry = entry;
    rec->arg = arg;

    pthread_attr_t pa;
    if (pthread_attr_init(&pa) != 0)
        return KORA_ENOMEM;
    pthread_attr_setstacksize(&pa, host_stack_size(attr->stack_size));
    pthread_attr_setdetachstate(&pa, PTHREAD_CREATE_DETACHED);

    thread_rec *r = rec.get();
    int rc;
    {
        /* Created under the lock so that the record and its handle appear
         * together; the new thread needs no lock to start. */
        std::lock_guard<std::mutex> g(g_lock);
        r->id = static_cast<kora_thread_t>(recs().size() + 1);
        recs().push_back(std::move(rec));
        kora_wait::thread_counted_created();
        kora_wait::image_thread_created();
        rc = pthread_create(&r->handle, &pa, trampoline, r);
        if (rc != 0) {
            recs().pop_back();
            kora_wait::thread_counted_gone();
        }
    }
    pthread_attr_destroy(&pa);
    if (rc != 0)
        return KORA_ENOMEM;

    kora_sim::trace("thread \"%s\" created: id %" PRId32 ", priority %" PRId32
                    ", stack 0x%08" PRIx32 ", %" PRIu32 " bytes",
                    r->name, r->id, r->priority.load(), r->stack_addr, r->stack_size);
    *tid = r->id;
    return KORA_EOK;
}

int kora_thread_join(kora_thread_t tid, int *status)
{
    thread_rec *r;
    {
        std::lock_guard<std::mutex> g(g_lock);
        r = find_locked(tid);
        if (r == nullptr)
            return KORA_ENOTFOUND;
        if (!r->created || r->join_taken || r == tl_self)
            return KORA_EINVAL;
        r->join_taken = true;
    }
    /* The wait for the entry's end is a wait of the stand-in's (the
     * settle counts the joiner blocked, and its wake in flight).  What is
     * left of the host thread after the mark does no work of the image's
     * and waits for nothing, and ends on its own. */
    while (__atomic_load_n(&r->ended, __ATOMIC_ACQUIRE) == 0)
        (void)kora_wait::futex_wait(&r->ended, 0, -1);
    if (status != nullptr)
        *status = r->status;
    kora_sim::trace("thread \"%s\" joined: id %" PRId32 ", status %d", r->name, r->id, r->status);
    return KORA_EOK;
}

void kora_thread_exit(int status)
{
    /* The forced unwind of pthread_exit runs the destructors of the frames
     * it leaves, end_mark among them, which ends the thread-local keys. */
    self()->status = status;
    pthread_exit(nullptr);
}

namespace {
/* One block for the image: its threads share every word. */
uint32_t g_ucb[KORA_UCB_WORDS];
}  // namespace

const uint32_t *kora_thread_ucb(void) { return g_ucb; }

void kora_ucb_set(uint32_t word, uint32_t value)
{
    if (word < KORA_UCB_WORDS)
        __atomic_store_n(&g_ucb[word], value, __ATOMIC_RELEASE);
}

kora_thread_t kora_thread_get_id(void)
{
    if (tl_self != nullptr)
        return tl_self->id;
    /* A host thread the stand-in did not create: give it an id now. */
    auto rec = std::make_unique<thread_rec>();
    copy_name(rec->name, "host");
    rec->handle = pthread_self();
    std::lock_guard<std::mutex> g(g_lock);
    rec->id = static_cast<kora_thread_t>(recs().size() + 1);
    tl_self = rec.get();
    recs().push_back(std::move(rec));
    return tl_self->id;
}

static int copy_out(const thread_rec *r, char *buf, size_t size)
{
    if (buf == nullptr || size == 0)
        return KORA_EINVAL;
    std::snprintf(buf, size, "%s", r->name);
    return KORA_EOK;
}

int kora_thread_get_name(char *buf, size_t size)
{
    return copy_out(self(), buf, size);
}

int kora_thread_name_by_id(kora_thread_t tid, char *buf, size_t size)
{
    const thread_rec *r = tid == 0 ? self() : find(tid);
    if (r == nullptr)
        return KORA_ENOTFOUND;
    return copy_out(r, buf, size);
}

/* tid 0 names the calling thread. */
int kora_thread_set_priority(kora_thread_t tid, int32_t prio)
{
    if (prio < PRIO_MIN || prio > PRIO_MAX)
        return KORA_EINVAL;
    thread_rec *r = tid == 0 ? self() : find(tid);
    if (r == nullptr)
        return KORA_ENOTFOUND;
    r->priority.store(prio);
    return KORA_EOK;
}

int kora_thread_get_priority(kora_thread_t tid)
{
    const thread_rec *r = tid == 0 ? self() : find(tid);
    if (r == nullptr)
        return KORA_ENOTFOUND;
    return r->priority.load();
}

namespace kora_internal {

int32_t self_id_nolock(void) { return tl_self != nullptr ? tl_self->id : 0; }

const char *self_name_nolock(void) { return tl_self != nullptr ? tl_self->name : nullptr; }

}  // namespace kora_internal

namespace kora_sim {

std::vector<thread_info> threads()
{
    std::vector<thread_info> out;
    std::lock_guard<std::mutex> g(g_lock);
    for (const auto &r : recs()) {
        if (!r->created)
            continue;
        out.push_back({r->id, r->name, r->priority.load(), r->stack_addr, r->stack_size,
                       r->live.load()});
    }
    return out;
}

}  // namespace kora_sim
