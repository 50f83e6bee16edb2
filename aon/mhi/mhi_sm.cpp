/*
 * The MHI device state machine and its power management: the PCIe
 * notifications turned into triggers, one state-machine run per trigger,
 * the D-state changes, the sleep modes and the host wake-up.
 *
 * Who calls: mhi_link_notifications on the idle context (the PCIe
 * endpoint's handlers) and the manual-trigger line's handler there too;
 * both only record and signal "MHI CORE", which runs every state change
 * under the state-machine lock.  The host's MHI state read from MHICTRL
 * is outside input: 7 and above (but SYSERR) is fatal, as the target
 * configuration's type (2) asks.
 */
#include "aon/aon_hw.h"
#include "aon/aon_log.h"
#include "aon/err/err.h"
#include "aon/mhi/mhi.h"
#include "aon/pcie/pcie_target.h"
#include "aon/sleep/nsleep.h"
#include "kora/aon/aonk.h"

namespace {

constexpr uint32_t SIG_WORK = 1;
constexpr uint32_t NOTIFICATIONS = 10;

/* Transition counters and time stamps. */
enum : uint32_t { T_M0, T_M1, T_M2, T_M3, T_RESET_M0, T_M3_M0, T_SLEEP, T_WAKE };

void count(uint32_t t)
{
    mhiCtx->transitions[t]++;
    mhiCtx->transition_at_us[t] = aonk_now_us();
}

void set_state(uint32_t s)
{
    mhiCtx->m_state = s;
    mhi_mmio_set_state(s);
}

const char k_n0[] = "PCIE_PM_DEVICE_STATE_IN_D0";
const char k_n1[] = "PCIE_PM_DEVICE_STATE_IN_D3_HOT";
const char k_n2[] = "PCIE_PM_DEVICE_STATE_IN_D3_COLD";
const char k_n3[] = "PCIE_PM_L1_INACT_TIMEOUT";
const char k_n4[] = "PCIE_PM_PERST_DEASSERTED";
const char k_n5[] = "PCIE_LINK_UP";
const char k_n6[] = "PCIE_LINK_DOWN";
const char k_n7[] = "PCIE_CLKREQ_ASSERTED";
const char k_n8[] = "PCIE_MHI_INT";
const char *const k_names[NOTIFICATIONS] = {k_n0, k_n1, k_n2, k_n3, k_n4, k_n5, k_n6, k_n7, k_n8, k_n8};

/* The trigger of each notification, filled on first use; 8 and 9 have no
 * entry of their own and keep the table's empty value, trigger 0. */
uint32_t g_trig_of[NOTIFICATIONS];
int g_trig_filled;

void fill_triggers()
{
    g_trig_of[0] = g_trig_of[1] = g_trig_of[2] = MHI_SM_TRIG_D_STATE;
    g_trig_of[3] = MHI_SM_TRIG_LINK_INACT;
    g_trig_of[4] = MHI_SM_TRIG_PERST_DEASSERT;
    g_trig_of[5] = MHI_SM_TRIG_LINK_UP;
    g_trig_of[6] = MHI_SM_TRIG_LINK_DOWN;
    g_trig_of[7] = MHI_SM_TRIG_LINK_ACT;
    g_trig_filled = 1;
}

void manual_isr(void *) { mhi_sm_set_trig_pending(MHI_SM_TRIG_MANUAL, 1); }

void hw_acc_wake_isr(void *) { mhi_sm_set_trig_pending(MHI_SM_TRIG_HW_ACC_WAKEUP, 1); }

void reset_check()
{
    if (mhiCtx->link_hw_enabled && (mhi_mmio_read(aon_hw::MHI_CTRL) & aon_hw::MHICTRL_RESET)) {
        AON_LOG("mhi_sm_run_state_machine: mhi_reset");
        mhi_core_reset();
    }
}

void to_m3(const mhi_sm_rtv &rtv)
{
    set_state(MHI_STATE_M3);
    count(T_M3);
    mhi_core_raise_msi(0);
    mhi_sm_inact_timer(0, 0);
    if (mhiCtx->core_work_pending || rtv.core_wakeup)
        mhi_sm_wakeup_from_M3();
    pcie_suspend_link();
}

void enter_m1()
{
    mhi_ctx &c = *mhiCtx;
    uint32_t len_ms = c.inact_armed_len_us / 1000;
    if (c.inact_armed_len_us != 0 && aonk_now_us() - c.inact_armed_at_us < c.inact_armed_len_us)
        AON_LOG("Trying to enter M1 < %dms from last arming", len_ms);
    AON_LOG("State transition M0 -> M1");
    set_state(MHI_STATE_M1);
    count(T_M1);
    mhi_core_raise_msi(0);
}

void answer_bw_change() { mhiCtx->bw_change = 0; }

bool mhi_interrupt_pending()
{
    if (mhi_mmio_read(aon_hw::MHI_CTRL_INT_STATUS) != 0)
        return true;
    for (uint32_t i = 0; i < 4; i++)
        if (mhi_mmio_read(aon_hw::MHI_CHDB_INT_STATUS0 + 4 * i) != 0)
            return true;
    return false;
}

void run_m_state(mhi_sm_rtv &rtv)
{
    mhi_ctx &c = *mhiCtx;
    bool dw_changed = rtv.new_dw != rtv.old_dw;
    switch (rtv.cur_m) {
    case MHI_STATE_RESET: {
        uint32_t host = (mhi_mmio_read(aon_hw::MHI_CTRL) >> 8) & 0xFFu;
        if (host == MHI_STATE_RESET)
            break;
        c.m_state = (mhi_mmio_read(aon_hw::MHI_STATUS) >> 8) & 0xFFu;
        if (c.m_state == MHI_STATE_SYSERR)
            mhi_core_sys_error();
        if (host == MHI_STATE_M0) {
            count(T_RESET_M0);
            mhi_hw_acc_start();
        }
        break;
    }
    case MHI_STATE_READY:
        if (rtv.new_m == MHI_STATE_M0) {
            if (mhi_core_map_contexts() != 0) {
                mhi_core_sys_error();
                break;
            }
            AON_LOG("State transition Ready -> M0");
            set_state(MHI_STATE_M0);
            count(T_M0);
        } else {
            AON_LOG("Nothing to do in READY");
        }
        break;
    case MHI_STATE_M0:
        if (rtv.new_m == MHI_STATE_M3) {
            AON_LOG("State transition M0 -> M3");
            to_m3(rtv);
        } else if (dw_changed) {
            if (rtv.new_dw)
                mhi_sm_inact_timer(0, 0);
            else
                mhi_sm_inact_timer(1, c.target->inact_len_release);
        } else if (rtv.link_inactivity && !c.inact_armed) {
            if (c.device_wake)
                AON_LOG("link inactivity intr fired but device_wake asserted");
            else if (c.core_work_pending)
                AON_LOG("Work pending, don't suspend MHI");
            else if (mhi_hw_acc_suspend() != 0)
                AON_LOG("HW ACC has work pending, don't suspend MHI");
            else
                enter_m1();
        } else {
            AON_LOG("Nothing to do in M0");
        }
        break;
    case MHI_STATE_M1:
        if (rtv.new_m == MHI_STATE_M3) {
            AON_LOG("State transition M1 -> M3");
            to_m3(rtv);
        } else if (rtv.new_m == MHI_STATE_M2) {
            AON_LOG("State transition M1 -> M2");
            set_state(MHI_STATE_M2);
            count(T_M2);
            mhi_sm_inact_timer(1, c.target->inact_len_m2);
            if (c.device_wake || c.wakeup_pending || c.core_work_pending) {
                AON_LOG("mhi_sm_run_state_machine: exit M2 now:: device_wake %d, wakeup_pending %d, "
                        "core_work_pending %d",
                        c.device_wake,
                        c.wakeup_pending,
                        c.core_work_pending);
                mhi_sm_wakeup_from_M2();
            }
        } else if (rtv.core_wakeup || rtv.hw_acc_wakeup) {
            c.wakeup_pending = 1;
            AON_LOG("Wake up received in M1");
        } else if (rtv.bw_change_response) {
            answer_bw_change();
        } else {
            AON_LOG("Nothing to do in M1");
        }
        break;
    case MHI_STATE_M2:
        if ((dw_changed && rtv.new_dw) || c.core_work_pending || rtv.core_wakeup || rtv.hw_acc_wakeup) {
            AON_LOG("mhi_core_requested_wakeup");
            mhi_sm_wakeup_from_M2();
        } else if (rtv.link_inactivity && !c.inact_armed) {
            AON_LOG("link_inact_intr_received");
            int reenabled = c.clients_reenabled;
            if (mhi_pm_enter_sleep_mode(1) != 0) {
                AON_LOG("Could not enter sleep mode:LPM");
                if (c.core_work_pending || c.ie_pending_at_sleep) {
                    mhi_sm_wakeup_from_M2();
                } else {
                    mhi_clients_enable(0);
                    mhi_sm_inact_timer(1, c.target->inact_len_m2);
                }
            } else {
                if (reenabled)
                    c.sleep_entries++;
                c.clients_reenabled = 0;
                if (mhi_interrupt_pending()) {
                    AON_LOG("MHI Interrupt is set in M2");
                    mhi_pm_exit_sleep_mode();
                    mhi_clients_enable(0);
                    mhi_sm_inact_timer(1, c.target->inact_len_m2);
                }
            }
        } else if (rtv.link_activity) {
            AON_LOG("link_act_event_received");
            mhi_pm_exit_sleep_mode();
            mhi_clients_enable(0);
            mhi_sm_inact_timer(1, c.target->inact_len_m2);
        } else if (rtv.bw_change_response) {
            answer_bw_change();
        } else {
            AON_LOG("Nothing to do in M2");
        }
        break;
    case MHI_STATE_M3:
        if (rtv.new_m == MHI_STATE_M0) {
            AON_LOG("State transition M3 -> M0");
            mhi_clients_enable(0);
            mhi_mmio_unmask_interrupts();
            set_state(MHI_STATE_M0);
            count(T_M3_M0);
            mhi_core_raise_msi(0);
            mhi_core_resume();
            mhi_hw_acc_resume();
            if (!c.device_wake)
                mhi_sm_inact_timer(1, c.target->inact_len_release);
            c.wakeup_pending = 0;
        } else if (rtv.core_wakeup || rtv.hw_acc_wakeup || rtv.bw_change_response) {
            mhi_sm_wakeup_from_M3();
        } else {
            AON_LOG("Nothing to do in M3");
        }
        break;
    case MHI_STATE_SYSERR: AON_LOG("MHI_STATE_SYSERR Nothing to do"); break;
    default: ERR_FATAL("mhi_sm_run_state_machine: Unexpected state M state %d", rtv.cur_m, 0, 0);
    }
}

}  // namespace

