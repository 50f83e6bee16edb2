/*
 * Bus time-out monitor (AHB time-out blocks) and NOC error logger.
 *
 * abt_init runs once on the platform thread: it programs every slave's
 * time-out block whose identification reads right, enables the NOC error
 * logger through its entry, and registers abt_isr for the monitor's
 * interrupt.  abt_isr runs in the interrupt controller's service thread: a
 * slave whose block reports a time-out stops the image with the slave's
 * name; otherwise the NOC loggers are checked and the interrupt is
 * acknowledged.
 *
 * The configuration is the image's own table below (four slaves, one NOC).
 * Everything here does nothing outside process id 2.  None of the slaves
 * names a clock, so the clock device is attached only when a slave has
 * clocks to switch.
 */
#include "platform/debug/abt.h"

#include "chips/int/regs.h"
#include "core/dal/dal_device.h"
#include "core/dal/dal_interrupt.h"
#include "core/diag/diag_msg.h"
#include "core/err/err.h"
#include "hw/hwio.h"
#include "kora/kora.h"

// Turns static tables into register writes, then turns one shared interrupt into either a fatal
// stop or a cleared NOC log. abt_init walks k_slaves once: ordinary entries program their own
// time-out block, while the noc_entry row leads to noc_error_init. abt_isr walks the same table,
// so a slave's position, status bit and mask must mean the same in both. State kept between calls
// is small: the NOC records, the single callback slot, the interrupt controller handle and the
// last registration flags.
#define ABT_PROCESS_ID 2
#define ABT_ID_VALUE 0x10000000u
#define ABT_REG_ID 0x00u
#define ABT_REG_SLAVE_IDX 0x04u
#define ABT_REG_NUM_SLAVES 0x08u
#define ABT_REG_TIMEOUT_VAL 0x0Cu
#define ABT_REG_TIMEOUT_EN 0x10u
#define ABT_REG_ENABLE 0x18u
#define ABT_REG_INTR_EN 0x1Cu
#define ABT_REG_STATUS 0x20u
#define ABT_REG_CLEAR 0x24u
#define ABT_REG_SYN_ID 0x28u
#define ABT_REG_SYN_ADDR0 0x2Cu
#define ABT_REG_SYN_ADDR1 0x30u
#define ABT_REG_SYN_HREADY 0x34u
// Sizes the enable words collected in abt_init; abt_isr reads at most two status words and skips
// slave bits from 64 up.
#define ABT_MAX_STATUS_REGS 3u
#define ABT_CLOCK_DEVICE_ID 0x02000145u
#define ABT_INTR_REGISTERED 2
/* Diag error level. */
#define ABT_MSG_ERROR 0x8u

