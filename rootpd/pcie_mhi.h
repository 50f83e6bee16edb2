/*
 * Stand-ins of the root domain's PCIe host driver "pcie_host" and MHI host
 * driver "mhi", and what tests see of them.
 *
 * The image's PCIe and MHI clients open them through KVI and invoke
 * numbered methods; the MHI driver calls back into the image through the
 * trampoline of a callback slot the image registered.  A slot, as the
 * driver reads it from the image's memory, starts with {trampoline address,
 * index word}; the trampoline takes the index word.  Every call of either
 * driver is recorded in one list, in order.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rootpd/rootpd.h"

extern const rootpd_driver rootpd_pcie_host;
extern const rootpd_driver rootpd_mhi;

struct rootpd_pcie_call {
    std::string dev; /* "pcie_host" or "mhi" */
    uint32_t method; /* 0 for an open */
    std::vector<uint32_t> args;
    bool callback_thread; /* made on the driver's callback thread */
};
std::vector<rootpd_pcie_call> rootpd_pcie_calls(void);
/* Forgets the record, the registrations and every setting; waits until the
 * callback thread has delivered what it was given. */
void rootpd_pcie_reset(void);

/* "pcie_host": method 259 answers this PCIe index (default 0, or the
 * environment's ROOTPD_PCIE_INDEX), method 256 this enumeration status
 * (default 0). */
void rootpd_pcie_host_set_index(uint8_t index);
void rootpd_pcie_host_set_enum_status(uint8_t status);
/* Methods 260 and 261 (input byte, out byte): the result, and the byte a
 * success writes (default 0 and 1).  263 writes the version word into the
 * caller's word, 264 stores it. */
void rootpd_pcie_host_set_query(uint32_t method, int result, uint8_t byte);
uint32_t rootpd_pcie_host_bdf_ver(void);

/* "mhi": the result of a method from now on (default 0). */
void rootpd_mhi_set_result(uint32_t method, int result);
/* While held, registering client 0x110B queues no device-ready
 * notification (a test sends it with rootpd_mhi_notify_client, after
 * whatever it wants to come first).  reset releases it. */
void rootpd_mhi_hold_device_ready(bool hold);
/* The device identity that device-ready notifications carry. */
void rootpd_mhi_set_identity(uint32_t w0, uint32_t w1);
/* The MSI setting method 361 reports: {MSI word, base vector} (by default
 * {ROOTPD_MHI_MSI_WORD, ROOTPD_MHI_MSI_BASE}).  Reporting it routes the
 * chip's MSIs: device vector v to host interrupt base + v. */
void rootpd_mhi_set_msi(uint32_t word, uint32_t base_vector);
constexpr uint32_t ROOTPD_MHI_MSI_WORD = 0x0B8E0040u;
constexpr uint32_t ROOTPD_MHI_MSI_BASE = 320;
/* For the attached chip (hw_ext_chip.h) method 358 fills 48 bytes: {bus
 * address (64-bit), virtual address (64-bit), bytes mapped, 0, 0, 0, the
 * BAR address (64-bit), BAR size, 0}; 357 keeps the transfer's length and
 * hash in the chip. */
/* The chip's bus window that method 358 reports (BAR address and size). */
constexpr uint64_t ROOTPD_MHI_BAR = 0x1000000000ull;
constexpr uint32_t ROOTPD_MHI_BAR_SIZE = 0x04000000u;

/* A notification as the driver writes it into a slot's buffer. */
struct rootpd_mhi_note {
    uint8_t type;
    uint8_t status;
    uint32_t channel;
    uint8_t event;
    uint32_t value;
    uint8_t value2;
};
/* Queues a notification for the slot of the n-th successful client
 * registration (from 0), or of the open device with this handle; false
 * when there is none.  The callback thread writes it and calls the
 * slot's trampoline. */
bool rootpd_mhi_notify_client(uint32_t n, const rootpd_mhi_note &note);
bool rootpd_mhi_notify_device(uint32_t handle, const rootpd_mhi_note &note);
/* Queues an MSI on a bound vector: the callback thread calls the MSI
 * slot's trampoline with its index.  False when the vector is not bound. */
bool rootpd_mhi_raise_msi(uint32_t vector);
/* Waits until the callback thread has delivered everything queued. */
void rootpd_mhi_flush(void);
/* The device handles the driver handed out and still holds open. */
std::vector<uint32_t> rootpd_mhi_open_devices(void);

/* Method 357 (device handle, 64-bit physical address as two words, bytes)
 * loads an image into the radio chip over the device's boot interface: it
 * reads the bytes of simulated physical memory (kora_sim::phys_read), takes
 * only a 32-bit little-endian ELF executable of this machine, optionally
 * followed by zeroes, and hands the executable (without the zeroes) to the
 * chip (hw_chip::bhi_load); 0 once the chip runs it.  An unknown handle,
 * memory it cannot read, any other bytes or a chip that cannot start the
 * program: a negative status.  The bytes of the last transfer it read: */
std::vector<uint8_t> rootpd_mhi_image(void);
/* After a transfer the driver starts the chip's MHI device (READY, M0,
 * then the execution-environment change), prints the core's log records
 * up to then ("mhi: aonfw log <time> us 0x<format> 0x<argument>...") and the
 * state reached as
 * "mhi: device in M0 (MHISTATUS 0x...)" or "mhi: device not in M0: ...":
 * the MHI state it reached (MHISTATUS bits 8-15), ~0 before. */
uint32_t rootpd_mhi_state(void);
/* The length of the ELF executable at the start of b (its headers, segments
 * and sections): true and *elf_bytes when b holds a 32-bit little-endian
 * executable of this machine whose every part lies inside b, and nothing
 * but zeroes after it; else false and *why. */
bool rootpd_mhi_image_check(const uint8_t *b, size_t n, size_t *elf_bytes, std::string *why);
