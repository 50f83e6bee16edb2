/*
 * The PHYs' PCSS capture engine in the hardware model: per PHY the capture
 * rings of chips/int/phy.h, each a ring of S + 1 slots holding the 8-byte
 * host buffer addresses the firmware posts.  The firmware reaches it only
 * through the command port; the engine writes captures into the posted
 * buffers by DMA, inside host memory only (a slot whose address is not in
 * host memory is completed unwritten and counted), counts them completed
 * and pulses the ring's capture line.
 *
 * Here a real engine captures FFT bins off the air on its own clock; the
 * model writes a report when told (capture()), and while MAC 0's spectral
 * scan runs one report into ring 5 every 500 µs of the Kora clock (ring 6,
 * of one slot, carries none here).
 *
 * Ring 8 is the MAC's: its slots name CV buffers of the image's own memory
 * (resolved through the runtime's bus map), and the MAC model hands each
 * compressed beamforming report it receives to it (cbf_deliver()), which
 * completes the slot and pulses the CBF line.
 * Callers: image threads through hwio, tests and tools, from any thread.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace hw_pcss {

/* Claims the command ports of both PHYs (idempotent); every ring empty. */
bool install();
void uninstall();

struct ring_state {
    uint32_t slots;      /* S + 1 */
    uint32_t tail;       /* next completed slot the firmware takes */
    uint32_t filled;     /* completed slots from tail on */
    uint32_t posted;     /* empty posted slots after them */
    uint64_t captures;   /* reports written */
    uint64_t unwritten;  /* completed without a write: address outside host memory */
    uint64_t posts;      /* buffers posted */
    uint64_t give_backs; /* slots given back */
};
ring_state state(uint32_t mac, uint32_t ring);
/* The addresses in the ring from the tail on: completed, then posted. */
std::vector<uint64_t> slots(uint32_t mac, uint32_t ring);

/* Fills up to n posted slots of the ring with one report each and pulses
 * the ring's capture line when one was filled; returns how many. */
uint32_t capture(uint32_t mac, uint32_t ring, uint32_t n);
/* While MAC mac's spectral scan runs: fills up to limit posted slots of
 * ring 5; returns how many. */
uint32_t pump(uint32_t mac, uint32_t limit);
bool sscan_running(uint32_t mac);
/* The MAC's hand-over of one compressed beamforming report to ring 8 of
 * MAC mac: cv (at most one CV buffer's bytes) is written into the buffer of
 * the next posted slot, the slot completes and the CBF line is pulsed.
 * Returns the slot's bus address; 0 when no slot is posted (or the slot
 * holds 0).  A slot whose address the bus map does not resolve completes
 * unwritten. */
uint64_t cbf_deliver(uint32_t mac, const std::vector<uint8_t> &cv);
/* The next posted slot of ring 8 completes unwritten with addr in place
 * of the posted address (a baseband writing an address of its own
 * choosing), and the CBF line is pulsed; false when no slot is posted. */
bool cbf_complete_addr(uint32_t mac, uint64_t addr);

/* The report the engine writes for the sequence number seq of a ring. */
std::vector<uint8_t> report(uint32_t ring, uint32_t seq);

/* An uplink FDRSSI and EVM report of ring 11 (chips/int/phy.h), as the
 * baseband writes one for a trigger-based PPDU it measured. */
struct ul_report {
    bool trig = true; /* the report belongs to a trigger descriptor */
    uint8_t desc_index = 0;
    uint8_t check = 0;
    uint8_t num_ul_user = 0;
    uint8_t pwr_ref = 0;
    uint16_t sig_pwr = 0; /* 0: no EVM */
    bool su = false;
    uint8_t fdrssi[4][4] = {};
    std::vector<uint32_t> evm; /* raw words, cut at the buffer's end */
};
/* The report's 808 bytes. */
std::vector<uint8_t> ul_report_bytes(const ul_report &r);
/* Writes the report into the next buffer lent on ring 11 of MAC mac and
 * completes it; false when none is lent. */
bool ul_report_write(uint32_t mac, const ul_report &r);

/* The PPDU a channel-response capture is taken of. */
struct cfr_frame {
    uint32_t ppdu_id = 0;
    uint32_t bw = 0;        /* 0 20 MHz, 1 40, 2 80, 3 160 */
    uint32_t start_clk = 0; /* the PHY clock at its start */
    int8_t rssi = 0;        /* dB on chain 0; chain k has rssi - 2k */
    uint8_t chain_mask = 0x3;
};
/* The capture the engine writes for f into a buffer at bus address addr,
 * the seq-th of the CFR ring (chips/int/phy.h, PHY_CFR_*): the header
 * with its capture record (status PHY_CFR_ST_*), then the data. */
std::vector<uint8_t> cfr_capture_bytes(uint64_t addr, uint32_t seq, const cfr_frame &f, uint32_t status);
/* The channel-response capture of frame f of MAC mac: the capture is
 * written into the buffer of the next posted slot of the CFR ring (9) and
 * the slot completes; no line is pulsed (the MAC's transmit completion
 * names the capture).  Returns the slot's address, sets *len to the
 * capture's bytes and, when rec is given, rec[0 .. PHY_CFR_REC_WORDS - 1]
 * to its capture record (header words 4-15); 0 when no slot is posted. */
uint64_t cfr_capture(uint32_t mac, const cfr_frame &f, uint32_t *len, uint32_t *rec = nullptr);

/* Writes bytes into the buffer of the next posted slot of ring and
 * completes it (no line is pulsed); false when no slot is posted. */
bool write(uint32_t mac, uint32_t ring, const std::vector<uint8_t> &bytes);

}  // namespace hw_pcss
