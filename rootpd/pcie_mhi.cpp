/*
 * "pcie_host" and "mhi": the root domain's PCIe host and MHI host drivers,
 * as the PCIe-radio image's clients reach them through KVI.
 *
 * The real drivers enumerate the radio chip on its root port, run the MHI
 * host state machine and route the chip's MSIs to the domains that bound
 * them.  These stand-ins keep the methods, arguments and results the
 * clients rely on:
 *  - "pcie_host": 259 writes the configured PCIe index into the caller's
 *    byte, 256 answers the configured enumeration status;
 *  - "mhi": 256 registers a client and, for client 0x110B, has the device
 *    reported ready to it (unless a test holds that back); 257 writes a device handle (the slot's index,
 *    at most 14) into the caller's word before it returns; 358 fills the
 *    32-byte resource record {second window, 0, main window, 0, BAR
 *    address (64-bit), BAR size, 0} from where the image mapped its
 *    windows; 359 and 360 bind and unbind MSI vectors to an MSI slot (the
 *    chip's MSI of a bound vector then reaches the slot's trampoline, not
 *    the host interrupt); 361 fills {MSI word, base vector} and routes the
 *    chip's other MSIs to the host interrupts from that base on; 357 loads the image it is pointed at
 *    into the chip's boot interface (pcie_mhi_image.cpp checks it) and,
 *    once the chip runs it, starts its MHI device as the host does
 *    (hw_chip_mhi.h: READY, then M0, then the execution-environment change
 *    on the boot interface) and prints the core's log records up to then
 *    ("mhi: aonfw log ...") and the state reached; 258,
 *    259 and 363 answer their result.  Every method's result can be set; a
 *    registration whose result is not 0 is not kept, and a transfer with a
 *    result set loads nothing.
 * A notification or MSI never runs on the caller's thread: one callback
 * thread of the driver writes the notification into the slot's buffer and
 * calls the slot's trampoline, as the root domain's callback context does.
 * With KORA_TRACE=1 every call prints its method and arguments, and every
 * delivery what it delivers.
 *
 * Locking: g_lock guards the record, settings and registrations; the
 * callback thread runs a delivery without it, so a trampoline may call the
 * driver again.  A transfer loads the chip without it, since the chip's
 * start takes long.
 */
#include "rootpd/pcie_mhi.h"

#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "hw/hw_aon.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_bhi.h"
#include "hw/hw_ext_chip.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

constexpr uint32_t k_client_wlan = 0x110B;
/* The attached-radio image's client: registered at bring-up and again when
 * the platform sets its register base; each registration is answered by a
 * device-available event. */
constexpr uint32_t k_client_ext = 0x110C;
constexpr uint32_t k_max_device_handle = 14;
constexpr uint32_t k_note_bytes = 32;

struct registration {
    uint32_t client; /* client id without the domain bits */
    uint32_t buffer;
    uint32_t slot;
};
struct device {
    uint32_t handle;
    uint32_t buffer;
    uint32_t slot;
};

std::mutex &g_lock = *new std::mutex;
/* Never destroyed: image threads may still call in while the process exits. */
std::vector<rootpd_pcie_call> &g_calls = *new std::vector<rootpd_pcie_call>;
std::map<uint32_t, int> &g_results = *new std::map<uint32_t, int>;
std::vector<registration> &g_clients = *new std::vector<registration>;
std::vector<device> &g_devices = *new std::vector<device>;
/* vector -> MSI slot; g_msi_lock alone guards it, since the chip delivers
 * an MSI under its own lock and the driver's methods hold g_lock while
 * they call the chip. */
std::map<uint32_t, uint32_t> &g_msi = *new std::map<uint32_t, uint32_t>;
std::mutex &g_msi_lock = *new std::mutex;
int g_index = -1;
uint8_t g_enum_status;
uint32_t g_identity[2] = {0x1103, 0x10000};
uint32_t g_msi_word = ROOTPD_MHI_MSI_WORD, g_msi_base = ROOTPD_MHI_MSI_BASE;
std::vector<uint8_t> &g_image = *new std::vector<uint8_t>;
bool g_hold_ready;
/* "pcie_host" 260 and 261: {result, out byte}; 263/264: the version word. */
int g_query_result[2] = {0, 0};
uint8_t g_query_byte[2] = {1, 1};
uint32_t g_bdf_ver;
/* The MHI state the host's start reached (MHISTATUS bits 8-15), or ~0. */
uint32_t g_mhi_state = ~0u;
/* The largest image a transfer takes. */
constexpr uint32_t k_max_image = 16u << 20;

