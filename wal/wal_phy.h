/*
 * The WAL PHY device's context queries: what each PHY reports of its
 * regulatory and frequency capabilities.
 */
#pragma once

#include <cstdint>

#define WAL_PHY_CTX_PARAM_WORDS 15u

/*
 * The answer of one PHY: word 0 is left for the caller (a TLV header or the
 * PHY index), words 1 to 14 are the PHY's values in this order.
 */
struct wal_phy_ctx_param {
    uint32_t slot0;
    uint32_t phy_id;
    uint32_t eeprom_rd;
    uint32_t regcap1;
    uint32_t regcap2;
    uint32_t wireless_modes;
    uint32_t low_2ghz_chan;
    uint32_t high_2ghz_chan;
    uint32_t low_5ghz_chan;
    uint32_t high_5ghz_chan;
    uint32_t ext_wireless_modes;
    uint32_t rsvd[4];
};
static_assert(sizeof(wal_phy_ctx_param) == WAL_PHY_CTX_PARAM_WORDS * 4, "fifteen words");

/* Fills words 1 to 14 of out for PHY phy (word 0 untouched); 0, or -1 for a
 * PHY that does not exist. */
int wal_phy_get_ctx_param(uint32_t phy, uint32_t *out);

struct wal_pdev;

/* Attaches the PHY device's debug-log buffers (device attach). */
void wal_phy_dev_attach_dbglog(void);
/* Non-zero when the device supports smart antenna. */
uint32_t wal_phy_smart_antenna_supported(wal_pdev *wp);
