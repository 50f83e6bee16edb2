/*
 * The hardware-recipe interface of the baseband sub-components: it keeps
 * the chip layer's global input record (phyInput) in step with the
 * caller's PHY handle and with the channel being programmed before a PHY
 * device operation runs.
 *
 * Every hardware operation of a sub-component binds its handle first
 * (hwsBind with check 1); the PHY/RF layer calls the same functions.  The
 * callers run on the PHY/RF thread; reset sequences hold the reset mutex.
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_ctx.h"

/* A channel as the classification reads it. */
struct hwsChannel {
    uint16_t mhz;     /* centre frequency */
    uint16_t freq1;   /* first segment centre */
    uint16_t freq2;   /* second segment centre, 0 for one segment */
    uint32_t phyMode; /* PHY-mode index: a bit number of the mode masks */
    uint16_t flags;   /* bits 0-1 legacy modes, bits 12-13 the 320 MHz sub-mode */
};

/* The channel flag word's fields: the two legacy modes, and the 320 MHz
 * sub-mode in bits 12-13 (1, 2 or 3). */
#define HWS_CHAN_F_LEGACY_A 0x0001u
#define HWS_CHAN_F_LEGACY_B 0x0002u
#define HWS_CHAN_F_320_SHIFT 12u
#define HWS_CHAN_F_320_MASK (3u << HWS_CHAN_F_320_SHIFT)

/* The board id of phyInput while it is not loaded. */
#define HWS_BOARD_ID_NONE 0x00FFu

void hwsBind(phyrf_phy_ctx *pHandle, uint32_t check);
void hwsBindNoCheck(phyrf_phy_ctx *pHandle);
/* Classifies ch into phyInput's bwCode and returns it. */
uint32_t hwsSetBwCode(const hwsChannel *ch);
/* Sets phyInput's phy_mode from a channel's flag word and returns it. */
uint32_t hwsSetPhyMode(uint32_t flags);
/* Sets the mode-index byte (20) and the second mode byte (26) of phyInput
 * from the PHY RF mode; each returns the byte. */
uint32_t hwsSetModeIndex(void);
uint32_t hwsSetMode2(void);

/* The handle and the record a mismatched bind saw last. */
extern phyrf_phy_ctx hwsMismatchHandle;
extern uint8_t hwsMismatchInput[108];
