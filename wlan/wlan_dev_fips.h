/*
 * The host's FIPS known-answer test of the MAC's AES engine (0x4017): the
 * host names an engine and a key and hands blocks of data; the engine
 * enciphers them and the result goes back in event 0x400a.
 *
 * The command's fixed part {pdev id, operation, engine, key length, key
 * (32 bytes), data length}, then the data as a byte array.  Everything in
 * it is the host's: wlan_fips_cmd_parse checks it against the bytes that
 * came.  A command of another pdev or operation, or whose data length is
 * not a multiple of 16, above WLAN_FIPS_DATA_MAX, longer than its array or
 * too long for the answer, is logged and not answered; an engine other
 * than 0 or 1 or a key of other than 16 or 32 bytes is answered with its
 * status and no data.  Handled on "WLAN RT0", which owns the engine.
 */
#pragma once

#include <cstdint>

#include "hostif/wmi/wmi_dispatch.h"
#include "whal/whal_fips.h"

struct wlan_ctx;

/* The answer's fixed part {pdev id, status, data length}. */
#define WMI_PDEV_FIPS_EVT_TAG 0x1E0u
#define WMI_PDEV_FIPS_EVT_FIXED_BYTES 16u
/* The answer's bytes besides its data: the fixed part and the array's
 * header. */
#define WMI_PDEV_FIPS_EVT_HEAD_BYTES 20u
/* The longest data the host may name. */
#define WLAN_FIPS_DATA_MAX 4083u
/* The command's key field. */
#define WLAN_FIPS_KEY_FIELD_BYTES 32u

/* A FIPS request as the command carries it; data points into the command
 * and holds data_len bytes. */
struct wlan_fips_req {
    uint32_t pdev_id;
    uint32_t op;
    uint32_t engine;
    uint32_t key_len;
    uint8_t key[WLAN_FIPS_KEY_FIELD_BYTES];
    uint32_t data_len;
    const uint8_t *data;
};

enum wlan_fips_verdict : int32_t {
    WLAN_FIPS_RUN = 0,    /* run it */
    WLAN_FIPS_ANSWER = 1, /* answer with the status alone */
    WLAN_FIPS_DROP = 2,   /* no answer */
};

/* Reads and checks the command; *status gets the answer's status (0 for a
 * request to run). */
wlan_fips_verdict wlan_fips_cmd_parse(const wmi_parsed_ent *tlvs, wlan_fips_req *req, whal_fips_status *status);

/* 0x4017's handler. */
void wlan_pdev_fips_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs);
