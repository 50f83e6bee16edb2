// Board-data images as a host builds them for the integrated radio: the
// base block and the regions the configuration byte (offset 402) names,
// with the checksum half-word that makes the 16-bit XOR of all half-words
// 0xFFFF.  wlanhost downloads one by default; tests build every
// configuration with the same function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

/* Where the configuration byte lies, and its region bits. */
constexpr size_t kBdfConfigOffset = 402;
constexpr uint8_t kBdfRegionA = 0x1;
constexpr uint8_t kBdfRegionB = 0x2; /* also enables the radar detector */
constexpr uint8_t kBdfRegionC = 0x4;

/* Bytes the image of configuration config holds. */
size_t bdf_image_len(uint8_t config);

/* Offsets of the regions of config (0 for a region it does not have). */
struct bdf_regions {
    size_t a = 0, b = 0, c = 0;
};
bdf_regions bdf_image_regions(uint8_t config);

/* An image of configuration config: a byte pattern from seed, the
 * configuration byte, and the last half-word set so that the checksum
 * holds. */
std::vector<uint8_t> bdf_image(uint8_t config, uint8_t seed = 1);

/* The fields of the image the merge and the board information read. */
constexpr size_t kBdfBoardDataRev = 17, kBdfRefDesign = 62, kBdfCustomer = 63, kBdfProject = 64;
constexpr size_t kBdfSwCalVersion = 345, kBdfVersion = 349, kBdfMergeMask = 389, kBdfCalDone = 393;
/* The PAPRD section of PHY 0 (its first byte the DPD enable, bytes 44-47
 * the range excluded from DPD, 54 and 55 the temperature recalibration). */
constexpr size_t kBdfPaprdAt = 4471;
/* The WiFi-radar calibration's enable byte. */
constexpr size_t kBdfWifiRadarAt = 26648;
/* The crystal's two capacitor trims (16 bits each; both 0 or both 0xFFFF:
 * none kept). */
constexpr size_t kBdfXtalCapInAt = 26308, kBdfXtalCapOutAt = 26310;
/* The 2.4 GHz section's RF record and, in it, the power-save mode byte
 * the RF front end's common stage reads. */
constexpr size_t kBdfRfRecord2gAt = 244, kBdfRfPowerSave2gAt = 3452;

/* Writes the 16-bit little-endian v at at and makes the checksum hold
 * again (through the image's last half-word). */
void bdf_put16(std::vector<uint8_t> &img, size_t at, uint16_t v);

/* wlanhost's default board data, made by bdf_builder: a 2.4 GHz image
 * (configuration 0x01) with the MAC address 02:0a:f5:00:00:07 in the
 * image, one 2x2 PHY, an empty configuration-address table, the checksum
 * at bytes 12-13 and its board information set (bdf version 0x0102, reference design
 * 3, customer 4, project 0x0506, board data revision 7) and no target
 * powers (its target row 0). */
std::vector<uint8_t> bdf_default_image();
/* The 2.4 GHz section's byte that keeps the cal DB across calibrations
 * (1) for a PHY on that band. */
constexpr size_t kBdfCalDbPersistent2gAt = 72;
/* The 2.4 GHz section's calibration time-out word (ms; 0 none) for a
 * PHY on that band. */
constexpr size_t kBdfCalTimeout2gAt = 68;
/* The default board data with PHY 0 on the 2.4 GHz band (its RF
 * capability mode flags name 2.4 GHz, not 5 GHz), that section's
 * persistence byte and calibration time-out word as given. */
std::vector<uint8_t> bdf_phy0_2g_image(uint8_t persistent, uint32_t cal_timeout_ms);
/* The same board with the cal DB kept (persistence byte 1) and no
 * calibration time-out (word 0). */
std::vector<uint8_t> bdf_caldb_persistent_image();
/* The calibration data beside it: the same band mask, board calibration
 * version 1, every calibration piece marked done and to merge, board
 * data revision 8. */
std::vector<uint8_t> caldata_default_image();

