/*
 * The platform's thermal client of the PCIe-radio image (source
 * platform_tsens): it reads the radio chip's temperature sensors through
 * the driver "DALTsens", keeps the hottest reading with per-sensor dynamic
 * offsets, arms the driver's low and high thresholds around it, classifies
 * the temperature into zones and notifies the WLAN thermal manager's
 * clients.  Its periodic work runs on the platform thread (signal bit 17);
 * other threads only set request bits and raise that signal.
 * Temperatures are deci-degrees Celsius unless said otherwise.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/platform/tsens/DALTsens.h"
#include "platform/pcie/pcie_osal.h"

#define PLAT_TSENS_SENSORS 8u
#define PLAT_TSENS_CLIENTS 4u
#define PLAT_TSENS_HISTORY 10u
#define PLAT_TSENS_PERIOD_MS 1000u

/* Flags. */
#define PLAT_TSENS_F_TIMER 0x01u
#define PLAT_TSENS_F_ABOVE_T1 0x02u
#define PLAT_TSENS_F_REARM 0x04u
#define PLAT_TSENS_F_PUSHED 0x10u
#define PLAT_TSENS_F_INSTANT 0x20u
/* Error bits. */
#define PLAT_TSENS_E_REINIT 1u
#define PLAT_TSENS_E_ATTACH 3u
#define PLAT_TSENS_E_COUNT 4u
#define PLAT_TSENS_E_ENABLE 5u
#define PLAT_TSENS_E_DISABLE 6u
#define PLAT_TSENS_E_LOW 9u
#define PLAT_TSENS_E_HIGH 10u
#define PLAT_TSENS_E_READ 11u
#define PLAT_TSENS_E_TIMER 12u
#define PLAT_TSENS_E_TYPE 18u
/* Thermal request mask bits. */
#define PLAT_TSENS_REQ_TIMER 0x2u
#define PLAT_TSENS_REQ_NOTIFY 0x4u
#define PLAT_TSENS_REQ_PARAM 0x8u

/* A client's notification: (client, zone, temperature). */
typedef void (*plat_tsens_notify_fn)(uint32_t client, uint8_t zone, int32_t deci_c);

struct plat_tsens_client {
    plat_tsens_notify_fn fn;
    int32_t temp;
    uint8_t zone;
    uint8_t pending;
};

struct plat_tsens_event {
    uint64_t time;
    uint8_t type;
};

struct plat_tsens_ctx_t {
    uint8_t algorithm;
    DalDeviceHandle *dal;
    int32_t t1, t2, t3;
    uint8_t kp, ki, kd, hysteresis, slope;
    int16_t cur_temp;
    int16_t hot_sensor;
    uint8_t zone;
    uint8_t zone_sensor;
    tsens_temp temps[PLAT_TSENS_SENSORS];
    int16_t offset[PLAT_TSENS_SENSORS];
    uint32_t count;
    uint32_t skip_mask;
    uint32_t err_bits;
    uint32_t failed_bits;
    uint32_t last_err;
    uint32_t dyn_mask;
    pcie_osal_timer timer;
    uint32_t req_mask;
    plat_tsens_event history[PLAT_TSENS_HISTORY];
    uint32_t history_idx;
    uint8_t flags;
    plat_tsens_client clients[PLAT_TSENS_CLIENTS];
};
/* Null until the first plat_tsens_init. */
extern plat_tsens_ctx_t *plat_tsens_ctx;

/* The thermal-limits record the defaults set. */
struct plat_tsens_limits_t {
    uint16_t limit[4];
};
extern plat_tsens_limits_t plat_tsens_limits;
extern uint8_t plat_tsens_limits_mode;

void plat_tsens_set_default_thresholds(void);
void plat_tsens_init(void);
uint8_t plat_tsens_zone(int32_t deci_c);
/* Mode 2: fills out (8 entries), returns the hottest; 1: the hottest; 0:
 * sensor's reading (0 for a skipped sensor or one above 7). */
int32_t plat_tsens_get_temp(tsens_temp *out, uint32_t sensor, uint32_t mode);
void plat_tsens_thermal_offset_calc(void);
/* The dynamic offset of sensor for gradient g (its reading - sensor 0's). */
int32_t plat_tsens_dyn_offset(uint32_t sensor, int32_t g);
int32_t plat_tsens_reconfig_thresh(int32_t offset);
void plat_tsens_thresh_cb(void *arg, const tsens_notify *n);
void plat_tsens_dyn_reconfig(uint32_t mask);
int32_t plat_tsens_instant_temp_notify(uint32_t client);
void plat_tsens_client_register(uint32_t client, plat_tsens_notify_fn fn);
void plat_tsens_pid_update_param(int32_t t1, int32_t t2, uint8_t kp, uint8_t ki, uint8_t kd);
void plat_tsens_set_param(uint32_t id, int32_t v1, int32_t v2);
void plat_tsens_push_temp(int32_t deci_c);
void plat_tsens_timer_cfg(void);
void plat_tsens_timer_expiry(void *arg);
void plat_tsens_timer_handler(void);
/* Signal bit 17: progress 31 and 32 around plat_tsens_timer_handler. */
uint32_t plat_tsens_timer_sig(void *arg);
/* 0 when bit 2 of status is set within 500 polls of 1 us, else -1. */
int32_t plat_tsens_wait_ready(volatile uint32_t *status);
/* Forgets the record (tests). */
void plat_tsens_reset(void);
