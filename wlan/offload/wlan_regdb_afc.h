/*
 * The AFC side of the regulatory offload: the host's AFC command 0x3A005
 * (server response ready, reset, clear payload), the AFC response the host
 * places in the shared AFC memory, and the AFC event 0x3A004 (power rules
 * or expiry).
 *
 * Command 0x3A005: TLV 0x3DE {pdev id, command type}; type 1 server
 * response ready, 2 reset, 3 clear payload.
 *
 * The AFC response (little-endian words at byte offsets): 4 read status,
 * 8 time to live (s), 12 payload length (bytes from offset 128), 16 payload
 * format, 20 local error code, 24 version, 28 AFC WFA version, 32 response
 * id, 36 availability expiry date, 40 availability expiry time, 44 server
 * response code, 48 frequency ranges, 52 channel groups.  From byte 128:
 * the ranges, 8 bytes each {start | end << 16 (MHz), maximum PSD
 * (hundredths of dBm/MHz)}; then the channel groups, each {operating
 * class, channel count} (two words) followed by 8 bytes per channel
 * {centre-frequency index, maximum EIRP (hundredths of dBm)}.  Nothing is
 * read past the payload length, the region or the work buffer.
 *
 * Event 0x3A004: TLV 0x3DF {pdev/MAC id, event type (1 power, 2 expiry)};
 * TLV 0x3E0 {request id, subtype, 1}; TLV 0x3E1 (24 bytes) {response id,
 * firmware status, server response code, availability expiry date and
 * time, time to live}, zero for expiry; then three arrays: frequency rules
 * (TLV 0x3E2 {start, end, PSD}), channel classes (TLV 0x3E3 {operating
 * class, channels}) and channels (TLV 0x3E4 {centre-frequency index,
 * EIRP}).
 */
#pragma once

#include <cstdint>

struct wmi_parsed_ent;

#define WLAN_AFC_CMD_SERV_RESP_READY 1u
#define WLAN_AFC_CMD_RESET 2u
#define WLAN_AFC_CMD_CLEAR_PAYLOAD 3u

#define WLAN_AFC_EVT_POWER 1u
#define WLAN_AFC_EVT_EXPIRY 2u
#define WLAN_AFC_EXPIRY_LOW_POWER 3u
#define WLAN_AFC_EXPIRY_STOP_TX 4u

/* The AFC memory and the work buffer the response is copied into. */
#define WLAN_AFC_REGION_BYTES 8192u
#define WLAN_AFC_HDR_BYTES 128u

/* The source of the AFC memory: a readable address and its size, or null.
 * The default maps the host's AFC memory segment. */
typedef const uint8_t *(*wlan_afc_region_fn)(uint32_t *size);
void wlan_regdb_afc_set_region_source(wlan_afc_region_fn fn);

/* Proxy mode (the host relays the AFC server; on by default). */
extern uint8_t g_wlan_afc_proxy_mode;

/* The host's 0x3A005. */
void wlan_regdb_afc_cmd(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
/* Parses and applies the AFC response of the region (server response
 * ready): 0 applied, -1 discarded or refused. */
int32_t wlan_regdb_afc_response(uint32_t mac_id);
/* The host's AFC reset: 1 when the request went to the host, 0 when only
 * the reset flag is kept. */
uint32_t wlan_regdb_afc_reset_trigger(uint32_t mac_id);
/* The AFC response expired: clears the payload and sends the expiry. */
void wlan_regdb_afc_expiry(uint32_t mac_id);
/* Event 0x3A004 of type 2: 0, or 2 without a buffer. */
int32_t wlan_regdb_send_afc_expiry(uint32_t mac_id, uint32_t request_id, uint32_t event_type, uint32_t subtype);
/* The AFC event sender the PHY's timers call. */
void wlan_regdb_afc_event_hook(uint32_t mac_id, uint32_t request_id, uint32_t type, uint32_t subtype);
/* Registers the PHY's AFC hooks. */
void wlan_regdb_afc_attach(void);
/* Stops the TTL timer (on the thread that armed it) and forgets the
 * counters. */
void wlan_regdb_afc_reset(void);
