/*
 * TCL model.  See hw_tcl.h.
 */
#include "hw/hw_tcl.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "hostlink/hostlink.h"

#include "hw/hw_model.h"
#include "hw/hw_srng.h"
#include "hw/hw_wbm.h"

namespace hw_tcl {
namespace {

// Guards the flags, counters and g_cmds below. Each function drops it before calling into hw_srng,
// hw_model or the resume callback, so those may come back into this model without deadlock.
std::mutex g_lock;
bool g_installed;
bool g_hold_status, g_hold_ack, g_hold_credit, g_hold_gse, g_idle_done, g_credited;
uint32_t g_gse_answers;
std::vector<uint32_t> g_cmds;
uint32_t g_output_held;
uint32_t g_not_to_fw;

std::atomic<resume_fn> g_resume{nullptr};

// Request bits 3-6, 8 and 9; shifted left by 8 they give the acknowledge bits 0x37800.
constexpr uint32_t k_req_mask = 0x378u;
constexpr uint32_t k_output_hold = (1u << 3) | (1u << 4) | (1u << 5);
constexpr uint32_t k_cmd_words = 5;
constexpr uint32_t k_status_words = 8;

void take_cmd(uint32_t, const uint32_t *e, uint32_t words, void *)
{
    // Zero-filled, so an entry shorter than five words still adds five to g_cmds and the list
    // stays in steps of five.
    uint32_t cmd[k_cmd_words] = {};
    for (uint32_t i = 0; i < k_cmd_words && i < words; i++)
        cmd[i] = e[i];
    bool hold;
    {
        std::lock_guard<std::mutex> g(g_lock);
        // Recorded before the checks below, so commands() also lists dummy frames and commands
        // whose status is withheld.
        g_cmds.insert(g_cmds.end(), cmd, cmd + k_cmd_words);
        hold = g_hold_status;
    }
    /* A firmware dummy or probe frame is not a command: it comes back
     * through the WBM. */
    if (hw_wbm::fw_buffer_queued(cmd))
        return;
    if (hold)
        return;
    uint32_t st[k_status_words] = {};
    st[0] = cmd[3];
    st[1] = (cmd[1] >> 8) & 0xFu;
    hw_srng::post(TCL_STATUS_GROUP0, st, 1);
}

bool ctrl_read(uint32_t addr, uint32_t *value, void *)
{
    // The stored acknowledge bits and bit 19 are dropped and worked out anew on each read, so
    // firmware cannot set them by writing. A stored 0x38 reads 0x3838, or 0x38 while the
    // acknowledge is held.
    uint32_t v = hw_model::peek(addr) & ~(0x37800u | (1u << 19));
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_hold_ack)
        v |= (v & k_req_mask) << 8;
    if (g_idle_done)
        v |= 1u << 19;
    *value = v;
    return true;
}

/* Kept as a plain register; the end of an output hold lets a waiting
 * producer go on. */
/* The TCL's answer to the hold command on ring 1, with interrupt 36. */
void gse_answer()
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (g_hold_gse)
            return;
        g_gse_answers++;
    }
    uint32_t st[k_status_words] = {};
    st[4] = GSE_HOLD_COOKIE;
    // The line is pulsed only when the entry was posted, so the interrupt never announces an
    // answer that is not on the ring.
    if (hw_srng::post(TCL_STATUS_GROUP0, st, 1) != 0)
        hw_model::pulse_line(GSE_LINE);
}

bool ctrl_write(uint32_t addr, uint32_t value, void *)
{
    // The old value must be read before the poke: the answer and the resume both hang on the
    // change. Writing 0x38 over 0x38 does neither, while 0x18 over 0x38 ends the hold, since one
    // cleared bit is enough.
    const bool was_held = (hw_model::peek(addr) & k_output_hold) == k_output_hold;
    hw_model::poke(addr, value);
    if (!was_held && (value & k_output_hold) == k_output_hold)
        gse_answer();
    // Runs after the poke, so a producer that calls output() from the callback already finds the
    // hold gone.
    if (was_held && (value & k_output_hold) != k_output_hold) {
        if (resume_fn fn = g_resume.load())
            fn();
    }
    return true;
}

// Loads the callback afresh, as on_resume may have removed it since the hook was set.
void ring2_room(uint32_t)
{
    if (resume_fn fn = g_resume.load())
        fn();
}

