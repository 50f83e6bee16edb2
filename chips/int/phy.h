/*
 * The integrated chip: the PHY windows.
 *
 * Every block is a base in the WLSX window and every register the block's
 * base plus its offset.  Registers that the firmware drives without a name
 * of their own carry their offset in the block (TQM_REG_03F4 is TQM_BASE +
 * 0x3F4).  Constants only: the firmware and the hardware model include this
 * header alike.
 */
#pragma once

#include "chips/int/window.h"

/* PHY0: PHY 0 (the PHY_HW memory region, its M3 and PCSS). */
constexpr uint32_t PHY0_BASE = WLSX_BASE_ADDR + 0x0300000u;
/* The crystal's capacitor trims (CAPIN bits 22-31, CAPOUT bits 13-21) and
 * its lock detect (bit 0: the oscillator locked on the trims written),
 * offsets in a PHY's window. */
constexpr uint32_t PHY_XTAL_TRIM_OFF = 0x2D44ACu;
constexpr uint32_t PHY_XTAL_LOCK_OFF = 0x2D44B4u;
constexpr uint32_t PHY_XTAL_LOCK_BIT = 1u << 0;
constexpr uint32_t PHY0_PCSS_CRASH_REG = PHY0_BASE + 0x48020u;
/* The subsystem's M3 clock register, outside the PHY windows. */
constexpr uint32_t PHY_SUBSYS_M3_CLOCK = WLSX_BASE_ADDR + 0x0B6802Cu;
/* PHY0_TD1: PHY 0's second time-domain block. */
constexpr uint32_t PHY0_TD1_BASE = PHY0_BASE + 0x20000u;
/* PHY0_RF: PHY 0's RF register file. */
constexpr uint32_t PHY0_RF_BASE = PHY0_BASE + 0x80000u;
/* PHY0_PCSS: PHY 0's PCSS control block (the crash register above). */
constexpr uint32_t PHY0_PCSS_BASE = PHY0_BASE + 0x48000u;

/* The RF register of a receive chain that the combined calibration saves
 * and overrides (bits 11-12), chain c at c x 0x4000. */
constexpr uint32_t PHY_RF_CAL_REG(uint32_t chain) { return WLSX_BASE_ADDR + 0xBB018Cu + chain * 0x4000u; }
/* The DAC clock register the PA droop measurement saves and overrides
 * (bits 11-12), transmit chain c at c x 0x1000. */
constexpr uint32_t PHY_DAC_CLK_REG(uint32_t chain) { return WLSX_BASE_ADDR + 0xBB018Cu + chain * 0x1000u; }

/* The PHYDBG region dump's two marker words outside the PHY windows (the
 * dump writes 0x40 and 0xABABABAB there before it copies). */
constexpr uint32_t PHYDBG_REGION_MARK = WLSX_BASE_ADDR + 0x5A1A88u;
constexpr uint32_t PHYDBG_REGION_MARK2 = WLSX_BASE_ADDR + 0x5A1A90u;

/* The SysSim playback trigger, outside the WLSX window (1 starts the
 * timed packet playback, 0 ends it). */
constexpr uint32_t PHY_SYSSIM_TRIGGER = 0x04200034u;

/* PHY1: PHY 1. */
constexpr uint32_t PHY1_BASE = WLSX_BASE_ADDR + 0x0600000u;

/* The PHY of each MAC: PHY 0's window first, PHY 1's one step above. */
constexpr uint32_t PHY_STEP = 0x300000u;
constexpr uint32_t PHY_BASE(uint32_t mac) { return PHY0_BASE + mac * PHY_STEP; }
constexpr uint32_t PHY_AID(uint32_t mac) { return PHY_BASE(mac) + 0x144u; }

/* The baseband's readings of a PHY, one signed word per selector:
 * selector 0 the strongest narrow-band (CW) interferer on the channel
 * (dBm), selector 1 the noise floor (dBm), selector 2 the noise-floor
 * word (half-dB steps biased by PHY_BB_NF_WORD_BIAS). */