/* ---- the callback thread ------------------------------------------------ */

/* Never destroyed either: the callback thread waits on them for good. */
std::mutex &g_q_lock = *new std::mutex;
std::condition_variable &g_q_cv = *new std::condition_variable;
std::deque<std::function<void()>> &g_queue = *new std::deque<std::function<void()>>;
uint64_t g_queued, g_done;
bool g_thread_started;
thread_local bool tl_callback_thread;

void callback_thread()
{
    tl_callback_thread = true;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> l(g_q_lock);
            g_q_cv.wait(l, [] { return !g_queue.empty(); });
            job = std::move(g_queue.front());
            g_queue.pop_front();
        }
        job();
        std::lock_guard<std::mutex> l(g_q_lock);
        g_done++;
        g_q_cv.notify_all();
    }
}

void queue_job(std::function<void()> job)
{
    std::lock_guard<std::mutex> l(g_q_lock);
    if (!g_thread_started) {
        /* The root domain's signals belong to the runtime's signal loop. */
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
        std::thread(callback_thread).detach();
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        g_thread_started = true;
    }
    g_queue.push_back(std::move(job));
    g_queued++;
    g_q_cv.notify_all();
}

uint32_t *word_at(uint32_t addr) { return reinterpret_cast<uint32_t *>(static_cast<uintptr_t>(addr)); }
uint8_t *byte_at(uint32_t addr) { return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(addr)); }

/* Calls the trampoline a slot names with the slot's index word. */
void call_slot(uint32_t slot)
{
    uint32_t tramp = word_at(slot)[0];
    uint32_t index = word_at(slot)[1];
    kora_sim::trace("mhi: callback thread: call to slot 0x%08x, index %u", slot, index);
    if (tramp != 0)
        reinterpret_cast<void (*)(uint32_t)>(static_cast<uintptr_t>(tramp))(index);
}

/* The chip's MSI of a bound vector: the callback thread calls the MSI
 * slot's trampoline, as the root domain routes a bound MSI to its domain. */
bool msi_to_slot(uint32_t vector)
{
    uint32_t slot;
    {
        std::lock_guard<std::mutex> l(g_msi_lock);
        auto it = g_msi.find(vector);
        if (it == g_msi.end())
            return false;
        slot = it->second;
    }
    queue_job([slot] { call_slot(slot); });
    return true;
}

void deliver(uint32_t buffer, uint32_t slot, const rootpd_mhi_note &n, uint32_t id0, uint32_t id1)
{
    uint8_t b[k_note_bytes] = {};
    b[4] = n.type;
    b[5] = n.status;
    memcpy(b + 8, &id0, 4);
    memcpy(b + 12, &id1, 4);
    memcpy(b + 16, &n.channel, 4);
    b[20] = n.event;
    memcpy(b + 24, &n.value, 4);
    b[28] = n.value2;
    /* The slot's user data goes into the first word; the trampoline puts it
     * there itself, so the driver leaves it. */
    memcpy(byte_at(buffer) + 4, b + 4, k_note_bytes - 4);
    kora_sim::trace("mhi: callback thread: notification type %u, status %u, channel %u, event %u",
                    n.type,
                    n.status,
                    n.channel,
                    n.event);
    call_slot(slot);
}

void queue_note(uint32_t buffer, uint32_t slot, const rootpd_mhi_note &n)
{
    uint32_t id0 = g_identity[0], id1 = g_identity[1];
    queue_job([=] { deliver(buffer, slot, n, id0, id1); });
}

int result_of(uint32_t method)
{
    auto it = g_results.find(method);
    return it == g_results.end() ? 0 : it->second;
}

int configured_index()
{
    if (g_index >= 0)
        return g_index;
    const char *e = std::getenv("ROOTPD_PCIE_INDEX");
    return e != nullptr ? std::atoi(e) & 0xFF : 0;
}

void record(const char *dev, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    g_calls.push_back({dev, method, std::vector<uint32_t>(args, args + nargs), tl_callback_thread});
    if (!kora_sim::trace_on() || method == 0)
        return;
    std::string words;
    for (uint32_t i = 0; i < nargs; i++) {
        char w[16];
        snprintf(w, sizeof w, "%s0x%08x", i == 0 ? "" : ", ", args[i]);
        words += w;
    }
    kora_sim::trace(
        "%s: method %u (%s)%s", dev, method, words.c_str(), tl_callback_thread ? " on the callback thread" : "");
}

