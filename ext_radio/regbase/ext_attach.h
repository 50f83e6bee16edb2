/*
 * The attached radio's PCIe and MHI attachment: the init-group-0 bring-up
 * with its image transfer, the host interrupt over PCIe, the chip's
 * calibration fuses, pins and board-data version field.  All of it reaches
 * the chip through pcie_win_base, this domain's one-to-one PCIe window (the
 * slot's window; 0 before the bring-up), never through the register base.
 * The windows and the "pcie_host" and "mhi" client are the common
 * attachment's (platform/pcie/, platform/mhi/); what differs from the
 * PCIe-radio image lives here.
 */
#pragma once

#include <cstdint>

#include "platform/mhi/mhi_kvi_client.h"
#include "platform/pcie/pcie_osal.h"

/* The bring-up enable word (1: bring the chip up). */
extern uint32_t ext_bringup_enabled;
/* What the bring-up kept: the enumeration status, the MSI configuration,
 * the word at offset 8 of the register space, the device handle. */
struct ext_bringup_state {
    uint8_t enum_status;
    uint8_t device_ready;
    uint32_t msi_word;
    uint32_t msi_base;
    uint32_t handle;
    uint32_t space_word8;
    uint64_t image_pa;
    uint32_t image_bytes;
};
extern ext_bringup_state ext_bringup;

/* The image the attached chip boots, carried in this image's data between
 * these bounds (images/wlanfw_ext/ext_chip_image.cpp). */
extern const uint8_t *ext_chip_image_start;
extern const uint8_t *ext_chip_image_end;

/* The temporary heap of a domain: 0x30000 bytes from 0x4C0D0000 + id x
 * 0x30000. */
constexpr uint32_t EXT_PD_HEAP_VA = 0x4C0D0000u;
constexpr uint32_t EXT_PD_HEAP_BYTES = 0x30000u;
constexpr uint32_t EXT_MHI_CLIENT = 0x110Cu;

/* Init group 0: MHI bring-up and image transfer; returns 0. */
int mhi_bringup_and_image_transfer(void);
/* The init-group rows of this build's group 0 and 1. */
void ext_bringup_init(void);

/* Raises host interrupt i over PCIe: three writes, in order. */
void pcie_send_ipc_spare_int(uint32_t i);

/* Temperature-sensor calibration from the chip's fuses; set id 0 only. */
uint32_t tsens_fuse_get_cal_mode(uint32_t set_id);
uint32_t tsens_fuse_get_sensor_offset(uint32_t set_id, uint32_t sensor);
/* The two base values (bits 4-13 and 14-23 of the first fuse word). */
uint32_t tsens_fuse_get_base(uint32_t set_id, uint32_t which);

/* The board-data version field. */
int plat_bdf_ver_readable(void);
int plat_bdf_ver_writable(void);
int plat_bdf_ver_read(uint32_t *out);
int plat_bdf_ver_write(uint16_t value);
void plat_bdf_ver_write_begin(void);
void plat_bdf_ver_write_arm(void);
/* The platform's get and set: domain 2 asks "pcie_host" (263, 264). */
int plat_bdf_ver_get(uint32_t *out);
int plat_bdf_ver_set(uint32_t value);
constexpr uint32_t PLAT_BDF_VER_POLLS = 1000;

/* The chip's pin controller through the window; -1 for a null out or a
 * pin past the controller. */
int tlmm_pin_get_config(void *dev, uint32_t pin, uint32_t *out);
int tlmm_pin_get_output(void *dev, uint32_t pin, uint32_t *out);

/* The interrupt engine's record of one interrupt (24 bytes). */
struct ie_intr_rec {
    uint64_t start;
    uint32_t end;
    uint32_t count;
    void (*handler)(uint32_t n);
    uint8_t trigger; /* 1: acknowledge before the handler */
    uint8_t no_late_ack;
    uint8_t pad[2];
};
static_assert(sizeof(ie_intr_rec) == 24, "interrupt record");
constexpr uint32_t IE_INTR_COUNT = 32;
extern ie_intr_rec ie_intr_tbl[IE_INTR_COUNT];
/* The acknowledge hook (the engine's register write); counts in tests. */
extern void (*ie_intr_ack)(uint32_t n);
void IE_ServiceInterrupt(uint32_t n);
/* Gives engine interrupt n its handler and trigger and binds its MSI (the
 * host interrupt data_base + n) over MHI to the engine: the driver's
 * delivery runs IE_ServiceInterrupt(n).  -1 without an access for an
 * interrupt past the table, a null handler or an interrupt that has one
 * (its binding stays); 0 once bound.  Runs after the bring-up's MSI
 * configuration, on the thread that attaches the soc. */
int ie_intr_register(uint32_t n, void (*handler)(uint32_t n), uint8_t trigger);
/* The MHI driver's delivery of a bound MSI: the engine interrupt of the
 * vector (vector - data_base; one past the table is dropped). */
void ie_msi_isr(uint32_t vector, void *arg);

/* The engine's MSI configuration: every MSI of the chip writes to one
 * doorbell bus address (addr_lo, addr_hi), interrupt n with data
 * data_base + n.  Indices 19 to 28 whose bit (index - 19) of
 * IE_MSI_REMAP_MASK is set are known to the engine under remap[index - 19]
 * instead.  The bring-up sets the data base from the MHI driver's base
 * vector. */
struct ie_msi_cfg_t {
    uint32_t addr_lo;
    uint32_t addr_hi;
    uint32_t data_base;
    uint8_t remap[10];
};
constexpr uint32_t IE_MSI_REMAP_FIRST = 19, IE_MSI_REMAP_LAST = 28;
constexpr uint32_t IE_MSI_REMAP_MASK = 0x363u;
extern ie_msi_cfg_t ie_msi_cfg;
/* The engine's index of interrupt index (the remap above). */
uint32_t IE_MsiRemap(uint32_t index);
/* Configuration item of engine interrupt n: 2 the MSI address's low word,
 * 3 its high word, 4 the MSI data.  1 when answered; 0 (and *out
 * untouched) for an interrupt past the table or without a handler, or any
 * other item. */
int IE_GetMsiConfig(uint32_t n, uint32_t item, uint32_t *out);
/* The MSI address and data of interrupt index, after the remap; an index
 * the engine has no handler for stops the image through the assertion
 * path. */
void plat_irq_msi_get(uint32_t index, uint64_t *addr, uint32_t *data);

/* Init group 1: loads the temperature-sensor driver (device "TSENS_BSP")
 * when the root domain offers it, and keeps its handle. */
void tsens_loader_init(void);
extern void *tsens_loader_handle;
