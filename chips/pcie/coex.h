/*
 * The PCIe radio chip's coexistence block: the control, weight and
 * priority registers, the MCI link to the Bluetooth controller (GPM ring
 * and transmit words, the five interrupt units, power control), the WCI-2
 * UARTs and the MWS registers towards the cellular modem, and the pin
 * configuration words.  Every address is a byte offset in the radio's
 * common register window.
 */
#pragma once

#include <cstdint>

/* ---- control --------------------------------------------------------------------------------- */
constexpr uint32_t COEX_SCHED_INFO_CTRL = 0xA20000u; /* bits 14-19 entries waiting */
constexpr uint32_t COEX_SCHED_INFO_COUNT_SHIFT = 14u, COEX_SCHED_INFO_COUNT_MASK = 0x3Fu;
constexpr uint32_t COEX_SCHED_INFO_W3 = 0xA20004u, COEX_SCHED_INFO_W2 = 0xA20008u;
constexpr uint32_t COEX_SCHED_INFO_W1 = 0xA2000Cu, COEX_SCHED_INFO_W0 = 0xA20010u;
constexpr uint32_t COEX_WEIGHT0 = 0xA20028u; /* eleven words to 0xA20050 */
constexpr uint32_t COEX_WEIGHTS = 11u;
constexpr uint32_t COEX_MAC0_WORD = 0xA20058u, COEX_MAC1_WORD = 0xA2005Cu;
constexpr uint32_t COEX_MAC_WORD_KEEP = 0x1F09u;
constexpr uint32_t COEX_CTRL = 0xA20060u;
constexpr uint32_t COEX_CTRL_ENABLE = 1u << 29;
constexpr uint32_t COEX_CTRL_ALWAYS_CLEARED = 1u << 10 | 1u << 11 | 1u << 30 | 1u << 31;
constexpr uint32_t COEX_CTRL2 = 0xA20064u;
constexpr uint32_t COEX_CTRL3 = 0xA20068u;
constexpr uint32_t COEX_CTRL3_DEFAULT = 20u;
constexpr uint32_t COEX_OPT_A2006C = 0xA2006Cu;
constexpr uint32_t COEX_SCHED_CNT = 0xA20070u;
constexpr uint32_t COEX_A20074 = 0xA20074u, COEX_A20078 = 0xA20078u, COEX_A2007C = 0xA2007Cu;
constexpr uint32_t COEX_A20080 = 0xA20080u, COEX_A20084 = 0xA20084u;
constexpr uint32_t COEX_AB_WORD0 = 0xA20090u; /* pairs {word, 28} to 0xA200BC */
constexpr uint32_t COEX_AB_PAIRS = 6u, COEX_AB_SECOND = 28u;
constexpr uint32_t COEX_AB_DEFAULT_A = 0x1C1A1A1Cu, COEX_AB_DEFAULT_B = 0x1C1E1E1Eu;
constexpr uint32_t COEX_PRIO_ON = 0xA200E4u;
constexpr uint32_t COEX_PRIO0 = 0xA200F0u; /* eleven registers to 0xA20118 */
constexpr uint32_t COEX_PRIOS = 11u;
constexpr uint32_t COEX_PRIO_ON_VALUE = 20u | 0x12u << 8 | 0x10u << 16;
constexpr uint32_t COEX_PRIO_INIT_VALUE = 0x10101u;
constexpr uint32_t COEX_A2011C = 0xA2011Cu;
constexpr uint32_t COEX_BAND_FIELDS = 0xA20130u;
constexpr uint32_t COEX_MAC_SEL = 0xA20134u;
constexpr uint32_t COEX_SCHED_SEL = 0xA201DCu, COEX_A201F4 = 0xA201F4u;
constexpr uint32_t COEX_A20210 = 0xA20210u;
constexpr uint32_t COEX_RESET = 0xA20228u;
constexpr uint32_t COEX_RESET_VALUE = 0x400001u;
constexpr uint32_t COEX_A20238 = 0xA20238u, COEX_A2023C = 0xA2023Cu;
constexpr uint32_t COEX_A211D4 = 0xA211D4u;
constexpr uint32_t COEX_BLOCK_FIRST = 0xA20000u, COEX_BLOCK_END = 0xA2B00Cu;

/* The three pin configuration words. */
constexpr uint32_t COEX_PIN0 = 0x182C000u, COEX_PIN1 = 0x182D000u, COEX_PIN2 = 0x1835000u;
constexpr uint32_t COEX_PIN_ON01 = 524u, COEX_PIN_ON2 = 521u, COEX_PIN_OFF = 5u;

