/*
 * The command stubs of the hardware component objects.
 *
 * Procedural code of the PHY/RF layer and of the factory test reaches the
 * baseband (hcaComponentTable slot 0) and the transceiver (slot 1) only
 * through these functions.  A stub packs its parameters into an argument
 * block on its own stack (each field at the next offset that is a multiple
 * of its own width, the length taken up to a multiple of 4 unless the
 * block is one or two bytes), fills an hcaCmdFrame with the id, the length
 * and the block's address, hands it to the object's processCmd and returns
 * the answer unchanged (or its low 8 or 16 bits where the stub's result
 * type is narrower).  A selector (name with Sel) takes a kind as its last
 * parameter and sends the id listed for that kind, its default id for
 * every other kind; a few kinds go to the other object or send only the
 * first fields of the block.
 *
 * Stubs run on the caller's thread, take no lock and never allocate.  An
 * empty slot answers HCA_CMD_UNKNOWN with one error trace (hcaSlotCmd).
 */
#pragma once

#include <cstdint>

#include "phy/hca_HwComponent.h"

/* The largest block a stub sends (thirteen fields). */
#define HCA_BLOCK_MAX 64u
/* A field of a block is 1, 2 or 4 bytes wide. */
#define HCA_BLOCK_FIELDS_MAX 16u

/* Packs n fields of the given widths from vals into blk (HCA_BLOCK_MAX
 * bytes): the length the frame carries. */
uint32_t hcaBlockPack(uint8_t *blk, const uint8_t *widths, uint32_t n, const uint32_t *vals);

/* One alternative of a selector: the kind, the id it sends, the object and
 * the block length it sends (HCA_KIND_ALL: the whole block). */
#define HCA_KIND_ALL 0xFFu
struct hcaCmdKind {
    uint32_t kind;
    uint32_t id;
    uint8_t slot;
    uint8_t bytes;
};

/* Builds the frame of id from n fields and hands it to the object of slot. */
uint32_t hcaCmdSend(uint32_t slot, uint32_t id, const uint8_t *widths, uint32_t n, const uint32_t *vals);
/* The same for a selector: the id of kind among alts, else the default. */
uint32_t hcaCmdSendSel(uint32_t slot, uint32_t id, const hcaCmdKind *alts, uint32_t nalts, uint32_t kind,
                       const uint8_t *widths, uint32_t n, const uint32_t *vals);

/* Sends id to the transceiver with the block {p1:32, p2:32}. */
uint32_t hcaTrxCmdRaw(uint32_t id, uint32_t p1, uint32_t p2);

/* Records of global state whose address a stub writes into its block; the
 * module that owns a record registers it, an unregistered one reads 0. */
enum hcaCmdAddrId : uint32_t {
    HCA_ADDR_RESET_STATE,
    HCA_ADDR_RESET_MAX_TX_POWER,
    HCA_ADDR_MC_PAPRD_PARAMS,
    HCA_ADDR_CLPC_POINTS,
    HCA_ADDR_PHYDEV_REG_CTX,
    HCA_ADDR_LPI_CHAIN_TABLE,
    HCA_ADDRS
};
uint32_t hcaCmdAddr(uint32_t which);
void hcaCmdAddrSet(uint32_t which, const void *record);

/* The block layout of a command id: the number of fields and two bits per
 * field (1: 8, 2: 16, 3: 32 bits), field 0 in the low bits.  Null for an
 * id that no stub sends. */
struct hcaCmdLayout {
    uint32_t id;
    uint8_t fields;
    uint32_t widths;
};
const hcaCmdLayout *hcaCmdLayoutOf(uint32_t id);
/* The byte offset and width of field i of layout (i below fields). */
uint32_t hcaCmdFieldOffset(const hcaCmdLayout *layout, uint32_t i, uint32_t *width);
/* The byte count of a block of layout. */
uint32_t hcaCmdLayoutBytes(const hcaCmdLayout *layout);

/* ---- the factory test's interface stubs ------------------------------------------------------- */

uint32_t ftmIf_SetRxDeaf(uint32_t p0, uint32_t p1);
uint32_t ftmIf_SetRxListen(uint32_t p0);
/* The chip name of the transceiver's test interface into a buffer of p1
 * bytes at address p0 (at least 8 for a name); command 0x10C04. */
