/*
 * The platform's thermal client of the PCIe-radio image (see
 * platform_tsens.h).
 *
 * plat_tsens_init (once, on the platform thread) attaches "DALTsens" as a
 * client, learns the sensors and starts the temperature timer.  Each
 * expiry, on the timer's thread, only records the time and raises the
 * platform thread's signal bit 17; the platform thread then reads the
 * sensors, re-arms the thresholds when asked, notifies the clients whose
 * zone or temperature changed and starts the timer again.  The driver's
 * threshold callbacks run on "TSENS" and only keep the zone they compute
 * and notify.  Every driver failure is recorded in the error bits, the
 * last error and the failed-sensor bits, and stops nothing: a sensor that
 * failed is skipped from then on.
 */
#include "pcie_radio/platform/platform_tsens.h"

#include <cstring>

#include "chips/pcie/tsens.h"
#include "kora/kora.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/platform_thread.h"
#include "pcie_radio/platform/tsens/tsens_bsp.h"

// Null until plat_tsens_init allocates the context and again after plat_tsens_reset. The entry
// points test it before use, while the helpers fail, usable and notify_clients do not, so call
// those only once it is set.
plat_tsens_ctx_t *plat_tsens_ctx;
plat_tsens_limits_t plat_tsens_limits;
// Picks the row of default limits, 0 or 1. A larger value makes plat_tsens_set_default_thresholds
// leave the limits as they are.
uint8_t plat_tsens_limits_mode;

namespace {

constexpr uint32_t k_wait_polls = 500;
constexpr uint32_t k_ready_bit = 1u << 2;
// Half-width of the band around t1, in tenths of a degree like the temperatures it is compared
// with, so 5 is 0.5 degrees.
constexpr int32_t k_band = 5;

// Only records the failure; it does not take the sensor out of use, which is the job of skip_mask.
// Failures that belong to no sensor are passed with sensor 0, so bit 0 of failed_bits can also
// come from the device as a whole.
void fail(uint32_t bit, uint32_t sensor, int32_t err)
{
    plat_tsens_ctx->err_bits |= 1u << bit;
    // A shift by 32 or more is undefined, so a larger sensor number leaves failed_bits alone.
    if (sensor < 32)
        plat_tsens_ctx->failed_bits |= 1u << sensor;
    plat_tsens_ctx->last_err = static_cast<uint32_t>(err);
}

bool usable(uint32_t s) { return s < PLAT_TSENS_SENSORS && (plat_tsens_ctx->skip_mask & (1u << s)) == 0; }

void raise_timer_signal(void) { cmnos_thread_signal_raise32(PLAT_SIG_TSENS_TIMER); }

// Calls the registered clients on the caller's thread with the zone worked out afresh from
// cur_temp, so cur_temp must be stored before this is called. With changed_only, a client that
// already has this zone and temperature is passed over unless it asked for a notification.
void notify_clients(bool changed_only)
{
    plat_tsens_ctx_t *c = plat_tsens_ctx;
    int32_t t = c->cur_temp;
    uint8_t zone = plat_tsens_zone(t);
    for (uint32_t i = 0; i < PLAT_TSENS_CLIENTS; i++) {
        plat_tsens_client &cl = c->clients[i];
        if (cl.fn == nullptr)
            continue;
        if (changed_only && !cl.pending && cl.zone == zone && cl.temp == t)
            continue;
        cl.zone = zone;
        cl.temp = t;
        // Cleared before the callback, so a request the client makes from inside it is accepted
        // and kept for the next round.
        cl.pending = 0;
        cl.fn(i, zone, t);
    }
}

// Stores the tick count and the cause in a ring that overwrites its oldest entry once full. The
// type is the driver's threshold type, or 0xFF for a timer expiry.
void history_add(uint8_t type)
{
    plat_tsens_ctx_t *c = plat_tsens_ctx;
    c->history[c->history_idx] = {kora_timer_get_ticks(), type};
    c->history_idx = (c->history_idx + 1) % PLAT_TSENS_HISTORY;
}

}  // namespace

