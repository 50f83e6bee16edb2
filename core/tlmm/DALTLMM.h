/*
 * TLMM: the pin-multiplexer driver of the device framework (device
 * 0x02000020, version 0x00010001).  It keeps the TLMM configuration-word
 * interface and carries every pin operation to the root domain's GPIO
 * driver (gpio_kvi_client.h).  Callers of other domains reach it with a
 * caller-domain word other than 3; their buffers are copied in and out
 * through the kernel's copy methods.
 *
 * TLMM configuration word: bits 0-3 function, 4-13 GPIO number, 14
 * direction (1 output), 15-16 pull, 17-20 drive code 0-7, 21 output level
 * of an inactive configuration, 22 set in words the inactive query returns.
 */
#pragma once

#include <cstdint>

#include "core/dal/dal_device.h"

#define TLMM_DEVICE_ID 0x02000020u
#define TLMM_VERSION 0x00010001u
#define TLMM_MAX_GROUP 200u      /* words of a group call */
#define TLMM_MAX_NAME 50u        /* bytes of a GPIO name */
#define TLMM_GPIO_IDS 64u
#define TLMM_CONTEXTS 3u
#define TLMM_PORTS 8u

/* Results besides 0 and -1 for callers of other domains. */
#define TLMM_ERR_COPY (-22)
#define TLMM_ERR_NO_MEM (-60)

/* Settings of a GPIO id (slot 22, 27). */
struct TLMMGpioIdSettings {
    uint32_t direction;
    uint32_t pull;
    uint32_t drive;
};
static_assert(sizeof(TLMMGpioIdSettings) == 12, "GPIO id settings");
/* What slot 28 reports. */
struct TLMMGpioIdInfo {
    uint32_t id, function, direction, pull, drive;
};
static_assert(sizeof(TLMMGpioIdInfo) == 20, "GPIO id record");

/* Mask bits of slot 27: which settings change. */
#define TLMM_RECONFIG_DIRECTION 0x1u
#define TLMM_RECONFIG_PULL 0x2u
#define TLMM_RECONFIG_DRIVE 0x4u

/* Interface slots beyond the standard nine. */
enum {
    TLMM_SLOT_CONFIG_PIN = 9,
    TLMM_SLOT_CONFIG_PINS = 10,
    TLMM_SLOT_GPIO_NUMBER = 11,
    TLMM_SLOT_GPIO_IN = 12,
    TLMM_SLOT_GPIO_OUT = 13,
    TLMM_SLOT_GPIO_OUT_GROUP = 14,
    TLMM_SLOT_PORT = 15,
    TLMM_SLOT_CURRENT_CONFIG = 16,
    TLMM_SLOT_PIN_STATUS = 17,
    TLMM_SLOT_SET_INACTIVE = 18,
    TLMM_SLOT_INACTIVE = 19,
    TLMM_SLOT_PIN_STATUS2 = 20,
    TLMM_SLOT_GPIO_ID = 21,
    TLMM_SLOT_CONFIG_ID = 22,
    TLMM_SLOT_RELEASE_ID = 23,
    TLMM_SLOT_ID_OUT = 24,
    TLMM_SLOT_ID_IN = 25,
    TLMM_SLOT_NOP26 = 26,
    TLMM_SLOT_RECONFIG_ID = 27,
    TLMM_SLOT_ID_SETTINGS = 28,
    TLMM_SLOT_NOP29 = 29,
};

typedef uint32_t u32;
struct TLMMVtbl {
    DalDevice std; /* 0-8 */
    DALResult (*ConfigPin)(u32 dom, DalDeviceHandle *h, u32 word, u32 enable);
    DALResult (*ConfigPins)(u32 dom, DalDeviceHandle *h, u32 enable, const u32 *words, u32 count);
    DALResult (*GpioNumber)(u32 dom, DalDeviceHandle *h, u32 word, u32 *number);
    DALResult (*GpioIn)(u32 dom, DalDeviceHandle *h, u32 word, u32 *level);
    DALResult (*GpioOut)(u32 dom, DalDeviceHandle *h, u32 word, u32 level);
    DALResult (*GpioOutGroup)(u32 dom, DalDeviceHandle *h, const u32 *words, u32 count, u32 level);
    DALResult (*Port)(u32 dom, DalDeviceHandle *h, u32 port, u32 enable);
    DALResult (*CurrentConfig)(u32 dom, DalDeviceHandle *h, u32 gpio, u32 *word);
    DALResult (*PinStatus)(u32 dom, DalDeviceHandle *h, u32 gpio, u32 *on);
    DALResult (*SetInactive)(u32 dom, DalDeviceHandle *h, u32 gpio, u32 word);
    DALResult (*Inactive)(u32 dom, DalDeviceHandle *h, u32 gpio, u32 *word);
    DALResult (*PinStatus2)(u32 dom, DalDeviceHandle *h, u32 gpio, u32 *on);
    DALResult (*GpioId)(u32 dom, DalDeviceHandle *h, const char *name, u32 len, u32 *id);
    DALResult (*ConfigId)(u32 dom, DalDeviceHandle *h, u32 id, const TLMMGpioIdSettings *s);
    DALResult (*ReleaseId)(u32 dom, DalDeviceHandle *h, u32 id);
    DALResult (*IdOut)(u32 dom, DalDeviceHandle *h, u32 id, u32 level);
    DALResult (*IdIn)(u32 dom, DalDeviceHandle *h, u32 id, u32 *level);
    DALResult (*Nop26)(u32 dom, DalDeviceHandle *h);
    DALResult (*ReconfigId)(u32 dom, DalDeviceHandle *h, u32 id, u32 mask,
                            const TLMMGpioIdSettings *s);
    DALResult (*IdSettings)(u32 dom, DalDeviceHandle *h, u32 id, TLMMGpioIdInfo *info);
    DALResult (*Nop29)(u32 dom, DalDeviceHandle *h);
};
static_assert(sizeof(TLMMVtbl) == DAL_LOCAL_VTBL_LEN * sizeof(void *), "TLMM table");

extern const TLMMVtbl TLMM_Vtbl;
extern const DALREG_DriverInfo TLMM_DriverInfo;

DALResult TLMM_DalTlmm_Attach(const char *arg, DALDEVICEID dev_id, DalDeviceHandle **handle,
                              uint32_t client_version);
/* Opens the GPIO client, creates the sync object, reads the ports; once. */
DALResult TLMM_DeviceInit(void);

/* Word conversions between the TLMM word and the GPIO driver's word. */
uint32_t TLMM_DriveValue(uint32_t code);
uint32_t TLMM_DriveCode(uint32_t value);
uint32_t TLMM_ToDriverWord(uint32_t tlmm_word);
uint32_t TLMM_FromDriverWord(uint32_t gpio, uint32_t driver_word);
