/*
 * Interrupt attachment of the WLAN code (source name cmnos_intrinf): the
 * configuration table and the registration with the interrupt controller.
 *
 * The WLAN code names its interrupts by a cmnos id (0-75), the row of the
 * configuration table below.  The platform init runs cmnos_intr_module_init
 * once, on the platform thread, before the WLAN threads run: it attaches
 * the controller (device 0x02000004) and registers the standard set of ids;
 * the MAC abstraction and the WAL attach more when they start.  An id is
 * served in the controller's common service thread, or, when its row asks
 * for one, in a private service thread ("WLAN_IST<line>") through a
 * controller handle of its own.  Each registration also programs the id's
 * routing bit in the WLSX routing registers.  Arrivals are counted and
 * handed on by cmnos_intrinf_isr.cpp.
 *
 * The thread loop reads the table after every handler to decide whether to
 * acknowledge, so cmnos_intr_cfg_get and cmnos_intr_trigger_get never fail:
 * ids outside the table read as unused rows.
 *
 * Locking: registration runs during start-up; the IST counter is advanced
 * atomically, since attachments may come from several starting threads.
 * The enabled mask has its own lock.  A failed controller attach is fatal:
 * without the controller no interrupt would ever reach the WLAN threads.
 * Ids from callers outside the table are refused with a warning and -1.
 */
#include "platform/cmnos/cmnos_intrinf.h"

#include <cstdio>
#include <cstring>

#include "core/dal/dal_interrupt.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_intrinf_internal.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"

#define R(line, flags, route) {(uint16_t)(line), (uint16_t)(flags), 0, (route)}
#define NONE CMNOS_INTR_ROUTE_NONE
#define RT(group, bit) (((uint32_t)(group) << 5) | (uint32_t)(bit))

// clang-format off
static const cmnos_intr_cfg cmnos_intr_cfg_default[CMNOS_INTR_ROWS] = {
    /* 0 */ R(0, 0, NONE),          R(10, 0x0, RT(0, 0)),    R(0, 0, NONE),
    /* 3 */ R(0, 0, NONE),          R(19, 0x4, RT(0, 9)),    R(20, 0x4, RT(0, 10)),
    /* 6 */ R(32, 0x1, RT(0, 0)),   R(33, 0x1, RT(0, 0)),    R(117, 0x4, RT(2, 18)),
    /* 9 */ R(53, 0x1, RT(0, 0)),   R(54, 0x1, RT(0, 0)),    R(35, 0x49, RT(0, 0)),
    /* 12 */ R(43, 0x49, RT(0, 0)), R(34, 0x1, RT(0, 0)),    R(42, 0x1, RT(0, 0)),
    /* 15 */ R(36, 0x1, RT(0, 0)),  R(44, 0x1, RT(0, 0)),    R(146, 0x4004, RT(3, 15)),
    /* 18 */ R(145, 0x4, RT(3, 14)), R(159, 0x404C, RT(3, 28)), R(158, 0x4004, RT(3, 27)),
    /* 21 */ R(119, 0x4004, RT(2, 20)), R(163, 0x4004, RT(4, 0)), R(137, 0x4004, RT(3, 6)),
    /* 24 */ R(120, 0x4, RT(2, 21)), R(121, 0x4, RT(2, 22)), R(140, 0x4, RT(3, 9)),
    /* 27 */ R(153, 0x4004, RT(3, 22)), R(161, 0x4004, RT(3, 30)), R(241, 0x4003, RT(6, 21)),
    /* 30 */ R(242, 0x4003, RT(6, 22)), R(243, 0x4003, RT(6, 23)), R(244, 0x4003, RT(6, 24)),
    /* 33 */ R(255, 0x4004, RT(7, 3)), R(246, 0x4003, RT(6, 26)), R(173, 0x1, RT(0, 0)),
    /* 36 */ R(147, 0x4004, RT(3, 16)), R(80, 0x3, RT(1, 13)), R(81, 0x3, RT(1, 14)),
    /* 39 */ R(82, 0x3, RT(1, 15)), R(83, 0x3, RT(1, 16)), R(88, 0x3, RT(1, 21)),
    /* 42 */ R(89, 0x3, RT(1, 22)), R(90, 0x3, RT(1, 23)), R(91, 0x3, RT(1, 24)),
    /* 45 */ R(0, 0, NONE),         R(0, 0, NONE),           R(0, 0, NONE),
    /* 48 */ R(0, 0, NONE),         R(0, 0, NONE),           R(22, 0x4, RT(0, 9)),
    /* 51 */ R(289, 0x1, RT(0, 0)), R(0, 0, NONE),           R(0, 0, NONE),
    /* 54 */ R(50, 0x1, RT(0, 0)),  R(51, 0x1, RT(0, 0)),    R(52, 0x1, RT(0, 0)),
    /* 57 */ R(0, 0, NONE),         R(0, 0, NONE),           R(0, 0, NONE),
    /* 60 */ R(92, 0x3, RT(1, 25)), R(93, 0x3, RT(1, 26)),   R(94, 0x3, RT(1, 27)),
    /* 63 */ R(0, 0, NONE),         R(0, 0, NONE),           R(0, 0, NONE),
    /* 66 */ R(0, 0, NONE),         R(0, 0, NONE),           R(38, 0x1, RT(0, 0)),
    /* 69 */ R(39, 0x1, RT(0, 0)),  R(40, 0x1, RT(0, 0)),    R(41, 0x1, RT(0, 0)),
    /* 72 */ R(46, 0x1, RT(0, 0)),  R(47, 0x1, RT(0, 0)),    R(48, 0x1, RT(0, 0)),
    /* 75 */ R(49, 0x1, RT(0, 0)),
};
// clang-format on