namespace {

/* ---- the image's configuration ---------------------------------------------------- */

const uint32_t k_status_regs[] = {ABT_STATUS0};
// Runs parallel to k_status_regs: entry r enables the bits that are read back from status register
// r.
const uint32_t k_status_en_regs[] = {ABT_STATUS_EN0};

// The last three values are interrupt number 6, trigger 1 and one status register. That count must
// not exceed the length of the two register arrays, since both loops index them by it.
const abt_platform_cfg k_plat = {
    "UMACNOC", k_status_regs, k_status_en_regs, ABT_MON_ENABLE, ABT_INTR_ENABLE, ABT_INTR_CLEAR, 6, 1, 1};

// Status bits 10, 9 and 2 all fall into word 0, so abt_init ORs 0x400 | 0x200 | 0x4 = 0x604 into
// the status enable register. Only the NOC row carries an interrupt mask (8); the rows with mask 0
// leave the shared enable register's value as it was read.
const abt_slave_cfg k_slaves[] = {
    {"WLSX_AHB_TSLV", 10, ABT_BASE, nullptr, nullptr, 0, 1, 1, 255, 0, 0, 0},
    {"WLSX_APB_TSLV", 9, ABT_APB_TSLV_BASE, nullptr, nullptr, 0, 1, 1, 255, 0, 0, 0},
    {"WLSX_DBG_TSLV", 2, ABT_DBG_TSLV_BASE, nullptr, nullptr, 0, 1, 1, 128, 0, 0, 0},
    {"WLSX_NOCS", 0, ABT_NOCS_BASE, nullptr, nullptr, 0, 1, 1, 255, 1, 0, 8},
};

// The count is written by hand and bounds each walk over k_slaves, so it has to change together
// with the table.
const abt_cfg k_cfg = {4, k_slaves, &k_plat};

// Written only after a successful registration, so it tells whether and how the interrupt was set
// up.
uint32_t g_intr_flags;
// Attached on first use and kept; a further registration reuses the handle.
DalDeviceHandle *g_intc;

/* ---- diag messages ------------------------------------------------------------------ */

#define ABT_MSG(var, text) \
    const msg_const var = {(uint16_t)__LINE__, MSG_SSID_WLAN, ABT_MSG_ERROR, "abt.cpp:" text}

// One message per source line: __LINE__ becomes the message's line number, so two on one line
// would share it, and moving them changes it.
ABT_MSG(k_msg_syn_id, "ABTimeout: Bus 0x%x  hang; Syndrome ID: 0x%x");
ABT_MSG(k_msg_syn_addr0, "ABTimeout: Bus 0x%x  hang; Syndrome ADDR0: 0x%x");
ABT_MSG(k_msg_syn_addr1, "ABTimeout: Bus 0x%x  hang; Syndrome ADDR1: 0x%x");
ABT_MSG(k_msg_syn_hready, "ABTimeout: Bus 0x%x  hang; Syndrome HREADY: 0x%x");
ABT_MSG(k_msg_nslaves, "ABTimeout: Bus 0x%x  hang; Number of Slaves: %d");
ABT_MSG(k_msg_noc0h, "NOC Error: ERRLOG0_HIGH: 0x%8x");
ABT_MSG(k_msg_noc0l, "NOC Error: ERRLOG0_LOW: 0x%8x");
ABT_MSG(k_msg_noc1h, "NOC Error: ERRLOG1_HIGH: 0x%8x");
ABT_MSG(k_msg_noc1l, "NOC Error: ERRLOG1_LOW: 0x%8x");
ABT_MSG(k_msg_noc2h, "NOC Error: ERRLOG2_HIGH: 0x%8x");
ABT_MSG(k_msg_noc2l, "NOC Error: ERRLOG2_LOW: 0x%8x");
ABT_MSG(k_msg_noc3h, "NOC Error: ERRLOG3_HIGH: 0x%8x");
ABT_MSG(k_msg_noc3l, "NOC Error: ERRLOG3_LOW: 0x%8x");
ABT_MSG(k_msg_nocvld, "NOC Error: ERRVLD: 0x%8x");

// The %s argument is the slave's name pointer, handed over as a 32-bit word by abt_isr.
const err_fatal_desc k_fatal_hang = {(uint16_t)__LINE__, "ABTimeout: AHB Bus hang is detected, Slave: %s !!!",
                                     FW_SRC_NAME};
const err_fatal_desc k_fatal_dal_intr = {(uint16_t)__LINE__, "DAL Interrupt Registration Failed \n", FW_SRC_NAME};
const err_fatal_desc k_fatal_abt_intr = {(uint16_t)__LINE__, "ABT interrupt Registration Failed \n", FW_SRC_NAME};
const err_fatal_desc k_fatal_noc = {(uint16_t)__LINE__, "NOC ERROR DETECTED.", FW_SRC_NAME};
const err_fatal_desc k_fatal_noc_init = {(uint16_t)__LINE__, "NOC init error !", FW_SRC_NAME};

bool in_process(void)
{
    return kora_process_get_id() == ABT_PROCESS_ID;
}

// Adapts abt_isr to the controller's handler signature; the context is unused because the
// configuration is static.
void *abt_isr_entry(DALISRCtx)
{
    abt_isr();
    return nullptr;
}

}  // namespace

/* ---- NOC error logger ------------------------------------------------------------------------ */

