/*
 * "kvi_dal_dispatcher": the root domain's DAL dispatcher, as the image's
 * remote device calls reach it through KVI.
 *
 * Open without arguments gives the dispatcher.  Its methods attach a
 * device: 129 {id}, 131 {arg string, id, client version}, 132 {name, name
 * length}, 133 {arg string, name, client version}; each answers the KVI
 * handle of the attached device, -82 for a device it does not serve and
 * -83 for a client version the device's does not satisfy (same major,
 * minor at least the client's).  On a device handle, method 128 + k is
 * interface slot k: 130 Init, 131 DeInit, 132 Open, 133 Close, 135
 * PowerEvent (0), 134 Info {record, size} (fills {40, version, name}), 136
 * SysRequest (-1), 137 onwards the device's own operations.
 *
 * The real dispatcher maps each attach onto a DAL driver of the root
 * domain and reads and writes the caller's pointers through KVI copies;
 * here the devices are a table in this file and both domains share one
 * address space, so pointers are used directly.  A device handle is a
 * second open of this same driver with a private argument pair, so that
 * kora's own handle table carries it and its close comes back here.
 *
 * Called from any image thread and from tests.  g_lock guards the recorded
 * state; it is never held across kora_kvi_open (which calls back into
 * dal_open) or while an open waits at the test gate.
 */
#include "rootpd/kvi_dal_dispatcher.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

constexpr int k_not_found = -82;
constexpr int k_version_mismatch = -83;
constexpr int k_dal_error = -1;
constexpr size_t k_log_keep = 256;
constexpr uint32_t k_max_name = 256;
/* First word of the open that makes a device handle. */
constexpr uint32_t k_device_open_magic = 0xDA1D15C0u;

/* ---- devices ------------------------------------------------------------------ */

uint64_t mul_div(uint64_t v, uint64_t num, uint64_t den)
{
    return v / den * num + v % den * num / den;
}

/* Ticks per unit as a fraction num/den, for units 0-3; false for others. */
bool unit_ratio(uint32_t unit, uint64_t *num, uint64_t *den)
{
    switch (unit) {
    case KVI_DAL_TIMETICK_UNIT_TICK:
        *num = 1;
        *den = 1;
        return true;
    case KVI_DAL_TIMETICK_UNIT_USEC:
        *num = 96;
        *den = 5;
        return true; /* 19.2 per µs */
    case KVI_DAL_TIMETICK_UNIT_MSEC:
        *num = 19200;
        *den = 1;
        return true;
    case KVI_DAL_TIMETICK_UNIT_SEC:
        *num = KVI_DAL_TIMETICK_FREQ_HZ;
        *den = 1;
        return true;
    default: return false;
    }
}

template <typename T>
int put(uint32_t addr, T value)
{
    if (addr == 0)
        return k_dal_error;
    std::memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(addr)), &value, sizeof value);
    return 0;
}

uint64_t word64(const uint32_t *a) { return (uint64_t)a[1] << 32 | a[0]; }

/* "SystemTimer": operations by interface slot. */
int systimer_op(uint32_t slot, const uint32_t *a, uint32_t n)
{
    uint64_t num, den;
    switch (slot) {
    case KVI_DAL_TIMETICK_SLOT_GET_FREQ: return n < 1 ? k_dal_error : put<uint32_t>(a[0], KVI_DAL_TIMETICK_FREQ_HZ);
    case KVI_DAL_TIMETICK_SLOT_GET: return n < 1 ? k_dal_error : put<uint32_t>(a[0], (uint32_t)kora_timer_get_ticks());
    case KVI_DAL_TIMETICK_SLOT_GET_TIMETICK64: return n < 1 ? k_dal_error : put<uint64_t>(a[0], kora_timer_get_ticks());
    case KVI_DAL_TIMETICK_SLOT_CVT_TO_TIMETICK32:
        if (n < 3 || !unit_ratio(a[1], &num, &den))
            return k_dal_error;
        return put<uint32_t>(a[2], (uint32_t)mul_div(a[0], num, den));
    case KVI_DAL_TIMETICK_SLOT_CVT_FROM_TIMETICK32:
        if (n < 3 || !unit_ratio(a[1], &num, &den))
            return k_dal_error;
        return put<uint32_t>(a[2], (uint32_t)mul_div(a[0], den, num));
    case KVI_DAL_TIMETICK_SLOT_CVT_TO_TIMETICK64:
        if (n < 4 || !unit_ratio(a[2], &num, &den))
            return k_dal_error;
        return put<uint64_t>(a[3], mul_div(word64(a), num, den));
    case KVI_DAL_TIMETICK_SLOT_CVT_FROM_TIMETICK64:
        if (n < 4 || !unit_ratio(a[2], &num, &den))
            return k_dal_error;
        return put<uint64_t>(a[3], mul_div(word64(a), den, num));
    default:
        return k_dal_error;
    }
}