void plat_tsens_set_default_thresholds(void)
{
    static const uint16_t k_defaults[2][4] = {{0x43, 0x3D, 0x40, 0x1F}, {0x45, 0x3F, 0x42, 0x21}};
    if (plat_tsens_limits_mode > 1)
        return;
    memcpy(plat_tsens_limits.limit, k_defaults[plat_tsens_limits_mode], sizeof(plat_tsens_limits.limit));
}

// Tests run from the hottest zone down, so the first match decides and the order matters. With t1
// = 800, t2 = 900 and t3 = 1000, a reading of 950 gives 3, 805 gives 4, 803 gives 5, 797 gives 6
// and 794 gives 0.
uint8_t plat_tsens_zone(int32_t t)
{
    const plat_tsens_ctx_t *c = plat_tsens_ctx;
    if (c == nullptr)
        return 0;
    if (t >= c->t3)
        return 1;
    if (t >= c->t2)
        return 3;
    if (t >= c->t1 + k_band)
        return 4;
    if (t >= c->t1)
        return 5;
    if (t >= c->t1 - k_band)
        return 6;
    return 0;
}

// If the allocation fails the pointer stays null and a later call tries again. If attaching or
// counting fails the context stays, without a running timer, and a later call only records
// E_REINIT until plat_tsens_reset has run.
void plat_tsens_init(void)
{
    if (plat_tsens_ctx != nullptr) {
        plat_tsens_ctx->err_bits |= 1u << PLAT_TSENS_E_REINIT;
        return;
    }
    plat_tsens_ctx_t *c = static_cast<plat_tsens_ctx_t *>(pcie_osal_malloc(sizeof(plat_tsens_ctx_t)));
    if (c == nullptr) {
        PCIE_LOG(0, 1, "TSENS_MEMORY_ALLOC_FAILED");
        return;
    }
    memset(c, 0, sizeof(*c));
    c->algorithm = 2;
    /* No zone until the thermal manager sets its thresholds. */
    c->t1 = c->t2 = c->t3 = TSENS_TEMP_MAX;
    // Published before the driver is attached because fail writes through this pointer.
    plat_tsens_ctx = c;
    DALResult r = DAL_DeviceAttachEx(nullptr, TSENS_DEVICE_ID, TSENS_DAL_VERSION, &c->dal);
    if (r != DAL_SUCCESS || c->dal == nullptr) {
        c->dal = nullptr;
        fail(PLAT_TSENS_E_ATTACH, 0, r);
        return;
    }
    uint32_t n = 0;
    r = DalTsens_GetNumSensors(c->dal, &n);
    if (r != TSENS_OK) {
        fail(PLAT_TSENS_E_COUNT, 0, r);
        return;
    }
    c->count = n < PLAT_TSENS_SENSORS ? n : PLAT_TSENS_SENSORS;
    // Starts at 1: sensor 0 is the reference the thermal gradients are measured against, and it
    // gets no threshold either.
    for (uint32_t s = 1; s < c->count; s++) {
        if (!usable(s))
            continue;
        r = DalTsens_CheckSensor(c->dal, s);
        // A disabled sensor is skipped without counting as a failure. Another error is recorded,
        // but the sensor stays in use until a read of it fails in plat_tsens_thermal_offset_calc.
        if (r == TSENS_ERR_DISABLED)
            c->skip_mask |= 1u << s;
        else if (r != TSENS_OK)
            fail(PLAT_TSENS_E_ENABLE, s, r);
    }
    plat_tsens_timer_cfg();
}

// Returns tenths of a degree from the gradient g to sensor 0; the division truncates toward zero.
// For sensor 3, g = 36 gives 100 / 10 = 10; for sensor 5, g = 30 gives 250 / 10 = 25.
int32_t plat_tsens_dyn_offset(uint32_t sensor, int32_t g)
{
    if (sensor == 3 || sensor == 4)
        return (g + 64) / 10;
    if (sensor == 5 || sensor == 6)
        return (130 + 4 * g) / 10;
    return 0;
}

