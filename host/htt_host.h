/*
 * The host peer's HTT: builders of the host-to-target messages the host
 * driver sends on HTC service 0x300 and the decoder that turns every
 * target-to-host message into one readable line.
 *
 * Every HTT message starts with a 32-bit little-endian word whose low byte
 * is its type.  The builders return the message bytes only (HTC adds its
 * own header); the decoder takes an HTC payload as it arrived.
 *
 * Callers: tests and wlanhost, on whatever thread holds the htc_host.  No
 * state, no locking.  Nothing here may fail on what the image sends: the
 * decoder reads only the bytes it is given, and a message shorter than its
 * layout prints its type, its length and "truncated".
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace host {

class host_mem_alloc;

constexpr uint16_t HTT_HOST_SVC = 0x300;

/* Host-to-target types built here. */
constexpr uint8_t HTT_HOST_H2T_VERSION_REQ = 0;
constexpr uint8_t HTT_HOST_H2T_SYNC = 4;
constexpr uint8_t HTT_HOST_H2T_SRING_SETUP = 11;
constexpr uint8_t HTT_HOST_H2T_RING_SELECTION = 12;
constexpr uint8_t HTT_HOST_H2T_EXT_STATS_REQ = 16;
constexpr uint8_t HTT_HOST_H2T_PPDU_STATS_CFG = 17;
constexpr uint8_t HTT_HOST_H2T_VDEV_STATS_CFG = 26;
constexpr uint8_t HTT_HOST_H2T_STRM_STATS_REQ = 32;
constexpr uint8_t HTT_HOST_H2T_UMAC_RECOVERY_SETUP = 33;
constexpr uint8_t HTT_HOST_H2T_UMAC_RECOVERY_START = 34;
constexpr uint8_t HTT_HOST_H2T_TX_MONITOR = 27;
constexpr uint8_t HTT_HOST_H2T_TX_LATENCY_CFG = 37;
constexpr uint8_t HTT_HOST_H2T_SAWF_APPLY = 0x2D;
constexpr uint8_t HTT_HOST_H2T_SAWF_REMOVE = 0x2E;
constexpr uint8_t HTT_HOST_H2T_SAWF_QUERY = 0x2F;
constexpr uint8_t HTT_HOST_H2T_SAWF_MSDUQ_RECFG = 0x38;
constexpr uint8_t HTT_HOST_H2T_PRI_PEER_MIGRATE_RESP = 36;
constexpr uint8_t HTT_HOST_H2T_FSE_SETUP = 18;
constexpr uint8_t HTT_HOST_H2T_FSE_OPERATION = 19;
constexpr uint8_t HTT_HOST_H2T_FISA_CFG = 21;
constexpr uint8_t HTT_HOST_H2T_3TUPLE_CFG = 22;

/* Message lengths: the image reads 51 and 88 bytes of the ring messages;
 * the set-up is padded to whole words. */
constexpr size_t HTT_HOST_VERSION_REQ_LEN = 8;
constexpr size_t HTT_HOST_SYNC_LEN = 4;
constexpr size_t HTT_HOST_SRING_SETUP_LEN = 52;
constexpr size_t HTT_HOST_RING_SELECTION_LEN = 88;
constexpr size_t HTT_HOST_EXT_STATS_REQ_LEN = 32;
constexpr size_t HTT_HOST_FSE_SETUP_LEN = 56;
/* The statistics type of a peer's statistics (and of its reset). */
constexpr uint8_t HTT_HOST_STATS_TYPE_PEER = 11;

