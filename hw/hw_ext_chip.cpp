/*
 * The attached chip's register space and PCIe window (hw_ext_chip.h).
 */
#include "hw/hw_ext_chip.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>

#include "chips/ext/mac_init.h"
#include "chips/ext/recv.h"
#include "chips/ext/regs.h"
#include "chips/ext/umac.h"
#include "chips/int/mac.h"
#include "chips/int/window.h"
#include "hostlink/hostlink.h"
#include "hw/hw_mlo.h"
#include "hw/hw_model.h"
#include "kora/kora_windows.h"

namespace hw_ext {

namespace {

/* The log keeps the last accesses; the count goes on. */
constexpr size_t k_log_max = 1u << 20;
constexpr uint32_t k_page = 4096;

// Everything the slot keeps, guarded by lock. The maps are keyed by offset rather than address,
// and a word that was not written reads as 0. The helpers below that touch this state expect the
// caller to hold the lock.
struct chip {
    std::mutex lock;
    bool on = false;
    slot_cfg cfg;
    std::unordered_map<uint32_t, uint32_t> window;
    std::unordered_map<uint32_t, uint32_t> space;
    std::vector<access> log;
    // Once the log is full, this modulo k_log_max is the index of the oldest entry and the next
    // one overwritten.
    size_t log_next = 0;
    uint32_t violations = 0;
    std::set<uint32_t> reported;
    std::vector<uint32_t> host_ints;
    std::vector<msi> msis;
    msi_sink_fn sink = nullptr;
    // Added to an engine source number to form the data word of its MSI.
    uint32_t msi_base = 0;
    uint32_t delivered = 0;
    std::unordered_map<uint32_t, uint32_t> wsi;
    prog_fault fault = prog_fault::none;
    uint8_t fem_id[2] = {8, 2};
    std::unordered_map<uint32_t, uint32_t> umac;
    umac_fault ufault = umac_fault::none;
    // Set by a non-zero reset request and used up when the run bit rises, so one request gives one
    // completion.
    bool umac_requested = false;
    // Whether the receive command words are answered here; a completed UMAC reset switches it off.
    bool rx_cmd = false;
    bool image = false;
    /* The first MAC initialisation's writes (slot_cfg::mac_init_log). */
    enum class capture { idle, on, done } cap = capture::idle;
    std::thread::id cap_thread;
    std::vector<std::string> cap_lines;
    uint32_t image_bytes = 0, image_hash = 0;
};

// Allocated and not deleted, so threads that still run while the process exits don't meet a
// destroyed object.
chip &g = *new chip;

// Looks up without inserting, so reading an unset word leaves the map unchanged.
uint32_t word(const std::unordered_map<uint32_t, uint32_t> &m, uint32_t ofs)
{
    auto it = m.find(ofs);
    return it == m.end() ? 0 : it->second;
}

/* MAC 0's handshake control word, then its closing control word. */
constexpr uint32_t k_cap_first = PMAC0_BASE - WLSX_BASE_ADDR + EXT_MAC_HS_CTRL;
constexpr uint32_t k_cap_last = PMAC0_BASE - WLSX_BASE_ADDR + 0x3090u;

/* A write of a watched offset, appended to the watch log. */
void watch(uint32_t addr, uint32_t mask, uint32_t value)
{
    // The unsigned difference also rejects addresses below the register space, because they wrap
    // to large values.
    if (g.cfg.watch_log.empty() || addr - g.cfg.v >= EXT_REG_SPACE_SIZE)
        return;
    const uint32_t ofs = addr - g.cfg.v;
    if (std::find(g.cfg.watch.begin(), g.cfg.watch.end(), ofs) == g.cfg.watch.end())
        return;
    // The file is opened and closed for each line, so what was logged so far survives a crash of
    // the process.
    if (FILE *f = std::fopen(g.cfg.watch_log.c_str(), "a")) {
        // A masked write logs only its own bits: mask 0xFF with value 0x1234 gives & 0x000000ff =
        // 0x00000034.
        if (mask == 0xFFFFFFFFu)
            std::fprintf(f, "0x%06x = 0x%08x\n", ofs, value);
        else
            std::fprintf(f, "0x%06x & 0x%08x = 0x%08x\n", ofs, mask, value & mask);
        std::fclose(f);
    }
}

// Records one run of writes, from the first write of k_cap_first up to k_cap_last, and then stays
// done until uninstall. The watch log comes first because it doesn't depend on the state of this
// capture.
void capture(uint32_t addr, uint32_t mask, uint32_t value)
{
    watch(addr, mask, value);
    if (g.cfg.mac_init_log.empty() || g.cap == chip::capture::done || addr - g.cfg.v >= EXT_REG_SPACE_SIZE)
        return;
    const uint32_t ofs = addr - g.cfg.v;
    if (g.cap == chip::capture::idle) {
        if (ofs != k_cap_first)
            return;
        g.cap = chip::capture::on;
        g.cap_thread = std::this_thread::get_id();
    }
    // Writes other threads make meanwhile are left out, so the lines keep the order of the one
    // thread that began the sequence.
    if (std::this_thread::get_id() != g.cap_thread)
        return;
    char line[64];
    if (mask == 0xFFFFFFFFu)
        std::snprintf(line, sizeof line, "0x%06x = 0x%08x", ofs, value);
    else
        std::snprintf(line, sizeof line, "0x%06x & 0x%08x = 0x%08x", ofs, mask, value & mask);
    g.cap_lines.push_back(line);
    if (ofs != k_cap_last)
        return;
    // The file is written only here, in one go; a sequence that doesn't reach the last word
    // produces no file.
    g.cap = chip::capture::done;
    if (FILE *f = std::fopen(g.cfg.mac_init_log.c_str(), "w")) {
        for (const std::string &l : g.cap_lines)
            std::fprintf(f, "%s\n", l.c_str());
        std::fclose(f);
    }
    g.cap_lines.clear();
}

// Appends until the log holds k_log_max entries, then overwrites the oldest.
void note(uint32_t addr, uint32_t value, bool write)
{
    if (g.log.size() < k_log_max)
        g.log.push_back({addr, value, write});
    else
        g.log[g.log_next++ % k_log_max] = {addr, value, write};
}

// One unsigned compare covers both ends: an address below base wraps to a huge difference. With
// base 0x1000, address 0x0FFF gives 0xFFFFFFFF, which is outside.
bool in(uint32_t addr, uint32_t base, uint32_t size) { return addr - base < size; }

constexpr uint32_t k_phy_size = 0x300000u;
bool phy_ofs(uint32_t ofs) { return ofs - EXT_PHY_HW_OFS < k_phy_size; }
/* Offsets the chip serves from its own storage. */
bool own_ofs(uint32_t ofs) { return ofs >= WLSX_SIZE || phy_ofs(ofs); }

// Called at each install, since uninstall empties the space. Values a test set before install are
// overwritten.
void phy_defaults()
{
    g.space[EXT_PHY_HW_OFS + PHY_REFCLK_STATUS] = 0xFu;
    g.space[EXT_PHY_HW_OFS + PHY_CHIP_VERSION] = PHY_CHIP_VERSION_DEFAULT;
    g.fem_id[0] = 8;
    g.fem_id[1] = 2;
}

/* What the front-end bus's read-back port answers to the last command. */
uint32_t fem_read()
{
    // The answer follows the word last stored at the command offset. With the default ids 8 and 2
    // the two known commands read 0x8 and 0x20; any other command reads 0.
    const uint32_t cmd = word(g.space, EXT_PHY_HW_OFS + PHY_FEM_CMD);
    if (cmd == 0x8C000020u)
        return g.fem_id[0] & 0xFu;
    if (cmd == 0x8C000021u)
        return (g.fem_id[1] & 0xFu) << 4;
    return 0;
}

/* A word of the WSI block this chip serves at its own offsets. */
bool wsi_ofs(uint32_t ofs) { return ofs - EXT_WSI_S1_STATUS < EXT_WSI_P_STATUS + 4 - EXT_WSI_S1_STATUS; }

void wsi_write(uint32_t ofs, uint32_t value)
{
    ofs &= ~3u;
    // Status words are write-one-to-clear: writing 0x5 over 0x7 leaves 0x2. The other words simply
    // take the value.
    if (ofs == EXT_WSI_S1_STATUS || ofs == EXT_WSI_P_STATUS)
        g.wsi[ofs] &= ~value;
    else
        g.wsi[ofs] = value;
}

/* The UMAC reset block and the mode word this chip answers itself. */
bool umac_ofs(uint32_t ofs)
{
    ofs &= ~3u;
    if (ofs == EXT_UMAC_RST_CTRL || ofs == EXT_UMAC_RST_REQ || ofs == EXT_UMAC_RST_ACK || ofs == EXT_UMAC_MODE_REG)
        return true;
    // The receive command words belong to this chip only while rx_cmd is set; otherwise they take
    // the ordinary path for their offsets.
    return g.rx_cmd &&
           (ofs == EXT_RX_CMD_START || ofs == EXT_RX_CMD_STATUS || ofs == EXT_RX_CMD_RESP0 || ofs == EXT_RX_CMD_RESP1);
}

uint32_t umac_read(uint32_t ofs)
{
    ofs &= ~3u;
    // The mode word is computed from the fault setting and not stored; umac_write has no branch
    // for it, so writes to it have no effect.
    if (ofs == EXT_UMAC_MODE_REG)
        return g.ufault == umac_fault::mode_never_ready ? 0u : EXT_UMAC_MODE_READY;
    return word(g.umac, ofs);
}

/* The request word's blocks answer in the done word at once; the control
 * word's done bit (write one to clear) sets when the run bit rises after
 * a request. */
void umac_write(uint32_t ofs, uint32_t value)
{
    ofs &= ~3u;
    if (ofs == EXT_UMAC_RST_REQ) {
        g.umac[ofs] = value;
        // Under never_acks the done word keeps what it held. A zero request is stored but neither
        // answered nor remembered.
        if (value != 0 && g.ufault != umac_fault::never_acks)
            g.umac[EXT_UMAC_RST_ACK] = value;
        if (value != 0)
            g.umac_requested = true;
    } else if (ofs == EXT_RX_CMD_START) {
        /* A started command completes at once with its response: the
         * command word and its complement.  The command word itself is
         * the integrated model's storage (the integrated chip's status
         * word sits there). */
        g.umac[ofs] = value;
        const uint32_t cmd = hw_model::peek(WLSX_BASE_ADDR + EXT_RX_CMD);
        // Any value but the start value clears the status and leaves the old response words in
        // place.
        const bool done = value == EXT_RX_CMD_START_VALUE && g.ufault != umac_fault::rx_cmd_never_done;
        g.umac[EXT_RX_CMD_STATUS] = done ? EXT_RX_CMD_DONE | EXT_RX_CMD_RESP : 0u;
        if (done) {
            g.umac[EXT_RX_CMD_RESP0] = cmd;
            g.umac[EXT_RX_CMD_RESP1] = ~cmd;
        }
    } else if (ofs == EXT_UMAC_RST_ACK) {
        // The done word is write-one-to-clear, so acknowledging some blocks keeps the bits of the
        // others.
        g.umac[ofs] = word(g.umac, ofs) & ~value;
    } else if (ofs == EXT_UMAC_RST_CTRL) {
        const uint32_t old = word(g.umac, ofs);
        // Software can't set the done bit: a one written there clears it, and a zero keeps the old
        // state.
        uint32_t v = (value & ~EXT_UMAC_RST_DONE) | (old & EXT_UMAC_RST_DONE & ~value);
        // Needs the run bit to go from 0 to 1 after a request; writing it again while it is set
        // does nothing. Any injected fault holds the done bit back and leaves the request pending.
        if ((value & ~old & EXT_UMAC_RST_RUN) != 0 && g.umac_requested && g.ufault == umac_fault::none) {
            v |= EXT_UMAC_RST_DONE;
            g.umac_requested = false;
            g.rx_cmd = false;
        }
        g.umac[ofs] = v;
    }
}

/* The host chip's own blocks, which stay at their fixed addresses in every
 * image: the system timer, the debug-trace blocks, the host PCIe controller
 * with its outbound windows, the copy-engine regions and host memory. */
bool host_fixed(uint32_t addr)
{
    size_t n = 0;
    const kora_windows::window *t = kora_windows::table(&n);
    for (size_t i = 0; i < n; i++) {
        // These three entries are skipped although the table lists them, so strict mode counts an
        // access to the integrated chip's own register window as a violation.
        if (t[i].base == WLSX_BASE_ADDR || t[i].base == GCC_CLK_CTL_REG_BASE_ADDR ||
            t[i].base == EDPD_CAL_ACC_BASE_ADDR)
            continue;
        if (in(addr, t[i].base, t[i].size))
            return true;
    }
    return false;
}

void outside(uint32_t addr, bool write)
{
    if (!g.cfg.strict)
        return;
    // Each access counts, but an address is printed only once, whether it was first read or
    // written.
    g.violations++;
    if (g.reported.insert(addr).second) {
        std::fprintf(stderr,
                     "hw_ext: strict: %s at 0x%08x outside the chip's space and window\n",
                     write ? "write" : "read",
                     addr);
        std::fflush(stderr);
    }
}

// Looks at the present contents of the window, so the order in which the enable, command and
// configuration words were written doesn't matter.
bool prog_armed()
{
    const uint32_t cfg = word(g.window, EXT_PCIE_PROG_CFG);
    return (word(g.window, EXT_PCIE_PROG_ENABLE) & EXT_PCIE_PROG_ENABLE_BIT) != 0 &&
           word(g.window, EXT_PCIE_PROG_CMD) == EXT_PCIE_PROG_CMD_START &&
           (cfg & EXT_PCIE_PROG_CFG_LOW_MASK) == EXT_PCIE_PROG_CFG_LOW_ARMED &&
           ((cfg & EXT_PCIE_PROG_CFG_MID_MASK) >> EXT_PCIE_PROG_CFG_MID_SHIFT) == EXT_PCIE_PROG_CFG_MID_ARMED &&
           (cfg & EXT_PCIE_PROG_CFG_ARM_BIT) != 0;
}

/* A write into the PCIe window; false when the host peer is to hear an
 * interrupt (*line). */
void window_write(uint32_t ofs, uint32_t value, uint32_t *line)
{
    if (ofs >= EXT_PCIE_HOST_INT_TRIG && ofs < EXT_PCIE_HOST_INT_TRIG + 32 * EXT_PCIE_HOST_INT_STRIDE &&
        (ofs - EXT_PCIE_HOST_INT_TRIG) % EXT_PCIE_HOST_INT_STRIDE == 0) {
        const uint32_t i = (ofs - EXT_PCIE_HOST_INT_TRIG) / EXT_PCIE_HOST_INT_STRIDE;
        // Slot i fires only for the value with bit i + 1 set: slot 0 takes 2 and slot 30 takes
        // 0x80000000. Slot 31 is excluded because its shift would be 32, which is undefined for a
        // 32-bit value.
        if (i < 31 && value == 1u << (i + 1)) {
            g.host_ints.push_back(i);
            *line = HOST_INT_LINE_BASE + i;
        }
    }
    if (ofs == EXT_PCIE_BDF_VER) {
        /* The field takes a value only in an armed programming cycle. */
        if (!prog_armed())
            return;
        g.window[ofs] = value;
        // The outcome is fixed at this write from the fault set at that moment; changing the fault
        // later doesn't alter a status already stored.
        g.window[EXT_PCIE_PROG_STATUS] = g.fault == prog_fault::never_done ? 0
                                         : g.fault == prog_fault::error
                                             ? EXT_PCIE_PROG_DONE_BIT | EXT_PCIE_PROG_ERROR_BIT
                                             : EXT_PCIE_PROG_DONE_BIT;
        return;
    }
    // A new start wipes the last cycle's status, so a poll can't mistake an old done bit for the
    // new cycle's.
    if (ofs == EXT_PCIE_PROG_CMD && value == EXT_PCIE_PROG_CMD_START)
        g.window[EXT_PCIE_PROG_STATUS] = 0;
    g.window[ofs] = value;
}

}  // namespace

// Declared ahead because line_signal uses them before their definitions.
static bool write_msi(const msi &m);
static bool ring_msi_of(uint32_t group_ofs, msi *m);
static bool engine_msi_of(uint32_t n, msi *m);

namespace {
// Takes g.lock through wsi_raise, so it must not be called with that lock held.
void partner_lost(uint32_t) { wsi_raise(hw_mlo::PARTNER_LOST_S1, 0); }

/* The model's lines this chip takes, by line (set at install, read-only
 * while on). */
constexpr uint32_t k_lines = 1024;
struct line_route {
    bool taken = false;
    line_msi to{};
};
line_route g_routes[k_lines];
// Guards g_heard and the appends to the MSI log file, apart from g.lock.
std::mutex g_msi_log_lock;
std::set<uint32_t> g_heard;

void msi_log_line(const char *text)
{
    std::lock_guard<std::mutex> l(g_msi_log_lock);
    const std::string path = g.cfg.msi_log;
    if (path.empty())
        return;
    if (FILE *f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", text);
        std::fclose(f);
    }
}

// Lines beyond the table count as not taken.
bool line_taken(uint32_t line) { return line < k_lines && g_routes[line].taken; }

// Turns a taken line into the MSI of its ring group or engine source, as the route says. The log
// line tells whether a message could be formed, not whether a sink accepted it.
void line_signal(uint32_t line)
{
    if (!line_taken(line))
        return;
    const line_msi &to = g_routes[line].to;
    msi m{};
    const bool wrote = to.ring ? ring_msi_of(to.target, &m) : engine_msi_of(to.target, &m);
    if (wrote)
        (void)write_msi(m);
    if (g.cfg.msi_log.empty())
        return;
    char text[96];
    if (wrote)
        std::snprintf(
            text, sizeof text, "line %u: msi 0x%llx 0x%x", line, static_cast<unsigned long long>(m.addr), m.data);
    else
        std::snprintf(text, sizeof text, "line %u: no msi", line);
    msi_log_line(text);
}

// Logs a line only the first time it is heard. The lock is released before msi_log_line, which
// takes the same non-recursive mutex and would otherwise deadlock.
void line_heard(uint32_t line)
{
    {
        std::lock_guard<std::mutex> l(g_msi_log_lock);
        if (!g_heard.insert(line).second)
            return;
    }
    char text[48];
    std::snprintf(text, sizeof text, "line %u: controller", line);
    msi_log_line(text);
}

const hw_model::line_hooks k_line_hooks = {line_taken, line_signal, line_heard};
}  // namespace

// All checks and the reservation come before any state changes, so a refused install leaves the
// stored configuration as it was. why may be null.
bool install(const slot_cfg &cfg, std::string *why)
{
    std::lock_guard<std::mutex> l(g.lock);
    auto fail = [&](const char *m) {
        if (why != nullptr)
            *why = m;
        return false;
    };
    // The end is computed in 64 bits; in 32 bits a space running past 4 GiB would wrap and pass
    // the check.
    if (cfg.v == 0 || cfg.v % k_page != 0 || static_cast<uint64_t>(cfg.v) + EXT_REG_SPACE_SIZE > 0x100000000ull)
        return fail("the register space's address is no page of the 32-bit space");
    // Tested both ways round, since two ranges overlap exactly when one of them contains the
    // other's start.
    if (in(cfg.v, WLSX_BASE_ADDR, WLSX_SIZE) || in(WLSX_BASE_ADDR, cfg.v, EXT_REG_SPACE_SIZE))
        return fail("the register space overlaps the integrated chip's fixed window");
    if (cfg.window % k_page != 0 || in(cfg.window, cfg.v, EXT_REG_SPACE_SIZE) ||
        in(cfg.v, cfg.window, EXT_PCIE_WIN_SIZE))
        return fail("the PCIe window is no page or overlaps the register space");
    if (cfg.reserve) {
        if (!kora_windows::reserve_range(cfg.v, EXT_REG_SPACE_SIZE))
            return fail("the register space's range is taken");
        /* The window is reached through hwio alone; where the process's
         * layout holds the range already (a sanitizer's shadow), it stays
         * unreserved. */
        if (cfg.window != 0 && !kora_windows::reserve_range(cfg.window, EXT_PCIE_WIN_SIZE))
            std::fprintf(
                stderr, "hw_ext: the PCIe window at 0x%08x stays unreserved (its range is taken)\n", cfg.window);
    }
    g.cfg = cfg;
    g.on = true;
    phy_defaults();
    hwio_ext_attach(true);
    /* A partner chip's loss raises this chip's own WSI status. */
    hw_mlo::partner_lost_hook(partner_lost);
    // Routes are filled before the hooks are set, so the first signalled line already finds the
    // whole table. Lines beyond the table are skipped.
    for (const line_msi &m : cfg.msi_lines)
        if (m.line < k_lines)
            g_routes[m.line] = {true, m};
    if (!cfg.msi_lines.empty())
        hw_model::line_hooks_set(&k_line_hooks);
    return true;
}

void uninstall(void)
{
    // The hooks come off before the routes and the state are cleared; in the other order a line
    // could be signalled against a half-cleared table.
    hw_model::line_hooks_set(nullptr);
    for (line_route &r : g_routes)
        r = line_route{};
    {
        std::lock_guard<std::mutex> l(g_msi_log_lock);
        g_heard.clear();
    }
    hw_mlo::partner_lost_hook(nullptr);
    hwio_ext_attach(false);
    std::lock_guard<std::mutex> l(g.lock);
    g.on = false;
    g.cfg = slot_cfg{};
    g.window.clear();
    g.space.clear();
    g.log.clear();
    g.log_next = 0;
    g.violations = 0;
    g.reported.clear();
    g.host_ints.clear();
    g.msis.clear();
    g.sink = nullptr;
    g.msi_base = 0;
    g.delivered = 0;
    g.wsi.clear();
    g.fault = prog_fault::none;
    g.umac.clear();
    g.ufault = umac_fault::none;
    g.cap = chip::capture::idle;
    g.cap_lines.clear();
    g.umac_requested = false;
    g.image = false;
}

bool installed(void)
{
    std::lock_guard<std::mutex> l(g.lock);
    return g.on;
}

slot_cfg config(void)
{
    // The copy's partner_wsi_s1 shows only the partner bits not yet signalled, because io_write
    // removes them as they are delivered.
    std::lock_guard<std::mutex> l(g.lock);
    return g.cfg;
}

// Returns a copy, oldest entry first. On a full log with log_next = 3, slots 0 to 2 hold the
// newest entries, so copying begins at slot 3.
std::vector<access> log(void)
{
    std::lock_guard<std::mutex> l(g.lock);
    if (g.log.size() < k_log_max)
        return g.log;
    std::vector<access> out;
    for (size_t i = 0; i < k_log_max; i++)
        out.push_back(g.log[(g.log_next + i) % k_log_max]);
    return out;
}

void log_clear(void)
{
    std::lock_guard<std::mutex> l(g.lock);
    g.log.clear();
    // Has to go back to 0 with the entries, or a log that fills again would be read out from the
    // wrong starting point.
    g.log_next = 0;
}

uint32_t violations(void)
{
    std::lock_guard<std::mutex> l(g.lock);
    return g.violations;
}

// Stores the word directly: no log entry, no interrupt and no check for an armed programming
// cycle, unlike a write through io_write.
void window_poke(uint32_t ofs, uint32_t value)
{
    std::lock_guard<std::mutex> l(g.lock);
    g.window[ofs] = value;
}

uint32_t window_peek(uint32_t ofs)
{
    std::lock_guard<std::mutex> l(g.lock);
    return word(g.window, ofs);
}

// Not logged either. The image sees the word only at offsets that io_read answers from this
// storage.
void space_poke(uint32_t ofs, uint32_t value)
{
    std::lock_guard<std::mutex> l(g.lock);
    g.space[ofs] = value;
}

uint32_t space_peek(uint32_t ofs)
{
    std::lock_guard<std::mutex> l(g.lock);
    return word(g.space, ofs);
}

// Set it after install, which restores the default status.
void phy_refclk_set(uint32_t status)
{
    std::lock_guard<std::mutex> l(g.lock);
    g.space[EXT_PHY_HW_OFS + PHY_REFCLK_STATUS] = status;
}

// Only the low four bits of each id reach the read-back port.
void phy_fem_ids_set(uint8_t id1, uint8_t id2)
{
    std::lock_guard<std::mutex> l(g.lock);
    g.fem_id[0] = id1;
    g.fem_id[1] = id2;
}

void phy_chip_version_set(uint32_t v)
{
    std::lock_guard<std::mutex> l(g.lock);
    g.space[EXT_PHY_HW_OFS + PHY_CHIP_VERSION] = v;
}

uint32_t phy_peek(uint32_t ofs)
{
    std::lock_guard<std::mutex> l(g.lock);
    return word(g.space, EXT_PHY_HW_OFS + ofs);
}

void phy_poke(uint32_t ofs, uint32_t value)
{
    std::lock_guard<std::mutex> l(g.lock);
    g.space[EXT_PHY_HW_OFS + ofs] = value;
}

void set_umac_fault(umac_fault f)
{
    std::lock_guard<std::mutex> l(g.lock);
    g.ufault = f;
}

void serve_rx_cmd(bool on)
{
    std::lock_guard<std::mutex> l(g.lock);
    g.rx_cmd = on;
}

uint32_t umac_peek(uint32_t ofs)
{
    std::lock_guard<std::mutex> l(g.lock);
    // Goes through umac_read, so the mode word shows the same computed value the image sees.
    return umac_read(ofs);
}

void set_prog_fault(prog_fault f)
{
    std::lock_guard<std::mutex> l(g.lock);
    g.fault = f;
}

std::vector<uint32_t> host_interrupts(void)
{
    std::lock_guard<std::mutex> l(g.lock);
    // Slot numbers from 0 to 30 in the order they fired, repeats included.
    return g.host_ints;
}

/* Records an MSI and hands one to the doorbell to the sink, outside the
 * lock (the sink queues the delivery on the driver's thread). */
static bool write_msi(const msi &m)
{
    msi_sink_fn sink;
    {
        std::lock_guard<std::mutex> l(g.lock);
        g.msis.push_back(m);
        const uint64_t doorbell = static_cast<uint64_t>(EXT_MSI_DOORBELL_HI) << 32 | EXT_MSI_DOORBELL_LO;
        // Only a message to the doorbell address reaches the sink; others are just recorded. The
        // sink is copied under the lock and called after its release, so it may call back into
        // this module.
        sink = m.addr == doorbell ? g.sink : nullptr;
    }
    const bool ok = sink != nullptr && sink(m.data);
    // delivered counts only messages the sink accepted, so it can be lower than the number
    // recorded.
    if (ok) {
        std::lock_guard<std::mutex> l(g.lock);
        g.delivered++;
    }
    return ok;
}

static bool ring_msi_of(uint32_t group_ofs, msi *m)
{
    /* The endpoint's MSI registers lie in the integrated blocks' space,
     * which the integrated model keeps. */
    const uint32_t r = WLSX_BASE_ADDR + group_ofs;
    // This word holds both the enable bit and address bits 39:32. With 0x12 in its low byte and
    // 0x1000 in the low word, the address is 0x1200001000.
    const uint32_t hi = hw_model::peek(r + EXT_SRNG_MSI_ADDR_HI);
    if ((hi & EXT_SRNG_MSI_ENABLE) == 0)
        return false;
    *m = {static_cast<uint64_t>(hi & 0xFFu) << 32 | hw_model::peek(r + EXT_SRNG_MSI_ADDR_LO),
          hw_model::peek(r + EXT_SRNG_MSI_DATA)};
    return true;
}

// True means the ring's MSI is enabled and was recorded, even if no sink took it.
bool ring_msi(uint32_t group_ofs)
{
    msi m{};
    if (!ring_msi_of(group_ofs, &m))
        return false;
    write_msi(m);
    return true;
}

// Takes g.lock, so callers must not hold it. With a base of 32, source 5 sends data 37.
static bool engine_msi_of(uint32_t n, msi *m)
{
    if (n >= EXT_IE_SOURCES)
        return false;
    std::lock_guard<std::mutex> l(g.lock);
    *m = {static_cast<uint64_t>(EXT_MSI_DOORBELL_HI) << 32 | EXT_MSI_DOORBELL_LO, g.msi_base + n};
    return true;
}

// With a null sink, messages are still recorded but not delivered.
void msi_route(uint32_t base, msi_sink_fn sink)
{
    std::lock_guard<std::mutex> l(g.lock);
    g.msi_base = base;
    g.sink = sink;
}

bool engine_raise(uint32_t n)
{
    msi m{};
    // An out-of-range source records nothing. Unlike ring_msi, the result tells whether the sink
    // accepted the message.
    return engine_msi_of(n, &m) && write_msi(m);
}

uint32_t msis_delivered(void)
{
    std::lock_guard<std::mutex> l(g.lock);
    return g.delivered;
}

std::vector<msi> msis(void)
{
    std::lock_guard<std::mutex> l(g.lock);
    return g.msis;
}

void wsi_raise(uint32_t s1_bits, uint32_t p_bits)
{
    bool raise;
    {
        std::lock_guard<std::mutex> l(g.lock);
        const uint32_t s1 = word(g.wsi, EXT_WSI_S1_STATUS), p = word(g.wsi, EXT_WSI_P_STATUS);
        g.wsi[EXT_WSI_S1_STATUS] = s1 | s1_bits;
        g.wsi[EXT_WSI_P_STATUS] = p | p_bits;
        // Only a bit that is newly set and enabled interrupts. With status 0x1 and enable 0x3,
        // raising 0x3 interrupts for bit 1; raising it again does nothing until the status is
        // cleared.
        raise =
            (s1_bits & ~s1 & word(g.wsi, EXT_WSI_S1_ENABLE)) != 0 || (p_bits & ~p & word(g.wsi, EXT_WSI_P_ENABLE)) != 0;
    }
    // Done after the lock is released, because engine_raise takes it again.
    if (raise)
        engine_raise(EXT_IE_WSI);
}

uint32_t wsi_peek(uint32_t ofs)
{
    std::lock_guard<std::mutex> l(g.lock);
    return word(g.wsi, ofs & ~3u);
}

void record_image(uint32_t bytes, uint32_t hash)
{
    std::lock_guard<std::mutex> l(g.lock);
    g.image = true;
    g.image_bytes = bytes;
    g.image_hash = hash;
}

bool image_recorded(uint32_t *bytes, uint32_t *hash)
{
    std::lock_guard<std::mutex> l(g.lock);
    // Both outputs are optional and are written whatever the result; use them only when it is
    // true.
    if (bytes != nullptr)
        *bytes = g.image_bytes;
    if (hash != nullptr)
        *hash = g.image_hash;
    return g.image;
}

namespace detail {

// True means value holds the answer. False hands the access back to the caller with the address to
// use in model: translated for the integrated blocks, unchanged otherwise.
bool io_read(uint32_t addr, uint32_t *value, uint32_t *model)
{
    std::lock_guard<std::mutex> l(g.lock);
    *model = addr;
    if (in(addr, g.cfg.v, EXT_REG_SPACE_SIZE)) {
        const uint32_t ofs = addr - g.cfg.v;
        // WSI and UMAC offsets are tested before own_ofs, or they would be read from the general
        // storage or sent on to the integrated model.
        if (wsi_ofs(ofs)) {
            *value = word(g.wsi, ofs & ~3u);
            note(addr, *value, false);
            return true;
        }
        if (umac_ofs(ofs)) {
            *value = umac_read(ofs);
            note(addr, *value, false);
            return true;
        }
        // Offsets not claimed here move to the same offset in the integrated window and are logged
        // with value 0, since their content isn't known yet. Own words are shifted to the byte
        // asked for: offset 2 of 0x11223344 reads 0x1122.
        if (!own_ofs(ofs)) {
            *model = WLSX_BASE_ADDR + ofs;
            note(addr, 0, false);
            return false;
        }
        *value =
            (ofs & ~3u) == EXT_PHY_HW_OFS + PHY_FEM_READ ? fem_read() : word(g.space, ofs & ~3u) >> (8 * (ofs & 3u));
        note(addr, *value, false);
        return true;
    }
    if (g.cfg.window != 0 && in(addr, g.cfg.window, EXT_PCIE_WIN_SIZE)) {
        *value = word(g.window, addr - g.cfg.window);
        note(addr, *value, false);
        return true;
    }
    note(addr, 0, false);
    if (!host_fixed(addr))
        outside(addr, false);
    return false;
}

bool io_write(uint32_t addr, uint32_t value, uint32_t *model)
{
    // Follow-up work is collected here under the lock and carried out after its release.
    uint32_t line = 0;
    uint32_t partner = 0;
    bool served = false;
    {
        std::lock_guard<std::mutex> l(g.lock);
        *model = addr;
        note(addr, value, true);
        capture(addr, 0xFFFFFFFFu, value);
        if (in(addr, g.cfg.v, EXT_REG_SPACE_SIZE)) {
            const uint32_t ofs = addr - g.cfg.v;
            if (wsi_ofs(ofs)) {
                wsi_write(ofs, value);
                /* The link's S1 interrupts come up: the partner chip
                 * signals what it was set to, once. */
                if ((ofs & ~3u) == EXT_WSI_S1_ENABLE) {
                    // With partner bits 0x6, enabling 0x2 signals 0x2 now and keeps 0x4 for a
                    // later enable.
                    partner = g.cfg.partner_wsi_s1 & value;
                    g.cfg.partner_wsi_s1 &= ~partner;
                }
                served = true;
            } else if (umac_ofs(ofs)) {
                umac_write(ofs, value);
                return true;
            } else if (!own_ofs(ofs)) {
                *model = WLSX_BASE_ADDR + ofs;
                return false;
            } else {
                g.space[ofs] = value;
                return true;
            }
        } else if (g.cfg.window != 0 && in(addr, g.cfg.window, EXT_PCIE_WIN_SIZE)) {
            window_write(addr - g.cfg.window, value, &line);
        } else {
            if (!host_fixed(addr))
                outside(addr, true);
            return false;
        }
    }
    // The enable word is already stored at this point, so wsi_raise finds these bits enabled and
    // can send the interrupt.
    if (partner != 0)
        wsi_raise(partner, 0);
    if (served)
        return true;
    // Non-zero only when window_write recognised an interrupt trigger; the message leaves with no
    // lock held.
    if (line != 0) {
        uint8_t b[4];
        hostlink::word_store(b, line);
        hostlink::image_send(hostlink::CH_INTR, b, sizeof b); /* nothing when no host is connected */
    }
    return true;
}

// Offsets of the integrated blocks are left for the caller to merge at the address in model. The
// chip's own words are merged here, because only this module holds their old value.
bool io_write_masked(uint32_t addr, uint32_t mask, uint32_t value, uint32_t *model)
{
    uint32_t old = 0;
    {
        std::lock_guard<std::mutex> l(g.lock);
        const bool wsi = in(addr, g.cfg.v, EXT_REG_SPACE_SIZE) && wsi_ofs(addr - g.cfg.v);
        const bool umac = in(addr, g.cfg.v, EXT_REG_SPACE_SIZE) && umac_ofs(addr - g.cfg.v);
        const bool own = in(addr, g.cfg.v, EXT_REG_SPACE_SIZE)
                             ? own_ofs(addr - g.cfg.v) || wsi || umac
                             : g.cfg.window != 0 && in(addr, g.cfg.window, EXT_PCIE_WIN_SIZE);
        if (!own) {
            /* The model merges; the log shows the bits written. */
            *model = in(addr, g.cfg.v, EXT_REG_SPACE_SIZE) ? WLSX_BASE_ADDR + (addr - g.cfg.v) : addr;
            note(addr, value & mask, true);
            capture(addr, mask, value);
            if (!in(addr, g.cfg.v, EXT_REG_SPACE_SIZE) && !host_fixed(addr))
                outside(addr, true);
            return false;
        }
        if (wsi) {
            /* A status word clears only the bits the merge writes as ones. */
            note(addr, value & mask, true);
            const uint32_t ofs = (addr - g.cfg.v) & ~3u;
            const bool status = ofs == EXT_WSI_S1_STATUS || ofs == EXT_WSI_P_STATUS;
            // An ordinary merge would write the other pending bits back as ones and clear them
            // too. With status 0x7, mask 0x2 and value 0x2 the result is 0x5.
            wsi_write(ofs, status ? value & mask : (word(g.wsi, ofs) & ~mask) | (value & mask));
            return true;
        }
        if (umac) {
            note(addr, value & mask, true);
            capture(addr, mask, value);
            const uint32_t ofs = addr - g.cfg.v;
            umac_write(ofs, (umac_read(ofs) & ~mask) | (value & mask));
            return true;
        }
        old =
            in(addr, g.cfg.v, EXT_REG_SPACE_SIZE) ? word(g.space, addr - g.cfg.v) : word(g.window, addr - g.cfg.window);
    }
    uint32_t ignored;
    // The merged word goes through io_write after the lock is released, as that takes the lock
    // itself. PCIe window writes thus get their usual side effects, and the log shows the whole
    // merged word.
    return io_write(addr, (old & ~mask) | (value & mask), &ignored);
}

}  // namespace detail

}  // namespace hw_ext
