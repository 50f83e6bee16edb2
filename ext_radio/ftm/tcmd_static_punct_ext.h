/*
 * The factory test's static puncture configuration of the attached radio.
 *
 * The test channel set-up hands over a 16-bit puncture pattern (set bit: a
 * punctured 20 MHz subchannel) with the channel's bandwidth code;
 * tcmd_static_puncture_config turns it into the allowed-subchannel mask of
 * the channel and records the configuration that rate control reads:
 * static_punct_active is 1 while a configuration is active, and entry 0 of
 * static_punct_cfg holds its mask, bandwidth index and bandwidth class.
 * The tone-plan handler's words (ftm_punct_*) keep the puncture of the last
 * accepted EHT tone plan.
 *
 * The words are process-global, 0 at start, written on the factory test's
 * thread; rate control reads static_punct_active from the WLAN threads (a
 * word read, no lock).  tcmd_static_punct_forget clears them all (tests
 * that lay a fresh soc).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#define STATIC_PUNCT_CFG_ENTRIES 5u

/* Bandwidth codes of the channel set-up that take a puncture pattern. */
#define TCMD_CHAN_BW_CODE_80 0x20u
#define TCMD_CHAN_BW_CODE_160 0x21u
#define TCMD_CHAN_BW_CODE_320 0x22u
#define TCMD_CHAN_BW_CODE_80_ALT 0x25u
#define TCMD_CHAN_BW_CODE_160_ALT 0x26u
#define TCMD_CHAN_BW_CODE_320_ALT 0x27u

/* The recorded configuration: 22 bytes. */
struct static_punct_cfg_rec {
    uint16_t allowed_mask[STATIC_PUNCT_CFG_ENTRIES];
    uint8_t mode[STATIC_PUNCT_CFG_ENTRIES]; /* bandwidth index of the entry */
    uint8_t bw_class[STATIC_PUNCT_CFG_ENTRIES];
    uint8_t count;
    uint8_t enable;
};
static_assert(sizeof(static_punct_cfg_rec) == 22, "the static puncture record is 22 bytes");
static_assert(offsetof(static_punct_cfg_rec, mode) == 10 && offsetof(static_punct_cfg_rec, bw_class) == 15 &&
                  offsetof(static_punct_cfg_rec, count) == 20,
              "masks, modes, classes, count, enable");

extern uint32_t ftm_punct_bw_idx;
extern uint32_t ftm_punct_allowed_mask;
extern uint32_t ftm_punct_enabled;
extern uint32_t static_punct_enable;
extern uint32_t static_punct_disable;
extern uint32_t static_punct_active;
extern static_punct_cfg_rec static_punct_cfg;

/* The number of set bits among bits 0-15. */
uint8_t ftm_popcount16(uint32_t v);

/* Records the configuration for puncture pattern P on bandwidth code c and
 * returns its allowed-subchannel mask; a pattern of 0 or a code without
 * puncturing records an inactive configuration and returns 0. */
uint32_t tcmd_static_puncture_config(uint16_t pattern, uint32_t bw_code);

/* Sets the static-puncture words and the record: entry 0 gets *mask and,
 * when enabled, *mode and the bandwidth class of (*mode, *class_code);
 * the entries from count on are cleared.  A count above 5 records 5. */
void tcmd_static_puncture_record(uint32_t enable, uint32_t count, const uint8_t *mode, const uint16_t *mask,
                                 const uint8_t *class_code);

void tcmd_static_punct_forget(void);
