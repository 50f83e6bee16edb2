/*
 * Receive stop, start and the receive recipes of a MAC.
 *
 * The WAL suspends a MAC's reception (channel change, power save,
 * calibration, recovery) with whalStopPcuReceive and resumes it with
 * whal_recv_start_pcu_rx; the stop halts the receive PCU, takes the PHY
 * off, waits for the receive path to drain, checks the receive rings when
 * it does not, flushes the PCU and clears the receive address slots; the
 * start releases the halt, waits for the PHY's TLV acknowledgement and
 * writes the kept address slots back.  The flush recipe and its parts are
 * also called on their own by the WAL's error handling and the receive
 * recovery checks.
 */
#pragma once

#include <cstdint>

struct whal_dev;

/* Results of whalStopPcuReceive. */
#define WHAL_RECV_STOP_OK 0u
#define WHAL_RECV_STOP_FLUSH_FAIL 15u
#define WHAL_RECV_STOP_PMAC_BUSY 16u /* flush left the PMAC's drain bit clear; slots stay set */
#define WHAL_RECV_STOP_PHY_OFF_FAIL 17u

/* Stops reception on the MAC of dev for reason (1-5); wbm_kick non-zero
 * first asks the WBM to kick.  Reasons 3 and 5 do not wait for the PHY-off
 * acknowledgement; reason 1 ends with the scheduler time-outs at 0.
 * Returns 0, 15, 16 or 17 (above). */
uint32_t whalStopPcuReceive(whal_dev *dev, uint32_t reason, uint32_t wbm_kick);
/* Restarts reception for reason (1-5): reasons 4 and 5 do not wait for the
 * TLV acknowledgement; reason 2 sets the scheduler time-outs to 50000. */
void whal_recv_start_pcu_rx(whal_dev *dev, uint32_t reason);
/* The flush recipe: PCU command, flush core, receive-monitor idle when the
 * PMAC did not drain.  Returns the flush status (0 when clean); reasons
 * above 15 are not counted per reason. */
uint32_t whal_recv_flush(whal_dev *dev, uint32_t reason);
/* The flush core.  Status bits: 0 the PCU flush did not complete, 1 the
 * DMA did not drain, 2 the PCU did not drain, 3 the PMAC did not drain,
 * 4 the receive DMA kick was not acknowledged (0 when all completed). */
uint32_t whal_recv_rx_flush(whal_dev *dev);
/* Issues a receive PCU command (kind 5 is traced only) and waits for its
 * acknowledgement; two unanswered attempts stop the image unless the
 * debug override of g_whal_recv_cfg applies on MAC 0. */
void whal_recv_pcu_cmd_sync(whal_dev *dev, uint32_t code, uint32_t kind);
/* Puts the receive monitor of the handle's PMAC into idle and releases
 * its request. */
void whal_recv_rxmon_idle(whal_dev *dev);
/* For reason 1 or 2 copies the MAC's TLV status words into the 24-byte
 * trace entry and sets bit 2 or 3 of its first word; others do nothing. */
void whal_recv_read_pcu_status(whal_dev *dev, uint32_t trace[6], uint32_t reason);
/* Writes one hardware-tracer marker (the low 20 bits of word) for the MAC
 * of dev (MAC 0 when dev is null). */
void whal_recv_hw_marker(whal_dev *dev, uint32_t word);
/* Receive initialisation within the MAC reset: with reset_flags bit 0 the
 * receive record and the receive PCU's masks and settings start over;
 * always the PCU's two time limits.  chan is the WAL's channel. */
void whal_recv_init(whal_dev *dev, uint32_t reset_flags, const void *chan);

/* ---- receive DMA command and REO units (UMAC recovery) ---------------------- */

/* A receive DMA command: word 0 and a 16-bit second field. */
struct whal_rxdma_cmd {
    uint32_t word0;
    uint16_t field;
};
/* Issues receive DMA command 9 and waits up to 600 x 10 us for its done
 * bit; when it never comes, counts a failure of the handle's MAC:
 * rxdma_cmd_fail[0] when that MAC's PMAC shows bit 8 in both of its DMAC
 * words, else rxdma_cmd_fail[1]. */
void whal_recv_rxdma_cmd9(whal_dev *dev, const whal_rxdma_cmd *cmd);
/* REO unit 0-2: writes value and sets (enable 1) or clears its enable bit;
 * other units do nothing. */
void whal_reo_unit_cfg(uint32_t unit, uint32_t enable, uint32_t value);
/* The done bit of unit 0-2 (0 for other units). */
uint32_t whal_reo_unit_done(uint32_t unit);
/* Clears the low 16 bits of the unit's two count registers. */
void whal_reo_unit_clear(uint32_t unit);
/* Every unit with a non-zero count: disable, wait up to 200 x 100 us for
 * done, clear. */
void whal_reo_units_drain(void);
/* Every unit with a non-zero count: enable with value 3. */
void whal_reo_units_arm(void);
/* Bit 0 of the REO's control word 0xE5944078. */
void whal_reo_set_bit0(uint32_t on);

/* ---- block-ack dump ------------------------------------------------------------ */

#define WHAL_RECV_BA_ENTRY_BYTES 148u
/* Block-ack state dump of the receive PCU (the WAL's unit-test commands).
 * The first call allocates the dump buffer and returns 0.  Later calls stop
 * reception (reason 3), read the TA/TID entries into the buffer under the
 * register lock, restart reception (reason 4) and return 0, 2 (no entry) or
 * 17 (the PCU did not release the dump); a failed stop is logged and
 * returned.  With print set the range read is logged; the entries' own
 * contents are not logged. */
uint32_t whal_recv_rxpcu_ba_dump(whal_dev *dev, uint32_t mode, uint32_t print);
