/*
 * Copy-engine model: the twelve copy engines of the radio as the firmware's
 * copy-engine driver programs them, and the host's half of each pipe.
 *
 * Firmware side: the register window at CE_REG_BASE (inside the WLSX window,
 * "WLSX_BASE_ADDR" + 0xC00000), per engine n a SRC block at n x 0x2000 and a
 * DEST/STATUS block at n x 0x2000 + 0x1000, the common block at 0x18000.
 * Rings, entry formats and index arithmetic are the firmware's: HP/TP
 * registers count 32-bit words, the shadow words get the hardware's own
 * position.  Interrupt line 225 + n is asserted when an entry of engine n
 * completes on a ring whose enable bit is set in common 0x058 (SRC bit n
 * for sends; DEST bit n + 12 for receives) or 0x05C (STATUS bit n, for
 * receives), while bit n + 15 of the routing
 * register 0xE5BA009C is set.
 *
 * Host side: per engine a small register set at CE_HOST_BASE + n x 0x40
 * that only the host writes (doorbells arrive over the host link's
 * CH_DOORBELL channel: u32 address, u32 value), describing the host's three
 * rings in host memory in the same entry formats.  The model moves host SRC
 * buffers into firmware DEST buffers (writing the firmware's STATUS entry
 * with the host's length, meta and flags) and firmware SRC buffers into host
 * DEST buffers (writing the host's STATUS entry), by DMA through bus
 * addresses, and tells the host of completions with a CH_INTR frame
 * (u32 line 225 + n) and its positions in a 16-byte shadow in host memory.
 * Engines 6 and 8 have no host half: they copy each firmware SRC buffer
 * into the firmware DEST buffer at the same position (either end in a
 * region row or in host memory) and complete it on their STATUS ring.
 *
 * Callers: image threads through hwio (hooks), the host link's thread
 * (doorbells), tests.  One lock guards the model; interrupts are raised
 * after it is released.  What must never fail: nothing the host writes (ring
 * bases, sizes, indexes, entries) makes the model touch memory outside a
 * ring or a buffer that was posted to it.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "chips/int/ce.h"
#include "chips/int/regs.h"

namespace hw_ce {

constexpr uint32_t CE_COUNT = CE_ENGINES;
constexpr uint32_t CE_REG_BASE = CE_BASE;
constexpr uint32_t CE_REG_SIZE = CE_WINDOW_SIZE;
constexpr uint32_t CE_DST_BLOCK = CE_DST_BLOCK_OFF;
constexpr uint32_t CE_COMMON = CE_COMMON_OFF;
constexpr uint32_t CE_IRQ_BASE = 225;
constexpr uint32_t CE_ROUTE_REG = INTR_ROUTE_CE_ROUTE_REG;
constexpr uint32_t CE_ROUTE_BIT0 = 15;

constexpr uint32_t src_block(uint32_t n) { return CE_REG_BASE + n * CE_ENGINE_STRIDE; }
constexpr uint32_t dst_block(uint32_t n) { return src_block(n) + CE_DST_BLOCK; }
constexpr uint32_t common_reg(uint32_t off) { return CE_REG_BASE + CE_COMMON + off; }

/* Ring register offsets (SRC and DEST share the first group). */
enum : uint32_t {
    R_BASE = CE_RING_BASE_OFF,
    R_SIZE = CE_RING_SIZE_OFF,
    R_ENTRY_SZ = CE_RING_ESIZE_OFF,
    R_CTRL = CE_RING_CTRL_OFF,
    R_SHADOW = CE_RING_SHADOW_OFF,
    R_SHADOW_HI = CE_RING_SHADOW_HI_OFF,
    R_HP = CE_RING_HP_OFF,
    R_TP = CE_RING_TP_OFF,
    R_SRC_HALT = CE_SRC_HALT_OFF,
    R_SRC_MISC = CE_SRC_MISC_OFF,
    R_DST_MAXLEN = CE_DST_MAXLEN_OFF,
    R_DST_MISC = CE_DST_MISC_OFF,
    R_DST_HALT = CE_DST_HALT_OFF,
    R_STS_BASE = CE_STS_BASE_OFF,
    R_STS_SIZE = CE_STS_SIZE_OFF,
    R_STS_ENTRY_SZ = CE_STS_ESIZE_OFF,
    R_STS_CTRL = CE_STS_CTRL_OFF,
    R_STS_SHADOW = CE_STS_SHADOW_OFF,
    R_STS_HP = CE_STS_HP_OFF,
    R_STS_TP = CE_STS_TP_OFF,
};
constexpr uint32_t CTRL_ENABLE = CE_RING_CTRL_ENABLE, CTRL_IDLE = CE_RING_CTRL_IDLE;
/* Common block offsets the model serves. */
enum : uint32_t {
    C_WDOG = CE_CMN_WDOG_OFF,
    C_GXIVAL = CE_CMN_GXIVAL_OFF,
    C_GXIERR = CE_CMN_GXIERR_OFF,
    C_INT_EN = CE_CMN_INT_EN_OFF,
    C_STS_INT_EN = CE_CMN_INT_EN_STS_OFF,
    C_IFACE0 = CE_CMN_IDLE0_OFF,
};