struct noc_err_rec {
    const char *power_domain;   /* null: no power domain to look up */
    uint32_t base;
    // Set by noc_error_program, so that a second noc_error_init does not program the logger again.
    uint32_t programmed;
    // Order: ERRLOG0 high, ERRLOG0 low, up to ERRLOG3 low, then ERRVLD. The callback, the message
    // table and the fatal record all rely on these positions.
    uint32_t words[NOC_ERR_WORDS];
    int32_t intr_num;           /* -1: none */
};

struct noc_err_oem {
    uint8_t fault_enable;
    uint8_t intr_report;
    // 0: errors are still copied and cleared, but neither the callback nor the messages nor the
    // fatal path see them.
    uint8_t report_errors;
    uint8_t reserved;
    uint32_t filter[3];
};

namespace {

// Indexed together with k_noc_oem; a new NOC needs a row in both tables, as the loops take their
// bound from this one alone.
noc_err_rec g_nocs[] = {{nullptr, NOC_ERR_REG_BASE, 0, {}, -1}};
const noc_err_oem k_noc_oem[] = {{1, 0, 1, 0, {0, 0, 0}}};
constexpr uint32_t k_noc_count = sizeof(g_nocs) / sizeof(g_nocs[0]);
// One slot for all NOCs; while it is null, a reported error counts as fatal.
noc_error_cb g_noc_cb;

}  // namespace

void noc_error_program(noc_err_rec *noc, const noc_err_oem *oem)
{
    // Returning here leaves programmed at 0, so a later noc_error_init tries again.
    if (!in_process() || noc == nullptr || oem == nullptr)
        return;
    if (oem->fault_enable)
        hwio_write(noc->base + NOC_ERR_FAULTEN, 1);
    // Read-modify-write keeps the other LOGCTL bits, whereas the mask and main control registers
    // are written whole.
    hwio_write(noc->base + NOC_ERR_LOGCTL, hwio_read(noc->base + NOC_ERR_LOGCTL) | 1u);
    hwio_write(noc->base + NOC_ERR_LOGMASK, 0xFF);
    hwio_write(noc->base + NOC_ERR_MAINCTL, oem->intr_report ? 3u : 0u);
    noc->programmed = 1;
}

void noc_error_init(void)
{
    for (uint32_t i = 0; i < k_noc_count; i++) {
        noc_err_rec &n = g_nocs[i];
        // A record that names a power domain is not programmed here.
        if (n.power_domain == nullptr && !n.programmed)
            noc_error_program(&n, &k_noc_oem[i]);
        /* Interrupt reporting of its own is not available in this image. */
        if (k_noc_oem[i].intr_report && n.intr_num >= 0)
            err_fatal(&k_fatal_noc_init);
    }
}

void noc_error_check(void)
{
    // Must list the registers in the same order as k_msgs below, because both are indexed by the
    // position in words.
    static const uint32_t k_log[8] = {NOC_ERR_ERRLOG0_HI, NOC_ERR_ERRLOG0_LO, NOC_ERR_ERRLOG1_HI,
                                      NOC_ERR_ERRLOG1_LO, NOC_ERR_ERRLOG2_HI, NOC_ERR_ERRLOG2_LO,
                                      NOC_ERR_ERRLOG3_HI, NOC_ERR_ERRLOG3_LO};
    static const msg_const *const k_msgs[NOC_ERR_WORDS] = {&k_msg_noc0h, &k_msg_noc0l, &k_msg_noc1h,
                                                           &k_msg_noc1l, &k_msg_noc2h, &k_msg_noc2l,
                                                           &k_msg_noc3h, &k_msg_noc3l, &k_msg_nocvld};
    for (uint32_t i = 0; i < k_noc_count; i++) {
        noc_err_rec &n = g_nocs[i];
        uint32_t vld = hwio_read(n.base + NOC_ERR_ERRVLD);
        if (vld == 0)
            continue;
        // The log is copied before ERRCLR is written; everything after the clear works from the
        // copy.
        for (uint32_t k = 0; k < 8; k++)
            n.words[k] = hwio_read(n.base + k_log[k]);
        n.words[8] = vld;
        hwio_write(n.base + NOC_ERR_ERRCLR, 1);
        hwio_write(n.base + NOC_ERR_SBMASK, 0);
        if (!k_noc_oem[i].report_errors)
            continue;
        // The callback runs after the hardware log was cleared and sees only the nine copied
        // words.
        uint32_t result = g_noc_cb != nullptr ? g_noc_cb(n.words) : 1u;
        // Only the low byte decides: 0 drops the error silently, 1 logs and stops, 2 to 255 log
        // and go on. A result of 0x100 therefore counts as 0.
        if ((result & 0xFFu) == 0)
            continue;
        for (uint32_t k = 0; k < NOC_ERR_WORDS; k++)
            diag_msg_send1(k_msgs[k], n.words[k]);
        // Records the NOC's index with the low words of ERRLOG1 (position 3) and ERRLOG2 (position
        // 5).
        if ((result & 0xFFu) == 1)
            err_fatal_record(&k_fatal_noc, i, n.words[3], n.words[5]);
    }
}

