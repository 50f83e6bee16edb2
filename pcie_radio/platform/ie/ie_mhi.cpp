/*
 * Interrupt engine over MHI (see ie_mhi.h).
 *
 * Who calls: the init-group runner (IE_InitMHI, once, on the start-up
 * thread, which blocks until the MHI callback has opened the device); the
 * root domain's callback thread (IE_MHINotificationCB); GSLI (the
 * controller's operations, under its per-interrupt lock, and IE_InitTarget
 * from the registration); the interrupt controller's service threads (the three
 * group handlers, which touch only engine registers and the descriptors).
 *
 * A group handler reads its group's status S, masks S, clears S and
 * unmasks, so a source that comes again while it runs raises the group's
 * MSI once more; then it dispatches each id that S names.  The engine's
 * registers are the chip's: any value may be in them, so an id they name
 * is used only when it is one of the engine's 241, and only the 8 words of
 * the pending bitmaps that hold ids are read.
 *
 * The IE log writes nothing in this image: its two hooks are empty, so a
 * failure shows only in the results (1 from IE_InitMHI, -1 from the
 * set-up).
 */
#include "pcie_radio/platform/ie/ie_mhi.h"

#include "core/dal/dal_interrupt.h"
#include "hw/hwio.h"
#include "pcie_radio/platform/startup/pcie_steps.h"
#include "platform/pcie/pcie_osal.h"

ie_state_t ie_state;
uint8_t ie_dev_opened;

