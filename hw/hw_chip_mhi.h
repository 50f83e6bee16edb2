/*
 * The host's side of the radio chip's MHI device: what the root domain's
 * MHI driver does over the chip's MHI register block once the always-on
 * core runs.
 *
 * mhi_host_start puts the context arrays and rings in host memory the chip
 * reaches (the top of "WLAN_SRAM", MHI_HOST_MEM on), programs CCABAP,
 * ECABAP and CRCBAP, the number of event rings and the vector at +0x220,
 * writes MHICTRL with the reset bit, waits for MHISTATUS READY, then asks
 * for M0 and waits for state 2.  Each wait moves the core's clock in
 * bounded steps; a core that does not answer (or ends) fails the start.
 * A test changes what the host programs through mhi_host_cfg.
 */
#pragma once

#include <cstdint>
#include <string>

namespace hw_aon {
class core;
}

namespace hw_chip {

constexpr uint64_t MHI_HOST_MEM = 0x4FF00000ull;
constexpr uint64_t MHI_HOST_CCA = MHI_HOST_MEM;          /* 128 channel contexts */
constexpr uint64_t MHI_HOST_ECA = MHI_HOST_MEM + 0x2000; /* event contexts */
constexpr uint64_t MHI_HOST_CRC = MHI_HOST_MEM + 0x3000; /* the command context */
constexpr uint64_t MHI_HOST_CMD_RING = MHI_HOST_MEM + 0x4000;
constexpr uint64_t MHI_HOST_EV_RINGS = MHI_HOST_MEM + 0x5000; /* 0x1000 per ring */
constexpr uint32_t MHI_HOST_RING_ELEMENTS = 16;
constexpr uint32_t MHI_CTX_BYTES = 44;
constexpr uint32_t MHI_STATE_RESET = 0, MHI_STATE_READY = 1, MHI_STATE_M0 = 2, MHI_STATE_M1 = 3, MHI_STATE_M2 = 4,
                   MHI_STATE_M3 = 5, MHI_STATE_SYSERR = 0xFF;

struct mhi_host_cfg {
    uint32_t vector = 1; /* written at +0x220 */
    uint32_t rings = 3;  /* event rings (MHICFG bits 16-23) */
    uint32_t moderation_ms[3] = {0, 0, 0};
    uint32_t ring_vector0 = 2; /* ring i raises ring_vector0 + i */
    /* The bases the host writes (the layout above by default). */
    uint64_t ccabap = MHI_HOST_CCA, ecabap = MHI_HOST_ECA, crcbap = MHI_HOST_CRC;
    bool to_m0 = true; /* false: stop at READY */
};

/* Writes the contexts and rings into host memory and brings the device to
 * READY and (cfg.to_m0) M0; false and *why when it does not get there. */
bool mhi_host_start(hw_aon::core &core, const mhi_host_cfg &cfg, std::string *why);
/* The state in MHISTATUS (bits 8-15). */
uint32_t mhi_state();
/* A command-ring element of type at index of the host's command ring. */
void mhi_host_put_command(uint32_t index, uint32_t type);

}  // namespace hw_chip