// The first callback keeps the slot: a second registration returns 0, even for the same function,
// until the holder deregisters.
int noc_error_cb_register(noc_error_cb cb)
{
    if (g_noc_cb != nullptr)
        return 0;
    g_noc_cb = cb;
    return 1;
}

int noc_error_cb_deregister(noc_error_cb cb)
{
    // Only the current holder can free the slot, so one module cannot remove another's callback.
    if (cb == nullptr || g_noc_cb != cb)
        return 0;
    g_noc_cb = nullptr;
    return 1;
}

/* ---- AHB time-out monitor ----------------------------------------------------------------------- */

const abt_cfg *abt_cfg_get(void)
{
    return &k_cfg;
}

uint32_t abt_intr_flags_get(void)
{
    return g_intr_flags;
}

void abt_clock_enable(const abt_cfg *cfg)
{
    /* No slave of this image names a clock: nothing to switch. */
    (void)cfg;
}

void abt_clock_disable(const abt_cfg *cfg)
{
    (void)cfg;
}

int abt_register_interrupt(const abt_cfg *cfg)
{
    if (!in_process())
        return 0;
    if (g_intc == nullptr && DAL_DeviceAttach(DALINTRCTRL_DEVICE_ID, &g_intc) != DAL_SUCCESS) {
        // Cleared so that the null test above still means "not attached" after a failure.
        g_intc = nullptr;
        err_fatal(&k_fatal_dal_intr);
    }
    // The trigger type goes into the top byte: trigger 1 gives 0x01000002.
    uint32_t flags = (cfg->plat->intr_trigger << 24) | 2u;
    if (DalInterruptController_RegisterISR(g_intc, cfg->plat->intr_num, abt_isr_entry, nullptr, flags) !=
        DAL_SUCCESS)
        err_fatal(&k_fatal_abt_intr);
    g_intr_flags = flags;
    return ABT_INTR_REGISTERED;
}

