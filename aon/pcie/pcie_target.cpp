/*
 * The chip's PCIe endpoint.
 *
 * pcie_init runs on "main_task" as the first step of list 2: it allocates
 * the device context, reads the chip version, registers the error-path
 * callback and brings the link up, either by the post-link-up path (the
 * link already up and enumerated) or by initialising the PHY and the
 * controller, starting link training and polling until the host has
 * enumerated the device (at most 5000 ms).  Afterwards the L1 and L0s
 * inactivity times are programmed.
 *
 * The GPIO handlers (PERST#, CLKREQ#), the device-state, L1-substate and
 * software-interrupt and link-inactivity handlers run on the idle context: they read their line or status,
 * re-arm, notify the clients and signal "d0_wait_signal"; none of them
 * waits for a line to change.  Values read from the controller are
 * outside input: an unknown device state or software-interrupt id is
 * fatal (the chip is in a state the firmware does not know; the device
 * states it knows are D0, D3hot and D3cold, 0, 3 and 4), a GPIO level other
 * than 0 or 1 is read as its bit 0.
 */
#include "aon/pcie/pcie_target.h"

#include "aon/aon_hw.h"
#include "aon/aon_log.h"
#include "aon/err/err.h"
#include "kora/aon/aonk.h"

namespace {

constexpr uint32_t LINK_ENUMERATED = 2;
// A fifth registration is refused by pcie_register_pm_cb, which returns -1.
constexpr uint32_t MAX_CLIENTS = 4;
constexpr uint32_t DEBUG_BUS_WORDS = 104;
constexpr uint32_t SIG_D0 = 1;

/* The configuration table's time-outs. */
constexpr uint64_t ENUM_TIMEOUT_US = 5000 * 1000;
constexpr uint64_t PHY_TIMEOUT_US = 25 * 1000;
constexpr uint64_t L1SUB_EXIT_US = 500;
constexpr uint64_t L1_EXIT_LTSSM_US = 1500000;
constexpr uint64_t L1SS_WAIT_US = 1000 * 1000;
constexpr uint64_t LTR_WINDOW_US = 500;

// A slot with a null cb is free. Bit n of mask selects notification n, so a mask of 0x5 receives
// notifications 0 and 2.
struct pcie_client {
    pcie_pm_cb cb;
    uint32_t mask;
    void *arg;
};

// One instance, allocated and zeroed by pcie_init and reached through g_dev by handlers, the error
// callback and the public functions.
struct pcie_dev {
    uint32_t link_state; /* LINK_ENUMERATED once the host enumerated us */
    uint32_t chip_version;
    // Keeps perst_isr from starting training again once start_training or the post-link-up path
    // has run.
    int training_started;
    // Set by pcie_err_cb. It turns the forward-enable time-out in pcie_exit_l1ss_sleep from a
    // fatal error into a log line.
    int in_err_path;
    int l1ss_exit_fatal; /* debug scenario 0 */
    // Tested only for having reached 2: until then ltr_sent does not yet hold two real send times.
    uint32_t ltr_count;
    uint64_t ltr_sent[2]; /* send times of the last two messages, earlier first */
    pcie_client clients[MAX_CLIENTS];
    aonk_signal d0_wait_signal;
    aonk_mutex l1_lock;
    uint32_t debug_bus[DEBUG_BUS_WORDS];
    uint32_t link_regs[4];
    uint32_t core_snapshot[8];
    int snapshot_taken;
};

// Null until pcie_init has run. pcie_register_pm_cb tests for that; the handlers, pcie_send_ltr
// and the L1 exit functions use it untested, so pcie_init must come first.
pcie_dev *g_dev;

/* The BAR configuration: {BAR index, type value} (64-bit memory BAR 0,
 * 32-bit BAR 2); the translation unit runs BAR-matched. */
const uint32_t k_bars[][2] = {{0, 0xC}, {2, 0x0}};
constexpr int k_atu_bar_matched = 1;

/* The PHY's configuration writes, {register index, value}. */
const uint32_t k_phy_table[][2] = {{0, 0x1}, {1, 0x3F}, {2, 0x1C}, {3, 0x80}};
// Derived from the table, so an added row is picked up by both the write loop and the
// static_assert in phy_init.
constexpr uint32_t k_phy_writes = sizeof k_phy_table / sizeof k_phy_table[0];

// Calls the clients one after another in slot order, on the caller's context, so a slow callback
// delays the handler that notified. n is used as a shift count and must stay below 32.
void notify(uint32_t n)
{
    AON_LOG("pcie_notify_clients: notification %d", n);
    for (uint32_t i = 0; i < MAX_CLIENTS; i++) {
        const pcie_client &c = g_dev->clients[i];
        if (c.cb != nullptr && (c.mask & (1u << n)))
            c.cb(n, c.arg);
    }
}

uint32_t gpio_level(uint32_t g) { return aonk_reg_read(aon_hw::gpio_in(g)) & 1u; }

void arm_gpio(uint32_t g, uint32_t trigger) { aonk_reg_write_fx(aon_hw::GPIO_INT_CFG0 + 4 * g, trigger); }

void deassert_wake()
{
    AON_LOG("Endpoint deassert WAKE");
    aonk_reg_write_fx(aon_hw::PCIE_WAKE_OUT, 0);
}

// Copies eight consecutive words starting at PCIE_LINK_STATUS. It runs at link-up and again from
// pcie_err_cb, and the later copy replaces the earlier one.
void save_core_dump()
{
    AON_LOG("Saving inital PCIe core dump");
    for (uint32_t i = 0; i < 8; i++)
        g_dev->core_snapshot[i] = aonk_reg_read(aon_hw::PCIE_LINK_STATUS + 4 * i);
    g_dev->snapshot_taken = 1;
}

void post_link_up()
{
    g_dev->link_state = LINK_ENUMERATED;
    save_core_dump();
    AON_LOG("Exit: XMLH_LINK_UP");
    deassert_wake();
    // Read-modify-write, so that the other control bits keep their values.
    aonk_reg_write_fx(aon_hw::PCIE_CTRL, aonk_reg_read(aon_hw::PCIE_CTRL) | aon_hw::PCIE_CTRL_BME);
}

// Polls every 100 us until the ready and PLL-lock bits are both set in the same read. Running out
// of time is fatal, so a return means both were seen.
void phy_wait_ready()
{
    uint64_t start = aonk_now_us();
    for (;;) {
        uint32_t st = aonk_reg_read(aon_hw::PCIE_PHY_STATUS);
        if ((st & aon_hw::PCIE_PHY_READY) && (st & aon_hw::PCIE_PLL_LOCKED)) {
            AON_LOG("PHY is ready and PLL got locked");
            aonk_busywait_us(1000);
            return;
        }
        // Checked after the status test, so a PHY that is ready on the last read is still
        // accepted. The unsigned difference gives the elapsed time.
        if (aonk_now_us() - start >= PHY_TIMEOUT_US)
            ERR_FATAL("Timeout : PCIe PHY ready %d | pcs_status:0x%x & PLL Lock Status: %d",
                      st & aon_hw::PCIE_PHY_READY,
                      st,
                      (st & aon_hw::PCIE_PLL_LOCKED) != 0);
        aonk_busywait_us(100);
    }
}

int phy_init()
{
    static_assert(k_phy_writes <= aon_hw::PCIE_PHY_CFG_SLOTS, "PHY table larger than the PHY's slots");
    for (uint32_t i = 0; i < k_phy_writes; i++) {
        // The static_assert bounds the number of rows; this bounds each row's register index,
        // which could be too large even in a short table.
        if (k_phy_table[i][0] >= aon_hw::PCIE_PHY_CFG_SLOTS) {
            AON_LOG("Error Configuring PHY. More writes than needed");
            return -1;
        }
        aonk_reg_write(aon_hw::PCIE_PHY_CFG0 + 4 * k_phy_table[i][0], k_phy_table[i][1]);
    }
    return 0;
}

void config_bars()
{
    for (const auto &bar : k_bars) {
        // The registers are 4 bytes apart and the table holds the BAR index, not the row: the
        // second row, index 2, goes to PCIE_BAR0 + 8.
        uint32_t offset = aon_hw::PCIE_BAR0 + 4 * bar[0];
        aonk_reg_write(offset, bar[1]);
        AON_LOG("bar_reg_offset = 0x%x , bar_type_val = 0x%x", offset, bar[1]);
    }
    aonk_reg_write(aon_hw::PCIE_ATU_MODE, k_atu_bar_matched);
    if (k_atu_bar_matched)
        AON_LOG("PCIe in ATU Bar Matched Mode");
    else
        AON_LOG("PCIe in ATU Address Matched Mode");
}

/* PHY and controller initialisation and, unless the link is up, the start
 * of link training.  Never waits for the host. */
void start_training()
{
    if (phy_init() != 0)
        ERR_FATAL("pcie_phy_init failed", 0, 0, 0);
    config_bars();
    // The PHY and BAR writes above are done in either case; a link that is already up only skips
    // enabling the LTSSM.
    if (aonk_reg_read(aon_hw::PCIE_LINK_STATUS) & aon_hw::PCIE_LINK_UP) {
        AON_LOG("Link is up. Errata done. Exit");
        g_dev->training_started = 1;
        return;
    }
    AON_LOG("Starting enumeration");
    AON_LOG("Enabling PCIe Core LTSSM");
    aonk_reg_write_fx(aon_hw::PCIE_LTSSM_ENABLE, 1);
    AON_LOG("Started Link Training");
    g_dev->training_started = 1;
}

void perst_isr(void *)
{
    // Read once, so that the new trigger and the branch below agree on the same level even if the
    // line moves meanwhile.
    uint32_t level = gpio_level(aon_hw::GPIO_PERST);
    if (level)
        AON_LOG("GPIO line is HIGH");
    else
        AON_LOG("GPIO line is LOW");
    /* Re-armed for the opposite level: the next change is its own
     * interrupt. */
    arm_gpio(aon_hw::GPIO_PERST, level ? aon_hw::TRIGGER_LOW : aon_hw::TRIGGER_HIGH);
    if (level) {
        AON_LOG("GPIO PERST# is deasserted");
        // Clients hear of the deassertion before training starts and before the signal is set.
        notify(PCIE_PM_PERST_DEASSERTED);
        if (!g_dev->training_started)
            start_training();
        AON_LOG("Signalling d0_wait_signal");
        aonk_signal_set(&g_dev->d0_wait_signal, SIG_D0);
    } else {
        AON_LOG("GPIO PERST# is asserted");
    }
}

// One-shot: the handler deregisters itself and disarms the line before notifying, so a CLKREQ#
// that stays low does not interrupt again. Only install_isrs arms it.
void clkreq_isr(void *)
{
    uint32_t level = gpio_level(aon_hw::GPIO_CLKREQ);
    AON_LOG("pcie_i_clkreq_isr: ENTER and clkreq gpio state : 0x%d", level);
    if (aonk_irq_deregister(aon_hw::IRQ_GPIO0 + aon_hw::GPIO_CLKREQ) != AONK_OK)
        AON_LOG("GPIOInt_DeregisterIsr failed for gpio %d", aon_hw::GPIO_CLKREQ);
    arm_gpio(aon_hw::GPIO_CLKREQ, aon_hw::TRIGGER_NONE);
    notify(PCIE_PM_CLKREQ_ASSERTED);
    AON_LOG("pcie_i_clkreq_isr: EXIT and clkreq gpio state : 0x%d", level);
}

void dstate_isr(void *)
{
    uint32_t state = aonk_reg_read(aon_hw::PCIE_DEVICE_STATE);
    AON_LOG("Device State change interrupt is firing, Device state=%d", state);
    if (state == 3) {
        // Sent before the clients are told. The result is not checked, so D3hot is still notified
        // when the host has LTR disabled. The call may busy-wait for up to 500 us.
        pcie_send_ltr(0);
        notify(PCIE_PM_D3HOT);
        if (gpio_level(aon_hw::GPIO_PERST))
            AON_LOG("D3 Hot State, PERST HIGH. Issue PME#");
    } else if (state == 0) {
        notify(PCIE_PM_D0);
        // The same signal bit as for PERST# deassertion, so a waiter cannot tell from the bit
        // which of the two events woke it.
        aonk_signal_set(&g_dev->d0_wait_signal, SIG_D0);
    } else if (state == 4) {
        notify(PCIE_PM_D3COLD);
    } else {
        ERR_FATAL("Unknown PCIe device state", state, 0, 0);
    }
}

void l1ss_wake_isr(void *) { pcie_exit_l1ss_sleep(); }

/* The link-inactivity timer of the MHI layer expired. */
void l1_inact_isr(void *)
{
    // Writing 0 clears the timer as pcie_mhi_inact_timer does when disabling. It precedes the
    // notification so that a length programmed by a client's callback is not overwritten.
    aonk_reg_write_fx(aon_hw::PCIE_MHI_INACT_TIMER, 0);
    notify(PCIE_PM_L1_INACT_TIMEOUT);
}

/* The controller's software interrupt: SOC wake with its force-wake
 * request, or the shadow-register interrupt; another id is fatal. */
void sw_isr(void *)
{
    uint32_t id = aonk_reg_read(aon_hw::PCIE_SW_INT_ID);
    if (id == aon_hw::SW_INT_SOC_WAKE) {
        AON_LOG("PCIe SOC WAKE interrupt event received");
        if (aonk_reg_read(aon_hw::PCIE_SW_INT_ARG) & 1u)
            AON_LOG("PCIE_FORCE_WAKE_ASSERT event received");
        else
            AON_LOG("PCIE_FORCE_WAKE_DEASSERT event received");
        AON_LOG("PCIe SOC WAKE interrupt done");
    } else if (id == aon_hw::SW_INT_SHADOW) {
        AON_LOG("PCIe shadow interrupt event received");
        AON_LOG("PCIe shadow interrupt done");
    } else {
        ERR_FATAL("Unsupported SW Interrupt id %d", id, 0, 0);
    }
}

// The handler is registered before the trigger is armed, so the line's first interrupt already has
// a handler.
void install_gpio(uint32_t g, aonk_isr isr, uint32_t trigger)
{
    if (aonk_irq_register(aon_hw::IRQ_GPIO0 + g, isr, nullptr) != AONK_OK)
        ERR_FATAL("GPIOInt_RegisterIsr failed for gpio %d", g, 0, 0);
    arm_gpio(g, trigger);
}

void install_isrs()
{
    AON_LOG("Install ISRs begin");
    /* PERST# is armed for the change from its present level. */
    install_gpio(
        aon_hw::GPIO_PERST, perst_isr, gpio_level(aon_hw::GPIO_PERST) ? aon_hw::TRIGGER_LOW : aon_hw::TRIGGER_HIGH);
    install_gpio(aon_hw::GPIO_CLKREQ, clkreq_isr, aon_hw::TRIGGER_LOW);
    // The chain stops at the first registration that fails, and any failure is fatal.
    if (aonk_irq_register(aon_hw::IRQ_PCIE_DSTATE, dstate_isr, nullptr) != AONK_OK ||
        aonk_irq_register(aon_hw::IRQ_PCIE_L1SS_WAKE, l1ss_wake_isr, nullptr) != AONK_OK ||
        aonk_irq_register(aon_hw::IRQ_PCIE_SW, sw_isr, nullptr) != AONK_OK ||
        aonk_irq_register(aon_hw::IRQ_PCIE_L1_INACT, l1_inact_isr, nullptr) != AONK_OK)
        ERR_FATAL("pcie linkup failed", 0, 0, 0);
    AON_LOG("Install ISRs end");
}

/* The error path's callback: debug bus, link registers, core dump. */
void pcie_err_cb(void)
{
    // Set before anything else, so that a later wait for the forward-enable bit does not raise a
    // second fatal error.
    g_dev->in_err_path = 1;
    aonk_reg_write(aon_hw::PCIE_DBG_CTL, 0);
    for (uint32_t i = 0; i < DEBUG_BUS_WORDS; i++) {
        // Puts the index in bits 16 to 23 and keeps the rest: index 103, the last, gives
        // 0x00670000 in that field.
        aonk_reg_write(aon_hw::PCIE_DBG_SEL, (aonk_reg_read(aon_hw::PCIE_DBG_SEL) & ~0x00FF0000u) | (i << 16));
        aonk_busywait_us(1);
        g_dev->debug_bus[i] = aonk_reg_read(aon_hw::PCIE_DBG_STATUS);
    }
    for (uint32_t i = 0; i < 4; i++)
        g_dev->link_regs[i] = aonk_reg_read(aon_hw::PCIE_LINK_STATUS + 4 * i);
    // Sleep is cleared before the core registers are copied.
    aonk_reg_write(aon_hw::PCIE_L1SS_SLEEP, 0);
    save_core_dump();
    AON_LOG("Trying to collect PCIe core dump");
    if ((aonk_reg_read(aon_hw::PCIE_LINK_STATUS) & aon_hw::PCIE_LINK_UP) == 0) {
        AON_LOG("Link is not up. Skipping coredump");
        return;
    }
    AON_LOG("Dumping PCIe PHY testbus");
    AON_LOG("Dumping PCIe Core testbus");
}

}  // namespace

