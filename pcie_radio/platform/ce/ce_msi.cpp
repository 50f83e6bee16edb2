/*
 * Copy-engine interrupts over MSI (see ce_msi.h).
 *
 * The MSI service routine runs on the IE's service thread: it compares the
 * hardware's ring index with the driver's copy (the status ring's write
 * index for an engine that receives, the source ring's read index for one
 * that sends) and does nothing when they agree.  Otherwise an engine bound
 * to a thread signal switches that ring's interrupt off and raises the
 * signal, and the thread's deferred service routine (ce_dsr) re-enables
 * the rings and reaps them; an engine without a binding reaps in the
 * service routine itself.
 */
#include "pcie_radio/platform/ce/ce_msi.h"

#include "core/gsli/gsli.h"
#include "hostif/ce/ce_drv_internal.h"
#include "hw/hwio.h"
#include "pcie_radio/platform/pcie/pcie_ce_attach.h"
#include "platform/pcie/pcie_osal.h"

ce_msi_drv_t ce_msi_drv;

namespace {

constexpr uint32_t k_window_offset = 0x3B80000u;
constexpr uint32_t k_gsli_edge = 1;

uint32_t window(void) { return pcie_axi_base != 0 ? pcie_axi_base + k_window_offset : 0; }

GSLIRecord *ie_rec(void)
{
    GSLIRecord *rec = (GSLIRecord *)ce_msi_drv.ie;
    if (rec == nullptr && GSLI_Find("IE", &rec) == GSLI_SUCCESS)
        ce_msi_drv.ie = rec;
    return rec;
}

/* The service routine of the IE interrupt of engine `arg`: under the
 * interrupt lock it serves the engine that owns the interrupt if it still
 * runs, else a running engine whose MSI raises it (ce_msi_isr validates
 * the linked partner too).  An engine that has stopped is no longer in the
 * driver's table, so none is reached after its stop. */
void gsli_handler(uint32_t arg, uint32_t)
{
    kora_mutex_lock(&ce_msi_drv.lock[0]);
    ce_dev_ctx *ce = nullptr;
    for (uint32_t id = 0; id < CE_MAX_ENGINES && ce == nullptr; id++) {
        const uint32_t n = (arg + id) % CE_MAX_ENGINES; /* the owner first */
        ce_dev_ctx *d = ce_dev_get(n);
        if (d != nullptr && (d->flags & CE_F_MSI) && ce_msi_drv.msi_owner[n] == arg)
            ce = d;
    }
    if (ce != nullptr)
        (void)ce_msi_isr(ce);
    kora_mutex_unlock(&ce_msi_drv.lock[0]);
}

void msi_program(ce_dev_ctx *ce)
{
    const uint32_t b = CE_SRC_BLK(ce->id);
    hwio_write(b + CE_R_MSI_ADDR_LO, ce->msi_addr[0][0]);
    hwio_write(b + CE_R_MSI_ADDR_HI, 0);
    hwio_write(b + CE_R_MSI_DATA, ce->msi_data);
}

int engine_start(ce_dev_ctx *ce, const ce_cfg *)
{
    const pcie_ce_attach_row *row = pcie_ce_attach_lookup(ce->id);
    if (row == nullptr)
        return CE_ERR_INVAL;
    ce_dev_ctx *partner = row->partner == PCIE_CE_NO_PARTNER ? nullptr : ce_dev_get(row->partner);
    int st = CE_SUCCESS;
    if (partner != nullptr) {
        for (uint32_t i = 0; i < 2; i++) {
            ce->msi_addr[i][0] = partner->msi_addr[i][0];
            ce->msi_addr[i][1] = 0;
        }
        ce->msi_data = partner->msi_data;
        ce->msi_link = row->partner;
        ce->flags |= CE_F_LINKED;
        ce_msi_drv.msi_owner[ce->id] = ce_msi_drv.msi_owner[row->partner];
    } else {
        st = ce_msi_register(ce);
    }
    if (st == CE_SUCCESS)
        msi_program(ce);
    return st;
}

/* Called once the engine has left the driver's table (or before it
 * entered it).  Taking the interrupt lock waits for an MSI being served;
 * the interrupt is switched off and detached only when no other running
 * engine's MSI raises it. */
void engine_stop(ce_dev_ctx *ce)
{
    GSLIRecord *rec = ie_rec();
    kora_mutex_lock(&ce_msi_drv.lock[0]);
    const uint32_t owner = ce_msi_drv.msi_owner[ce->id];
    bool shared = false;
    for (uint32_t id = 0; id < CE_MAX_ENGINES; id++) {
        ce_dev_ctx *d = ce_dev_get(id);
        if (d != nullptr && d != ce && (d->flags & CE_F_MSI) && ce_msi_drv.msi_owner[id] == owner)
            shared = true;
    }
    if (!shared && rec != nullptr) {
        (void)GSLI_Disable(rec, CE_IE_FIRST_ID + owner);
        (void)GSLI_Detach(rec, CE_IE_FIRST_ID + owner);
    }
    kora_mutex_unlock(&ce_msi_drv.lock[0]);
}

void ring_enable(ce_dev_ctx *ce, uint32_t ring, uint32_t on) { (void)ce_msi_enable(ce->id, ring, on); }

const ce_pcie_ops k_ops = {window, engine_start, engine_stop, ring_enable};

uint32_t hw_idx(uint32_t raw, const ce_ring_ctx *r) { return ((raw & 0xFFFFu) >> 2) & (r->nentries - 1); }

/* True when the engine's hardware index has moved past the driver's copy
 * on the ring that moves; *ring the ring to serve. */
bool moved(ce_dev_ctx *ce, uint32_t *ring)
{
    ce_ring_ctx *st = ce->ring[CE_RING_STATUS];
    ce_ring_ctx *src = ce->ring[CE_RING_SRC];
    if (st == nullptr && src == nullptr) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_isr_validate, Null ring handle handle:0x%x,ce:%d", ce, ce->id);
        return false;
    }
    if (st != nullptr && hw_idx(hwio_read(CE_DST_BLK(ce->id) + CE_S_HP), st) != st->read_idx) {
        *ring = CE_RING_STATUS;
        return true;
    }
    if (src != nullptr && hw_idx(hwio_read(CE_SRC_BLK(ce->id) + CE_R_TP), src) != src->read_idx) {
        *ring = CE_RING_SRC;
        return true;
    }
    return false;
}

}  // namespace

