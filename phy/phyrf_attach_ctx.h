/*
 * The PHY attach context of the RF layer, the channel table with its
 * calibration-database marks, and the sub-band masks: what the board-data
 * attach (phyrf_bdf_attach) fills once at the WHAL attach, read by the RF
 * layer afterwards.
 */
#pragma once

#include <cstdint>

/* Board-data image: the configuration byte and its bits. */
#define PHYRF_BDF_CONFIG_OFFSET 402u
#define PHYRF_BDF_CONFIG_REGION_A 0x1u
#define PHYRF_BDF_CONFIG_REGION_B 0x2u /* region B and the radar detector */
#define PHYRF_BDF_CONFIG_REGION_C 0x4u
/* Region sizes and where the first region starts. */
#define PHYRF_BDF_BASE_BYTES 40960u
#define PHYRF_BDF_REGION_A_BYTES 22528u
#define PHYRF_BDF_REGION_B_BYTES 59392u
#define PHYRF_BDF_REGION_C_BYTES 68608u
/* The calibration data's checked head. */
#define PHYRF_CALDATA_CHECK_BYTES 25624u
#define PHYRF_CALDATA_APPLY_BYTE 12u

/* What the attach made of the host's image. */
enum {
    PHYRF_BDF_OK = 0,
    PHYRF_BDF_ERR_NONE = 1,     /* no image given */
    PHYRF_BDF_ERR_SHORT = 2,    /* fewer bytes than the configuration needs */
    PHYRF_BDF_ERR_ODD_LEN = 3,  /* a checksum over an odd length */
    PHYRF_BDF_ERR_CHECKSUM = 4, /* the half-words do not XOR to 0xFFFF */
};

#define PHYRF_ATTACH_CLEARED_WORDS 8u
struct phyrf_attach_ctx {
    const uint8_t *bdf; /* null while no image is attached */
    const uint8_t *region_a;
    const uint8_t *region_b;
    const uint8_t *region_c;
    uint32_t trx_11612;
    uint32_t trx_11611;
    uint8_t bdf_flag;
    const uint8_t *caldata;
    uint32_t board_word;
    uint32_t cleared[PHYRF_ATTACH_CLEARED_WORDS];
    uint8_t cleared_byte;
    /* What the attach decided about the image. */
    uint8_t config;      /* the configuration byte taken (0 when refused) */
    uint32_t bdf_len;    /* L, the bytes the configuration lays out */
    uint32_t bdf_status; /* PHYRF_BDF_* */
    uint32_t caldata_status;
    uint32_t attached; /* non-zero once the attach ran to its end */
    const uint8_t *regdb;  /* the regulatory database image, null when absent or refused */
    uint32_t regdb_status; /* PHYRF_BDF_* of its check */
};
extern phyrf_attach_ctx *g_phyrf_attach_ctx;

/* The channel table of the RF layer. */
#define PHYRF_CHAN_TBL_ENTRIES 100u
#define PHYRF_CALDB_INDEX_NONE 0x3FFFFFFFu
struct phyrf_chan_entry {
    uint32_t freq; /* centre frequency, MHz */
    uint32_t in_caldb;
    uint32_t caldb_index;
};
struct phyrf_chan_tbl {
    phyrf_chan_entry e[PHYRF_CHAN_TBL_ENTRIES];
    uint8_t total;
    uint8_t countA;
    uint8_t countB;
    uint8_t firstA;
};
phyrf_chan_tbl *phyrf_chan_tbl_get(void);

/* Sub-band masks: channel i of a group is bit (31 - i % 32) of word i / 32. */
#define PHYRF_CALDB_MASK_WORDS 5u
extern uint32_t supportedsubBandsIncalDB_A[PHYRF_CALDB_MASK_WORDS];
extern uint32_t supportedsubBandsIncalDB_B[PHYRF_CALDB_MASK_WORDS];

/* Band bits of the board (1 = 5 GHz, 2 = 2.4 GHz, 4 = 6 GHz). */
#define PHYRF_BAND_5G 1u
#define PHYRF_BAND_2G 2u
#define PHYRF_BAND_6G 4u
uint32_t phyrf_bdf_get_supported_bands(void);

/* The band of a centre frequency as the calibration database groups it. */
uint32_t phyrf_caldb_band_of(uint32_t freq);
/* Builds the database's frequency groups from the channel table's marks:
 * the marked channels per band. */
struct phyrf_caldb_groups {
    uint32_t built;
    uint32_t per_band[3]; /* 5 GHz, 2.4 GHz, 6 GHz */
};
void phyrf_caldb_InitFreqGroups(void);
const phyrf_caldb_groups *phyrf_caldb_groups_get(void);

/* The 16-bit XOR of the half-words of [p, p + len) against 0xFFFF:
 * PHYRF_BDF_OK, PHYRF_BDF_ERR_NONE (no block), PHYRF_BDF_ERR_ODD_LEN, or
 * PHYRF_BDF_ERR_CHECKSUM after the log line "error in BDF CRC sum = %x\n".
 * The sum goes to *sum (when not null; 0 when none was taken). */
uint32_t phyrf_bdf_VerifyChecksum(const uint8_t *p, uint32_t len, uint16_t *sum);

/* The regulatory database's checked head. */
#define PHYRF_REGDB_CHECK_BYTES 25624u
/* The check of a regulatory database image of len bytes: PHYRF_BDF_OK
 * when its first 25624 bytes pass the checksum; an image shorter than
 * that is absent (PHYRF_BDF_ERR_NONE without bytes, else
 * PHYRF_BDF_ERR_SHORT); a failing one PHYRF_BDF_ERR_CHECKSUM. */
uint32_t phyrf_regulatory_CheckImage(const uint8_t *img, uint32_t len);

/* The bytes a configuration byte lays out (L). */
uint32_t phyrf_bdf_layout_len(uint8_t config);

/* The attach over an image of len bytes (the host's: nothing past len is
 * read).  phyrf_bdf_attach takes len from the platform's slot that holds
 * the image. */
void phyrf_bdf_attach_image(const uint8_t *bdf, uint32_t len, uint8_t *mac_out);

/* The microsecond timer's sync, which the WHAL registers before it runs
 * the attach (the WHAL owns the timer); the register defaults call it. */
extern void (*phyrf_attach_usec_sync_hook)(void);