/* ---- link ------------------------------------------------------------------- */

void mhi_link_init(void)
{
    if (pcie_register_pm_cb(mhi_link_notifications, 0x3FFu, mhiCtx) != 0)
        ERR_FATAL("mhi_init: Fatal error occurred", 0, 0, 0);
    if (aonk_irq_register(aon_hw::IRQ_MHI_MANUAL, manual_isr, nullptr) != AONK_OK ||
        aonk_irq_register(aon_hw::IRQ_HW_ACC_WAKE, hw_acc_wake_isr, nullptr) != AONK_OK)
        ERR_FATAL("mhi_init: Fatal error occurred", 0, 0, 0);
}

void mhi_link_notifications(uint32_t n, void *)
{
    mhi_ctx &c = *mhiCtx;
    if (n >= NOTIFICATIONS)
        ERR_FATAL("mhi_link_notifications: Unknown notification received %x          in mhiState %d", n, c.m_state, 0);
    if (!g_trig_filled)
        fill_triggers();
    aonk_mutex_lock(&c.link_lock);
    switch (n) {
    case 0:
    case 5:
        c.link_hw_enabled = 1;
        c.link_d_state = MHI_LINK_D0;
        break;
    case 1:
        c.link_hw_enabled = 0;
        c.link_d_state = MHI_LINK_D3HOT;
        break;
    case 2:
        c.link_hw_enabled = 0;
        c.link_d_state = MHI_LINK_D3COLD;
        break;
    case 3: c.inact_armed = 0; break;
    default: break;
    }
    AON_LOG("mhi_link_notifications: Received %s          in mhiState %d", AON_PTR(k_names[n]), c.m_state);
    aonk_mutex_unlock(&c.link_lock);
    if (n == 6)
        mhi_core_sys_error();
    if (n == 8 || n == 9)
        mhi_core_isr(mhiCtx);
    mhi_sm_set_trig_pending(g_trig_of[n], 1);
}

