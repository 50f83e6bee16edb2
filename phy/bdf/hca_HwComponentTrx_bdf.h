/*
 * The transceiver's board-data sub-component: the interface class with
 * its default answers, the generation class of the version-2 board-data
 * layout (field getters, the MAC address at start of day, the
 * configuration-address table) and the transceiver chip's class.
 *
 * It reads the attached image through the bounded view of
 * phyrf_bdf_view.h, so any image the host downloads answers defaults,
 * zeros or nulls where its fields are absent.  It runs on the caller's
 * thread (attach, channel set-up, factory test) and takes no lock.
 */
#pragma once

#include <cstdint>

#include "phy/hca_MemUtils.h"
#include "phy/hca_ProcessCmd.h"
#include "phy/phyrf_bdf_view.h"

struct wal_channel;
struct phyrf_phy_ctx;

/* The board-data interface's command ids: its base and each method's
 * number from it.  Methods the interface gives no name keep their number
 * (HCA_BDF_METHOD_...): this class answers them with the interface's
 * defaults. */
constexpr uint32_t HCA_BDF_BASE = 0x11600u;
enum hca_bdf_cmd : uint32_t {
    HCA_BDF_INIT = HCA_BDF_BASE + 0x000u,
    HCA_BDF_GET_REG_CAPABILITIES = HCA_BDF_BASE + 0x005u,
    HCA_BDF_SET_MIMO_GAIN_TABLES = HCA_BDF_BASE + 0x007u,
    /* Field access of the common section and the band sections. */
    HCA_BDF_SET_BOARD_VALUES = HCA_BDF_BASE + 0x00Cu,
    HCA_BDF_GET_CONFIG_CHAIN_MASKS = HCA_BDF_BASE + 0x013u,
    HCA_BDF_GET_PWR_OFFSET = HCA_BDF_BASE + 0x015u,
    HCA_BDF_SET_CCA_THRESH = HCA_BDF_BASE + 0x019u,
    HCA_BDF_GET_RSSI_OFFSET = HCA_BDF_BASE + 0x023u,
    HCA_BDF_GET_PRE_CAL_DATA = HCA_BDF_BASE + 0x02Cu,
    HCA_BDF_GET_PWR_DELTA_PER_CHAIN = HCA_BDF_BASE + 0x02Du,
    HCA_BDF_GET_SW_CAL_VERSION = HCA_BDF_BASE + 0x02Fu,
    HCA_BDF_GET_CAL_VERSION_DETAILS = HCA_BDF_BASE + 0x030u,
    HCA_BDF_GET_SPUR_MIT = HCA_BDF_BASE + 0x033u,
    HCA_BDF_GET_BDF_CHAIN_MASKS = HCA_BDF_BASE + 0x037u,
    HCA_BDF_GET_XTAL_CAL_VALUE = HCA_BDF_BASE + 0x039u,
    HCA_BDF_GET_MAX_RATE_PWR_MULTIPLIER = HCA_BDF_BASE + 0x03Cu,
    HCA_BDF_SET_INI_VERSION = HCA_BDF_BASE + 0x03Du,
    HCA_BDF_GET_PHY_BAND_WORD = HCA_BDF_BASE + 0x04Du,
    HCA_BDF_GET_PHY_BAND_BYTE = HCA_BDF_BASE + 0x04Eu,
    HCA_BDF_PROGRAM_AGC_ENERGY_DET_THR = HCA_BDF_BASE + 0x04Fu,
    HCA_BDF_GET_BAND_BLOCK = HCA_BDF_BASE + 0x052u,
    HCA_BDF_IS_COMMON_BYTE_SET = HCA_BDF_BASE + 0x055u,
    HCA_BDF_GET_ONE_POINT_STATUS = HCA_BDF_BASE + 0x05Au,
    HCA_BDF_SET_FEM_LNA_SETTINGS = HCA_BDF_BASE + 0x06Du,
    HCA_BDF_GET_CHAN_PARAM = HCA_BDF_BASE + 0x073u,
    HCA_BDF_GET_ACR_SETTING = HCA_BDF_BASE + 0x080u,
    HCA_BDF_METHOD_083 = HCA_BDF_BASE + 0x083u,
    HCA_BDF_GET_COMMON_NIBBLE = HCA_BDF_BASE + 0x0C4u,
    HCA_BDF_IS_COMMON_NIBBLE_SET = HCA_BDF_BASE + 0x0C5u,
    HCA_BDF_GET_FTM_CAL_DB_SKIP_REGEN = HCA_BDF_BASE + 0x0C0u,
    HCA_BDF_GET_CAL_DB_CHANNEL_LIST_FLAG = HCA_BDF_BASE + 0x0C7u,
    HCA_BDF_GET_CAL_DB_CHANNEL_LIST_REPEAT = HCA_BDF_BASE + 0x0C8u,
    HCA_BDF_METHOD_0CF = HCA_BDF_BASE + 0x0CFu,
    HCA_BDF_METHOD_0D0 = HCA_BDF_BASE + 0x0D0u,
    HCA_BDF_METHOD_0D1 = HCA_BDF_BASE + 0x0D1u,
    HCA_BDF_APPLY_GPIO_FOR_FREQ = HCA_BDF_BASE + 0x0D7u,
    HCA_BDF_PROGRAM_XTAL_CAP = HCA_BDF_BASE + 0x0F2u,
    HCA_BDF_GET_RF_CAPABILITY_RECORD = HCA_BDF_BASE + 0x129u,
    HCA_BDF_METHOD_12A = HCA_BDF_BASE + 0x12Au,
    HCA_BDF_METHOD_12B = HCA_BDF_BASE + 0x12Bu,
    HCA_BDF_METHOD_12E = HCA_BDF_BASE + 0x12Eu,
    HCA_BDF_METHOD_137 = HCA_BDF_BASE + 0x137u,
    HCA_BDF_SET_CCA_REGION_6G = HCA_BDF_BASE + 0x161u,
    HCA_BDF_SET_CCA_REGION_2G5G = HCA_BDF_BASE + 0x162u,
    HCA_BDF_METHOD_164 = HCA_BDF_BASE + 0x164u,
    HCA_BDF_METHOD_17C = HCA_BDF_BASE + 0x17Cu,
    HCA_BDF_METHOD_17D = HCA_BDF_BASE + 0x17Du,
    HCA_BDF_METHOD_19C = HCA_BDF_BASE + 0x19Cu,
    HCA_BDF_GET_CTL_DATA = HCA_BDF_BASE + 0x1BFu,
    HCA_BDF_GET_BAND_RECORD_BYTE26 = HCA_BDF_BASE + 0x00Eu,
    HCA_BDF_GET_BAND_RECORD_BYTE27 = HCA_BDF_BASE + 0x00Fu,
    HCA_BDF_GET_TGT_11G_POWER_TABLE = HCA_BDF_BASE + 0x011u,
    HCA_BDF_GET_TGT_11A_POWER_TABLE = HCA_BDF_BASE + 0x012u,
    HCA_BDF_PROCESS_CONFIG_ADDR = HCA_BDF_BASE + 0x021u,
    HCA_BDF_GET_RTT_DELAYS = HCA_BDF_BASE + 0x024u,
    HCA_BDF_PROGRAM_RTT_DELAYS_11AZ_VREG = HCA_BDF_BASE + 0x188u,
    HCA_BDF_SET_CAL_DONE = HCA_BDF_BASE + 0x02Eu,
    HCA_BDF_GET_SAR_SET_VALUES = HCA_BDF_BASE + 0x025u,
    HCA_BDF_GET_ANTENNA_GAIN_FOR_CHAN = HCA_BDF_BASE + 0x041u,
    HCA_BDF_GET_ONE_POINT_TPC_OFFSET = HCA_BDF_BASE + 0x046u,
    HCA_BDF_GET_BAND_LIMIT_GROUP = HCA_BDF_BASE + 0x049u,
    HCA_BDF_GET_COMMON_BAND_FLAGS = HCA_BDF_BASE + 0x04Cu,
    HCA_BDF_GET_FIRST_BAND_BYTE = HCA_BDF_BASE + 0x06Cu,
    HCA_BDF_SET_OTP_FLAGS = HCA_BDF_BASE + 0x067u,
    HCA_BDF_METHOD_06F = HCA_BDF_BASE + 0x06Fu,
    HCA_BDF_GET_FREQ_RANGE_5G = HCA_BDF_BASE + 0x07Cu,
    HCA_BDF_CLEAR_RXGAIN_CAL_DATA = HCA_BDF_BASE + 0x086u,
    HCA_BDF_GET_FREQ_RANGE_2G = HCA_BDF_BASE + 0x07Du,
    HCA_BDF_METHOD_07E = HCA_BDF_BASE + 0x07Eu,
    HCA_BDF_GET_PIER_LIST_KIND = HCA_BDF_BASE + 0x081u,
    HCA_BDF_IS_6G_ENABLED = HCA_BDF_BASE + 0x091u,
    HCA_BDF_METHOD_092 = HCA_BDF_BASE + 0x092u,
    HCA_BDF_METHOD_096 = HCA_BDF_BASE + 0x096u,
    HCA_BDF_GET_RSSI_THRESH = HCA_BDF_BASE + 0x09Cu,
    HCA_BDF_GET_GAIN_STEP_RECORD = HCA_BDF_BASE + 0x0AAu,
    HCA_BDF_GET_RXGAIN_RESULT = HCA_BDF_BASE + 0x0ACu,
    HCA_BDF_LOAD_RXGAIN_CFG_LOCAL = HCA_BDF_BASE + 0x0ADu,
    HCA_BDF_GET_RXGAIN_CFG_LOCAL_BY_BAND = HCA_BDF_BASE + 0x0AEu,
    HCA_BDF_GET_RXGAIN_CFG_BYTE0 = HCA_BDF_BASE + 0x0AFu,
    HCA_BDF_GET_RXGAIN_CFG_BYTE4 = HCA_BDF_BASE + 0x0B0u,
    HCA_BDF_GET_RXGAIN_CFG_FREQ = HCA_BDF_BASE + 0x0B1u,
    HCA_BDF_GET_RXGAIN_CHAIN_MASK = HCA_BDF_BASE + 0x0B2u,
    HCA_BDF_STORE_RXGAIN_CFG_LOCAL = HCA_BDF_BASE + 0x0B3u,
    HCA_BDF_SET_RXGAIN_TABLE_AT2 = HCA_BDF_BASE + 0x0B4u,
    HCA_BDF_SET_RXGAIN_TABLE_AT0 = HCA_BDF_BASE + 0x0B5u,
    HCA_BDF_SET_RXGAIN_TABLE_AT8 = HCA_BDF_BASE + 0x0B6u,
    HCA_BDF_SET_RXGAIN_TABLE_AT4 = HCA_BDF_BASE + 0x0B7u,
    HCA_BDF_GET_NOISE_FLOOR_BYTE = HCA_BDF_BASE + 0x0C2u,
    HCA_BDF_GET_ANI_SETTING_KIND3 = HCA_BDF_BASE + 0x0E8u,
    HCA_BDF_GET_ANI_SETTING_KIND2 = HCA_BDF_BASE + 0x0E9u,
    HCA_BDF_GET_ANI_SETTING_KIND6 = HCA_BDF_BASE + 0x0EAu,
    HCA_BDF_GET_ANI_SETTING_KIND5 = HCA_BDF_BASE + 0x0EBu,
    HCA_BDF_GET_ANI_SETTING_KIND4 = HCA_BDF_BASE + 0x0ECu,
    HCA_BDF_GET_ANI_SETTING_KIND0 = HCA_BDF_BASE + 0x0EDu,
    HCA_BDF_GET_ANI_SETTING_KIND7 = HCA_BDF_BASE + 0x0EEu,
    HCA_BDF_GET_CFG_BITS_26008 = HCA_BDF_BASE + 0x0F0u,
    HCA_BDF_METHOD_106 = HCA_BDF_BASE + 0x106u,
    HCA_BDF_GET_CTL_SUPPORTED_INFO = HCA_BDF_BASE + 0x10Fu,
    HCA_BDF_GET_CTL_EXCEPTION_VALUE = HCA_BDF_BASE + 0x110u,
    HCA_BDF_GET_TPC_FLAG = HCA_BDF_BASE + 0x113u,
    HCA_BDF_METHOD_112 = HCA_BDF_BASE + 0x112u,
    HCA_BDF_GET_BDF = HCA_BDF_BASE + 0x124u,
    HCA_BDF_GET_2G_SECTION = HCA_BDF_BASE + 0x125u,
    HCA_BDF_GET_5G_SECTION = HCA_BDF_BASE + 0x126u,
    HCA_BDF_GET_6G_SECTION = HCA_BDF_BASE + 0x127u,
    HCA_BDF_GET_RF_SETTINGS_RECORD = HCA_BDF_BASE + 0x128u,
    HCA_BDF_GET_RXGAIN_TABLE_AT8 = HCA_BDF_BASE + 0x130u,
    HCA_BDF_GET_RXGAIN_CFG_BYTE2 = HCA_BDF_BASE + 0x133u,
    HCA_BDF_GET_RXGAIN_CFG_BYTE3 = HCA_BDF_BASE + 0x134u,
    HCA_BDF_GET_PHY_BAND = HCA_BDF_BASE + 0x136u,
    HCA_BDF_GET_ANI_SETTING_KIND1 = HCA_BDF_BASE + 0x13Au,
    HCA_BDF_METHOD_13D = HCA_BDF_BASE + 0x13Du,
    HCA_BDF_SET_TPC_FLAG = HCA_BDF_BASE + 0x144u,
    HCA_BDF_SET_ANI_SETTING_BYTE = HCA_BDF_BASE + 0x1D2u,
    HCA_BDF_UPDATE_CAL_DONE = HCA_BDF_BASE + 0x145u,
    HCA_BDF_HAS_2G_OPERATION = HCA_BDF_BASE + 0x159u,
    HCA_BDF_GET_CHIP_BOARD_RECORD = HCA_BDF_BASE + 0x15Au,
    HCA_BDF_GET_CHIP_BAND_RECORD_2G = HCA_BDF_BASE + 0x15Bu,
    HCA_BDF_GET_CHIP_BAND_RECORD_5G = HCA_BDF_BASE + 0x15Cu,
    HCA_BDF_GET_CHIP_BAND_RECORD_6G = HCA_BDF_BASE + 0x15Du,
    HCA_BDF_METHOD_163 = HCA_BDF_BASE + 0x163u,
    HCA_BDF_GET_PER_PKT_CHAIN_MASK = HCA_BDF_BASE + 0x17Eu,
    HCA_BDF_SET_TGT_R2P_TABLE = HCA_BDF_BASE + 0x180u,
    HCA_BDF_METHOD_181 = HCA_BDF_BASE + 0x181u,
    HCA_BDF_METHOD_185 = HCA_BDF_BASE + 0x185u,
    HCA_BDF_METHOD_19F = HCA_BDF_BASE + 0x19Fu,
    HCA_BDF_GET_MAX_GLUT_INDEX = HCA_BDF_BASE + 0x1ABu,
    HCA_BDF_SET_CTL_TABLE = HCA_BDF_BASE + 0x1AEu,
    HCA_BDF_SET_TRANSMIT_POWER = HCA_BDF_BASE + 0x00Bu,
    HCA_BDF_GET_CTL_PWR_PER_CHAIN = HCA_BDF_BASE + 0x089u,
    HCA_BDF_GET_HEAVY_CLIP_CONFIG = HCA_BDF_BASE + 0x070u,
    HCA_BDF_GET_CTL_EXCEPTION_TABLE_SIZE = HCA_BDF_BASE + 0x1AFu,
    HCA_BDF_GET_CTL_EXCEPTION_PARM = HCA_BDF_BASE + 0x1B0u,
    HCA_BDF_SET_CTL_EXCEPTION_PARM = HCA_BDF_BASE + 0x1B1u,
    HCA_BDF_GET_CTL_POWER_PER_RATE = HCA_BDF_BASE + 0x1B2u,
    HCA_BDF_GET_CTL_INFO2 = HCA_BDF_BASE + 0x1B3u,
    HCA_BDF_SET_CTL_INFO3 = HCA_BDF_BASE + 0x1B4u,
    HCA_BDF_GET_CTL_EXCEPTION_VALUE_BY_SUBBAND = HCA_BDF_BASE + 0x1B5u,
    HCA_BDF_METHOD_1CA = HCA_BDF_BASE + 0x1CAu,
    HCA_BDF_GET_RXGAIN_CAL_SUPPORT = HCA_BDF_BASE + 0x1BCu,
    HCA_BDF_GET_CUST_BOARD_SPECIFIC_FLAGS = HCA_BDF_BASE + 0x1CEu,
    HCA_BDF_UPDATE_MAX_TX_POWER = HCA_BDF_BASE + 0x193u,
    HCA_BDF_SET_USER_MAX_POWER = HCA_BDF_BASE + 0x1CDu,
    HCA_BDF_GET_RATE_CLASS_MAX_POWER = HCA_BDF_BASE + 0x1D0u,
    HCA_BDF_SET_USER_POWER_LIMIT = HCA_BDF_BASE + 0x01Du,
    HCA_BDF_GET_TPC_INFO = HCA_BDF_BASE + 0x017u,
    HCA_BDF_GET_RATE_TARGET_PWR = HCA_BDF_BASE + 0x075u,
};