// Reads the usable sensors, stores their offsets and keeps the highest corrected temperature and
// its sensor. On a tie the lower sensor number wins. If no sensor could be read, cur_temp and
// hot_sensor keep their old values.
void plat_tsens_thermal_offset_calc(void)
{
    plat_tsens_ctx_t *c = plat_tsens_ctx;
    if (c == nullptr || c->dal == nullptr)
        return;
    bool any = false;
    int32_t hottest = 0, hot = 0;
    for (uint32_t s = 0; s < c->count; s++) {
        if (!usable(s))
            continue;
        DALResult r = DalTsens_GetTemp(c->dal, s, &c->temps[s]);
        if (r != TSENS_OK) {
            fail(PLAT_TSENS_E_READ, s, r);
            c->skip_mask |= 1u << s;
            continue;
        }
        int32_t t = c->temps[s].deci_c;
        int32_t off = 0;
        if ((c->dyn_mask & (1u << s)) != 0) {
            // Sensor 0 is read first in this loop, so the gradient uses its reading. With sensor 0
            // at 500 and sensor 3 at 536, g is 36, the offset 10 and the value compared 546.
            int32_t g = t - c->temps[0].deci_c;
            off = plat_tsens_dyn_offset(s, g);
            PCIE_LOG(0,
                     1,
                     "TSENS_THERMAL_OFFSET_CALC sensor_id = %d, thermal_gradient = %d,DeciDegC = %d deciC, offset = %d "
                     "dynamic_mask = 0x%x",
                     s,
                     g,
                     t,
                     off,
                     c->dyn_mask);
        }
        c->offset[s] = static_cast<int16_t>(off);
        // The any test lets the first reading win even below zero; against the initial 0 alone, a
        // reading of -50 would be lost.
        if (!any || t + off > hottest) {
            hottest = t + off;
            hot = static_cast<int32_t>(s);
        }
        any = true;
    }
    // While PUSHED is set, the measured result does not replace the temperature given by
    // plat_tsens_push_temp.
    if (any && (c->flags & PLAT_TSENS_F_PUSHED) == 0) {
        c->cur_temp = static_cast<int16_t>(hottest);
        c->hot_sensor = static_cast<int16_t>(hot);
    }
}

// Mode 0 reads one sensor directly, without its offset, and a failure there does not skip the
// sensor later. Other modes run a full measurement and return cur_temp. Without a context or
// driver, or for an unusable sensor, the result is 0, which looks the same as a reading of 0.
int32_t plat_tsens_get_temp(tsens_temp *out, uint32_t sensor, uint32_t mode)
{
    plat_tsens_ctx_t *c = plat_tsens_ctx;
    if (c == nullptr || c->dal == nullptr)
        return 0;
    if (mode == 0) {
        if (!usable(sensor) || sensor >= c->count)
            return 0;
        tsens_temp t{};
        DALResult r = DalTsens_GetTemp(c->dal, sensor, &t);
        if (r != TSENS_OK) {
            fail(PLAT_TSENS_E_READ, sensor, r);
            return 0;
        }
        return t.deci_c;
    }
    plat_tsens_thermal_offset_calc();
    // Copies the whole temps array, so out must have room for PLAT_TSENS_SENSORS entries, not just
    // one.
    if (mode == 2 && out != nullptr)
        memcpy(out, c->temps, sizeof(c->temps));
    return c->cur_temp;
}

