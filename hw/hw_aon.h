/*
 * The radio chip's always-on core: the model starts the core's program as
 * a process of its own and is the hardware around it.
 *
 * start() writes the program's bytes to an anonymous memory file and
 * executes it with the chip's register file (descriptor 3), the chip's
 * memory (4) and its end of a sequenced-packet socket pair (5); the
 * messages are those of kora/aon/aonk_link.h.  The program dies with the
 * process that started it (a parent-death signal, and the end of its link);
 * the model reaps it.
 *
 * The hardware the core sees: the system timer (moved only by advance()),
 * a watchdog that barks (interrupt 0) when not kicked for BARK_US, the
 * pins (PERST#, WAKE#, CLKREQ#, SOL, the DSP wake-up) with level-triggered
 * interrupts, the bus-timeout, NoC and SOL status (0 until a test sets
 * them), the dump-status word (completed as soon as the error path starts,
 * unless told otherwise), the PCIe controller and PHY (link up and
 * enumerated at power-on, LTSSM in L0, PHY ready, PLL locked), LTR enable
 * and the LTR messages sent, the crash-command mailbox, and the MHI
 * register block with its host side (mhi_write) and the MSIs the core
 * raises (msis).  The doorbell masks the core writes are kept but do not
 * hold back an interrupt: every host write that sets a status bit raises
 * the MHI interrupt, and the core reads the status.  Register
 * addresses are the chip's (this file's own definitions).
 *
 * One test thread drives a core: each request waits for the core's answer
 * before the next is sent.  Everything the core sends is checked against
 * its type's length; a malformed message is counted and dropped.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hw_aon {

constexpr uint32_t AON_BASE = 0x01A00000u;
constexpr uint32_t WDOG_KICK = AON_BASE + 0x100;
constexpr uint32_t WDOG_CTL = AON_BASE + 0x104;
constexpr uint32_t WDOG_BARK_STATUS = AON_BASE + 0x108;
constexpr uint32_t ABT_STATUS0 = AON_BASE + 0x200;
constexpr uint32_t NOC_PCNOC_ERR_ADDR = AON_BASE + 0x300;
constexpr uint32_t NOC_SNOC_ERR_ADDR = AON_BASE + 0x304;
constexpr uint32_t NOC_ERR_MAP = AON_BASE + 0x308;
constexpr uint32_t DUMP_STATUS = AON_BASE + 0x400;
constexpr uint32_t ERR_START = AON_BASE + 0x404;
constexpr uint32_t DUMP_DONE = 0x44554D50u;
constexpr uint32_t PCIE_LINK_STATUS = AON_BASE + 0x500;
constexpr uint32_t PCIE_LTSSM_STATE = AON_BASE + 0x504;
constexpr uint32_t PCIE_PHY_STATUS = AON_BASE + 0x508;
constexpr uint32_t PCIE_LTSSM_ENABLE = AON_BASE + 0x50C;
constexpr uint32_t PCIE_CTRL = AON_BASE + 0x510;
constexpr uint32_t PCIE_L1_INACT_US = AON_BASE + 0x514;
constexpr uint32_t PCIE_L0S_INACT_US = AON_BASE + 0x518;
constexpr uint32_t PCIE_LTR_CAP = AON_BASE + 0x51C;
constexpr uint32_t PCIE_LTR_MSG = AON_BASE + 0x520;
constexpr uint32_t PCIE_DEVICE_STATE = AON_BASE + 0x524;
constexpr uint32_t PCIE_L1SS_STATUS = AON_BASE + 0x528;
constexpr uint32_t PCIE_NOC_HANDSHAKE = AON_BASE + 0x530;
constexpr uint32_t PCIE_WAKE_OUT = AON_BASE + 0x534;
constexpr uint32_t PCIE_FWD_ENABLE = AON_BASE + 0x53C;
constexpr uint32_t PCIE_SW_INT_ID = AON_BASE + 0x54C;
constexpr uint32_t PCIE_SW_INT_ARG = AON_BASE + 0x550;
constexpr uint32_t CRASH_CMD = AON_BASE + 0x600;
constexpr uint32_t GPIO_INT_CFG0 = AON_BASE + 0x700;
constexpr uint32_t RCINIT_STEP = AON_BASE + 0x800;
constexpr uint32_t RCINIT_STAGE = AON_BASE + 0x804;
constexpr uint32_t ERR_RECORD = AON_BASE + 0x1000;
constexpr uint32_t DEADLINE_LO = AON_BASE + 0x900; /* the solver's deadline source, lo then hi */
constexpr uint32_t PCIE_MHI_INACT_TIMER = AON_BASE + 0x590;
constexpr uint32_t AON_IE_ENABLE = AON_BASE + 0x594;
constexpr uint32_t AON_IE_PENDING = AON_BASE + 0x598;
constexpr uint32_t BLOCK_BYTES = 0x2000;

/* The MHI register block (offsets from MHI_BASE) and the PCIe
 * controller's MSI-generation register. */
