/*
 * The RF front end's registers with behaviour (see hw_rfa.h).
 */
#include "hw/hw_rfa.h"

#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hw/hw_model.h"

namespace hw_rfa {

namespace {

// Gives a few RF registers behaviour that plain storage cannot show: fuses that take a value only
// while programming is open, and status bits that depend on read counts or on what a test chose.
// install() registers handler pairs for four address ranges with hw_model, and image accesses then
// reach those handlers. The handlers share one state object with the setters and getters further
// down, and g_lock guards it because image threads and tests call in concurrently. install()
// creates that state, so it comes before from_env() and the fuse and lock setters.
constexpr uint32_t WORDS = EFUSE_FUSE_BYTES / 4u;
constexpr uint32_t PROG_OPEN = EFUSE_PROG_OPEN;
constexpr uint32_t LOCK_BITS = (1u << 14) | (1u << 15);
constexpr uint32_t READY_BIT = 1u << 3;

// The member initialisers are the reset values: install() assigns a fresh state(), so a new field
// needs a default that means normal hardware.
struct state {
    uint32_t fuse[WORDS] = {};
    uint32_t stuck[WORDS] = {};
    uint32_t programmed = 0;
    // Number, counted from 1, of the read that first shows the lock.
    uint32_t lock_at = 1;
    uint32_t lock_reads = 0;
    bool ready = true;
    uint32_t ready_reads = 0;
    bool xtal_locks = true;
};

std::mutex g_lock;
// uninstall() leaves the object in place, so fuses and counters can still be read after the
// registers are released.
state *g_st = nullptr;
bool g_installed = false;

bool efuse_write(uint32_t addr, uint32_t value, void *)
{
    // The block spans more than the fuses. Declining here leaves the programming registers as
    // plain storage, which is where the peeks below find their values.
    if (addr >= EFUSE_BASE + EFUSE_FUSE_BYTES)
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    state &s = *g_st;
    if (hw_model::peek(EFUSE_PROG) == PROG_OPEN && hw_model::peek(EFUSE_PROG2) == 1u) {
        const uint32_t w = (addr - EFUSE_BASE) / 4u;
        // Stuck bits come from the old fuse, the rest from the value: with stuck 0x1, fuse 0x0 and
        // value 0x3 the word becomes 0x2.
        s.fuse[w] = (value & ~s.stuck[w]) | (s.fuse[w] & s.stuck[w]);
        // Counts accepted writes, even one that leaves the word as it was.
        s.programmed++;
    }
    return true;
}

bool efuse_read(uint32_t addr, uint32_t *value, void *)
{
    if (addr >= EFUSE_BASE + EFUSE_FUSE_BYTES)
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    *value = g_st->fuse[(addr - EFUSE_BASE) / 4u];
    return true;
}

bool phy_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    state &s = *g_st;
    uint32_t v = hw_model::peek(addr);
    if (addr == SYNTH_LOCK) {
        s.lock_reads++;
        // The count is raised before the comparison, so after lock_after(3) reads 1 and 2 show
        // both bits clear and read 3 shows them set. FOREVER is tested separately so that no count
        // can ever match it.
        v = (s.lock_at != FOREVER && s.lock_reads >= s.lock_at) ? (v | LOCK_BITS) : (v & ~LOCK_BITS);
    } else if (addr == RFA_READY) {
        s.ready_reads++;
        v = s.ready ? (v | READY_BIT) : (v & ~READY_BIT);
    } else if (addr == XTAL_LOCK) {
        v = s.xtal_locks ? (v | PHY_XTAL_LOCK_BIT) : (v & ~PHY_XTAL_LOCK_BIT);
    } else {
        return false;
    }
    *value = v;
    return true;
}

// Declined so that the written word is stored; phy_read() peeks it and overrides only the status
// bits.
bool phy_write(uint32_t, uint32_t, void *) { return false; }

struct range {
    const char *name;
    uint32_t base;
    uint32_t size;
    bool (*read)(uint32_t, uint32_t *, void *);
    bool (*write)(uint32_t, uint32_t, void *);
};
// EFUSE_SPAN ends just after the second programming register (0x609C + 4 = 0x60A0). The base also
// serves as the key by which uninstall() removes a block.
constexpr range kRanges[] = {
    {"rfa_efuse", EFUSE_BASE, EFUSE_SPAN, efuse_read, efuse_write},
    {"rfa_synth_lock", SYNTH_LOCK, 4u, phy_read, phy_write},
    {"rfa_ready", RFA_READY, 4u, phy_read, phy_write},
    {"rfa_xtal_lock", XTAL_LOCK, 4u, phy_read, phy_write},
};

}  // namespace