namespace {

/* Engine registers (offsets from the engine base) and the host groups. */
constexpr uint32_t k_ie_base = 0x03E38000u;
constexpr uint32_t k_fiq_summary = 0x000, k_irq_summary = 0x004;
constexpr uint32_t k_disable = 0x180, k_enable = 0x200, k_trigger_type = 0x280, k_group_select = 0x300;
constexpr uint32_t k_status = 0x380, k_fiq_pending = 0x400, k_irq_pending = 0x480;
constexpr uint32_t k_clear_pending = 0x500, k_sw_trigger = 0x580;
constexpr uint32_t k_direct_map = 0x700, k_direct_msi = 0x740;
constexpr uint32_t k_fiq_route = 0x760, k_fiq_msi = 0x764, k_irq_route = 0x770, k_irq_msi = 0x774;
constexpr uint32_t k_grp_direct = 0x840, k_grp_fiq = 0x84C, k_grp_irq = 0x858;
constexpr uint32_t k_pending_words = 8;
constexpr uint32_t k_msi_direct = 2, k_msi_fiq = 3, k_msi_irq = 4;
constexpr uint32_t k_intc_trigger = 2;

void ie_log(const char *, ...) {}
void ie_log_err(const char *, ...) {}

uint32_t chip(uint32_t off) { return pcie_axi_base + off; }
uint32_t eng(uint32_t off) { return chip(k_ie_base + off); }
uint32_t word_reg(uint32_t reg, uint32_t id) { return eng(reg + 4 * (id / 32)); }
uint32_t bit(uint32_t id) { return 1u << (id % 32); }

const ie_irq_desc *desc(uint32_t id) { return &ie_state.cfg->desc[id]; }

bool unsupported(const char *fn, uint32_t id)
{
    if (ie_state.cfg != nullptr && id < ie_state.cfg->num_interrupts)
        return false;
    ie_log("%s: Unsupported interrupt number %d", fn, id);
    return true;
}

void dispatch(uint32_t id, uint32_t group)
{
    const ie_irq_desc *d = desc(id);
    if (id >= IE_CE_FIRST_ID && id < IE_CE_FIRST_ID + (32u - IE_CE_FIRST_BIT))
        __atomic_fetch_add(&ie_state.ce_dispatched[group], 1u, __ATOMIC_RELAXED);
    GSLIRecord *rec = ie_state.gsli;
    if (d->trigger == IE_TRIGGER_EDGE)
        GSLI_Enable(rec, id);
    GSLI_Dispatch(rec, id);
    if (d->trigger != IE_TRIGGER_EDGE && d->flag == 0)
        GSLI_Enable(rec, id);
}

/* Reads, masks, clears and unmasks a group's status; returns it. */
uint32_t group_take(uint32_t group)
{
    uint32_t s = hwio_read(chip(group + 8));
    hwio_write(chip(group + 4), hwio_read(chip(group + 4)) | s);
    hwio_write(chip(group + 8), s);
    hwio_write(chip(group + 4), 0);
    return s;
}

/* Every set bit of the pending words the summary names, lowest first. */
void pending_walk(uint32_t summary_reg, uint32_t pending_reg, uint32_t group)
{
    uint32_t summary = hwio_read(eng(summary_reg));
    for (uint32_t n = 0; n < k_pending_words; n++) {
        if ((summary & (1u << n)) == 0)
            continue;
        uint32_t w = hwio_read(eng(pending_reg + 4 * n));
        for (uint32_t b = 0; b < 32; b++) {
            uint32_t id = 32 * n + b;
            if ((w & (1u << b)) != 0 && id < ie_state.cfg->num_interrupts)
                dispatch(id, group);
        }
    }
}

int32_t msi_setting(mhi_msi_config *msi) { return mhi_get_msi_config(ie_state.dev_handle, msi) == 0 ? 0 : -1; }

/* Attaches the group's controller handle once and binds its handler. */
int32_t bind_group(uint32_t i, uint32_t vector, DALISR isr)
{
    if (ie_state.intc[i] == nullptr && DAL_DeviceAttach(DALINTRCTRL_DEVICE_ID, &ie_state.intc[i]) != DAL_SUCCESS)
        return -1;
    if (DalInterruptController_RegisterISR(ie_state.intc[i], vector, isr, &ie_state, k_intc_trigger) != DAL_SUCCESS)
        return -1;
    return 0;
}

void write_msi(uint32_t reg, uint32_t word, uint32_t data)
{
    hwio_write(eng(reg), word);
    hwio_write(eng(reg + 4), 0);
    hwio_write(eng(reg + 8), data);
}

int32_t init_direct(void)
{
    mhi_msi_config msi;
    if (msi_setting(&msi) != 0 || bind_group(0, msi.base_vector + k_msi_direct, ie_direct_isr) != 0)
        return -1;
    write_msi(k_direct_msi, msi.msi_word, k_msi_direct);
    return 0;
}

int32_t init_group(uint32_t i, uint32_t group, const ie_route &route, uint32_t route_reg, uint32_t msi_reg,
                   uint32_t vector_step, DALISR isr)
{
    mhi_msi_config msi;
    if (msi_setting(&msi) != 0)
        return -1;
    hwio_write(chip(group), hwio_read(chip(group)) | 1u << route.summary_bit);
    if (bind_group(i, msi.base_vector + vector_step, isr) != 0)
        return -1;
    hwio_write(eng(route_reg), route.summary_bit | static_cast<uint32_t>(route.msi_data) << 8);
    write_msi(msi_reg, msi.msi_word, route.msi_data);
    return 0;
}

int32_t init_srng(void)
{
    mhi_msi_config msi;
    if (msi_setting(&msi) != 0)
        return -1;
    ie_config_t *c = ie_state.cfg;
    for (uint32_t i = 0; i < c->srng_count; i++) {
        ie_srng_row &r = c->srng[i];
        if (r.first_id != IE_SRNG_NONE)
            hwio_write(chip(k_grp_irq), hwio_read(chip(k_grp_irq)) | 1u << r.line);
        r.word3 = 0;
        r.msi_word = msi.msi_word;
        r.msi_data = r.line | 0x80;
    }
    return 0;
}

const ie_srng_row *srng_row_of(uint32_t id)
{
    const ie_config_t *c = ie_state.cfg;
    for (uint32_t i = 0; i < c->srng_count; i++)
        if (c->srng[i].first_id == id || (c->srng[i].second_id != IE_SRNG_NONE && c->srng[i].second_id == id))
            return &c->srng[i];
    return nullptr;
}

int32_t IE_DeInit(GSLIRecord *) { return 0; }

const GSLISpec ie_spec = {
    IE_NUM_INTERRUPTS,
    IE_InitTarget,
    IE_DeInit,
    IE_GetStatus,
    IE_ClearPending,
    IE_Config,
    IE_Enable,
    IE_Disable,
    IE_Trigger,
    IE_Acknowledge,
    IE_GetConfig,
};

}  // namespace

/* ---- start-up ------------------------------------------------------------------ */

int IE_InitMHI(void)
{
    if (kora_process_get_id() == 2)
        return 2;
    if (ie_state.cfg == nullptr)
        ie_state.cfg = &ie_config;
    kora_signal_init(&ie_state.signal);
    const mhi_cb_info info = {nullptr, IE_MHINotificationCB};
    uint8_t r = mhi_register(ie_state.cfg->client_info[0], &info);
    if (r != 0) {
        ie_log_err("%s: MHI register failed with error code %d", "IE_InitMHI", r);
        ie_log_err("InitMHI failed with error code %d", r);
        return 1;
    }
    kora_signal_wait(&ie_state.signal, 1);
    if (ie_state.gsli == nullptr) {
        int32_t g = RegisterGSLISpec(&ie_spec, "IE", &ie_state.gsli);
        if (g != GSLI_SUCCESS) {
            ie_state.gsli = nullptr;
            ie_log_err("Failed to register spec with error %d", g);
            ie_log_err("RegisterGSLISpec failed with error code %d", g);
            return 1;
        }
    }
    kora_signal_destroy(&ie_state.signal);
    ie_state.initialised = 1;
    return 0;
}