/* ---- state machine ------------------------------------------------------ */

void mhi_sm_init(void)
{
    mhiCtx->sm_trig_pending = 0;
    set_state(MHI_STATE_RESET);
}

void mhi_sm_set_trig_pending(uint32_t trig, int run)
{
    mhiCtx->sm_trig_pending |= 1u << (trig & 31u);
    if (run)
        aonk_signal_set(&mhiCtx->event, SIG_WORK);
}

void mhi_sm_clear_trig_pending(uint32_t trig) { mhiCtx->sm_trig_pending &= ~(1u << (trig & 31u)); }

int mhi_sm_set_runtime_variables(mhi_sm_rtv *rtv)
{
    static const uint8_t order[] = {9, 8, 4, 3, 2, 0, 1, 5, 6, 7, 10, 12, 13};
    mhi_ctx &c = *mhiCtx;
    if (c.sm_trig_pending == 0) {
        AON_LOG("mhi_sm_set_runtime_variables: No sm_trigs_pending");
        return 0;
    }
    int trig = -1;
    for (uint8_t t : order)
        if (c.sm_trig_pending & (1u << t)) {
            trig = t;
            break;
        }
    if (trig < 0) {
        for (uint32_t t = 0; t < 32; t++)
            if (c.sm_trig_pending & (1u << t)) {
                AON_LOG("mhi_sm_set_runtime_variables: sm_trig = %d not handled", t);
                mhi_sm_clear_trig_pending(t);
                return 0;
            }
    }
    mhi_sm_clear_trig_pending(static_cast<uint32_t>(trig));
    switch (trig) {
    case MHI_SM_TRIG_DEVICE_WAKE:
        rtv->new_dw = mhi_pm_get_device_wake_gpio_state();
        c.device_wake = rtv->new_dw;
        break;
    case MHI_SM_TRIG_LINK_INACT: rtv->link_inactivity = 1; break;
    case MHI_SM_TRIG_HW_ACC_WAKEUP: rtv->hw_acc_wakeup = 1; break;
    case MHI_SM_TRIG_CORE_WAKEUP: rtv->core_wakeup = 1; break;
    case MHI_SM_TRIG_D_STATE:
        rtv->new_d = mhi_pm_get_d_state();
        rtv->d_changed = rtv->new_d != rtv->old_d;
        break;
    case MHI_SM_TRIG_PERST_DEASSERT: rtv->perst_deasserted = 1; break;
    case MHI_SM_TRIG_M_STATE:
        rtv->new_m = (mhi_mmio_read(aon_hw::MHI_CTRL) >> 8) & 0xFFu;
        if (rtv->new_m >= 7 && rtv->new_m != MHI_STATE_SYSERR && c.target->type != 3)
            ERR_FATAL("Received invalid MHI State from host, fatal error", rtv->new_m, 0, 0);
        break;
    case MHI_SM_TRIG_LINK_ACT: rtv->link_activity = 1; break;
    case MHI_SM_TRIG_BW_WAKEUP:
        rtv->core_wakeup = 1;
        c.bw_change = 1;
        break;
    case MHI_SM_TRIG_BW_RESPONSE: rtv->bw_change_response = 1; break;
    default: break;
    }
    return 0;
}

