/*
 * "/dev/smem": the root domain's shared-memory allocator, as the image's
 * shared-memory client reaches it through KVI.
 *
 * The real driver carves items out of the system-on-chip's shared memory
 * and maps them into the caller; this stand-in keeps a table of items, each
 * a zeroed block of this process (never moved while the item exists), and
 * hands out its address.  Allocating an existing item of the same size
 * returns it again, as the real allocator does; another size is refused.
 *
 * Requests are read and api_ret written byte by byte through the addresses
 * the caller gave, since the request is the caller's memory.  Any thread
 * may call; g_lock guards the table and the recorded calls.
 */
#include "rootpd/smem.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

constexpr uint16_t k_host_any = 0xFFFF;
constexpr uint32_t k_request_bytes = 16;

struct item {
    std::unique_ptr<uint8_t[]> mem;
    uint32_t size = 0;
};

std::mutex g_lock;
std::map<uint16_t, item> g_items;
std::vector<rootpd_smem_call> g_calls;
int g_fail_open = 0;
int g_fail_invoke = 0;
uint32_t g_opens = 0;
bool g_ready = false;

uint8_t *as_bytes(uint32_t a) { return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(a)); }

uint32_t get32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void make_item(uint16_t n, uint32_t size)
{
    item it;
    it.mem = std::make_unique<uint8_t[]>(size == 0 ? 1 : size);
    std::memset(it.mem.get(), 0, size == 0 ? 1 : size);
    it.size = size;
    g_items[n] = std::move(it);
}

/* The table as the boot chain leaves it; under g_lock. */
void ensure_ready()
{
    if (g_ready)
        return;
    g_ready = true;
    make_item(ROOTPD_SMEM_IMAGE_VERSION_ITEM, ROOTPD_SMEM_IMAGE_VERSION_SIZE);
}

int32_t do_alloc(rootpd_smem_call &c, uint8_t *req)
{
    if (c.host != k_host_any || c.size == 0 || c.size > ROOTPD_SMEM_MAX_ITEM_SIZE)
        return ROOTPD_SMEM_ERR_INVALID;
    auto it = g_items.find(c.item);
    if (it == g_items.end())
        make_item(c.item, c.size);
    else if (it->second.size != c.size)
        return ROOTPD_SMEM_ERR_SIZE;
    put32(req + 8, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_items[c.item].mem.get())));
    return 0;
}

int32_t do_get_addr(rootpd_smem_call &c, uint8_t *req)
{
    if (c.host != k_host_any)
        return ROOTPD_SMEM_ERR_INVALID;
    auto it = g_items.find(c.item);
    if (it == g_items.end())
        return ROOTPD_SMEM_ERR_NOT_FOUND;
    put32(req + 4, it->second.size);
    put32(req + 8, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(it->second.mem.get())));
    return 0;
}

int smem_open(void **ctx, const uint32_t *, uint32_t)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_fail_open < 0)
        return g_fail_open;
    ensure_ready();
    g_opens++;
    *ctx = nullptr;
    return KORA_EOK;
}

int smem_invoke(void *, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    std::lock_guard<std::mutex> g(g_lock);
    ensure_ready();
    if (g_fail_invoke != 0) {
        int rc = g_fail_invoke;
        g_fail_invoke = 0;
        return rc;
    }
    if (method != ROOTPD_SMEM_ALLOC && method != ROOTPD_SMEM_GET_ADDR)
        return KORA_ENOTSUP;
    if (nargs < 2 || args[0] == 0 || args[1] == 0)
        return KORA_EINVAL;
    uint8_t *req = as_bytes(args[0]);
    rootpd_smem_call c;
    c.method = method;
    c.host = static_cast<uint16_t>(req[0] | req[1] << 8);
    c.item = static_cast<uint16_t>(req[2] | req[3] << 8);
    c.size = get32(req + 4);
    c.addr = get32(req + 8);
    c.reserved = get32(req + 12);
    c.api_ret = method == ROOTPD_SMEM_ALLOC ? do_alloc(c, req) : do_get_addr(c, req);
    put32(as_bytes(args[1]), static_cast<uint32_t>(c.api_ret));
    kora_sim::trace("smem: method %u item %u size %u: api_ret %d", method, c.item, c.size, c.api_ret);
    g_calls.push_back(c);
    return KORA_EOK;
}

void smem_close(void *) {}

}  // namespace

/* Nothing here waits: the caller stays the image's thread in the
 * virtual clock's settle. */
const rootpd_driver rootpd_smem = {"/dev/smem", smem_open, smem_invoke, smem_close, true};

static_assert(k_request_bytes == 16, "request layout of the client");

void rootpd_smem_reset(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_items.clear();
    g_calls.clear();
    g_fail_open = 0;
    g_fail_invoke = 0;
    g_opens = 0;
    g_ready = false;
    ensure_ready();
}

void rootpd_smem_fail_open(int rc)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_fail_open = rc;
}

void rootpd_smem_fail_invoke(int kvi_ret)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_fail_invoke = kvi_ret;
}

void rootpd_smem_set_item(uint16_t n, uint32_t size)
{
    std::lock_guard<std::mutex> g(g_lock);
    ensure_ready();
    make_item(n, size);
}

void rootpd_smem_remove_item(uint16_t n)
{
    std::lock_guard<std::mutex> g(g_lock);
    ensure_ready();
    g_items.erase(n);
}

std::vector<uint8_t> rootpd_smem_item_bytes(uint16_t n)
{
    std::lock_guard<std::mutex> g(g_lock);
    ensure_ready();
    auto it = g_items.find(n);
    if (it == g_items.end())
        return {};
    return std::vector<uint8_t>(it->second.mem.get(), it->second.mem.get() + it->second.size);
}

uint32_t rootpd_smem_item_addr(uint16_t n)
{
    std::lock_guard<std::mutex> g(g_lock);
    ensure_ready();
    auto it = g_items.find(n);
    return it == g_items.end() ? 0 : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(it->second.mem.get()));
}

std::vector<rootpd_smem_call> rootpd_smem_calls(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_calls;
}

uint32_t rootpd_smem_opens(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_opens;
}
