/*
 * Hardware-error and panic handlers of the attached build: the panic side
 * of the DMCMN sources (whal_error_handler_check_panic), the aggregated
 * watchdog's two sides, and the PMAC panics of the APB0, APB1, AMPI and
 * MXI buses (one operation) and of RXPCU0.
 *
 * Each handler takes the source's saved status from the WHAL interrupt
 * records (whal_intr.h), logs it with the source's total count, and
 * acknowledges it; a panic that no option word tolerates and nothing
 * suppresses stops the image through the assertion path with the
 * source's assertion.  They run on "WLAN RT0" only.
 */
#pragma once

#include <cstdint>

#include "whal/whal_dev.h"

/* Results. */
constexpr uint32_t WHAL_ERR_ACKED = 0;
constexpr uint32_t WHAL_ERR_TOLERATED_DMCMN = 4;
constexpr uint32_t WHAL_ERR_TOLERATED_PMAC = 1;

/* Option word A (tolerate a source's mask A bits), option word B (stop on
 * its mask B bits) and the PMAC panic option word (tolerate mask A). */
extern uint32_t whal_err_panic_tolerate_a;
extern uint32_t whal_err_panic_check_b;
extern uint32_t whal_err_pmac_panic_opt;

/* The WHAL option record (48 bytes); bit 0 of panic_suppress makes the
 * PMAC panic handlers acknowledge instead of stopping.  Null before the
 * WHAL attach: nothing is suppressed. */
struct whal_opts_rec {
    uint8_t rx_opt;
    uint8_t panic_suppress;
    uint8_t rest[46];
};
static_assert(sizeof(whal_opts_rec) == 48, "option record");
extern whal_opts_rec *whal_opts;

/* Panic side of DMCMN source number n: 1 TXMON, 2 RXDMA DEST RING, 3
 * RXDMA SRC RING, 4 RXDMA, 5 RXOLE, 6 CRYPTO, 7 TXOLE, 8 TXDMA, 9 DMCMN,
 * 10 DSFM, 11 APB1; 0 and above 11 APB0.  Returns 0 (acknowledged) or 4
 * (tolerated by option word A). */
uint32_t whal_error_handler_check_panic(uint32_t n);
/* The aggregated watchdog warning (DMCMN index 6): side 1 its panic
 * status, any other side its error status; logged and acknowledged;
 * returns the status word left after the acknowledgement. */
uint32_t whal_err_dmcmn_aggr_wdog_isr(uint32_t side);
/* PMAC panic of code a: 1 APB1, 2 APB0, 3 AMPI, any other MXI.  Returns 1
 * (tolerated by the PMAC option word) or 0. */
uint32_t whal_err_pmac_bus_panic(whal_dev *h, uint32_t a);
/* PMAC panic index 5 (RXPCU0): logged and acknowledged; returns 0. */
uint32_t whal_err_rxpcu0_panic(whal_dev *h);

/* 1 when the TXOLE state machine is idle: the low byte of 0x9000D4 is 8 or
 * 9 and bit 0 of 0x140010 is clear. */
uint32_t whal_err_txole_sm_idle(void);
/* PMAC panic index 16 (TXOLE): logs the DMAC, TXOLE and crypto state and
 * the panic; a status with bit 8 while the state machine is idle is
 * counted (whal_err_txole_idle_count) and gives 0; bit 8 with bit 2 of
 * 0x903008 gives 0; with the option byte set, bits of 0x411FD give 4;
 * else bits of 0x411FD stop the image unless whal_opts suppresses PMAC
 * panics.  The status is acknowledged in every case that returns. */
uint32_t whal_err_txole_panic(whal_dev *h);
extern uint8_t whal_err_txole_opt;
extern uint32_t whal_err_txole_idle_count;