bool credit_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    // The credit register itself is declined here because credit_write has poked its value; the
    // two status registers are answered only after such a write.
    if (!g_credited || g_hold_credit || addr == CREDIT)
        return false;
    *value = addr == CREDIT_STAT_B ? 8u : 0x08080808u;
    return true;
}

// The write itself grants the credit, whatever the value; it lasts until clear().
bool credit_write(uint32_t addr, uint32_t value, void *)
{
    if (addr != CREDIT)
        return false;
    hw_model::poke(addr, value);
    std::lock_guard<std::mutex> g(g_lock);
    g_credited = true;
    return true;
}

}  // namespace

void install()
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (g_installed)
            return;
        g_installed = true;
    }
    hw_model::add_block({"tcl-ctrl", CTRL, 4, ctrl_read, ctrl_write, nullptr});
    hw_model::add_block({"tcl-credit", CREDIT, 12, credit_read, credit_write, nullptr});
    hw_srng::set_taker(TCL_DATA_GROUP0, take_cmd, nullptr);
}

void uninstall()
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (!g_installed)
            return;
        g_installed = false;
    }
    // The taker goes first, so no new command is handed over while the blocks are removed and the
    // state is cleared.
    hw_srng::set_taker(TCL_DATA_GROUP0, nullptr, nullptr);
    hw_model::remove_block(CTRL);
    hw_model::remove_block(CREDIT);
    clear();
}

// Acts on answers still to come: a status or hold answer withheld meanwhile is dropped, not
// queued, and does not appear on release. Acknowledges and credits are worked out at read time, so
// they show again at once.
void hold(answer a, bool held)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (a == answer::status)
        g_hold_status = held;
    else if (a == answer::ack)
        g_hold_ack = held;
    else if (a == answer::gse)
        g_hold_gse = held;
    else
        g_hold_credit = held;
}

void set_idle_done(bool done)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_idle_done = done;
}

bool output_stopped() { return (hw_model::peek(CTRL) & k_output_hold) == k_output_hold; }

void on_resume(resume_fn fn)
{
    // Stored before the hook is set, so the first room event already finds the new callback.
    g_resume.store(fn);
    hw_srng::set_room_hook(TCL_STATUS_GROUP1, fn != nullptr ? ring2_room : nullptr);
}

uint32_t output(const uint32_t *words, uint32_t n)
{
    // Held entries are counted but not kept; a caller that wants them delivered must offer them
    // again after the resume.
    if (output_stopped()) {
        std::lock_guard<std::mutex> g(g_lock);
        g_output_held += n;
        return 0;
    }
    return hw_srng::post(TCL_STATUS_GROUP1, words, n);
}

uint32_t output_held()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_output_held;
}

uint32_t not_to_fw()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_not_to_fw;
}

namespace {

/* What the classifier reads of an Ethernet II frame (copy bytes of it). */
struct eth_fields {
    uint32_t ethertype = 0;
    uint32_t proto = 0; /* IP protocol */
    uint32_t l3 = 14;   /* offset of the IP header */
    uint32_t l4 = 0;    /* offset of the transport header, 0 none */
};

// Header fields are read only within copy, but l4 may lie beyond it, so callers check before
// reading there. An untagged IPv4 frame whose first IP byte is 0x45 gets l4 = 14 + 5 * 4 = 34, a
// tagged one 38. IPv6 extension headers are not walked.
eth_fields eth_parse(const uint8_t *fr, uint32_t copy)
{
    eth_fields e;
    if (copy < 14)
        return e;
    e.ethertype = (uint32_t)fr[12] << 8 | fr[13];
    if (e.ethertype == 0x8100 && copy >= 18) {
        e.ethertype = (uint32_t)fr[16] << 8 | fr[17];
        e.l3 = 18;
    }
    if (e.ethertype == 0x0800 && copy >= e.l3 + 20) {
        e.proto = fr[e.l3 + 9];
        e.l4 = e.l3 + (fr[e.l3] & 0xFu) * 4u;
    } else if (e.ethertype == 0x86DD && copy >= e.l3 + 40) {
        e.proto = fr[e.l3 + 6];
        e.l4 = e.l3 + 40;
    }
    return e;
}

// An entry is 80 words, 320 bytes; the frame copy starts at byte 184, which leaves 136 bytes for
// it.
constexpr uint32_t k_entry_words = 80, k_copy_at = 184, k_copy_max = 320 - 184;

}  // namespace