/* Target-to-host types the image sends. */
constexpr uint8_t HTT_HOST_T2H_VERSION_CONF = 0;
constexpr uint8_t HTT_HOST_T2H_PEER_MAP = 3;
constexpr uint8_t HTT_HOST_T2H_PEER_UNMAP = 4;
constexpr uint8_t HTT_HOST_T2H_BA_ADD = 5;
constexpr uint8_t HTT_HOST_T2H_BA_DEL = 6;
constexpr uint8_t HTT_HOST_T2H_SRING_SETUP_DONE = 26;
constexpr uint8_t HTT_HOST_T2H_EXT_STATS_CONF = 28;
constexpr uint8_t HTT_HOST_T2H_PPDU_STATS = 29;
constexpr uint8_t HTT_HOST_T2H_VDEV_STATS = 44;
constexpr uint8_t HTT_HOST_T2H_STRM_STATS = 47;
constexpr uint8_t HTT_HOST_T2H_TX_LATENCY = 58;
constexpr uint8_t HTT_HOST_T2H_PEER_MAP_V2 = 30;
constexpr uint8_t HTT_HOST_T2H_PEER_UNMAP_V2 = 31;
constexpr uint8_t HTT_HOST_T2H_PREBUILT = 40;
constexpr uint8_t HTT_HOST_T2H_MLO_PEER_MAP = 41;
constexpr uint8_t HTT_HOST_T2H_MLO_PEER_UNMAP = 42;
constexpr uint8_t HTT_HOST_T2H_PEER_MAP_V3 = 43;
constexpr uint8_t HTT_HOST_T2H_MASK_COUNT = 48;
constexpr uint8_t HTT_HOST_T2H_FSE_TABLE = 39;
constexpr uint8_t HTT_HOST_T2H_BA_ADD_LARGE = 49;
constexpr uint8_t HTT_HOST_T2H_BA_DEL_LARGE = 50;
constexpr uint8_t HTT_HOST_T2H_SAWF_QUERY_ANSWER = 0x2D;
constexpr uint8_t HTT_HOST_T2H_SAWF_AST_IND = 0x38;
constexpr uint8_t HTT_HOST_T2H_PRI_PEER_MIGRATE_IND = 0x37;
constexpr uint8_t HTT_HOST_T2H_SAWF_RECFG_RSP = 0x3C;

/* ---- host to target ------------------------------------------------------------------------ */

/* Type 0: bytes 4-5 the tag 5 and its length 4, the value LE16 at 6. */
std::vector<uint8_t> htt_version_req_msg(uint16_t value);
/* Type 4 with the host's sync number in byte 1. */
std::vector<uint8_t> htt_sync_msg(uint8_t sync);

/* Type 11: one ring the host set up in its memory. */
struct htt_sring_setup_fields {
    uint8_t pdev_id = 0;         /* 0: every pdev */
    uint8_t ring_id = 0;
    uint8_t ring_type = 0;
    uint64_t base = 0;           /* ring memory */
    uint16_t ring_size = 0;      /* bytes; a whole number of entries */
    uint8_t entry_size = 0;      /* bytes */
    uint8_t misc = 0;            /* 6 bits (byte 15) */
    uint64_t hp_addr = 0;        /* head pointer */
    uint64_t tp_addr = 0;        /* tail pointer */
    uint64_t msi_addr = 0;
    uint32_t msi_data = 0;
    uint16_t intr_batch = 0;     /* interrupt after this many entries (15 bits) */
    uint16_t intr_timer = 0;     /* or after this long (15 bits) */
    uint16_t low_thresh = 0;
    uint8_t flags = 0;           /* byte 50: bits 0-1 and bit 3 */
};
std::vector<uint8_t> htt_sring_setup_msg(const htt_sring_setup_fields &f);

/* The receive rings a host driver sets up after the version exchange, each
 * in host memory it owns: its ring 0, the buffer ring the image keeps as
 * the pdev's receive source ring 2 and waits for before receive runs.
 * Each ring gets HTT_HOST_RX_RING_ENTRIES entries of 8 bytes and a head
 * and a tail pointer word (zeroed).  Empty when host memory cannot hold
 * them. */
constexpr uint32_t HTT_HOST_RX_RING_ENTRIES = 64;
constexpr uint32_t HTT_HOST_RX_ENTRY_BYTES = 8;
/* Where a ring the host announced lies (bus addresses). */
struct htt_host_ring {
    uint32_t base = 0, entries = 0, hp_addr = 0, tp_addr = 0;
};
/* ring 0, when given, gets the buffer ring's place: the host's receive
 * refill ring. */
std::vector<std::vector<uint8_t>> htt_rx_ring_setup_msgs(host_mem_alloc &mem, htt_host_ring *ring0 = nullptr);

/* The transmit monitor: its source ring of empty buffers (ring id 9,
 * 8-byte entries) and its destination ring (ring id 10, 32-byte entries)
 * in host memory, entries each (2 to 2047), each with a zeroed head and
 * tail pointer word; empty when host memory cannot hold them. */