/* The regulatory capability record GetRegCapabilities fills: the first
 * word is the caller's, then the words in order. */
struct phyrf_bdf_reg_caps {
    uint32_t first;
    uint32_t reg_code0, reg_code1;
    uint32_t seven, freq_word;
    uint32_t mode;
    uint32_t lo_2g, hi_2g, lo_5g, hi_5g;
    uint32_t cap;
    uint32_t zero[4];
};

/* The device record GetRssiThresh reads: the channel's bandwidth word
 * (low byte the bandwidth in MHz, next byte the kind). */
struct phyrf_bdf_rssi_dev {
    uint32_t bw_word;
};

/* The local receive-gain configuration's sizes. */
#define PHYRF_BDF_RXGAIN_ROWS 4u
#define PHYRF_BDF_RXGAIN_ROW_BYTES 12u
#define PHYRF_BDF_RXGAIN_RECORD_BYTES 20u
/* Where the common section keeps the RF settings record (chain masks,
 * byte 4 the TPC mode byte). */
#define PHYRF_BDF_RF_SETTINGS_AT 26540u
/* Where the record keeps its two chains' masks (u16 each). */
#define PHYRF_BDF_RXGAIN_CHAIN_MASK_AT 16u

/* A ranging delay request: preamble 1-3, HE-LTF kind 0-3, packet
 * bandwidth (6 counts as 3), rate, chain number. */
