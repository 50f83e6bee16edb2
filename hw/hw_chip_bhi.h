/*
 * The radio chip's boot interface (BHI) as the host reaches it through its
 * PCIe window, and the MSIs the chip raises to the host.
 *
 * The host arms the boot interface by writing its MSI target word to
 * BHI_MSI_WORD and BHI_ENABLE_INT to BHI_ENABLE, then binds the
 * boot-interface interrupt.  The root domain's MHI driver loads the
 * always-on core's program through it (bhi_load): the chip starts the
 * program (hw_aon.h) and, once it runs, sets BHI_INT_LOADED in the status
 * word and raises the boot-interface MSI.  A later change of the core's
 * execution environment sets BHI_INT_EE_CHANGE (bhi_ee_change, which tests
 * call).  The status word clears the bits written to it as ones; a status
 * bit whose mask bit is set raises nothing, and clearing a mask bit while
 * its status bit is still set raises the MSI again.  So the host's handler
 * (read the status, mask it, clear it, unmask) sees every event once.
 *
 * An MSI of device vector v reaches the host as interrupt base + v of the
 * host's interrupt controller, delivered once (a pulse); the root domain's
 * MHI driver sets the base when it hands out the device's MSI setting
 * (msi_route).  Without a route, or while the boot interface is not armed,
 * the chip raises nothing.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hw_chip {

/* Boot-interface registers (chip offsets). */
constexpr uint32_t BHI_MSI_WORD = 0x820u;
constexpr uint32_t BHI_ENABLE = 0x864u;
constexpr uint32_t BHI_INT_MASK = 0x868u;
constexpr uint32_t BHI_INT_STATUS = 0x86Cu;
/* BHI_ENABLE: the boot-interface interrupt is enabled. */
constexpr uint32_t BHI_ENABLE_INT = 0x40u;
/* Status and mask bits. */
constexpr uint32_t BHI_INT_LOADED = 0x1u;
constexpr uint32_t BHI_INT_EE_CHANGE = 0x2u;
/* The device's MSI vector of the boot interface. */
constexpr uint32_t BHI_MSI_VECTOR = 5;

/* Device MSI vector v goes to host interrupt base + v from now on. */
void msi_route(uint32_t base);
/* The root domain's MHI driver takes the MSIs of the vectors a domain bound
 * to an MSI callback: sink(v) returns true when it delivers vector v that
 * way, and the host interrupt is then not raised.  Null: none. */
typedef bool (*msi_sink_fn)(uint32_t vector);
void msi_sink(msi_sink_fn sink);
/* Raises device MSI vector v; false without a route. */
bool raise_msi(uint32_t vector);

/* Loads a program into the always-on core and starts it, stopping the one
 * that runs: 0 once the new core's process runs (the load is then done),
 * else non-zero and *why. */
int bhi_load(const std::vector<uint8_t> &program, std::string *why);
/* The core's execution environment changed. */
void bhi_ee_change();
/* The process of the always-on core that the last load started, or -1. */
int aon_pid();
/* The host's MHI start (hw_chip_mhi.h) on the core the last load started;
 * once it reached M0 the core's execution environment changed
 * (bhi_ee_change).  False and *why without a core or without M0. */
bool aon_mhi_start(std::string *why);
/* A host write of the running core's MHI register block (hw_aon::core::
 * mhi_write); false without a core. */
bool aon_mhi_write(uint32_t offset, uint32_t value);
/* The MSI vectors the running core raised, in order. */
std::vector<uint32_t> aon_msis();
/* The running core's log records up to now, each as "<time> us 0x<format>
 * 0x<argument>..." (host/aon_log.h decodes the format through
 * aonfw.elf). */
std::vector<std::string> aon_log_lines();

/* Every host access to a boot-interface register, in order. */
struct bhi_access {
    bool write;
    uint32_t offset, value;
    bool operator==(const bhi_access &) const = default;
};
std::vector<bhi_access> bhi_log();
/* Stops the core and forgets the route, the log and the registers (tests). */
void bhi_reset();

/* The host's accesses through a window (hw_chip.cpp): true when offset is
 * a boot-interface register, which they then serve. */
bool bhi_host_read(uint32_t offset, uint32_t *value);
bool bhi_host_write(uint32_t offset, uint32_t value);

}  // namespace hw_chip