// Relies on the temps and offset values left by the last plat_tsens_thermal_offset_calc. Returns
// -1 without a driver, otherwise the last error met while setting or enabling thresholds, or 0.
int32_t plat_tsens_reconfig_thresh(int32_t offset)
{
    plat_tsens_ctx_t *c = plat_tsens_ctx;
    if (c == nullptr || c->dal == nullptr)
        return -1;
    DALResult r = DalTsens_EnableThresholds(c->dal, 0);
    if (r != TSENS_OK)
        fail(PLAT_TSENS_E_DISABLE, 0, r);
    int32_t acc = offset, low = 0, high = 0;
    int32_t status = 0;
    for (uint32_t s = 1; s < c->count; s++) {
        if (!usable(s))
            continue;
        acc += c->offset[s];
        int32_t t = c->temps[s].deci_c + acc;
        // A sensor already at or above t1 or t2 gets no new thresholds in this pass.
        if (t >= c->t1 || t >= c->t2)
            continue;
        // The driver takes whole degrees, so tenths are divided by ten and truncated: with acc =
        // 0, t1 = 855 becomes 85.
        low = (c->t1 - acc) / 10;
        high = (c->t2 - acc) / 10;
        r = DalTsens_SetThreshold(c->dal, s, TSENS_TYPE_UPPER, low, plat_tsens_thresh_cb, nullptr);
        if (r != TSENS_OK) {
            fail(PLAT_TSENS_E_LOW, s, r);
            status = r;
            PCIE_LOG(
                0, 1, "TSENS_RECONFIG_TEMP_THRESH_FAILED err = %d, err_bit|sensor = 0x%x 0x%x", r, PLAT_TSENS_E_LOW, s);
        }
        r = DalTsens_SetThreshold(c->dal, s, TSENS_TYPE_CRITICAL, high, plat_tsens_thresh_cb, nullptr);
        if (r != TSENS_OK) {
            fail(PLAT_TSENS_E_HIGH, s, r);
            status = r;
            PCIE_LOG(0,
                     1,
                     "TSENS_RECONFIG_TEMP_THRESH_FAILED err = %d, err_bit|sensor = 0x%x 0x%x",
                     r,
                     PLAT_TSENS_E_HIGH,
                     s);
        }
    }
    // Runs even when a threshold could not be set, since the thresholds were switched off above
    // for the whole pass.
    r = DalTsens_EnableThresholds(c->dal, 1);
    if (r != TSENS_OK) {
        fail(PLAT_TSENS_E_DISABLE, 0, r);
        status = r;
    }
    PCIE_LOG(0, 1, "TSENS_RECONFIG_TEMP_THRESH status = %d, low|hi_thresh = %d, %d", status, low, high);
    if (status == 0)
        notify_clients(true);
    return status;
}

void plat_tsens_thresh_cb(void *, const tsens_notify *n)
{
    plat_tsens_ctx_t *c = plat_tsens_ctx;
    if (c == nullptr || n == nullptr)
        return;
    // Recorded before the type is checked, so events with an invalid type also appear in the
    // history.
    history_add(n->type);
    uint8_t zone = plat_tsens_zone(n->deci_c);
    if (n->type == TSENS_TYPE_UPPER) {
        if (n->deci_c >= c->t1 + k_band)
            c->flags |= PLAT_TSENS_F_ABOVE_T1;
        else
            c->flags &= static_cast<uint8_t>(~(PLAT_TSENS_F_ABOVE_T1 | PLAT_TSENS_F_REARM));
    } else if (n->type > TSENS_TYPE_CRITICAL) {
        PCIE_LOG(0, 1, "Invalid Threshold temp hits sensor_id = %d temp = %dDeciDegC", n->sensor, n->deci_c);
        c->err_bits |= 1u << PLAT_TSENS_E_TYPE;
        return;
    }
    // Clients hear from this callback only when the zone differs from that of the last accepted
    // event; moves within a zone are left to the timer round.
    if (zone != c->zone) {
        c->zone = zone;
        c->zone_sensor = static_cast<uint8_t>(n->sensor);
        c->cur_temp = static_cast<int16_t>(n->deci_c);
        notify_clients(true);
    }
}