struct phyrf_bdf_rtt_req {
    uint32_t preamble, he_ltf, pkt_bw, rate;
    uint8_t chain;
};
/* The offset a 2.4 GHz mode adds to the ranging delay (0.1 ns: 6 us). */
#define PHYRF_BDF_RTT_2G_OFFSET 60000u

class HcaHwComponentTrx_bdf : public HcaHwSubComponent {
public:
    /* Routes by the frame's id; ids no class answers take the interface's
     * default. */
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) override;
    virtual uint32_t bdfOp(uint32_t id, const uint32_t *a, bool *handled);
    static uint32_t DefaultAnswer(uint32_t id, const uint32_t *a);
};

class HcaHwComponentRf_bdf_v2 : public HcaHwComponentTrx_bdf {
public:
    HcaHwComponentRf_bdf_v2();
    uint32_t bdfOp(uint32_t id, const uint32_t *a, bool *handled) override;

    uint32_t BdfInit(uint8_t *mac);
    uint32_t GetRegCapabilities(uint32_t phy, phyrf_bdf_reg_caps *rec);
    uint32_t GetFreqRange2G(uint32_t phy, uint32_t kind, uint32_t *lo, uint32_t *hi);
    uint32_t GetFreqRange5G(uint32_t phy, uint32_t kind, uint32_t *lo, uint32_t *hi);
    uint32_t GetPhyBand(uint32_t phy);
    uint32_t Is6GEnabled(uint32_t phy);
    uint32_t Has2GOperation(uint32_t phy);
    uint32_t GetAntennaGainForChan(uint32_t phy, uint8_t out[2], uint32_t freq);
    uint32_t GetRssiThresh(const phyrf_bdf_rssi_dev *dev);
    uint32_t GetCommonBandFlags();
    uint32_t GetFirstBandByte();
    /* The current band's limits group: *outs[0] its byte, *outs[1] and
     * *outs[2] its two words, the other outputs 0; all 0 without the
     * band's section.  Null outputs are skipped. */
    uint32_t GetBandLimitGroup(uint32_t *const outs[13]);
    uint32_t GetCustBoardSpecificFlags(uint32_t word);
    /* The TPC information of entry index (the chain) of rate index rix
     * into *entry: the kept target power, raised or lowered by the board's
     * per-rate offsets and lowered to the rate's CTL power of the current
     * channel.  A set phy-mode flag (the current phy mode is not one the
     * TPC layer knows), no entry, no PHY of this image, or an index outside
     * the rate or chain tables leave the entry as it is and answer 0; else
     * 1. */
    static uint32_t TpcInfoOfEntry(int16_t *entry, phyrf_phy_ctx *phy, uint32_t rix, uint32_t index, uint32_t flag);
    uint32_t ProcessConfigAddr(const wal_channel *chan, uint32_t phase);
    uint32_t SetXtalCalValue(uint32_t phy, const uint16_t *cap_in, const uint16_t *cap_out);
    /* The board's crystal trims into cap_in and cap_out at the index of
     * the PHY the handle names (0 for none), the crystal LUT pointed at
     * the image's, logged "capIn - %d, capOut - %d"; an image that holds
     * no trims (none, both 0 or both 0xFFFF) leaves the outputs as they
     * are, the crystal code's settings.  Answers 0. */
    uint32_t GetXtalCalValue(uint32_t handle_word, uint16_t *cap_in, uint16_t *cap_out);
    /* Keeps word and len (phyrf_bdf_mimo_gain_get); a len above 15 fills
     * the baseband's two MIMO gain tables (phyrf_bb.h) with the table's
     * two halves of len / 2 bytes each, each cut to its table's size. */
    uint32_t SetMimoGainTables(uint32_t len, const uint8_t *table, uint32_t word);
    /* The field reads and writes of the common and band sections by
     * command id (*handled false for an id this family does not serve). */
    uint32_t FieldOp(uint32_t id, const uint32_t *a, bool *handled);
    uint8_t *GetBdf();
    /* The band's receive gain calibration frequencies: *list the record's
     * list, *count its count (at most four); nothing for a band without a
     * record.  Answers the record's address (0 without one). */
    uint32_t GetRxGainCalSupport(uint32_t band, uint32_t *list, uint32_t *count);
    /* Clears the band's per-frequency results in the board data. */
    uint32_t ClearRxGainCalData(uint32_t band);
    /* The band's pre-calibration record (null when absent). */
    const uint8_t *GetPreCalData(uint32_t band);
    /* Fills the caller's 22-byte gain-step record from the band's
     * pre-calibration record (untouched when absent or not valid). */
    uint32_t GetGainStepRecord(uint8_t *rec, uint32_t band);
    /* The band's receive gain-calibration record (null when absent). */
    static uint8_t *GetRxGainCalRecord(uint32_t band);
    /* The local receive-gain configuration: the record and gain table of
     * the band last loaded (0 5 GHz, 1 2.4 GHz, 2 6 GHz), loaded from the
     * board data and written into a band's record; rows 0-3 of 12 bytes
     * (per row: the noise floor in dBr per chain at 0, in dBm at 2, the
     * thermal reading at 4, the minimum CCA threshold at 8).  Before a
     * band was loaded (or after a band without a record) nothing is
     * written and the reads answer 0; the table goes only into the record
     * of the band it was loaded from. */
    uint32_t LoadRxGainCalCfgLocal(uint32_t band);
    uint32_t StoreRxGainCalCfgLocal(uint32_t band);
    uint32_t RxGainCfgRecordByte(uint32_t at);
    /* Frequency k of the loaded record when band is the loaded band. */
    uint32_t RxGainCfgFreq(uint32_t band, uint32_t k);
    uint32_t SetRxGainTableByte(uint32_t row, uint32_t at, uint32_t value);
    uint32_t RxGainTableByte(uint32_t row, uint32_t at);
    /* The stored result of chain c at the board's closest calibration
     * frequency to freq: kind 0 the noise floor in dBr, kind 1 in dBm
     * (signed byte; 0 for a chain above 1 or no record). */
    uint32_t RxGainResultForFreq(uint32_t freq, uint32_t chain, uint32_t kind);
    /* The ranging delay of request req (phyrf_bdf_rtt_req) in direction d
     * (0 transmit, 1 receive) into *out in picoseconds: 1 done, 0 none. */
    uint32_t GetRTTDelays(const struct phyrf_bdf_rtt_req *req, uint32_t d, uint32_t *out);
    /* Runs the PHY device library's 11az delay entry for the PHY handle:
     * 1 when it reports 1, 0 for a null handle or another answer. */
    uint32_t ProgramRttDelays11azVreg(uint32_t handle);
    /* The chip class's base delay (0.1 ns) of dynamic bandwidth b, packet
     * bandwidth p, direction d, preamble index i and HE-LTF kind h: 1 done,
     * 0 none (this class has no delay table). */
    virtual uint32_t ChipRttDelay(uint32_t b, uint32_t p, uint32_t d, uint32_t i, uint32_t h, int16_t *out);