/* The PHY/RF layer's calibration database (download kind 7) as a host
 * lays it out for an image whose frequency table names no group rows:
 * the 1889348 bytes the checksum covers, PHY 0's header with
 * calFileVersionID 1 and calFileRevisionID 1, every channel summary
 * record unused (index 0xFFFF) and the checksum word at bytes 8-11, the
 * complement of the XOR of the 944674 half-words. */
constexpr uint32_t kCalDbAreaKind = 7;
constexpr size_t kCalDbAreaBytes = 1889348;
constexpr size_t kCalDbAreaSynopsisAt = 1861092;
constexpr size_t kCalDbAreaSynopsisBytes = 140;
constexpr size_t kCalDbAreaSynopsisRecords = 200;
std::vector<uint8_t> caldb_area_image();
/* Sets the checksum word of a calibration database area again. */
void caldb_area_seal(std::vector<uint8_t> &area);

/* The 16-bit XOR of the half-words of the first len bytes (len even). */
uint16_t bdf_xor16(const std::vector<uint8_t> &img, size_t len);

/* ---- the board-data builder ----------------------------------------------------------------
 * Builds an image field by field as a board's calibration tool writes it:
 * the band mask lays the band sections out after the common section (2.4,
 * 5, 6 GHz in that order, each only when present), every other byte starts
 * as fill, and build() writes the checksum half-word at bytes 12-13 last. */
enum class bdf_band { b2g, b5g, b6g };

/* One configuration-address entry: register address, mask, flags (bit 31
 * the phase, bits 0-24 the conditions) and one value per condition bit. */
struct bdf_cfg_entry {
    uint32_t addr, mask, flags;
    std::vector<uint32_t> values;
};

/* A band's transmit power calibration tables as the calibration tool
 * writes them: the TPC pier list (the calibration channels, MHz), the
 * calibration points (their count Max_TX_CAL_Gain_ID, 0: the board gives
 * none), the GLUT targets and PLUT PDADC targets, the power estimates,
 * the power-save and saturation settings, the green-TX flag and groups
 * (a gain group's mask marks calibration points, a GLUT group's GLUT
 * entries) and the one-point channels. */
struct bdf_tpc_tables {
    std::vector<uint16_t> chans;
    uint8_t numPoints = 0;
    std::vector<uint8_t> gainIdx;
    std::vector<int8_t> dacGain;
    std::vector<uint8_t> paCfg;
    std::vector<int16_t> glutTgt;
    std::vector<uint8_t> plutTgt;
    std::vector<int16_t> est;
    uint8_t psMode = 0;
    uint16_t psSwitch = 0, psSel = 0;
    uint8_t psatRelax = 0xFF; /* eighth dB; 0xFF: none */
    uint8_t greenTx = 0;
    uint64_t gainGrp[4] = {};
    uint16_t glutGrp[4] = {};
    uint8_t glutInfo = 0;
    std::vector<int16_t> extTgt;
    std::vector<uint16_t> opcChans;
};
/* Where the tables of a band lie in the image (absolute offsets). */
struct bdf_tpc_places {
    size_t block, piers, glut, clpc, opc;
};
bdf_tpc_places bdf_tpc_places_of(uint8_t band_mask, bdf_band b);
/* Bytes of a band's target power row. */
constexpr size_t kBdfTargetRowBytes = 276;
/* Bytes of a pier's GLUT and CLPC records. */
constexpr size_t kBdfGlutRecBytes = 132, kBdfClpcRecBytes = 80;