#undef R
#undef NONE
#undef RT

/* The installed table: rows carry the IST index once registered.  It starts
 * as the defaults so that the thread loop reads real rows even before the
 * module init. */
static cmnos_intr_cfg cmnos_intr_cfg_tbl[CMNOS_INTR_ROWS];
static bool cmnos_intr_cfg_installed;
uint32_t cmnos_intr_ack_gen;

static void cmnos_intr_cfg_install(void)
{
    memcpy(cmnos_intr_cfg_tbl, cmnos_intr_cfg_default, sizeof(cmnos_intr_cfg_tbl));
    __atomic_store_n(&cmnos_intr_cfg_installed, true, __ATOMIC_RELEASE);
    __atomic_fetch_add(&cmnos_intr_ack_gen, 1u, __ATOMIC_RELEASE);
}

static cmnos_intr_cfg *cmnos_intr_row(uint32_t id)
{
    if (id >= CMNOS_INTR_ROWS)
        return nullptr;
    if (!__atomic_load_n(&cmnos_intr_cfg_installed, __ATOMIC_ACQUIRE))
        return const_cast<cmnos_intr_cfg *>(&cmnos_intr_cfg_default[id]);
    return &cmnos_intr_cfg_tbl[id];
}

const cmnos_intr_cfg *cmnos_intr_cfg_get(uint32_t id)
{
    return cmnos_intr_row(id);
}

void cmnos_intr_line_set(uint32_t id, uint16_t line)
{
    if (id >= CMNOS_INTR_ROWS)
        return;
    if (!cmnos_intr_cfg_installed)
        cmnos_intr_cfg_install();
    cmnos_intr_cfg_tbl[id].line = line;
    __atomic_fetch_add(&cmnos_intr_ack_gen, 1u, __ATOMIC_RELEASE);
}

uint32_t cmnos_intr_trigger_get(uint32_t id, uint32_t *private_ist, uint32_t *stack_flags)
{
    const cmnos_intr_cfg *row = cmnos_intr_cfg_get(id);
    uint32_t flags = row ? row->flags : 0;
    uint32_t code = flags & CMNOS_INTR_CFG_TRIGGER_MASK;
    if (private_ist)
        *private_ist = (flags & CMNOS_INTR_CFG_PRIVATE_IST) ? 1 : 0;
    if (stack_flags)
        *stack_flags = flags & CMNOS_INTR_CFG_STACK_MASK;
    return (code >= 1 && code <= 3) ? code + 1 : 5;
}

/* ---- module state ------------------------------------------------------------ */

cmnos_intr_state cmnos_intr_st;

static DALResult cmnos_intr_ctrl_attach_default(DALDEVICEID dev_id, uint32_t version,
                                                DalDeviceHandle **handle)
{
    return DAL_DeviceAttachEx(nullptr, dev_id, version, handle);
}

static cmnos_intr_ctrl_attach_fn_t cmnos_intr_ctrl_attach = cmnos_intr_ctrl_attach_default;

void cmnos_intr_ctrl_attach_set(cmnos_intr_ctrl_attach_fn_t fn)
{
    cmnos_intr_ctrl_attach = fn ? fn : cmnos_intr_ctrl_attach_default;
    cmnos_intr_st.ctrl = nullptr;
    cmnos_intr_st.ist_handles = nullptr;
    cmnos_intr_st.ist_count = 0;
    cmnos_intr_st.enabled = 0;
    cmnos_intr_st.time_dev = nullptr;
    cmnos_intr_isr_reset();
    cmnos_intr_cfg_install();
}

DalDeviceHandle *cmnos_intr_ctrl_handle_get(void)
{
    return cmnos_intr_st.ctrl;
}

DalDeviceHandle *cmnos_intr_ist_handle_get(uint32_t n)
{
    if (cmnos_intr_st.ist_handles == nullptr || n >= CMNOS_INTR_ROWS)
        return nullptr;
    return cmnos_intr_st.ist_handles[n];
}