    /* Object state. */
    uint8_t tempSlope;
    uint8_t calTemp[2], thermCode[2];
    uint16_t userMaxPower2G, userMaxPower5G;
    uint8_t byte240;
    const uint8_t *xtalLut;
    uint8_t xtalLutEntries;
    uint8_t rxGainTable[PHYRF_BDF_RXGAIN_ROWS][PHYRF_BDF_RXGAIN_ROW_BYTES];
    uint8_t rxGainRecord[PHYRF_BDF_RXGAIN_RECORD_BYTES];
    /* The band of the loaded configuration (PHYRF_BDF_BANDS: none). */
    uint8_t rxGainBand;
    /* The CCA regions of 2.4, 5 and 6 GHz the host set. */
    uint8_t ccaRegion2G, ccaRegion5G, ccaRegion6G;

protected:
    /* The chip class's completion of the regulatory record (added
     * operation 467). */
    virtual uint32_t CompleteRegCapabilities(uint32_t phy, phyrf_bdf_reg_caps *rec);
};

class HcaHwComponentTrxKeld_Pellor_bdf final : public HcaHwComponentRf_bdf_v2, public HcaMemAlloc {
public:
    uint32_t bdfOp(uint32_t id, const uint32_t *a, bool *handled) override;
    /* The last GLUT point that gets a gain step: 7, or 11 on a 5/6 GHz
     * channel of a board that asks for it and a chip of minor version 1. */
    uint32_t GetMaxGlutIndex(uint32_t handle_word);
    /* The RTT delay of dynamic bandwidth class b, packet bandwidth p,
     * direction d, preamble index i and HE-LTF kind h into *out: 1 done, 0
     * refused. */
    uint32_t GetRttDelay(uint32_t b, uint32_t p, uint32_t d, uint32_t i, uint32_t h, int16_t *out);
    uint32_t ChipRttDelay(uint32_t b, uint32_t p, uint32_t d, uint32_t i, uint32_t h, int16_t *out) override
    {
        return GetRttDelay(b, p, d, i, h, out);
    }
    /* The 2.4 GHz radio's temperature (degrees) into out, once per chain
     * of the transmit mask and at most count entries: the hottest of
     * sensors 13-15, kept within 30 degrees of the average of the last
     * ten and averaged with them, or the PHY debug temperature override
     * while it is on.  out[0..1] stay 255 otherwise. */
    uint32_t GetCurrentTempInDegC(uint32_t handle_word, uint16_t *out, uint32_t count);
    /* The rate power tables of the board-data context for channel chan at
     * the transmit-power set-up (flags, twice the maximum power p2, half
     * dB): every rate of rate groups 0 to PHYRF_BDF_RATE_GROUPS - 1 gets,
     * for both chains (phyrf_bdf_SetTpcTarget), the board's target of its
     * group and MCS from the channel's target row (0 without the band's
     * section), at most the regulatory limit: twice the channel's
     * regulatory power less the board's antenna gain for the channel
     * (when above 0), the user maximum x2 of the mode's class and p2, and
     * at least PHYRF_TPC_MAX_FLOOR.  PHY 0's per-packet regulatory limit
     * of one and of two chains (and on 6 GHz its EIRP limit) becomes that
     * limit less the chains' multi-chain gain (0 and 6 half dB), at least
     * PHYRF_TPC_MAX_FLOOR. */
    uint32_t FillRatePowerTables(const wal_channel *chan, uint32_t flags, uint32_t p2);
};

