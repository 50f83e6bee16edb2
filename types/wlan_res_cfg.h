/*
 * The device's resource record, built from the host's resource
 * configuration of the WMI init command.
 *
 * The host sends 336 bytes (84 little-endian words, its TLV header
 * included); wlan_res_cfg_derive turns them into wlan_res_cfg: the sizes of
 * the vdev, peer, key, TID and address tables, copies of the words the
 * module attaches read, and feature flags.  Every module attach sizes its
 * pools from this record, so the derivation is also where the host's
 * numbers are checked: a value that would size a table beyond what the
 * image can hold is refused here and never reaches an allocator.
 *
 * Fields named wNNN are copies of the host word at byte offset 0xNNN of the
 * TLV (header included); their consumers give them meaning.  The derivation
 * is pure (no globals): the WMI init processing on "WLAN RT0" calls it with
 * what it knows of the platform and stores the result in the device context.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#define WLAN_RES_CFG_TLV_BYTES 336u
#define WLAN_RES_CFG_TLV_TAG 75u

/* Limits of what the host may ask for.  The vdev table has 32 slots by vdev
 * id; the others keep every derived size and every product the attaches
 * form from it (for example 18 x peers in the multi-link budget) far from
 * 32-bit wrap and within what the soc arena can serve. */
#define WLAN_RES_MAX_VDEVS 32u
#define WLAN_RES_MAX_PEERS 1024u       /* P, extra and vdev peers included */
#define WLAN_RES_MAX_KEYS 8192u
#define WLAN_RES_MAX_TIDS 16384u
#define WLAN_RES_MAX_AST_TABLE 8192u
#define WLAN_RES_MAX_AST_HASH 2048u
#define WLAN_RES_MAX_EXTRA_PEERS 3u
#define WLAN_RES_MAX_MGMT_BUFS 1024u   /* word 0x84: management buffer pool */
#define WLAN_RES_MAX_PS_COUNT 1024u    /* word 0xfc: power-save pool */
#define WLAN_RES_MAX_RADAR_COUNT 64u   /* word 0x40: Wi-Fi radar pools (R and 8 x R) */

/* Peers of the target when the host asks for more (and 100 in factory-test
 * mode). */
#define WLAN_RES_TARGET_PEER_LIMIT 288u
#define WLAN_RES_TARGET_PEER_LIMIT_FTM 100u

/* wlan_res_cfg.feature_flags */
#define WLAN_RES_FEAT_W_D8 (1u << 0)
#define WLAN_RES_FEAT_REG_CHAN_PRIO (1u << 14) /* host-support bit 4: regulatory init variant */
#define WLAN_RES_FEAT_HTT_SHIFT 18u            /* bits 18-19: to the HTT target layer */
#define WLAN_RES_FEAT_HTT_MASK (3u << WLAN_RES_FEAT_HTT_SHIFT)

/* The HTT peer indication formats the host asks for (TLV offset 0x10c):
 * peer-unmap format in bits 0-3, peer-map format in bits 4-7, kept by the
 * WAL soc as they are.  0 (a host that does not set the word) keeps
 * format 0 of both. */
#define WLAN_RES_HTT_PEER_FMT_OFF 0x10cu
#define WLAN_RES_HTT_PEER_FMT_MASK 0xFFu

/* Host-support word (TLV offset 0x114) bits. */
#define WLAN_RES_HOST_BIT_1 (1u << 1)
#define WLAN_RES_HOST_REG_CHAN_PRIO (1u << 4)
#define WLAN_RES_HOST_AFC_0 (1u << 7)
#define WLAN_RES_HOST_AFC_1 (1u << 8)
#define WLAN_RES_HOST_AFC_2 (1u << 9)
#define WLAN_RES_HOST_AFC_EN (3u << 10)
#define WLAN_RES_HOST_REO_QREF (1u << 12)
#define WLAN_RES_HOST_RADAR_320M (1u << 13)

/* Status of a refused configuration (the ready event reports it). */
#define WLAN_RES_CFG_INVALID 14u