DalDeviceHandle *cmnos_intr_time_dev_get(void)
{
    return cmnos_intr_st.time_dev;
}

uint64_t cmnos_intr_enabled_mask_get(void)
{
    kora_mutex_lock(&cmnos_intr_st.enable_lock);
    uint64_t m = cmnos_intr_st.enabled;
    kora_mutex_unlock(&cmnos_intr_st.enable_lock);
    return m;
}

/* ---- start-up ------------------------------------------------------------------ */

void cmnos_intr_enable_lock_destroy(void)
{
    kora_mutex_destroy(&cmnos_intr_st.enable_lock);
}

void cmnos_intr_init(void)
{
    kora_mutex_init(&cmnos_intr_st.enable_lock);
    cmnos_intr_isr_init();
    if (cmnos_intr_st.ctrl == nullptr) {
        DalDeviceHandle *h = nullptr;
        DALResult r = cmnos_intr_ctrl_attach(DALINTRCTRL_DEVICE_ID, DALINTRCTRL_VERSION, &h);
        A_ASSERT_AT(r == DAL_SUCCESS, 1293);
        A_ASSERT_AT(h != nullptr, 1297);
        cmnos_intr_st.ctrl = h;
    }
    memset(cmnos_intr_st.ctx, 0, sizeof(cmnos_intr_st.ctx));
    /* A second init keeps the handles: IST indices are never reused. */
    if (cmnos_intr_st.ist_handles == nullptr)
        cmnos_intr_st.ist_handles = (DalDeviceHandle **)cmnos_allocram(
            CMNOS_ALLOCRAM_SOC_ARENA, CMNOS_INTR_ROWS * sizeof(DalDeviceHandle *), 0);
    cmnos_intmux_init();
}

void cmnos_intr_attach_set1(uint32_t id, void *handler) { cmnos_intr_attach(id, handler); }
void cmnos_intr_attach_set2(uint32_t id, void *handler) { cmnos_intr_attach(id, handler); }
void cmnos_intr_attach_set3(uint32_t id, void *handler) { cmnos_intr_attach(id, handler); }

void cmnos_intr_attach_all(void)
{
    static const uint8_t set1[] = {9, 15, 17, 20, 27, 28, 21, 22, 23, 36};
    cmnos_intr_init();
    for (uint8_t id : set1) {
        cmnos_intr_attach_set1(id, nullptr);
        cmnos_intr_enable(id);
    }
    cmnos_intr_attach(3, nullptr);
    cmnos_intr_enable(3);
    cmnos_intr_attach_set2(0, nullptr);
    cmnos_intr_enable(0);
    for (uint32_t id = 37; id <= 48; id++) {
        cmnos_intr_attach_set2(id, nullptr);
        cmnos_intr_enable(id);
    }
    for (uint32_t id = 67; id <= 75; id++) {
        cmnos_intr_attach_set3(id, nullptr);
        cmnos_intr_enable(id);
    }
}

volatile uint32_t wal_intr_mac_main_id;

void cmnos_intr_module_init(void)
{
    cmnos_intr_cfg_install();
    cmnos_intr_attach_all();
    /* The controller attached "SystemTimer" at its Init; the time base
     * reads the tick rate through that handle. */
    DalDeviceHandle *timer = DALInterruptController_SystemTimerHandle();
    cmnos_intr_st.time_dev = timer;
    if (timer != nullptr)
        DalDevice_Open(timer, 1);
    wal_intr_mac_main_id = CMNOS_INTR_MAC_MAIN_ID;
}

/* ---- attach, register, enable, done ------------------------------------------------ */

/* Ids come from other modules' tables; one outside ours would index past
 * the rows, so it is refused. */
static int cmnos_intr_bad_id(uint32_t id)
{
    WLAN_LOG(CMNOS_INTR_LOG_MODULE, CMNOS_INTR_LOG_LEVEL,
             "cmnos_intr error: interrupt id %u out of range", id);
    return -1;
}

int cmnos_intr_attach(uint32_t id, void *handler)
{
    if (id > CMNOS_INTR_MAX_ID)
        return 0;
    if (id >= CMNOS_INTR_ROWS)
        return cmnos_intr_bad_id(id);
    cmnos_intr_handler_set(id, handler);
    return cmnos_intr_register(id);
}

/* Sets the route bit for edge triggers and clears it for level ones. */
static void cmnos_intr_route(uint32_t route, uint32_t trigger)
{
    if (route == CMNOS_INTR_ROUTE_NONE)
        return;
    uint32_t group = (route >> 5) & 0xFF;
    if (group >= CMNOS_INTR_ROUTE_GROUPS)
        return;
    uint32_t bit = 1u << (route & 0x1F);
    uint32_t value = (trigger == 4 || trigger == 5) ? bit : 0;
    hwio_write_masked(CMNOS_INTR_ROUTE_REG(group), bit, value);
}

