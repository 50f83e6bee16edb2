/*
 * The temperature-sensor driver "DALTsens" (see DALTsens.h).
 *
 * The first attach runs tsens_dal_init: it takes the board-support record,
 * starts the thread "TSENS", attaches and opens device 0x02000004, sets
 * every enabled channel's hardware thresholds to the full range with all
 * threshold interrupts masked, and registers tsens_isr on the controller's
 * two lines of the interrupt engine "IE".  Any failure there stops the
 * image ("TSENS DAL init failed").
 *
 * Thresholds: each client slot has one entry per controller, channel and
 * type, off / armed / fired.  Re-arming a type writes, per enabled channel,
 * the tightest armed entry of the attached and enabled slots into the
 * hardware (the highest lower threshold, the lowest upper or critical one)
 * and unmasks exactly those channels.  An interrupt masks its type, clears
 * the status and marks the type pending; the thread then reads every
 * enabled channel, calls each armed entry that the temperature crossed
 * (which marks it fired, so it stays silent until set again) and re-arms.
 *
 * Locking rule: the API lock guards the slots and their entries and is
 * released around each callback, so a callback may call the driver; the
 * interrupt lock, taken inside it or alone by tsens_isr on the interrupt
 * engine's service thread, guards the pending masks and the interrupt
 * masks.
 */
#include "pcie_radio/platform/tsens/DALTsens.h"

#include <cstring>

#include "chips/pcie/tsens.h"
#include "core/dal/dalsys.h"
#include "core/diag/diag_msg.h"
#include "core/err/err.h"
#include "core/gsli/gsli.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/tsens/tsens_bsp.h"
#include "pcie_radio/platform/tsens/tsens_dal_testing.h"
#include "platform/pcie/pcie_osal.h"