// Bit 1 of the mask asks for t1 and bit 2 for t2; a request whose threshold has already been
// passed is dropped. With t1 = 800, t2 = 900 and mask 0x6, a temperature of 803 keeps both, 850
// keeps only 0x4, and 950 leaves nothing to do.
void plat_tsens_dyn_reconfig(uint32_t mask)
{
    plat_tsens_ctx_t *c = plat_tsens_ctx;
    if (c == nullptr)
        return;
    int32_t t = c->cur_temp, low_off = 0, high_off = 0;
    uint32_t left = mask & 0x6u;
    if ((left & 0x2u) != 0) {
        if (t >= c->t1 + k_band)
            left &= ~0x2u;
        else
            low_off = -k_band;
    }
    if ((left & 0x4u) != 0 && t >= c->t2)
        left &= ~0x4u;
    PCIE_LOG(0,
             1,
             "TSENS_DYN_RECONFIG_TEMP_THRESH req|new_bitmask = 0x%x, temp = %ddegC, low|hi_offset = %d, %d, "
             "low|hi_thresh = %d, %d flags = 0x%x",
             mask << 8 | left,
             t / 10,
             low_off,
             high_off,
             c->t1,
             c->t2,
             c->flags);
    if (left != 0) {
        // Makes the next timer round program the thresholds again with offset 0, unless an upper
        // event below t1 + k_band clears the flag first.
        c->flags |= PLAT_TSENS_F_REARM;
        plat_tsens_reconfig_thresh(low_off);
    }
}

// Returns 0 when the request is queued, 1 for a bad client or missing driver, and 2 when an
// earlier request is still waiting. The callback comes later, from the platform thread's round.
int32_t plat_tsens_instant_temp_notify(uint32_t client)
{
    plat_tsens_ctx_t *c = plat_tsens_ctx;
    if (c == nullptr || c->dal == nullptr || client >= PLAT_TSENS_CLIENTS)
        return 1;
    if (c->clients[client].pending)
        return 2;
    // Set before the signal is raised, because pending is what makes notify_clients call a client
    // whose values have not changed.
    c->clients[client].pending = 1;
    c->req_mask |= PLAT_TSENS_REQ_NOTIFY;
    raise_timer_signal();
    PCIE_LOG(0, 1, "TSENS_CLIENT_INSTANT_TEMP_NOTIFY client_id = %d, pdev_id = %d", client, 0);
    return 0;
}

// A null fn removes the client, and a call before plat_tsens_init is dropped. The last zone and
// temperature stay in the slot, so a new fn is first called when they change or when it asks.
void plat_tsens_client_register(uint32_t client, plat_tsens_notify_fn fn)
{
    if (plat_tsens_ctx != nullptr && client < PLAT_TSENS_CLIENTS)
        plat_tsens_ctx->clients[client].fn = fn;
}

// Takes t1 and t2 in tenths of a degree and leaves t3 alone. The thresholds are reprogrammed
// later, on the platform thread, through REQ_PARAM.
void plat_tsens_pid_update_param(int32_t t1, int32_t t2, uint8_t kp, uint8_t ki, uint8_t kd)
{
    plat_tsens_ctx_t *c = plat_tsens_ctx;
    if (c == nullptr)
        return;
    c->t1 = t1;
    c->t2 = t2;
    c->kp = kp;
    c->ki = ki;
    c->kd = kd;
    c->req_mask |= PLAT_TSENS_REQ_PARAM;
    raise_timer_signal();
}

void plat_tsens_set_param(uint32_t id, int32_t v1, int32_t v2)
{
    plat_tsens_ctx_t *c = plat_tsens_ctx;
    if (c == nullptr)
        return;
    switch (id) {
    case 1:
        c->t1 = v1;
        c->t2 = v2;
        break;
    case 2:
        // Values are cut to eight bits, so 300 would be stored as 44.
        c->kp = static_cast<uint8_t>(v1);
        c->ki = static_cast<uint8_t>(v2);
        break;
    case 3:
        c->hysteresis = static_cast<uint8_t>(v1);
        c->slope = static_cast<uint8_t>(v2);
        break;
    // An unknown id changes nothing and wakes no one.
    default: return;
    }
    c->req_mask |= PLAT_TSENS_REQ_PARAM;
    raise_timer_signal();
}

void plat_tsens_push_temp(int32_t deci_c)
{
    plat_tsens_ctx_t *c = plat_tsens_ctx;
    if (c == nullptr)
        return;
    c->flags |= PLAT_TSENS_F_PUSHED;
    c->cur_temp = static_cast<int16_t>(deci_c);
    // With the timer running, clients learn of the pushed value in the next round; otherwise they
    // are called here, on the caller's thread.
    if ((c->flags & PLAT_TSENS_F_TIMER) == 0)
        notify_clients(true);
}