/* ---- "pcie_host" -------------------------------------------------------------- */

int host_open(void **ctx, const uint32_t *, uint32_t)
{
    std::lock_guard<std::mutex> g(g_lock);
    record("pcie_host", 0, nullptr, 0);
    *ctx = nullptr;
    return KORA_EOK;
}

int host_invoke(void *, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    std::lock_guard<std::mutex> g(g_lock);
    record("pcie_host", method, args, nargs);
    switch (method) {
    case 256: return g_enum_status;
    case 260:
    case 261: { /* input byte, out byte */
        if (nargs < 2 || args[1] == 0)
            return KORA_EINVAL;
        const int q = method - 260;
        if (g_query_result[q] != 0)
            return g_query_result[q];
        *byte_at(args[1]) = g_query_byte[q];
        return 0;
    }
    case 263: /* out word */
        if (nargs < 1 || args[0] == 0)
            return KORA_EINVAL;
        *word_at(args[0]) = g_bdf_ver;
        return 0;
    case 264: /* value */
        if (nargs < 1)
            return KORA_EINVAL;
        g_bdf_ver = args[0];
        return 0;
    case 259:
        if (nargs < 2 || args[1] == 0)
            return KORA_EINVAL;
        *byte_at(args[1]) = static_cast<uint8_t>(configured_index());
        return 0;
    default: return KORA_ENOTSUP;
    }
}

void host_close(void *) {}

/* ---- "mhi" -------------------------------------------------------------------------- */

int mhi_open(void **ctx, const uint32_t *, uint32_t)
{
    std::lock_guard<std::mutex> g(g_lock);
    record("mhi", 0, nullptr, 0);
    *ctx = nullptr;
    return KORA_EOK;
}

/* The main and second windows: where the image mapped region 0 and region
 * 2 of its root port (0 when it did not). */
void window_bases(uint32_t *main, uint32_t *second)
{
    char name[32];
    kora_sim::fixed_mapping m;
    int idx = configured_index();
    snprintf(name, sizeof name, "PCIE_%d_AXI_BASE_0", idx);
    *main = kora_sim::fixed_mapping_find(name, &m) ? m.va : 0;
    snprintf(name, sizeof name, "PCIE_%d_AXI_BASE_2", idx);
    *second = kora_sim::fixed_mapping_find(name, &m) ? m.va : 0;
}

/* Method 357: device handle, physical address (low, high word), bytes. */
int transfer_image(const uint32_t *args, uint32_t nargs)
{
    uint64_t pa;
    uint32_t bytes;
    {
        std::lock_guard<std::mutex> g(g_lock);
        record("mhi", 357, args, nargs);
        g_image.clear();
        int r = result_of(357);
        if (r != 0)
            return r;
        if (nargs < 4)
            return KORA_EINVAL;
        bool open = false;
        for (const device &d : g_devices)
            open |= d.handle == args[0];
        if (!open)
            return KORA_EINVAL;
        pa = args[1] | static_cast<uint64_t>(args[2]) << 32;
        bytes = args[3];
    }
    if (bytes == 0 || bytes > k_max_image)
        return KORA_EINVAL;
    std::vector<uint8_t> image(bytes);
    if (!kora_sim::phys_read(pa, bytes, image.data())) {
        kora_sim::trace("mhi: transfer: no memory at 0x%llx (0x%x bytes)", static_cast<unsigned long long>(pa), bytes);
        return KORA_EFAILED;
    }
    uint32_t sum = 2166136261u; /* FNV-1a, for the trace */
    for (uint8_t c : image)
        sum = (sum ^ c) * 16777619u;
    if (hw_ext::installed()) {
        /* The attached chip's boot code takes the image; its content is the
         * chip's, so only its length and hash are kept. */
        hw_ext::record_image(bytes, sum);
        kora_sim::trace("mhi: transfer of 0x%x bytes (FNV-1a 0x%08x) to the attached chip", bytes, sum);
        std::lock_guard<std::mutex> g(g_lock);
        g_image = image;
        return 0;
    }
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_image = image;
    }
    size_t elf = 0;
    std::string why;
    if (!rootpd_mhi_image_check(image.data(), image.size(), &elf, &why)) {
        kora_sim::trace("mhi: transfer of 0x%x bytes (FNV-1a 0x%08x) refused: %s", bytes, sum, why.c_str());
        return KORA_ENOTSUP;
    }
    kora_sim::trace("mhi: transfer of 0x%x bytes (FNV-1a 0x%08x): an executable of 0x%zx bytes", bytes, sum, elf);
    image.resize(elf);
    if (hw_chip::bhi_load(image, &why) != 0) {
        kora_sim::trace("mhi: transfer: the chip did not start the program: %s", why.c_str());
        return KORA_EFAILED;
    }
    /* The host's MHI side: RESET, READY, M0; the transfer itself is done
     * whatever the program answers. */
    bool m0 = hw_chip::aon_mhi_start(&why);
    uint32_t st = hw_chip::reg_read(hw_aon::MHI_BASE + hw_aon::MHI_STATUS);
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_mhi_state = (st >> 8) & 0xFFu;
    }
    for (const std::string &l : hw_chip::aon_log_lines())
        std::printf("mhi: aonfw log %s\n", l.c_str());
    if (m0)
        std::printf("mhi: device in M0 (MHISTATUS 0x%x)\n", st);
    else
        std::printf("mhi: device not in M0: %s (MHISTATUS 0x%x)\n", why.c_str(), st);
    std::fflush(stdout);
    return 0;
}