namespace {

constexpr DALDEVICEID k_ids[] = {TSENS_DEVICE_ID};
constexpr DALDEVICEID k_timer_id = 0x02000004u;
constexpr uint32_t k_sig_work = 1u << 0;
constexpr uint32_t k_sig_stop = 1u << 31;
constexpr uint32_t k_no_slot = TSENS_CLIENT_SLOTS;
constexpr uint32_t k_dump_passes = 5, k_debug_buses = 16;

enum : uint8_t { ENTRY_OFF = 0, ENTRY_ARMED = 1, ENTRY_FIRED = 2 };

struct tsens_thresh_entry {
    tsens_cb_fn cb;
    void *arg;
    int32_t thresh;
    uint8_t state;
};
struct tsens_client_slot {
    tsens_thresh_entry *table; /* [controller][channel][type] */
    uint8_t attached;
    uint8_t enabled;
};
struct tsens_irq_rec {
    struct tsens_dev_ctx *ctx;
    uint32_t ctrl;
    uint32_t kind; /* 0 upper/lower, 1 critical */
};
struct tsens_drv_ctrl {
    int32_t hw_thresh[TSENS_MAX_CHANNELS][TSENS_TYPES];
    uint32_t sensor_of[TSENS_MAX_CHANNELS];
    tsens_irq_rec irq[2];
    uint32_t srot;
    uint32_t tm;
    uint32_t enabled_mask;
    uint32_t pending;
};
struct tsens_dev_ctx {
    DalDeviceHandle *timer;
    tsens_client_slot slots[TSENS_CLIENT_SLOTS];
    kora_thread_attr attr;
    kora_thread_t thread;
    void *stack;
    kora_signal_t sig;
    DALSYSSyncHandle api_lock;
    DALSYSSyncObj api_lock_obj;
    DALSYSSyncHandle intr_lock;
    DALSYSSyncObj intr_lock_obj;
    const tsens_bsp *bsp;
    tsens_drv_ctrl *ctrls;
    int32_t min_thresh;
    int32_t max_thresh;
    uint32_t state; /* 0 not initialised, 1 failed, 2 ready */
    uint32_t thread_running;
};

struct tsens_client {
    DALClientCtxt head;
    uint32_t slot;
};

struct drv_ctxt_t {
    DALDrvCtxt head;
    DALDevCtxt dev[1];
};
drv_ctxt_t g_drv = {{nullptr, nullptr, 1, sizeof(DALDevCtxt), 0, 0}, {}};
tsens_dev_ctx g_ctx;

tsens_client *client_of(DalDeviceHandle *h) { return static_cast<tsens_client *>(DalDevice_Handle(h)->pClientCtxt); }

void api_lock() { DALSYS_SyncEnter(g_ctx.api_lock); }
void api_unlock() { DALSYS_SyncLeave(g_ctx.api_lock); }
void intr_lock() { DALSYS_SyncEnter(g_ctx.intr_lock); }
void intr_unlock() { DALSYS_SyncLeave(g_ctx.intr_lock); }

tsens_thresh_entry &entry(uint32_t slot, uint32_t c, uint32_t ch, uint32_t t)
{
    return g_ctx.slots[slot].table[(c * TSENS_MAX_CHANNELS + ch) * TSENS_TYPES + t];
}

uint32_t entries() { return g_ctx.bsp->num_controllers * TSENS_MAX_CHANNELS * TSENS_TYPES; }

/* ---- registers ---- */

uint32_t type_mask_reg(const tsens_drv_ctrl &c, uint32_t t)
{
    return c.tm + (t == TSENS_TYPE_CRITICAL ? TSENS_TM_CRIT_MASK : TSENS_TM_UL_MASK);
}
uint32_t type_mask_bits(uint32_t t, uint32_t channels)
{
    return t == TSENS_TYPE_UPPER ? (channels & TSENS_TM_LOWER_BITS) << TSENS_TM_UPPER_SHIFT
                                 : channels & TSENS_TM_LOWER_BITS;
}
/* Masks (1) every channel of type t, or only those not in unmasked. */
void set_type_mask(const tsens_drv_ctrl &c, uint32_t t, uint32_t unmasked)
{
    uint32_t field = type_mask_bits(t, 0xFFFFu);
    hwio_write_masked(type_mask_reg(c, t), field, field & ~type_mask_bits(t, unmasked));
}

void write_hw_thresh(tsens_drv_ctrl &c, uint32_t ch, uint32_t t, int32_t deci_c)
{
    uint32_t code = static_cast<uint32_t>(deci_c) & 0xFFFu;
    if (t == TSENS_TYPE_LOWER)
        hwio_write_masked(c.tm + TSENS_TM_LOW_UP_THR(ch), TSENS_TM_LOWER_THR_MASK, code << TSENS_TM_LOWER_THR_SHIFT);
    else if (t == TSENS_TYPE_UPPER)
        hwio_write_masked(c.tm + TSENS_TM_LOW_UP_THR(ch), TSENS_TM_UPPER_THR_MASK, code << TSENS_TM_UPPER_THR_SHIFT);
    else
        hwio_write_masked(c.tm + TSENS_TM_CRIT_THR(ch), TSENS_TM_CRIT_THR_MASK, code);
    c.hw_thresh[ch][t] = deci_c;
}

int32_t sext12(uint32_t v)
{
    v &= TSENS_TM_STATUS_TEMP_MASK;
    return v >= 0x800 ? static_cast<int32_t>(v) - 0x1000 : static_cast<int32_t>(v);
}

/* A diag descriptor's text is "file:format": the file part keeps the
 * colon of the dump's texts inside their format. */
#define TSENS_DIAG_TEXT(text) "DALTsens:" text

void log_diag(const char *fmt, uint32_t a1, uint32_t a2, uint32_t a3)
{
    msg_const d = {static_cast<uint16_t>(__LINE__), MSG_SSID_WLAN, MSG_LEGACY_HIGH, fmt};
    diag_msg_send3(&d, a1, a2, a3);
}

void dump_words(uint32_t ctrl, uint32_t base, uint32_t words)
{
    for (uint32_t w = 0; w < words; w += 4) {
        uint32_t v[4] = {};
        for (uint32_t i = 0; i < 4 && w + i < words; i++)
            v[i] = hwio_read(base + 4 * (w + i));
        msg_const d = {static_cast<uint16_t>(__LINE__),
                       MSG_SSID_WLAN,
                       MSG_LEGACY_HIGH,
                       TSENS_DIAG_TEXT("TSENS: ctrl: %u 0x%08x | 0x%08x 0x%08x 0x%08x 0x%08x")};
        diag_msg_send_n(&d, 6, ctrl, 4 * w, v[0], v[1], v[2], v[3]);
    }
}

}  // namespace