constexpr uint32_t PHY_BB_READING_OFF = 0x49000u;
constexpr uint32_t PHY_BB_READINGS = 3u;
constexpr uint32_t PHY_BB_SEL_CW = 0u;
constexpr uint32_t PHY_BB_SEL_NF_DBM = 1u;
constexpr uint32_t PHY_BB_SEL_NF_WORD = 2u;
constexpr int32_t PHY_BB_NF_WORD_BIAS = 1024;
constexpr uint32_t PHY_BB_READING(uint32_t mac, uint32_t sel) { return PHY_BASE(mac) + PHY_BB_READING_OFF + 4u * sel; }

/* The PCSS capture engine of a PHY: capture rings of 8-byte host buffer
 * addresses (bits 0-47 the address; bit 37 the firmware's hand-over mark)
 * that the engine fills with capture data.  The firmware drives it through
 * a command port: the ring id and opcode in the command word, an element
 * through the data port, a count in and out, a 16-bit result.  A ring of
 * size value S has S + 1 slots. */
constexpr uint32_t PHY_PCSS_CAP_OFF = 0x4A000u;
constexpr uint32_t PHY_PCSS_CAP_BASE(uint32_t mac) { return PHY_BASE(mac) + PHY_PCSS_CAP_OFF; }
constexpr uint32_t PHY_PCSS_CAP_CMD(uint32_t mac) { return PHY_PCSS_CAP_BASE(mac) + 0x00u; }    /* op | ring << 16 */
constexpr uint32_t PHY_PCSS_CAP_COUNT(uint32_t mac) { return PHY_PCSS_CAP_BASE(mac) + 0x04u; }  /* in / out */
constexpr uint32_t PHY_PCSS_CAP_RESULT(uint32_t mac) { return PHY_PCSS_CAP_BASE(mac) + 0x08u; } /* 16 bits */
constexpr uint32_t PHY_PCSS_CAP_DATA_LO(uint32_t mac) { return PHY_PCSS_CAP_BASE(mac) + 0x0Cu; }
constexpr uint32_t PHY_PCSS_CAP_DATA_HI(uint32_t mac) { return PHY_PCSS_CAP_BASE(mac) + 0x10u; }
constexpr uint32_t PHY_PCSS_CAP_SLOT(uint32_t mac) { return PHY_PCSS_CAP_BASE(mac) + 0x14u; } /* data port slot */
/* Spectral scan control of the engine: bit 0 runs the scan of mode 0. */
constexpr uint32_t PHY_PCSS_CAP_SSCAN(uint32_t mac) { return PHY_PCSS_CAP_BASE(mac) + 0x18u; }
constexpr uint32_t PHY_PCSS_CAP_BYTES = 0x20u;
constexpr uint32_t PHY_PCSS_SSCAN_RUN = 0x1u;
constexpr uint32_t PHY_PCSS_CAP_RING_SHIFT = 16u;
/* Command opcodes (the baseband's pcssIf command numbers). */
constexpr uint32_t PHY_PCSS_OP_POST = 0x1104u;      /* COUNT elements, each written through the data port first */
constexpr uint32_t PHY_PCSS_OP_TAKE = 0x1105u;      /* COUNT in: at most; out: taken, then read from the data port */
constexpr uint32_t PHY_PCSS_OP_COMPLETED = 0x1107u; /* COUNT in: at most; out: contiguous completed; RESULT slot */
constexpr uint32_t PHY_PCSS_OP_GIVE_BACK = 0x1109u; /* COUNT completed slots from the tail back to the engine */
constexpr uint32_t PHY_PCSS_OP_READY = 0x110Au;     /* RESULT 1 when completed elements wait */
constexpr uint32_t PHY_PCSS_OP_REAP_START = 0x110Bu;
constexpr uint32_t PHY_PCSS_OP_SET_INDEX = 0x1112u;  /* COUNT the index */
constexpr uint32_t PHY_PCSS_OP_TAIL = 0x1113u;       /* RESULT the tail slot */
constexpr uint32_t PHY_PCSS_OP_HEAD = 0x1114u;       /* RESULT the next slot the engine fills */
constexpr uint32_t PHY_PCSS_OP_WRAP = 0x1119u;       /* RESULT 0 when completed elements continue at slot 0 */
constexpr uint32_t PHY_PCSS_OP_READ_SLOT = 0x1200u;  /* data port := slot SLOT */
constexpr uint32_t PHY_PCSS_OP_WRITE_SLOT = 0x1201u; /* slot SLOT := data port */
/* The capture interrupts of MAC 0's PHY: the image's interrupt ids and the
 * controller lines they come in on. */
