/*
 * The MHI device core: mhi_init, the MMIO layer over the MHI register
 * block, the PCIe core's MHI interrupt, the "MHI CORE" thread and its
 * scheduler, doorbells, MSIs, event-ring moderation, the system error and
 * the channel interface of this program's clients.
 *
 * Who calls: mhi_init on "main_task" (start-up list 2); mhi_core_isr on
 * the idle context (interrupt 39 of the target configuration), where it
 * only masks, records and signals; everything else on "MHI CORE".  The
 * error path runs the MHI error callback on whatever context met the
 * fault.
 *
 * Everything the host writes is outside input: the context array and
 * command ring bases and the command-ring doorbell are bus addresses that
 * are checked against the host memory the chip reaches before every read
 * (one outside it raises the MHI system error); the host's MHI state is
 * checked by the state machine; doorbell values are only compared and
 * copied.
 */
#include "aon/mhi/mhi.h"

#include "aon/aon_hw.h"
#include "aon/aon_log.h"
#include "aon/err/err.h"
#include "aon/pcie/pcie_target.h"
#include "aon/sleep/nsleep.h"
#include "kora/aon/aonk.h"

mhi_ctx *mhiCtx;

const mhi_target_info mhi_target_config = {2, aon_hw::IRQ_PCIE_MHI, aon_hw::MHI_BASE, MHI_MAX_CHANNELS, 50, 40};