void IE_MHINotificationCB(mhi_notification *n)
{
    if (n == nullptr || n->event != 0)
        return;
    ie_config_t *c = ie_state.cfg != nullptr ? ie_state.cfg : &ie_config;
    c->client_info[0] = n->dev_id[0];
    c->client_info[1] = n->dev_id[1];
    if (!ie_dev_opened) {
        const mhi_cb_info info = {nullptr, IE_MHINotificationCB};
        if (mhi_register_device(c->client_info, &info, &ie_state.dev_handle) != 0)
            return;
        ie_dev_opened = 1;
    }
    kora_signal_set(&ie_state.signal, 1);
}

/* ---- the engine's set-up ------------------------------------------------------------- */

int32_t IE_InitTarget(GSLIRecord *)
{
    ie_config_t *c = ie_state.cfg;
    for (uint32_t i = 0; i < c->direct_count; i++)
        hwio_write(eng(k_direct_map + 4 * i), 0);
    for (uint32_t i = 0; i < c->direct_count; i++)
        hwio_write(eng(k_direct_map + 4 * i),
                   static_cast<uint32_t>(c->direct[i].line & 0x1F) << 16 | (c->direct[i].id & 0x3FFu));
    hwio_write(chip(k_grp_direct), 0xFFFFFFFFu);
    if (init_direct() != 0) {
        ie_log_err("IE_InitDirectInt");
        return -1;
    }
    if (init_group(1, k_grp_fiq, c->fiq, k_fiq_route, k_fiq_msi, k_msi_fiq, ie_fiq_isr) != 0) {
        ie_log_err("IE_InitFIQ");
        return -1;
    }
    if (init_group(2, k_grp_irq, c->irq, k_irq_route, k_irq_msi, k_msi_irq, ie_irq_isr) != 0) {
        ie_log_err("IE_InitIRQ");
        return -1;
    }
    if (init_srng() != 0) {
        ie_log_err("IE_InitSRNG");
        return -1;
    }
    return 0;
}

int32_t IE_DeInitTarget(ie_state_t *st)
{
    mhi_msi_config msi;
    if (mhi_get_msi_config(st->dev_handle, &msi) != 0) {
        ie_log_err("IE_DeInitTarget");
        return -1;
    }
    const uint32_t steps[3] = {k_msi_direct, k_msi_fiq, k_msi_irq};
    for (uint32_t i = 0; i < 3; i++)
        if (st->intc[i] != nullptr && DalInterruptController_Unregister(st->intc[i], msi.base_vector + steps[i]) != 0) {
            ie_log_err("IE_DeInitTarget");
            return -1;
        }
    const mhi_cb_info none = {nullptr, nullptr};
    if (mhi_register_close(st->dev_handle, &none) != 0) {
        ie_log_err("IE_DeInitTarget");
        return -1;
    }
    st->dev_handle = 0;
    ie_dev_opened = 0;
    return 0;
}

/* ---- group handlers ---------------------------------------------------------------------- */

void *ie_direct_isr(void *)
{
    uint32_t s = group_take(k_grp_direct);
    for (uint32_t b = 0; b < 32; b++) {
        if ((s & (1u << b)) == 0)
            continue;
        uint32_t id = b < IE_CE_FIRST_BIT ? (hwio_read(eng(k_direct_map + 4 * b)) & 0x3FFu)
                                          : IE_CE_FIRST_ID + (b - IE_CE_FIRST_BIT);
        if (id >= ie_state.cfg->num_interrupts)
            continue;
        dispatch(id, 0);
        if (ie_state.cfg->desc[id].route == IE_ROUTE_RESET)
            ie_state.cfg->desc[id].route = IE_ROUTE_DIRECT;
    }
    return nullptr;
}

void *ie_fiq_isr(void *)
{
    group_take(k_grp_fiq);
    pending_walk(k_fiq_summary, k_fiq_pending, 1);
    return nullptr;
}