bool install()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_st == nullptr)
        g_st = new state();
    *g_st = state();
    // A repeated call has already reset the behaviour above; adding the same blocks again is
    // skipped.
    if (g_installed)
        return true;
    bool ok = true;
    for (const range &r : kRanges)
        ok &= hw_model::add_block({r.name, r.base, r.size, r.read, r.write, nullptr, nullptr});
    g_installed = ok;
    return ok;
}

void uninstall()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_installed)
        return;
    for (const range &r : kRanges)
        hw_model::remove_block(r.base);
    g_installed = false;
}

void otp_set(uint32_t offset, uint32_t word)
{
    std::lock_guard<std::mutex> g(g_lock);
    // Offsets past the fuses are ignored: 0x724 / 4 = 457 equals WORDS, one past the last index.
    if (offset / 4u < WORDS)
        g_st->fuse[offset / 4u] = word;
}

uint32_t otp(uint32_t offset)
{
    std::lock_guard<std::mutex> g(g_lock);
    return offset / 4u < WORDS ? g_st->fuse[offset / 4u] : 0u;
}

void stuck_bit(uint32_t offset, uint32_t bit)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (offset / 4u < WORDS)
        g_st->stuck[offset / 4u] |= 1u << (bit & 31u);
}

uint32_t programmed_words()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_st->programmed;
}

void lock_after(uint32_t reads)
{
    std::lock_guard<std::mutex> g(g_lock);
    // The count restarts with the threshold, so the reads are counted from this call and not from
    // install().
    g_st->lock_at = reads;
    g_st->lock_reads = 0;
}

uint32_t lock_reads()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_st->lock_reads;
}

void rfa_ready(bool ready)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_st->ready = ready;
}

uint32_t ready_reads()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_st->ready_reads;
}

void xtal_lock(bool locks)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_st != nullptr)
        g_st->xtal_locks = locks;
}

bool xtal_locks()
{
    std::lock_guard<std::mutex> g(g_lock);
    // Before the first install() this answers true, the same as the default state.
    return g_st == nullptr || g_st->xtal_locks;
}

namespace {

bool number(const std::string &t, uint32_t *out)
{
    if (t.empty())
        return false;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(t.c_str(), &end, 0);
    // Trailing characters leave end short of the terminator. Input too large for strtoull comes
    // back as its maximum, so the range check rejects that too.
    if (*end != '\0' || v > 0xFFFFFFFFull)
        return false;
    *out = (uint32_t)v;
    return true;
}

/* "a<sep>b,a<sep>b,..." into pairs; false on any malformed item. */
bool pairs(const char *v, char sep, std::vector<std::pair<uint32_t, uint32_t>> &out)
{
    std::stringstream in(v);
    std::string item;
    // An empty string gives no items and succeeds, and one trailing comma is accepted; an empty
    // item between two commas has no separator and fails.
    while (std::getline(in, item, ',')) {
        const size_t at = item.find(sep);
        std::pair<uint32_t, uint32_t> p;
        if (at == std::string::npos || !number(item.substr(0, at), &p.first) || !number(item.substr(at + 1), &p.second))
            return false;
        out.push_back(p);
    }
    return true;
}

}  // namespace

bool from_env()
{
    bool ok = true;
    if (const char *v = std::getenv("HW_RFA_LOCK_AFTER")) {
        uint32_t n = 0;
        if (std::string(v) == "never")
            lock_after(FOREVER);
        else if (number(v, &n) && n != FOREVER)
            lock_after(n);
        else
            ok = false;
    }
    // Each list is parsed completely before its first item is applied, so a bad item late in the
    // list changes no fuse. A failure in one variable does not stop the others from being applied.
    std::vector<std::pair<uint32_t, uint32_t>> words, stuck;
    if (const char *v = std::getenv("HW_RFA_OTP")) {
        if (pairs(v, '=', words))
            for (const auto &w : words)
                otp_set(w.first & ~3u, w.second);
        else
            ok = false;
    }
    if (const char *v = std::getenv("HW_RFA_STUCK")) {
        if (pairs(v, ':', stuck))
            for (const auto &b : stuck)
                stuck_bit(b.first & ~3u, b.second);
        else
            ok = false;
    }
    return ok;
}

}  // namespace hw_rfa
