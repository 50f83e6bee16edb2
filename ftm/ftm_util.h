/*
 * The utility test commands: 20 resets the PHY's device (reset type 1
 * only; a list of types walked to its first zero or first failure;
 * repetitions), answered with the command status 13 {20, PHY, status 0,
 * 64 unknown type, 65 failed reset}; 44 stops a running test transmission
 * or reception and sets up the test channel with its static puncture
 * pattern (parameter 734, tcmd_setup_channel) (13 {44, PHY, 0}): while the
 * packet generator still sends after the stop, the set-up and its reply
 * wait for the generator's end (tcmd_config_resume) or for 3 s of the
 * clock, so that no frame of the run leaves on the new channel; 10003
 * checks four 1024-byte blocks against 0xAA, 0x55, 0xA5 and 0x5A and
 * answers 10004 {10018 result, the four blocks} in segments the host
 * fetches with command 57.
 */
#pragma once

#include <cstdint>

#define FTM_CMD_RESET 20u
#define FTM_CMD_CONFIG 44u
#define FTM_CMD_PATTERN 10003u
#define FTM_RSP_PATTERN 10004u
#define FTM_ST_RESET_TYPE 64u
#define FTM_ST_RESET_FAIL 65u
#define FTM_RESET_LIST_MAX 30u
#define FTM_PATTERN_BLOCK 1024u
/* How long a channel set-up waits for the packet generator's end (ms). */
#define FTM_CONFIG_WAIT_MS 3000u

struct ftm_phy_rec;

void resetHandler(void *area);
void tcmdConfigHandler(void *area);
/* The stop before a channel set-up: a running transmission stops
 * (utfTxStop) and the transmit and receive marks are cleared. */
void tcmd_pre_config(ftm_phy_rec *ctx);
/* Records the request in the PHY's state and, when the channel is known,
 * sets it up with the puncture pattern on the recorded chain mask (the
 * board's transmit chains without one). */
void tcmd_config(ftm_phy_rec *ctx, uint32_t freq, uint32_t mode, uint32_t bw, uint16_t punct);
/* The packet generator of pdev pdev_id has ended (on the thread of the
 * test commands): a set-up that waits for it runs and is answered. */
void tcmd_config_resume(uint32_t pdev_id);
void dataPatternCheckHandler(void *area);
/* Type 1 resets the current PHY's device: 0, or 65 when refused; any
 * other type gives 64. */
uint32_t ftm_dev_reset(uint32_t type);
/* 0 when all four blocks hold their pattern, else index * 65536 +
 * block (1-4) * 256 + the first differing byte. */
uint32_t ftm_pattern_result(const uint8_t *const blocks[4]);