constexpr uint32_t PHY_PCSS_SPECTRAL_IRQ = 43u;
constexpr uint32_t PHY_PCSS_SPECTRAL_LINE = 90u;
constexpr uint32_t PHY_PCSS_WIFIRADAR_IRQ = 44u;
constexpr uint32_t PHY_PCSS_WIFIRADAR_LINE = 91u;
/* The CBF ring's interrupt: the MAC handed a compressed beamforming report
 * to ring 8. */
constexpr uint32_t PHY_PCSS_CBF_IRQ = 60u;
constexpr uint32_t PHY_PCSS_CBF_LINE = 92u;
/* Ring 11's interrupt: the baseband returned an uplink FDRSSI and EVM
 * report. */
constexpr uint32_t PHY_PCSS_UL_RPT_IRQ = 61u;
constexpr uint32_t PHY_PCSS_UL_RPT_LINE = 93u;
/* The CFR ring's interrupt: the MAC wrote the channel-response capture of
 * a frame into ring 9. */
constexpr uint32_t PHY_PCSS_CFR_IRQ = 62u;
constexpr uint32_t PHY_PCSS_CFR_LINE = 94u;
/* Bit 37 of an element: the buffer is with a capture engine. */
constexpr uint64_t PHY_PCSS_ELEM_HANDED = 1ull << 37;
constexpr uint64_t PHY_PCSS_ELEM_ADDR_MASK = 0xFFFFFFFFFFFFull;
/* The PCSS ring-set area shared with the PHY's M3: 2048 bytes at phyBase +
 * 0x430 (up to the M3 window at +0xC30), and the doorbell, bits 0-3 of
 * +0x48030, that tells the M3 to look at the command ring. */
constexpr uint32_t PHY_PCSS_RINGSET_OFF = 0x430u;
constexpr uint32_t PHY_PCSS_RINGSET_BYTES = 2048u;
constexpr uint32_t PHY_PCSS_DOORBELL_OFF = 0x48030u;
constexpr uint32_t PHY_PCSS_DOORBELL_MASK = 0xFu;
/* A ring header: 10 words, the table of header offsets from word 16 on. */
constexpr uint32_t PHY_PCSS_HDR_BYTES = 40u;
constexpr uint32_t PHY_PCSS_HDR_TABLE_OFF = 64u;
constexpr uint32_t PHY_PCSS_FLAG_TABLE_OFF = 4u;
/* Capture ring size values S by ring id. */
constexpr uint32_t PHY_PCSS_RINGS = 16u;
constexpr uint32_t PHY_PCSS_RING_SIZE(uint32_t ring)
{
    constexpr uint32_t k[PHY_PCSS_RINGS] = {1, 0, 24, 0, 0, 16, 0, 0, 16, 48, 0, 8, 8, 8, 16, 0};
    return ring < PHY_PCSS_RINGS ? k[ring] : 0u;
}
/* Capture rings the engine fills: spectral 5 and 6, CFR 9, wifi radar 14. */
constexpr uint32_t PHY_PCSS_RING_SPECTRAL0 = 5u;
constexpr uint32_t PHY_PCSS_RING_SPECTRAL1 = 6u;
constexpr uint32_t PHY_PCSS_RING_CFR = 9u;
constexpr uint32_t PHY_PCSS_RING_WIFIRADAR = 14u;
/* Ring 11: the uplink FDRSSI and MU-MIMO EVM reports of trigger-based
 * PPDUs, written into 808-byte buffers the firmware lends (9 of them). */
