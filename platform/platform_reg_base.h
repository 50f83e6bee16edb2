/*
 * target_reg_base: where the image reaches its radio's register space.
 *
 * The integrated family's code addresses every register as the integrated
 * chip lays it out (chips/int/); these words say where that layout lies for
 * the running image.  The integrated image keeps the fixed window, so the
 * words hold the integrated chip's bases from the start.  The attached-radio
 * image, which runs the same program on a chip behind PCIe, writes them
 * once from the MHI device's resources as the first step of its platform
 * thread (wlsx_base and wlsx_base_coex the window's virtual address,
 * wlsx_base_pa its bus address, the others derived from wlsx_base) and then
 * calls platform_target_reg_base_apply, before any register access.
 *
 * Written on the platform thread at start only; read-only afterwards.
 */
#pragma once

#include <cstdint>

struct target_reg_base_t {
    uint32_t wlsx_base;      /* the WLSX window: every block of chips/int/ */
    uint32_t wlsx_base_coex; /* the coexistence blocks' window */
    uint64_t wlsx_base_pa;   /* the window's bus address */
    uint32_t wlsx_base_hi;   /* wlsx_base + 0x1E00000 */
    uint32_t tram_base;      /* wlsx_base + 0x117E00 */
    uint32_t phy_hw_base;    /* wlsx_base + 0x300000: the PHY's registers */
};

extern target_reg_base_t target_reg_base;

/* Hands wlsx_base to the register accessors: every access to the WLSX
 * window reaches the window at that base from now on. */
void platform_target_reg_base_apply(void);
/* True once the base was handed to the accessors. */
bool target_reg_base_is_set(void);
/* True once the attached radio's set-up wrote the bases: the integrated
 * chip's blocks outside the WLSX window (its eFuse, its front-end pins)
 * are not reachable at their absolute addresses then. */
bool target_reg_base_is_attached(void);
/* Back to the integrated bases, not yet handed over (tests). */
void platform_target_reg_base_forget(void);

/* ---- the attached radio's set-up from the MHI device ---- */

#include "kora/kora.h"
#include "platform/mhi/mhi_kvi_client.h"

/* The platform's MHI client id and what it waits on. */
constexpr uint32_t PLAT_MHI_CLIENT_EXT = 0x110Cu;
constexpr uint32_t PLAT_REG_BASE_SIG_DEVICE = 1u << 1;
constexpr uint8_t PLAT_MHI_NOTE_DEVICE = 3, PLAT_MHI_EVENT_AVAILABLE = 0;

/* The resources record of the device (48 bytes), the common MHI client's. */
using plat_mhi_dev_resources = mhi_dev_resources;

/* The client's state (the user data of its slots in the common MHI
 * client): its signal, the device's identity and handle. */
struct plat_reg_base_client_t {
    kora_signal_t sig;
    uint32_t dev_id[2];
    uint32_t handle;
    uint8_t device_seen;
    uint8_t device_rc;
    uint32_t extra_events;
};
extern plat_reg_base_client_t plat_reg_base_client;
extern plat_reg_base_client_t plat_bringup_client;
/* Registers c as MHI client 0x110C through the common MHI client (the base
 * set-up and the bring-up each once) and waits for the device-available
 * event, which registers the device (c->handle).  0, or the failed call's
 * status. */
int plat_mhi_device_wait(plat_reg_base_client_t *c);
/* The three address records the set-up fills outside domain 2. */
extern uint32_t plat_addr_records[3][8];

/* The platform thread's first step in an attached-radio image: registers
 * as MHI client 0x110C, waits (bit 1 only) for the device-available event,
 * queries the device's resources and writes all six words, then hands the
 * base to the accessors.  A failed registration or query, a base or bus
 * address of 0, or a mapping smaller than the register space stops the
 * image through the error-fatal path. */
void platform_target_reg_base_init(void);
/* The image's step once the base is set (null: none); the attached
 * image's PHY layer takes the base there. */
extern void (*platform_reg_base_ready_hook)(void);

/* True when [addr, addr + len) lies in an attached radio's register space
 * at its run-time base: registers, reached only through hwio, never memory
 * (always false in the integrated image). */
bool plat_in_attached_space(uint32_t addr, uint32_t len);

/* A register address that arrives as data (board data's sticky writes):
 * a mapped address [V, V + size) as it is, a bus address [P, P + size)
 * moved to V, an offset [0, size) added to V.  Anything else: -1 with a
 * log, and the caller makes no access. */
int plat_reg_addr_from_data(uint32_t x, uint32_t *out);

/* The host's register-space read or write through the firmware service:
 * at most PLAT_REG_SPACE_MAX_LEN bytes, word-aligned address and length,
 * named by offset or by the integrated fixed address; -1 (no access)
 * otherwise. */
constexpr uint32_t PLAT_REG_SPACE_MAX_LEN = 0x1800u;
int plat_reg_space_addr(uint32_t addr, uint32_t len, uint32_t *out);
