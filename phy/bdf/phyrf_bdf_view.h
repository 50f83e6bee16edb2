/*
 * The board-data image as the transceiver's board-data object reads it:
 * the common section and the band sections its band mask (byte 402)
 * lays out, in the order 2.4, 5, 6 GHz after the 40960-byte common
 * section.
 *
 * Every read names its section and offset and is checked against that
 * section's size, so no image from the host makes a reader leave it: a
 * field of an absent section, or one past the section's end, reads 0.
 * Writers refuse when no image is attached and end with the checksum
 * update.  The view keeps no state of its own beyond what it is given.
 */
#pragma once

#include <cstdint>

struct wal_channel;

/* Band indices of the board data: 5 GHz, 2.4 GHz, 6 GHz. */
#define PHYRF_BDF_BAND_5G 0u
#define PHYRF_BDF_BAND_2G 1u
#define PHYRF_BDF_BAND_6G 2u
#define PHYRF_BDF_BANDS 3u
/* The common section, as a section selector beside the band indices. */
#define PHYRF_BDF_COMMON 3u

struct phyrf_bdf_view {
    uint8_t *img; /* null when no image is attached */
    uint32_t len; /* bytes the band mask lays out */
    uint8_t *sec[PHYRF_BDF_BANDS];
};

/* The view of img (len bytes held): false, and an empty view, when img is
 * null or shorter than its band mask's layout. */
bool phyrf_bdf_view_of(uint8_t *img, uint32_t len, phyrf_bdf_view *v);

/* The view of the attached image (or of the image a test put in its
 * place). */
phyrf_bdf_view phyrf_bdf_view_current(void);
/* Test seam: the image the board-data object reads instead of the
 * attached one (null: the attached one again). */
void phyrf_bdf_view_override(uint8_t *img, uint32_t len);

/* Bytes of section s (a band index or PHYRF_BDF_COMMON). */
uint32_t phyrf_bdf_section_bytes(uint32_t s);
/* The section's start, or null when absent. */
uint8_t *phyrf_bdf_section(const phyrf_bdf_view &v, uint32_t s);
/* The address of width bytes at off of section s, or null when the
 * section is absent or the field does not fit in it. */
uint8_t *phyrf_bdf_at(const phyrf_bdf_view &v, uint32_t s, uint32_t off, uint32_t width);
uint32_t phyrf_bdf_rd8(const phyrf_bdf_view &v, uint32_t s, uint32_t off);
uint32_t phyrf_bdf_rd16(const phyrf_bdf_view &v, uint32_t s, uint32_t off);
uint32_t phyrf_bdf_rd32(const phyrf_bdf_view &v, uint32_t s, uint32_t off);

/* The band index of frequency f (MHz). */
uint32_t phyrf_bdf_BandOfFreq(uint32_t f);

/* PHY-mode classes of a channel's phy_mode (low 7 bits). */
enum phyrf_bdf_mode_class : uint32_t {
    PHYRF_BDF_MC_20,
    PHYRF_BDF_MC_40,
    PHYRF_BDF_MC_80,
    PHYRF_BDF_MC_160,
    PHYRF_BDF_MC_80_80,
    PHYRF_BDF_MC_320,
    PHYRF_BDF_MC_5G6G,
    PHYRF_BDF_MC_2G,
};
bool phyrf_bdf_ModeIn(uint32_t cls, uint32_t phy_mode);

/* Recomputes the checksum of the attached image (bytes 12-13); 0 when
 * there is no image to write. */
uint32_t phyrf_bdf_UpdateImageChecksum(const phyrf_bdf_view &v);