constexpr uint32_t PHY_PCSS_RING_UL_REPORT = 11u;
constexpr uint32_t PHY_UL_RPT_BYTES = 808u;
constexpr uint32_t PHY_UL_RPT_BUFS = 9u;
/* The report: u16 at 0 (bit 7 a trigger descriptor's, bits 0-6 its
 * index), byte 1 the descriptor's check byte, byte 2 the uplink users,
 * byte 3 the power reference; word at 4 bits 0-15 the EVM signal power
 * (0 none), bit 16 a single-user report; per user 4 chain FDRSSI bytes at
 * 48 + 4 x user; the raw EVM words from 216 to the buffer's end. */
constexpr uint32_t PHY_UL_RPT_DESC_OFF = 0u;
constexpr uint32_t PHY_UL_RPT_DESC_TRIG = 1u << 7;
constexpr uint32_t PHY_UL_RPT_DESC_INDEX_MASK = 0x7Fu;
constexpr uint32_t PHY_UL_RPT_CHECK_OFF = 1u;
constexpr uint32_t PHY_UL_RPT_USERS_OFF = 2u;
constexpr uint32_t PHY_UL_RPT_PWR_REF_OFF = 3u;
constexpr uint32_t PHY_UL_RPT_EVM_WORD_OFF = 4u;
constexpr uint32_t PHY_UL_RPT_SIG_PWR_MASK = 0xFFFFu;
constexpr uint32_t PHY_UL_RPT_SU = 1u << 16;
constexpr uint32_t PHY_UL_RPT_FDRSSI_OFF = 48u;
constexpr uint32_t PHY_UL_RPT_USERS = 4u;
constexpr uint32_t PHY_UL_RPT_CHAINS = 4u;
constexpr uint32_t PHY_UL_RPT_EVM_OFF = 216u;
constexpr uint32_t PHY_UL_RPT_EVM_WORDS = (PHY_UL_RPT_BYTES - PHY_UL_RPT_EVM_OFF) / 4u;
/* Ring 8 carries the MAC's compressed beamforming reports: each slot names
 * a CV buffer of the firmware's own memory, which the MAC fills with one
 * report (a 24-byte header, then the CV data). */
constexpr uint32_t PHY_PCSS_RING_CBF = 8u;
constexpr uint32_t PHY_PCSS_CV_BUF_BYTES = 2048u;
/* What the engine writes into a buffer: one FFT report of a spectral scan
 * (or one wifi-radar capture): a 16-byte header {tag, ring, sequence,
 * payload bytes} and the bins. */
constexpr uint32_t PHY_PCSS_REPORT_TAG = 0x53534341u; /* "ACSS" little-endian */
constexpr uint32_t PHY_PCSS_REPORT_BYTES = 16u + 256u;
/* What the engine writes into a CFR ring buffer for a frame it captured:
 * a 64-byte header, then the data (PHY_CFR_TONES tones of 4 bytes, I and
 * Q of 16 bits each).  The header's words 0-3 are the report head above
 * (payload bytes: all after those 16); words 4-15 are the capture record,
 * which the MAC's transmit completion of the frame carries as well:
 *   4  the buffer's bus address, bits 0-31
 *   5  bits 0-7 address bits 32-39, bits 16-23 the low byte of the PPDU id
 *   6  flags: bit 0 a capture was taken, bits 1-2 its status (0 written,
 *      1 the buffer is not memory the engine reaches), bits 9-10 the
 *      captured PPDU's bandwidth (0 20 MHz .. 3 160 MHz)
 *   7  the PHY clock at the captured PPDU's start
 *   8-9  the signed RSSI (dB) of chains 0-7, one byte each (-128: none)
 *   10 bits 0-15 the data's bytes after the header (0xFFFF: not known)
 *   11 bits 0-15 the tones, bits 16-23 the receive chains' mask
 *   12 byte 0 the capture type (0 CFR), byte 1 the receive chains
 *   13-15 zero */
constexpr uint32_t PHY_CFR_HDR_BYTES = 64u;
constexpr uint32_t PHY_CFR_TONES = 64u;
constexpr uint32_t PHY_CFR_DATA_BYTES = PHY_CFR_TONES * 4u;
constexpr uint32_t PHY_CFR_CAPTURE_BYTES = PHY_CFR_HDR_BYTES + PHY_CFR_DATA_BYTES;
constexpr uint32_t PHY_CFR_REC_FIRST = 4u; /* the record's first header word */
constexpr uint32_t PHY_CFR_REC_WORDS = 12u;
constexpr uint32_t PHY_CFR_W_ADDR_LO = 4u, PHY_CFR_W_ADDR_HI = 5u, PHY_CFR_W_FLAGS = 6u, PHY_CFR_W_TS = 7u,
                   PHY_CFR_W_RSSI = 8u, PHY_CFR_W_LEN = 10u, PHY_CFR_W_TONES = 11u, PHY_CFR_W_TYPE = 12u;
