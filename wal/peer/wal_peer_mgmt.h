/*
 * Small peer operations of the device core.
 */
#pragma once

#include <cstdint>

struct wal_soc;

/* The soc's debug transmit peer record. */
struct wal_peer_dbg_special {
    wal_soc *soc;
    uint32_t in_use;
};

/* Allocates the soc's debug transmit peer; 0 on success. */
uint32_t wal_peer_dbg_special_alloc(wal_soc *soc);
wal_peer_dbg_special *wal_peer_dbg_special_get(void);

/* ---- peer release and small peer operations ------------------------------------------ */

struct wal_pdev;
struct wal_vdev;
struct wal_peer;

/* Releases the peer's unicast (mcast 0) or multicast (1) address entry for
 * mac, putting its hardware peer record back on the handle's chain so the
 * final free gives it back; nothing when release is 0 or there is no entry. */
void wal_peer_free_ast_entry(wal_pdev *pdev, wal_peer *peer, const uint8_t mac[6], uint32_t mcast,
                             uint32_t release);
/* Releases every address entry of the peer and tells the host it is unmapped. */
void wal_peer_free_ast_entries(wal_peer *peer);
/* The final free, in two halves: what the peer holds (flows, hardware
 * peer records, bitmaps, counts, scheduler and statistics records), then
 * its records (entry, slot, data block, extension, handle).  Both accept a
 * half-made peer: what was never taken is skipped. */
void wal_peer_free_resources(wal_peer *peer);
void wal_peer_free_records(wal_peer *peer);
/* Gives back the entry, its data block and its slot. */
void wal_qcache_peer_free(wal_pdev *pdev, uint16_t sw_peer_id);

/* ---- peer parameters (wal_peer_param.cpp) ----------------------------------------------------- */

/* Applies peer parameter id (0-125) with value to the peer's records; ids
 * above 125, ids without a case, no peer and a peer without an entry change
 * nothing.  Id 0 runs on the pdev's peer thread: called on another thread
 * it is posted there as message WAL_PEER_PARAM_MSG.  extra is the value
 * some callers pass beside the parameter's own (the WDS next hop's
 * parameter 25 carries 160 or the vdev type): it is handed on with the
 * parameter and changes none of the peer's records. */
void wal_peer_set_param_active(wal_peer *peer, uint32_t id, uint32_t value, uint32_t extra);
/* Every parameter the set above is called with, handed on as it arrives
 * (before any check); the image's entry (wal_peer_param_call.cpp) does
 * nothing more with it. */
void wal_peer_param_handed(wal_peer *peer, uint32_t id, uint32_t value, uint32_t extra);
/* The same with no extra value (0): the form the parameter tables hold. */
void wal_peer_set_param_active(wal_peer *peer, uint32_t id, uint32_t value);
/* Marks the peer's fourth EAPOL message as sent (parameter 0x4F, 1). */
void wal_peer_set_ptk_m4_sent(wal_peer *peer);
/* The host's authorisation of a peer (on non-zero) or its withdrawal:
 * sets or clears QPEER_F_AUTHORIZED, which the TID enqueue admits frames
 * by.  Nothing for no peer or one without an entry.  Any thread. */
void wal_peer_authorize(wal_peer *peer, uint32_t on);
#define WAL_PEER_PARAM_MAX 0x7Du

