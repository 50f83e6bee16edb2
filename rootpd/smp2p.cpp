/*
 * "/dev/smp2p": the root domain's SMP2P driver, as the image's SMP2P client
 * reaches it through KVI.
 *
 * The real driver keeps point-to-point state words in shared memory and
 * interrupts the remote processor on a change; this stand-in keeps the
 * entries in a table and lets tests play the remote processor.  Entry ids
 * count from 1; names and out words are read and written byte by byte
 * through the caller's addresses, and every length and id is checked, since
 * the caller is another domain.
 *
 * Any thread may call; g_lock guards the table.  A wait handle is handed
 * out once per entry and kept until reset, so repeated waits never leak
 * handles.
 */
#include "rootpd/smp2p.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "hostlink/hostlink.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

struct entry {
    uint32_t remote = 0;
    std::string name;
    uint32_t value = 0;
    std::unique_ptr<kora_signal_t> sig;
    int sig_handle = -1;
};

/* The driver's state is never destroyed: image threads may still call in
 * while the process exits. */
std::mutex &g_lock = *new std::mutex;
std::map<uint32_t, entry> &g_entries = *new std::map<uint32_t, entry>;   /* by id */
uint32_t g_next_id = 1;
std::vector<rootpd_smp2p_call> &g_calls = *new std::vector<rootpd_smp2p_call>;
std::vector<uint32_t> &g_spare = *new std::vector<uint32_t>;
int g_fail_open = 0;
uint32_t g_opens = 0;
uint32_t g_closes = 0;

uint8_t *as_bytes(uint32_t a) { return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(a)); }

void put32(uint32_t addr, uint32_t v)
{
    uint8_t *p = as_bytes(addr);
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

/* The name at addr of len bytes, NUL included; false when malformed. */
bool read_name(uint32_t addr, uint32_t len, std::string *out)
{
    if (addr == 0 || len < 2 || len > ROOTPD_SMP2P_NAME_MAX)
        return false;
    const uint8_t *p = as_bytes(addr);
    if (p[len - 1] != 0 || std::memchr(p, 0, len - 1) != nullptr)
        return false;
    out->assign(reinterpret_cast<const char *>(p), len - 1);
    return true;
}

/* The id of (remote, name), made when missing; under g_lock. */
uint32_t find_or_make(uint32_t remote, const std::string &name)
{
    for (auto &[id, e] : g_entries)
        if (e.remote == remote && e.name == name)
            return id;
    uint32_t id = g_next_id++;
    entry &e = g_entries[id];
    e.remote = remote;
    e.name = name;
    /* Made with the entry, so that a write before the first wait still
     * leaves its bit for that wait. */
    e.sig = std::make_unique<kora_signal_t>();
    kora_signal_init(e.sig.get());
    return id;
}

entry *find(uint32_t id)
{
    auto it = g_entries.find(id);
    return it == g_entries.end() ? nullptr : &it->second;
}

int do_create(const uint32_t *a, uint32_t n, rootpd_smp2p_call &c)
{
    if (n < 4 || a[0] == 0 || !read_name(a[2], a[3], &c.name))
        return KORA_EINVAL;
    put32(a[0], find_or_make(a[1], c.name));
    return KORA_EOK;
}

int do_modify(const uint32_t *a, uint32_t n)
{
    entry *e = n >= 4 ? find(a[0]) : nullptr;
    if (e == nullptr)
        return KORA_EINVAL;
    e->value = (e->value & ~a[1]) | a[2];
    return KORA_EOK;
}

int do_read(const uint32_t *a, uint32_t n)
{
    entry *e = n >= 2 && a[1] != 0 ? find(a[0]) : nullptr;
    if (e == nullptr)
        return KORA_EINVAL;
    put32(a[1], e->value);
    return KORA_EOK;
}

int do_wait(const uint32_t *a, uint32_t n)
{
    entry *e = n >= 2 && a[1] != 0 ? find(a[0]) : nullptr;
    if (e == nullptr)
        return KORA_EINVAL;
    if (e->sig_handle < 0)
        e->sig_handle = kora_sim::kvi_signal_handle(e->sig.get());
    put32(a[1], static_cast<uint32_t>(e->sig_handle));
    return KORA_EOK;
}

/* The host peer's interrupt: nothing when no host is connected. */
void spare_to_host(uint32_t n)
{
    const uint32_t line = ROOTPD_SMP2P_SPARE_LINE0 + n;
    const uint8_t b[4] = {(uint8_t)line, (uint8_t)(line >> 8), (uint8_t)(line >> 16), (uint8_t)(line >> 24)};
    (void)hostlink::image_send(hostlink::CH_INTR, b, sizeof b);
}

int dispatch(uint32_t method, const uint32_t *a, uint32_t n, rootpd_smp2p_call &c)
{
    switch (method) {
    case ROOTPD_SMP2P_CREATE:
    case ROOTPD_SMP2P_REGISTER:
        return do_create(a, n, c);
    case ROOTPD_SMP2P_MODIFY:
        return do_modify(a, n);
    case ROOTPD_SMP2P_READ:
        return do_read(a, n);
    case ROOTPD_SMP2P_WAIT:
        return do_wait(a, n);
    case ROOTPD_SMP2P_SPARE_INT:
        if (n < 1 || a[0] > ROOTPD_SMP2P_SPARE_MAX)
            return KORA_EINVAL;
        g_spare.push_back(a[0]);
        spare_to_host(a[0]);
        return KORA_EOK;
    default:
        return KORA_ENOTSUP;
    }
}

int smp2p_open(void **ctx, const uint32_t *, uint32_t)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_fail_open < 0)
        return g_fail_open;
    g_opens++;
    *ctx = nullptr;
    return KORA_EOK;
}

