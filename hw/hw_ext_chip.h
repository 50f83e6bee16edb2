/*
 * The attached chip: one per image process that runs the integrated
 * family's program behind PCIe.
 *
 * Its register space lies at a run-time virtual address V, the bus address
 * P of the same space is what the MHI driver reports beside it.  V's range
 * and the PCIe window are reserved inaccessible, so a stray direct access
 * faults; every register access goes through hwio, which hands it here:
 *  - an access at V + x with x inside the integrated window reaches the
 *    integrated model's block at WLSX_BASE_ADDR + x (the same blocks, at V
 *    plus their offsets);
 *  - an access at V + x beyond the integrated window (the attached-only
 *    areas: trace configuration, register-range table, eFuse) is storage of
 *    this chip;
 *  - an access inside the PCIe window reaches the window's registers: the
 *    MSI word and BHI status, the host-interrupt registers (a trigger write
 *    of 1 << (i + 1) at 0x828 + 12 i delivers interrupt i to the host
 *    peer), the boot marker, fuse and pin words, and the board-data version
 *    field with its programming state machine and lock bits.
 * Every access is logged in order.  In strict mode an access anywhere else
 * but the host's own blocks that stay fixed counts as a violation and is
 * printed once per address ("hw_ext: strict: ...").
 *
 * Thread-safe: one mutex guards the storage, the log and the counters.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hw_ext {

/* The line the host peer receives (CH_INTR) for host interrupt i. */
constexpr uint32_t HOST_INT_LINE_BASE = 0x300u;

/* One line of the integrated model that this chip signals as an MSI: a
 * ring endpoint's (its SRNG group at offset target of the space writes its
 * programmed MSI, ring_msi) or an interrupt engine source's (target the
 * source, engine_raise). */
struct line_msi {
    uint32_t line;
    bool ring;
    uint32_t target;
};

struct slot_cfg {
    uint32_t v = 0;        /* the register space's virtual address */
    uint64_t p = 0;        /* its bus address */
    uint32_t window = 0;   /* the PCIe window's address */
    uint32_t map_size = 0; /* what the driver reports as mapped (0: the whole space) */
    bool strict = false;
    bool reserve = true; /* reserve V and the window inaccessible */
    /* S1 status bits the partner chip sets once, when the firmware first
     * enables them (a scenario's link events; 0: none). */
    uint32_t partner_wsi_s1 = 0;
    /* Where the first MAC initialisation's writes go (empty: nowhere): from
     * MAC 0's first handshake write to its control-word closing write, the
     * writes of the thread that runs it, one a line, "0xOFS = 0xVALUE" or,
     * for a write of some bits, "0xOFS & 0xMASK = 0xVALUE" (offsets from V). */
    std::string mac_init_log;
    /* Where the writes of the watched offsets go (empty: nowhere), one a
     * line as in mac_init_log, appended as they happen. */
    std::string watch_log;
    std::vector<uint32_t> watch;
    /* The integrated model's lines this chip signals as MSIs instead (see
     * line_msi above); empty: every line stays a controller line. */
    std::vector<line_msi> msi_lines;
    /* Where each of those signals goes (empty: nowhere), one a line as it
     * happens: "line L: msi 0xADDR 0xDATA" for an MSI written, "line L: no
     * msi" for a ring endpoint whose MSI is not enabled; and, once per line,
     * "line L: controller" for a line that reached the kernel. */
    std::string msi_log;
};

/* Installs the chip; false and *why when V or the window cannot be
 * reserved or overlaps a fixed window. */
bool install(const slot_cfg &cfg, std::string *why);
/* Forgets the chip, its storage, the log and the counters (tests). */
void uninstall(void);
bool installed(void);
slot_cfg config(void);

struct access {
    uint32_t addr;
    uint32_t value;
    bool write;
};
std::vector<access> log(void);
void log_clear(void);
/* Accesses outside the allowed ranges since install. */
uint32_t violations(void);

/* The window's storage, as a test sets or reads it (offsets from the
 * window). */
void window_poke(uint32_t ofs, uint32_t value);
uint32_t window_peek(uint32_t ofs);
/* The attached-only areas of the space (offsets from V). */
void space_poke(uint32_t ofs, uint32_t value);
uint32_t space_peek(uint32_t ofs);

/* The version field's programming: never done, or done with the error
 * bit. */
enum class prog_fault { none, never_done, error };
void set_prog_fault(prog_fault f);
/* The UMAC reset block (EXT_UMAC_RST_* of chips/ext/umac.h), which this
 * chip answers itself: a non-zero request word shows in the done word at
 * once, and the run bit rising after a request sets the control word's
 * done bit (write one to clear); the mode word reads 127 (ready).  Each
 * answer can be withheld: the done word never answers, the done bit never
 * sets, the mode never gets ready.  The receive command block
 * (EXT_RX_CMD_* of chips/ext/recv.h) is served here once switched on
 * (serve_rx_cmd): the start word's 9 completes the command with a
 * response (the command word and its complement), unless it is set never
 * to complete.  It is off by default: its words are the integrated chip's
 * AST table registers, which the integrated receive code of the image
 * still uses at their integrated offsets. */