/* Host peer parameter ids that the set-parameter operation handles itself. */
#define WAL_PEER_PARAM_QOS 0x00u         /* the peer's QoS flag */
#define WAL_PEER_PARAM_ASSOC_STATE 0x07u /* the association state (traced) */
#define WAL_PEER_PARAM_PMODE 0x09u       /* the mode word's rate-table index and enable bit */
#define WAL_PEER_PARAM_KEPT_0D 0x0Du     /* kept in the peer */
#define WAL_PEER_PARAM_TID_FLAGS 0x17u
#define WAL_PEER_PARAM_KEY_PENDING 0x19u
#define WAL_PEER_PARAM_AID 0x1Du        /* the association id, which the uplink records keep */
#define WAL_PEER_PARAM_PHY_1F 0x1Fu     /* per-peer PHY parameters, passed to the PHY under their own id */
#define WAL_PEER_PARAM_PHY_KEY_20 0x20u /* (also moves the key parameters) */
#define WAL_PEER_PARAM_PHY_26 0x26u
#define WAL_PEER_PARAM_PHY_KEY_3F 0x3Fu    /* (also moves the key parameters) */
#define WAL_PEER_PARAM_PHY_KEY_71 0x71u    /* (also moves the key parameters) */
#define WAL_PEER_PARAM_LOCATION_FLAG 0x23u /* bit 25 of the entry's location word */
#define WAL_PEER_PARAM_USE_4ADDR 0x30u
#define WAL_PEER_PARAM_RX_ATTR 0x40u
#define WAL_PEER_PARAM_OPTION 0x41u
#define WAL_PEER_PARAM_OMI_BW 0x44u     /* the operating-mode indication: bandwidth */
#define WAL_PEER_PARAM_OMI_NSS 0x45u    /* spatial streams */
#define WAL_PEER_PARAM_OMI_A_CTRL 0x46u /* the A-Control word */
#define WAL_PEER_PARAM_PROT_FRAMES 0x4Cu /* the entry's protected-frames flag */
#define WAL_PEER_PARAM_DATA_P4D 0x4Du   /* the entry data's halfword (0xFFFF gives 0x200) */
#define WAL_PEER_PARAM_OMI_CONFIG 0x4Eu
#define WAL_PEER_PARAM_PTK_M4 0x4Fu
#define WAL_PEER_PARAM_SEC_FLAG 0x5Cu      /* bit 11 of the security word */
#define WAL_PEER_PARAM_SEC_FLAG_ALT 0x5Du  /* the same bit */
#define WAL_PEER_PARAM_KEPT_61 0x61u       /* values kept in the peer, by the field that keeps them */
#define WAL_PEER_PARAM_QPEER_FLAG_14 0x6Cu /* sets the entry's flag bit 14 */
#define WAL_PEER_PARAM_FLAG_BYTE_BIT3 0x72u
#define WAL_PEER_PARAM_KEPT_73 0x73u
#define WAL_PEER_PARAM_KEPT_74 0x74u
#define WAL_PEER_PARAM_KEPT_75 0x75u
#define WAL_PEER_PARAM_KEPT_76 0x76u
#define WAL_PEER_PARAM_KEPT_7A 0x7Au
#define WAL_PEER_PARAM_KEPT_7D 0x7Du
/* Reads parameter id back into out (a field is given shifted down).
 * Statuses: 0 (also for ids above the maximum and ids without a value,
 * out untouched), 3 with out 0 for no peer (or no entry) and for ids 15
 * and 46 without a statistics block, 1 for id 54 without a hardware peer
 * record. */
#define WAL_PEER_PARAM_OK 0u
#define WAL_PEER_PARAM_E_NO_KEY 1u
#define WAL_PEER_PARAM_E_BAD 3u
#define WAL_PEER_PARAM_STATS_RATE0 15u /* statistics block word 0 */
#define WAL_PEER_PARAM_STATS_RATE1 46u /* statistics block word 144 */
#define WAL_PEER_PARAM_RX_STRIP_CTAG 54u
/* The hardware peer record's receive option word: bit 0 strips the C-tag. */
#define WAL_SW_PEER_KEY_RX_OPT 8u
#define WAL_SW_PEER_KEY_RX_STRIP_CTAG 1u
uint32_t wal_peer_get_param(const wal_peer *peer, uint32_t id, uint32_t *out);
#define WAL_PEER_PARAM_MSG 178u
/* The handler of WAL_PEER_PARAM_MSG (p1 the peer, p2 the id, p3 the value). */
void wal_peer_set_param_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Registers that handler (the pdev peer attach calls it). */
void wal_peer_param_msg_register(void);
/* The thread peer parameter 0 runs on ("WLAN BE" in this image). */
#define WAL_PEER_PARAM_THREAD 2u

