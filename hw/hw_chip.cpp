/*
 * The PCIe-attached radio chip: register file, DMA memory and the windows
 * through which the image reaches them (see hw_chip.h).
 *
 * On the target the chip sits behind a PCIe root port and a window access
 * is a bus cycle across the link; here the register file is a shared file
 * of 64 MiB mapped once in the process, and each window the image maps
 * becomes a block of the register model whose hooks turn a window address
 * into a chip offset.  Accesses are 32-bit atomic operations on the file,
 * so that another process's view of the same file never sees a torn word
 * and a masked write never loses a concurrent one.
 *
 * The boot-interface registers are the boot interface's (hw_chip_bhi.h),
 * the interrupt engine's and its groups' the engine's (hw_chip_ie.h), the
 * register command engine's start register the command engine's
 * (hw_chip_rri.h), the clock control's (hw_chip_clk.h): the window hands
 * the host's accesses to them there.  The identity
 * registers' reads are traced (KORA_TRACE), since they tell when the image
 * has taken the chip's identity.
 *
 * Who calls: the process entry and tests (install), hwio on any thread
 * (the window hooks), the kernel stand-in when the image maps a window
 * (on_map, under its lock).  The installation runs once under g_once.
 */
#include "hw/hw_chip.h"

#include "hw/hw_ce.h"
#include "hw/hw_chip_bhi.h"
#include "hw/hw_chip_clk.h"
#include "hw/hw_chip_coex.h"
#include "hw/hw_chip_ie.h"
#include "hw/hw_chip_m3.h"
#include "hw/hw_chip_mac.h"
#include "hw/hw_chip_qdss.h"
#include "hw/hw_chip_rri.h"
#include "hw/hw_chip_tsens.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "hw/hw_model.h"
#include "kora/kora_sim.h"

