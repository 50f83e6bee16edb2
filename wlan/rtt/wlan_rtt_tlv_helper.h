/*
 * Ranging messages: the TLV attribute table of every message the host
 * sends, its two lookups, and the check that walks a received message
 * against it.
 *
 * A ranging message is a sequence of TLVs, each a 32-bit little-endian
 * header (bits 0-15 the length with the header, bits 16-31 the tag) and
 * its payload.  Per sub-type the table fixes their order and lengths and
 * the repeated groups (loops, opened by tag 16 and closed by tag 17).
 * The check pads a TLV shorter than its table length with zeros (the rest
 * of the message moves up), keeps a longer one as it is, and lists each
 * ordinary TLV at a fixed list position, so that the handlers read the
 * list without walking the message again.
 *
 * The table is constant; the check runs on the thread that serves the
 * ranging commands and writes only the buffer and the list it is given.
 * The message comes from the host: nothing in it is trusted, and the
 * padding never writes past the buffer's capacity.
 */
#pragma once

#include <cstdint>

/* Tags of the ranging messages. */
#define RTT_TLV_TAG_LOOP_START 16u
#define RTT_TLV_TAG_LOOP_END 17u
#define RTT_TLV_TAG_REQ_HEAD 32u
#define RTT_TLV_TAG_RSP_HEAD 33u
#define RTT_TLV_TAG_CAP_REQ 34u
#define RTT_TLV_TAG_CAP_VER 35u
#define RTT_TLV_TAG_CAP_INFO 36u
#define RTT_TLV_TAG_CHAN_CNT 37u
#define RTT_TLV_TAG_CHAN 38u
#define RTT_TLV_TAG_STA_CNT 39u
#define RTT_TLV_TAG_PEER_REQ 40u
#define RTT_TLV_TAG_PEER_RSP 41u
#define RTT_TLV_TAG_CIVIC 46u
#define RTT_TLV_TAG_LCI 47u
#define RTT_TLV_TAG_RESP_QUERY 48u
#define RTT_TLV_TAG_RESP_CHAN 49u
#define RTT_TLV_TAG_STA_RESP 50u
#define RTT_TLV_TAG_STA_RESP_RSP 51u
#define RTT_TLV_TAG_CANCEL 52u
#define RTT_TLV_TAG_CANCEL_RSP 53u
#define RTT_TLV_TAG_DDMA_CFG 54u
#define RTT_TLV_TAG_CFG_PARAM 57u

/* Sub-types of the host's messages. */
#define RTT_SUB_CAP_REQ 1u
#define RTT_SUB_MEAS_REQ 3u
#define RTT_SUB_CIVIC_CFG 6u
#define RTT_SUB_LCI_CFG 7u
#define RTT_SUB_RESP_QUERY 16u
#define RTT_SUB_STA_RESP 18u
#define RTT_SUB_CANCEL 20u
#define RTT_SUB_DDMA_CFG 22u
#define RTT_SUB_CFG_PARAM 25u

#define RTT_TLV_HDR_BYTES 4u
#define RTT_TLV_HDR(tag, len) (((uint32_t)(tag) << 16) | ((uint32_t)(len)&0xFFFFu))
#define RTT_TLV_LEN(hdr) ((hdr)&0xFFFFu)
#define RTT_TLV_TAG(hdr) ((hdr) >> 16)

/* An ordinary position's count; one element. */
#define RTT_TLV_COUNT_ONE 510u
/* Loops nested at most this deep. */
#define RTT_TLV_MAX_LOOPS 10u
/* Entries of the check's TLV list. */
#define RTT_TLV_LIST_ENTRIES 14u
/* The list positions of a measurement request. */
#define RTT_MEASREQ_HEAD 0u
#define RTT_MEASREQ_CHAN_CNT 1u
#define RTT_MEASREQ_CHAN 2u
#define RTT_MEASREQ_STA_CNT 3u
#define RTT_MEASREQ_PEER0 4u
#define RTT_MEASREQ_MAX_PEERS 10u
/* The command buffer a message is checked in: room for the largest
 * message of the table after its padding. */
#define RTT_MSG_BUF_BYTES 1024u

struct rtt_tlv_attr {
    uint32_t pos;
    uint32_t tag;
    uint32_t len;
    uint32_t loop;
    uint32_t count;
    uint32_t num_tlvs; /* positions of the sub-type */
};

/* Attributes of position pos of sub_type (pos -1: only num_tlvs): 0
 * found, 1 not found (no such sub-type, or pos at or past its end). */
uint32_t rtt_wmi_tlv_attr_get(uint32_t sub_type, int32_t pos, rtt_tlv_attr *out);
/* TLVs of one repetition of the loop that starts at pos, nested loops
 * expanded; 0 when pos is not a loop start of sub_type. */
uint32_t rtt_wmi_loop_tlv_count(uint32_t sub_type, uint32_t pos);
/* The table's words (read-only), for the table's own checks. */
const uint32_t *rtt_wmi_tlv_table(uint32_t *words);

struct rtt_tlv_ent {
    uint8_t *tlv; /* at the TLV's header; null: not present */
    uint32_t count;
};
struct rtt_tlv_list {
    rtt_tlv_ent ent[RTT_TLV_LIST_ENTRIES];
};

/* Checks and pads the message of *len bytes in buf (room for cap bytes)
 * against sub_type's attributes; *len grows by the padding.  0 and the
 * list filled, or 1: the message is malformed (the list is then not to
 * be read).  pdev_id is the serving radio's. */
uint32_t RTTTLV_CHECK_AND_PAD_TLVS(uint8_t *buf, uint32_t *len, uint32_t cap, uint32_t sub_type, uint32_t pdev_id,
                                   rtt_tlv_list *list);
