/*
 * The temperature sensors' board-support record of the PCIe-radio image
 * (device 0x020000AD's "TSENS_BSP"): the controller and sensor tables the
 * loader programs and the driver serves, and the loader's context.
 *
 * The record is constant data of the image; tsens_bsp_get hands it out.
 */
#pragma once

#include <cstdint>

#define TSENS_DEVICE_ID 0x020000ADu
#define TSENS_THRESH_UNSET 32767
#define TSENS_MAX_CHANNELS 16u

struct tsens_ctrl_cfg {
    uint32_t srot_offset;
    uint32_t tm_offset;
    const uint16_t *table;
    uint32_t table_len;
    uint32_t cfg_low;
    uint32_t cfg_high;
    uint32_t word_e0;
    uint32_t word_e4;
    uint32_t channel_mask_e8;
    uint32_t value_1d0;
    uint8_t flag24;
    uint8_t flag22;
    uint8_t flag2;
    uint8_t flag29;
    uint8_t enable_1d0;
    uint8_t flag_1d0;
    uint32_t threshold_line;
    uint32_t critical_line;
};

struct tsens_sensor_cfg {
    uint8_t cal_type; /* 0 fuses, 1 defaults */
    int16_t p1_default;
    int16_t p2_default;
    int16_t min_thresh;
    int16_t lower_thresh;
    int16_t upper_thresh;
    int16_t crit_thresh;
    int16_t max_thresh;
    uint8_t controller;
    uint8_t channel;
    uint8_t sensor_field;
    uint8_t fuse_index;
};

struct tsens_bsp {
    const tsens_ctrl_cfg *controllers;
    const tsens_sensor_cfg *sensors;
    uint32_t num_controllers;
    uint32_t num_sensors;
    uint32_t conversion_us;
    int32_t point1;
    int32_t point2;
    int32_t shift;
    uint32_t watchdog_limit;
    uint32_t thread_stack;
    uint16_t thread_priority;
};

/* The image's record, read as the property "TSENS_BSP" of device
 * 0x020000AD from the device configuration; 0 and the record, or non-zero
 * (the record cleared) when no registered set holds a record of its size. */
int32_t tsens_bsp_get(const tsens_bsp **bsp);

/* This image's property set of the sensors' device and the key it is
 * registered under; registering is idempotent. */
struct DALPROP_PropsInfo;
#define TSENS_DEVCFG_KEY TSENS_DEVICE_ID
extern const DALPROP_PropsInfo tsens_devcfg_props;
void tsens_devcfg_register(void);

/* The loader's state of one controller. */
struct tsens_loader_ctrl {
    struct {
        int32_t offset;
        int32_t slope;
    } ch[TSENS_MAX_CHANNELS];
    uint32_t srot;
    uint32_t tm;
    uint32_t hw_version;
    uint32_t num_sensors;
    uint32_t enabled_mask;
    uint32_t lower_mask;
    uint32_t upper_mask;
    uint32_t crit_mask;
    int32_t base1;
    int32_t base2;
    int32_t slope;
};

struct tsens_loader_ctx {
    const tsens_bsp *bsp;
    tsens_loader_ctrl *ctrls;
    int32_t max_code;
    int32_t min_code;
};

/* The calibration method the fused mode selects (0 defaults, 1 fused
 * offsets on the default codes, 2-4 fused bases with offsets scaled by 1,
 * 8, 2). */
uint32_t tsens_fuse_method(uint32_t mode);
/* Works out every sensor's offset and slope into ctx's controller states;
 * 0, or -1 for a sensor with an unknown calibration type. */
int32_t tsens_calibrate(tsens_loader_ctx *ctx);
