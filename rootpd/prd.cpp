/*
 * "/dev/prd": the root domain's protection-domain restart driver, as the
 * image's restart client reaches it through KVI.
 *
 * The real driver restarts the domain and copies its memory out for dumps;
 * this stand-in only checks what it is given, records it and answers.  The
 * open's name is read through the caller's pointer and must be exactly the
 * given length with its terminator, since a name from another domain is
 * not trusted.  Any thread may call; g_lock guards everything here.
 */
#include "rootpd/prd.h"

#include <cstring>
#include <map>
#include <mutex>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

constexpr uint32_t k_name_max = 32;

/* The driver's state is never destroyed: image threads may still call in
 * while the process exits. */
std::mutex &g_lock = *new std::mutex;
std::vector<rootpd_prd_call> &g_calls = *new std::vector<rootpd_prd_call>;
std::map<uint32_t, int> &g_results = *new std::map<uint32_t, int>;
rootpd_prd_info g_info;
std::string &g_open_name = *new std::string;
int g_fail_open = 0;
uint32_t g_opens = 0;

uint8_t *as_bytes(uint32_t a) { return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(a)); }

void put(uint8_t *p, uint64_t v, int n)
{
    for (int i = 0; i < n; i++)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int result_of(uint32_t method)
{
    auto it = g_results.find(method);
    if (it != g_results.end())
        return it->second;
    return method == ROOTPD_PRD_REGION_REQ ? 1 : 0;
}

/* Words each method takes. */
int args_of(uint32_t method)
{
    switch (method) {
    case 256: case 257: return 2;
    case 259: case 260: return 4;
    case 261: case 262: case 265: return 0;
    case 263: case 264: return 1;
    default: return -1;
    }
}

int prd_open(void **ctx, const uint32_t *args, uint32_t nargs)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_fail_open < 0)
        return g_fail_open;
    if (nargs < 2 || args[0] == 0 || args[1] < 2 || args[1] > k_name_max)
        return KORA_EINVAL;
    const char *name = reinterpret_cast<const char *>(as_bytes(args[0]));
    if (name[args[1] - 1] != '\0' || std::memchr(name, 0, args[1] - 1) != nullptr)
        return KORA_EINVAL;
    g_open_name.assign(name, args[1] - 1);
    g_opens++;
    *ctx = nullptr;
    kora_sim::trace("prd: opened for \"%s\"", g_open_name.c_str());
    return KORA_EOK;
}

int prd_invoke(void *, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    std::lock_guard<std::mutex> g(g_lock);
    int want = args_of(method);
    if (want < 0)
        return KORA_ENOTSUP;
    if (nargs < static_cast<uint32_t>(want))
        return KORA_EINVAL;
    rootpd_prd_call c;
    c.method = method;
    c.args.assign(args, args + nargs);
    c.result = result_of(method);
    if (method == ROOTPD_PRD_GET_INFO && c.result == 0) {
        if (args[1] == 0) {
            c.result = KORA_EINVAL;
        } else {
            uint8_t *rec = as_bytes(args[1]);
            put(rec, g_info.addr, 8);
            put(rec + 8, g_info.size, 4);
            put(rec + 12, g_info.flags, 2);
            put(rec + 14, 0, 2);
        }
    }
    g_calls.push_back(c);
    return c.result;
}

void prd_close(void *) {}

}  // namespace

/* Nothing here waits: the caller stays the image's thread in the
 * virtual clock's settle. */
const rootpd_driver rootpd_prd = {"/dev/prd", prd_open, prd_invoke, prd_close, true};

void rootpd_prd_reset(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_calls.clear();
    g_results.clear();
    g_info = rootpd_prd_info{};
    g_open_name.clear();
    g_fail_open = 0;
    g_opens = 0;
}

void rootpd_prd_fail_open(int rc)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_fail_open = rc;
}

void rootpd_prd_set_result(uint32_t method, int rc)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_results[method] = rc;
}

void rootpd_prd_set_info(const rootpd_prd_info &info)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_info = info;
}

uint32_t rootpd_prd_opens(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_opens;
}

std::string rootpd_prd_open_name(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_open_name;
}

std::vector<rootpd_prd_call> rootpd_prd_calls(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_calls;
}
