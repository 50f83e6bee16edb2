/*
 * The host peer's WMI: commands to the image and events from it, over the
 * HTC endpoint of the WMI control service (0x100).
 *
 * A command is a 4-byte header (command id, 24 bits little-endian, then a
 * zero byte) and a TLV stream; an event the same with the event id's bits
 * 24-25 in byte 3.  A TLV is a 32-bit little-endian header (tag << 16 |
 * length) and length bytes.  The same number names a command one way and
 * an event the other, so the name table is looked up by direction.
 *
 * The printer half (wmi_event_line, wmi_tlv_summary) describes whatever
 * bytes the image sends, malformed ones included, and never reads past
 * them.
 *
 * Callers: tests, wlanhost.  One thread at a time, as its htc_host.
 */
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "host/htc_host.h"

namespace host {

constexpr uint16_t WMI_HOST_SVC_CONTROL = 0x100;
constexpr uint16_t WMI_HOST_SVC_LOG = 0x107;
constexpr uint16_t WMI_HOST_SVC_AUX = 0x108;
constexpr uint32_t WMI_HOST_HDR_LEN = 4;

constexpr uint32_t WMI_HOST_ECHO = 0x1D001;
constexpr uint32_t WMI_HOST_TAG_ECHO = 0x36;

/* Builds a TLV stream. */
class wmi_tlv_builder {
public:
    wmi_tlv_builder &add(uint16_t tag, const uint8_t *p, size_t n);
    wmi_tlv_builder &add_u32(uint16_t tag, std::initializer_list<uint32_t> words);
    const std::vector<uint8_t> &bytes() const { return b_; }

private:
    std::vector<uint8_t> b_;
};

/* The stream of one TLV of the given 32-bit words: the whole payload of
 * a command that carries one fixed record. */
std::vector<uint8_t> wmi_tlv_u32(uint16_t tag, std::initializer_list<uint32_t> words);

/* The log-configuration command's (0x1D003) TLVs: the fixed TLV {param,
 * value} (tag 0x96) and, with bitmap words, the module bitmap as an array
 * of words (tag 0x10; bit m % 32 of word m / 32 for module m).  Parameter
 * 1 sets one module's level (value: module << 16 | level, module 0xFFFF
 * for all), parameter 5 the bitmap's modules to the value's level and the
 * others to 6. */
constexpr uint32_t WMI_HOST_LOG_CFG = 0x1D003;
std::vector<uint8_t> wmi_log_cfg(uint32_t param, uint32_t value, const std::vector<uint32_t> &bitmap = {});

/* Header + payload. */
std::vector<uint8_t> wmi_cmd_build(uint32_t cmd_id, const std::vector<uint8_t> &tlvs);

struct wmi_event {
    uint32_t id = 0;
    std::vector<uint8_t> payload;
};
/* False for a message shorter than the header. */
bool wmi_event_parse(const uint8_t *p, size_t n, wmi_event &out);

/* "INIT_CMDID", ... ; nullptr for an id the table does not know. */
const char *wmi_cmd_name(uint32_t id);
const char *wmi_event_name(uint32_t id);

struct wmi_tlv {
    uint16_t tag;
    uint16_t len;
};
/* The stream's TLVs in order; false when a header or a value runs past
 * the end (the ones before are kept). */
bool wmi_tlv_walk(const uint8_t *p, size_t n, std::vector<wmi_tlv> &out);
/* "[0x36:4 0x12:40]", with " truncated" before the bracket when the walk
 * stopped on a malformed header or value. */
std::string wmi_tlv_summary(const uint8_t *p, size_t n);
/* "wmi event 0x1d001 ECHO_EVENTID len 8 tlvs [0x36:4]"; an unknown id is
 * named UNKNOWN. */
std::string wmi_event_line(const wmi_event &e);
std::string wmi_cmd_line(uint32_t cmd_id, const uint8_t *tlvs, size_t n);

/* ---- the service-ready events ------------------------------------------------------------- */

/*
 * After the host completes HTC set-up the image describes itself in four
 * events, in this order: service available (0x3: the extended service
 * bitmaps), service ready (0x1: firmware version, capabilities and the
 * legacy service bitmap), and, when it announces them, the extended (0x4009)
 * and second extended (0x4022) service-ready events (hardware modes, PHYs,
 * DMA rings, frequency ranges, board-data versions).
 *
 * Service ids: 0-127 are the legacy bitmap of 0x1, four ids per 32-bit word
 * in bits 0-3 (id / 4, bit id % 4); 128-255 are the four words of 0x3's
 * first TLV; 256-383 and 384-511 the two halves of its second TLV, 32 ids a
 * word.
 *
 * Each decoder takes the event's payload (after the WMI header), reads
 * nothing past it and returns false with the reason for a short or
 * malformed event (a missing or short TLV, an array whose records run past
 * it or carry another tag, counts that disagree).  TLVs that follow the
 * ones a decoder knows are ignored, and a TLV longer than the decoder needs
 * is read as far as it knows.
 */
constexpr uint32_t WMI_HOST_EVT_SERVICE_READY = 0x1;
constexpr uint32_t WMI_HOST_EVT_SERVICE_AVAILABLE = 0x3;
constexpr uint32_t WMI_HOST_EVT_SERVICE_READY_EXT = 0x4009;
constexpr uint32_t WMI_HOST_EVT_SERVICE_READY_EXT2 = 0x4022;
constexpr uint32_t WMI_HOST_SVC_LEGACY_IDS = 128;
/* The services that announce the extended service-ready events: a legacy
 * id for 0x4009, an id of the first extended area for 0x4022. */
constexpr uint32_t WMI_HOST_SVC_EXT_READY = 77;
constexpr uint32_t WMI_HOST_SVC_EXT2_READY = 220;
constexpr uint32_t WMI_HOST_SVC_MAX_IDS = 512;

/* Event 0x3. */
struct wmi_svc_available {
    uint32_t first_id = 0;       /* the word before the first area: 128 */
    uint32_t ext1[4] = {};       /* ids 128-255 */
    uint32_t ext2[4] = {};       /* ids 256-383 */
    uint32_t ext3[4] = {};       /* ids 384-511 */
    std::vector<uint32_t> services;  /* set ids, ascending */
};
bool wmi_svc_available_decode(const uint8_t *p, size_t n, wmi_svc_available &out, std::string *why = nullptr);

/* Event 0x1. */
struct wmi_svc_ready {
    uint32_t fw_version = 0;
    uint32_t fw_info[2] = {};    /* the two words after the version */
    std::string fw_name;         /* up to 8 ASCII bytes, "JDV_ML" */
    uint32_t cap_byte = 0;
    uint32_t cap_word = 0;
    uint32_t num_chains = 0;     /* the larger of the device's chain counts */
    uint32_t combined_caps[3] = {};
    uint32_t min_tx_power = 0, max_tx_power = 0;
    uint32_t cap_rec_count = 0;  /* as the fixed part states it */
    uint32_t bdf_ids[5] = {};    /* bdf version, reference design, customer, project, board data revision */
    uint32_t default_hw_mode = 0;
    uint32_t legacy[32] = {};    /* the bitmap's words */
    std::vector<std::vector<uint32_t>> cap_recs;  /* each record's four words after its header */
    std::vector<uint32_t> services;  /* set legacy ids, ascending */
};
bool wmi_svc_ready_decode(const uint8_t *p, size_t n, wmi_svc_ready &out, std::string *why = nullptr);

struct wmi_hw_mode_rec {
    uint32_t mode_id, phy_bitmap, cfg;
};
struct wmi_dma_ring_rec {
    uint32_t module_id, pdev_id, min_elems, min_buf_size, min_buf_align;
};

/* Event 0x4009. */
struct wmi_svc_ready_ext {
    uint32_t fixed[19] = {};     /* the fixed parameter's words */
    uint32_t bb_caps = 0;        /* bits 6-11 of fixed word 16 */
    std::vector<wmi_hw_mode_rec> hw_modes;
    uint32_t phy_cap_recs = 0;   /* per-PHY capability records of those modes */
    uint32_t num_phys = 0;
    std::vector<uint32_t> phy_ids;  /* of the per-PHY parameter records */
    std::vector<std::pair<uint32_t, uint32_t>> chainmask_tables;  /* table id, entry count */
    uint32_t chainmask_entries = 0;
    /* Each entry's chain mask and capability value, table after table
     * (capability bit 13 transmit, bit 14 receive). */
    std::vector<std::pair<uint32_t, uint32_t>> chainmask_caps;
    std::vector<wmi_dma_ring_rec> dma_rings;
};
bool wmi_svc_ready_ext_decode(const uint8_t *p, size_t n, wmi_svc_ready_ext &out, std::string *why = nullptr);

struct wmi_freq_range_rec {
    uint32_t phy_id, low_2ghz, high_2ghz, low_5ghz, high_5ghz, wireless_modes;
};

/* Event 0x4022. */
struct wmi_svc_ready_ext2 {
    uint32_t fixed[19] = {};
    std::vector<wmi_dma_ring_rec> dma_rings;
    uint32_t phy_cap2_recs = 0;
    std::vector<wmi_freq_range_rec> freq_ranges;
    std::vector<std::pair<uint32_t, uint32_t>> scan_radios;  /* PHY id, flags */
    uint32_t bdf_version = 0, cal_version = 0, cal_status = 0;
    int32_t tx_power_min = 0, tx_power_max = 0;
    std::vector<uint32_t> bands;  /* the band bit of each band record */
};
bool wmi_svc_ready_ext2_decode(const uint8_t *p, size_t n, wmi_svc_ready_ext2 &out, std::string *why = nullptr);

/* The ids of both events in one ascending list without repeats. */
std::vector<uint32_t> wmi_svc_ids_merge(const wmi_svc_ready &ready, const wmi_svc_available &avail);
/* "29 30 35"; "none" for an empty list. */
std::string wmi_svc_ids_text(const std::vector<uint32_t> &ids);
/* One readable line of a decoded event ("service available: first id 128,
 * 3 ext services: 220 235 322"); for one of the four that does not decode,
 * "<name>: malformed: <why>"; "" for any other event. */
std::string wmi_event_detail(const wmi_event &e);
/* "service ready: fw version 0x140c864b "JDV_ML", 4 services: 29 30 128 220". */
std::string wmi_svc_summary(const wmi_svc_ready &ready, const wmi_svc_available &avail);

/* ---- WMI init and the events that answer it ------------------------------------------------ */

/*
 * Once the service-ready events are in, the host sends WMI init (0x1): six
 * TLVs in this order: the fixed parameters (tag 74, 32 bytes with its
 * header), the resource configuration (tag 75, 336 bytes with its header:
 * 84 words, offsets below counted from the start of the header), the host
 * memory chunks (an array of 20-byte records), the hardware mode (tag 515,
 * 16 bytes: header, pdev, the requested mode, the number of band-to-MAC
 * entries), the band-to-MAC entries (an array of 16-byte records) and the
 * MSDU-queue mapping (an array of 8-byte records).  An array that the host
 * has nothing for goes out empty.
 *
 * The image answers with the ready event (0x2: its versions, name, MAC
 * address, the module-init status and the sizes it settled on), then a
 * soc-entry event (0x1d021) and the spectral capabilities (0x3004).  The
 * decoders follow the conventions of the service-ready ones above.
 */
constexpr uint32_t WMI_HOST_CMD_INIT = 0x1;
constexpr uint32_t WMI_HOST_EVT_READY = 0x2;
constexpr uint32_t WMI_HOST_EVT_SOC_ENTRIES = 0x1D021;
constexpr uint32_t WMI_HOST_EVT_SPECTRAL_CAPS = 0x3004;

constexpr uint16_t WMI_HOST_TAG_INIT_FIXED = 74;
constexpr uint16_t WMI_HOST_TAG_RES_CFG = 75;
constexpr uint16_t WMI_HOST_TAG_HW_MODE = 515;
constexpr uint16_t WMI_HOST_TAG_ARRAY_STRUC = 0x12;
/* Tags of the array records; the image checks their sizes, not their tags. */
constexpr uint16_t WMI_HOST_TAG_MEM_CHUNK = 0x4C;
constexpr uint16_t WMI_HOST_TAG_BAND_TO_MAC = 0x204;
constexpr uint16_t WMI_HOST_TAG_MSDUQ_MAP = 0x3A8;

constexpr uint32_t WMI_HOST_INIT_FIXED_WORDS = 7;  /* after the header */
constexpr uint32_t WMI_HOST_RES_CFG_BYTES = 336;
constexpr uint32_t WMI_HOST_RES_CFG_WORDS = WMI_HOST_RES_CFG_BYTES / 4;

/* Byte offsets of resource-configuration words (header included) that the
 * image gives a meaning to. */
constexpr uint32_t WMI_RES_NUM_VDEVS = 0x04;        /* vdevs per MAC */
constexpr uint32_t WMI_RES_NUM_PEERS = 0x08;        /* peers the host wants */
constexpr uint32_t WMI_RES_OFFLOAD_PEERS = 0x0C;
constexpr uint32_t WMI_RES_REORDER_BUFS = 0x10;     /* at least 1: the target sizes a peer pool by it */
constexpr uint32_t WMI_RES_KEYS_PER_PEER = 0x14;
constexpr uint32_t WMI_RES_NUM_TIDS = 0x18;         /* before the image adds 2 per vdev */
constexpr uint32_t WMI_RES_AST_SKID = 0x1C;         /* added to the address-table sizes it reports */
constexpr uint32_t WMI_RES_TX_CHAIN_MASK = 0x20;
constexpr uint32_t WMI_RES_RX_CHAIN_MASK = 0x24;
constexpr uint32_t WMI_RES_RX_TIMEOUT = 0x28;       /* four words, one per access category */
constexpr uint32_t WMI_RES_RX_DECAP_MODE = 0x38;
constexpr uint32_t WMI_RES_SCAN_MAX_PENDING = 0x3C;
constexpr uint32_t WMI_RES_RADAR_COUNT = 0x40;
constexpr uint32_t WMI_RES_WDS_ENTRIES = 0x5C;      /* added to the peers of the address table */
constexpr uint32_t WMI_RES_EXTRA_PEERS_EN = 0x7C;   /* non-zero: the word at 0x80 counts */
constexpr uint32_t WMI_RES_EXTRA_PEERS = 0x80;      /* at most 3 count */
constexpr uint32_t WMI_RES_MGMT_BUFS = 0x84;
constexpr uint32_t WMI_RES_FLAGS = 0xB0;
constexpr uint32_t WMI_RES_MAX_PEER_ID = 0xE8;      /* largest software peer id, 2 to 4096 */
constexpr uint32_t WMI_RES_TWT_COUNT = 0xF0;        /* at most the peers */
constexpr uint32_t WMI_RES_PS_COUNT = 0xFC;         /* 0: the vdev count */
constexpr uint32_t WMI_RES_HTT_PEER_FMT = 0x10C;    /* bits 0-3 peer-unmap format, 4-7 peer-map format */
constexpr uint32_t WMI_RES_FLAGS2 = 0x110;
/* Bits 0-2 of WMI_RES_FLAGS2 are the soc's options; bit 1: peers get no
 * TIDs at creation (a peer without TIDs has its queues flushed by one
 * TQM command when it is deleted). */
constexpr uint32_t WMI_RES_FLAGS2_NO_CREATE_TIDS = 1u << 1;
constexpr uint32_t WMI_RES_HOST_SUPPORT = 0x114;
constexpr uint32_t WMI_RES_NUM_ML_PEERS = 0x13C;     /* multi-link peers the host wants (at most the peers) */
constexpr uint32_t WMI_RES_MAX_ACTIVE_VDEVS = 0x144; /* 0: the vdev count */

/* The 84 words; word 0 is the TLV header, which the builder writes. */
struct wmi_res_cfg {
    uint32_t w[WMI_HOST_RES_CFG_WORDS] = {};
    /* The word at a byte offset; offsets outside the block or not a
     * multiple of 4 read 0 and are not written. */
    uint32_t get(uint32_t off) const { return off % 4 == 0 && off / 4 < WMI_HOST_RES_CFG_WORDS ? w[off / 4] : 0; }
    void set(uint32_t off, uint32_t v)
    {
        if (off % 4 == 0 && off > 0 && off / 4 < WMI_HOST_RES_CFG_WORDS)
            w[off / 4] = v;
    }
};
/* What this host asks for: 16 vdevs, 512 peers, 2 keys per peer, two TIDs
 * per peer and vdev, 4 chains, native-Wi-Fi decapsulation. */
wmi_res_cfg wmi_res_cfg_defaults();

struct wmi_init_mem_chunk {
    uint32_t req_id = 0, addr = 0, size = 0, addr_hi = 0;
};
struct wmi_init_band_to_mac {
    uint32_t pdev_id = 1;  /* 1-based */
    uint32_t start_mhz = 0, end_mhz = 0;
};
struct wmi_init_msduq_map {
    uint8_t msduq = 0;     /* MSDU-queue index 0-7 */
    uint8_t flowq = 0xFF;  /* flow-queue type 0-7, 0xFF none */
};

struct wmi_init_params {
    uint32_t fixed[WMI_HOST_INIT_FIXED_WORDS] = {};
    wmi_res_cfg res = wmi_res_cfg_defaults();
    std::vector<wmi_init_mem_chunk> mem_chunks;
    bool with_hw_mode = true;  /* false: the image picks the mode */
    uint32_t hw_mode_pdev = 0;
    uint32_t hw_mode = 0;      /* the requested hardware mode */
    std::vector<wmi_init_band_to_mac> band_to_mac;
    std::vector<wmi_init_msduq_map> msduq_map;
};
/* The TLV stream of the command (wmi_host::send_cmd adds the header). */
std::vector<uint8_t> wmi_init_tlvs(const wmi_init_params &p);

/* Event 0x2. */
struct wmi_ready {
    uint32_t version[2] = {};    /* 0x01000000, 0x5f4 */
    std::string fw_name;         /* "JDV_ML" */
    uint32_t reserved[2] = {};
    uint8_t mac[6] = {};
    uint32_t status = 0;         /* of the module init: 0 is success */
    uint32_t num_extra_macs = 0; /* as the fixed part states it */
    uint32_t peer_limit = 0;
    uint32_t vdev_plus16 = 0;    /* vdevs of all MACs + 16 + extra peers */
    uint32_t ast_table = 0;      /* address-table size + skid - 1 */
    uint32_t build_id = 0;
    uint32_t ast_hash = 0;       /* address-hash size + skid - 1 */
    uint32_t mlo_peers = 0;
    uint32_t max_active_vdevs = 0;
    uint32_t peer_limit_hw = 0;
    std::vector<std::array<uint8_t, 6>> extra_macs;
};
bool wmi_ready_decode(const uint8_t *p, size_t n, wmi_ready &out, std::string *why = nullptr);

/* Event 0x1d021: a fixed word, then slots of 8 bytes, each a record
 * (tag 0x434, one word) or all zero. */
struct wmi_soc_entries {
    uint32_t fixed = 0;
    uint32_t slots = 0;
    std::vector<std::pair<uint32_t, uint32_t>> entries;  /* slot, value */
};
bool wmi_soc_entries_decode(const uint8_t *p, size_t n, wmi_soc_entries &out, std::string *why = nullptr);

/* Event 0x3004: the number of active PHYs (fixed TLV 0x3f0), then an
 * array of one record per PHY (tag 0x3f1: PHY id, low and high end of its
 * range); the count must match the records. */
constexpr uint16_t WMI_HOST_TAG_SPECTRAL_FIXED = 0x3F0;
constexpr uint16_t WMI_HOST_TAG_SPECTRAL_PHY = 0x3F1;
struct wmi_spectral_phy {
    uint32_t phy_id = 0, low = 0, high = 0;
};
struct wmi_spectral_caps {
    uint32_t num_phys = 0;
    std::vector<wmi_spectral_phy> phys;
};
bool wmi_spectral_caps_decode(const uint8_t *p, size_t n, wmi_spectral_caps &out, std::string *why = nullptr);

/* "00:03:7f:12:34:56". */
std::string wmi_mac_text(const uint8_t mac[6]);
/* One readable line of 0x2, 0x1d021 or 0x3004 decoded ("<name>: malformed:
 * <why>" when it does not decode); "" for any other event. */
std::string wmi_init_event_detail(const wmi_event &e);
/* "WMI ready: status 0, MAC 00:03:7f:12:34:56, peers 288, vdevs 16, ...". */
std::string wmi_ready_summary(const wmi_ready &r);

class wmi_host {
public:
    /* ep: the WMI control service's endpoint from its connect answer. */
    wmi_host(htc_host &htc, uint8_t ep) : htc_(htc), ep_(ep) {}
    /* htc_host::send_wait's code. */
    int send_cmd(uint32_t cmd_id, const std::vector<uint8_t> &tlvs, int timeout_ms);
    /* The next event on the endpoint; false on time-out or a message too
     * short to be one (dropped and counted). */
    bool next_event(wmi_event &out, int timeout_ms);
    /* The next event with id; other events go to seen (when set) and are
     * dropped.  False on time-out or once the link has ended. */
    bool wait_event(uint32_t id, wmi_event &out, int timeout_ms,
                    const std::function<void(const wmi_event &)> &seen = nullptr);
    uint32_t short_msgs() const { return short_; }

private:
    htc_host &htc_;
    uint8_t ep_;
    uint32_t short_ = 0;
};

}  // namespace host