void plat_tsens_timer_cfg(void)
{
    plat_tsens_ctx_t *c = plat_tsens_ctx;
    pcie_osal_timer_init(&c->timer);
    // Set before the start, since an early expiry clears it and a later set would mark a finished
    // timer as running.
    c->flags |= PLAT_TSENS_F_TIMER;
    pcie_osal_timer_start(&c->timer, plat_tsens_timer_expiry, nullptr, PLAT_TSENS_PERIOD_MS, 0);
}

void plat_tsens_timer_expiry(void *)
{
    plat_tsens_ctx_t *c = plat_tsens_ctx;
    if (c == nullptr)
        return;
    history_add(0xFF);
    __atomic_and_fetch(&c->flags, static_cast<uint8_t>(~PLAT_TSENS_F_TIMER), __ATOMIC_ACQ_REL);
    // The request bit goes in before the signal is raised, so the handler it wakes finds it.
    __atomic_or_fetch(&c->req_mask, PLAT_TSENS_REQ_TIMER, __ATOMIC_ACQ_REL);
    raise_timer_signal();
}

void plat_tsens_timer_handler(void)
{
    plat_tsens_ctx_t *c = plat_tsens_ctx;
    if (c == nullptr || c->dal == nullptr)
        return;
    // Takes the pending requests and clears them in one step; a bit set after this stays for the
    // next round.
    uint32_t req = __atomic_exchange_n(&c->req_mask, 0, __ATOMIC_ACQ_REL);
    // Must come before the reprogramming, which uses the temperatures and offsets stored here.
    plat_tsens_thermal_offset_calc();
    if ((c->flags & PLAT_TSENS_F_REARM) != 0 || (req & PLAT_TSENS_REQ_PARAM) != 0) {
        c->flags &= static_cast<uint8_t>(~PLAT_TSENS_F_REARM);
        plat_tsens_reconfig_thresh(0);
    }
    notify_clients(true);
    // A round started by a client or a parameter change leaves a running timer alone and does not
    // stretch its period.
    if ((req & PLAT_TSENS_REQ_TIMER) != 0 || (c->flags & PLAT_TSENS_F_TIMER) == 0) {
        c->flags |= PLAT_TSENS_F_TIMER;
        pcie_osal_timer_start(&c->timer, plat_tsens_timer_expiry, nullptr, PLAT_TSENS_PERIOD_MS, 0);
    }
}

uint32_t plat_tsens_timer_sig(void *arg)
{
    (void)arg;
    // A value left at 31 shows that the handler was entered and did not return.
    plat_progress_set(&plat_ctx.progress, 31);
    plat_tsens_timer_handler();
    plat_progress_set(&plat_ctx.progress, 32);
    return 0;
}

// Polls about once a microsecond for at most k_wait_polls tries, so it holds the calling thread
// for roughly 500 us before returning -1. A bit that is already set returns 0 without waiting.
int32_t plat_tsens_wait_ready(volatile uint32_t *status)
{
    for (uint32_t i = 0; i < k_wait_polls; i++) {
        if ((*status & k_ready_bit) != 0)
            return 0;
        kora_busywait_us(1);
    }
    return -1;
}

void plat_tsens_reset(void)
{
    if (plat_tsens_ctx != nullptr) {
        // The timer lives inside the context, so it is stopped before the memory is freed.
        pcie_osal_timer_stop(&plat_tsens_ctx->timer);
        if (plat_tsens_ctx->dal != nullptr)
            DAL_DeviceDetach(plat_tsens_ctx->dal);
        pcie_osal_free(plat_tsens_ctx);
    }
    plat_tsens_ctx = nullptr;
    // The limits go back to zero, not to the defaults; plat_tsens_set_default_thresholds has to
    // run again to load those.
    plat_tsens_limits = {};
    plat_tsens_limits_mode = 0;
}