/* MAC-window registers the coexistence code writes. */
constexpr uint32_t MAC_COEX_2A030 = 0x2A030u, MAC_COEX_2A038 = 0x2A038u;
constexpr uint32_t MAC_COEX_BLANK = 0x2C648u, MAC_COEX_2C5C8 = 0x2C5C8u;
constexpr uint32_t MAC_COEX_2C5C8_ON = 1216u;

/* ---- BMH ------------------------------------------------------------------------------------- */
constexpr uint32_t MCI_TIME_BASE = 0xA21008u;
constexpr uint32_t BMH_INT_RAW = 0xA2100Cu, BMH_INT_EN = 0xA21010u;
constexpr uint32_t BMH_MSG_RAW = 0xA21014u, BMH_MSG_EN = 0xA21018u;
constexpr uint32_t BMH_INT1_RAW = 0xA2101Cu, BMH_INT1_EN = 0xA21020u;
constexpr uint32_t BMH_LINK_START = 0xA21050u, BMH_LINK_STOP = 0xA21054u, BMH_LINK_DATA = 0xA21058u;
constexpr uint32_t BMH_LINK_W3 = 0xA2105Cu;
constexpr uint32_t BMH_A21070 = 0xA21070u;
constexpr uint32_t BMH_BT_CLK0 = 0xA2108Cu, BMH_BT_CLK1 = 0xA21090u;
constexpr uint32_t BMH_CONT_INFO = 0xA21110u;

/* ---- WCI-2 UART ------------------------------------------------------------------------------ */
constexpr uint32_t WCI2_UART_CFG = 0xA22000u;
constexpr uint32_t WCI2_FRAME_EN = 0xA2200Cu;
constexpr uint32_t WCI2_DIR0_STATUS = 0xA22010u, WCI2_DIR1_STATUS = 0xA22020u;
constexpr uint32_t WCI2_FRAME_W0 = 0xA22014u, WCI2_FRAME_W1 = 0xA22018u;
constexpr uint32_t WCI2_PORT_CTRL = 0xA2202Cu, WCI2_PORT_A = 0xA2203Cu, WCI2_PORT_B = 0xA22048u;
constexpr uint32_t WCI2_T2_TX = 0xA22054u;
constexpr uint32_t WCI2_TX_BUSY = 1u << 8;
constexpr uint32_t WCI2_T2_STATUS = 0xA22058u;
constexpr uint32_t WCI2_T2_FLUSH = 1u << 8, WCI2_T2_OVERFLOW = 1u << 18;
constexpr uint32_t WCI2_T2_FIFO_SHIFT = 20u, WCI2_T2_FIFO_MASK = 0x1FFu;
constexpr uint32_t WCI2_T2_RX = 0xA2205Cu;
constexpr uint32_t WCI2_RX_VALID = 1u << 8, WCI2_RX_COUNT_SHIFT = 9u, WCI2_RX_COUNT_MASK = 0x1FFu;
constexpr uint32_t WCI2_RX_ADVANCE = 1u << 18;
constexpr uint32_t WCI2_A22060 = 0xA22060u;
constexpr uint32_t WCI2_T1_TX = 0xA22064u;
constexpr uint32_t WCI2_CLK_CTRL = 0xA22074u;
constexpr uint32_t WCI2_A22088 = 0xA22088u;
constexpr uint32_t WCI2_PORTS = 0xA2209Cu;
constexpr uint32_t WCI2_A220A0 = 0xA220A0u, WCI2_A220A4 = 0xA220A4u; /* four words to 0xA220B0 */
constexpr uint32_t WCI2_IRQ_MASK0 = 0xA220FCu, WCI2_IRQ_MASK1 = 0xA22104u;

/* ---- MWS ------------------------------------------------------------------------------------- */
constexpr uint32_t MWS_CLR0 = 0xA23030u, MWS_CLR1 = 0xA23110u, MWS_CLR2 = 0xA2311Cu, MWS_CLR3 = 0xA230CCu;
constexpr uint32_t MWS_A2300C = 0xA2300Cu;
constexpr uint32_t MWS_STAT0 = 0xA2302Cu, MWS_STAT1 = 0xA23108u, MWS_STAT2 = 0xA23114u, MWS_STAT3 = 0xA230C8u;
constexpr uint32_t MWS_CTL0 = 0xA23034u, MWS_CTL1 = 0xA2310Cu, MWS_CTL2 = 0xA23118u, MWS_CTL3 = 0xA230C4u;
constexpr uint32_t MWS_STATUS8 = 0xA23068u, MWS_T1_SENT = 0xA23168u, MWS_COUNTER = 0xA2318Cu;