void abt_init(void)
{
    if (!in_process())
        return;
    const abt_cfg *cfg = &k_cfg;
    const abt_platform_cfg *p = cfg->plat;
    // With bit 0 clear nothing is set up at all: no time-out block, no NOC logger and no interrupt
    // handler.
    if ((hwio_read(p->mon_enable_reg) & 1u) == 0)
        return;
    abt_clock_enable(cfg);

    uint32_t status_en[ABT_MAX_STATUS_REGS] = {};
    // Several NOC rows would still start the logger only once, as noc_error_init already covers
    // each record.
    bool noc_done = false;
    for (uint32_t i = 0; i < cfg->slave_count; i++) {
        const abt_slave_cfg &s = cfg->slaves[i];
        if (s.noc_entry) {
            if (!noc_done && s.intr_enable) {
                noc_done = true;
                noc_error_init();
                hwio_write(p->intr_enable_reg, hwio_read(p->intr_enable_reg) | s.intr_mask);
            }
            continue;
        }
        // Collected before the identification check, so a slave whose block is skipped below still
        // gets its status bit enabled; abt_isr repeats the check for that case. The modulo keeps
        // the index inside status_en.
        if (s.intr_enable)
            status_en[(s.slave_bit / 32) % ABT_MAX_STATUS_REGS] |= 1u << (s.slave_bit % 32);
        if (hwio_read(s.base + ABT_REG_ID) != ABT_ID_VALUE)
            continue;
        hwio_write(s.base + ABT_REG_CLEAR, 1);
        hwio_write(s.base + ABT_REG_ENABLE, 1);
        // The block is given the slave's position in k_slaves, not its status bit.
        hwio_write(s.base + ABT_REG_SLAVE_IDX, i);
        // The time-out is switched off while its value changes, and stays off when the value is 0
        // or timeout_enable is not 1.
        hwio_write(s.base + ABT_REG_TIMEOUT_EN, 0);
        if (s.timeout_enable == 1 && s.timeout_value != 0) {
            hwio_write(s.base + ABT_REG_TIMEOUT_VAL, s.timeout_value);
            hwio_write(s.base + ABT_REG_TIMEOUT_EN, 1);
        }
        if (s.intr_enable) {
            hwio_write(s.base + ABT_REG_INTR_EN, 1);
            hwio_write(p->intr_enable_reg, hwio_read(p->intr_enable_reg) | s.intr_mask);
        }
    }
    uint32_t n = p->status_count < ABT_MAX_STATUS_REGS ? p->status_count : ABT_MAX_STATUS_REGS;
    // OR-ed in, so bits that were already enabled in the register survive.
    for (uint32_t r = 0; r < n; r++)
        hwio_write(p->status_en_regs[r], hwio_read(p->status_en_regs[r]) | status_en[r]);

    // The handler is registered last, after the blocks and enable registers have their settings.
    abt_register_interrupt(cfg);
    abt_clock_disable(cfg);
}

void abt_isr(void)
{
    const abt_cfg *cfg = &k_cfg;
    const abt_platform_cfg *p = cfg->plat;
    uint32_t status[2] = {};
    uint32_t n = p->status_count < 2 ? p->status_count : 2;
    for (uint32_t r = 0; r < n; r++)
        status[r] = hwio_read(p->status_regs[r]);

    for (uint32_t i = 0; i < cfg->slave_count; i++) {
        const abt_slave_cfg &s = cfg->slaves[i];
        // NOC rows have no time-out block to query, and the limit of 64 keeps the index within the
        // two status words.
        if (s.noc_entry || s.slave_bit >= 64)
            continue;
        if ((status[s.slave_bit / 32] & (1u << (s.slave_bit % 32))) == 0)
            continue;
        if (hwio_read(s.base + ABT_REG_ID) != ABT_ID_VALUE)
            continue;
        // The shared status bit alone is not enough: the slave's own block must report the
        // time-out too.
        if (hwio_read(s.base + ABT_REG_STATUS) == 0)
            continue;
        uint32_t name = (uint32_t)(uintptr_t)s.name;
        // The syndrome registers are read and logged before the block is cleared and enabled
        // again.
        diag_msg_send2(&k_msg_syn_id, name, hwio_read(s.base + ABT_REG_SYN_ID));
        diag_msg_send2(&k_msg_syn_addr0, name, hwio_read(s.base + ABT_REG_SYN_ADDR0));
        diag_msg_send2(&k_msg_syn_addr1, name, hwio_read(s.base + ABT_REG_SYN_ADDR1));
        diag_msg_send2(&k_msg_syn_hready, name, hwio_read(s.base + ABT_REG_SYN_HREADY));
        diag_msg_send2(&k_msg_nslaves, name, hwio_read(s.base + ABT_REG_NUM_SLAVES));
        hwio_write(s.base + ABT_REG_CLEAR, 1);
        hwio_write(s.base + ABT_REG_ENABLE, 1);
        err_fatal_record1(&k_fatal_hang, name);
    }

    noc_error_check();
    /* Acknowledged with every configured mask. */
    uint32_t ack = 0;
    // Yields 8 with the present table, the NOC row's mask.
    for (uint32_t i = 0; i < cfg->slave_count; i++)
        ack |= cfg->slaves[i].intr_mask;
    hwio_write(p->intr_clear_reg, hwio_read(p->intr_clear_reg) | ack);
}