void mhi_sm_run_state_machine(void)
{
    mhi_ctx &c = *mhiCtx;
    aonk_mutex_lock(&c.sm_lock);
    reset_check();
    mhi_sm_rtv &rtv = c.rtv;
    memset(&rtv, 0, sizeof rtv);
    rtv.cur_m = rtv.new_m = c.m_state;
    rtv.old_dw = rtv.new_dw = c.device_wake;
    rtv.old_d = rtv.new_d = c.d_state;
    mhi_sm_set_runtime_variables(&rtv);
    if (rtv.d_changed) {
        mhi_pm_process_d_state_change(rtv.old_d, rtv.new_d, rtv.cur_m, c.wakeup_pending);
    } else if (rtv.perst_deasserted) {
        mhi_pm_wakeup_received_fromHost();
    } else {
        if (((mhi_mmio_read(aon_hw::MHI_CTRL) >> 8) & 0xFFu) == MHI_STATE_SYSERR)
            mhi_core_sys_error();
        run_m_state(rtv);
    }
    reset_check();
    aonk_mutex_unlock(&c.sm_lock);
}

void mhi_sm_inact_timer(int enable, uint32_t length)
{
    mhi_ctx &c = *mhiCtx;
    c.inact_armed = enable != 0;
    c.inact_armed_at_us = aonk_now_us();
    c.inact_armed_len_us = pcie_mhi_inact_timer(enable, length);
}