void ce_pcie_form_install(void) { ce_pcie_ops_set(&k_ops); }

void ce_mhi_dev_cb(mhi_notification *device)
{
    if (device == nullptr || device->event != 0)
        return;
    ce_msi_drv.dev_id[0] = device->dev_id[0];
    ce_msi_drv.dev_id[1] = device->dev_id[1];
    if (ce_msi_drv.mhi_opened)
        return;
    const mhi_cb_info info = {nullptr, ce_mhi_dev_cb};
    uint8_t r = mhi_register_device(ce_msi_drv.dev_id, &info, &ce_msi_drv.mhi_handle);
    if (r != 0) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_init: MHI dev open failed, err:%d,handle:0x%x", r, ce_msi_drv.mhi_handle);
        return;
    }
    ce_msi_drv.mhi_opened = 1;
}

int ce_msi_register(ce_dev_ctx *ce)
{
    GSLIRecord *rec = ie_rec();
    uint32_t word = k_gsli_edge;
    ce_msi_drv.msi_owner[ce->id] = (uint8_t)ce->id;
    if (rec == nullptr || GSLI_Attach(rec, CE_IE_FIRST_ID + ce->id, gsli_handler, ce->id, &word) != GSLI_SUCCESS) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_init: GSLI Register callback failed");
        return CE_ERR_IRQ;
    }
    mhi_msi_config msi{};
    if (!ce_msi_drv.mhi_opened || mhi_get_msi_config(ce_msi_drv.mhi_handle, &msi) != 0) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "mhi_get_msi_config failed, err:%d, handle:0x%x", 1, ce_msi_drv.mhi_handle);
        (void)GSLI_Detach(rec, CE_IE_FIRST_ID + ce->id);
        return CE_ERR_INVAL;
    }
    for (uint32_t i = 0; i < 2; i++) {
        ce->msi_addr[i][0] = msi.msi_word;
        ce->msi_addr[i][1] = 0;
    }
    ce->msi_configured = 0;
    ce->msi_data = CE_MSI_DATA(ce->id);
    const pcie_ce_attach_row *row = pcie_ce_attach_lookup(ce->id);
    ce->msi_link = row != nullptr ? row->partner : PCIE_CE_NO_PARTNER;
    (void)GSLI_Enable(rec, CE_IE_FIRST_ID + ce->id);
    return CE_SUCCESS;
}

int ce_msi_isr(ce_dev_ctx *ce)
{
    if (ce == nullptr) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "CE ISR, Null context handle handle:0x%x", ce);
        return CE_ERR_SIZE;
    }
    ce->isr_count++;
    __atomic_fetch_add(&ce_msi_drv.msi_serviced, 1u, __ATOMIC_RELAXED);
    ce_isr_validate(ce);
    if (ce->msi_link == PCIE_CE_NO_PARTNER)
        return CE_SUCCESS;
    ce_dev_ctx *linked = ce_dev_get(ce->msi_link);
    const bool shares = linked != nullptr &&
                        (((linked->flags & CE_F_LINKED) && linked->msi_link == ce->id) || (ce->flags & CE_F_LINKED));
    if (shares)
        ce_isr_validate(linked);
    return CE_SUCCESS;
}

void ce_isr_validate(ce_dev_ctx *ce)
{
    uint32_t ring = 0;
    if (!moved(ce, &ring))
        return;
    if (ce->sig != nullptr)
        ce_isr_signalprocess(ce, ring);
    else
        (void)ce_isr_process(ce, ring);
}

void ce_isr_signalprocess(ce_dev_ctx *ce, uint32_t ring)
{
    if (ce->flags & CE_F_MSI)
        (void)ce_msi_enable(ce->id, ring, 0);
    else
        ce_int::ring_int_enable(ce->id, ring + 1, false);
    if (ce->sig_kind == 0)
        kora_signal_set((kora_signal_t *)ce->sig, (uint32_t)ce->sig_mask);
    else
        kora_signal64_set((kora_signal64_t *)ce->sig, ce->sig_mask);
    ce->sig_count++;
    CE_LOG(
        CE_LOG_MODULE, CE_LOG_ERR, "ce_isr_signalprocess, Set ce signal:  ce:%d, signalcnt:%d", ce->id, ce->sig_count);
}

int ce_isr_process(ce_dev_ctx *ce, uint32_t ring)
{
    if (ring > CE_RING_STATUS) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_isr_process, Invalid ring ce:%d", ce->id);
        return CE_ERR_SIZE;
    }
    ce_ring_ctx *r = ce->ring[ring];
    if (r != nullptr && r->cb != nullptr)
        (void)CE_GET_RESULT(r, nullptr);
    return CE_SUCCESS;
}

int ce_msi_enable(uint32_t ce, uint32_t ring, uint32_t enable)
{
    if (ce > 12 || ring > CE_RING_STATUS || enable > 1)
        return CE_ERR_INVAL;
    if (ce_dev_get(ce) == nullptr)
        return CE_ERR_NOT_INIT;
    ce_int::ring_int_enable(ce, ring + 1, enable != 0);
    return CE_SUCCESS;
}
