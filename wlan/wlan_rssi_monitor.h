/*
 * The RSSI monitor: per station vdev, the clients' low and high RSSI
 * thresholds, overall and per receive chain, combined for the MAC's
 * threshold block and delivered when one is crossed.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wlan_vdev;

/* Client enable bits. */
#define RSSI_MON_EN_LOW 0x1u
#define RSSI_MON_EN_HIGH 0x2u
#define RSSI_MON_EN_CHAIN_LOW 0x4u
#define RSSI_MON_EN_CHAIN_HIGH 0x8u
/* Client ids with a role of their own. */
#define RSSI_MON_CLIENT_WEIGHT 0u
#define RSSI_MON_CLIENT_HOST 1u
#define RSSI_MON_CLIENT_FIRST 10u
/* Callback types. */
#define RSSI_MON_LOW 1u
#define RSSI_MON_HIGH 2u
#define RSSI_MON_CHAIN_LOW 3u
#define RSSI_MON_CHAIN_HIGH 4u
/* The MAC's crossing events. */
#define RSSI_MON_HW_EVT_LOW 0x1000u
#define RSSI_MON_HW_EVT_HIGH 0x2000u

#define RSSI_MON_CLIENTS 16u
#define RSSI_MON_FIXED_WEIGHT 16u
#define RSSI_MON_DEFAULT_WEIGHT 16u
#define RSSI_MON_CHAIN_PERIOD_MS 1000u

typedef void (*rssi_monitor_cb_t)(void *arg, uint32_t type, int32_t rssi);

struct rssi_monitor_client {
    uint8_t client_id;
    uint8_t enable; /* RSSI_MON_EN_* */
    uint8_t chain;  /* per-chain thresholds' chain */
    uint8_t pad;
    uint32_t arg;     /* the request's argument word (client 0: the weight) */
    int8_t thresh[4]; /* dBm: low, high, per-chain low, per-chain high */
    rssi_monitor_cb_t cb;
    void *cb_arg;
    rssi_monitor_client *next;
};

/* What the monitor programs into the MAC's RSSI threshold block. */
struct rssi_monitor_hw {
    uint8_t weight;
    int8_t low;
    int8_t high;
    uint8_t low_en;
    uint8_t high_en;
    uint8_t pad[3];
};

struct rssi_monitor_ctx {
    wlan_vdev *vdev;
    rssi_monitor_ctx *next;
    int8_t last; /* last beacon RSSI */
    uint8_t low_active;
    int8_t low;
    uint8_t high_active;
    int8_t high;
    uint8_t weight;
    uint8_t enabled;
    uint8_t chain_flags; /* bit 0 per-chain low, bit 1 per-chain high in use */
    uint8_t low_client, high_client;
    uint8_t pad[2];
    cmnos_timer chain_timer;
    rssi_monitor_client *head;
    rssi_monitor_client *tail;
    rssi_monitor_hw hw;
};

/*
 * The MAC side the monitor drives, in one table: the defaults keep what
 * they program in the context's hw record and program the vdev's WAL vdev
 * (its BSS slot's thresholds and weight, the slot's crossing interrupts),
 * read the per-chain RSSI as unknown, and read the MAC's running average
 * of the vdev's BSS slot on a single-MAC system (0 on others); a test puts
 * its own.
 */
struct rssi_monitor_ops {
    void (*program)(rssi_monitor_ctx *ctx, uint32_t weight, int32_t low, int32_t high);
    void (*intr)(rssi_monitor_ctx *ctx, uint32_t low_en, uint32_t high_en);
    int32_t (*chain_rssi)(rssi_monitor_ctx *ctx, uint32_t chain);
    /* dBm; 0 or WLAN_RSSI_NONE when the MAC has no average. */
    int32_t (*mac_avg)(rssi_monitor_ctx *ctx);
};
void rssi_monitor_ops_set(const rssi_monitor_ops *ops);

/* The context of a station vdev (vdev create, "WLAN RT0"): null for other
 * vdevs, or when one exists.  Registers the vdev event handler and, on
 * the vdev's WAL vdev, the handler of the MAC's crossing events. */
rssi_monitor_ctx *rssi_monitor_attach(wlan_vdev *vdev);
/* Releases the client records, unlinks the context, deregisters both event
 * handlers, stops the per-chain timer and frees the context. */
void rssi_monitor_free(wlan_vdev *vdev);
rssi_monitor_ctx *rssi_monitor_get(const wlan_vdev *vdev);

/* req: byte 0 enable bits, byte 1 chain, byte 2 client id, bytes 4-7 the
 * argument word, bytes 8-11 the four thresholds.  0, or -1 (no context,
 * no client record). */
int rssi_monitor_enable_thresholds(wlan_vdev *vdev, const uint8_t req[12], rssi_monitor_cb_t cb, void *arg);
/* Clears bits of the client's enable bits; the arbiter runs again. */
void rssi_monitor_disable_thresholds(wlan_vdev *vdev, uint32_t client_id, uint32_t bits);
/* Clears bits of the enable bits of every client of the vdev's monitor;
 * the arbiter runs again. */
void rssi_monitor_disable_all(wlan_vdev *vdev, uint32_t bits);
/* The first context of the list of station vdevs' contexts (then ->next). */
rssi_monitor_ctx *rssi_monitor_first(void);
/* A threshold byte as stored: 1-126 are dB above the noise floor. */
int8_t rssi_monitor_thresh_of(uint8_t b);
/* The arbiter: combines the clients and programs the MAC. */
void rssi_monitor_arbiter_config_hw(rssi_monitor_ctx *ctx);
/* The MAC's crossing event (0x1000 low, 0x2000 high). */
void rssi_monitor_hw_event(rssi_monitor_ctx *ctx, uint32_t event);
/* The per-chain check (the per-chain timer's work). */
void rssi_monitor_check_per_chain(rssi_monitor_ctx *ctx);
/* The vdev event handler's work for one notification (7: the vdev's own
 * peer was deleted; the handler passes no other peer's). */
void rssi_monitor_vdev_notify(wlan_vdev *vdev, uint32_t notif);
/* Programs the MAC's weight: RSSI_MON_FIXED_WEIGHT, or the stored one. */
void rssi_monitor_set_weight(rssi_monitor_ctx *ctx, bool fixed);