constexpr uint32_t PHY_CFR_F_VALID = 1u << 0;
constexpr uint32_t PHY_CFR_F_STATUS_SHIFT = 1u, PHY_CFR_F_STATUS_MASK = 3u;
constexpr uint32_t PHY_CFR_F_BW_SHIFT = 9u, PHY_CFR_F_BW_MASK = 3u;
constexpr uint32_t PHY_CFR_ST_WRITTEN = 0u, PHY_CFR_ST_UNWRITTEN = 1u;
constexpr uint32_t PHY_CFR_CHAINS = 8u;
constexpr int8_t PHY_CFR_NO_RSSI = -128;
constexpr uint32_t PHY_CFR_LEN_NONE = 0xFFFFu;
/* The radar detector's report of a PHY: the records of the radars it
 * detected, oldest first.  COUNT reads the records waiting; the REC words
 * read the oldest (0 with none): word 0 the pdev index, word 1 the event
 * flags, word 2 the detector id (bits 0-7), segment id (bits 8-15),
 * sub-channel index (bits 16-23) and chirp (bits 24-31), word 3 the signed
 * frequency offset; a write to POP drops the oldest.  A new record raises
 * the detector's interrupt line. */
constexpr uint32_t PHY_RADAR_OFF = 0x4A100u; /* behind the capture engine's block */
constexpr uint32_t PHY_RADAR_COUNT_OFF = 0x00u;
constexpr uint32_t PHY_RADAR_REC_OFF = 0x04u;
constexpr uint32_t PHY_RADAR_REC_WORDS = 4u;
constexpr uint32_t PHY_RADAR_POP_OFF = 0x14u;
/* The detector's test word: a write makes the detector report a radar on
 * the MAC's channel, bits 0-7 the signed frequency offset (MHz), bit 8 a
 * chirp, bit 9 segment 1. */
constexpr uint32_t PHY_RADAR_TEST_OFF = 0x18u;
constexpr uint32_t PHY_RADAR_TEST_CHIRP = 1u << 8, PHY_RADAR_TEST_SEG1 = 1u << 9;
constexpr uint32_t PHY_RADAR_SIZE = 0x1Cu;
constexpr uint32_t PHY_RADAR_DET_SHIFT = 0, PHY_RADAR_SEG_SHIFT = 8, PHY_RADAR_SUBCHAN_SHIFT = 16,
                   PHY_RADAR_CHIRP_SHIFT = 24;
constexpr uint32_t PHY_RADAR_REG(uint32_t regs, uint32_t off) { return regs + PHY_RADAR_OFF + off; }

/* The WLAN subsystem's PHY warm-reset register: bit 0 holds PHY 0 in its
 * warm reset. */
constexpr uint32_t PHY_WARM_RESET_REG = WLSX_BASE_ADDR + 0xB6802Cu;
constexpr uint32_t PHY_WARM_RESET_BIT = 0x1u;

/* The per-packet heavy clip's six filter words (PHY register window
 * +0x1C2FB0 on): the set for 2484 MHz and the set for every other 2.4 GHz
 * channel.  Coefficients, not addresses. */
constexpr uint32_t PHY_HC_FILT_WORDS = 6u;
constexpr uint32_t PHY_HC_FILT_2484[PHY_HC_FILT_WORDS] = {
    0xF9FB0104u, 0xE5041005u, 0xB18323E5u, 0xF9FB0104u, 0xE5041005u, 0xB18323E5u};
constexpr uint32_t PHY_HC_FILT_OTHER[PHY_HC_FILT_WORDS] = {
    0, 0xE050100u, 0x8A784E25u, 0x1000000u, 0xEAF40105u, 0xA07F38FDu};