bool rules_pick(const host_frame &f)
{
    if (f.encap == 0)
        return false;
    const uint32_t copy = f.len < k_copy_max ? f.len : k_copy_max;
    const uint8_t *fr = copy >= 14 ? frame_mem(f.buf_bus, copy) : nullptr;
    if (fr == nullptr)
        return false;
    const eth_fields e = eth_parse(fr, copy);
    // Both ports must lie in the copied bytes: with l4 at 34, at least 38 are needed.
    const bool udp = e.proto == 17 && e.l4 != 0 && copy >= e.l4 + 4;
    const uint32_t dport = udp ? (uint32_t)fr[e.l4 + 2] << 8 | fr[e.l4 + 3] : 0u;
    for (uint32_t r = 0; r < LCE_RULES; r++) {
        // Read anew for each frame, so a reprogrammed rule counts from the next one. 0x000E0043
        // picks UDP destination port 67; a zero word has kind 0 and matches nothing.
        const uint32_t w = hw_model::peek(LCE_RULE0 + 4 * r);
        const uint32_t kind = (w >> 16) & 0xFFu, value = w & 0xFFFFu;
        if ((kind == 0x01 && e.ethertype == value) || (kind == 0x0E && udp && dport == value))
            return true;
    }
    return false;
}

uint32_t gse_answers()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_gse_answers;
}

uint32_t classify(const host_frame &f)
{
    if (!f.to_fw) {
        std::lock_guard<std::mutex> g(g_lock);
        g_not_to_fw++;
        return 0;
    }
    const uint32_t copy = f.len < k_copy_max ? f.len : k_copy_max;
    // An empty frame still asks for one byte, so its address is checked too.
    const uint8_t *fr = frame_mem(f.buf_bus, copy == 0 ? 1 : copy);
    if (fr == nullptr)
        return 0;
    uint32_t w[k_entry_words] = {};
    uint8_t *b = reinterpret_cast<uint8_t *>(w);
    w[0] = (uint32_t)f.buf_bus;
    w[1] = (uint32_t)(f.buf_bus >> 32) & 0xFFu;
    // Each field is masked so that a large value cannot spill into its neighbour. Metadata 0x1234,
    // encapsulation 2 and TID 5 give 0x28041234.
    w[2] = (f.metadata & 0x1FFFFu) | (f.encap & 3u) << 17 | (f.tid & 0xFu) << 27;
    w[14] = (f.ml_link & 3u) << 14;
    w[18] = 1u << 22;
    w[25] = (f.len & 0xFFFFu) << 9;
    memcpy(b + k_copy_at, fr, copy);
    if (f.encap != 0 && copy >= 14) {
        const eth_fields e = eth_parse(fr, copy);
        if (e.ethertype == 0x0800 && e.l4 != 0)
            w[5] = (uint32_t)(fr[e.l3 + 1] >> 2) << 10;
        // UDP over IPv4 gives 0x11000800.
        w[4] = e.ethertype | e.proto << 24;
        // Source port 68 and destination 67 give 0x00440043. For protocol 58, ICMPv6, the word
        // holds just the first transport byte, the message type.
        if ((e.proto == 6 || e.proto == 17) && e.l4 != 0 && copy >= e.l4 + 4)
            w[7] = (uint32_t)fr[e.l4] << 24 | (uint32_t)fr[e.l4 + 1] << 16 | (uint32_t)fr[e.l4 + 2] << 8 | fr[e.l4 + 3];
        else if (e.proto == 58 && e.l4 != 0 && copy >= e.l4 + 1)
            w[7] = fr[e.l4];
        if (fr[0] & 1u)
            w[14] |= 1u << 8;
    }
    return output(w, 1);
}

std::vector<uint32_t> commands()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_cmds;
}

// Leaves the installed flag and the resume callback as they are.
void clear()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_cmds.clear();
    g_output_held = 0;
    g_not_to_fw = 0;
    g_gse_answers = 0;
    g_hold_status = g_hold_ack = g_hold_credit = g_hold_gse = g_idle_done = g_credited = false;
}

const uint8_t *frame_mem(uint64_t bus, uint32_t len)
{
    if (const uint8_t *p = hw_model::region_mem(bus, len))
        return p;
    // Host memory is looked up by a 32-bit address; without this check the cast would turn
    // 0x100001000 into 0x1000 and return another buffer's bytes.
    if (bus > 0xFFFFFFFFull)
        return nullptr;
    return hostlink::image_host_memory().at((uint32_t)bus, len);
}

}  // namespace hw_tcl
