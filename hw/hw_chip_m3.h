/*
 * The radio chip's M3 co-processors, one per MAC, and each MAC's copy DMA
 * (chips/pcie/m3.h), as the host reaches them through its PCIe window.
 *
 * A write of the control register (MAC base + 0x80010) is logged.  A write
 * of the start register with the run flag set runs the descriptor: it
 * moves length x 8 bytes from the source to the destination address, each
 * either an offset in the MAC's M3 memory (below 0x40000) or a physical
 * address of "WLAN_SRAM"; a copy that leaves both is not made and is
 * logged as refused.  The busy register reads 1 once after the start, then
 * 0; in the never-done mode it reads 1 for ever.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace hw_chip {

struct m3_dma_copy {
    uint32_t mac;
    uint64_t src;
    uint64_t dst;
    uint32_t units;
    bool made;
};

/* The copies each start ran, in order. */
std::vector<m3_dma_copy> m3_dma_log();
/* Values written to MAC mac's control register, in order. */
std::vector<uint32_t> m3_ctrl_writes(uint32_t mac);
/* The MAC's M3 memory (0x40000 bytes). */
uint8_t *m3_mem(uint32_t mac);
void m3_set_never_done(bool on);
/* Clears the M3 memories, the logs and the mode. */
void m3_reset();

bool m3_host_read(uint32_t offset, uint32_t *value);
bool m3_host_write(uint32_t offset, uint32_t value);

}  // namespace hw_chip