/* Where the parameters land in the peer data block (byte offsets). */
#define WAL_PEER_DATA_P01_OFF 0x800u    /* u8 */
#define WAL_PEER_DATA_P02_OFF 0x801u    /* u8 */
#define WAL_PEER_DATA_P04_OFF 0x802u    /* u16 */
#define WAL_PEER_DATA_P06_OFF 0x804u    /* u16 */
#define WAL_PEER_DATA_P1E_OFF 0x806u    /* u16 */
#define WAL_PEER_DATA_P2B_OFF 0x808u    /* u8 */
#define WAL_PEER_DATA_P55_OFF 0x809u    /* u8 */
#define WAL_PEER_DATA_P5E_OFF 0x80Au    /* u8 */
#define WAL_PEER_DATA_P6F_OFF 0x80Bu    /* u8: bits 0-2 parameter 0x6F, 3-5 0x70 */
#define WAL_PEER_DATA_P42_OFF 0x80Cu    /* u32 */
#define WAL_PEER_DATA_P4A_OFF 0x810u    /* u32 */
#define WAL_PEER_DATA_P5F_OFF 0x814u    /* u16 */
#define WAL_PEER_DATA_P65_OFF 0x816u    /* u16: bit 1 */
#define WAL_PEER_DATA_P62_OFF 0x818u    /* u32: bit 19 */
#define WAL_PEER_DATA_PMODE_OFF 0x81Cu  /* u32 mode word: bits 0-2 rate-table index, 7 (0x09), 19 (0x47) */
#define WAL_PEER_DATA_PPHY_OFF 0x820u   /* u32 PHY word: bits 0-2 (0x26), 3-5 (0x21), 6-8 (0x3D), 9-11 (0x3E) */
#define WAL_PEER_DATA_P4D_OFF 0x824u    /* u16 */
#define WAL_PEER_DATA_POPT_OFF 0x828u   /* u32 option word (0x41) */
#define WAL_PEER_DATA_POMI_OFF 0x82Cu   /* u16 OMI: bits 0-2 and 6-8 NSS, 3-4 bandwidth */
#define WAL_PEER_DATA_PACTRL_OFF 0x830u /* u32 OMI control value (0x46) */
/* Security word bits. */
#define WAL_PEER_SEC_P5C (1u << 11)
#define WAL_PEER_SEC_QOS_SET (1u << 30)
/* Bit of feature_word every OMI parameter sets. */
#define QPEER_FEAT_OMI (1u << 17)
/* type_flags bits the association state uses. */
#define QPEER_T_ASSOC_SHIFT 10 /* bits 10-11 */
#define QPEER_T_AUTHORIZED (1u << 4)
/* Trace record kind of the parameters that record one. */
#define WAL_PEER_TRACE_PARAM 0x3000Au

/* A multi-link link gives up the link records of link_mask (a bit per
 * link index): their valid bits clear and the mask goes into bits 7-14 of
 * the own link's word.  WAL_ML_E_BAD_CFG with an error trace (nothing
 * changed) for a peer that is no multi-link link, or a mask that names
 * the own link or an index above 3. */
uint32_t wal_ml_peer_links_invalidate(uint32_t sw_peer_id, uint32_t hw_link_id, uint32_t link_mask);
/* The multi-link bits of the peer's address entry: word 11 bit 10 the
 * enable, bits 0-9 the ml_peer_id; committed.  WAL_AST_EINVAL (an error
 * trace) without an entry or for an id that does not fit. */
#define WAL_AST_W11_ML_ID_MASK 0x3FFu
#define WAL_AST_W11_ML_EN (1u << 10)
uint32_t wal_peer_ast_ml_bits_set(wal_peer *peer, uint32_t enable, uint32_t ml_peer_id);
/* Refreshes the MAC's address entry for a peer being created: an entry
 * the table holds for mac visible to the peer's pdev is committed and its
 * cached copy flushed; no entry, nothing. */
void wal_peer_ast_refresh(wal_peer *peer, const uint8_t mac[6]);
