/*
 * The radio chip's boot interface and its MSIs to the host (see
 * hw_chip_bhi.h).
 *
 * On the target the chip's boot ROM takes the image the host's MHI driver
 * points it at, copies it into the always-on core's memory and starts the
 * core, and the PCIe controller writes the MSI data to the host's MSI
 * target.  Here the load starts the program as a process of its own
 * (hw_aon::core), and an MSI is a pulse of the host's interrupt.
 *
 * Who calls: the image's threads through its window (bhi_host_read and
 * bhi_host_write, from hw_chip.cpp: the bring-up arms the interface, the
 * handler runs on the interrupt controller's service thread), the root
 * domain's MHI stand-in (msi_route, bhi_load) and tests.  g_lock guards the
 * registers' read-modify-writes, the route and the log, and is held while
 * an MSI is raised, so that a status change and its MSI come in one step;
 * g_load_lock orders loads, which take long (the core's start-up), so that
 * the window is never held up by one.
 */
#include "hw/hw_chip_bhi.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "hw/hw_aon.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_mhi.h"
#include "kora/kora_sim.h"

namespace hw_chip {
namespace {

std::mutex g_lock;
bool g_routed;
uint32_t g_route_base;
msi_sink_fn g_sink;
/* The latest accesses: a running image's handler adds four per
 * interrupt. */
constexpr size_t k_log_max = 4096;
std::vector<bhi_access> g_log;

void log_locked(const bhi_access &a)
{
    if (g_log.size() >= k_log_max)
        g_log.erase(g_log.begin(), g_log.begin() + k_log_max / 2);
    g_log.push_back(a);
}

std::mutex g_load_lock;
/* Lives as long as the process: image threads may still use it while the
 * process ends. */
std::unique_ptr<hw_aon::core> &g_core = *new std::unique_ptr<hw_aon::core>;

bool armed_locked() { return reg_read(BHI_MSI_WORD) != 0 && (reg_read(BHI_ENABLE) & BHI_ENABLE_INT) != 0; }

/* The status bits that would raise the MSI now. */
uint32_t pending_locked() { return armed_locked() ? reg_read(BHI_INT_STATUS) & ~reg_read(BHI_INT_MASK) : 0; }

bool raise_locked(uint32_t vector)
{
    if (g_sink != nullptr && g_sink(vector)) {
        kora_sim::trace("hw_chip: MSI vector %u delivered through its MSI callback", vector);
        return true;
    }
    if (!g_routed) {
        kora_sim::trace("hw_chip: MSI vector %u: no route to the host", vector);
        return false;
    }
    kora_sim::trace("hw_chip: MSI vector %u raised as interrupt %u", vector, g_route_base + vector);
    return kora_sim::pulse_interrupt(g_route_base + vector);
}

/* Raises the boot-interface MSI when a change made status bits pending that
 * were not pending before it. */
void after_change_locked(uint32_t pending_before)
{
    uint32_t now = pending_locked();
    if ((now & ~pending_before) != 0) {
        kora_sim::trace("hw_chip: boot interface status 0x%x", reg_read(BHI_INT_STATUS));
        raise_locked(BHI_MSI_VECTOR);
    }
}

void set_status(uint32_t bits)
{
    std::lock_guard<std::mutex> g(g_lock);
    uint32_t before = pending_locked();
    reg_write(BHI_INT_STATUS, reg_read(BHI_INT_STATUS) | bits);
    after_change_locked(before);
}

bool is_bhi(uint32_t offset)
{
    return offset == BHI_MSI_WORD || offset == BHI_ENABLE || offset == BHI_INT_MASK || offset == BHI_INT_STATUS;
}

}  // namespace

void msi_route(uint32_t base)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_routed = true;
    g_route_base = base;
}

void msi_sink(msi_sink_fn sink)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_sink = sink;
}

bool raise_msi(uint32_t vector)
{
    std::lock_guard<std::mutex> g(g_lock);
    return raise_locked(vector);
}

int bhi_load(const std::vector<uint8_t> &program, std::string *why)
{
    std::lock_guard<std::mutex> load(g_load_lock);
    g_core.reset();
    auto core = hw_aon::core::start(program, {}, why);
    if (!core)
        return 1;
    /* The core runs once it has been idle; one that ended first (no
     * program it could execute, a failing start-up) was not loaded. */
    if (core->ended()) {
        if (why != nullptr)
            *why = "the core ended before it ran";
        return 1;
    }
    g_core = std::move(core);
    set_status(BHI_INT_LOADED);
    return 0;
}

void bhi_ee_change() { set_status(BHI_INT_EE_CHANGE); }

int aon_pid()
{
    std::lock_guard<std::mutex> load(g_load_lock);
    return g_core ? g_core->pid() : -1;
}

bool aon_mhi_start(std::string *why)
{
    {
        std::lock_guard<std::mutex> load(g_load_lock);
        if (!g_core) {
            if (why != nullptr)
                *why = "no core runs";
            return false;
        }
        if (!mhi_host_start(*g_core, {}, why))
            return false;
    }
    bhi_ee_change();
    return true;
}

bool aon_mhi_write(uint32_t offset, uint32_t value)
{
    std::lock_guard<std::mutex> load(g_load_lock);
    return g_core && g_core->mhi_write(offset, value);
}

std::vector<uint32_t> aon_msis()
{
    std::lock_guard<std::mutex> load(g_load_lock);
    return g_core ? g_core->msis() : std::vector<uint32_t>{};
}

std::vector<std::string> aon_log_lines()
{
    std::vector<hw_aon::log_record> logs;
    {
        std::lock_guard<std::mutex> load(g_load_lock);
        if (g_core)
            logs = g_core->logs();
    }
    std::vector<std::string> out;
    for (const auto &r : logs) {
        char b[32 + 12 * 8];
        int at = snprintf(b, sizeof b, "%llu us 0x%08x", static_cast<unsigned long long>(r.time_us), r.fmt);
        for (size_t i = 0; i < r.args.size() && at > 0 && static_cast<size_t>(at) < sizeof b; i++)
            at += snprintf(b + at, sizeof b - static_cast<size_t>(at), " 0x%x", r.args[i]);
        out.push_back(b);
    }
    return out;
}

std::vector<bhi_access> bhi_log()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_log;
}

void bhi_reset()
{
    {
        std::lock_guard<std::mutex> load(g_load_lock);
        g_core.reset();
    }
    std::lock_guard<std::mutex> g(g_lock);
    g_routed = false;
    g_route_base = 0;
    g_log.clear();
    for (uint32_t off : {BHI_MSI_WORD, BHI_ENABLE, BHI_INT_MASK, BHI_INT_STATUS})
        reg_write(off, 0);
}

bool bhi_host_read(uint32_t offset, uint32_t *value)
{
    if (!is_bhi(offset))
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    *value = reg_read(offset);
    log_locked({false, offset, *value});
    return true;
}

bool bhi_host_write(uint32_t offset, uint32_t value)
{
    if (!is_bhi(offset))
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    log_locked({true, offset, value});
    uint32_t before = pending_locked();
    if (offset == BHI_INT_STATUS)
        reg_write(offset, reg_read(offset) & ~value);
    else
        reg_write(offset, value);
    if (offset == BHI_ENABLE && (value & BHI_ENABLE_INT) != 0)
        kora_sim::trace("hw_chip: boot interface %s", armed_locked() ? "armed" : "enabled without an MSI word");
    after_change_locked(before);
    return true;
}

}  // namespace hw_chip