/* ---- the host's register set (written over CH_DOORBELL) ------------------ */
constexpr uint32_t CE_HOST_STRIDE = 0x40u;
constexpr uint32_t host_reg(uint32_t n, uint32_t off) { return CE_HOST_BASE + n * CE_HOST_STRIDE + off; }
enum : uint32_t {
    H_SRC_BASE = 0x00,    /* bus address of the host SRC entries (16 bytes each) */
    H_SRC_ENTRIES = 0x04, /* power of two, 2..16384; 0: no ring */
    H_SRC_HP = 0x08,      /* host's write index x 4 (words): the send doorbell */
    H_DST_BASE = 0x0C,    /* host DEST entries (8 bytes each) */
    H_DST_ENTRIES = 0x10, /* also the host STATUS ring's count */
    H_DST_HP = 0x14,      /* host's write index x 2: the receive doorbell */
    H_STS_BASE = 0x18,    /* host STATUS entries (16 bytes each) */
    H_STS_TP = 0x1C,      /* host's STATUS read index x 4 */
    H_SHADOW = 0x20,      /* bus address of the 16-byte shadow (below) */
    H_MAX_LEN = 0x24,     /* largest transfer the host's DEST buffers take */
    H_CTRL = 0x28,        /* bit 0 rings valid: 1 applies the set, 0 stops and clears */
};
/* The host shadow, words written by the model: 0 host SRC TP, 1 host DEST
 * TP, 2 host STATUS HP (all in words), 3 count of refused host entries. */
constexpr uint32_t HOST_SHADOW_SIZE = 16;

/* ---- entry formats ---------------------------------------------------------- */
constexpr uint32_t SRC_ENTRY_SIZE = 16, DST_ENTRY_SIZE = 8, STS_ENTRY_SIZE = 16;
constexpr uint32_t F_BIT9 = 1u << 9, F_BIT10 = 1u << 10, F_GATHER = 1u << 11;
constexpr uint32_t STS_F_VALUE = 1u << 8;
/* Engines without a host half that copy from their own SRC ring into
 * their own DEST ring (the firmware's DMA copy pipes 6 and 8). */
constexpr uint32_t LOCAL_COPY_ENGINES = 1u << 6 | 1u << 8;

struct src_entry {
    uint64_t addr;   /* 40 bits */
    uint32_t flags;  /* bits 9, 10, 11 (gather) */
    uint16_t len;
    uint16_t meta;
    uint8_t field;
};
struct dst_entry {
    uint64_t addr;
    uint8_t field;
};
struct status_entry {
    uint32_t flags;  /* bits 8-11 */
    uint16_t len;
    uint64_t value;  /* 48 bits, valid with flag bit 8 */
    uint16_t meta;
};
void pack_src(uint8_t out[SRC_ENTRY_SIZE], const src_entry &e);
src_entry unpack_src(const uint8_t in[SRC_ENTRY_SIZE]);
void pack_dst(uint8_t out[DST_ENTRY_SIZE], const dst_entry &e);
dst_entry unpack_dst(const uint8_t in[DST_ENTRY_SIZE]);
void pack_status(uint8_t out[STS_ENTRY_SIZE], const status_entry &e);
status_entry unpack_status(const uint8_t in[STS_ENTRY_SIZE]);

/* ---- the PCIe-attached chip's engines --------------------------------------- */
/* The same engines at the radio chip's copy-engine window (chip offset
 * CHIP_CE_OFFSET, same layout), as the PCIe-radio image reaches them
 * through its PCIe window: a completion raises the interrupt engine's
 * direct-group bit that the engine's MSI data names (SRC block 0x0C8, low
 * six bits; bit 14 + n when none is set) instead of line 225 + n, the
 * routing register is not consulted, and nothing is de-asserted (an MSI
 * is an edge).  One process runs one image: install_chip switches the
 * model to this form. */
constexpr uint32_t CHIP_CE_OFFSET = 0x03B80000u;
constexpr uint32_t R_MSI_DATA = 0x0C8u;
void install_chip();
/* The chip window's accesses (hw_chip.cpp): true when chip offset off is
 * an engine register, which they then serve. */
bool chip_read(uint32_t off, uint32_t *value);
bool chip_write(uint32_t off, uint32_t value);

/* ---- life of the model ----------------------------------------------------- */
/* Adds the firmware window's and the host set's blocks (idempotent). */
void install();
/* Removes both blocks (tests). */
void uninstall();
/* Forgets every engine's state, counters and injected errors (tests). */
void reset();
/* Serves CH_DOORBELL frames of the image's host link. */
void link_attach();
void link_detach();
/* One doorbell frame as the link delivers it: only host-set addresses are
 * taken; anything else is counted and dropped.  True when taken. */
bool doorbell(const uint8_t *payload, size_t n);

/* Data buffers must lie in a memory-region row or host memory (default).
 * Off: any identity mapping of the image (kora regions, heap) also counts. */
void set_strict_dma(bool strict);

/* ---- injected hardware errors (tests) ------------------------------------- */
void inject_gxi(uint32_t gxival, uint32_t gxierr);
/* ring: 0 SRC (5 bits), 1 DEST/STATUS (6 bits). */
void inject_misc(uint32_t ce, uint32_t ring, uint32_t miscval);
/* Common 0x008 (watchdog state, default 0x211) and 0x078-0x084 (default 0x81). */
void set_wdog(uint32_t bits);
void set_iface_idle(uint32_t bits);
/* Asserts the engine's line with no completion: the error interrupt. */
void raise_error_irq(uint32_t ce);

struct counters {
    uint32_t down;          /* host SRC -> firmware DEST transfers */
    uint32_t up;            /* firmware SRC -> host DEST transfers */
    uint64_t bytes_down, bytes_up;
    uint32_t truncated;     /* transfers cut to the receiving buffer's maximum */
    uint32_t host_refused;  /* host entries or ring settings refused */
    uint32_t fw_refused;    /* firmware entries or rings the model could not use */
    uint32_t fw_irqs, host_irqs;
    uint32_t local; /* firmware SRC -> firmware DEST copies (engines 6 and 8) */
    uint64_t bytes_local;
};
counters get_counters(uint32_t ce);
uint32_t dropped_doorbells();

}  // namespace hw_ce