void tsens_dump_regs(uint32_t ci)
{
    if (g_ctx.bsp == nullptr || g_ctx.ctrls == nullptr || ci >= g_ctx.bsp->num_controllers)
        return;
    const tsens_drv_ctrl &c = g_ctx.ctrls[ci];
    log_diag(TSENS_DIAG_TEXT("TSENS: Log dump for controller %u"), ci, 0, 0);
    for (uint32_t bus = 0; bus < k_debug_buses; bus++) {
        hwio_write_masked(c.tm + TSENS_TM_DEBUG_SEL, TSENS_TM_DEBUG_SEL_MASK, bus << TSENS_TM_DEBUG_SEL_SHIFT);
        for (uint32_t i = 0; i < k_dump_passes; i++)
            log_diag(TSENS_DIAG_TEXT("TSENS: ctrl: %u, bus-id: %u, value: 0x%08x"),
                     ci,
                     bus,
                     hwio_read(c.tm + TSENS_TM_DEBUG_VALUE));
    }
    log_diag(TSENS_DIAG_TEXT("TSENS: Start of SROT dump for controller %u"), ci, 0, 0);
    dump_words(ci, c.srot, TSENS_SROT_WORDS);
    for (uint32_t i = 0; i < k_dump_passes; i++) {
        log_diag(TSENS_DIAG_TEXT("TSENS: Start of TM dump for controller %u, iteration %u"), ci, i, 0);
        dump_words(ci, c.tm, TSENS_TM_WORDS);
    }
}