constexpr uint32_t MHI_BASE = 0x03E0E000u;
constexpr uint32_t MHI_BYTES = 0x1000;
constexpr uint32_t MHI_CTRL_INT_STATUS = 0x004;
constexpr uint32_t MHI_CHDB_INT_STATUS0 = 0x028;
constexpr uint32_t MHI_CTRL_INT_CLEAR = 0x04C;
constexpr uint32_t MHI_DB_INT_CLEAR0 = 0x070;
constexpr uint32_t MHI_CFG = 0x110;
constexpr uint32_t MHI_CTRL = 0x138;
constexpr uint32_t MHI_CTRL_RESET_BIT = 1u << 1;
constexpr uint32_t MHI_STATUS = 0x148;
constexpr uint32_t MHI_CCABAP = 0x158;
constexpr uint32_t MHI_ECABAP = 0x160;
constexpr uint32_t MHI_CRCBAP = 0x168;
constexpr uint32_t MHI_CRDB = 0x170;
constexpr uint32_t MHI_INT_VECTOR = 0x220;
constexpr uint32_t MHI_CHDB0 = 0x400;
constexpr uint32_t MHI_DEVICE_WAKE = 0x7F8;
constexpr uint32_t MHI_ERDB0 = 0x800;
constexpr uint32_t PCIE_MSI_GEN = 0x03E08188u;

constexpr uint32_t TLMM_BASE = 0x03800000u;
constexpr uint32_t TLMM_STEP = 0x1000u;
constexpr uint32_t GPIO_PERST = 0, GPIO_WAKE = 1, GPIO_CLKREQ = 2, GPIO_SOL = 5, GPIO_MSST6_WAKEUP = 6;
constexpr uint32_t TRIGGER_HIGH = 1, TRIGGER_LOW = 2;

constexpr uint32_t IRQ_WDOG_BARK = 0, IRQ_BUS_TIMEOUT = 1, IRQ_NOC_ERROR = 2, IRQ_PCIE_DSTATE = 3, IRQ_PCIE_SW = 4,
                   IRQ_CRASH_CMD = 5, IRQ_PCIE_L1SS_WAKE = 6, IRQ_PCIE_L1_INACT = 7, IRQ_HW_ACC_WAKE = 8,
                   IRQ_MHI_MANUAL = 9, IRQ_GPIO0 = 16, IRQ_PCIE_MHI = 39;

constexpr uint64_t BARK_US = 1000 * 1000;

struct options {
    bool link_up = true;       /* link up and enumerated at power-on */
    bool complete_dump = true; /* the dump collector answers the error path */
    bool ltr_enabled = true;   /* the host enabled LTR */
    bool phy_ready = true;     /* PHY ready and PLL locked */
};

struct log_record {
    uint64_t time_us;
    uint32_t fmt;
    std::vector<uint32_t> args;
};

struct write_record {
    uint64_t time_us;
    uint32_t offset, value;
};

struct thread_info {
    uint32_t id, priority, stack_bytes, stack_addr, state;
    std::string name;
};

class core {
public:
    /* Starts the program; null (and *why) when it cannot be started or
     * does not reach its first idle within the time-out. */
    static std::unique_ptr<core> start(const std::vector<uint8_t> &program, const options &opt, std::string *why);
    ~core();

    /* Moves the system timer by us, barking the watchdog on the way when
     * it is due; false once the core has ended. */
    bool advance_us(uint64_t us);
    bool raise_irq(uint32_t line);
    /* Raises several lines in one message: the core runs their handlers
     * one after another before any thread. */
    bool raise_irqs(const std::vector<uint32_t> &lines);
    /* A host write of the MHI register block (offset from MHI_BASE): a
     * write of MHICTRL sets control-interrupt bit 0, one of the
     * command-ring doorbell bit 1, one of a channel doorbell's low word
     * (channel 127's is device_wake) its bit in the channel-doorbell
     * status; each of these then raises the PCIe core's MHI interrupt
     * unless raise is false.  Other offsets are stored. */
    bool mhi_write(uint32_t offset, uint32_t value, bool raise = true);
    uint32_t mhi_read(uint32_t offset) const;
    /* The MSI vectors the core raised, in order. */
    std::vector<uint32_t> msis() const;
    /* Sets pin g's input level; raises its interrupt when armed for it. */
    bool set_gpio(uint32_t g, uint32_t level);
    /* Puts a crash command word in the mailbox and raises its interrupt. */
    bool crash_command(uint32_t word);
    /* The host enumerates the device: link up, enumerated, LTSSM in L0. */
    void enumerate();
    bool stop_timer(const std::string &name);
    std::optional<std::vector<thread_info>> threads();

    uint64_t now_us() const;
    bool ended() const;
    std::vector<log_record> logs() const;
    std::vector<write_record> writes() const;
    /* The writes to one register, in order. */
    std::vector<write_record> writes_to(uint32_t offset) const;
    /* The status the program reported on its way out. */
    std::optional<uint32_t> exit_status() const;
    /* Waits for the process to end; its exit code. */
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);
    uint32_t malformed() const;
    /* Saves the log records to path as the host's decoder reads them
     * (host/aon_log.h): per record time (two words), format address,
     * count, arguments.  False when the file cannot be written. */
    bool save_log(const std::string &path) const;
    /* The core's process (-1 once reaped). */
    int pid() const;

    struct impl;

private:
    explicit core(std::unique_ptr<impl> p);
    std::unique_ptr<impl> p_;
};

}  // namespace hw_aon
