/*
 * Receive status upload and monitor DMA settings: the status ring's upload
 * words built from the WAL's upload configuration record (3-bit codes per
 * management, control and data subtype), the upload configuration of each
 * receive mode with its per-mode filter translation and the frame-subtype
 * pass masks it leaves for the receive filter, the receive monitor's
 * configuration, and the receive monitor's enable and kick.
 */
#pragma once

#include <cstdint>

struct whal_dev;

/* The WAL's upload configuration record (fields in this order). */
struct whal_rxmon_upload_cfg {
    uint32_t flag0;     /* codes of management subtypes 0-9 (3 bits each) */
    uint32_t flag1;     /* codes of management subtypes 10-15 */
    uint32_t flags2;    /* codes of control subtypes 0-9 */
    uint32_t flags3;    /* bits 0-17: control 10-15; 18-26: data types */
    uint32_t flags4;    /* bits 0-5: a second data group */
    uint32_t tlv_flags; /* TLV selection bits */
    uint16_t cfg;       /* control bits; bits 11-12: ring length selector */
    uint16_t len[5];
    uint32_t word56, word60;
    uint32_t mon_len;
    uint16_t mon_field;
    uint16_t pad;
    uint32_t win_a, win_b, win_c;
};

/* A word with code (3 bits) in every 3-bit group i below bits whose bit i
 * is set in groups. */
uint32_t whal_recv_code_fill(uint32_t groups, uint32_t bits, uint32_t code);
/* Whether the record holds any code of category 0, 1 or 2. */
bool whal_recv_cfg_has_category(const whal_rxmon_upload_cfg *cfg, uint32_t category);
/* Status ring upload words of a mode (0: the peer status ring's set; other
 * modes: the monitor's set with the ring length, and the first set of
 * subtype pass masks of both categories in the MAC's receive state). */
void whal_recv_rxpeer_upload_cfg(whal_dev *dev, uint32_t mode, const whal_rxmon_upload_cfg *cfg);
/* Programs the upload configuration of a receive mode (0 the peer status
 * ring, 1, 2 and 7 with their register sets and filter translation; other
 * modes only the closing filter steps); length is mode 2's upload length
 * (0: kept).  The record's flags4 takes the data group its flags3 bits 24
 * and 26 select. */
void whal_recv_prog_rx_status_cfg(whal_dev *dev, uint32_t mode, whal_rxmon_upload_cfg *cfg, uint32_t length);
/* The receive monitor's configuration, ending with the mode-7 upload
 * configuration and the receive filter's subtype masks. */
void whalProgRxMonCfg(whal_dev *dev, whal_rxmon_upload_cfg *cfg);
/* Per-mode filter translation of the management subtypes (a), control
 * subtypes (b) and data types (c) with the mode's field codes fa and fb;
 * modes other than 1, 2 and 7 do nothing. */
void whal_recv_filter_xlate_a(whal_dev *dev, uint32_t mode, const whal_rxmon_upload_cfg *cfg, uint32_t fa, uint32_t fb);
void whal_recv_filter_xlate_b(whal_dev *dev, uint32_t mode, const whal_rxmon_upload_cfg *cfg, uint32_t fa, uint32_t fb);
void whal_recv_filter_xlate_c(whal_dev *dev, uint32_t mode, const whal_rxmon_upload_cfg *cfg, uint32_t fa, uint32_t fb);
/* Switches the receive monitor's DMA on or off. */
void whal_recv_rxmon_enable(whal_dev *dev, uint32_t on);
/* Kicks the receive monitor's DMA. */
void whal_recv_rxmon_kick(whal_dev *dev);
