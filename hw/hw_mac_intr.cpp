/*
 * MAC interrupt status families of the hardware model (see hw_mac_intr.h).
 *
 * One table describes each family: its range, where its statuses and
 * enables sit, which summary bit each status drives, and where the summary
 * status and enable are.  The registers live in plain storage (peek/poke);
 * the hooks give the summary its computed value and the statuses their
 * write-one-to-clear behaviour, and re-evaluate the family's line after
 * every write.  A per-family mutex keeps a status update and the line
 * decision that follows it together, so the line never stays asserted after
 * the last enabled bit was acknowledged.
 */
#include "hw/hw_mac_intr.h"

#include <atomic>
#include <mutex>

#include "hw/hw_model.h"

namespace hw_model {
namespace {

constexpr uint32_t NONE = 0xFFFFFFFFu;
constexpr uint32_t MAX_SRCS = 32;

struct family {
    const char *name;
    uint32_t base;
    uint32_t size;
    uint32_t summary_off;
    uint32_t summary_enable_off; /* NONE: the line follows the summary alone */
    uint32_t enable_dist;
    uint32_t nsrc;
    uint32_t status_off[MAX_SRCS];
    uint32_t summary_bit[MAX_SRCS]; /* NONE: a status with no summary bit */
    /* state */
    std::mutex lock;
    std::atomic<bool> installed{false};
    std::atomic<uint32_t> line{NONE};
    std::atomic<uint32_t> forced{0};
    bool asserted = false;
};

family g_mac;
family g_umac;
family g_dmcmn;
family g_dmac[2];
family *const k_families[] = {&g_mac, &g_umac, &g_dmcmn, &g_dmac[0], &g_dmac[1]};

void describe_families()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    g_mac.name = "mac_intr";
    g_mac.base = MAC_INTR_BASE;
    g_mac.size = MAC_INTR_SIZE;
    g_mac.summary_off = MAC_INTR_TOP_STATUS;
    g_mac.summary_enable_off = MAC_INTR_TOP_ENABLE;
    g_mac.enable_dist = MAC_INTR_BLK_ENABLE0 - MAC_INTR_BLK_STATUS0;
    g_mac.nsrc = MAC_INTR_BLOCKS;
    for (uint32_t b = 0; b < MAC_INTR_BLOCKS; b++) {
        g_mac.status_off[b] = MAC_INTR_BLK_STATUS0 + 4 * b;
        g_mac.summary_bit[b] = b;
    }

