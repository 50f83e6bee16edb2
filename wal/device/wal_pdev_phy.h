/*
 * The pdev's view of its PHY for the layers above the WAL (the factory
 * test's handlers and engines): whether the PHY is up.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

/* Non-zero when the pdev has its PHY object and its MAC is active. */
uint32_t wal_pdev_is_phy_active(const wal_pdev *pdev);
/* The pdev's two noise-floor words (biased by 1024, half-dB steps) into
 * out (at most n words, the first for chain 0, the second for the other
 * chains); 0 on success, 1 without a PHY.  kind is the PHY/RF layer's
 * read kind. */
uint32_t wal_phy_get_nf(wal_pdev *pdev, uint32_t kind, uint32_t n, uint32_t *out);
/* The latest thermal readings of the pdev's PHY, one byte per chain
 * (chain 0 in bits 0-7, 0 for a chain without a reading: the PHY/RF
 * layer's readings by chain); 0 without a PHY. */
uint32_t wal_phy_get_therm(wal_pdev *pdev);
/* Re-reads the PHY's transmit and receive chain masks into the pdev
 * (the WHAL's reset-PHY command when the pdev has a WHAL) and announces
 * them to the pdev's listeners (event 0x2000). */
void wal_pdev_apply_chainmask(wal_pdev *pdev);
/* The PDADC readings of the chains of the mask at the frequency's low
 * byte into out[0..1] (0 without a PHY or a reading). */
void wal_phy_read_pdadc(wal_pdev *pdev, uint32_t freqLow, uint16_t chainMask, uint8_t out[2]);
/* The latest thermal reading of each chain of the pdev's PHY into out
 * (two bytes; 0 without a PHY). */
void wal_phy_get_chain_therm(wal_pdev *pdev, uint8_t out[2]);
/* Prepares the RF component's one-point calibration data of band (0 5 GHz,
 * 1 2.4 GHz, 2 6 GHz). */
void wal_phy_opc_prepare(wal_pdev *pdev, uint32_t band);
/* The per-chain GLUT offset words of the pdev's PHY into out (two; 10-bit
 * two's complement in quarter dB; 0 without a PHY). */
void wal_phy_get_glut_word(wal_pdev *pdev, uint16_t out[2]);

/* The PHY debug request of the factory test's PHY debug commands: kind
 * (0 to WAL_PHY_DEBUG_KIND_MAX) and up to WAL_PHY_DEBUG_WORDS words for the
 * pdev's PHY.  Kind 9 fixes the transmit gain with four words: chain mask,
 * gain, DAC gain (signed) and the force-calibration flag.  This router
 * hands the request (at most WAL_PHY_DEBUG_WORDS words) to the PHY's
 * entry below and programs nothing of the baseband; 0 when taken, 1
 * without a PHY, for a kind past the last or a kind-9 request short of its
 * four words (nothing handed on then). */
#define WAL_PHY_DEBUG_WORDS 5u
#define WAL_PHY_DEBUG_KIND_MAX 9u
#define WAL_PHY_DEBUG_KIND_TX_GAIN 9u
#define WAL_PHY_DEBUG_TX_GAIN_WORDS 4u
uint32_t wal_pdev_phy_debug_cmd(wal_pdev *pdev, uint32_t kind, const uint32_t *words, uint32_t n);
/* The PHY debug write of length bytes of data (at most limit, which the
 * caller bounds by its data): handed to the PHY's entry below; 0 when
 * taken, 1 without a PHY or past the limit. */
#define WAL_PHY_DEBUG_WRITE_MAX 512u
uint32_t wal_pdev_phy_debug_write(wal_pdev *pdev, const uint8_t *data, uint32_t limit, uint32_t length);
/* The PHY's entries of a debug request and a debug write the router took:
 * this image's PHY has no debug operations, so they do nothing.  They sit
 * in a file of their own (wal/device/wal_pdev_phy_debug_call.cpp) so that
 * a test can link its own entries ahead of the WAL's library. */
void wal_pdev_phy_debug_req_hand(wal_pdev *pdev, uint32_t kind, const uint32_t *words, uint32_t n);
void wal_pdev_phy_debug_write_hand(wal_pdev *pdev, const uint8_t *data, uint32_t limit, uint32_t length);
/* Runs the calibration state machine of the pdev's PHY in calling context
 * ctx (set-up, then the context's profile); 0 when run, 1 without a
 * PHY. */
uint32_t wal_pdev_cal_run(wal_pdev *pdev, uint32_t ctx);