struct device_model {
    uint32_t id;      /* 0: attached by name only */
    const char *name; /* nullptr: attached by id only */
    uint32_t version;
    int (*op)(uint32_t slot, const uint32_t *args, uint32_t nargs); /* slots 9-99 */
};

const device_model k_devices[] = {
    {0, KVI_DAL_TIMETICK_DEVICE_NAME, KVI_DAL_TIMETICK_VERSION, systimer_op},
    {0x0200006F, nullptr, 0x00010000, nullptr},
    {0x02000070, nullptr, 0x00010000, nullptr},
};
constexpr uint32_t k_device_count = sizeof k_devices / sizeof k_devices[0];

std::string device_label(const device_model &d)
{
    if (d.name != nullptr)
        return d.name;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", d.id);
    return buf;
}

int find_by_id(uint32_t id)
{
    for (uint32_t i = 0; i < k_device_count; i++)
        if (k_devices[i].id != 0 && k_devices[i].id == id)
            return (int)i;
    return -1;
}

int find_by_name(const std::string &name)
{
    for (uint32_t i = 0; i < k_device_count; i++)
        if (k_devices[i].name != nullptr && name == k_devices[i].name)
            return (int)i;
    return -1;
}

bool version_ok(uint32_t client, uint32_t driver)
{
    return client <= driver && (client ^ driver) <= 0xFFFFu;
}

/* ---- recorded state ---------------------------------------------------------- */

/* Never destroyed: image threads may still call in while the process
 * exits, and an open may wait at the gate (a waited-on condition variable
 * blocks its own destruction). */
std::mutex &g_lock = *new std::mutex;
std::condition_variable &g_gate_cv = *new std::condition_variable;
bool g_hold_opens;
rootpd_dal_state &g_state = *new rootpd_dal_state;
std::deque<rootpd_dal_invocation> &g_log = *new std::deque<rootpd_dal_invocation>;

void record(rootpd_dal_invocation inv)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_state.invocations++;
    g_log.push_back(std::move(inv));
    while (g_log.size() > k_log_keep)
        g_log.pop_front();
}

/* The caller's string: exactly len bytes, or up to its zero (bounded). */
std::string read_string(uint32_t addr, uint32_t len, bool counted)
{
    if (addr == 0)
        return {};
    const char *p = reinterpret_cast<const char *>(static_cast<uintptr_t>(addr));
    if (counted)
        return std::string(p, len < k_max_name ? len : k_max_name);
    return std::string(p, strnlen(p, k_max_name));
}

/* ---- handles ------------------------------------------------------------------ */

struct context {
    bool dispatcher;
    uint32_t device; /* index into k_devices */
    int handle;      /* the device's KVI handle, once known */
};

context g_dispatcher_ctx = {true, 0, 0};

/* The attach itself: a second open of this driver, with the magic word,
 * the device's index and where to leave the new context, makes the device
 * handle. */
int attach_device(int index, uint32_t client_version, bool versioned)
{
    if (index < 0)
        return k_not_found;
    if (versioned && !version_ok(client_version, k_devices[index].version))
        return k_version_mismatch;
    context *c = nullptr;
    const uint32_t args[] = {k_device_open_magic, (uint32_t)index,
                             (uint32_t)reinterpret_cast<uintptr_t>(&c)};
    int h = kora_kvi_open(KVI_DAL_DISPATCHER_NAME, args, 3);
    if (h >= 0 && c != nullptr)
        c->handle = h; /* before the image has the number, so before any call on it */
    kora_sim::trace("kvi_dal_dispatcher: attach %s: handle %d",
                    device_label(k_devices[index]).c_str(), h);
    return h;
}

