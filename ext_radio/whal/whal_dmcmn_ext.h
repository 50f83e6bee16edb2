/*
 * The DMCMN error interrupt of the attached build: the sixteen sources of
 * the DMAC-common block (status of source i at 0x903000 + 4 i, its enable
 * at 0x903040 + 4 i, the summary at 0x903080) with this build's error and
 * fatal masks, the per-source handler tables the registration fills with
 * this build's entries, and the error side of each source.
 *
 * whal_dmcmn_err_intr_handler runs on "WLAN RT0" for the DMCMN error
 * interrupt; the records it writes (the WHAL's DMCMN record, whal_intr.h)
 * are written only there.
 */
#pragma once

#include <cstdint>

constexpr uint32_t EXT_DMCMN_STATUS = 0x903000u;
constexpr uint32_t EXT_DMCMN_ENABLE = 0x903040u;
constexpr uint32_t EXT_DMCMN_SUMMARY = 0x903080u;
constexpr uint32_t EXT_DMCMN_SOURCES = 16;

/* The masks of source i (bit i of the summary). */
struct whal_dmcmn_src_masks {
    uint32_t error;
    uint32_t fatal;
};
extern const whal_dmcmn_src_masks whal_dmcmn_masks[EXT_DMCMN_SOURCES];

/* A source's handler: its argument is the source index; a fatal handler's
 * non-zero result asks for the global device reset. */
using whal_dmcmn_hdlr_t = uint32_t (*)(uint32_t index);
extern whal_dmcmn_hdlr_t whal_dmcmn_err_hdlrs[EXT_DMCMN_SOURCES];
extern whal_dmcmn_hdlr_t whal_dmcmn_fatal_hdlrs[EXT_DMCMN_SOURCES];
/* Fills both tables with this build's entries. */
void whal_dmcmn_err_handlers_register(void);
/* The global device reset the handler asks for (the WAL's, with the
 * default mode); a test may put another in. */
extern void (*whal_dmcmn_global_reset)(uint32_t mode);

/* Accounts the flagged sources and runs their fatal handlers, then their
 * error handlers (source 12's is built in); returns 0. */
uint32_t whal_dmcmn_err_intr_handler(void);

/* Error side of source number n: 0 APB1, 1 RXMON, 2 TXMON, 3
 * RXDMA_DEST_RING, 4 RXDMA, 5 RXOLE, 6 CRYPTO, 7 TXOLE, 8 TXDMA, 9 AGGR
 * WDOG WARN, 10 AGGR WDOG, 11 DMCMN, 12 DSFM, 13 DMXI, any other APB1:
 * logs the source's error bits with its count and acknowledges them;
 * returns 0. */
uint32_t whal_err_dmcmn_error_isr(uint32_t n);