    static const uint32_t umac_bits[16] = {0, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    g_umac.name = "umac_intr";
    g_umac.base = UMAC_INTR_BASE;
    g_umac.size = 0xC0u;
    g_umac.summary_off = 0x34u;
    g_umac.summary_enable_off = 0x7Cu;
    g_umac.enable_dist = UMAC_INTR_ENABLE_DIST;
    g_umac.nsrc = 16;
    for (uint32_t k = 0; k < 16; k++) {
        g_umac.status_off[k] = 0x38u + 4 * k;
        g_umac.summary_bit[k] = umac_bits[k];
    }

    g_dmcmn.name = "dmcmn_intr";
    g_dmcmn.base = DMCMN_INTR_BASE;
    g_dmcmn.size = 0x84u;
    g_dmcmn.summary_off = 0x80u;
    g_dmcmn.summary_enable_off = NONE;
    g_dmcmn.enable_dist = DMCMN_INTR_ENABLE_DIST;
    g_dmcmn.nsrc = 16;
    for (uint32_t i = 0; i < 16; i++) {
        g_dmcmn.status_off[i] = 4 * i;
        g_dmcmn.summary_bit[i] = i;
    }

    for (uint32_t d = 0; d < 2; d++) {
        family &f = g_dmac[d];
        f.name = d == 0 ? "dmac0_intr" : "dmac1_intr";
        f.base = DMAC_INTR_BASE[d];
        f.size = 0x84u;
        f.summary_off = DMAC_INTR_SUMMARY_OFF;
        f.summary_enable_off = DMAC_INTR_SUMMARY_ENABLE_OFF;
        f.enable_dist = DMAC_INTR_ENABLE_DIST;
        f.nsrc = 8;
        for (uint32_t k = 0; k < 7; k++) {
            f.status_off[k] = 0x24u + 4 * k;
            f.summary_bit[k] = k;
        }
        f.status_off[7] = 0x74u;
        f.summary_bit[7] = NONE;
    }
}

uint32_t computed_summary(const family &f)
{
    uint32_t s = f.forced.load();
    for (uint32_t k = 0; k < f.nsrc; k++) {
        if (f.summary_bit[k] == NONE)
            continue;
        const uint32_t a = f.base + f.status_off[k];
        if ((peek(a) & peek(a + f.enable_dist)) != 0)
            s |= 1u << f.summary_bit[k];
    }
    return s;
}

/* Caller holds the family's lock. */
void update_line(family &f)
{
    if (f.line.load() == NONE)
        return;
    uint32_t s = computed_summary(f);
    if (f.summary_enable_off != NONE)
        s &= peek(f.base + f.summary_enable_off);
    const bool want = s != 0;
    if (want == f.asserted)
        return;
    f.asserted = want;
    if (want)
        assert_line(f.line.load());
    else
        deassert_line(f.line.load());
}

bool is_status(const family &f, uint32_t off)
{
    for (uint32_t k = 0; k < f.nsrc; k++) {
        if (f.status_off[k] == off)
            return true;
    }
    return false;
}

bool fam_read(uint32_t addr, uint32_t *value, void *ctx)
{
    family &f = *static_cast<family *>(ctx);
    if (addr != f.base + f.summary_off)
        return false;
    std::lock_guard<std::mutex> g(f.lock);
    *value = computed_summary(f);
    return true;
}

bool fam_write(uint32_t addr, uint32_t value, void *ctx)
{
    family &f = *static_cast<family *>(ctx);
    const uint32_t off = addr - f.base;
    std::lock_guard<std::mutex> g(f.lock);
    if (off == f.summary_off) {
        /* computed; a write changes nothing */
    } else if (is_status(f, off)) {
        const uint32_t was = peek(addr);
        poke(addr, was & ~value);
        update_line(f);
        /* An acknowledgement that leaves the summary pending: a chip that
         * signals by MSI sends a new one for the bits still set. */
        if ((was & value) != 0 && f.asserted && f.line.load() != NONE)
            line_still_asserted(f.line.load());
        return true;
    } else {
        poke(addr, value);
    }
    update_line(f);
    return true;
}

bool install_family(family &f, uint32_t line)
{
    std::lock_guard<std::mutex> g(f.lock);
    f.line.store(line);
    if (f.installed.load())
        return true;
    for (uint32_t off = 0; off < f.size; off += 4)
        poke(f.base + off, 0);
    f.forced.store(0);
    f.asserted = false;
    if (!add_block({f.name, f.base, f.size, fam_read, fam_write, &f}))
        return false;
    f.installed.store(true);
    return true;
}

void remove_family(family &f)
{
    if (!f.installed.load())
        return;
    remove_block(f.base);
    std::lock_guard<std::mutex> g(f.lock);
    if (f.asserted)
        deassert_line(f.line.load());
    f.asserted = false;
    f.installed.store(false);
}

}  // namespace

bool mac_intr_install(uint32_t mac, uint32_t line)
{
    if (mac >= MAC_INTR_MACS)
        return false;
    describe_families();
    return install_family(g_mac, line);
}

void mac_intr_remove(uint32_t mac)
{
    if (mac < MAC_INTR_MACS)
        remove_family(g_mac);
}

void mac_intr_raise_block(uint32_t mac, uint32_t blk, uint32_t bits)
{
    if (mac >= MAC_INTR_MACS || blk >= MAC_INTR_BLOCKS)
        return;
    raise(mac_intr_blk_status(mac, blk), bits);
}

void mac_intr_force_top(uint32_t mac, uint32_t bits)
{
    if (mac >= MAC_INTR_MACS)
        return;
    std::lock_guard<std::mutex> g(g_mac.lock);
    g_mac.forced.store(bits);
    update_line(g_mac);
}

uint32_t mac_intr_top_status(uint32_t mac)
{
    if (mac >= MAC_INTR_MACS)
        return 0;
    std::lock_guard<std::mutex> g(g_mac.lock);
    return computed_summary(g_mac);
}

bool soc_intr_install()
{
    describe_families();
    bool ok = install_family(g_umac, NONE);
    ok &= install_family(g_dmcmn, NONE);
    ok &= install_family(g_dmac[0], NONE);
    ok &= install_family(g_dmac[1], NONE);
    return ok;
}

void soc_intr_dmcmn_line(uint32_t line)
{
    describe_families();
    std::lock_guard<std::mutex> g(g_dmcmn.lock);
    if (g_dmcmn.asserted && g_dmcmn.line.load() != NONE)
        deassert_line(g_dmcmn.line.load());
    g_dmcmn.asserted = false;
    g_dmcmn.line.store(line);
    if (g_dmcmn.installed.load())
        update_line(g_dmcmn);
}

void soc_intr_remove()
{
    remove_family(g_umac);
    remove_family(g_dmcmn);
    remove_family(g_dmac[0]);
    remove_family(g_dmac[1]);
}

bool raise(uint32_t addr, uint32_t bits)
{
    for (family *f : k_families) {
        if (!f->installed.load() || addr < f->base || addr - f->base >= f->size || !is_status(*f, addr - f->base))
            continue;
        std::lock_guard<std::mutex> g(f->lock);
        poke(addr, peek(addr) | bits);
        update_line(*f);
        return true;
    }
    return false;
}

}  // namespace hw_model