class bdf_builder {
public:
    explicit bdf_builder(uint8_t band_mask, uint8_t fill = 0);
    /* Every byte but the band mask from the pattern of bdf_image(seed). */
    bdf_builder &pattern(uint8_t seed);
    /* The MAC address at 22-27 and byte 66 (0: the image carries none). */
    bdf_builder &mac(const uint8_t addr[6], uint8_t in_image = 1);
    /* Raw fields of the common section. */
    bdf_builder &common8(size_t at, uint8_t v);
    bdf_builder &common16(size_t at, uint16_t v);
    bdf_builder &common32(size_t at, uint32_t v);
    /* Raw fields of a band section (ignored when the band is absent). */
    bdf_builder &band8(bdf_band b, size_t at, uint8_t v);
    bdf_builder &band16(bdf_band b, size_t at, uint16_t v);
    bdf_builder &band32(bdf_band b, size_t at, uint32_t v);
    /* The RF capability record of PHY 0: the mode-flag word (bytes 0-1) and
     * byte 9; the two regulatory codes (bytes 17-20). */
    bdf_builder &rf_capability(uint16_t flags, uint8_t byte9, uint16_t code0 = 0, uint16_t code1 = 0);
    /* The RF settings record of PHY 0: chain masks and the frequency
     * ranges (MHz; 0 leaves the firmware's defaults). */
    bdf_builder &chain_masks(uint16_t a, uint16_t b);
    bdf_builder &range_2g(uint16_t lo, uint16_t hi);
    bdf_builder &range_5g(uint16_t lo, uint16_t hi);
    bdf_builder &range_6g(uint16_t lo, uint16_t hi);
    /* Antenna gain entry i of band b: frequency (255: empty) and the two
     * chains' values. */
    bdf_builder &antenna_gain(bdf_band b, size_t i, uint16_t freq, uint8_t chain0, uint8_t chain1);
    /* RSSI thresholds: 20, 40, 80, 160 MHz and the kind-1 64 value. */
    bdf_builder &rssi_thresholds(const uint8_t t[5]);
    /* The TPC mode byte of the RF settings record (bits 0-2: 1 open loop,
     * 2 power detector, 3 voltage detector, 4 and 5 their own modes). */
    bdf_builder &tpc_mode(uint8_t mode);
    /* The CLPC threshold of band b (0: the firmware's default). */
    bdf_builder &clpc_threshold(bdf_band b, uint8_t v);
    /* The PHY word at 68 (hardware modes the board marks absent). */
    bdf_builder &phy_word(uint32_t w);
    /* The configuration-address table, entries in order (a zero address
     * word ends it); entries past its 256 words are cut. */
    bdf_builder &config_table(const std::vector<bdf_cfg_entry> &entries);
    /* The raw 256 words of the table (for tables no sound tool writes). */
    bdf_builder &config_words(const std::vector<uint32_t> &words);
    /* The CTL block at kCtlBlockAt of the common section. */
    bdf_builder &ctl(const std::vector<uint8_t> &block);
    /* GPIO table entry i (of kBdfGpioEntries from kBdfGpioTableAt): the
     * frequency range (an entry of low frequency 0 ends the table), the
     * GPIO number, its direction, pull, drive strength and output value. */
    bdf_builder &gpio(size_t i, int16_t lo, int16_t hi, uint16_t gpio, uint8_t dir, uint8_t pull, uint8_t drive,
                      uint8_t out);
    /* The chains' masks of the 5 GHz receive gain calibration record (the
     * masks the factory calibrations take their chains from). */
    bdf_builder &cal_chain_masks(uint16_t chain0, uint16_t chain1);
    /* The transmit power calibration tables of band b (ignored when the
     * band is absent); entries past a table's capacity are cut. */
    bdf_builder &tpc_tables(bdf_band b, const bdf_tpc_tables &t);
    /* Byte i of band b's target power row (half dB; the row of the normal
     * frequencies, or with ext that of 5 GHz above 5845 MHz and of 6 GHz
     * above 6425 MHz; 2.4 GHz has one row).  A row has kBdfTargetRowBytes,
     * one per rate group and MCS; bytes past it are ignored. */
    bdf_builder &target_power(bdf_band b, size_t i, uint8_t half_db, bool ext = false);
    /* Every byte of the row at half_db. */
    bdf_builder &target_powers(bdf_band b, uint8_t half_db, bool ext = false);
    /* The image with its checksum. */
    std::vector<uint8_t> build() const;

private:
    std::vector<uint8_t> img_;
    size_t band_at(bdf_band b) const;
};