constexpr uint8_t HTT_HOST_TX_MON_SRC_RING = 9;
constexpr uint8_t HTT_HOST_TX_MON_DEST_RING = 10;
constexpr uint32_t HTT_HOST_TX_MON_SRC_ENTRY_BYTES = 8;
constexpr uint32_t HTT_HOST_TX_MON_DEST_ENTRY_BYTES = 32;
std::vector<std::vector<uint8_t>> htt_tx_mon_ring_setup_msgs(host_mem_alloc &mem, uint8_t pdev_id, uint32_t entries,
                                                             htt_host_ring *src = nullptr,
                                                             htt_host_ring *dst = nullptr);
/* Type 27 (50 bytes): what the transmit monitor captures.  Word 0 bit 26
 * switches the monitor on, bit 27 asks the extra capture bits; bytes
 * 12-35 are six words of the transmit TLV selection. */
constexpr size_t HTT_HOST_TX_MONITOR_LEN = 50;
struct htt_tx_monitor_fields {
    uint8_t pdev_id = 1;
    bool on = true;
    bool extra = false;
    uint32_t tlv[6] = {};
};
std::vector<uint8_t> htt_tx_monitor_cfg_msg(const htt_tx_monitor_fields &f);

/* Type 18: the receive flow-search table of pdev_id (0: the first): its
 * entry count (20 bits), search depth (8 bits) and table (base 0: the
 * image provides one and tells where with T2H 39), nine hash-key words. */
struct htt_fse_setup_fields {
    uint8_t pdev_id = 0;
    uint32_t entries = 0;
    uint8_t max_search = 0;
    uint64_t base = 0;
    uint32_t key[9] = {};
};
std::vector<uint8_t> htt_fse_setup_msg(const htt_fse_setup_fields &f);
/* T2H 39: the table the image provides {39 | entries << 8, bus address}. */
struct htt_fse_table {
    uint32_t entries = 0;
    uint64_t bus = 0;
};
bool htt_fse_table_decode(const uint8_t *p, size_t n, htt_fse_table &out);

/* Type 12: what a receive ring carries. */
struct htt_ring_sel_fields {
    uint8_t pdev_id = 0;
    uint8_t ring_id = 0;
    uint8_t flags = 0;           /* 4 bits (byte 3): bit 2 offsets valid, bit 3 byte-44 value valid */
    bool rxmon_enable = false;   /* word 0 bit 28 */
    uint16_t buf_size = 0;
    uint8_t hdr_len = 0;         /* 2 bits (word 1 bits 25-26) */
    uint32_t filter[4] = {};
    uint32_t cfg_word = 0;
    uint16_t offsets[7] = {};    /* sent when flags bit 2 */
    uint16_t val_44 = 0;         /* 10 bits, when flags bit 3 */
    uint32_t fpmo1 = 0, fpmo2 = 0;
};
std::vector<uint8_t> htt_ring_selection_msg(const htt_ring_sel_fields &f);

/* Type 16: the extended-statistics request.  pdev_bitmap bit 0 is the
 * soc, bit n the pdev of index n - 1; word 5 is sent as 0. */
struct htt_ext_stats_fields {
    uint8_t pdev_bitmap = 0x02;
    uint8_t type = 0;
    uint32_t param[4] = {};
    uint64_t cookie = 0;
};
std::vector<uint8_t> htt_ext_stats_req_msg(const htt_ext_stats_fields &f);

/* Type 17: the PPDU-statistics TLV selection of the MACs of the bitmap
 * (bit 0 every MAC, bit n the MAC of id n - 1). */
std::vector<uint8_t> htt_ppdu_stats_cfg_msg(uint8_t mac_bitmap, uint16_t tag_bitmap);
/* Type 26: periodic vdev statistics; period in units of 8 ms (8 bits),
 * mode in 2 bits, words 1 and 2 for mode 1. */
std::vector<uint8_t> htt_vdev_stats_cfg_msg(uint8_t pdev_sel, bool enable, uint8_t period_units, uint8_t mode,
                                            uint32_t w1 = 0, uint32_t w2 = 0);
/* Type 32: a stream-statistics type enabled or disabled. */
std::vector<uint8_t> htt_strm_stats_req_msg(uint8_t type, bool enable);
/* Type 37: transmit-latency measurement of a vdev (3 bits), interval (16
 * bits), granularity (4 bits). */
std::vector<uint8_t> htt_tx_latency_cfg_msg(uint8_t vdev, bool enable, uint16_t interval, uint8_t granularity);