int smp2p_invoke(void *, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    std::lock_guard<std::mutex> g(g_lock);
    rootpd_smp2p_call c;
    c.method = method;
    c.args.assign(args, args + nargs);
    c.result = dispatch(method, args, nargs, c);
    kora_sim::trace("smp2p: method %u: %d", method, c.result);
    g_calls.push_back(c);
    return c.result;
}

void smp2p_close(void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_closes++;
}

}  // namespace

/* Nothing here waits: the caller stays the image's thread in the
 * virtual clock's settle. */
const rootpd_driver rootpd_smp2p = {"/dev/smp2p", smp2p_open, smp2p_invoke, smp2p_close, true};

void rootpd_smp2p_reset(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    for (auto &[id, e] : g_entries)
        if (e.sig_handle >= 0)
            kora_kvi_close(e.sig_handle);
    g_entries.clear();
    g_next_id = 1;
    g_calls.clear();
    g_spare.clear();
    g_fail_open = 0;
    g_opens = 0;
    g_closes = 0;
}

void rootpd_smp2p_fail_open(int rc)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_fail_open = rc;
}

uint32_t rootpd_smp2p_opens(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_opens;
}

uint32_t rootpd_smp2p_closes(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_closes;
}

std::vector<rootpd_smp2p_call> rootpd_smp2p_calls(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_calls;
}

bool rootpd_smp2p_value(uint32_t remote, const std::string &name, uint32_t *value)
{
    std::lock_guard<std::mutex> g(g_lock);
    for (auto &[id, e] : g_entries)
        if (e.remote == remote && e.name == name) {
            *value = e.value;
            return true;
        }
    return false;
}

void rootpd_smp2p_remote_write(uint32_t remote, const std::string &name, uint32_t value)
{
    std::lock_guard<std::mutex> g(g_lock);
    entry &e = g_entries[find_or_make(remote, name)];
    e.value = value;
    kora_signal_set(e.sig.get(), ROOTPD_SMP2P_WAIT_BIT);
}

std::vector<uint32_t> rootpd_smp2p_spare_ints(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_spare;
}