int mhi_invoke(void *, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    if (method == 357)
        return transfer_image(args, nargs);
    std::lock_guard<std::mutex> g(g_lock);
    record("mhi", method, args, nargs);
    int r = result_of(method);
    switch (method) {
    case 256: /* register: client id | domain << 28, buffer, slot */
        if (nargs < 3 || args[1] == 0 || args[2] == 0)
            return KORA_EINVAL;
        if (r != 0)
            return r;
        g_clients.push_back({args[0] & 0x0FFFFFFFu, args[1], args[2]});
        if (((args[0] & 0x0FFFFFFFu) == k_client_wlan || (args[0] & 0x0FFFFFFFu) == k_client_ext) && !g_hold_ready)
            queue_note(args[1], args[2], rootpd_mhi_note{3, 0, 0, 0, 0, 0});
        return 0;
    case 257: { /* register device: identity, handle word, buffer, slot */
        if (nargs < 4 || args[1] == 0 || args[2] == 0 || args[3] == 0)
            return KORA_EINVAL;
        if (r != 0)
            return r;
        uint32_t handle = word_at(args[3])[1];
        if (handle > k_max_device_handle)
            handle = k_max_device_handle;
        *word_at(args[1]) = handle;
        g_devices.push_back({handle, args[2], args[3]});
        return 0;
    }
    case 258: /* close: handle, buffer, slot */
        if (r == 0 && nargs >= 1)
            for (auto it = g_devices.begin(); it != g_devices.end(); ++it)
                if (it->handle == args[0]) {
                    g_devices.erase(it);
                    break;
                }
        return r;
    case 358: { /* resources: handle, record */
        if (nargs < 2 || args[1] == 0)
            return KORA_EINVAL;
        if (r != 0)
            return r;
        if (hw_ext::installed()) {
            /* The attached chip's register space: {bus address, virtual
             * address, bytes mapped, 0, second address, host word, 0}. */
            const hw_ext::slot_cfg c = hw_ext::config();
            const uint32_t mapped = c.map_size != 0 ? c.map_size : 0x1FA0000u;
            uint32_t rec[12] = {(uint32_t)c.p,
                                (uint32_t)(c.p >> 32),
                                c.v,
                                0,
                                mapped,
                                0,
                                0,
                                0,
                                (uint32_t)ROOTPD_MHI_BAR,
                                (uint32_t)(ROOTPD_MHI_BAR >> 32),
                                ROOTPD_MHI_BAR_SIZE,
                                0};
            memcpy(byte_at(args[1]), rec, sizeof rec);
            return 0;
        }
        uint32_t main = 0, second = 0;
        window_bases(&main, &second);
        uint32_t rec[8] = {
            second, 0, main, 0, (uint32_t)ROOTPD_MHI_BAR, (uint32_t)(ROOTPD_MHI_BAR >> 32), ROOTPD_MHI_BAR_SIZE, 0};
        memcpy(byte_at(args[1]), rec, sizeof rec);
        return 0;
    }
    case 359: /* bind: handle, vector, flags, MSI slot */
        if (nargs < 4 || args[3] == 0)
            return KORA_EINVAL;
        if (r == 0) {
            std::lock_guard<std::mutex> l(g_msi_lock);
            g_msi[args[1]] = args[3];
        }
        return r;
    case 360: /* unbind: handle, vector */
        if (nargs < 2)
            return KORA_EINVAL;
        if (r == 0) {
            std::lock_guard<std::mutex> l(g_msi_lock);
            g_msi.erase(args[1]);
        }
        return r;
    case 361: /* MSI setting: handle, record */
        if (nargs < 2 || args[1] == 0)
            return KORA_EINVAL;
        if (r == 0) {
            word_at(args[1])[0] = g_msi_word;
            word_at(args[1])[1] = g_msi_base;
            /* The chip's MSIs: host interrupt base + v for device vector v. */
            if (hw_ext::installed()) {
                hw_ext::msi_route(g_msi_base, msi_to_slot);
            } else {
                hw_chip::msi_route(g_msi_base);
                hw_chip::msi_sink(msi_to_slot);
            }
        }
        return r;
    case 259:
    case 363: return r;
    default: return KORA_ENOTSUP;
    }
}

