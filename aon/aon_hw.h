/*
 * The always-on core's view of the radio chip: register addresses (chip
 * offsets) of the blocks the always-on firmware drives, their bits and the
 * core's interrupt lines.
 */
#pragma once

#include <stdint.h>

namespace aon_hw {

constexpr uint32_t AON_BASE = 0x01A00000u;

/* Watchdog: a write to KICK restarts its count; CTL bit 0 enables it,
 * bit 1 is the final stage (the bite). */
constexpr uint32_t WDOG_KICK = AON_BASE + 0x100;
constexpr uint32_t WDOG_CTL = AON_BASE + 0x104;
constexpr uint32_t WDOG_BARK_STATUS = AON_BASE + 0x108;
constexpr uint32_t WDOG_CTL_ENABLE = 1u << 0;
constexpr uint32_t WDOG_CTL_FINAL_STAGE = 1u << 1;

/* Bus-timeout detector: one status word per watched slave, and the
 * detection enable mask. */
constexpr uint32_t ABT_STATUS0 = AON_BASE + 0x200;
constexpr uint32_t ABT_ENABLE = AON_BASE + 0x240;

/* NoC error registers. */
constexpr uint32_t NOC_PCNOC_ERR_ADDR = AON_BASE + 0x300;
constexpr uint32_t NOC_SNOC_ERR_ADDR = AON_BASE + 0x304;
constexpr uint32_t NOC_ERR_MAP = AON_BASE + 0x308;

/* The dump collector's status word: it writes DUMP_DONE once the dump is
 * taken.  ERR_START tells the chip that the error path has begun. */
constexpr uint32_t DUMP_STATUS = AON_BASE + 0x400;
constexpr uint32_t ERR_START = AON_BASE + 0x404;
constexpr uint32_t DUMP_DONE = 0x44554D50u;

/* PCIe controller and PHY. */
constexpr uint32_t PCIE_LINK_STATUS = AON_BASE + 0x500; /* bit 0 link up, bit 1 enumerated */
constexpr uint32_t PCIE_LTSSM_STATE = AON_BASE + 0x504;
constexpr uint32_t PCIE_PHY_STATUS = AON_BASE + 0x508; /* bit 0 PHY ready, bit 1 PLL locked */
constexpr uint32_t PCIE_LTSSM_ENABLE = AON_BASE + 0x50C;
constexpr uint32_t PCIE_CTRL = AON_BASE + 0x510;
constexpr uint32_t PCIE_L1_INACT_US = AON_BASE + 0x514;
constexpr uint32_t PCIE_L0S_INACT_US = AON_BASE + 0x518;
constexpr uint32_t PCIE_LTR_CAP = AON_BASE + 0x51C; /* bit 0: the host enabled LTR */
constexpr uint32_t PCIE_LTR_MSG = AON_BASE + 0x520;
constexpr uint32_t PCIE_DEVICE_STATE = AON_BASE + 0x524;
constexpr uint32_t PCIE_L1SS_STATUS = AON_BASE + 0x528; /* bit 0: in an L1 substate */
constexpr uint32_t PCIE_L1SS_SLEEP = AON_BASE + 0x52C;
constexpr uint32_t PCIE_NOC_HANDSHAKE = AON_BASE + 0x530;
constexpr uint32_t PCIE_WAKE_OUT = AON_BASE + 0x534; /* 1: WAKE# asserted */
constexpr uint32_t PCIE_L1_EXIT_REQ = AON_BASE + 0x538;
constexpr uint32_t PCIE_FWD_ENABLE = AON_BASE + 0x53C;
constexpr uint32_t PCIE_DBG_SEL = AON_BASE + 0x540; /* debug-bus index in bits 16-23 */
constexpr uint32_t PCIE_DBG_STATUS = AON_BASE + 0x544;
constexpr uint32_t PCIE_DBG_CTL = AON_BASE + 0x548;
/* Software interrupt of the controller: its id, and for the SOC-wake id
 * the force-wake request (1 assert, 0 de-assert). */
constexpr uint32_t PCIE_SW_INT_ID = AON_BASE + 0x54C;
constexpr uint32_t PCIE_SW_INT_ARG = AON_BASE + 0x550;
constexpr uint32_t SW_INT_SOC_WAKE = 0, SW_INT_SHADOW = 1;
/* BAR registers, one word per BAR. */
constexpr uint32_t PCIE_BAR0 = AON_BASE + 0x560;
constexpr uint32_t PCIE_ATU_MODE = AON_BASE + 0x578; /* 1 BAR matched, 0 address matched */
constexpr uint32_t PCIE_PHY_CFG0 = AON_BASE + 0x580; /* PCIE_PHY_CFG_SLOTS words */
constexpr uint32_t PCIE_PHY_CFG_SLOTS = 8;
constexpr uint32_t PCIE_LINK_UP = 1u << 0;
constexpr uint32_t PCIE_ENUMERATED = 1u << 1;
constexpr uint32_t PCIE_PHY_READY = 1u << 0;
constexpr uint32_t PCIE_PLL_LOCKED = 1u << 1;
constexpr uint32_t PCIE_CTRL_BME = 1u << 2;
constexpr uint32_t LTSSM_L0 = 0x11;
constexpr uint32_t LTSSM_L0S = 0x12;

/* Crash-command mailbox: the word of the last command. */
constexpr uint32_t CRASH_CMD = AON_BASE + 0x600;

/* GPIO interrupt trigger of pin g: 0 none, 1 high level, 2 low level. */
constexpr uint32_t GPIO_INT_CFG0 = AON_BASE + 0x700;
constexpr uint32_t TRIGGER_NONE = 0, TRIGGER_HIGH = 1, TRIGGER_LOW = 2;

/* Solver deadline source (see kora/aon/aonk_link.h). */
constexpr uint32_t DEADLINE_LO = AON_BASE + 0x900;

/* The MHI register block (offsets from MHI_BASE). */
constexpr uint32_t MHI_BASE = 0x03E0E000u;
constexpr uint32_t MHI_CTRL_INT_STATUS = 0x004;  /* bit 0 MHICTRL written, bit 1 command-ring doorbell */
constexpr uint32_t MHI_CHDB_INT_STATUS0 = 0x028; /* 4 words */
constexpr uint32_t MHI_CTRL_INT_CLEAR = 0x04C;
constexpr uint32_t MHI_DB_INT_CLEAR0 = 0x070; /* 8 words: channels, then event rings */
constexpr uint32_t MHI_DB_INT_CTRL = 0x094;
constexpr uint32_t MHI_CHDB_INT_MASK0 = 0x0B8;
constexpr uint32_t MHI_ERDB_INT_MASK0 = 0x0C8;
constexpr uint32_t MHI_CFG = 0x110;
constexpr uint32_t MHI_CHDBOFF = 0x118;
constexpr uint32_t MHI_ERDBOFF = 0x120;
constexpr uint32_t MHI_CTRL = 0x138;
constexpr uint32_t MHI_STATUS = 0x148;
constexpr uint32_t MHI_CCABAP = 0x158;
constexpr uint32_t MHI_ECABAP = 0x160;
constexpr uint32_t MHI_CRCBAP = 0x168;
constexpr uint32_t MHI_CRDB = 0x170;
constexpr uint32_t MHI_CTRLBASE = 0x180;
constexpr uint32_t MHI_INT_VECTOR = 0x220;
constexpr uint32_t MHI_CHDB0 = 0x400; /* + 8 x channel */
constexpr uint32_t MHI_DEVICE_WAKE = 0x7F8;
constexpr uint32_t MHI_ERDB0 = 0x800; /* + 8 x ring */
constexpr uint32_t MHICTRL_RESET = 1u << 1;
constexpr uint32_t MHISTATUS_READY = 1u << 0;
constexpr uint32_t MHISTATUS_SYSERR = 1u << 2;
/* The PCIe controller's MSI-generation register: the vector in bits 0-4. */
constexpr uint32_t PCIE_MSI_GEN = 0x03E08188u;
/* The link-inactivity timer of the MHI layer: armed length (ms), 0 off. */
constexpr uint32_t PCIE_MHI_INACT_TIMER = AON_BASE + 0x590;

/* The chip's interrupt engine: on (1) or off (0), and whether one of its
 * interrupts is pending (not 0). */
constexpr uint32_t AON_IE_ENABLE = AON_BASE + 0x594;
constexpr uint32_t AON_IE_PENDING = AON_BASE + 0x598;

/* Start-up progress words: the step being run and the stage reached. */
constexpr uint32_t RCINIT_STEP = AON_BASE + 0x800;
constexpr uint32_t RCINIT_STAGE = AON_BASE + 0x804;

/* The error record, where the dump collector reads it. */
constexpr uint32_t ERR_RECORD = AON_BASE + 0x1000;

/* Pins: configuration at TLMM_BASE + g x TLMM_STEP, input/output word 4
 * bytes after it (bit 0: the level). */
constexpr uint32_t TLMM_BASE = 0x03800000u;
constexpr uint32_t TLMM_STEP = 0x1000u;
constexpr uint32_t GPIO_PERST = 0, GPIO_WAKE = 1, GPIO_CLKREQ = 2, GPIO_SOL = 5, GPIO_MSST6_WAKEUP = 6;

constexpr uint32_t SOC_HW_VERSION = 0x01E21000u;

/* Interrupt lines of the core. */
constexpr uint32_t IRQ_WDOG_BARK = 0;
constexpr uint32_t IRQ_BUS_TIMEOUT = 1;
constexpr uint32_t IRQ_NOC_ERROR = 2;
constexpr uint32_t IRQ_PCIE_DSTATE = 3;
constexpr uint32_t IRQ_PCIE_SW = 4;
constexpr uint32_t IRQ_CRASH_CMD = 5;
constexpr uint32_t IRQ_PCIE_L1SS_WAKE = 6;
constexpr uint32_t IRQ_PCIE_L1_INACT = 7;
constexpr uint32_t IRQ_HW_ACC_WAKE = 8;
constexpr uint32_t IRQ_MHI_MANUAL = 9; /* the state machine's manual trigger */
constexpr uint32_t IRQ_PCIE_MHI = 39;
constexpr uint32_t IRQ_GPIO0 = 16;

inline uint32_t gpio_in(uint32_t g) { return TLMM_BASE + g * TLMM_STEP + 4; }

}  // namespace aon_hw