/* ---- MCI bus, LNA, GPM, SMH, power, PMH ----------------------------------------------------- */
constexpr uint32_t MCIM_BUS0 = 0xA24000u, MCIM_BUS1 = 0xA24004u, MCIM_SYNC = 0xA24008u;
constexpr uint32_t MCIM_SYNC_REQ = 1u << 0, MCIM_SYNC_DONE = 1u << 1;
constexpr uint32_t MCIM_RAW = 0xA25000u, MCIM_EN = 0xA25004u, MCIM_A25008 = 0xA25008u, MCIM_CLR = 0xA2500Cu;
constexpr uint32_t LNA_A26004 = 0xA26004u, LNA_A26008 = 0xA26008u, LNA_STATUS = 0xA26010u;
constexpr uint32_t LMH_RAW = 0xA27000u, LMH_EN = 0xA27004u, LMH_CLR = 0xA27008u;
constexpr uint32_t GPM_ADDR_LO = 0xA28000u, GPM_ADDR_HI = 0xA28004u, GPM_LEN = 0xA28008u;
constexpr uint32_t GPM_HW_INDEX = 0xA2800Cu, GPM_RING_ENABLE = 1u << 8;
constexpr uint32_t GPM_SW_INDEX = 0xA28010u;
constexpr uint32_t GPM_TX_W0 = 0xA28028u, GPM_TX_W3 = 0xA2802Cu, GPM_TX_W2 = 0xA28030u, GPM_TX_W1 = 0xA28034u;
constexpr uint32_t GPM_TX_CTRL = 0xA28038u, GPM_TX_REQ = 1u << 0, GPM_TX_DONE = 1u << 1;
constexpr uint32_t GPM_IF_EN = 0xA2803Cu;
constexpr uint32_t SMH_RAW = 0xA29000u, SMH_EN = 0xA29004u, SMH_CLR = 0xA29008u;
constexpr uint32_t MCI_PWR_CTRL = 0xA2A000u, MCI_BT_AWAKE = 0xA2A004u, MCI_PWR_A2A008 = 0xA2A008u;
constexpr uint32_t MCI_PWR_STATUS = 0xA2A00Cu, MCI_PWR_REQ = 0xA2A018u, MCI_PWR_A2A024 = 0xA2A024u;
constexpr uint32_t MCI_PWR_BUSY_MAC0 = 1u << 15, MCI_PWR_BUSY_MAC1 = 1u << 21;
/* 0xA2A000's power-up status per MAC: an in-progress bit, then a 3-bit
 * result in the three bits above it. */
constexpr uint32_t MCI_PWR_INIT_MAC0 = 24u, MCI_PWR_INIT_MAC1 = 28u;
constexpr uint32_t PMH_RAW = 0xA2B000u, PMH_EN = 0xA2B004u, PMH_CLR = 0xA2B008u;

/* The GPM ring's size in entries and an empty slot's word 1. */
constexpr uint32_t GPM_RING_ENTRIES = 40u, GPM_ENTRY_BYTES = 16u;
constexpr uint32_t GPM_EMPTY_WORD = 0xFEFEFEFEu;

/* The UMAC interrupt summary's coexistence source: sub-bit u of 0xA40040
 * (0 BMH, 1 LMH, 2 PMH, 3 SMH, 4 MCIM, 6 MWS) is pending while the unit
 * has a raw status bit its enable lets through; 0xA40088 enables them;
 * 0xA40038 bit 1 is the source. */
constexpr uint32_t UMAC_SUMMARY = 0xA40038u, UMAC_COEX_SUB = 0xA40040u, UMAC_COEX_SUB_EN = 0xA40088u;
constexpr uint32_t UMAC_SRC_COEX = 1u << 1;

/* The hardware scheduler's coexistence registers (MAC window). */
constexpr uint32_t HWSCH_COEX_PRIO_A = 0x2C69Cu, HWSCH_COEX_PRIO_B = 0x2C6A0u;
constexpr uint32_t HWSCH_COEX_PRIO_B_CLEARED = 0xFFC00000u; /* bits 22-31 */
constexpr uint32_t HWSCH_COEX_BYTE = 0x2C6A4u;
constexpr uint32_t HWSCH_COEX_CFG_A = 0x2C688u, HWSCH_COEX_CFG_B = 0x2C68Cu;