namespace {

void check_watchdog(uint32_t ci)
{
    const tsens_drv_ctrl &c = g_ctx.ctrls[ci];
    if ((hwio_read(c.tm + TSENS_TM_WDOG_COUNT) & TSENS_TM_WDOG_COUNT_MASK) < g_ctx.bsp->watchdog_limit)
        return;
    tsens_dump_regs(ci);
    ERR_FATAL("TSENS - watchdog count exceeds the limit", ci, 0, 0);
}

/* ---- thresholds ---- */

void tsens_arm_thresholds(uint32_t ci, uint32_t t)
{
    tsens_drv_ctrl &c = g_ctx.ctrls[ci];
    intr_lock();
    if ((c.pending & (1u << t)) == 0)
        set_type_mask(c, t, 0);
    intr_unlock();
    uint32_t noted = 0;
    for (uint32_t ch = 0; ch < TSENS_MAX_CHANNELS; ch++) {
        if ((c.enabled_mask & (1u << ch)) == 0)
            continue;
        bool any = false;
        int32_t best = 0;
        for (uint32_t s = 0; s < TSENS_CLIENT_SLOTS; s++) {
            const tsens_client_slot &slot = g_ctx.slots[s];
            if (!slot.attached || !slot.enabled)
                continue;
            const tsens_thresh_entry &e = entry(s, ci, ch, t);
            if (e.state != ENTRY_ARMED)
                continue;
            if (!any || (t == TSENS_TYPE_LOWER ? e.thresh > best : e.thresh < best))
                best = e.thresh;
            any = true;
        }
        if (!any)
            continue;
        if (best != c.hw_thresh[ch][t])
            write_hw_thresh(c, ch, t, best);
        noted |= 1u << ch;
    }
    intr_lock();
    if ((c.pending & (1u << t)) == 0)
        set_type_mask(c, t, noted);
    intr_unlock();
}

void arm_all()
{
    for (uint32_t ci = 0; ci < g_ctx.bsp->num_controllers; ci++)
        for (uint32_t t = 0; t < TSENS_TYPES; t++)
            tsens_arm_thresholds(ci, t);
}

/* ---- readings ---- */

int32_t tsens_read_sensor(const tsens_drv_ctrl &c, uint32_t ch)
{
    uint32_t r[3];
    for (uint32_t i = 0; i < 3; i++) {
        r[i] = hwio_read(c.tm + TSENS_TM_STATUS(ch));
        if ((r[i] & TSENS_TM_STATUS_VALID) != 0)
            return sext12(r[i]);
    }
    int32_t a = sext12(r[0]), b = sext12(r[1]), d = sext12(r[2]);
    return b == d && b != a ? b : a;
}

void tsens_process_crossings(uint32_t ci, uint32_t t)
{
    tsens_drv_ctrl &c = g_ctx.ctrls[ci];
    api_lock();
    for (uint32_t ch = 0; ch < TSENS_MAX_CHANNELS; ch++) {
        if ((c.enabled_mask & (1u << ch)) == 0)
            continue;
        int32_t temp = tsens_read_sensor(c, ch);
        for (uint32_t s = 0; s < TSENS_CLIENT_SLOTS; s++) {
            tsens_client_slot &slot = g_ctx.slots[s];
            if (!slot.attached || !slot.enabled)
                continue;
            tsens_thresh_entry &e = entry(s, ci, ch, t);
            if (e.state != ENTRY_ARMED)
                continue;
            bool crossed = t == TSENS_TYPE_LOWER ? temp <= e.thresh : temp >= e.thresh;
            if (!crossed)
                continue;
            e.state = ENTRY_FIRED;
            tsens_notify n = {temp / 10, temp, static_cast<uint8_t>(t), c.sensor_of[ch]};
            tsens_cb_fn cb = e.cb;
            void *arg = e.arg;
            api_unlock();
            cb(arg, &n);
            api_lock();
        }
    }
    intr_lock();
    c.pending &= ~(1u << t);
    intr_unlock();
    tsens_arm_thresholds(ci, t);
    api_unlock();
}

void tsens_thread(void *)
{
    for (;;) {
        uint32_t got = kora_signal_wait(&g_ctx.sig, k_sig_work | k_sig_stop);
        kora_signal_clear(&g_ctx.sig, got & (k_sig_work | k_sig_stop));
        if ((got & k_sig_stop) != 0)
            return;
        bool found = true;
        while (found) {
            found = false;
            for (uint32_t ci = 0; ci < g_ctx.bsp->num_controllers; ci++) {
                intr_lock();
                uint32_t pending = g_ctx.ctrls[ci].pending;
                intr_unlock();
                for (uint32_t t = 0; t < TSENS_TYPES; t++)
                    if ((pending & (1u << t)) != 0) {
                        found = true;
                        tsens_process_crossings(ci, t);
                    }
            }
        }
    }
}

/* Clears the status bits: written as ones, then zero. */
void clear_pulse(uint32_t reg, uint32_t bits)
{
    hwio_write(reg, bits);
    hwio_write(reg, 0);
}

void tsens_isr(uint32_t arg, uint32_t)
{
    tsens_irq_rec *rec = reinterpret_cast<tsens_irq_rec *>(static_cast<uintptr_t>(arg));
    tsens_drv_ctrl &c = g_ctx.ctrls[rec->ctrl];
    check_watchdog(rec->ctrl);
    bool raised = false;
    intr_lock();
    if (rec->kind == 1) {
        uint32_t st = hwio_read(c.tm + TSENS_TM_CRIT_STATUS);
        if ((st & TSENS_TM_CRIT_BITS) != 0) {
            set_type_mask(c, TSENS_TYPE_CRITICAL, 0);
            clear_pulse(c.tm + TSENS_TM_CRIT_CLEAR, st & TSENS_TM_CRIT_BITS);
            c.pending |= 1u << TSENS_TYPE_CRITICAL;
            raised = true;
        } else if ((st & TSENS_TM_WDOG_BIT) != 0) {
            clear_pulse(c.tm + TSENS_TM_CRIT_CLEAR, TSENS_TM_WDOG_BIT);
        }
    } else {
        uint32_t st = hwio_read(c.tm + TSENS_TM_UL_STATUS);
        if ((st & TSENS_TM_LOWER_BITS) != 0) {
            set_type_mask(c, TSENS_TYPE_LOWER, 0);
            clear_pulse(c.tm + TSENS_TM_UL_CLEAR, st & TSENS_TM_LOWER_BITS);
            c.pending |= 1u << TSENS_TYPE_LOWER;
            raised = true;
        }
        st = hwio_read(c.tm + TSENS_TM_UL_STATUS);
        if ((st >> TSENS_TM_UPPER_SHIFT) != 0) {
            set_type_mask(c, TSENS_TYPE_UPPER, 0);
            clear_pulse(c.tm + TSENS_TM_UL_CLEAR, st & ~TSENS_TM_LOWER_BITS);
            c.pending |= 1u << TSENS_TYPE_UPPER;
            raised = true;
        }
    }
    intr_unlock();
    if (raised)
        kora_signal_set(&g_ctx.sig, k_sig_work);
}

/* ---- init ---- */

int32_t tsens_dal_hw_init(void)
{
    GSLIRecord *ie = nullptr;
    for (uint32_t ci = 0; ci < g_ctx.bsp->num_controllers; ci++) {
        tsens_drv_ctrl &c = g_ctx.ctrls[ci];
        c.pending = 0;
        c.enabled_mask =
            (hwio_read(c.srot + TSENS_SROT_CTRL) & TSENS_SROT_CTRL_SENSOR_EN_MASK) >> TSENS_SROT_CTRL_SENSOR_EN_SHIFT;
        for (uint32_t t = 0; t < TSENS_TYPES; t++)
            set_type_mask(c, t, 0);
        for (uint32_t ch = 0; ch < TSENS_MAX_CHANNELS; ch++) {
            if ((c.enabled_mask & (1u << ch)) == 0)
                continue;
            write_hw_thresh(c, ch, TSENS_TYPE_LOWER, TSENS_TEMP_MIN);
            write_hw_thresh(c, ch, TSENS_TYPE_UPPER, TSENS_TEMP_MAX);
            write_hw_thresh(c, ch, TSENS_TYPE_CRITICAL, TSENS_TEMP_MAX);
        }
        if (ie == nullptr && GSLI_Find("IE", &ie) != GSLI_SUCCESS)
            return -1;
        const tsens_ctrl_cfg &cfg = g_ctx.bsp->controllers[ci];
        c.irq[0] = {&g_ctx, ci, 0};
        c.irq[1] = {&g_ctx, ci, 1};
        uint32_t word = 0;
        if (GSLI_Attach(ie,
                        cfg.threshold_line,
                        tsens_isr,
                        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&c.irq[0])),
                        &word) != GSLI_SUCCESS)
            return -1;
        word = 0;
        if (GSLI_Attach(ie,
                        cfg.critical_line,
                        tsens_isr,
                        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&c.irq[1])),
                        &word) != GSLI_SUCCESS)
            return -1;
        GSLI_Enable(ie, cfg.threshold_line);
        GSLI_Enable(ie, cfg.critical_line);
        hwio_write_masked(c.tm + TSENS_TM_INT_EN,
                          TSENS_TM_INT_EN_UPPER_LOWER | TSENS_TM_INT_EN_CRITICAL,
                          TSENS_TM_INT_EN_UPPER_LOWER | TSENS_TM_INT_EN_CRITICAL);
        hwio_write_masked(c.tm + TSENS_TM_CRIT_MASK, TSENS_TM_WDOG_BIT, 0);
    }
    return 0;
}