uint32_t ftmIf_GetChipName(uint32_t p0, uint32_t p1);

/* ---- the stubs ------------------------------------------------------------------------------ */

uint32_t hcaBbCmdSel_ani_103(uint32_t p0, uint32_t p1);
uint32_t hcaBbCmdSel_ani_10A(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaBbCmdSel_ani_10F(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaBbCmd_ani_10F(uint32_t p0, uint32_t p1);
uint32_t hcaBbCmd_ani_111(uint32_t p0, uint32_t p1);
uint32_t hcaBbCmdSel_ani_115(uint32_t p0, uint32_t p1);
uint8_t hcaBbCmd_ani_116(void);
uint32_t hcaBbCmd_ani_119(uint32_t p0);
uint32_t hcaBbCmdSel_rtt_303(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaBbCmd_reset_500(void);
uint32_t hcaBbCmdSel_reset_501(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaBbCmdSel_reset_502(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaBbCmdSel_reset_505(uint32_t p0, uint32_t p1);
uint16_t phyrf_reset_BbResetCmd50A_k0(uint32_t p0);
uint16_t hcaBbCmdSel_reset_509(uint32_t p0, uint32_t p1);
uint16_t phyrf_reset_BbResetCmd50A_k2(uint32_t p0);
uint32_t hcaBbCmd_reset_517(uint32_t p0, uint32_t p1, uint32_t p2);
int16_t hcaBbCmdSel_reset_555(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaBbCmdSel_reset_51D(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaBbCmdSel_reset_55F(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaBbCmd_reset_529(uint32_t p0, uint32_t p1);
uint32_t hcaBbCmd_reset_52F(uint32_t p0, uint32_t p1);
uint32_t hcaBbCmd_reset_544(uint32_t p0);
uint32_t hcaBbCmd_reset_546(uint32_t p0, uint32_t p1);
uint32_t hcaBbCmd_reset_54E(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaBbCmd_reset_55A(void);
uint32_t hcaBbCmd_reset_55B(uint32_t p0, uint32_t p1);
uint32_t hcaBbCmd_reset_564(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaBbCmd_reset_565(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint16_t hcaBbCmdSel_init_706(uint32_t p0);
uint32_t hcaBbCmd_phy_900(void);
uint32_t hcaBbCmd_phy_905(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint32_t hcaBbCmd_phy_906(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaBbCmdSel_phy_90E(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaBbCmdSel_spectral_B00(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaBbCmdSel_spectral_B05(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaBbCmd_spectral_B02(uint32_t p0, uint32_t p1);
uint32_t hcaBbCmd_spectral_B04(uint32_t p0, uint32_t p1);
uint32_t hcaBbCmd_spectral_B05(uint32_t p0, uint32_t p1);
uint32_t hcaBbCmdSel_debug_D02(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaBbCmdSel_pcssIf_110D(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint32_t hcaBbCmdSel_debug_D23(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaBbCmd_debug_D07(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5);
uint32_t hcaBbCmd_debug_D0A(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint32_t hcaBbCmd_xtal(uint32_t p0, uint32_t p1);
uint32_t hcaBbCmdSel_debug_D17(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaBbCmd_debug_D18(uint32_t p0);
uint32_t hcaBbCmd_debug_D19(void);
uint32_t hcaBbCmd_debug_D1A(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaBbCmd_debug_D21(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaBbCmd_debug_D22(uint32_t p0, uint32_t p1);
uint32_t hcaBbCmdSel_debug_D22(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaBbCmd_debug_D26(uint32_t p0, uint32_t p1);
uint32_t hcaBbCmd_spurMit_F00(uint32_t p0);
uint32_t hcaBbCmd_pcssIf_110E(void);
uint32_t hcaBbCmdSel_pcssIf_1111(uint32_t p0, uint32_t p1);
uint32_t hcaBbCmdSel_pcssIf_1110(uint32_t p0, uint32_t p1);
uint32_t hcaBbCmd_pcssIf_1116(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaBbCmd_pcssIf_111C(uint32_t p0, uint32_t p1);
uint32_t hcaBbCmd_pcssIf_111D(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaBbCmd_pcssIf_111E(uint32_t p0);
uint32_t hcaBbCmdSel_pcssIf_1122(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaBbCmd_pcssIf_1123(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint8_t hcaBbCmd_dfs_1506(uint32_t p0);
uint32_t hcaBbCmd_dfs_1509(uint32_t p0, uint32_t p1);
uint32_t hcaBbCmdSel_dfs_150D(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_10007(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmdSel_10008(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_10200(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmdSel_btcoex10200(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_10201(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmd_10202(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmdSel_10200(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmd_10212(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmd_1021A(uint32_t p0);
uint32_t hcaTrxCmdSel_10401(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmdSel_10407(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint32_t hcaTrxCmd_1040A(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_1040B(uint32_t p0);
uint32_t hcaTrxCmdSel_10800(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_10801(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmd_10802(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5, uint32_t p6);
uint32_t hcaTrxCmd_10804(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmd_10805(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5, uint32_t p6);
uint32_t hcaTrxCmd_10807(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmd_10808(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_10809(uint32_t p0, uint32_t p1, uint32_t p2);
uint8_t hcaTrxCmd_1080A(uint32_t p0);
uint32_t hcaTrxCmd_1080D(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmd_1080E(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmdSel_1080E(uint32_t p0, uint32_t p1, uint32_t p2);
uint8_t hcaTrxCmd_1080F(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmdSel_10813(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmd_10815(uint32_t p0);
uint32_t hcaTrxCmd_10819(uint32_t p0);
uint8_t hcaTrxCmd_10A00(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmd_10A01(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmd_10A02(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmd_10C00(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmdSel_10C06(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmdSel_10E03(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmdSel_10E05(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_10E07(uint32_t p0);
uint32_t hcaTrxCmd_10E08(uint32_t p0, uint32_t p1);
int16_t hcaTrxCmd_10E0D(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmd_10E17(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmd_11000(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmdSel_11000(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_11002(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_11004(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_11006(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_11008(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_11009(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_1100F(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_11011(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_11013(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_11016(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_11018(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_1101A(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_1101C(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_1101E(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_11020(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_11021(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_11023(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_11024(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_11025(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_11026(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_11027(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_11028(uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_1102A(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmdSel_11200(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmd_11203(uint32_t p0);
/* PAPRD slot 13 (command 0x1120A): the transmit gain index of GLUT index
 * p2 on chain p1 of PHY p0 into the u16 at address word p3. */
uint32_t paprd_GetTrainingGainIdx(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmdSel_11214(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmdSel_11216(uint32_t p0, uint32_t p1, uint32_t p2);
uint8_t hcaTrxCmd_1121A(uint32_t p0);
uint8_t hcaTrxCmdSel_1121A(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmd_11228(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_1122F(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmd_11234(uint32_t p0);
uint8_t hcaTrxCmd_11238(uint32_t p0);
uint8_t hcaTrxCmd_11239(uint32_t p0);
uint8_t hcaTrxCmd_11244(uint32_t p0, uint32_t p1);
uint8_t hcaTrxCmd_11249(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmd_1124D(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmd_11250(uint32_t p0);
uint32_t hcaTrxCmd_11251(uint32_t p0);
uint32_t hcaTrxCmd_11252(uint32_t p0);
uint32_t hcaTrxCmd_11253(uint32_t p0);
uint32_t hcaTrxCmd_11254(uint32_t p0);
uint32_t hcaTrxCmd_11255(uint32_t p0);
uint32_t hcaTrxCmd_11257(uint32_t p0);
uint32_t hcaTrxCmd_11259(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmdSel_11602(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t phyrf_TrxCmd195xx_k(uint32_t p0, uint32_t p1, uint32_t p2);
int16_t hcaTrxCmdSel_116BB(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmdSel_11606(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmdSel_11607(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmdSel_11608(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint32_t hcaTrxCmd_1160B(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5);
uint8_t hcaTrxCmdSel_1160E(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmdSel_1163B(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmdSel_1161A(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint32_t hcaTrxCmd_1161B(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmdSel_1161F(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmdSel_19622(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_1162B(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5, uint32_t p6,
                         uint32_t p7, uint32_t p8, uint32_t p9, uint32_t p10, uint32_t p11, uint32_t p12);
uint32_t hcaTrxCmdSel_1162C(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmdSel_10E15(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmdSel_11633(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmd_11637(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint32_t hcaTrxCmd_11638(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint32_t hcaTrxCmdSel_11639(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5);
uint32_t hcaTrxCmdSel_11640(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmd_11644(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
int8_t hcaTrxCmdSel_11646(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
int8_t hcaTrxCmd_1164B(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmdSel_Multi2(uint32_t p0);
int8_t hcaTrxCmdSel_11771(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint32_t hcaTrxCmd_1165C(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint32_t hcaTrxCmdSel_1165E(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint32_t hcaTrxCmd_1165F(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmd_11660(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5);
uint32_t hcaTrxCmdSel_11661(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint32_t hcaTrxCmdSel_11663(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmd_11664(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint32_t hcaTrxCmdSel_1166F(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmd_11670(uint32_t p0);
uint32_t hcaTrxCmd_11675(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5);
/* The rate's TPC with the hardware adjustment for one entry (command
 * 0x11617): {entry address (int16 in/out), a, b, c (16 bits), entry index,
 * phy-mode flag}; 1 when the entry was answered. */
uint32_t bdf_GetRateTPCWithHWAdjustment(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5);
uint16_t hcaTrxCmd_11676(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmd_11677(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmd_11678(uint32_t p0);
uint32_t hcaTrxCmd_1167B(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_11682(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5);
uint32_t hcaTrxCmd_11689(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5, uint32_t p6,
                         uint32_t p7, uint32_t p8, uint32_t p9, uint32_t p10);
int8_t hcaTrxCmdSel_1168F(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmdSel_116A3(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmd_116AA(uint32_t p0, uint32_t p1, uint32_t p2);
int8_t hcaTrxCmd_116AC(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint16_t hcaTrxCmd_116B1(uint32_t p0, uint32_t p1, uint32_t p2);
uint16_t hcaTrxCmd_116B2(uint32_t p0, uint32_t p1);
uint32_t hcaTrxCmdSel_116B5(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint32_t hcaTrxCmd_116B7(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
int8_t hcaTrxCmdSel_1179D(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmdSel_1122A(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint32_t hcaTrxCmdSel_11726(uint32_t p0);
uint32_t hcaTrxCmdSel_11726_k1(void);
uint32_t hcaTrxCmd_11728(uint32_t p0);
uint32_t hcaTrxCmd_11729(uint32_t p0);
int8_t hcaTrxCmd_11730(uint32_t p0, uint32_t p1, uint32_t p2);
uint8_t hcaTrxCmd_11732(uint32_t p0, uint32_t p1);
uint16_t hcaTrxCmd_11735(uint32_t p0);
uint32_t hcaTrxCmdSel_1177A(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmd_1177E(uint32_t p0, uint32_t p1, uint32_t p2);
uint8_t hcaTrxCmd_11780(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5, uint32_t p6,
                        uint32_t p7);
uint32_t hcaTrxCmd_11791(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5, uint32_t p6,
                         uint32_t p7);
uint32_t hcaTrxCmd_11792(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5);
uint32_t hcaTrxCmd_11794(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint32_t hcaTrxCmd_11795(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint32_t hcaTrxCmd_1179A(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5);
uint32_t hcaTrxCmd_117B1(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint32_t hcaTrxCmd_117B4(uint32_t p0, uint32_t p1);
/* The CTL exception value of the request record at address p1 for device
 * p0, its status into the word at address p2 (command 0x117B5). */
uint32_t bdf_GetCtlExceptionValueBySubband(uint32_t p0, uint32_t p1, uint32_t p2);
/* The board data's largest CTL bandwidth and transmit-chain word of region
 * p0 into the words at addresses p1 and p2 (command 0x1170F). */
uint32_t bdf_GetCtlSupportedInfo(uint32_t p0, uint32_t p1, uint32_t p2);
uint32_t hcaTrxCmd_117BC(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
uint32_t hcaTrxCmd_117BF(uint32_t p0);
uint32_t hcaTrxCmd_117C0(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5);
/* Word (0-3) of the board data's custom board-specific flags; 0 past them. */
uint32_t hcaTrxCmd_117CE(uint32_t word);