// Takes the first free slot. Returns -1 for a null callback, before pcie_init, or with all slots
// taken. Duplicates are not detected: a callback registered twice is called twice.
int pcie_register_pm_cb(pcie_pm_cb cb, uint32_t mask, void *arg)
{
    if (cb == nullptr || g_dev == nullptr)
        return -1;
    for (uint32_t i = 0; i < MAX_CLIENTS; i++) {
        if (g_dev->clients[i].cb == nullptr) {
            g_dev->clients[i] = {cb, mask, arg};
            AON_LOG("Registered Power management callback");
            return 0;
        }
    }
    return -1;
}

int pcie_init(void)
{
    g_dev = static_cast<pcie_dev *>(aonk_malloc(sizeof(pcie_dev)));
    if (g_dev == nullptr)
        ERR_FATAL("Couldn't malloc memregion for pcie_ctx", 0, 0, 0);
    // Zero is the meaningful start state: null callbacks mark free slots and all flags are off.
    // The lines from here on rely on ERR_FATAL not returning after a failed allocation.
    memset(g_dev, 0, sizeof *g_dev);
    AON_LOG("Initializing Chip Info");
    g_dev->chip_version = aonk_reg_read(aon_hw::SOC_HW_VERSION);
    if (g_dev->chip_version == 0)
        ERR_FATAL("ChipInfo_GetChipVersion failed", 0, 0, 0);
    // Must precede install_isrs, since perst_isr and dstate_isr can set the signal once they are
    // registered.
    aonk_signal_init(&g_dev->d0_wait_signal);
    aonk_mutex_init(&g_dev->l1_lock);

    AON_LOG("System notification registration begin");
    // Registered only after g_dev is valid, because the callback writes into it. A failure is
    // logged and initialisation goes on without the callback.
    if (err_crash_cb_register(pcie_err_cb) != 0)
        AON_LOG("Could not register err fatal early callback");
    AON_LOG("System notification registration end");

    uint32_t st = aonk_reg_read(aon_hw::PCIE_LINK_STATUS);
    // Both bits are needed: a link that is up but not enumerated takes the full initialisation
    // below.
    if ((st & aon_hw::PCIE_LINK_UP) && (st & aon_hw::PCIE_ENUMERATED)) {
        post_link_up();
        install_isrs();
        g_dev->training_started = 1;
    } else {
        // Comes before the handlers are installed because perst_isr may itself call
        // start_training, which programs the PHY.
        phy_wait_ready();
        install_isrs();
        start_training();
        AON_LOG("Poll on linkup and BME");
        uint64_t start = aonk_now_us();
        while ((aonk_reg_read(aon_hw::PCIE_LINK_STATUS) & aon_hw::PCIE_ENUMERATED) == 0) {
            if (aonk_now_us() - start >= ENUM_TIMEOUT_US)
                ERR_FATAL("Enumeration did not happen within timeout with LTSSM state %d enum_status %d",
                          aonk_reg_read(aon_hw::PCIE_LTSSM_STATE),
                          aonk_reg_read(aon_hw::PCIE_LINK_STATUS),
                          0);
            // Sleeps rather than busy-waits, so other work can run while the host enumerates.
            aonk_sleep_us(1000);
        }
        g_dev->link_state = LINK_ENUMERATED;
        AON_LOG("Established PCIe link");
        save_core_dump();
        AON_LOG("Exit");
    }
    aonk_reg_write_fx(aon_hw::PCIE_L1_INACT_US, 32);
    AON_LOG("L1_INACTIVITY_TIME set to 32us");
    aonk_reg_write_fx(aon_hw::PCIE_L0S_INACT_US, 6);
    AON_LOG("L0s_INACTIVITY_TIME set to 6us");
    return 0;
}