int32_t dal_init_steps(void)
{
    if (tsens_dal_bsp_get(&g_ctx.bsp) != 0 || g_ctx.bsp == nullptr)
        return -1;
    const tsens_bsp *bsp = g_ctx.bsp;
    g_ctx.ctrls = static_cast<tsens_drv_ctrl *>(pcie_osal_malloc(sizeof(tsens_drv_ctrl) * bsp->num_controllers));
    if (g_ctx.ctrls == nullptr)
        return -1;
    memset(g_ctx.ctrls, 0, sizeof(tsens_drv_ctrl) * bsp->num_controllers);
    for (tsens_client_slot &s : g_ctx.slots) {
        s.table = static_cast<tsens_thresh_entry *>(pcie_osal_malloc(sizeof(tsens_thresh_entry) * entries()));
        if (s.table == nullptr)
            return -1;
    }
    if (DALSYS_SyncCreate(DALSYS_SYNC_ATTR_RESOURCE, &g_ctx.api_lock, &g_ctx.api_lock_obj) != DAL_SUCCESS ||
        DALSYS_SyncCreate(DALSYS_SYNC_ATTR_RESOURCE_INTR, &g_ctx.intr_lock, &g_ctx.intr_lock_obj) != DAL_SUCCESS)
        return -1;
    kora_signal_init(&g_ctx.sig);
    uint32_t stack_bytes = bsp->thread_stack + 7;
    g_ctx.stack = pcie_osal_malloc_aligned(stack_bytes, 8);
    if (g_ctx.stack == nullptr)
        return -1;
    kora_thread_attr_init(&g_ctx.attr);
    kora_thread_attr_set_name(&g_ctx.attr, "TSENS");
    kora_thread_attr_set_priority(&g_ctx.attr, bsp->thread_priority);
    kora_thread_attr_set_stack(&g_ctx.attr, g_ctx.stack, bsp->thread_stack);
    if (kora_thread_create(&g_ctx.thread, &g_ctx.attr, tsens_thread, nullptr) != 0)
        return -1;
    g_ctx.thread_running = 1;
    if (pcie_axi_base == 0)
        return -1;
    for (uint32_t ci = 0; ci < bsp->num_controllers; ci++) {
        g_ctx.ctrls[ci].srot = pcie_axi_base + bsp->controllers[ci].srot_offset;
        g_ctx.ctrls[ci].tm = pcie_axi_base + bsp->controllers[ci].tm_offset;
    }
    g_ctx.min_thresh = TSENS_TEMP_MIN;
    g_ctx.max_thresh = TSENS_TEMP_MAX;
    for (tsens_client_slot &s : g_ctx.slots) {
        s.attached = 0;
        s.enabled = 1;
        memset(s.table, 0, sizeof(tsens_thresh_entry) * entries());
    }
    for (uint32_t n = 0; n < bsp->num_sensors; n++) {
        const tsens_sensor_cfg &s = bsp->sensors[n];
        if (s.controller < bsp->num_controllers && s.channel < TSENS_MAX_CHANNELS)
            g_ctx.ctrls[s.controller].sensor_of[s.channel] = n;
    }
    if (DAL_DeviceAttach(k_timer_id, &g_ctx.timer) != DAL_SUCCESS || g_ctx.timer == nullptr ||
        DalDevice_Open(g_ctx.timer, 0) != DAL_SUCCESS)
        return -1;
    return tsens_dal_hw_init();
}