enum class umac_fault { none, never_acks, never_done, mode_never_ready, rx_cmd_never_done };
void set_umac_fault(umac_fault f);
void serve_rx_cmd(bool on);
uint32_t umac_peek(uint32_t ofs);
/* Host interrupts delivered (indices in order). */
std::vector<uint32_t> host_interrupts(void);

/* A ring endpoint of the chip interrupts: the endpoint whose SRNG register
 * group lies at offset group_ofs of the space writes its programmed MSI
 * data (group + 0x50) to its programmed MSI address (group + 0x48, bits
 * 32-39 from bits 0-7 of group + 0x4C), and only while its MSI enable
 * (bit 8 of group + 0x4C) is set.  True when it wrote an MSI. */
bool ring_msi(uint32_t group_ofs);
struct msi {
    uint64_t addr;
    uint32_t data;
    bool operator==(const msi &o) const { return addr == o.addr && data == o.data; }
};
/* The MSIs the chip wrote since install, in order. */
std::vector<msi> msis(void);

/* Where the MSIs go.  The root domain's MHI driver routes the chip's MSIs
 * when it reports the MSI setting: an MSI written to the host's doorbell
 * (EXT_MSI_DOORBELL_* of chips/ext/regs.h) is host interrupt <data>, which
 * the sink delivers (false when nothing is bound to it); an MSI elsewhere,
 * or before a sink is set, is only recorded.  base is the host interrupt
 * of the engine's interrupt 0. */
typedef bool (*msi_sink_fn)(uint32_t vector);
void msi_route(uint32_t base, msi_sink_fn sink);
/* The interrupt engine's source n (0 to EXT_IE_SOURCES - 1; others are
 * ignored) raises its MSI: data base + n to the doorbell.  True when the
 * sink delivered it. */
bool engine_raise(uint32_t n);
/* MSIs the sink delivered (true) since install. */
uint32_t msis_delivered(void);

/* The WSI link's interrupt block at the attached offsets (EXT_WSI_* of
 * chips/ext/regs.h), which this chip serves itself: the partner chip sets
 * status bits (S1 or P); the firmware clears them by writing ones.  A
 * status gaining an enabled bit raises the WSI source of the engine
 * (EXT_IE_WSI). */
void wsi_raise(uint32_t s1_bits, uint32_t p_bits);
uint32_t wsi_peek(uint32_t ofs);

/* The PHY area at EXT_PHY_HW_OFS (0x300000 bytes) is this chip's storage,
 * every access in the log, with the words a PHY reads back answering:
 *  - the reference-clock status at PHY + 0x2D4820 (bit 3 valid, bits 0-2
 *    the mode: 7 for 153.6 MHz, 3 for 96 MHz), by default valid at 153.6;
 *  - the front-end command bus: a command word written to PHY + 0x2D4380
 *    selects what the read-back port PHY + 0x2D4388 answers: command
 *    0x8C000020 the first identifier in bits 0-3, 0x8C000021 the second
 *    in bits 4-7 (by default 8 and 2, the supported module), others 0;
 *  - the chip-version word at PHY + 0x1800000 (beyond the area, this
 *    chip's own storage).
 * Install sets the defaults; a test sets other values after it. */
constexpr uint32_t PHY_REFCLK_STATUS = 0x2D4820u;
constexpr uint32_t PHY_FEM_CMD = 0x2D4380u;
constexpr uint32_t PHY_FEM_READ = 0x2D4388u;
constexpr uint32_t PHY_CHIP_VERSION = 0x1800000u;
constexpr uint32_t PHY_CHIP_VERSION_DEFAULT = 0x20100200u;
void phy_refclk_set(uint32_t status);
void phy_fem_ids_set(uint8_t id1, uint8_t id2);
void phy_chip_version_set(uint32_t v);
/* A PHY-area word (offset from the PHY area) as stored. */
uint32_t phy_peek(uint32_t ofs);
void phy_poke(uint32_t ofs, uint32_t value);

/* The image the MHI driver transferred: its length and FNV-1a hash. */
void record_image(uint32_t bytes, uint32_t hash);
bool image_recorded(uint32_t *bytes, uint32_t *hash);

namespace detail {
/* hwio's hooks: true when the access was served here; else *model gets
 * the address the integrated model serves. */
bool io_read(uint32_t addr, uint32_t *value, uint32_t *model);
bool io_write(uint32_t addr, uint32_t value, uint32_t *model);
bool io_write_masked(uint32_t addr, uint32_t mask, uint32_t value, uint32_t *model);
}  // namespace detail

}  // namespace hw_ext

/* hwio.cpp: routes every access through the attached chip while on. */
void hwio_ext_attach(bool on);