/* The rate groups the fill walks (rate indexes 0-480), the bytes of a
 * target row, the row byte of rate index rix (PHYRF_BDF_TARGET_ROW_BYTES
 * for an index outside the groups), and the section offset of frequency
 * mhz's target row with its band index. */
#define PHYRF_BDF_RATE_GROUPS 25u
#define PHYRF_BDF_TARGET_ROW_BYTES 276u
uint32_t phyrf_bdf_TargetRowByte(uint32_t rix);
uint32_t phyrf_bdf_TargetRowAt(uint32_t mhz, uint32_t *band);

/* The ring of the last temperatures GetCurrentTempInDegC averages. */
#define PHYRF_BDF_TEMP_RING 10u
struct phyrf_bdf_temp_ring {
    int32_t t[PHYRF_BDF_TEMP_RING];
    uint32_t count, next;
};
extern phyrf_bdf_temp_ring g_phyrf_bdf_temp_ring;

/* The chip version GetMaxGlutIndex read (first word -1: not read yet). */
struct phyrf_bdf_chip_version {
    int32_t w[4];
};
extern phyrf_bdf_chip_version g_phyrf_bdf_chip_version;

/* The last MIMO gain command's word and table length (0 and 0 at start). */
struct phyrf_bdf_mimo_gain {
    uint32_t word, len;
};
const phyrf_bdf_mimo_gain *phyrf_bdf_mimo_gain_get(void);
void phyrf_bdf_mimo_gain_forget(void);

/* Where the configuration-address writes land: the register address of
 * table address a, or 0 when it names no register of the chip (in an
 * attached radio: V + x for a mapped address, bus address or offset of
 * its space, plat_reg_addr_from_data). */
uint32_t phyrf_bdf_ConfigAddrTarget(uint32_t a);