DALResult tsens_dal_init(uint32_t, DalDeviceHandle *h)
{
    if (dal_init_steps() != 0) {
        g_ctx.state = 1;
        ERR_FATAL("TSENS DAL init failed", 0, 0, 0);
    }
    tsens_client *cl = client_of(h);
    cl->slot = 0;
    g_ctx.slots[0].attached = 1;
    g_ctx.slots[0].enabled = 1;
    g_ctx.state = 2;
    return DAL_SUCCESS;
}

DALResult tsens_dal_deinit(uint32_t, DalDeviceHandle *)
{
    g_ctx.state = 0;
    for (uint32_t ci = 0; ci < g_ctx.bsp->num_controllers; ci++)
        hwio_write_masked(
            g_ctx.ctrls[ci].tm + TSENS_TM_INT_EN, TSENS_TM_INT_EN_UPPER_LOWER | TSENS_TM_INT_EN_CRITICAL, 0);
    return DAL_SUCCESS;
}

/* ---- clients ---- */

DALResult tsens_client_open(tsens_client *cl)
{
    cl->slot = k_no_slot;
    if (g_ctx.state == 0)
        return DAL_SUCCESS;
    api_lock();
    for (uint32_t s = 0; s < TSENS_CLIENT_SLOTS; s++)
        if (!g_ctx.slots[s].attached) {
            g_ctx.slots[s].attached = 1;
            g_ctx.slots[s].enabled = 1;
            cl->slot = s;
            break;
        }
    api_unlock();
    return cl->slot == k_no_slot ? DAL_ERROR : DAL_SUCCESS;
}

DALResult tsens_client_close(tsens_client *cl)
{
    if (cl->slot >= TSENS_CLIENT_SLOTS)
        return DAL_ERROR;
    api_lock();
    tsens_client_slot &s = g_ctx.slots[cl->slot];
    s.attached = 0;
    s.enabled = 0;
    for (uint32_t i = 0; i < entries(); i++)
        s.table[i].state = ENTRY_OFF;
    arm_all();
    api_unlock();
    return DAL_SUCCESS;
}