// Returns 0 for a known scenario and 2 for any other. The L1 substate scenario only arms or
// disarms a flag; link-down acts at once, and with enable 0 does nothing.
uint32_t pcie_set_debug_scenario(uint32_t scenario, uint32_t enable)
{
    if (scenario == PCIE_DEBUG_L1SS_EXIT_FATAL) {
        g_dev->l1ss_exit_fatal = enable != 0;
        return 0;
    }
    if (scenario != PCIE_DEBUG_LINK_DOWN)
        return 2;
    if (enable) {
        AON_LOG("Triggering link down as part of debug scenario");
        AON_LOG("Setting the NOC handshake bit to 1");
        aonk_reg_write_fx(aon_hw::PCIE_NOC_HANDSHAKE, 1);
        AON_LOG("Setting the NOC handshake bit to 0");
        aonk_reg_write_fx(aon_hw::PCIE_NOC_HANDSHAKE, 0);
        // Cleared before the notification, so the state already reads as down when the callbacks
        // run.
        g_dev->link_state = 0;
        AON_LOG("link down as part of pcie_set_debug_scenario API");
        notify(PCIE_PM_LINK_DOWN);
    }
    return 0;
}

// Returns 0 when sent, -1 when the LTR capability bit is clear and -2 when the latency cannot be
// encoded. May busy-wait to keep the sending rate.
int pcie_send_ltr(uint32_t us)
{
    if ((aonk_reg_read(aon_hw::PCIE_LTR_CAP) & 1u) == 0) {
        AON_LOG("LTR bit not enabled");
        return -1;
    }
    /* Latency = value x 32^scale ns, value 10 bits, scale 0 to 5. */
    uint64_t ns = static_cast<uint64_t>(us) * 1000u;
    uint32_t scale = 0;
    // Rounds up, so the encoded latency is never below the request. For 100 us: 100000 becomes
    // 3125 at scale 1, then 98 at scale 2, which is 100352 ns.
    while (scale <= 5 && ns > 1023)
        ns = (ns + 31) / 32, scale++;
    // The largest encodable latency is 1023 x 32^5 ns, about 34.3 s; a request of 35 s ends here.
    if (scale > 5) {
        AON_LOG("LTR usec was too high to fit in a message : %d", us);
        return -2;
    }
    // Value in bits 0 to 9, scale in bits 10 to 12, bit 15 set. The 100 us example gives 0x8862,
    // and 0 us gives 0x8000.
    uint32_t msg = static_cast<uint32_t>(ns) | scale << 10 | 1u << 15;
    if (g_dev->ltr_count >= 2) {
        // Measured from the earlier of the last two messages. With sends at 0 and 100 us and a
        // call at 150 us, it waits 350 us more.
        uint64_t since = aonk_now_us() - g_dev->ltr_sent[0];
        if (since < LTR_WINDOW_US) {
            AON_LOG("Waiting not to send more than 2 LTRs within 500us");
            aonk_busywait_us(static_cast<uint32_t>(LTR_WINDOW_US - since));
        }
    }
    aonk_reg_write_fx(aon_hw::PCIE_LTR_MSG, msg);
    AON_LOG("LTR Msg = 0x%X ", msg);
    g_dev->ltr_sent[0] = g_dev->ltr_sent[1];
    g_dev->ltr_sent[1] = aonk_now_us();
    g_dev->ltr_count++;
    return 0;
}

