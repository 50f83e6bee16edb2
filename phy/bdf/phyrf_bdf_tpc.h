/*
 * The TPC tables the transceiver's TPC sub-component loads at channel
 * set-up, built from the board's calibration data: the GLUT point frames
 * of one chain of a pier, the ALUT of a chain's CLPC points with its CLPC
 * threshold, and the small conversions of frequency bins, channel numbers
 * and pier searches.
 *
 * The inputs are board-data records the host downloaded, so every index
 * taken from them is clamped to its table: no record makes a builder read
 * or write outside the records and tables it is given.  Runs on the
 * PHY/RF layer's thread; keeps no state.
 */
#pragma once

#include <cstdint>

/* GLUT points per chain and their bytes; a pier's GLUT record. */
#define PHYRF_TPC_GLUT_POINTS 16u
#define PHYRF_TPC_GLUT_RECORD_BYTES 132u
#define PHYRF_TPC_GLUT_CHAIN_BYTES 64u
/* The argument block of one GLUT point (transceiver command 0x10803). */
#define PHYRF_TPC_GLUT_FRAME_BYTES 24u
/* CLPC points of one chain (4 bytes each: reading, power, two unused). */
#define PHYRF_TPC_CLPC_POINTS 10u
#define PHYRF_TPC_CLPC_CHAIN_BYTES 40u
/* ALUT slots. */
#define PHYRF_TPC_ALUT_SLOTS 32u
/* The gain-step record (pre-calibration data): valid flag, power byte,
 * reference gain index, power offset, ..., 15 gain steps from byte 6, the
 * second-table offset at 21. */
#define PHYRF_TPC_GAIN_REC_BYTES 22u

/* What one chain's GLUT programming takes besides the pier record. */
struct phyrf_tpc_glut_in {
    uint32_t handle;    /* PHY handle word */
    uint32_t chain;     /* 0 or 1 */
    uint8_t byte185;    /* power offset of the band's pre-calibration data */
    uint32_t max_index; /* GetMaxGlutIndex: points below it get a gain step */
    int16_t offset;     /* one-point GLUT + TPC offsets and the chain's GLUT power offset */
    uint16_t min_dac;   /* minimum DAC gain of the chain */
    uint32_t segment;   /* 0 primary, 1 secondary 80 MHz */
};

/* The 16 point frames of in.chain of the pier's GLUT record (132 bytes) in
 * frames; the rise index (the last point whose next point's power is
 * higher, 0 when none) in *rise. */
void phyrf_tpc_GlutFrames(const uint8_t record[PHYRF_TPC_GLUT_RECORD_BYTES], const phyrf_tpc_glut_in &in,
                          uint8_t frames[PHYRF_TPC_GLUT_POINTS][PHYRF_TPC_GLUT_FRAME_BYTES], uint8_t *rise);

/* What the ALUT generation takes besides the chain's points. */
struct phyrf_tpc_alut_in {
    const uint8_t *gain_rec;  /* the band's gain-step record (22 bytes) */
    const uint8_t *steps_rec; /* the record the gain steps come from (null: gain_rec) */
    int16_t offset;           /* power offset o */
    uint32_t floor;           /* the threshold's floor: 2 on a 320 MHz channel, else the board's */
};

/* Builds the ALUT of the chain's CLPC points: values V and gain indexes I
 * of the 32 slots and the CLPC threshold.  0, and no output, when the
 * points hold no PDADC reading (logged). */
uint32_t phyrf_tpc_device_AlutGeneration(const uint8_t points[PHYRF_TPC_CLPC_CHAIN_BYTES], const phyrf_tpc_alut_in &in,
                                         uint16_t values[PHYRF_TPC_ALUT_SLOTS], uint16_t gains[PHYRF_TPC_ALUT_SLOTS],
                                         int16_t *threshold);

/* The pier of frequency f among count 16-bit piers: 1 with *lo = *hi when
 * one pier serves, 0 with the two neighbours around f. */
uint32_t phyrf_bdf_FindPierIndex(uint32_t f, const uint16_t *piers, uint32_t count, uint16_t *lo, uint16_t *hi);
/* MHz of a frequency bin of band index band (0 5 GHz, 1 2.4 GHz, 2 6 GHz);
 * bins 0 and 255 unchanged. */
uint32_t phyrf_bdf_Fbin2Freq(uint32_t bin, uint32_t band);
/* The channel number of f MHz (0 when it names none). */
uint32_t phyrf_bdf_Freq2Chan(uint32_t f);
/* The complement of the XOR of the (size + 1) / 2 little-endian half-words
 * of buf (an odd size's last byte a half-word of its own). */