DALResult tsens_attach(const char *, DALDEVICEID id, DalDeviceHandle **out, uint32_t);

DALResult tsens_detach(uint32_t, DalDeviceHandle *h)
{
    tsens_client *cl = client_of(h);
    if (g_ctx.state == 2)
        tsens_client_close(cl);
    uint32_t left = DALFW_Release(&cl->head, DalDevice_Handle(h));
    if (left == 0)
        DALSYS_Free(cl);
    return static_cast<DALResult>(left);
}

DALResult tsens_ok(uint32_t, DalDeviceHandle *) { return DAL_SUCCESS; }
DALResult tsens_open(uint32_t, DalDeviceHandle *, uint32_t) { return DAL_SUCCESS; }
DALResult tsens_info(uint32_t, DalDeviceHandle *, DalDeviceInfo *info, uint32_t)
{
    if (info != nullptr)
        info->Version = TSENS_DAL_VERSION;
    return DAL_SUCCESS;
}
DALResult tsens_power(uint32_t, DalDeviceHandle *, uint32_t, uint32_t) { return DAL_SUCCESS; }
DALResult tsens_sysreq(uint32_t, DalDeviceHandle *, uint32_t, const void *, uint32_t, void *, uint32_t, uint32_t *)
{
    return DAL_ERROR;
}

/* ---- sensor operations ---- */

const tsens_sensor_cfg *sensor_cfg(uint32_t sensor)
{
    return g_ctx.state == 2 && sensor < g_ctx.bsp->num_sensors ? &g_ctx.bsp->sensors[sensor] : nullptr;
}
bool channel_enabled(const tsens_sensor_cfg &s)
{
    return (g_ctx.ctrls[s.controller].enabled_mask & (1u << s.channel)) != 0;
}

DALResult tsens_get_temp(uint32_t, DalDeviceHandle *, uint32_t sensor, tsens_temp *out)
{
    const tsens_sensor_cfg *s = sensor_cfg(sensor);
    if (s == nullptr || out == nullptr)
        return TSENS_ERR_ARG;
    if (!channel_enabled(*s))
        return TSENS_ERR_DISABLED;
    check_watchdog(s->controller);
    int32_t t = tsens_read_sensor(g_ctx.ctrls[s->controller], s->channel);
    out->degrees = t / 10;
    out->deci_c = t;
    PCIE_LOG(0, 1, "TSENS: Sensor = %u, DeciDegC = %i", sensor, t);
    return TSENS_OK;
}

DALResult tsens_get_temp_range(uint32_t, DalDeviceHandle *, uint32_t sensor, tsens_temp_range *out)
{
    const tsens_sensor_cfg *s = sensor_cfg(sensor);
    if (s == nullptr || out == nullptr)
        return TSENS_ERR_ARG;
    if (!channel_enabled(*s))
        return TSENS_ERR_DISABLED;
    *out = {TSENS_TEMP_MIN / 10, TSENS_TEMP_MAX / 10, TSENS_TEMP_MIN, TSENS_TEMP_MAX};
    return TSENS_OK;
}

DALResult tsens_set_threshold(uint32_t, DalDeviceHandle *h, uint32_t sensor, uint32_t type, int32_t degrees,
                              tsens_cb_fn cb, void *arg)
{
    uint32_t slot = client_of(h)->slot;
    if (slot >= TSENS_CLIENT_SLOTS || g_ctx.state != 2)
        return TSENS_ERR_ARG;
    if (sensor >= g_ctx.bsp->num_sensors)
        return TSENS_ERR_INDEX;
    if (type >= TSENS_TYPES)
        return TSENS_ERR_ARG;
    bool off = degrees == TSENS_THRESH_OFF;
    /* The range is checked in whole degrees, before the scaling can
     * overflow. */
    if (!off && (degrees < TSENS_TEMP_MIN / 10 || degrees > TSENS_TEMP_MAX / 10 || cb == nullptr))
        return TSENS_ERR_ARG;
    const tsens_sensor_cfg &s = g_ctx.bsp->sensors[sensor];
    if (!channel_enabled(s))
        return TSENS_ERR_DISABLED;
    api_lock();
    if (g_ctx.slots[slot].attached) {
        tsens_thresh_entry &e = entry(slot, s.controller, s.channel, type);
        if (off) {
            e.state = ENTRY_OFF;
        } else {
            e.thresh = degrees * 10;
            e.cb = cb;
            e.arg = arg;
            e.state = ENTRY_ARMED;
        }
        tsens_arm_thresholds(s.controller, type);
    }
    api_unlock();
    return TSENS_OK;
}

