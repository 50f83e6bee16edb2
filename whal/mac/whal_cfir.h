/*
 * CFR capture: what the MAC captures of channel frequency and impulse
 * responses, and how its receive unit filters the frames to capture.
 *
 * Per MAC this module keeps the enable set-up last applied, the fixed
 * receive chain ranging captures use, the global capture configuration and
 * sixteen filter groups.  Callers: the WAL's ranging module, the CFR
 * capture command handling, the ranging chain choice and the WAL's hardware
 * reset, which after every MAC reset re-applies the global configuration,
 * the filter groups 0 to 15 in order and then the enable record.  All run
 * on the WAL thread that owns the MAC; no lock is taken.
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct whal_dev;

/* The enable record; the PHY layer receives it as it is. */
struct whal_cfir_enable_rec {
    uint8_t flags; /* bit 0 enaRttPerBurst, bit 1 any capture, bit 2 = bit 0 */
    uint8_t enaFixedStrChain;
    uint8_t fixedStrChainIdx;
    uint8_t rsvd0;
    uint32_t rsvd1;
    uint16_t capture_enables; /* bits 0-1 CFR or RCC, 2-3 CIR, 4 any, 5 RCC, 7 11b CIR */
    uint16_t rsvd2;
    uint8_t enableRcc;
    uint8_t rsvd3[3];
};
static_assert(sizeof(whal_cfir_enable_rec) == 16, "enable record is 16 bytes");
static_assert(offsetof(whal_cfir_enable_rec, capture_enables) == 8 && offsetof(whal_cfir_enable_rec, enableRcc) == 12,
              "enable record offsets");

/* The global capture configuration: filter_type (bits 0-6),
 * capture_interval (24 bits), capture_duration (24 bits),
 * filter_group_bitmap (16 bits), then four further words. */
struct whal_cfir_global_cfg {
    uint32_t filter_type;
    uint32_t capture_interval;
    uint32_t capture_duration;
    uint32_t filter_group_bitmap;
    uint32_t further[4];
};

/* A filter group: the valid mask (bits 0-8), then the fields it marks. */
struct whal_cfir_group {
    uint16_t valid_mask;
    uint32_t ta_lo, ta_hi;           /* bit 0 */
    uint32_t ta_mask_lo, ta_mask_hi; /* bit 1 */
    uint32_t ra_lo, ra_hi;           /* bit 2 */
    uint32_t ra_mask_lo, ra_mask_hi; /* bit 3 */
    uint32_t bw_filter;              /* bit 4: 6 bits */
    uint32_t nss_filter;             /* bit 5: 8 bits */
    uint32_t mgmt_subtype_filter;    /* bit 6 */
    uint32_t ctrl_subtype_filter;    /* bit 7 */
    uint32_t data_subtype_filter;    /* bit 8 */
};

#define WHAL_CFIR_GROUPS 16u

struct whal_cfir_state {
    whal_cfir_enable_rec enable;
    uint8_t enaFixedStrChain;
    uint8_t fixedStrChainIdx;
    whal_cfir_global_cfg global;
    whal_cfir_group groups[WHAL_CFIR_GROUPS];
};

/* The state of mac_id (null for a MAC this image does not drive). */
whal_cfir_state *whal_cfir_state_get(uint32_t mac_id);

/* request bit 0 ranging, 1 CFR, 2 CIR, 3 11b CIR, 4 RCC. */
void whal_cfir_configure(whal_dev *dev, uint8_t request);
void whal_cfir_enable(whal_dev *dev, const whal_cfir_enable_rec *record);
void whal_cfir_reapply(whal_dev *dev);
/* Keeps chain (negative: no fixed chain); returns enaFixedStrChain. */
uint32_t whal_cfir_set_fixed_chain(uint32_t mac_id, int32_t chain);
uint32_t whal_cfir_setup_fixed_rx_rtt_chain(whal_dev *dev);
void whal_cfir_capture_global_cfg(whal_dev *dev, const whal_cfir_global_cfg *cfg);
/* Keeps and writes the fields group marks valid into filter group g (0 to
 * 15; another g does nothing). */
void whal_cfir_capture_cfg(whal_dev *dev, const whal_cfir_group *group, uint32_t g);
/* Tones of a capture, -1 where none exist. */
int32_t whal_cfir_num_tones(uint32_t type, uint32_t bw, uint32_t k);
uint32_t whal_cfir_capture_len(uint32_t type, uint32_t bw, uint32_t k, uint32_t n1, uint32_t n2);