/* Types 28 and 29: apply or remove service class class_id on a peer
 * (peer 255 with remove: every peer). */
std::vector<uint8_t> htt_sawf_apply_msg(uint8_t class_id, uint16_t sw_peer_id, bool remove = false);
/* Type 30: the classes of a peer's TIDs of tid_bitmap (TIDs 0-7); with
 * of_queues the classes its queues follow (a fifth byte). */
std::vector<uint8_t> htt_sawf_query_msg(uint8_t tid_bitmap, uint16_t sw_peer_id, bool of_queues = false);
/* Type 39: (de)activation of an MSDU queue (24-bit queue number; bit 19
 * of it with the multi-link peer id in bits 8-18 names a multi-link
 * queue). */
std::vector<uint8_t> htt_sawf_msduq_recfg_msg(uint32_t qnum, uint8_t class_id, bool deactivate, uint8_t cookie);

/* "htt h2t T NAME len L": the line wlanhost prints for a message it sends. */
std::string htt_h2t_line(const uint8_t *p, size_t n);

/* ---- target to host ------------------------------------------------------------------------ */

/* A name for a target-to-host type ("UNKNOWN" for the others). */
const char *htt_t2h_name(uint8_t type);
/* "htt t2h T NAME field value ...": one line for any message.  An empty
 * message prints "htt t2h len 0 truncated"; one shorter than its type's
 * layout prints its type, length and "truncated"; an unknown type its type
 * and length. */
std::string htt_t2h_line(const uint8_t *p, size_t n);

/* A peer map in any of its three formats (T2H 3, 30, 43): the peer id, the
 * vdev, the mapped MAC, the address search index the MAC got and whether
 * it is a WDS address behind the peer.  Format 0 carries no WDS flag (wds
 * reads false). */
struct htt_peer_map {
    uint8_t type = 0;
    uint16_t peer = 0;
    uint8_t vdev = 0;
    uint8_t mac[6] = {};
    uint16_t ast_index = 0;
    bool wds = false;
};
/* False for another type or a message shorter than its layout. */
bool htt_peer_map_decode(const uint8_t *p, size_t n, htt_peer_map &out);

/* A multi-link peer map (T2H 41) or unmap (T2H 42): the station's
 * ml_peer_id and, for a map, its MLD address, the primary chip, the MLD
 * address's search index and 4-bit hash, and one {sw_peer_id, vdev, chip}
 * per announced link. */
struct htt_mlo_peer_map {
    bool unmap = false;
    uint16_t ml_peer_id = 0;
    uint8_t num_links = 0;
    uint8_t primary_chip = 0;
    uint8_t mac[6] = {};
    uint16_t ast_index = 0;
    uint8_t ast_hash = 0;
    struct link {
        uint16_t sw_peer_id = 0;
        uint8_t vdev = 0;
        uint8_t chip = 0;
    } links[4];
};
/* False for another type or a message shorter than its layout (a map's
 * length follows its link count). */
bool htt_mlo_peer_map_decode(const uint8_t *p, size_t n, htt_mlo_peer_map &out);

/* A service-class query answer (T2H 0x2D): the peer and one (TID, class)
 * per word after word 0.  False for another type or under 4 bytes. */
struct htt_sawf_query_answer {
    uint16_t sw_peer_id = 0;
    std::vector<std::pair<uint8_t, uint8_t>> tid_class;
};
bool htt_sawf_query_answer_decode(const uint8_t *p, size_t n, htt_sawf_query_answer &out);
/* A reconfiguration response (T2H 0x3C, 12 bytes). */
struct htt_sawf_recfg_rsp {
    uint8_t kind = 0;
    uint16_t sw_peer_id = 0;
    uint8_t tid = 0;
    uint8_t svc_class = 0;
    uint8_t error_code = 0;
    uint32_t qnum = 0; /* bytes 1-3 of the request */
    uint8_t cookie = 0;
};
bool htt_sawf_recfg_rsp_decode(const uint8_t *p, size_t n, htt_sawf_recfg_rsp &out);
/* An address-search indication (T2H 0x38, 16 bytes). */
struct htt_sawf_ast_ind {
    uint8_t vdev = 0;
    uint16_t peer = 0;
    uint8_t mac[6] = {};
    uint16_t ast1 = 0;
    uint32_t ast2 = 0;
};
bool htt_sawf_ast_ind_decode(const uint8_t *p, size_t n, htt_sawf_ast_ind &out);
/* The primary peer migration indication of the new primary's image (T2H
 * 0x37, 8 bytes): word 0 the type, bits 8-11 the thread index of the new
 * primary's link, 12-15 the MAC id, 16-23 the vdev id; word 1 the
 * sw_peer_id and, in bits 16-27, the ml_peer_id. */