DALResult tsens_enable_thresholds(uint32_t, DalDeviceHandle *h, uint32_t enable)
{
    uint32_t slot = client_of(h)->slot;
    if (slot >= TSENS_CLIENT_SLOTS || enable > 1 || g_ctx.state != 2 || !g_ctx.slots[slot].attached)
        return TSENS_ERR_ARG;
    api_lock();
    g_ctx.slots[slot].enabled = static_cast<uint8_t>(enable);
    arm_all();
    api_unlock();
    return TSENS_OK;
}

DALResult tsens_get_num_sensors(uint32_t, DalDeviceHandle *, uint32_t *out)
{
    if (out == nullptr || g_ctx.state != 2)
        return TSENS_ERR_ARG;
    *out = g_ctx.bsp->num_sensors;
    return TSENS_OK;
}

DALResult tsens_check_sensor(uint32_t, DalDeviceHandle *, uint32_t sensor)
{
    const tsens_sensor_cfg *s = sensor_cfg(sensor);
    if (s == nullptr)
        return TSENS_ERR_ARG;
    return channel_enabled(*s) ? TSENS_OK : TSENS_ERR_DISABLED;
}

const DalTsens g_vtbl = {
    {tsens_attach,
     tsens_detach,
     tsens_dal_init,
     tsens_dal_deinit,
     tsens_open,
     tsens_ok,
     tsens_info,
     tsens_power,
     tsens_sysreq},
    tsens_get_temp,
    tsens_get_temp_range,
    tsens_set_threshold,
    tsens_enable_thresholds,
    tsens_get_num_sensors,
    tsens_check_sensor,
};

DALResult tsens_attach(const char *, DALDEVICEID id, DalDeviceHandle **out, uint32_t)
{
    if (out == nullptr)
        return DAL_ERROR;
    *out = nullptr;
    void *mem = nullptr;
    if (DALSYS_Malloc(sizeof(tsens_client), &mem) != DAL_SUCCESS || mem == nullptr)
        return DAL_ERROR;
    tsens_client *cl = static_cast<tsens_client *>(mem);
    memset(cl, 0, sizeof(*cl));
    if (DALFW_AttachToDevice(id, &g_drv.head, &cl->head) != DAL_SUCCESS || tsens_client_open(cl) != DAL_SUCCESS) {
        DALSYS_Free(cl);
        return DAL_ERROR;
    }
    cl->head.DalDevHandle = {DALDEVICE_LOCAL_HANDLE_ID, &g_vtbl.DalDeviceOps, cl, 9 + 6};
    DALFW_AddRef(&cl->head);
    *out = &cl->head.DalDevHandle;
    return DAL_SUCCESS;
}

const DALREG_DriverInfo *const k_drivers[] = {&TSENS_DriverInfo};
const DALREG_DriverInfoList k_tsens_list = {1, k_drivers};

}  // namespace

const DALREG_DriverInfo TSENS_DriverInfo = {tsens_attach, 1, k_ids};
int32_t (*tsens_dal_bsp_get)(const tsens_bsp **bsp) = tsens_bsp_get;

int32_t tsens_dal_register(void) { return DALSYSCMN_AddDriverList(&k_tsens_list); }

uint32_t tsens_dal_state(void) { return g_ctx.state; }

void tsens_dal_reset(void)
{
    DALSYSCMN_RemoveDriverList(&k_tsens_list);
    if (g_ctx.thread_running) {
        kora_signal_set(&g_ctx.sig, k_sig_stop);
        kora_thread_join(g_ctx.thread, nullptr);
    }
    memset(&g_ctx, 0, sizeof(g_ctx));
    memset(&g_drv.dev, 0, sizeof(g_drv.dev));
    g_drv.head.bInit = 0;
    g_drv.head.dwRefs = 0;
}