struct wlan_res_cfg {
    uint32_t num_vdevs;        /* V, word 0x04 */
    uint32_t num_peers;        /* P */
    uint32_t w0c;
    uint32_t w10;
    uint32_t ast_table_size;
    uint32_t ast_hash_size;
    uint32_t num_keys;
    uint32_t num_tids;
    uint32_t w1c;
    uint32_t const_90;
    uint32_t const_8;
    uint32_t num_vdev_objs;    /* 12 x V */
    uint32_t num_peer_objs;    /* 5 x P */
    uint32_t w20;
    uint32_t w24;
    uint32_t w28;
    uint32_t w2c;
    uint32_t w30;
    uint32_t w34;
    uint32_t w38;
    uint32_t w68;
    uint32_t w3c;
    uint32_t num_timers;       /* 2 x V + 25 */
    uint32_t w4c;
    uint32_t w50;
    uint32_t w54;
    uint32_t w58;
    uint32_t w5c;
    uint32_t w40;
    uint32_t w44;
    uint32_t w48;
    uint32_t w6c;
    uint32_t const_256;
    uint32_t w70;
    uint32_t w78;
    uint32_t w84;
    uint32_t w7c;
    uint32_t num_extra_peers;  /* word 0x80, at most 3 */
    uint32_t w88;
    uint32_t w8c;
    uint32_t w90;
    uint32_t w94;
    uint32_t wd0;
    uint32_t wf8;
    uint32_t wfc;              /* V when the host sent 0 */
    uint32_t wb4;
    uint32_t flag_b0_6;
    uint32_t feature_flags;    /* WLAN_RES_FEAT_* */
    uint32_t we8;
    uint32_t we0;
    uint32_t we4;              /* 1 becomes 34 */
    uint32_t wec;
    uint32_t wf0;              /* at most P */
    uint8_t num_total_vdevs;   /* TV = V x M */
    uint8_t b0_16_17;
    uint8_t max_active_vdevs;  /* word 0x144, V when 0 */
    uint8_t pad0;
    uint32_t num_peers_ext;    /* P + 16 */
    uint8_t w104;
    uint8_t w110_0_2;
    uint8_t pad1[2];
    uint32_t w100;
    uint32_t flag_b0_21;
    uint8_t flag_b0_23;
    uint8_t flag_b0_27;
    uint8_t flag_b0_5;
    uint8_t w118;
    uint8_t w11c;
    uint8_t w120;
    uint8_t pad2[2];
    uint32_t host_flag_1;      /* host-support bit 1 */
    uint32_t peer_limit_hw;
    uint8_t plat_cap_6_9;
    uint8_t plat_byte;
    uint8_t plat_cap_3_5;
    uint8_t mlo_group_enabled;
    uint8_t mlo_both;
    uint8_t afc_flags;
    uint8_t pad3[2];
    uint32_t w134;             /* 16-bit host word */
    uint8_t flag_110_9;
    uint8_t pad4[3];
    uint32_t w138;
    uint8_t flag_b0_22;
    uint8_t flag_110_13;
    uint8_t flag_110_19;
    uint8_t pad5;
    uint32_t w13c;
    uint32_t w140;
    uint8_t b0_11_12;
    uint8_t pad6[3];
    uint32_t reo_qref;
    uint8_t flag_110_14;
    uint8_t flag_110_15;
    uint8_t w148;
    uint8_t w14c;
    uint8_t flag_110_17;
    uint8_t pad7[3];
};
static_assert(offsetof(wlan_res_cfg, num_total_vdevs) == 0xd4, "wlan_res_cfg layout");
static_assert(sizeof(wlan_res_cfg) == 0x128, "wlan_res_cfg layout");

/* What the derivation needs besides the host's bytes. */
struct wlan_res_cfg_env {
    uint32_t num_macs;           /* M */
    uint32_t target_peer_limit;  /* the target's own limit (0: none) */
    uint32_t plat_cap_word;      /* platform capability word */
    uint8_t plat_byte;
    uint8_t afc_local_rsvd;      /* the platform's local-AFC byte */
    uint8_t mlo_group_enabled;
    uint8_t mlo_bytes[2];        /* the two multi-link platform bytes */
};

/* Device-context values the derivation sets besides the record. */
struct wlan_res_cfg_dev {
    uint32_t peer_limit;         /* the device's peer count */
    uint32_t vdev_plus16;        /* TV + 16 + extra peers */
    uint32_t vdev_bitmap_words;  /* (V + 31) / 32 */
    uint32_t afc_enable;         /* host-support bit 10 or 11 */
    uint32_t radar_320m;         /* host-support bit 13 */
    uint32_t host_support;       /* the whole word at 0x114 */
};

/* The little-endian word at byte offset off of the host's TLV. */
uint32_t wlan_res_cfg_word(const uint8_t *tlv, uint32_t off);

/* Fills *cfg and *dev from the host's 336 bytes.  0, or
 * WLAN_RES_CFG_INVALID when a host value exceeds the limits above (the
 * record is then zeroed and must not be used). */
uint32_t wlan_res_cfg_derive(const uint8_t *tlv, const wlan_res_cfg_env *env, wlan_res_cfg *cfg,
                             wlan_res_cfg_dev *dev);

/* The smallest power of two above limit, starting from 2 and capped at cap
 * (computed in 64 bits: any host value ends). */
uint32_t wlan_res_pow2_above(uint64_t limit, uint32_t cap);