// Clears the sleep request, then waits for forward enable and after that for the substate status
// to clear, up to 1 s each. It busy-waits because l1ss_wake_isr also calls it.
void pcie_exit_l1ss_sleep(void)
{
    if (g_dev->l1ss_exit_fatal) {
        // Cleared first, so the debug scenario fires once for each time it is armed.
        g_dev->l1ss_exit_fatal = 0;
        ERR_FATAL("pcie_exit_l1ss_sleep: Fatal error for debug purpose", 0, 0, 0);
    }
    aonk_reg_write_fx(aon_hw::PCIE_L1SS_SLEEP, 0);
    uint64_t start = aonk_now_us();
    while ((aonk_reg_read(aon_hw::PCIE_FWD_ENABLE) & 1u) == 0) {
        uint64_t spent = aonk_now_us() - start;
        if (spent >= L1SS_WAIT_US) {
            if (g_dev->in_err_path) {
                AON_LOG("Forward enable bit not high within timeout");
                break;
            }
            ERR_FATAL("Forward enable bit not high within timeout", 0, 0, 0);
        }
        // Polls finely for the first millisecond, when a quick exit is caught with little delay,
        // then every 500 us.
        aonk_busywait_us(spent < 1000 ? 10 : 500);
    }
    start = aonk_now_us();
    while (aonk_reg_read(aon_hw::PCIE_L1SS_STATUS) & 1u) {
        uint64_t spent = aonk_now_us() - start;
        if (spent >= L1SS_WAIT_US)
            ERR_FATAL("Did not exit from l1ss within timeout", 0, 0, 0);
        aonk_busywait_us(spent < 1000 ? 10 : 500);
    }
}