namespace {

constexpr uint32_t SIG_WORK = 1;
constexpr uint32_t PENDING_CTRL = 1u << 0;
constexpr uint32_t PENDING_CRDB = 1u << 1;
constexpr uint32_t CHANNEL_QUEUE = 8;

/* ---- host memory ------------------------------------------------------- */

uint64_t le64(const uint8_t *p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

/* len bytes of host memory at bus, or null: a wild address is never read. */
const uint8_t *host_bytes(uint64_t bus, uint32_t len) { return static_cast<const uint8_t *>(aonk_host_mem(bus, len)); }

void mhi_core_thread_entry(void *);

void mhi_error_cb(void);

}  // namespace

/* ---- MMIO ---------------------------------------------------------------- */

uint32_t mhi_mmio_read(uint32_t off) { return aonk_reg_read(mhiCtx->mmio + off); }

void mhi_mmio_write(uint32_t off, uint32_t value) { aonk_reg_write(mhiCtx->mmio + off, value); }

uint64_t mhi_mmio_read64(uint32_t off)
{
    return mhi_mmio_read(off) | static_cast<uint64_t>(mhi_mmio_read(off + 4)) << 32;
}

/* MHISTATUS: the state in bits 8-15, READY for READY and the M states,
 * SYSERR for the system error. */
void mhi_mmio_set_state(uint32_t state)
{
    uint32_t st = (state & 0xFFu) << 8;
    if (state == MHI_STATE_SYSERR)
        st |= aon_hw::MHISTATUS_SYSERR;
    else if (state != MHI_STATE_RESET)
        st |= aon_hw::MHISTATUS_READY;
    mhi_mmio_write(aon_hw::MHI_STATUS, st);
}

void mhi_mmio_init(uint32_t base)
{
    mhiCtx->mmio = base;
    mhi_mmio_reset();
}

/* The device's side of the block at reset: status 0, the doorbell
 * interrupts masked, device_wake 1. */
void mhi_mmio_reset(void)
{
    mhi_mmio_write(aon_hw::MHI_STATUS, 0);
    mhi_mmio_write(aon_hw::MHI_CHDBOFF, aon_hw::MHI_CHDB0);
    mhi_mmio_write(aon_hw::MHI_ERDBOFF, aon_hw::MHI_ERDB0);
    mhi_mmio_write(aon_hw::MHI_DEVICE_WAKE, 1);
    mhiCtx->device_wake_db = 0;
    mhi_mmio_unmask_interrupts();
}

void mhi_mmio_mask_interrupts(void)
{
    mhi_mmio_write(aon_hw::MHI_DB_INT_CTRL, 1);
    for (uint32_t i = 0; i < 4; i++) {
        mhi_mmio_write(aon_hw::MHI_CHDB_INT_MASK0 + 4 * i, 0);
        mhi_mmio_write(aon_hw::MHI_ERDB_INT_MASK0 + 4 * i, 0);
    }
}

/* Enabled: the channels this device serves (0-31) and channel 127's
 * device-wake doorbell. */
void mhi_mmio_unmask_interrupts(void)
{
    mhi_mmio_write(aon_hw::MHI_CHDB_INT_MASK0, 0xFFFFFFFFu);
    mhi_mmio_write(aon_hw::MHI_CHDB_INT_MASK0 + 12, 0x80000000u);
    mhi_mmio_write(aon_hw::MHI_DB_INT_CTRL, 3);
}

namespace {

/* Reads and clears the control interrupts. */
uint32_t get_ctrl_interrupts()
{
    uint32_t bits = mhi_mmio_read(aon_hw::MHI_CTRL_INT_STATUS) & 3u;
    if (bits != 0) {
        AON_LOG("mhi_mmio_get_mhictrlinterrupts: Clearing bits %u", bits);
        aonk_reg_write_fx(mhiCtx->mmio + aon_hw::MHI_CTRL_INT_CLEAR, bits);
    }
    return bits;
}

}  // namespace

/* ---- init ------------------------------------------------------------------ */

void mhi_init(void)
{
    AON_LOG("MHI_INT_CTXT");
    mhiCtx = static_cast<mhi_ctx *>(aonk_malloc(sizeof(mhi_ctx)));
    if (mhiCtx == nullptr) {
        AON_LOG("Failed to allocate MHI Context");
        ERR_FATAL("mhi_init: Fatal error occurred", 0, 0, 0);
    }
    memset(mhiCtx, 0, sizeof *mhiCtx);
    mhiCtx->target = &mhi_target_config;
    if (mhiCtx->target->num_channels == 0 || mhiCtx->target->num_channels > MHI_MAX_CHANNELS) {
        AON_LOG("mhi_init: Failed to retrieve target info");
        ERR_FATAL("mhi_init: Fatal error occurred", 0, 0, 0);
    }
    mhiCtx->num_channels = mhiCtx->target->num_channels;
    aonk_mutex_init(&mhiCtx->sm_lock);
    aonk_mutex_init(&mhiCtx->lock);
    aonk_mutex_init(&mhiCtx->link_lock);
    aonk_signal_init(&mhiCtx->event);
    mhi_link_init();
    if (mhiCtx->target->mmio_base == 0) {
        AON_LOG("mhi_init: Failed to initialize MMIO");
        ERR_FATAL("mhi_init: Fatal error occurred", 0, 0, 0);
    }
    mhi_mmio_init(mhiCtx->target->mmio_base);
    mhi_core_init();
    mhiCtx->initialised = 1;
}

void mhi_core_init(void)
{
    if (mhi_pm_init() != 0) {
        AON_LOG("mhi_init: Failed to initialize MHI power management");
        AON_LOG("mhi_init: MHI Core initialization failed");
        ERR_FATAL("mhi_init: Fatal error occurred", 0, 0, 0);
    }
    mhi_sm_init();
    mhi_mmio_unmask_interrupts();
    mhi_core_raise_msi(mhi_mmio_read(aon_hw::MHI_INT_VECTOR));
    mhiCtx->channels = static_cast<mhi_channel_ctx *>(aonk_malloc(sizeof(mhi_channel_ctx) * mhiCtx->num_channels));
    if (mhiCtx->channels == nullptr) {
        AON_LOG("mhi_core_init: Could not allocate local channel context");
        ERR_FATAL("mhi_init: Fatal error occurred", 0, 0, 0);
    }
    memset(mhiCtx->channels, 0, sizeof(mhi_channel_ctx) * mhiCtx->num_channels);
    for (uint32_t i = 0; i < MHI_MAX_EVENT_RINGS; i++) {
        aonk_mutex_init(&mhiCtx->rings[i].lock);
        if (aonk_timer_def(&mhiCtx->rings[i].timer, "mhi_er_mod", mhi_core_send_delayed_interrupt, &mhiCtx->rings[i]) !=
            AONK_OK)
            ERR_FATAL("mhi_init: Fatal error occurred", 0, 0, 0);
    }
    AON_LOG("System notification registration begin");
    if (err_crash_cb_register(mhi_error_cb) != 0)
        AON_LOG("Could not register err fatal early callback");
    void *stack = aonk_malloc(1024);
    if (stack == nullptr || aonk_thread_create("MHI CORE", 8, stack, 1024, mhi_core_thread_entry, nullptr) < 0) {
        AON_LOG("mhi_core_init: Could not spawn worker thread");
        ERR_FATAL("mhi_init: Fatal error occurred", 0, 0, 0);
    }
}

void mhi_core_deinit(void) { AON_LOG("mhi_core_deinit: MHI Core Deinit not supported"); }

uint32_t mhi_core_resume(void)
{
    AON_LOG("mhi_core_resume: Enter");
    return 0;
}

/* ---- interrupt, thread and scheduler ---------------------------------- */

void mhi_core_isr(void *)
{
    if (!mhiCtx->link_hw_enabled)
        ERR_FATAL("mhi_core_isr: Cannot mask interrupts, mhi link hw disabled", 0, 0, 0);
    mhi_mmio_mask_interrupts();
    /* A channel or command-ring doorbell is work for the core: the
     * scheduler acknowledges it (and wakes the link for it outside M0). */
    if (mhi_mmio_read(aon_hw::MHI_CTRL_INT_STATUS) & 2u)
        mhiCtx->core_work_pending = 1;
    for (uint32_t i = 0; i < 4; i++)
        if (mhi_mmio_read(aon_hw::MHI_CHDB_INT_STATUS0 + 4 * i) != 0)
            mhiCtx->core_work_pending = 1;
    if (mhi_mmio_read(aon_hw::MHI_CTRL_INT_STATUS) & 1u) {
        mhiCtx->pending |= PENDING_CTRL;
        mhi_sm_set_trig_pending(MHI_SM_TRIG_M_STATE, 0);
        aonk_reg_write_fx(mhiCtx->mmio + aon_hw::MHI_CTRL_INT_CLEAR, 1);
        if (((mhi_mmio_read(aon_hw::MHI_CTRL) >> 8) & 0xFFu) == MHI_STATE_SYSERR)
            ERR_FATAL("mhi_mmio_clearint_checkstate: MHI_SYS_ERR triggered by Host", 0, 0, 0);
    }
    aonk_signal_set(&mhiCtx->event, SIG_WORK);
}

namespace {

void mhi_core_thread_entry(void *)
{
    if (aonk_irq_register(mhiCtx->target->mhi_irq, mhi_core_isr, mhiCtx) != AONK_OK)
        ERR_FATAL("mhi_core_thread_entry: Worker thread couldn't create event. Fatal error", 0, 0, 0);
    for (;;) {
        mhi_core_scheduler();
        aonk_signal_wait(&mhiCtx->event, SIG_WORK);
        aonk_signal_clear(&mhiCtx->event, SIG_WORK);
    }
}

bool doorbells_pending()
{
    for (uint32_t i = 0; i < 4; i++)
        if (mhiCtx->ch_pending[i] != 0)
            return true;
    return false;
}

/* Processes the command ring up to the host's doorbell: every element is
 * read from host memory only after its bounds are checked. */
void process_command_ring()
{
    mhi_ctx &c = *mhiCtx;
    uint64_t db = mhi_mmio_read64(aon_hw::MHI_CRDB);
    uint32_t slots = static_cast<uint32_t>(c.cmd_len / MHI_ELEMENT_BYTES);
    if (db < c.cmd_base || db - c.cmd_base >= c.cmd_len || (db - c.cmd_base) % MHI_ELEMENT_BYTES != 0) {
        AON_LOG("mhi_core: command ring doorbell 0x%llx outside the ring",
                static_cast<uint32_t>(db),
                static_cast<uint32_t>(db >> 32));
        mhi_core_sys_error();
        return;
    }
    uint32_t target = static_cast<uint32_t>((db - c.cmd_base) / MHI_ELEMENT_BYTES);
    while (c.cmd_rd_index != target) {
        const uint8_t *e =
            host_bytes(c.cmd_base + static_cast<uint64_t>(c.cmd_rd_index) * MHI_ELEMENT_BYTES, MHI_ELEMENT_BYTES);
        if (e == nullptr) {
            mhi_core_sys_error();
            return;
        }
        uint32_t type = (le32(e + 12) >> 16) & 0xFFu;
        AON_LOG("mhi_core: command %d at index %d", type, c.cmd_rd_index);
        /* A completion goes on the primary event ring: a no-operation
         * command's moderated, any other at once. */
        if (c.num_rings != 0)
            mhi_core_send_interrupt(&c.rings[0], type == 1);
        c.cmd_rd_index = (c.cmd_rd_index + 1) % slots;
    }
}

}  // namespace

void mhi_core_ack_interrupts(void)
{
    mhi_ctx &c = *mhiCtx;
    if (!c.link_hw_enabled)
        return;
    uint32_t ctrl = get_ctrl_interrupts();
    uint32_t st[4];
    for (uint32_t i = 0; i < 4; i++) {
        uint32_t mask = mhi_mmio_read(aon_hw::MHI_CHDB_INT_MASK0 + 4 * i);
        /* The masks are 0 while the interrupts are masked: the status is
         * read against the doorbells this device serves. */
        if (mask == 0)
            mask = i == 0 ? 0xFFFFFFFFu : i == 3 ? 0x80000000u : 0;
        st[i] = mhi_mmio_read(aon_hw::MHI_CHDB_INT_STATUS0 + 4 * i);
        if (st[i] != 0)
            aonk_reg_write_fx(c.mmio + aon_hw::MHI_DB_INT_CLEAR0 + 4 * i, st[i]);
        c.chdb_pending[i] |= st[i] & mask;
    }
    if (ctrl & 1u) {
        mhi_sm_set_trig_pending(MHI_SM_TRIG_M_STATE, 0);
        AON_LOG("mhi_core_ack_interrupts: State of ctrl = %x", mhi_mmio_read(aon_hw::MHI_CTRL));
    }
    if (ctrl & 2u) {
        c.pending |= PENDING_CRDB;
        if (c.cmd_running) {
            uint64_t db = mhi_mmio_read64(aon_hw::MHI_CRDB);
            if (db == c.cmd_base + static_cast<uint64_t>(MHI_ELEMENT_BYTES) * c.cmd_rd_index)
                c.pending &= ~PENDING_CRDB;
            else
                process_command_ring();
            c.pending &= ~PENDING_CRDB;
        }
    }
    if (c.chdb_pending[3] & 0x80000000u) {
        uint32_t dw = mhi_mmio_read(aon_hw::MHI_DEVICE_WAKE);
        AON_LOG("mhi_core_ack_interrupts: device_wake db is pending");
        c.chdb_pending[3] &= ~0x80000000u;
        if (dw != c.device_wake_db) {
            c.device_wake_db = dw;
            mhi_sm_set_trig_pending(MHI_SM_TRIG_DEVICE_WAKE, 0);
        }
    }
    uint32_t w = c.chdb_pending[0];
    for (uint32_t ch = 0; ch < 32 && ch < c.num_channels; ch++) {
        if ((w & (1u << ch)) == 0)
            continue;
        AON_LOG("mhi_core_ack_interrupts: CHDB is pending for %d %d 0x%x", ch, 0, w);
        c.chdb_pending[0] &= ~(1u << ch);
        mhi_core_ch_pendingset(ch);
        mhi_mmio_write(aon_hw::MHI_CHDB0 + 8 * ch + 4, 0);
    }
    /* The other channels' doorbells have no effect. */
    c.chdb_pending[1] = c.chdb_pending[2] = 0;
    c.chdb_pending[3] = 0;
    c.core_work_pending = 0;
}

void mhi_core_ch_pendingset(uint32_t ch)
{
    if (ch >= MHI_MAX_CHANNELS)
        ERR_FATAL("Invalid Channel Id %d", ch, 0, 0);
    mhiCtx->ch_pending[ch / 32] |= 1u << (ch % 32);
}

void mhi_core_process_pending_channeldb_reads(void)
{
    mhi_ctx &c = *mhiCtx;
    for (uint32_t ch = 0; ch < MHI_MAX_CHANNELS; ch++) {
        if ((c.ch_pending[ch / 32] & (1u << (ch % 32))) == 0)
            continue;
        c.ch_pending[ch / 32] &= ~(1u << (ch % 32));
        mhi_channel_ctx *cc = ch < c.num_channels ? &c.channels[ch] : nullptr;
        if (cc != nullptr && cc->open && cc->cb.cb != nullptr) {
            AON_LOG("mhi_core_process_pending_channeldb_reads: Issuing MHI_READ_DB callback to channel %d", ch);
            const mhi_cb_record r = {ch, MHI_READ_DB, cc->cb.user};
            cc->cb.cb(&r);
        } else {
            AON_LOG("mhi_core_process_pending_channeldb_reads: mhi channel %d not opened", ch);
        }
        mhi_mmio_write(aon_hw::MHI_CHDB0 + 8 * ch + 4, 0x80000000u);
        mhi_core_raise_msi(mhi_mmio_read(aon_hw::MHI_INT_VECTOR));
    }
}

void mhi_core_scheduler(void)
{
    mhi_ctx &c = *mhiCtx;
    uint32_t m = c.m_state;
    if (m == MHI_STATE_M1 || m == MHI_STATE_M2 || m == MHI_STATE_M3 || c.wakeup_pending) {
        int work = c.core_work_pending;
        mhi_core_ack_interrupts();
        if (work)
            mhi_pm_core_wakeup();
    }
    /* The state machine runs in every state: a host request in M1, M2 or
     * M3 (M3 -> M0 among them) reaches it here. */
    while ((c.pending & PENDING_CTRL) || c.sm_trig_pending != 0 ||
           (c.m_state == MHI_STATE_M0 && (c.core_work_pending || doorbells_pending()))) {
        if (c.sm_trig_pending != 0)
            mhi_sm_run_state_machine();
        c.pending &= ~PENDING_CTRL;
        mhi_core_process_pending_channeldb_reads();
        mhi_core_ack_interrupts();
        if (c.m_state == MHI_STATE_SYSERR)
            break;
    }
    if (c.link_hw_enabled)
        mhi_mmio_unmask_interrupts();
}

/* ---- MSIs and event rings ----------------------------------------------- */

void mhi_core_raise_msi(uint32_t vector) { aonk_reg_write_fx(aon_hw::PCIE_MSI_GEN, vector & 0x1Fu); }

void mhi_core_send_interrupt(mhi_event_ring *ring, int delayed)
{
    if (delayed) {
        if (ring->moderation_ms == 0)
            return;
        aonk_mutex_lock(&ring->lock);
        if (!ring->timer_running) {
            ring->timer_running = 1;
            aonk_timer_set(&ring->timer, static_cast<uint64_t>(ring->moderation_ms) * 1000u, 0);
        }
        aonk_mutex_unlock(&ring->lock);
        return;
    }
    aonk_mutex_lock(&ring->lock);
    if (ring->timer_running) {
        aonk_timer_stop(&ring->timer);
        ring->timer_running = 0;
    }
    aonk_mutex_unlock(&ring->lock);
    if (mhiCtx->link_hw_enabled)
        mhi_core_raise_msi(ring->vector);
}

void mhi_core_send_delayed_interrupt(void *arg)
{
    mhi_event_ring *ring = static_cast<mhi_event_ring *>(arg);
    if (ring == nullptr)
        ERR_FATAL("mhi_core_send_delayed_interrupt: Received null ring, fatal error", 0, 0, 0);
    /* The expiry runs on the idle context, where no thread holds the
     * ring's lock. */
    if (ring->timer_running) {
        ring->timer_running = 0;
        mhi_core_raise_msi(ring->vector);
    }
}

uint32_t mhi_core_send_event(void)
{
    for (uint32_t i = 0; i < mhiCtx->num_rings; i++) {
        mhi_event_ring *r = &mhiCtx->rings[i];
        if (r->active && r->moderation_ms != 0 && r->timer_running)
            mhi_core_send_interrupt(r, 0);
    }
    return 0;
}

int mhi_core_map_contexts(void)
{
    mhi_ctx &c = *mhiCtx;
    uint64_t ccabap = mhi_mmio_read64(aon_hw::MHI_CCABAP);
    uint64_t ecabap = mhi_mmio_read64(aon_hw::MHI_ECABAP);
    uint64_t crcbap = mhi_mmio_read64(aon_hw::MHI_CRCBAP);
    /* The channel contexts of the channels this device serves. */
    if (host_bytes(ccabap, MHI_SERVED_CHANNELS * MHI_CTX_BYTES) == nullptr) {
        AON_LOG("mhi_core: channel context array 0x%llx outside host memory",
                static_cast<uint32_t>(ccabap),
                static_cast<uint32_t>(ccabap >> 32));
        return -1;
    }
    uint32_t ner = (mhi_mmio_read(aon_hw::MHI_CFG) >> 16) & 0xFFu;
    if (ner > MHI_MAX_EVENT_RINGS)
        ner = MHI_MAX_EVENT_RINGS;
    const uint8_t *ev = ner == 0 ? nullptr : host_bytes(ecabap, ner * MHI_CTX_BYTES);
    if (ner != 0 && ev == nullptr) {
        AON_LOG("mhi_core: event context array 0x%llx outside host memory",
                static_cast<uint32_t>(ecabap),
                static_cast<uint32_t>(ecabap >> 32));
        return -1;
    }
    for (uint32_t i = 0; i < ner; i++) {
        const uint8_t *e = ev + i * MHI_CTX_BYTES;
        mhi_event_ring &r = c.rings[i];
        r.moderation_ms = le32(e) >> 16;
        r.vector = le32(e + 8);
        r.active = 1;
        r.timer_running = 0;
    }
    c.num_rings = ner;
    const uint8_t *cmd = host_bytes(crcbap, MHI_CTX_BYTES);
    if (cmd == nullptr) {
        AON_LOG("mhi_core: command context 0x%llx outside host memory",
                static_cast<uint32_t>(crcbap),
                static_cast<uint32_t>(crcbap >> 32));
        return -1;
    }
    uint64_t base = le64(cmd + 12), len = le64(cmd + 20), rp = le64(cmd + 28);
    len -= len % MHI_ELEMENT_BYTES;
    if (len == 0 || len > 0x7FFFFFFFull || host_bytes(base, static_cast<uint32_t>(len)) == nullptr || rp < base ||
        rp - base >= len || (rp - base) % MHI_ELEMENT_BYTES != 0) {
        AON_LOG("mhi_core: command ring 0x%llx outside host memory",
                static_cast<uint32_t>(base),
                static_cast<uint32_t>(base >> 32));
        return -1;
    }
    c.cmd_base = base;
    c.cmd_len = len;
    c.cmd_rd_index = static_cast<uint32_t>((rp - base) / MHI_ELEMENT_BYTES);
    c.cmd_running = 1;
    return 0;
}

/* ---- system error and reset -------------------------------------------- */

void mhi_core_sys_error(void)
{
    mhi_ctx &c = *mhiCtx;
    if (c.m_state == MHI_STATE_SYSERR)
        return;
    if (!c.link_hw_enabled) {
        ERR_FATAL("mhi_core_sys_error: SYSERR attempted while link hw disabled", 0, 0, 0);
    }
    aonk_mutex_lock(&c.sm_lock);
    c.m_state = MHI_STATE_SYSERR;
    mhi_mmio_set_state(MHI_STATE_SYSERR);
    aonk_mutex_unlock(&c.sm_lock);
    ERR_FATAL("--------------MHI system error------------", 0, 0, 0);
}

namespace {

/* The error path's MHI callback: SYSERR for the host and, in D0, the
 * vector-0 MSI that tells it. */
void mhi_error_cb(void)
{
    mhi_ctx &c = *mhiCtx;
    if (c.m_state != MHI_STATE_SYSERR) {
        c.m_state = MHI_STATE_SYSERR;
        mhi_mmio_set_state(MHI_STATE_SYSERR);
    }
    c.err_notify_in_progress = 1;
    pcie_exit_l1ss_sleep();
    AON_LOG("pcie exit l1ss sleep executed successfully");
    pcie_core_req_exit_l1_stm();
    AON_LOG("pcie exit from l1 (in STM) executed successfully");
    if (c.d_state != MHI_LINK_D0) {
        AON_LOG("mhi_core_sys_error: Device not in D0, unable to send notification to host");
        return;
    }
    mhi_core_raise_msi(0);
    AON_LOG("MSI sent to Host");
    c.err_notify_in_progress = 0;
}

}  // namespace

void mhi_core_reset(void)
{
    mhi_ctx &c = *mhiCtx;
    AON_LOG("mhi_core_reset: Resetting MHI Core");
    c.m_state = MHI_STATE_RESET;
    c.sm_trig_pending = 0;
    memset(&c.rtv, 0, sizeof c.rtv);
    mhi_mmio_reset();
    mhi_mmio_write(aon_hw::MHI_CTRL, mhi_mmio_read(aon_hw::MHI_CTRL) & ~aon_hw::MHICTRL_RESET);
    mhi_core_raise_msi(mhi_mmio_read(aon_hw::MHI_INT_VECTOR));
    mhi_hw_acc_reset();
    for (uint32_t i = 0; i < MHI_MAX_EVENT_RINGS; i++) {
        mhi_event_ring &r = c.rings[i];
        aonk_timer_stop(&r.timer);
        r.active = r.timer_running = 0;
    }
    c.num_rings = 0;
    c.cmd_running = 0;
    for (uint32_t i = 0; i < 4; i++)
        c.chdb_pending[i] = c.ch_pending[i] = 0;
    c.m_state = MHI_STATE_READY;
    mhi_mmio_set_state(MHI_STATE_READY);
    mhi_core_raise_msi(mhi_mmio_read(aon_hw::MHI_INT_VECTOR));
    AON_LOG("mhi_core_reset: Reset complete");
}

/* ---- clients -------------------------------------------------------------- */

uint32_t mhi_clients_enable(uint32_t mode)
{
    aonk_reg_write_fx(aon_hw::AON_IE_ENABLE, 1);
    AON_LOG("mhi_clients_enable : deep sleep vote FALSE");
    nSleepLPR_setModeStatus(0, 0);
    mhiCtx->clients_enabled = 1;
    mhiCtx->clients_reenabled = 1;
    return 0;
}

uint32_t mhi_clients_disable(uint32_t mode)
{
    aonk_reg_write_fx(aon_hw::AON_IE_ENABLE, 0);
    AON_LOG("mhi_clients_disable : deep sleep vote TRUE %d", mode);
    nSleepLPR_setModeStatus(0, 1);
    mhiCtx->clients_enabled = 0;
    return 0;
}

uint32_t mhi_clients_pending(void) { return aonk_reg_read(aon_hw::AON_IE_PENDING) != 0; }

/* ---- channel interface ------------------------------------------------- */

uint32_t mhi_channel_open(uint32_t ch, const mhi_client_cb *cb)
{
    if (mhiCtx == nullptr || ch >= mhiCtx->num_channels) {
        AON_LOG("mhi_channel_open: Invalid channel passed to channel open");
        return MHI_INVALID_CHANNEL;
    }
    if (mhiCtx->channels[ch].open) {
        AON_LOG("mhi_channel_open: Channel already opened");
        return MHI_ERROR;
    }
    if (cb == nullptr || cb->cb == nullptr) {
        AON_LOG("mhi_channel_open: cb or cbFunc is NULL");
        return MHI_BAD_PARAM;
    }
    mhiCtx->channels[ch].cb = *cb;
    mhiCtx->channels[ch].open = 1;
    return MHI_SUCCESS;
}

uint32_t mhi_channel_close(uint32_t ch)
{
    if (mhiCtx == nullptr || ch >= mhiCtx->num_channels)
        return MHI_INVALID_CHANNEL;
    mhiCtx->channels[ch] = {};
    return MHI_SUCCESS;
}

uint32_t mhi_channel_abort(uint32_t ch)
{
    if (mhiCtx == nullptr || ch >= mhiCtx->num_channels)
        return MHI_INVALID_CHANNEL;
    mhiCtx->channels[ch].queued = 0;
    return MHI_SUCCESS;
}

uint32_t mhi_channel_read(uint32_t ch, void *buf, uint32_t bytes, uint32_t *bytes_read)
{
    if (mhiCtx == nullptr) {
        AON_LOG("mhi_channel_read: MHI is not yet initialized, mhiCtx is NULL");
        return MHI_ERROR;
    }
    if (ch >= mhiCtx->num_channels) {
        AON_LOG("mhi_channel_read : Invalid channel %d passed to channel open", ch);
        return MHI_INVALID_CHANNEL;
    }
    mhi_channel_ctx &cc = mhiCtx->channels[ch];
    if (cc.cb.cb == nullptr) {
        AON_LOG("mhi_channel_read : Client attempting to read a channel %d that wasn't opened", ch);
        return MHI_INVALID_CHANNEL;
    }
    if (!cc.open) {
        AON_LOG("mhi_channel_read : MHI channel not opened %d", ch);
        return MHI_ERROR;
    }
    if (buf == nullptr || bytes_read == nullptr)
        return MHI_BAD_PARAM;
    aonk_mutex_lock(&mhiCtx->lock);
    uint32_t lo = mhi_mmio_read(aon_hw::MHI_CHDB0 + 8 * ch), hi = mhi_mmio_read(aon_hw::MHI_CHDB0 + 8 * ch + 4);
    uint8_t db[8];
    for (uint32_t i = 0; i < 4; i++) {
        db[i] = static_cast<uint8_t>(lo >> (8 * i));
        db[4 + i] = static_cast<uint8_t>(hi >> (8 * i));
    }
    /* The doorbell holds 8 bytes: a larger request gets those 8. */
    uint32_t n = bytes < 8 ? bytes : 8;
    memcpy(buf, db, n);
    *bytes_read = n;
    aonk_mutex_unlock(&mhiCtx->lock);
    AON_LOG("mhi_channel_read : MHI channel %d CHDB read 0x%llx", ch, lo, hi);
    return MHI_SUCCESS;
}

uint32_t mhi_channel_rw_multiple(uint32_t ch, const mhi_rw_request *reqs, uint32_t count)
{
    if (mhiCtx == nullptr || ch >= mhiCtx->num_channels) {
        AON_LOG("mhi_channel_rw_multiple: Invalid channel passed in");
        return MHI_INVALID_CHANNEL;
    }
    if (reqs == nullptr) {
        AON_LOG("mhi_channel_rw_multiple: Invalid data array passed in");
        return MHI_INVALID_DATA;
    }
    mhi_channel_ctx &cc = mhiCtx->channels[ch];
    if (count == 0 || !cc.open) {
        AON_LOG("mhi_channel_rw_multiple: Bad parameters received");
        return MHI_BAD_PARAM;
    }
    if (count > CHANNEL_QUEUE - cc.queued)
        ERR_FATAL("mhi_channel_rw_multiple: Payload cannot be bigger than channel request queue size", count, 0, 0);
    cc.queued += count;
    mhi_core_ch_pendingset(ch);
    mhiCtx->core_work_pending = 1;
    aonk_signal_set(&mhiCtx->event, SIG_WORK);
    return MHI_QUEUED;
}
