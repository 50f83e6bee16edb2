/*
 * The receive side's handshakes in the hardware model: the receive PCU's
 * command and flush, the receive DMA's kick and drain bits, the receive
 * monitor's idle request, and the WLAN power-management module (PMM) that
 * answers request TLVs with acknowledgement bits and TLV counters.
 *
 * Registers (PMAC 0's window at 0xE5A80000; PMAC 1's fixed registers in
 * brackets):
 *  - PCU command: setting bit 8 of window 0xC66C sets bit 1 of window 0xC670;
 *  - PCU flush: setting bit 16 of window 0xC500 sets its done bit 17;
 *    clearing bit 16 clears bit 17;
 *  - receive DMA kick: setting bit 0 of 0xE594E000 (0xE5951000) sets its
 *    bit 1; clearing bit 0 clears bit 1;
 *  - drain status: bit 24 of window 0x9288 reads set (the receive PCU is
 *    idle); bit 24 of 0xE5906020 and 0xE5909020 (the PMACs drained) is set
 *    at install and reset; a flush request sets bit 0 of 0xE5906034 (the
 *    receive DMA drained, a write-1-to-clear status of the DMAC interrupt
 *    block, which owns those two registers);
 *  - receive monitor 0xE5962028: request bit 0 or 1 gives idle bit 5 or 6;
 *    clearing the request clears its idle bit;
 *  - flow search operation: setting the start bit (bit 8) of window
 *    0x1E068 sets the done bit (bit 0) of window 0x1E06C; clearing the
 *    start bit clears it;
 *  - PMM request 0xE5B50020: a rising trigger (bit 3) with kind (bits 4-6)
 *    1, 2, 3 or 5 replaces the acknowledgement bits of 0xE5B51020 (bit 18,
 *    21, 19, 18) with the kind's bit, and advances the kind's TLV count in
 *    window 0x11088 and its acknowledgement count (0x1108C, 0x11090) by one,
 *    each an 8-bit field that wraps.  Other kinds only trigger.
 * Every answer comes at once unless a test holds it back (hold()); a held
 * status bit reads clear (a held PMAC drain bit is cleared and stays clear).  The PMM answer of a kind can be withheld with or
 * without the TLV count advancing, or delayed to the n-th status read after
 * the trigger.  Ring registers the receive checks read stay plain storage.
 *
 * install() adds the blocks; the image installs them at start, unit tests
 * that want the answers install them.  Callers: image threads through hwio,
 * tests from any thread.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "chips/int/regs.h"

namespace hw_mac_recv {

constexpr uint32_t MAC_WINDOW = PMAC0_BASE;
constexpr uint32_t PCU_CMD = MAC_WINDOW + 0xC66Cu;
constexpr uint32_t PCU_CMD_ACK = MAC_WINDOW + 0xC670u;
constexpr uint32_t PCU_FLUSH = MAC_WINDOW + 0xC500u;
constexpr uint32_t PCU_DRAIN = MAC_WINDOW + MAC_STATUS_OFF;
constexpr uint32_t DMA_KICK[2] = {LREO_RXDMA_KICK(0), LREO_RXDMA_KICK(1)};
constexpr uint32_t DMA_DRAIN[2] = {DMAC_WLAN_DMA_DRAIN(0), DMAC_WLAN_DMA_DRAIN(1)};
constexpr uint32_t PMAC_DRAIN[2] = {DMAC_WLAN_STATUS(0), DMAC_WLAN_STATUS(1)};
constexpr uint32_t RXMON_IDLE = RXMON_REQ;
constexpr uint32_t PMM_REQ = SOC_CMN_PMM_REQ;
constexpr uint32_t PMM_STATUS = SOC_CMN_PMM_STATUS;
constexpr uint32_t PMM_TLV_CNT = MAC_WINDOW + 0x11088u;
constexpr uint32_t PMM_ACK_CNT_A = MAC_WINDOW + 0x1108Cu;
constexpr uint32_t PMM_ACK_CNT_B = MAC_WINDOW + 0x11090u;
constexpr uint32_t FSE_OP_CMD = MAC_WINDOW + 0x1E068u;
constexpr uint32_t FSE_OP_STATUS = MAC_WINDOW + 0x1E06Cu;

enum class answer {
    pcu_cmd,    /* window 0xC670 bit 1 */
    flush_done, /* window 0xC500 bit 17 */
    kick_ack,   /* receive DMA kick bit 1 */
    dma_drain,  /* 0xE5906034 / 0xE5909034 bit 0 */
    pcu_drain,  /* window 0x9288 bit 24 */
    pmac_drain, /* 0xE5906020 / 0xE5909020 bit 24 */
    rxmon_idle, /* 0xE5962028 bits 5-6 */
    fse_done,   /* window 0x1E06C bit 0 */
};

enum class pmm_mode {
    ack,             /* the bit and both counts */
    no_ack,          /* no bit; the TLV count advances, the ack count does not */
    no_ack_no_count, /* nothing */
};

/* Claims the registers (idempotent); every answer released. */
bool install();
void uninstall();
/* Holds an answer off (true) or lets it come again (false). */
void hold(answer a, bool held);
/* How the PMM answers a request of kind (1, 2, 3 or 5); others ignored. */
void pmm_answer(uint32_t kind, pmm_mode mode);
/* The acknowledgement bit shows from the n-th status read after a trigger
 * on (n 0 or 1: at once). */
void pmm_ack_after_reads(uint32_t n);
/* Kinds of the triggers seen, in order. */
std::vector<uint32_t> pmm_requests();
/* Reads of the PMM status register since install or reset. */
uint32_t pmm_status_reads();
/* Every answer released, the PMM back to acknowledging at once, the
 * request list cleared. */
void reset();

}  // namespace hw_mac_recv