void phyrf_bdf_CalcChecksum(const uint8_t *buf, uint32_t size, uint16_t *out);
/* The CTL region group of a CTL region. */
uint32_t phyrf_bdf_GetCtlRegionGroup(uint32_t region);

/* ---- the PLUT ---------------------------------------------------------------------------- */

/* The GLUT power offset of the chain being programmed (an unsigned byte of
 * eighths of a dB), added to the PLUT's powers while the band's offset
 * flag is set. */
extern uint8_t phyrf_tpc_glut_power_offset;
/* The current band's offset flag (the byte after its antenna-gain values;
 * 0 when the section is absent). */
uint8_t phyrf_tpc_GetBandOffsetFlag(void);
/* The smallest of n bytes; 255 for n = 0. */
uint8_t phyrf_tpc_MinByte(const uint8_t *bytes, uint32_t n);
/* The 256-entry power table of a chain's CLPC points (up to ten {x, y}
 * points of 4 bytes, decreasing x, ended by x = 0), indexed by the PDADC
 * reading, with the power offset and TPC mode (3: linear in x, else
 * through the power conversion table). */
void phyrf_tpc_BuildPlut(const uint8_t points[PHYRF_TPC_CLPC_CHAIN_BYTES], uint8_t table[256], int32_t offset,
                         uint32_t mode);
/* The power conversion table: 160 log10(x) - 128 rounded, limited to
 * 0..255. */
uint8_t phyrf_tpc_PowerConv(uint32_t x);

/* ---- the channel's GLUT and CLPC tables -------------------------------------------------- */

/* A band's TPC calibration data as the board-data class reports it: the
 * pier list (16-bit MHz, ended by 255 or the capacity), the GLUT records
 * (132 bytes per pier), the CLPC records (80 bytes per pier: chain 0's 40
 * bytes, then chain 1's) and pre-calibration byte 185. */
struct phyrf_tpc_cal_info {
    const uint16_t *piers;
    uint32_t capacity;
    const uint8_t *glut;
    const uint8_t *clpc;
    const uint8_t *byte185;
};

/* The TPC sub-component's command ids the table loads send. */
#define PHYRF_TPC_CMD_TABLE_OFFSET 0x10800u
#define PHYRF_TPC_CMD_GLUT_POINT 0x10803u
#define PHYRF_TPC_CMD_PLUT 0x10804u
#define PHYRF_TPC_CMD_ALUT 0x10805u

/* Where the table loads send their commands: the transceiver's TPC
 * sub-component (argument blocks of little-endian words). */
class phyrf_tpc_cmd_sink {
public:
    virtual ~phyrf_tpc_cmd_sink() = default;
    virtual void send(uint32_t id, const uint8_t *args, uint32_t len) = 0;
};

/* The piers before the first 255, at most the capacity. */
uint32_t phyrf_tpc_PierCount(const phyrf_tpc_cal_info &cal);
/* The pier serving f among count piers: the one pier, or of two the one
 * nearer to f (the lower on a tie). */
uint32_t phyrf_tpc_device_GetGlutPierIndex(uint32_t f, const uint16_t *piers, uint32_t count);

/* What one segment's GLUT load takes besides the calibration data. */
struct phyrf_tpc_glut_update_in {
    uint32_t handle;
    uint32_t band;       /* band index of the channel */
    uint32_t search_mhz; /* the pier search frequency */
    uint32_t segment;    /* 0 primary, 1 secondary 80 MHz */
    uint32_t chain_mask; /* union of the transmit and second chain masks */
    uint32_t inter_chain;
    uint8_t tpc_byte;        /* the board's TPC byte: 1 drops the one-point GLUT offset */
    int8_t glut_offset[2];   /* one-point GLUT offset per chain */
    int8_t tpc_offset[2];    /* one-point TPC offset per chain */
    uint8_t power_offset[2]; /* GLUT power offset per chain (0 without the band's flag) */
    uint16_t min_dac[2];
    uint32_t max_index; /* GetMaxGlutIndex */
};

/* Loads the GLUT of every programmed chain of the pier serving
 * in.search_mhz: a table-offset command, then the 16 point frames.  The
 * pier used, or -1 when the data is missing or the band has no piers
 * (logged); the rise index of the last chain in *rise. */
int32_t phyrf_tpc_device_GlutUpdate(const phyrf_tpc_cal_info &cal, const phyrf_tpc_glut_update_in &in,
                                    phyrf_tpc_cmd_sink &sink, uint8_t *rise);