namespace hw_chip {
namespace {

std::once_flag g_once;
bool g_ok;
uint32_t *g_regs; /* REG_SPACE bytes */
uint8_t *g_sram;  /* SRAM_SIZE bytes */
int g_sram_fd = -1;
int g_reg_fd = -1;

/* A window block's context: the chip offset of its first byte. */
struct window_ctx {
    uint32_t region_start; /* chip offset of the region's first byte */
    uint32_t base;         /* where the image mapped it (0: not mapped) */
    uint32_t chip_offset;  /* chip offset of the mapping's first byte */
    uint32_t bytes;        /* the mapping's length */
};
/* Three root ports, two windows each. */
window_ctx g_windows[6];
char g_names[6][24];

/* The file called name in the system's group, or a private one; created
 * with size bytes (zero-filled) when new.  *fresh says whether it was. */
int open_file(const char *leaf, uint32_t size, bool *fresh)
{
    const char *group = std::getenv("KORA_SHM_GROUP");
    int fd;
    if (group != nullptr && *group != '\0') {
        std::string path = std::string("/hwchip-") + group + "-" + leaf;
        fd = shm_open(path.c_str(), O_RDWR | O_CREAT, 0600);
    } else {
        fd = memfd_create(leaf, MFD_CLOEXEC);
    }
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return -1;
    }
    *fresh = st.st_size == 0;
    if (static_cast<uint64_t>(st.st_size) < size && ftruncate(fd, size) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

uint32_t *word(uint32_t offset) { return &g_regs[(offset & (REG_SPACE - 1)) / 4]; }

uint32_t chip_offset(uint32_t addr, const window_ctx *w) { return w->chip_offset + (addr - w->base); }

bool window_read(uint32_t addr, uint32_t *value, void *ctx)
{
    uint32_t off = chip_offset(addr, static_cast<const window_ctx *>(ctx));
    if (bhi_host_read(off, value) || ie_host_read(off, value) || clk_host_read(off, value) ||
        tsens_host_read(off, value) || m3_host_read(off, value) || qdss_host_read(off, value) ||
        mac_host_read(off, value) || coex_host_read(off, value) || hw_ce::chip_read(off, value))
        return true;
    *value = reg_read(off);
    if (off == HWREVNUM || off == SOC_HW_VERSION)
        kora_sim::trace("hw_chip: identity read %s = 0x%08x", off == HWREVNUM ? "HWREVNUM" : "SOC_HW_VERSION", *value);
    return true;
}

bool window_write(uint32_t addr, uint32_t value, void *ctx)
{
    uint32_t off = chip_offset(addr, static_cast<const window_ctx *>(ctx));
    if (!bhi_host_write(off, value) && !ie_host_write(off, value) && !rri_host_write(off, value) &&
        !clk_host_write(off, value) && !tsens_host_write(off, value) && !m3_host_write(off, value) &&
        !qdss_host_write(off, value) && !mac_host_write(off, value) && !coex_host_write(off, value) &&
        !hw_ce::chip_write(off, value))
        reg_write(off, value);
    return true;
}

/* A masked write of a boot-interface or interrupt-engine register is its
 * read and its write to the block, in this order. */
void window_write_masked(uint32_t addr, uint32_t mask, uint32_t value, uint32_t *written, void *ctx)
{
    uint32_t off = chip_offset(addr, static_cast<const window_ctx *>(ctx));
    uint32_t old = 0;
    if (bhi_host_read(off, &old)) {
        *written = (old & ~mask) | (value & mask);
        bhi_host_write(off, *written);
        return;
    }
    if (ie_host_read(off, &old)) {
        *written = (old & ~mask) | (value & mask);
        ie_host_write(off, *written);
        return;
    }
    if (hw_ce::chip_read(off, &old)) {
        *written = (old & ~mask) | (value & mask);
        hw_ce::chip_write(off, *written);
        return;
    }
    uint32_t merged = (reg_read(off) & ~mask) | (value & mask);
    if (tsens_host_write(off, merged) || m3_host_write(off, merged) || qdss_host_write(off, merged) ||
        mac_host_write(off, merged) || coex_host_write(off, merged)) {
        *written = merged;
        return;
    }
    *written = reg_write_masked(off, mask, value);
}

/* The image mapped part of a window region: serve it through hwio.  A
 * second mapping of the same region moves the block; the end of the
 * mapping (bytes 0) removes it, so the addresses it covered are plain
 * registers again. */
void on_window_map(uint32_t va, uint32_t bytes, uint64_t offset, void *ctx)
{
    window_ctx *w = static_cast<window_ctx *>(ctx);
    if (bytes == 0) {
        if (w->base == va && va != 0) {
            hw_model::remove_block(va);
            w->base = 0;
        }
        return;
    }
    if (w->base != 0)
        hw_model::remove_block(w->base);
    /* A mapping at va replaces what was mapped there: another region's
     * window whose mapping the new one covers is gone (its mapping ended
     * without a word to the chip, as when a domain's mappings go at once). */
    for (window_ctx &o : g_windows)
        if (&o != w && o.base != 0 && (uint64_t)o.base < (uint64_t)va + bytes &&
            (uint64_t)va < (uint64_t)o.base + o.bytes) {
            hw_model::remove_block(o.base);
            o.base = 0;
        }
    w->base = va;
    w->bytes = bytes;
    w->chip_offset = w->region_start + static_cast<uint32_t>(offset);
    hw_model::hw_block b = {};
    b.name = "pcie_window";
    b.base = va;
    b.size = bytes;
    b.read = window_read;
    b.write = window_write;
    b.write_masked = window_write_masked;
    b.ctx = w;
    if (!hw_model::add_block(b))
        kora_sim::trace("hw_chip: window at 0x%08x overlaps a block", va);
}

void do_install()
{
    bool fresh_regs = false, fresh_sram = false;
    int rfd = open_file("regs", REG_SPACE, &fresh_regs);
    int sfd = open_file("sram", SRAM_SIZE, &fresh_sram);
    if (rfd < 0 || sfd < 0)
        return;
    void *r = mmap(nullptr, REG_SPACE, PROT_READ | PROT_WRITE, MAP_SHARED, rfd, 0);
    void *s = mmap(nullptr, SRAM_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, sfd, 0);
    if (r == MAP_FAILED || s == MAP_FAILED)
        return;
    g_regs = static_cast<uint32_t *>(r);
    g_sram = static_cast<uint8_t *>(s);
    g_sram_fd = sfd;
    g_reg_fd = rfd;
    if (fresh_regs) {
        reg_write(HWREVNUM, HWREVNUM_RESET);
        reg_write(SOC_HW_VERSION, SOC_HW_VERSION_RESET);
    }
    for (uint32_t port = 0; port < 3; port++) {
        for (uint32_t k = 0; k < 2; k++) {
            uint32_t i = port * 2 + k;
            g_windows[i].region_start = k == 0 ? 0 : WINDOW2_OFFSET;
            snprintf(g_names[i], sizeof g_names[i], "PCIE_%u_AXI_BASE_%u", port, k == 0 ? 0u : 2u);
            kora_sim::phys_region_add(
                {g_names[i], k == 0 ? WINDOW0_BYTES : WINDOW2_BYTES, -1, 0, on_window_map, &g_windows[i], 0});
        }
    }
    kora_sim::phys_region_add({"WLAN_SRAM", SRAM_SIZE, g_sram_fd, 0, nullptr, nullptr, SRAM_PHYS});
    g_ok = true;
}

}  // namespace

bool install()
{
    std::call_once(g_once, do_install);
    return g_ok;
}

void reset_registers()
{
    if (g_regs == nullptr)
        return;
    /* A hole punched in the file reads as zeros and gives its pages back;
     * a file that cannot take one is cleared word by word. */
    if (fallocate(g_reg_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, REG_SPACE) != 0)
        for (uint32_t i = 0; i < REG_SPACE / 4; i++)
            __atomic_store_n(&g_regs[i], 0u, __ATOMIC_SEQ_CST);
    reg_write(HWREVNUM, HWREVNUM_RESET);
    reg_write(SOC_HW_VERSION, SOC_HW_VERSION_RESET);
}

uint32_t reg_read(uint32_t offset) { return __atomic_load_n(word(offset), __ATOMIC_SEQ_CST); }

void reg_write(uint32_t offset, uint32_t value) { __atomic_store_n(word(offset), value, __ATOMIC_SEQ_CST); }

uint32_t reg_write_masked(uint32_t offset, uint32_t mask, uint32_t value)
{
    uint32_t *w = word(offset);
    uint32_t old = __atomic_load_n(w, __ATOMIC_RELAXED), merged;
    do {
        merged = (old & ~mask) | (value & mask);
    } while (!__atomic_compare_exchange_n(w, &old, merged, true, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED));
    return merged;
}

int reg_fd() { return g_reg_fd; }

int sram_fd() { return g_sram_fd; }

uint8_t *sram(uint64_t pa, uint32_t len)
{
    if (g_sram == nullptr || pa < SRAM_PHYS || pa + len > SRAM_PHYS + SRAM_SIZE)
        return nullptr;
    return g_sram + (pa - SRAM_PHYS);
}

}  // namespace hw_chip