int dispatcher_invoke(uint32_t method, const uint32_t *a, uint32_t n)
{
    rootpd_dal_invocation inv;
    inv.on_dispatcher = true;
    inv.method = method;
    inv.args.assign(a, a + n);
    switch (method) {
    case KVI_DAL_ATTACH:
        if (n < 1)
            inv.result = KORA_EINVAL;
        else
            inv.result = attach_device(find_by_id(a[0]), 0, false);
        break;
    case KVI_DAL_ATTACH_EX:
        if (n < 3) {
            inv.result = KORA_EINVAL;
            break;
        }
        inv.arg_string = read_string(a[0], 0, false);
        inv.result = attach_device(find_by_id(a[1]), a[2], true);
        break;
    case KVI_DAL_STRING_ATTACH:
        if (n < 2 || a[0] == 0) {
            inv.result = KORA_EINVAL;
            break;
        }
        inv.name = read_string(a[0], a[1], true);
        inv.result = attach_device(find_by_name(inv.name), 0, false);
        break;
    case KVI_DAL_STRING_ATTACH_EX:
        if (n < 3 || a[1] == 0) {
            inv.result = KORA_EINVAL;
            break;
        }
        inv.arg_string = read_string(a[0], 0, false);
        inv.name = read_string(a[1], 0, false);
        inv.result = attach_device(find_by_name(inv.name), a[2], true);
        break;
    default:
        inv.result = KORA_ENOTSUP;
        break;
    }
    int result = inv.result;
    record(std::move(inv));
    return result;
}

int info(const device_model &d, const uint32_t *a, uint32_t n)
{
    if (n < 2 || a[0] == 0 || a[1] < 8)
        return k_dal_error;
    char *rec = reinterpret_cast<char *>(static_cast<uintptr_t>(a[0]));
    const uint32_t head[2] = {40, d.version};
    std::memcpy(rec, head, sizeof head);
    if (a[1] >= 40) {
        std::memset(rec + 8, 0, 32);
        std::string label = device_label(d);
        std::memcpy(rec + 8, label.data(), label.size() < 31 ? label.size() : 31);
    }
    return 0;
}

int device_invoke(context *c, uint32_t method, const uint32_t *a, uint32_t n)
{
    const device_model &d = k_devices[c->device];
    int result;
    if (method < KVI_DAL_M_INIT || method >= KVI_DAL_METHOD_BASE + KVI_DAL_SLOTS)
        result = KORA_ENOTSUP;
    else if (method == KVI_DAL_M_INFO)
        result = info(d, a, n);
    else if (method == KVI_DAL_M_SYS_REQUEST)
        result = k_dal_error;
    else if (method < KVI_DAL_M_FIRST_DEVICE_OP)
        result = 0; /* Init, DeInit, Open, Close, PowerEvent */
    else
        result = d.op != nullptr ? d.op(method - KVI_DAL_METHOD_BASE, a, n) : k_dal_error;
    rootpd_dal_invocation inv;
    inv.handle = c->handle;
    inv.device = device_label(d);
    inv.method = method;
    inv.args.assign(a, a + n);
    inv.result = result;
    record(std::move(inv));
    return result;
}

/* ---- the driver's three functions ------------------------------------------------ */

int dal_open(void **ctx, const uint32_t *args, uint32_t nargs)
{
    if (nargs == 3 && args[0] == k_device_open_magic && args[1] < k_device_count) {
        context *c = new context{false, args[1], 0};
        *reinterpret_cast<context **>(static_cast<uintptr_t>(args[2])) = c;
        *ctx = c;
        std::lock_guard<std::mutex> g(g_lock);
        g_state.device_attaches++;
        return KORA_EOK;
    }
    if (nargs != 0)
        return KORA_EINVAL;
    std::unique_lock<std::mutex> g(g_lock);
    if (g_hold_opens) {
        g_state.opens_held++;
        g_gate_cv.wait(g, [] { return !g_hold_opens; });
        g_state.opens_held--;
    }
    g_state.dispatcher_opens++;
    *ctx = &g_dispatcher_ctx;
    return KORA_EOK;
}

int dal_invoke(void *ctx, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    context *c = static_cast<context *>(ctx);
    if (c->dispatcher)
        return dispatcher_invoke(method, args, nargs);
    return device_invoke(c, method, args, nargs);
}

void dal_close(void *ctx)
{
    context *c = static_cast<context *>(ctx);
    std::lock_guard<std::mutex> g(g_lock);
    if (c->dispatcher) {
        g_state.dispatcher_closes++;
        return;
    }
    g_state.device_detaches++;
    delete c;
}

}  // namespace

/* Nothing here waits: the caller stays the image's thread in the
 * virtual clock's settle. */
const rootpd_driver rootpd_kvi_dal_dispatcher = {KVI_DAL_DISPATCHER_NAME, dal_open, dal_invoke, dal_close, true};

rootpd_dal_state rootpd_dal_state_get(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    rootpd_dal_state s = g_state;
    s.log.assign(g_log.begin(), g_log.end());
    return s;
}

void rootpd_dal_reset(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    uint32_t held = g_state.opens_held;
    g_state = rootpd_dal_state{};
    g_state.opens_held = held;
    g_log.clear();
}

void rootpd_dal_hold_opens(bool hold)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_hold_opens = hold;
    }
    g_gate_cv.notify_all();
}