/* What the CLPC tables' load takes besides the calibration data. */
struct phyrf_tpc_clpc_update_in {
    uint32_t handle;
    uint32_t band;
    uint32_t search_mhz; /* the primary centre, or the secondary on 80+80 */
    uint32_t chain_mask; /* transmit chain mask */
    uint32_t mode_class;
    uint32_t tpc_mode; /* the board's TPC mode (low 3 bits used) */
    uint32_t is_8080;  /* only chain 1's tables load */
    int8_t tpc_offset[2];
    int8_t two_offset[2];
    const uint8_t *gain_rec;
    uint32_t floor;
};

/* Builds and loads each loaded chain's PLUT and ALUT from the CLPC points
 * of the pier (or the two piers, interpolated) serving in.search_mhz; the
 * largest CLPC threshold in *threshold.  1 when the tables load. */
uint32_t phyrf_tpc_device_ClpcPlutAlutUpdate(const phyrf_tpc_cal_info &cal, const phyrf_tpc_clpc_update_in &in,
                                             phyrf_tpc_cmd_sink &sink, int16_t *threshold);

/* ---- the power calibration hand-over and the OLPC timer ---------------------------------- */

struct phyrf_phy_ctx;
struct wal_channel;
struct cmnos_timer;

/* Programs the channel's power calibration unless its flags carry 0x400
 * (logged): the calibration-enable decision of the TPC sub-component,
 * kept as the last result, then CLPC enabling with the CLPC threshold.
 * The gain the board's pre-calibration record gives in *gain. */
void phyrf_tpc_SetPowerCalTable(phyrf_phy_ctx *phy, const wal_channel *chan, uint16_t *gain, uint32_t cause,
                                uint32_t home);
/* The result of the last calibration-enable decision. */
uint8_t phyrf_tpc_LastCalEnable(void);
/* The CLPC threshold the CLPC tables' load left. */
extern int16_t phyrf_tpc_clpc_threshold;

/* Arms (enable non-zero) or disarms the one-shot OLPC temperature
 * compensation timer on a home channel in mission mode; a repeated state
 * changes nothing. */
void phyrf_tpc_OlpcTempCompEnable(phyrf_phy_ctx *phy, uint32_t enable);
/* The timer's run: re-arms and runs the transceiver's OLPC set-up while
 * the calibration profile allows it. */
void phyrf_tpc_OlpcTempCompTimerHandler(cmnos_timer *timer, uint32_t handle);
/* The timer's period (microseconds). */
#define PHYRF_TPC_OLPC_PERIOD_US 100000u
/* The OLPC timer (tests read its state). */
cmnos_timer *phyrf_tpc_olpc_timer(void);
/* The OLPC state and timer back to their start (tests). */
void phyrf_tpc_olpc_forget(void);

/* The TPC calibration frequency i of the band (2.4 GHz when band_2g is
 * set, else 5 GHz, or 6 GHz for a value from 5925 to 7125 MHz) set to
 * value in the primary pier list: 1 done, 0 refused (a scheme other than
 * 0, an index past the band's list or a band the board does not have).
 * The write leaves the checksum as it is. */
uint32_t phyrf_bdf_SetTpcCalFreq(uint32_t band_2g, uint32_t i, uint32_t value, uint32_t scheme);
/* A band's entry count of the calibration channels (band_2g 1 = 2.4 GHz)
 * stored in the board data's calibration-channel record with value, and
 * the count of its power-offset entries with their offset mode: the
 * transceiver's answer. */
uint32_t phyrf_bdf_TrxCmd11665_k0(uint32_t band_2g, uint32_t count, uint32_t value, uint32_t phyId);
uint32_t phyrf_bdf_TrxCmd11665_k1(uint32_t band_2g, uint32_t count, uint32_t mode, uint32_t phyId);
/* The two calibration option bytes handed to the board data with their
 * flag (mode 0 or 1; a mode above 1 changes nothing), and as they are. */
struct phyrf_bdf_cal_options {
    uint8_t a, b, flag;
};
void phyrf_bdf_CalOptionSet(uint8_t a, uint8_t b, uint32_t mode);
phyrf_bdf_cal_options phyrf_bdf_CalOptions(void);
void phyrf_bdf_cal_options_forget(void);
/* The board's target power of a rate: {PHY, channel record, rate code,
 * target-power class, option, output byte}; the output keeps 255 when the
 * board has none. */
#define PHYRF_BDF_CMD_GET_TARGET_POWER 0x11685u
