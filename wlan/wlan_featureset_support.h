/*
 * The supported feature set the host asks for with device command 0x404d,
 * and the record writers the answer (event 0x27007) is built from.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;

/* The words of the capability bit array the records read (bits 0-105). */
#define WLAN_FEATURESET_BITMAP_WORDS 4u
/* Event 0x27007 of the feature set: its whole length. */
#define WLAN_FEATURESET_EVT_LEN 100u

/* Builds and sends event 0x27007 from the host's feature bitmap (words
 * 32-bit words at bitmap; null: the host sent no bitmap, nothing is sent). */
void wlan_send_supported_feature_set_event(const uint32_t *bitmap, uint32_t words);

/* The record writers: each appends one record built from the bit array
 * bits (WLAN_FEATURESET_BITMAP_WORDS words) at pos and returns the position
 * after it; a null bit array or position returns pos unchanged. */
uint8_t *wlan_feature_set_tlv_fill(const uint32_t *bits, uint8_t *pos, uint32_t selector);
uint8_t *wlan_feature_set_fill_type2(const uint32_t *bits, uint8_t *pos);
uint8_t *wlan_feature_set_fill_streams(const uint32_t *bits, uint8_t *pos, uint16_t dflt, uint32_t max_streams);
uint8_t *wlan_feature_set_fill_type5(const uint32_t *bits, uint8_t *pos);
uint8_t *wlan_feature_set_fill_type7(const uint32_t *bits, uint8_t *pos);
uint8_t *wlan_feature_set_fill_type8(const uint32_t *bits, uint8_t *pos);
uint8_t *wlan_feature_set_fill_type9(const uint32_t *bits, uint8_t *pos);
uint8_t *wlan_feature_set_fill_type11(const uint32_t *bits, uint8_t *pos);
uint8_t *wlan_feature_set_fill_type13(const uint32_t *bits, uint8_t *pos);

/* The device's default streams value of the feature set (low byte first
 * on the wire) and the larger of its two per-band stream counts. */
uint16_t wlan_dev_feature_set_streams_default(const wlan_ctx *dev);
uint32_t wlan_dev_feature_set_max_streams(const wlan_ctx *dev);
