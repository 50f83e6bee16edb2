/*
 * The CTL parameters of the current regulatory domain or country: the
 * domain code, the CTL values of the 5 GHz, 2.4 GHz and 6 GHz bands, the
 * extension bytes and the 5 GHz sub-band table, and the CTL value a
 * channel is sent with.  Also the LPI flags of the host's regulatory
 * database image.
 *
 * The codes, rows and image come from the host: indices are bounded by
 * their tables and the image's length before a byte is read.
 */
#pragma once

#include <cstdint>

#define PHYRF_CTL_SUBBAND_ROWS 10u
#define PHYRF_CTL_EXT_BYTES 9u
#define PHYRF_CTL_EXT_MARK 245u
#define PHYRF_CTL_POWER_TABLE_BYTES 1792u
#define PHYRF_CTL_POWER_FILL 126u
/* The stored form of an input CTL byte of 0xFF. */
#define PHYRF_CTL_NONE (-32)
/* The database-selected byte and the two LPI flags of the image. */
#define PHYRF_REGDB_SELECTED_AT 23570u
#define PHYRF_REGDB_LPI_FLAG0_AT 23574u
#define PHYRF_REGDB_LPI_FLAG1_AT 23575u

struct phyrf_subband_ctl {
    uint16_t start, end;
    uint8_t ctl;
    uint8_t pad[3];
};
static_assert(sizeof(phyrf_subband_ctl) == 8, "a sub-band row is 8 bytes");

struct phyrf_ctl_state {
    uint16_t domain;
    int8_t ctl5, ctl2;
    uint8_t ext[PHYRF_CTL_EXT_BYTES];
    phyrf_subband_ctl sub[PHYRF_CTL_SUBBAND_ROWS];
    int8_t ctl6;
    uint8_t power[PHYRF_CTL_POWER_TABLE_BYTES];
};
const phyrf_ctl_state *phyrf_regulatory_ctl_state(void);
void phyrf_regulatory_ctl_reset(void);

/* Stores the domain code and {5 GHz CTL, 2.4 GHz CTL, marker, extension
 * bytes} of len bytes: 0xFF is stored as -32; the extension bytes (those
 * the record holds) only with the marker; a domain code and both CTL bytes
 * 0 fill the CTL power table and clear the sub-band table. */
void phyrf_regulatory_StoreCtlParams(uint32_t domain, const uint8_t *bytes, uint32_t len);
/* The country (bit 15 set) or domain code's CTL values from the
 * regulatory database's tables. */
void phyrf_regulatory_SetCountryCode(uint32_t code);
/* Row {start (bytes 0-1), end (2-3), CTL (9)} of 10 bytes at index 0-9;
 * index 0 first clears the table.  -1 for an index past the table or no
 * row. */
int32_t phyrf_regulatory_SetSubBandCtl(const uint8_t *row, uint32_t index);
/* The CTL value (upper nibble) a channel at mhz is sent with. */
uint8_t phyrf_regulatory_GetCtlValue(uint32_t mhz);
/* The image's LPI flag of kind (1: the second flag); 0 without an image
 * that reaches it or with its database-selected byte 0. */
uint32_t phyrf_regulatory_GetLpiFlagOf(uint32_t kind);
uint32_t phyrf_regulatory_GetLpiFlag(void);
/* The same over an image of len bytes. */
uint32_t phyrf_regulatory_LpiFlagOfImage(const uint8_t *img, uint32_t len, uint32_t kind);