void mhi_sm_wakeup_from_M2(void)
{
    mhi_ctx &c = *mhiCtx;
    if (c.sleep_mode != 0)
        mhi_pm_exit_sleep_mode();
    AON_LOG("State transition M2 -> M1");
    set_state(MHI_STATE_M1);
    AON_LOG("State transition M1 -> M0");
    set_state(MHI_STATE_M0);
    count(T_WAKE);
    mhi_core_raise_msi(0);
    mhi_clients_enable(0);
    mhi_sm_inact_timer(0, 0);
    if (c.sm_trig_pending & (1u << MHI_SM_TRIG_LINK_INACT)) {
        mhi_sm_clear_trig_pending(MHI_SM_TRIG_LINK_INACT);
        AON_LOG("Cleared stale link inactivity event");
    }
    mhi_core_resume();
    mhi_hw_acc_resume();
}

void mhi_sm_wakeup_from_M3(void)
{
    if (!mhiCtx->wakeup_pending) {
        mhiCtx->wakeup_pending = 1;
        AON_LOG("mhi_sm_wakeup_from_M3: mhi_sm_info.wakeup_pending = TRUE");
    }
    mhi_pm_wakeup_host();
}

/* ---- power management --------------------------------------------------- */

int mhi_pm_init(void)
{
    mhi_ctx &c = *mhiCtx;
    c.link_hw_enabled = 1;
    c.d_state = c.link_d_state = MHI_LINK_D0;
    c.sleep_mode = 0;
    c.clients_enabled = 1;
    nSleepLPR_setModeStatus(0, 0);
    return 0;
}

int mhi_pm_process_d_state_change(uint32_t old_d, uint32_t new_d, uint32_t m_state, uint32_t wakeup_pending)
{
    mhi_ctx &c = *mhiCtx;
    if ((new_d == MHI_LINK_D3HOT || new_d == MHI_LINK_D3COLD) && m_state == MHI_STATE_M0)
        ERR_FATAL("mhi_sm_process_d_state_change: Unexpected D state transition             to %d in M state: %d",
                  new_d,
                  m_state,
                  0);
    switch (new_d) {
    case MHI_LINK_D0:
        mhi_pm_set_d_state(new_d);
        AON_LOG("Change to MHI_LINK_D0 complete");
        break;
    case MHI_LINK_D1: AON_LOG("MHI_LINK_D1 Not Supported"); break;
    case MHI_LINK_D2: AON_LOG("MHI_LINK_D2 Not Supported"); break;
    case MHI_LINK_D3HOT:
        mhi_pm_set_d_state(new_d);
        AON_LOG("Change to MHI_LINK_D3hot complete");
        if (wakeup_pending)
            mhi_pm_wakeup_host();
        break;
    case MHI_LINK_D3COLD:
        AON_LOG("D3cold recieved in M state %d", m_state);
        if (old_d != MHI_LINK_D3HOT) {
            if (!c.link_hw_enabled && c.sleep_mode != 0)
                mhi_pm_exit_sleep_mode();
            mhi_pm_set_d_state(new_d);
            c.m_state = MHI_STATE_SYSERR;
            mhi_mmio_set_state(MHI_STATE_SYSERR);
            ERR_FATAL("mhi_pm_process_d_state_change: D3cold unexpected, pending SYSERR!", old_d, m_state, 0);
        }
        mhi_pm_set_d_state(new_d);
        if (wakeup_pending)
            mhi_pm_wakeup_host();
        mhi_pm_enter_sleep_mode(2);
        AON_LOG("Change to MHI_LINK_D3cold complete");
        break;
    default: ERR_FATAL("mhi_pm_process_d_state_change: Invalid D state received", new_d, 0, 0);
    }
    pcie_dstate_ack(new_d);
    return 0;
}

