/*
 * The host's data rings.  See hw_host_data.h.
 */
#include "hw/hw_host_data.h"

#include <cstring>
#include <deque>
#include <mutex>

#include "hostlink/hostlink.h"
#include "hw/hw_ce.h"
#include "hw/hw_model.h"
#include "hw/hw_tcl.h"
#include "hw/hw_tqm_msduq.h"
#include "hw/hw_wbm.h"

namespace hw_host_data {
namespace {

// Moves frames and released buffers between two rings in host memory and the modelled hardware. A
// doorbell write of the data ring's HP runs the pump, which hands entries to the TCL for the
// firmware or to TQM's queues; released buffers queue in the model and are copied out as the
// host's TP makes room. Both directions work only after a control write has checked and applied
// the ring addresses. One lock guards the shared state, and the functions ending in _locked expect
// it held, while interrupts to either side are sent after it is dropped.
uint32_t rd32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void wr32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

// Holds its own copy of the eight words, so a waiting entry does not depend on the caller's
// buffer.
struct rel_entry {
    uint32_t w[ENTRY_BYTES / 4];
};

struct state {
    /* The host's register set as written. */
    uint32_t reg[H_SET_SIZE / 4] = {};
    /* Applied with control bit 0. */
    bool on = false;
    // Copies of the registers, taken when control applies the set; the pump and the flush use
    // these checked values. Only the HP and TP are read live from reg.
    uint32_t data_base = 0, data_n = 0, rel_base = 0, rel_n = 0, shadow = 0;
    uint32_t data_tp = 0, rel_hp = 0;
    std::deque<rel_entry> waiting;
    counters cnt{};
};

std::mutex g_lock;
state g;
bool g_installed;

// A power of two shares no bit with its predecessor: 128 & 127 is 0 and passes, 96 & 95 is 64 and
// fails.
bool pow2_ok(uint32_t n) { return n >= 2 && n <= MAX_ENTRIES && (n & (n - 1)) == 0; }

/* Host memory as the link maps it; [bus, bus + len) must lie inside. */
uint8_t *host_at(uint32_t bus, uint32_t len) { return hostlink::image_host_memory().at(bus, len); }

void write_shadow_locked()
{
    uint8_t *s = host_at(g.shadow, SHADOW_BYTES);
    if (s == nullptr)
        return;
    wr32(s, g.data_tp);
    wr32(s + 4, g.rel_hp);
    wr32(s + 8, g.cnt.refused);
    wr32(s + 12, g.cnt.not_to_fw);
}

/* Copies waiting release entries into the host's ring while it has room
 * (one entry always stays empty); true when any was written. */
bool release_flush_locked()
{
    if (!g.on)
        return false;
    bool wrote = false;
    const uint32_t tp = g.reg[H_REL_TP / 4];
    // The empty slot tells a full ring from an empty one, where HP equals TP. With 4 entries and
    // TP 0, HP stops at 3 and the fourth entry waits.
    while (!g.waiting.empty() && (g.rel_hp + 1) % g.rel_n != tp) {
        uint8_t *e = host_at(g.rel_base + g.rel_hp * ENTRY_BYTES, ENTRY_BYTES);
        if (e == nullptr)
            break;
        std::memcpy(e, g.waiting.front().w, ENTRY_BYTES);
        g.waiting.pop_front();
        g.rel_hp = (g.rel_hp + 1) % g.rel_n;
        g.cnt.released++;
        wrote = true;
    }
    g.cnt.rel_waiting = (uint32_t)g.waiting.size();
    // One interrupt covers the whole batch, and the shadow gets the new HP after the entries are
    // in place. The caller sends the interrupt once it has dropped the lock.
    if (wrote) {
        g.cnt.host_irqs++;
        write_shadow_locked();
    }
    return wrote;
}

void tell_host()
{
    uint8_t b[4];
    wr32(b, HOST_LINE);
    hostlink::image_send(hostlink::CH_INTR, b, sizeof b); /* nothing when no host is connected */
}

/* Takes the data ring's entries from its TP up to the host's HP: each
 * flagged one goes to the TCL's output, until the output is held or full.
 * Returns the entries passed to the firmware. */
uint32_t data_pump_locked()
{
    if (!g.on)
        return 0;
    const uint32_t hp = g.reg[H_DATA_HP / 4];
    uint32_t passed = 0;
    // The index wraps, so with 8 entries, TP 6 and HP 1 the loop takes 6, 7 and 0. A break leaves
    // the TP on the current entry, which is read again next time.
    while (g.data_tp != hp) {
        const uint8_t *e = host_at(g.data_base + g.data_tp * ENTRY_BYTES, ENTRY_BYTES);
        if (e == nullptr)
            break;
        // For example 0x98020005 decodes to metadata 5, encapsulation 1, TID 3 and the to-firmware
        // flag.
        const uint32_t w2 = rd32(e + 8);
        hw_tcl::host_frame f{};
        f.buf_bus = rd32(e) | (uint64_t)(rd32(e + 4) & 0xFFu) << 32;
        f.len = rd32(e + 12) & 0xFFFFu;
        f.ml_link = (rd32(e + 12) >> 16) & 3u;
        f.metadata = w2 & 0x1FFFFu;
        f.encap = (w2 >> 17) & 3u;
        f.tid = (w2 >> 27) & 0xFu;
        f.to_fw = (w2 & DATA_TO_FW) != 0;
        /* The TCL's programmed rules pick a frame the host did not flag. */
        if (!f.to_fw && f.len != 0 && f.buf_bus <= 0xFFFFFFFFull && host_at((uint32_t)f.buf_bus, f.len) != nullptr &&
            hw_tcl::rules_pick(f)) {
            f.to_fw = true;
            g.cnt.rule_to_fw++;
        }
        // An entry on this path is consumed whether or not TQM takes it; to_hw counts the accepted
        // ones. A frame outside host memory is passed with null bytes.
        if (!f.to_fw) {
            g.cnt.not_to_fw++;
            /* The hardware path: TQM's MSDU queue of the frame's flow. */
            const uint8_t *bytes =
                f.len != 0 && f.buf_bus <= 0xFFFFFFFFull ? host_at((uint32_t)f.buf_bus, f.len) : nullptr;
            if (hw_tqm_msduq::enqueue(f.buf_bus, f.len, f.metadata, f.encap, f.tid, bytes))
                g.cnt.to_hw++;
        } else if (f.len == 0 || f.buf_bus > 0xFFFFFFFFull || host_at((uint32_t)f.buf_bus, f.len) == nullptr) {
            g.cnt.refused++;
        } else {
            if (hw_tcl::output_stopped() || hw_tcl::classify(f) == 0)
                break; /* held or full: the entry waits for the hold's end, room in ring 2 or the next doorbell */
            g.cnt.to_fw++;
            passed++;
        }
        g.data_tp = (g.data_tp + 1) % g.data_n;
    }
    write_shadow_locked();
    return passed;
}

void pulse_fw(uint32_t passed)
{
    // Takes g_lock itself for the counter, so it must be called with the lock free. A batch of any
    // size gives one pulse.
    if (passed == 0)
        return;
    {
        std::lock_guard<std::mutex> l(g_lock);
        g.cnt.fw_pulses++;
    }
    hw_model::pulse_line(FW_LINE);
}

/* Applies (bit 0 set) or stops the set. */
bool ctrl_locked(uint32_t value)
{
    // Stopping discards the release entries still waiting for room.
    if ((value & 1u) == 0) {
        g.on = false;
        g.waiting.clear();
        g.cnt.rel_waiting = 0;
        return true;
    }
    const uint32_t db = g.reg[H_DATA_BASE / 4], dn = g.reg[H_DATA_ENTRIES / 4];
    const uint32_t rb = g.reg[H_REL_BASE / 4], rn = g.reg[H_REL_ENTRIES / 4];
    const uint32_t sh = g.reg[H_SHADOW / 4];
    // All checks come before the first assignment, so a refused write leaves the previous set as
    // it was. The sizes are tested first, which bounds each ring at 4096 * 32 bytes, 128 KiB.
    if (!pow2_ok(dn) || !pow2_ok(rn) || host_at(db, dn * ENTRY_BYTES) == nullptr ||
        host_at(rb, rn * ENTRY_BYTES) == nullptr || host_at(sh, SHADOW_BYTES) == nullptr)
        return false;
    g.data_base = db;
    g.data_n = dn;
    g.rel_base = rb;
    g.rel_n = rn;
    g.shadow = sh;
    g.data_tp = 0;
    g.rel_hp = 0;
    g.reg[H_DATA_HP / 4] = 0;
    g.reg[H_REL_TP / 4] = 0;
    g.on = true;
    write_shadow_locked();
    return true;
}

void resume()
{
    uint32_t passed;
    {
        std::lock_guard<std::mutex> l(g_lock);
        passed = data_pump_locked();
    }
    pulse_fw(passed);
    (void)hw_tqm_msduq::announce();
}

}  // namespace

void install()
{
    {
        std::lock_guard<std::mutex> l(g_lock);
        if (g_installed)
            return;
        g_installed = true;
    }
    hw_wbm::set_sink(release);
    hw_tcl::on_resume(resume);
    hw_tqm_msduq::install();
}

void uninstall()
{
    {
        std::lock_guard<std::mutex> l(g_lock);
        if (!g_installed)
            return;
        g_installed = false;
    }
    hw_wbm::set_sink(nullptr);
    hw_tcl::on_resume(nullptr);
    hw_tqm_msduq::uninstall();
    reset();
}

bool release(const uint32_t *e, uint32_t words)
{
    bool wrote;
    {
        std::lock_guard<std::mutex> l(g_lock);
        if (!g.on || e == nullptr)
            return false;
        // Longer entries are cut to eight words and shorter ones padded with zeros. From here the
        // entry is taken, so the result is true even when it has to wait for room.
        rel_entry r{};
        std::memcpy(r.w, e, (words < ENTRY_BYTES / 4 ? words : ENTRY_BYTES / 4) * 4);
        g.waiting.push_back(r);
        wrote = release_flush_locked();
    }
    if (wrote)
        tell_host();
    return true;
}

uint32_t release_bulk(const uint32_t *entries, uint32_t n)
{
    bool wrote;
    {
        std::lock_guard<std::mutex> l(g_lock);
        if (!g.on || entries == nullptr)
            return 0;
        for (uint32_t i = 0; i < n; i++) {
            rel_entry r{};
            std::memcpy(r.w, entries + (size_t)i * (ENTRY_BYTES / 4), ENTRY_BYTES);
            g.waiting.push_back(r);
        }
        wrote = release_flush_locked();
    }
    if (wrote)
        tell_host();
    return n;
}

bool owns(uint32_t addr) { return addr >= HOST_DATA_BASE && addr < HOST_DATA_BASE + H_SET_SIZE; }

bool doorbell(const uint8_t *payload, size_t n)
{
    if (payload == nullptr || n != 8)
        return false;
    const uint32_t addr = rd32(payload), value = rd32(payload + 4);
    if (!owns(addr) || (addr & 3u) != 0)
        return false;
    const uint32_t off = addr - HOST_DATA_BASE;
    uint32_t passed = 0;
    bool wrote = false, took = true;
    {
        std::lock_guard<std::mutex> l(g_lock);
        switch (off) {
        case H_CTRL: took = ctrl_locked(value); break;
        case H_DATA_HP:
            // The range check also lets the pump end: with 8 entries the TP runs from 0 to 7 and
            // would not meet an HP of 8.
            if (!g.on || value >= g.data_n) {
                took = false;
                break;
            }
            g.reg[off / 4] = value;
            passed = data_pump_locked();
            break;
        case H_REL_TP:
            // A TP beyond the ring would not match in the flush's full test, and entries the host
            // has not read would be overwritten.
            if (!g.on || value >= g.rel_n) {
                took = false;
                break;
            }
            g.reg[off / 4] = value;
            wrote = release_flush_locked();
            break;
        default:
            /* Ring places and sizes change only while the set is stopped. */
            if (g.on)
                took = false;
            else
                g.reg[off / 4] = value;
            break;
        }
        if (!took)
            g.cnt.bad_writes++;
    }
    if (took)
        hw_model::detail::log_write(addr, value);
    pulse_fw(passed);
    // Frames queued on TQM are not counted in passed, so this call does not depend on it.
    if (off == H_DATA_HP)
        (void)hw_tqm_msduq::announce();
    if (wrote)
        tell_host();
    return took;
}

void link_attach()
{
    // The length is tested before the address is read. Frames of other lengths go to the copy
    // engines' handler, as do other addresses.
    hostlink::image_on(hostlink::CH_DOORBELL, [](const uint8_t *p, size_t n) {
        if (n == 8 && owns(rd32(p)))
            doorbell(p, n);
        else
            hw_ce::doorbell(p, n);
    });
}

void link_detach() { hw_ce::link_attach(); }

counters get_counters()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g.cnt;
}

void reset()
{
    {
        std::lock_guard<std::mutex> l(g_lock);
        // This also stops the set, so the host has to write its registers and apply them again.
        g = state{};
    }
    hw_tqm_msduq::reset();
}

}  // namespace hw_host_data