struct htt_pri_peer_migrate_ind {
    uint32_t thread_idx = 0;
    uint32_t mac_id = 0;
    uint32_t vdev_id = 0;
    uint32_t sw_peer_id = 0;
    uint32_t ml_peer_id = 0;
};
bool htt_pri_peer_migrate_ind_decode(const uint8_t *p, size_t n, htt_pri_peer_migrate_ind &out);
/* The host's answer (H2T 36, 12 bytes): word 0 the type, bits 8-11 the
 * chip, 12-15 the pdev index, 16-31 the vdev id; the sw_peer_id and the
 * ml_peer_id as halfwords; byte 8 the status and, with bit 24 of word 2
 * set, ppe_src_info in bits 8-23. */
std::vector<uint8_t> htt_pri_peer_migrate_resp_msg(uint32_t chip, uint32_t pdev_idx, uint32_t vdev_id,
                                                   uint32_t sw_peer_id, uint32_t ml_peer_id, uint32_t status,
                                                   uint32_t ppe_src_info);
/* The multi-link time-sync report (T2H 0x28, 32 bytes): byte 1 the pdev
 * bits, bits 10-11 of word 0 the chip, its high half the MAC; the local
 * timestamp, the master timestamp and its companion, the compensation's
 * direction (bits 0-15) and step (bits 16-25) and its period. */
struct htt_mlo_ts_report {
    uint8_t pdev_bits = 0;
    uint8_t chip = 0;
    uint16_t mac = 0;
    uint64_t local_ts = 0, master_ts = 0;
    uint32_t companion = 0;
    int16_t dir = 0;
    uint16_t step = 0;
    uint32_t comp_period = 0;
};
bool htt_mlo_ts_report_decode(const uint8_t *p, size_t n, htt_mlo_ts_report &out);

/* One TLV of a statistics confirmation: its tag, payload length field
 * and the payload bytes present. */
struct htt_stats_tlv {
    uint16_t tag = 0;
    uint32_t len = 0;
    std::vector<uint8_t> value;
};
/* A decoded extended-statistics confirmation (type 28). */
struct htt_stats_conf {
    uint64_t cookie = 0;
    uint8_t type = 0;
    uint8_t status = 0; /* 0 complete, 1 partial, 2 empty or refused */
    bool done = false;
    uint16_t tlv_bytes = 0; /* the length field of word 3 */
    std::vector<htt_stats_tlv> tlvs;
    bool truncated = false; /* a TLV or the header ran past the message */
};
/* Decodes a type-28 message; false when it is not one or is shorter than
 * its 16-byte header.  TLVs are read only from bytes that are present, up
 * to the smaller of the length field and the message; a TLV whose length
 * runs past them sets truncated and ends the list. */
bool htt_stats_conf_decode(const uint8_t *p, size_t n, htt_stats_conf &out);
/* The TLVs of bytes [0, n) (each a header word, tag in bits 0-11, length
 * from bit 12, then the payload padded to whole words); false when one
 * runs past the bytes (the list holds those before it). */
bool htt_tlv_list_decode(const uint8_t *p, size_t n, std::vector<htt_stats_tlv> &out);
/* A periodic vdev-statistics message (type 44): the MAC id and its TLVs
 * (tag 125 per pdev, 126 per vdev); false when it is not one, is shorter
 * than its header or its length field, or a TLV runs past it. */
bool htt_vdev_stats_decode(const uint8_t *p, size_t n, uint8_t &mac_id, std::vector<htt_stats_tlv> &tlvs);
/* "stats tlv TAG len L [w0 w1 w2 w3 ...]": one line per TLV, the first
 * words of the payload in hex (at most max_words); the self-generated
 * frame TLVs (tags 47 to 50, 137, 138) add their main counters by name
 * ("bar_ok=N", "he_ndpa_posted=N", ...). */
std::string htt_stats_tlv_line(const htt_stats_tlv &t, size_t max_words = 4);

}  // namespace host