void mhi_close(void *) {}

}  // namespace

const rootpd_driver rootpd_pcie_host = {"pcie_host", host_open, host_invoke, host_close};
const rootpd_driver rootpd_mhi = {"mhi", mhi_open, mhi_invoke, mhi_close};

std::vector<rootpd_pcie_call> rootpd_pcie_calls(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_calls;
}

void rootpd_mhi_flush(void)
{
    std::unique_lock<std::mutex> l(g_q_lock);
    uint64_t target = g_queued;
    g_q_cv.wait(l, [&] { return g_done >= target; });
}

void rootpd_pcie_reset(void)
{
    rootpd_mhi_flush();
    if (!hw_ext::installed())
        hw_chip::bhi_reset();
    std::lock_guard<std::mutex> g(g_lock);
    g_calls.clear();
    g_results.clear();
    g_clients.clear();
    g_devices.clear();
    {
        std::lock_guard<std::mutex> l(g_msi_lock);
        g_msi.clear();
    }
    g_index = -1;
    g_enum_status = 0;
    g_identity[0] = 0x1103;
    g_identity[1] = 0x10000;
    g_msi_word = ROOTPD_MHI_MSI_WORD;
    g_msi_base = ROOTPD_MHI_MSI_BASE;
    g_image.clear();
    g_hold_ready = false;
    g_mhi_state = ~0u;
    g_query_result[0] = g_query_result[1] = 0;
    g_query_byte[0] = g_query_byte[1] = 1;
    g_bdf_ver = 0;
}

uint32_t rootpd_mhi_state(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_mhi_state;
}

void rootpd_mhi_hold_device_ready(bool hold)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_hold_ready = hold;
}

void rootpd_pcie_host_set_index(uint8_t index)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_index = index;
}

void rootpd_pcie_host_set_enum_status(uint8_t status)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_enum_status = status;
}

void rootpd_mhi_set_result(uint32_t method, int result)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_results[method] = result;
}

void rootpd_mhi_set_identity(uint32_t w0, uint32_t w1)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_identity[0] = w0;
    g_identity[1] = w1;
}

void rootpd_mhi_set_msi(uint32_t word, uint32_t base_vector)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_msi_word = word;
    g_msi_base = base_vector;
}

bool rootpd_mhi_notify_client(uint32_t n, const rootpd_mhi_note &note)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (n >= g_clients.size())
        return false;
    queue_note(g_clients[n].buffer, g_clients[n].slot, note);
    return true;
}

bool rootpd_mhi_notify_device(uint32_t handle, const rootpd_mhi_note &note)
{
    std::lock_guard<std::mutex> g(g_lock);
    for (const device &d : g_devices)
        if (d.handle == handle) {
            queue_note(d.buffer, d.slot, note);
            return true;
        }
    return false;
}

bool rootpd_mhi_raise_msi(uint32_t vector) { return msi_to_slot(vector); }

std::vector<uint32_t> rootpd_mhi_open_devices(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    std::vector<uint32_t> out;
    for (const device &d : g_devices)
        out.push_back(d.handle);
    return out;
}

std::vector<uint8_t> rootpd_mhi_image(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_image;
}

void rootpd_pcie_host_set_query(uint32_t method, int result, uint8_t byte)
{
    if (method != 260 && method != 261)
        return;
    std::lock_guard<std::mutex> g(g_lock);
    g_query_result[method - 260] = result;
    g_query_byte[method - 260] = byte;
}

uint32_t rootpd_pcie_host_bdf_ver(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_bdf_ver;
}