/* ---- CTL blocks ------------------------------------------------------------------------------
 * The board's conformance test limits as a calibration tool writes them:
 * the block the image holds in its common section at kCtlBlockAt, and the
 * block the host pushes to replace it (wlanhost pdev ctl-table).  Every
 * byte starts 0; bytes() writes the block checksum (the complement of the
 * XOR of the 16-bit words from byte 8 on) at bytes 0-1 last. */
constexpr size_t kCtlBlockBytes = 24880, kCtlBlockAt = 1036;
/* The GPIO table of the common section: entries of 20 bytes. */
constexpr size_t kBdfGpioTableAt = 27724, kBdfGpioEntryBytes = 20, kBdfGpioEntries = 6;
/* Fragments of a push: a header of four words {PHY, sequence, end flag,
 * total length}, then at most kCtlFragData bytes of the block. */
constexpr size_t kCtlFragHeader = 16, kCtlFragData = 1524;

class ctl_block {
public:
    ctl_block();
    /* Regulatory rule i (0-199): frequency-range id, rule type, CTL region
     * group, power-rule and array-gain-rule indices. */
    ctl_block &rule(size_t i, uint8_t range_id, uint8_t type, int8_t region_group, uint8_t power_rule, uint8_t ag_rule);
    /* Power rule i (0-63): antenna-gain allowance (quarter dB, a multiple of
     * 4), EIRP, total and PSD limits (dB; 255 none), PSD kind, the six
     * per-bandwidth PSD bytes. */
    ctl_block &power_rule(size_t i, uint8_t allowance, uint8_t eirp, uint8_t total, uint8_t psd, uint8_t psd_kind,
                          const uint8_t per_bw[6] = nullptr);
    /* Array-gain rule i (0-7): the kinds for EIRP, total and PSD (high
     * nibble without beamforming, low nibble with). */
    ctl_block &ag_rule(size_t i, uint8_t eirp, uint8_t total, uint8_t psd);
    /* Exception entry i (0-2199) and the index entry of (band, region
     * group, BDF CTL group): its first and last entry. */
    ctl_block &exception(size_t i, int8_t region_group, uint8_t group, uint16_t freq, int8_t value);
    ctl_block &exception_index(bdf_band b, size_t region_group, size_t group, uint16_t first, uint16_t last);
    /* Margin of a band and antenna gain of sub-band 0-8 (quarter dB). */
    ctl_block &margin(bdf_band b, int8_t v);
    ctl_block &antenna_gain(size_t sub_band, int8_t v);
    ctl_block &raw8(size_t at, uint8_t v);
    /* The block with its checksum. */
    std::vector<uint8_t> bytes() const;

private:
    std::vector<uint8_t> b_;
};
/* The fragments (header and data) of a push of block for PHY phy. */
std::vector<std::vector<uint8_t>> ctl_fragments(const std::vector<uint8_t> &block, uint32_t phy = 0);
/* One fragment with the given header words and data bytes of block from
 * offset at. */
std::vector<uint8_t> ctl_fragment(uint32_t phy, uint32_t seq, uint32_t end, uint32_t total,
                                  const std::vector<uint8_t> &data);

/* Offset of band b's section in an image of band_mask (0 when absent). */
size_t bdf_band_offset(uint8_t band_mask, bdf_band b);
/* Rewrites the checksum at bytes 12-13 so that the 16-bit XOR of all
 * half-words of the first len bytes is 0xFFFF (an odd length's last byte
 * counts as a half-word of its own). */
void bdf_seal(std::vector<uint8_t> &img, size_t len);

/* One line saying what the radio's attach makes of img: its configuration
 * byte, the regions and the detector it names, and whether the length and
 * the checksum hold ("   board data: ..."). */
std::string bdf_image_describe(const std::vector<uint8_t> &img);

}  // namespace host