// Holds the exit request while the link first leaves the L1 substate (500 us limit) and then
// reaches L0 or L0s (1.5 s limit). Either time-out is fatal.
void pcie_core_req_exit_l1_stm(void)
{
    uint32_t st = aonk_reg_read(aon_hw::PCIE_LINK_STATUS);
    if ((st & aon_hw::PCIE_LINK_UP) == 0) {
        AON_LOG("pcie_core_req_exit_l1_stm : pcie link down 0x%x", st);
        return;
    }
    // Taken after the link-down return, so that path has nothing to unlock. It keeps one caller
    // from withdrawing the request while another still waits on it.
    aonk_mutex_lock(&g_dev->l1_lock);
    aonk_reg_write_fx(aon_hw::PCIE_L1_EXIT_REQ, 1);
    uint64_t start = aonk_now_us();
    while (aonk_reg_read(aon_hw::PCIE_L1SS_STATUS) & 1u) {
        uint64_t spent = aonk_now_us() - start;
        if (spent > L1SUB_EXIT_US)
            ERR_FATAL("Link is in l1sub with time elapsed = %d", spent, 0, 0);
        aonk_busywait_us(10);
    }
    start = aonk_now_us();
    for (;;) {
        uint32_t ltssm = aonk_reg_read(aon_hw::PCIE_LTSSM_STATE);
        if (ltssm == aon_hw::LTSSM_L0 || ltssm == aon_hw::LTSSM_L0S)
            break;
        uint64_t spent = aonk_now_us() - start;
        if (spent > L1_EXIT_LTSSM_US)
            ERR_FATAL("L1 exit timed out. LTSSM STATE = %d with time elapsed = %d", ltssm, spent, 0);
        aonk_busywait_us(10);
    }
    // Withdrawn only once the link has reached L0 or L0s, and still under the lock.
    aonk_reg_write_fx(aon_hw::PCIE_L1_EXIT_REQ, 0);
    aonk_mutex_unlock(&g_dev->l1_lock);
    AON_LOG("pcie_core_req_exit_l1_stm: Exit. Brought back the link to L0");
}

// Programs the timer in milliseconds but returns microseconds: 20 ms returns 20000, and disabling
// returns 0. The product fits 32 bits for lengths up to 4294967 ms.
uint32_t pcie_mhi_inact_timer(int enable, uint32_t length_ms)
{
    uint32_t len = enable ? length_ms : 0;
    aonk_reg_write_fx(aon_hw::PCIE_MHI_INACT_TIMER, len);
    return len * 1000u;
}

// The counterpart of deassert_wake, which post_link_up uses to write 0 to the same register.
void pcie_assert_wake(void) { aonk_reg_write_fx(aon_hw::PCIE_WAKE_OUT, 1); }

void pcie_dstate_ack(uint32_t d_state) { AON_LOG("pcie_dstate_ack: D state %d", d_state); }

void pcie_suspend_link(void) { AON_LOG("pcie_suspend_link: link may enter L1"); }

void pcie_link_resources(int acquire)
{
    if (acquire)
        AON_LOG("pcie_link_resources: acquired");
    else
        AON_LOG("pcie_link_resources: released");
}
