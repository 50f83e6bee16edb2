/*
 * WMI TLV validation: definition lookup, the outgoing-event check and the
 * incoming-command parser.  See wmi_tlv.cpp for the contract.
 */
#pragma once

#include <cstdint>

#include "hostif/wmi/wmi_tlv_defs.h"

/* Field description, the result of a lookup. */
struct wmi_tlv_field_desc {
    int32_t field_index;
    uint32_t tag;
    uint32_t elem_size;
    uint32_t variable;
    uint32_t count;
    uint32_t field_count;
};

/* 1 when the id has no record in the table (0 events, 1 commands) or the
 * index is not below its field count; else 0 with *out filled.  Index -1
 * only finds the record (field count filled). */
int wmi_tlv_def_lookup(uint32_t table, uint32_t id, int32_t field_index, wmi_tlv_field_desc *out);
int wmi_tlv_def_find(uint32_t table, uint32_t id, wmi_tlv_field_desc *out);

/* 0 when the event's TLVs follow its definition, 1 otherwise (logged).
 * Never changes the event. */
int wmi_tlv_check_event(const uint8_t *stream, uint32_t len, uint32_t event_id);
/* Address of the field description of the last check (the checking
 * thread's own), for crash analysis. */
extern const wmi_tlv_field_desc *wmi_tlv_check_evt_desc;

/*
 * Parses the command's TLVs (stream of len bytes in a buffer of capacity
 * bytes) into the shared parsed-command table, padding or compacting in
 * place; only on "WLAN RT0".  0 with *out = the table; -1 on failure:
 * unknown command or another thread leave *out alone, a missing table or
 * too many fields set it to the table (null when missing), a bad stream
 * sets it to null.  Growth past capacity is a bad stream.
 */
int wmi_tlv_parse_cmd(uint8_t *stream, uint32_t len, uint32_t capacity, uint32_t cmd_id,
                      wmi_parsed_ent **out);