void *ie_irq_isr(void *)
{
    uint32_t s = group_take(k_grp_irq);
    const ie_config_t *c = ie_state.cfg;
    for (uint32_t line = 14; line <= 20; line++) {
        if ((s & (1u << line)) == 0)
            continue;
        for (uint32_t i = 0; i < c->srng_count; i++) {
            const ie_srng_row &r = c->srng[i];
            if (r.line != line || r.first_id >= c->num_interrupts)
                continue;
            dispatch(r.first_id, 2);
            if (r.second_id != IE_SRNG_NONE && r.second_id < c->num_interrupts)
                dispatch(r.second_id, 2);
        }
    }
    pending_walk(k_irq_summary, k_irq_pending, 2);
    return nullptr;
}

/* ---- controller operations ------------------------------------------------------------------ */

int32_t IE_GetStatus(GSLIRecord *, uint32_t id, uint32_t *out)
{
    if (unsupported("IE_GetStatus", id) || desc(id)->route == IE_ROUTE_SRNG)
        return 0;
    if (out == nullptr) {
        ie_log("%s: null output for interrupt %d", "IE_GetStatus", id);
        return 0;
    }
    *out = (hwio_read(word_reg(k_status, id)) & bit(id)) != 0 ? 1 : 0;
    return 0;
}

int32_t IE_ClearPending(GSLIRecord *, uint32_t id, GSLISlot *)
{
    if (unsupported("IE_ClearPending", id))
        return 0;
    uint8_t route = desc(id)->route;
    if (route <= IE_ROUTE_IRQ || route >= 7)
        hwio_write(word_reg(k_clear_pending, id), bit(id));
    return 0;
}

int32_t IE_Config(GSLIRecord *, uint32_t id, uint32_t *config)
{
    if (unsupported("IE_Config", id) || config == nullptr)
        return 0;
    ie_irq_desc *d = &ie_state.cfg->desc[id];
    if (d->route == IE_ROUTE_SRNG)
        return 0;
    uint32_t trigger = *config & 0xF;
    uint32_t type_reg = word_reg(k_trigger_type, id);
    if (trigger == IE_TRIGGER_LEVEL) {
        hwio_write(type_reg, hwio_read(type_reg) | bit(id));
    } else if (trigger == IE_TRIGGER_EDGE) {
        hwio_write(type_reg, hwio_read(type_reg) & ~bit(id));
    } else {
        ie_log("%s: Invalid trigger %d for interrupt %d", "IE_Config", trigger, id);
        return 0;
    }
    if (trigger != d->trigger)
        ie_log("%s: Trigger changed by client from %d in BSP to %d for interrupt %d",
               "IE_Config",
               d->trigger,
               trigger,
               id);
    d->trigger = static_cast<uint8_t>(trigger);
    uint32_t sel = word_reg(k_group_select, id);
    if (d->route == IE_ROUTE_FIQ)
        hwio_write(sel, hwio_read(sel) | bit(id));
    else if (d->route == IE_ROUTE_IRQ)
        hwio_write(sel, hwio_read(sel) & ~bit(id));
    d->flag = (*config >> 4) & 1;
    ie_log("%s: Interrupt %d configured with trigger %d and type %d", "IE_Config", id, trigger, d->route);
    return 0;
}

/* Writes the id's bit to one of the engine's write-1 registers. */
static int32_t write_bit(const char *fn, uint32_t reg, uint32_t id)
{
    if (unsupported(fn, id) || desc(id)->route == IE_ROUTE_SRNG)
        return 0;
    hwio_write(word_reg(reg, id), bit(id));
    return 0;
}

int32_t IE_Enable(GSLIRecord *, uint32_t id) { return write_bit("IE_Enable", k_enable, id); }
int32_t IE_Disable(GSLIRecord *, uint32_t id) { return write_bit("IE_Disable", k_disable, id); }
int32_t IE_Trigger(GSLIRecord *, uint32_t id) { return write_bit("IE_Trigger", k_sw_trigger, id); }

int32_t IE_Acknowledge(GSLIRecord *rec, uint32_t id)
{
    IE_ClearPending(rec, id, nullptr);
    return IE_Enable(rec, id);
}

int32_t IE_GetConfig(GSLIRecord *, uint32_t id, uint32_t item, uint32_t *out)
{
    if (out == nullptr || unsupported("IE_GetConfig", id))
        return 0;
    *out = 0;
    const ie_irq_desc *d = desc(id);
    if (d->route <= IE_ROUTE_IRQ) {
        if (item == 0)
            *out = d->trigger;
        else if (item == 1)
            *out = d->flag;
        else
            return 0;
        return 1;
    }
    if (d->route != IE_ROUTE_SRNG || item < 2 || item > 4)
        return 0;
    const ie_srng_row *r = srng_row_of(id);
    if (r != nullptr)
        *out = item == 2 ? r->msi_word : item == 3 ? r->word3 : r->msi_data;
    return 1;
}
