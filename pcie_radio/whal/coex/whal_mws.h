/*
 * The WCI-2 UARTs and the MWS registers towards the cellular modem: the
 * type-2 and type-1 transmit, the type-2 receive drain, the UART divider
 * and clock, the configuration written at start and after a power
 * collapse, the restore log, the MWS masks, frame-type enables and the
 * handler dispatch.  The MWS coexistence code owns the context
 * (g_mws_ctx); without one every operation does nothing.  Bytes from the
 * modem and the clock the radio component reports are checked before use.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/whal/coex/whal_coex_ctx.h"

/* Set while a multi-byte receive is in progress. */
extern uint8_t whal_wci2_rx_busy;

uint32_t WHAL_MWS_WCI2_TYPE2(uint8_t b);
void whal_wci2_tx_type1(uint8_t b);
uint32_t whal_wci2_rx_count(uint32_t dir);
uint32_t whal_wci2_rx_byte(uint8_t *b, uint32_t *count);
/* Passes the waiting type-2 bytes to the byte callback, at most a full
 * FIFO's worth (512) per call; flag bit 4 (returned) when the last byte
 * passed was not a frame end. */
uint32_t whal_wci2_rx_drain(void);
void whal_wci2_rx_poll(void);
void whal_wci2_rx_poll_any(void);
uint16_t whal_wci2_uart_divider(void);
void whal_wci2_uart_clock_apply(void);
void whal_mws_wci2_config(uint32_t restore);
void whal_mws_uart_ports_setup(void);
void whal_mws_restore_log_add(uint32_t event_id);
void whal_mws_set_masks(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void whal_mws_get_status(uint32_t *a, uint32_t *b, uint32_t *c, uint32_t *d);
void whal_mws_restore_masks(void);
/* Frame-type enables of kind 0, 1 or 2; nothing without an MWS context or
 * while its registers are not in use (flags bit 5). */
void whal_mws_frame_enable(uint32_t kind, uint32_t a, uint32_t b);
uint32_t whal_mws_dir_status(uint32_t dir);
void whal_mws_set_low_field(uint32_t value);
void whal_mws_dispatch(uint32_t mask, uint32_t base, uint32_t x, uint32_t y);
void whal_mws_set_mode(uint32_t value);
void whal_mws_irq_mask_init(void);
uint32_t whal_mws_read_status(void);
uint32_t whal_mws_read_counter(void);
