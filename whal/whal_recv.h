/*
 * MAC receive configuration: the receive filter word and the filter type.
 *
 * The WAL builds each new filter word from the current one (set or clear a
 * bit by requester) and passes the whole word; the WHAL maps its bits onto
 * the receive PCU's filter registers and keeps the word as the MAC's
 * current receive filter.
 */
#pragma once

#include <cstdint>

struct whal_dev;

/* Programs the MAC's receive filter with the word and keeps it. */
void whal_recv_update_rx_filter(whal_dev *whal, uint32_t filter);
/* The receive filter word last programmed (0 before any; 0 for no MAC). */
uint32_t whal_recv_get_rx_filter(whal_dev *whal);
/* Programs the receive filter type (2 bits) and frame type (6 bits): (1, 20) on, (0, 0) off. */
void whal_recv_set_filter_type(whal_dev *whal, uint32_t filter_type, uint32_t frame_type);
/* The register images last written for filter registers 0, 1 and 2
 * (the computed value of register 2). */
void whal_recv_get_filter_regs(whal_dev *whal, uint32_t out[3]);
/* The last filter type and frame type programmed. */
void whal_recv_get_filter_type(whal_dev *whal, uint32_t *filter_type, uint32_t *frame_type);

/* Multicast hash words (window 0xC064 and 0xC068), kept in the record. */
void whal_recv_set_mcast_filter(whal_dev *whal, uint32_t lo, uint32_t hi);
/* The miscellaneous receive word of the register window at regs; a and b
 * both non-zero select its second setting. */
void whal_recv_set_misc_cfg(uintptr_t regs, uint32_t a, uint32_t b);
/* Receive address filter 0-3; other indexes do nothing. */
void whal_recv_set_addr_filter(whal_dev *whal, uint32_t index, uint32_t lo, uint32_t hi);
/* BSS colour slot 4-7 (6-bit colour and enable) of the window at regs;
 * other slots do nothing. */
void whal_set_bss_color_ext(uintptr_t regs, uint32_t color, uint32_t enable, uint32_t slot);
/* UL-response enable and its slot bits: slot 0-3 adds its bit, 0xFF clears
 * them all, any other slot leaves them. */
void whal_recv_set_ul_resp(whal_dev *whal, uint32_t enable, uint32_t slot);
/* The frame-subtype pass masks: window 0xC5B4/0xC5B8 take the inverted ORs
 * of the second set's pairs, and window 0xC29C bit 20 is cleared. */
void whal_recv_apply_subtype_masks(whal_dev *whal);
/* Stores the two sets of four subtype pass masks; the receive filter's
 * monitor bit applies the first set, whal_recv_apply_subtype_masks the second. */
void whal_recv_set_subtype_masks(whal_dev *whal, const uint32_t mask_a[4], const uint32_t mask_b[4]);
/* Receive DMA mode 0, 1 or 2 (other modes set only the common bit). */
void whal_recv_set_rxdma_mode(whal_dev *whal, uint32_t mode, uint32_t arg);
/* Receive configuration register: enable and two 9-bit fields. */
void whal_recv_set_rx_cfg(uint32_t mac_id, uint32_t enable, uint32_t a, uint32_t b);
/* The receive DMA's initial settings and the receive PCU's length limits. */
void whal_recv_init_rxdma_cfg(whal_dev *whal);