static DALResult cmnos_intr_register_common(uint32_t id, const cmnos_intr_cfg *row, uint32_t trigger)
{
    uint32_t flags;
    if (trigger == 2 || trigger == 3)
        flags = trigger | CMNOS_INTR_CTRL_LEVEL_FLAGS;
    else
        flags = trigger | ((row->flags & CMNOS_INTR_CFG_EXTRA) ? CMNOS_INTR_CTRL_EXTRA_FLAG : 0);
    return DalInterruptController_RegisterISR(cmnos_intr_st.ctrl, row->line, cmnos_intr_isr_entry,
                                              &cmnos_intr_st.ctx[id], flags);
}

static DALResult cmnos_intr_register_private(uint32_t id, cmnos_intr_cfg *row, uint32_t trigger,
                                             uint32_t stack_flags)
{
    uint32_t n = __atomic_add_fetch(&cmnos_intr_st.ist_count, 1u, __ATOMIC_SEQ_CST);
    /* IST indices are never reused; the array has one slot per row. */
    A_ASSERT(n < CMNOS_INTR_ROWS);
    if (cmnos_intr_st.ist_handles[n] == nullptr) {
        DalDeviceHandle *h = nullptr;
        DALResult r = cmnos_intr_ctrl_attach(DALINTRCTRL_DEVICE_ID, DALINTRCTRL_VERSION, &h);
        A_ASSERT_AT(r == DAL_SUCCESS, 771);
        A_ASSERT_AT(h != nullptr, 775);
        cmnos_intr_st.ist_handles[n] = h;
    }
    row->flags = (uint16_t)((row->flags & ~CMNOS_INTR_CFG_IST_MASK) |
                            ((n << CMNOS_INTR_CFG_IST_SHIFT) & CMNOS_INTR_CFG_IST_MASK));
    char name[16];
    snprintf(name, sizeof(name), "WLAN_IST%d", (int)row->line);
    uint32_t flags = trigger | stack_flags | CMNOS_INTR_CTRL_PRIVATE_FLAGS;
    return DalInterruptController_RegisterIST(cmnos_intr_st.ist_handles[n], row->line,
                                              cmnos_intr_isr_entry, &cmnos_intr_st.ctx[id], flags,
                                              name);
}

int cmnos_intr_register(uint32_t id)
{
    if (id >= CMNOS_INTR_ROWS)
        return cmnos_intr_bad_id(id);
    cmnos_intr_cfg *row = cmnos_intr_row(id);
    if (row->line == 0)
        return 0;
    A_ASSERT(cmnos_intr_st.ctrl != nullptr);
    uint32_t private_ist, stack_flags;
    uint32_t trigger = cmnos_intr_trigger_get(id, &private_ist, &stack_flags);
    DALResult r = private_ist ? cmnos_intr_register_private(id, row, trigger, stack_flags)
                              : cmnos_intr_register_common(id, row, trigger);
    if (row->attach_hook != 0)
        ((void (*)(uint32_t))(uintptr_t)row->attach_hook)(id);
    cmnos_intr_route(row->route, trigger);
    return r == DAL_SUCCESS ? 0 : -1;
}

int cmnos_intr_enable(uint32_t id)
{
    if (id > CMNOS_INTR_MAX_ID)
        return cmnos_intmux_enable(id);
    if (id >= CMNOS_INTR_ROWS)
        return cmnos_intr_bad_id(id);
    kora_mutex_lock(&cmnos_intr_st.enable_lock);
    /* The mask has 64 bits: ids 64-75 have no place in it. */
    if (id < 64)
        cmnos_intr_st.enabled |= 1ULL << id;
    kora_mutex_unlock(&cmnos_intr_st.enable_lock);
    return 0;
}

int cmnos_intr_done(uint32_t id)
{
    if (id >= CMNOS_INTR_ROWS)
        return cmnos_intr_bad_id(id);
    const cmnos_intr_cfg *row = cmnos_intr_row(id);
    if (row->line == 0 || cmnos_intr_st.ctrl == nullptr)
        return -1;
    DalDeviceHandle *h = cmnos_intr_st.ctrl;
    uint32_t n = (row->flags & CMNOS_INTR_CFG_IST_MASK) >> CMNOS_INTR_CFG_IST_SHIFT;
    if ((row->flags & CMNOS_INTR_CFG_PRIVATE_IST) && n != 0 && cmnos_intr_ist_handle_get(n) != nullptr)
        h = cmnos_intr_st.ist_handles[n];
    return DalInterruptController_InterruptDone(h, row->line) == DAL_SUCCESS ? 0 : -1;
}