int mhi_pm_enter_sleep_mode(uint32_t mode)
{
    mhi_ctx &c = *mhiCtx;
    if (c.sleep_mode == mode && mode != 0) {
        AON_LOG("mhi_pm_enter_sleep_mode: already in sleep mode %d", mode);
        return 0;
    }
    if (mode == 1) {
        if (mhi_clients_disable(mode) != 0)
            AON_LOG("mhi_pm_enter_sleep_mode : mhi_clients_disable Failed");
        if (c.link_hw_enabled)
            pcie_link_resources(0);
    } else if (mode == 2) {
        c.link_hw_enabled = 0;
    } else {
        ERR_FATAL("mhi_pm_enter_sleep_mode: Unidentified sleep mode %d", mode, 0, 0);
    }
    mhi_hw_acc_enable_pm();
    count(T_SLEEP);
    c.sleep_mode = mode;
    int rc = 0;
    if (mhi_clients_pending()) {
        c.ie_pending_at_sleep = 1;
        rc = -1;
    }
    if (mode == 2)
        mhi_clients_disable(mode);
    return rc;
}

int mhi_pm_exit_sleep_mode(void)
{
    mhi_ctx &c = *mhiCtx;
    uint32_t mode = c.sleep_mode;
    if (mode == 0) {
        AON_LOG("Nothing to do already exited sleep");
        return 0;
    }
    if (mode == 1)
        pcie_link_resources(1);
    else if (mode == 2)
        c.link_hw_enabled = 1;
    else
        ERR_FATAL("mhi_pm_enter_sleep_mode: Unidentified sleep mode %d", mode, 0, 0);
    mhi_hw_acc_disable_pm();
    count(T_WAKE);
    c.sleep_mode = 0;
    c.ie_pending_at_sleep = 0;
    if (mode == 1)
        c.link_hw_enabled = 1;
    return 0;
}

void mhi_pm_wakeup_host(void)
{
    if (mhiCtx->d_state == MHI_LINK_D3COLD) {
        AON_LOG("mhi_pm_wakeup_host: WAKE# issued in D3cold");
        pcie_assert_wake();
        return;
    }
    AON_LOG("mhi_pm_wakeup_host: Wake up request deferred.                       Current D state = %d",
            mhiCtx->d_state);
}

void mhi_pm_wakeup_received_fromHost(void) { mhiCtx->wakeup_pending = 0; }

void mhi_pm_core_wakeup(void) { mhi_sm_set_trig_pending(MHI_SM_TRIG_CORE_WAKEUP, 0); }

void mhi_pm_set_d_state(uint32_t d) { mhiCtx->d_state = d; }

uint32_t mhi_pm_get_d_state(void) { return mhiCtx->link_d_state; }

uint32_t mhi_pm_get_device_wake_gpio_state(void) { return mhiCtx->device_wake_db != 0; }

/* ---- hardware accelerator ------------------------------------------------ */

void mhi_hw_acc_reset(void) { AON_LOG("mhi_hw_acc_reset: Enter"); }
void mhi_hw_acc_start(void) { AON_LOG("mhi_hw_acc_start: Enter"); }
void mhi_hw_acc_enable_pm(void) { AON_LOG("mhi_hw_acc_enable_pm: Enter"); }
void mhi_hw_acc_disable_pm(void) { AON_LOG("mhi_hw_acc_disable_pm: Enter"); }
uint32_t mhi_hw_acc_suspend(void)
{
    AON_LOG("mhi_hw_acc_suspend: Enter");
    return 0;
}
void mhi_hw_acc_resume(void) { AON_LOG("mhi_hw_acc_resume: Enter"); }
