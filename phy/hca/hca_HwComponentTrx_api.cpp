/*
 * The transceiver command stubs (hca_HwComponent_api.h): each packs its block and
 * hands the frame to processCmd of the object its id names.
 */
#include "phy/hca_HwComponent_api.h"

// Turns function calls into transceiver commands and returns the command's answer, cut to the
// declared type where that is narrower. A stub lists its argument words in v and their widths in
// w, entry for entry, and passes the word count along; the three must agree. The Sel stubs add a
// table k that maps a selector to an alternative command id, so that one argument layout serves a
// family. Thin wrappers call a Sel stub with a fixed selector, or hcaTrxCmdRaw with an id and two
// words. Nothing is checked or stored here, so callers answer for valid handles and addresses.
uint32_t hcaTrxCmd_10007(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 1, 1, 1};
    const uint32_t v[] = {p0, p1, p2, p3};
    return hcaCmdSend(HCA_COMP_TRX, 0x10007, w, 4, v);
}

// p2 is the selector and never enters the block: 1 stands for 0x1000E, and p0 and p1 are packed
// alike whichever command is chosen.
uint32_t hcaTrxCmdSel_10008(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 1};
    const uint32_t v[] = {p0, p1};
    // A row holds selector, command id, component and a kind value. The wrappers show the pairing:
    // hcaTrxCmd_11234 passes 20 to hcaTrxCmdSel_11200, whose row 20 holds 0x11234.
    static constexpr hcaCmdKind k[] = {{1, 0x1000E, HCA_COMP_TRX, HCA_KIND_ALL}};
    // The 1 is the number of rows in k and the 2 the number of words in w and v. They are
    // literals, so a new row or word means changing them by hand.
    return hcaCmdSendSel(HCA_COMP_TRX, 0x10008, k, 1, p2, w, 2, v);
}

// No row carries selector 0; it asks for the base command 0x10200 itself.
uint32_t hcaTrxCmd_10200(uint32_t p0, uint32_t p1) { return hcaTrxCmdSel_btcoex10200(p0, p1, 0); }

// Eleven alternatives share this block of two full words. The ids fall while the selectors rise,
// with a jump from 0x10207 to 0x10202 at selector 10, so a selector has to be looked up and cannot
// be computed from an id.
uint32_t hcaTrxCmdSel_btcoex10200(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x10217, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x1020E, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {3, 0x1020D, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {4, 0x1020C, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {5, 0x1020B, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {6, 0x1020A, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {7, 0x10209, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {8, 0x10208, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {9, 0x10207, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {10, 0x10202, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {11, 0x10201, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x10200, k, 11, p2, w, 2, v);
}

// The literal 11 ties this wrapper to one row. Renumbering the table without changing it would
// send another command with no compile error.
uint32_t hcaTrxCmd_10201(uint32_t p0, uint32_t p1) { return hcaTrxCmdSel_btcoex10200(p0, p1, 11); }

uint32_t hcaTrxCmd_10202(uint32_t p0, uint32_t p1) { return hcaTrxCmdSel_btcoex10200(p0, p1, 10); }

// The base command is 0x10203, not the 0x10200 of the name, and the block has a single word.
// hcaTrxCmdSel_btcoex10200 is the stub built on 0x10200.
uint32_t hcaTrxCmdSel_10200(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {p0};
    // These ids follow no numeric order: 2 gives 0x10204 but 3 gives 0x10219.
    static constexpr hcaCmdKind k[] = {{1, 0x1021A, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x10204, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {3, 0x10219, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {4, 0x10210, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x10203, k, 4, p1, w, 1, v);
}

// p1 travels with width 1 here, so it has to stay within 255; the 0x10200 family gives its second
// word the full width.
uint32_t hcaTrxCmd_10212(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 1};
    const uint32_t v[] = {p0, p1};
    return hcaCmdSend(HCA_COMP_TRX, 0x10212, w, 2, v);
}

// Row 1 of the 0x10203 table, so the block is p0 alone.
uint32_t hcaTrxCmd_1021A(uint32_t p0) { return hcaTrxCmdSel_10200(p0, 1); }

// The name is that of row 1, while the base id passed on is 0x10400. The middle word p1 has width
// 2.
uint32_t hcaTrxCmdSel_10401(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 2, 4};
    const uint32_t v[] = {p0, p1, p2};
    static constexpr hcaCmdKind k[] = {{1, 0x10401, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x10400, k, 1, p3, w, 3, v);
}

// A fixed 1 is the second word, which moves the parameters one place on: p1 is the third word and
// p2 the fourth, the one with width 2. The base id is 0x10406; 0x10407 is selector 1.
uint32_t hcaTrxCmdSel_10407(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 4, 4, 2, 4};
    const uint32_t v[] = {p0, 0x1, p1, p2, p3};
    static constexpr hcaCmdKind k[] = {{1, 0x10407, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x10406, k, 1, p4, w, 5, v);
}

// The block ends in a fixed 0 that callers cannot set, hence four words for three parameters.
uint32_t hcaTrxCmd_1040A(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4, 4, 4};
    const uint32_t v[] = {p0, p1, p2, 0x0};
    return hcaCmdSend(HCA_COMP_TRX, 0x1040A, w, 4, v);
}

// The second word is fixed at 6; only the first comes from the caller.
uint32_t hcaTrxCmd_1040B(uint32_t p0)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, 0x6};
    return hcaCmdSend(HCA_COMP_TRX, 0x1040B, w, 2, v);
}

// Selector 3 leads to 0x1080C, which the TPC sub-component handles as operation 13. There p0 is
// the handle and p1 the address of two 16-bit words, one GLUT word per chain.
uint32_t hcaTrxCmdSel_10800(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x10814, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x10812, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {3, 0x1080C, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x10800, k, 3, p2, w, 2, v);
}

// Ends in EnableCLPC, with the chain mask word fixed at 0. p1 is the threshold; its width of 2
// matches the receiver, which reads it as a signed 16-bit value.
uint32_t hcaTrxCmd_10801(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 4, 2};
    const uint32_t v[] = {p0, 0x0, p1};
    return hcaCmdSend(HCA_COMP_TRX, 0x10801, w, 3, v);
}

// The TPC operation behind this reads the first six words: handle, 2.4 GHz flag, chain mask, gain
// index, DAC gain and PA configuration. With fewer than six it would do nothing and return 0.
uint32_t hcaTrxCmd_10802(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5, uint32_t p6)
{
    static constexpr uint8_t w[] = {4, 4, 4, 4, 4, 4, 4};
    const uint32_t v[] = {p0, p1, p2, p3, p4, p5, p6};
    return hcaCmdSend(HCA_COMP_TRX, 0x10802, w, 7, v);
}

// The fourth word does not come from the caller: it is the address hcaCmdAddr gives for
// HCA_ADDR_CLPC_POINTS. p3 therefore becomes the fifth word.
uint32_t hcaTrxCmd_10804(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 1, 1, 4, 4};
    const uint32_t v[] = {p0, p1, p2, hcaCmdAddr(HCA_ADDR_CLPC_POINTS), p3};
    return hcaCmdSend(HCA_COMP_TRX, 0x10804, w, 5, v);
}

// p1, p4 and p5 are the narrow words. A parameter inserted in v alone would shift full words onto
// their width of 1.
uint32_t hcaTrxCmd_10805(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5, uint32_t p6)
{
    static constexpr uint8_t w[] = {4, 1, 4, 4, 1, 1, 4};
    const uint32_t v[] = {p0, p1, p2, p3, p4, p5, p6};
    return hcaCmdSend(HCA_COMP_TRX, 0x10805, w, 7, v);
}

// Ends in ReadPdadc. p2 is the chain mask, of which the receiver uses 16 bits, and p3 addresses
// two bytes, one per chain, that are written as zeros when the mask is refused.
uint32_t hcaTrxCmd_10807(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 2, 4};
    const uint32_t v[] = {p0, p1, p2, p3};
    return hcaCmdSend(HCA_COMP_TRX, 0x10807, w, 4, v);
}

// Here the last word is the narrow one, while 0x10809 below narrows the middle one. Both take
// three uint32_t, so swapping the two calls would still compile.
uint32_t hcaTrxCmd_10808(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4, 1};
    const uint32_t v[] = {p0, p1, p2};
    return hcaCmdSend(HCA_COMP_TRX, 0x10808, w, 3, v);
}

uint32_t hcaTrxCmd_10809(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 1, 4};
    const uint32_t v[] = {p0, p1, p2};
    return hcaCmdSend(HCA_COMP_TRX, 0x10809, w, 3, v);
}

// The block has no handle, just one word of width 1. The answer is cut to a byte, so 0x100 would
// read as 0.
uint8_t hcaTrxCmd_1080A(uint32_t p0)
{
    static constexpr uint8_t w[] = {1};
    const uint32_t v[] = {p0};
    return (uint8_t)hcaCmdSend(HCA_COMP_TRX, 0x1080A, w, 1, v);
}

// Ends in GetLatestThermValues: p1 addresses two bytes, one per chain, in which 0 stands for an
// invalid reading.
uint32_t hcaTrxCmd_1080D(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    return hcaCmdSend(HCA_COMP_TRX, 0x1080D, w, 2, v);
}

// Passes selector 0, which no row uses, to send 0x1080E itself.
uint32_t hcaTrxCmd_1080E(uint32_t p0, uint32_t p1) { return hcaTrxCmdSel_1080E(p0, p1, 0); }

// The two alternatives, 0x10823 and 0x1081C, inherit the base command's layout, including width 1
// for p1.
uint32_t hcaTrxCmdSel_1080E(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 1};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x10823, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x1081C, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x1080E, k, 2, p2, w, 2, v);
}

// p3 on the way in and the answer on the way out are both a byte wide, so neither can carry
// anything above bit 7.
uint8_t hcaTrxCmd_1080F(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 4, 1};
    const uint32_t v[] = {p0, p1, p2, p3};
    return (uint8_t)hcaCmdSend(HCA_COMP_TRX, 0x1080F, w, 4, v);
}

// Seven one-word alternatives. 0x10814 lies in the same id range but belongs to the table of
// 0x10800, whose block has two words.
uint32_t hcaTrxCmdSel_10813(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {p0};
    static constexpr hcaCmdKind k[] = {{1, 0x10826, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x10822, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {3, 0x10820, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {4, 0x1081F, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {5, 0x1081B, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {6, 0x10816, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {7, 0x10815, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x10813, k, 7, p1, w, 1, v);
}

// Selector 7 is the table's last row; new rows belong after it, with new numbers, so that this one
// stays valid.
uint32_t hcaTrxCmd_10815(uint32_t p0) { return hcaTrxCmdSel_10813(p0, 7); }

// Sent directly: the block equals that of the 0x10813 family, but its table has no row for this
// id.
uint32_t hcaTrxCmd_10819(uint32_t p0)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {p0};
    return hcaCmdSend(HCA_COMP_TRX, 0x10819, w, 1, v);
}

// Writes the crystal trims. Callers pass p1 second, but the block puts it after the two array
// addresses p2 and p3 and adds a fixed 1. The answer is 0 when the crystal locked on the trims and
// 1 otherwise.
uint8_t hcaTrxCmd_10A00(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 4, 1, 1};
    const uint32_t v[] = {p0, p2, p3, p1, 0x1};
    return (uint8_t)hcaCmdSend(HCA_COMP_TRX, 0x10A00, w, 5, v);
}

// Reads the crystal trims, with p1 moved behind p2 and p3 as in the write. The two addresses must
// be arrays with an entry per PHY, because the receiver stores at the PHY's index. The answer is
// CAPOUT.
uint32_t hcaTrxCmd_10A01(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 4, 1};
    const uint32_t v[] = {p0, p2, p3, p1};
    return hcaCmdSend(HCA_COMP_TRX, 0x10A01, w, 4, v);
}

// Starts the crystal calibration. The words keep the parameter order, unlike the trim read and
// write. p1 is the mode and p3 the gain index; the receiving operation does not read p2.
uint32_t hcaTrxCmd_10A02(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 1, 1, 2};
    const uint32_t v[] = {p0, p1, p2, p3};
    return hcaCmdSend(HCA_COMP_TRX, 0x10A02, w, 4, v);
}

// Three full words in parameter order, so an address fits in any of them.
uint32_t hcaTrxCmd_10C00(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {p0, p1, p2};
    return hcaCmdSend(HCA_COMP_TRX, 0x10C00, w, 3, v);
}

// Selector 1 gives the 0x10C06 of the name; the base id is 0x10C02.
uint32_t hcaTrxCmdSel_10C06(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x10C06, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x10C02, k, 1, p2, w, 2, v);
}

// Selectors 1 to 3 give 0x10E18, 0x10E0A and 0x10E04, so the lowest id has the highest number.
uint32_t hcaTrxCmdSel_10E03(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {p0, p1, p2};
    static constexpr hcaCmdKind k[] = {{1, 0x10E18, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x10E0A, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {3, 0x10E04, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x10E03, k, 3, p3, w, 3, v);
}

// 0x10E0E sits here and not in the table of 0x10E03, because that family's block is one word
// longer.
uint32_t hcaTrxCmdSel_10E05(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x10E0E, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x10E05, k, 1, p2, w, 2, v);
}

uint32_t hcaTrxCmd_10E07(uint32_t p0)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {p0};
    return hcaCmdSend(HCA_COMP_TRX, 0x10E07, w, 1, v);
}

uint32_t hcaTrxCmd_10E08(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    return hcaCmdSend(HCA_COMP_TRX, 0x10E08, w, 2, v);
}

// The answer is a signed 16-bit number: a low half of 0xFFFF comes back as -1.
int16_t hcaTrxCmd_10E0D(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 4, 4};
    const uint32_t v[] = {p0, p1, p2, p3};
    return (int16_t)hcaCmdSend(HCA_COMP_TRX, 0x10E0D, w, 4, v);
}

// p1 has width 1, unlike the second word of 0x10E08 above.
uint32_t hcaTrxCmd_10E17(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 1};
    const uint32_t v[] = {p0, p1};
    return hcaCmdSend(HCA_COMP_TRX, 0x10E17, w, 2, v);
}

// Selector 0 stands for the base command, as no row of that table uses it.
uint32_t hcaTrxCmd_11000(uint32_t p0, uint32_t p1) { return hcaTrxCmdSel_11000(p0, p1, 0); }

// One layout for 0x11000 and 0x1102A, each with its own wrapper. The other ids of this group go
// through hcaTrxCmdRaw instead.
uint32_t hcaTrxCmdSel_11000(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x1102A, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x11000, k, 1, p2, w, 2, v);
}

// From here to 0x11028 the commands take exactly two words and have no width table of their own.
// Numbering starts at p1, which is the first argument word, so it matches the p0 of the stubs
// above.
uint32_t hcaTrxCmd_11002(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x11002, p1, p2); }

uint32_t hcaTrxCmd_11004(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x11004, p1, p2); }

uint32_t hcaTrxCmd_11006(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x11006, p1, p2); }

uint32_t hcaTrxCmd_11008(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x11008, p1, p2); }

uint32_t hcaTrxCmd_11009(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x11009, p1, p2); }

uint32_t hcaTrxCmd_1100F(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x1100F, p1, p2); }

uint32_t hcaTrxCmd_11011(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x11011, p1, p2); }

uint32_t hcaTrxCmd_11013(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x11013, p1, p2); }

uint32_t hcaTrxCmd_11016(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x11016, p1, p2); }

uint32_t hcaTrxCmd_11018(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x11018, p1, p2); }

uint32_t hcaTrxCmd_1101A(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x1101A, p1, p2); }

uint32_t hcaTrxCmd_1101C(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x1101C, p1, p2); }

uint32_t hcaTrxCmd_1101E(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x1101E, p1, p2); }

uint32_t hcaTrxCmd_11020(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x11020, p1, p2); }

uint32_t hcaTrxCmd_11021(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x11021, p1, p2); }

// The ids have gaps, as between 0x11021 and 0x11023, so an id cannot be formed by counting stubs.
uint32_t hcaTrxCmd_11023(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x11023, p1, p2); }

uint32_t hcaTrxCmd_11024(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x11024, p1, p2); }

uint32_t hcaTrxCmd_11025(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x11025, p1, p2); }

uint32_t hcaTrxCmd_11026(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x11026, p1, p2); }

uint32_t hcaTrxCmd_11027(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x11027, p1, p2); }

uint32_t hcaTrxCmd_11028(uint32_t p1, uint32_t p2) { return hcaTrxCmdRaw(0x11028, p1, p2); }

// Row 1 of the 0x11000 table; unlike its raw neighbours it therefore gets its word widths from
// there.
uint32_t hcaTrxCmd_1102A(uint32_t p0, uint32_t p1) { return hcaTrxCmdSel_11000(p0, p1, 1); }

// Forty alternatives for a block of one word. The ids mostly fall as the selector rises, but 28
// gives 0x11208 between 0x11225 and 0x11222, and 31 to 34 give 0x1121C, 0x1121F, 0x1121E and
// 0x1121D. Look a number up in the table instead of counting.
uint32_t hcaTrxCmdSel_11200(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {p0};
    static constexpr hcaCmdKind k[] = {
        {1, 0x11262, HCA_COMP_TRX, HCA_KIND_ALL},  {2, 0x11260, HCA_COMP_TRX, HCA_KIND_ALL},
        {3, 0x1125D, HCA_COMP_TRX, HCA_KIND_ALL},  {4, 0x1125A, HCA_COMP_TRX, HCA_KIND_ALL},
        {5, 0x11258, HCA_COMP_TRX, HCA_KIND_ALL},  {6, 0x11257, HCA_COMP_TRX, HCA_KIND_ALL},
        {7, 0x11256, HCA_COMP_TRX, HCA_KIND_ALL},  {8, 0x11255, HCA_COMP_TRX, HCA_KIND_ALL},
        {9, 0x11254, HCA_COMP_TRX, HCA_KIND_ALL},  {10, 0x11253, HCA_COMP_TRX, HCA_KIND_ALL},
        {11, 0x11252, HCA_COMP_TRX, HCA_KIND_ALL}, {12, 0x11251, HCA_COMP_TRX, HCA_KIND_ALL},
        {13, 0x11250, HCA_COMP_TRX, HCA_KIND_ALL}, {14, 0x1124F, HCA_COMP_TRX, HCA_KIND_ALL},
        {15, 0x1124A, HCA_COMP_TRX, HCA_KIND_ALL}, {16, 0x11247, HCA_COMP_TRX, HCA_KIND_ALL},
        {17, 0x11242, HCA_COMP_TRX, HCA_KIND_ALL}, {18, 0x11241, HCA_COMP_TRX, HCA_KIND_ALL},
        {19, 0x1123B, HCA_COMP_TRX, HCA_KIND_ALL}, {20, 0x11234, HCA_COMP_TRX, HCA_KIND_ALL},
        {21, 0x11233, HCA_COMP_TRX, HCA_KIND_ALL}, {22, 0x11232, HCA_COMP_TRX, HCA_KIND_ALL},
        {23, 0x11231, HCA_COMP_TRX, HCA_KIND_ALL}, {24, 0x1122B, HCA_COMP_TRX, HCA_KIND_ALL},
        {25, 0x11229, HCA_COMP_TRX, HCA_KIND_ALL}, {26, 0x11227, HCA_COMP_TRX, HCA_KIND_ALL},
        {27, 0x11225, HCA_COMP_TRX, HCA_KIND_ALL}, {28, 0x11208, HCA_COMP_TRX, HCA_KIND_ALL},
        {29, 0x11222, HCA_COMP_TRX, HCA_KIND_ALL}, {30, 0x11221, HCA_COMP_TRX, HCA_KIND_ALL},
        {31, 0x1121C, HCA_COMP_TRX, HCA_KIND_ALL}, {32, 0x1121F, HCA_COMP_TRX, HCA_KIND_ALL},
        {33, 0x1121E, HCA_COMP_TRX, HCA_KIND_ALL}, {34, 0x1121D, HCA_COMP_TRX, HCA_KIND_ALL},
        {35, 0x11213, HCA_COMP_TRX, HCA_KIND_ALL}, {36, 0x11211, HCA_COMP_TRX, HCA_KIND_ALL},
        {37, 0x11210, HCA_COMP_TRX, HCA_KIND_ALL}, {38, 0x1120E, HCA_COMP_TRX, HCA_KIND_ALL},
        {39, 0x1120B, HCA_COMP_TRX, HCA_KIND_ALL}, {40, 0x11207, HCA_COMP_TRX, HCA_KIND_ALL}};
    // The 40 has to equal the number of rows; it is easy to overlook here, since the table has two
    // rows per line.
    return hcaCmdSendSel(HCA_COMP_TRX, 0x11200, k, 40, p1, w, 1, v);
}

// Same one-word block as the 0x11200 family, but with an id of its own outside that table.
uint32_t hcaTrxCmd_11203(uint32_t p0)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {p0};
    return hcaCmdSend(HCA_COMP_TRX, 0x11203, w, 1, v);
}

// Sends 0x1120A with four full words. The same id is selector 1 of hcaTrxCmdSel_11639, but that
// stub packs five words and gives the fourth width 1, so the two routes do not build the same
// block.
uint32_t paprd_GetTrainingGainIdx(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 4, 4};
    const uint32_t v[] = {p0, p1, p2, p3};
    return hcaCmdSend(HCA_COMP_TRX, 0x1120A, w, 4, v);
}

// 0x1123A and 0x11237 share two full words; the neighbouring 0x11216 family differs in giving its
// second word width 1, so a row cannot simply move between the two tables.
uint32_t hcaTrxCmdSel_11214(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x1123A, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x11237, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x11214, k, 2, p2, w, 2, v);
}

// Nine alternatives, each with a narrow p1. Selectors 4 to 7 cover 0x1123F down to 0x1123C without
// a gap; the others jump.
uint32_t hcaTrxCmdSel_11216(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 1};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x11248, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x11245, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {3, 0x11240, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {4, 0x1123F, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {5, 0x1123E, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {6, 0x1123D, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {7, 0x1123C, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {8, 0x11235, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {9, 0x1122E, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x11216, k, 9, p2, w, 2, v);
}

// Selector 0, the base command, since the table starts at 1.
uint8_t hcaTrxCmd_1121A(uint32_t p0) { return hcaTrxCmdSel_1121A(p0, 0); }

// The cut to eight bits applies to the base command and to the seven alternatives alike, so a
// command with a wider answer does not belong in this table.
uint8_t hcaTrxCmdSel_1121A(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {p0};
    static constexpr hcaCmdKind k[] = {{1, 0x11265, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x1125F, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {3, 0x1124C, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {4, 0x11239, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {5, 0x11238, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {6, 0x11230, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {7, 0x1122D, HCA_COMP_TRX, HCA_KIND_ALL}};
    return (uint8_t)hcaCmdSendSel(HCA_COMP_TRX, 0x1121A, k, 7, p1, w, 1, v);
}

// p1 has width 2 and sits between two full words.
uint32_t hcaTrxCmd_11228(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 2, 4};
    const uint32_t v[] = {p0, p1, p2};
    return hcaCmdSend(HCA_COMP_TRX, 0x11228, w, 3, v);
}

uint32_t hcaTrxCmd_1122F(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    return hcaCmdSend(HCA_COMP_TRX, 0x1122F, w, 2, v);
}

// 20 is the row of 0x11234 in the 0x11200 table; the number has no other link to the id.
uint32_t hcaTrxCmd_11234(uint32_t p0) { return hcaTrxCmdSel_11200(p0, 20); }

// The selectors run against the ids: 0x11238 is 5 and 0x11239 below is 4.
uint8_t hcaTrxCmd_11238(uint32_t p0) { return hcaTrxCmdSel_1121A(p0, 5); }

uint8_t hcaTrxCmd_11239(uint32_t p0) { return hcaTrxCmdSel_1121A(p0, 4); }

uint8_t hcaTrxCmd_11244(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 1};
    const uint32_t v[] = {p0, p1};
    return (uint8_t)hcaCmdSend(HCA_COMP_TRX, 0x11244, w, 2, v);
}

// p2 is the only narrow word, and the answer is cut to a byte although four words go in.
uint8_t hcaTrxCmd_11249(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 1, 4};
    const uint32_t v[] = {p0, p1, p2, p3};
    return (uint8_t)hcaCmdSend(HCA_COMP_TRX, 0x11249, w, 4, v);
}

// Adds a fixed 0 as third word, so the count is 3 for two parameters.
uint32_t hcaTrxCmd_1124D(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 1, 4};
    const uint32_t v[] = {p0, p1, 0x0};
    return hcaCmdSend(HCA_COMP_TRX, 0x1124D, w, 3, v);
}

// This wrapper and the six after it use selectors 13 down to 6 of the 0x11200 table. Selector 7
// belongs to 0x11256 and is skipped: 0x11255 passes 8 and 0x11257 passes 6.
uint32_t hcaTrxCmd_11250(uint32_t p0) { return hcaTrxCmdSel_11200(p0, 13); }

uint32_t hcaTrxCmd_11251(uint32_t p0) { return hcaTrxCmdSel_11200(p0, 12); }

uint32_t hcaTrxCmd_11252(uint32_t p0) { return hcaTrxCmdSel_11200(p0, 11); }

uint32_t hcaTrxCmd_11253(uint32_t p0) { return hcaTrxCmdSel_11200(p0, 10); }

uint32_t hcaTrxCmd_11254(uint32_t p0) { return hcaTrxCmdSel_11200(p0, 9); }

uint32_t hcaTrxCmd_11255(uint32_t p0) { return hcaTrxCmdSel_11200(p0, 8); }

uint32_t hcaTrxCmd_11257(uint32_t p0) { return hcaTrxCmdSel_11200(p0, 6); }

// The third word is the address for HCA_ADDR_PHYDEV_REG_CTX, looked up at each call, so callers
// neither know nor pass it.
uint32_t hcaTrxCmd_11259(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {p0, p1, hcaCmdAddr(HCA_ADDR_PHYDEV_REG_CTX)};
    return hcaCmdSend(HCA_COMP_TRX, 0x11259, w, 3, v);
}

// Selectors 1 to 6 run from 0x1177B down to 0x11643. p1 has width 1, which separates this family
// from the next one, 0x11603, whose second word is full.
uint32_t hcaTrxCmdSel_11602(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 1};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x1177B, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x11744, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {3, 0x116B3, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {4, 0x116AD, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {5, 0x11686, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {6, 0x11643, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x11602, k, 6, p2, w, 2, v);
}

// The base command is 0x11603, which the name does not show. p2 is the selector and the two words
// before it are the whole block.
uint32_t phyrf_TrxCmd195xx_k(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    // Numbering starts at 2, so selector 1 has no row. The ids fall from 2 to 18 and start again
    // high at 19 (0x117C7). Row 24 is the only one here whose kind value is not HCA_KIND_ALL.
    static constexpr hcaCmdKind k[] = {{2, 0x11793, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {3, 0x11787, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {4, 0x1174B, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {5, 0x11748, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {6, 0x11745, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {7, 0x1172F, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {8, 0x116F4, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {9, 0x116F2, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {10, 0x116D9, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {11, 0x116D7, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {12, 0x116C3, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {13, 0x1166D, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {14, 0x11622, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {15, 0x11610, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {16, 0x1160D, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {17, 0x11609, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {18, 0x11605, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {19, 0x117C7, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {20, 0x11781, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {21, 0x11766, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {22, 0x11755, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {23, 0x11705, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {24, 0x1164F, HCA_COMP_TRX, 4}};
    // 23 rows although the selectors reach 24, as there is no row 1.
    return hcaCmdSendSel(HCA_COMP_TRX, 0x11603, k, 23, p2, w, 2, v);
}

// The name is that of selector 2; the base id is 0x11604. The answer is taken as signed 16 bits
// for both rows.
int16_t hcaTrxCmdSel_116BB(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x117D0, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x116BB, HCA_COMP_TRX, HCA_KIND_ALL}};
    return (int16_t)hcaCmdSendSel(HCA_COMP_TRX, 0x11604, k, 2, p2, w, 2, v);
}

uint32_t hcaTrxCmdSel_11606(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 1};
    const uint32_t v[] = {p0, p1, p2};
    // Selector 2 is limited by kind value 8, unlike selector 1; copying a row must keep that last
    // field in mind.
    static constexpr hcaCmdKind k[] = {{1, 0x11621, HCA_COMP_TRX, HCA_KIND_ALL}, {2, 0x1178F, HCA_COMP_TRX, 8}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x11606, k, 2, p3, w, 3, v);
}

// Three full words and eight alternatives. The 0x11606 family above also has three words but
// narrows the third, so the two stubs are not interchangeable.
uint32_t hcaTrxCmdSel_11607(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {p0, p1, p2};
    static constexpr hcaCmdKind k[] = {{1, 0x117AE, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x1174D, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {3, 0x116BE, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {4, 0x11683, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {5, 0x11641, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {6, 0x1163F, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {7, 0x1163E, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {8, 0x1163A, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x11607, k, 8, p3, w, 3, v);
}

// Only selectors 2 and 4 have rows. The numbers are not positions: 0x11642 is the second row but
// needs selector 4.
uint32_t hcaTrxCmdSel_11608(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 4, 4, 4};
    const uint32_t v[] = {p0, p1, p2, p3};
    static constexpr hcaCmdKind k[] = {{2, 0x1167D, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {4, 0x11642, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x11608, k, 2, p4, w, 4, v);
}

// Six parameters become eight words: the reset state's address goes in second and that of the
// maximum transmit power fourth. So p1 is the third word, with width 2, and p2 follows as the
// fifth.
uint32_t hcaTrxCmd_1160B(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5)
{
    static constexpr uint8_t w[] = {4, 4, 2, 4, 4, 4, 4, 4};
    const uint32_t v[] = {
        p0, hcaCmdAddr(HCA_ADDR_RESET_STATE), p1, hcaCmdAddr(HCA_ADDR_RESET_MAX_TX_POWER), p2, p3, p4, p5};
    return hcaCmdSend(HCA_COMP_TRX, 0x1160B, w, 8, v);
}

// Ten alternatives with a narrow p1 and an answer cut to a byte. hcaTrxCmd_11732 is the fixed
// wrapper for selector 3.
uint8_t hcaTrxCmdSel_1160E(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 1};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x117CA, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x1174A, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {3, 0x11732, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {4, 0x116E0, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {5, 0x116C1, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {6, 0x116A9, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {7, 0x116A8, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {8, 0x11680, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {9, 0x1162E, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {10, 0x11618, HCA_COMP_TRX, HCA_KIND_ALL}};
    return (uint8_t)hcaCmdSendSel(HCA_COMP_TRX, 0x1160E, k, 10, p2, w, 2, v);
}

// 0x1163B of the name is selector 2; selector 1 is 0x117D2 and the base id is 0x11619.
uint32_t hcaTrxCmdSel_1163B(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 1};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x117D2, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x1163B, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x11619, k, 2, p2, w, 2, v);
}

// Four full words plus the selector p4, which makes five parameters; p4 is not part of the block.
uint32_t hcaTrxCmdSel_1161A(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 4, 4, 4};
    const uint32_t v[] = {p0, p1, p2, p3};
    static constexpr hcaCmdKind k[] = {{1, 0x1176F, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x1161A, k, 1, p4, w, 4, v);
}

// Same block as 0x1161A just above, but without a table, so it has no selector parameter.
uint32_t hcaTrxCmd_1161B(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 4, 4};
    const uint32_t v[] = {p0, p1, p2, p3};
    return hcaCmdSend(HCA_COMP_TRX, 0x1161B, w, 4, v);
}

// The first word is fixed at 0, so there is no handle to pass. p0 is the second word, with width
// 1, and p1 the selector.
uint32_t hcaTrxCmdSel_1161F(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 1};
    const uint32_t v[] = {0x0, p0};
    static constexpr hcaCmdKind k[] = {{1, 0x11620, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x1161F, k, 1, p1, w, 2, v);
}

// The base command is 0x11623; the number in the name matches neither it nor a row. Of the
// eighteen selectors, 9 to 18 fall steadily from 0x117B3 to 0x1163C, while 1 to 8 are out of order
// in places: 2 gives 0x11751 and 3 gives 0x11752.
uint32_t hcaTrxCmdSel_19622(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x1175E, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x11751, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {3, 0x11752, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {4, 0x1172E, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {5, 0x11707, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {6, 0x116FB, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {7, 0x1171A, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {8, 0x11647, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {9, 0x117B3, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {10, 0x117B2, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {11, 0x11799, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {12, 0x11773, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {13, 0x116D4, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {14, 0x116CD, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {15, 0x116C8, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {16, 0x116C7, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {17, 0x11698, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {18, 0x1163C, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x11623, k, 18, p2, w, 2, v);
}

// Thirteen words, and only p1 is narrow. With so many parameters of one type the compiler cannot
// notice a swap, so the order at the call site needs care.
uint32_t hcaTrxCmd_1162B(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5, uint32_t p6,
                         uint32_t p7, uint32_t p8, uint32_t p9, uint32_t p10, uint32_t p11, uint32_t p12)
{
    static constexpr uint8_t w[] = {4, 1, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
    const uint32_t v[] = {p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12};
    return hcaCmdSend(HCA_COMP_TRX, 0x1162B, w, 13, v);
}

// In this table the id is 0x116A8 minus the selector: 1 gives 0x116A7 and 3 gives 0x116A5.
uint32_t hcaTrxCmdSel_1162C(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 1};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x116A7, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x116A6, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {3, 0x116A5, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x1162C, k, 3, p2, w, 2, v);
}

// The base is 0x11630, yet selector 1 leads to 0x10E15 in another command group. The base id
// therefore does not tell which group finally gets the block.
uint32_t hcaTrxCmdSel_10E15(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {p0, p1, p2};
    static constexpr hcaCmdKind k[] = {{1, 0x10E15, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x11630, k, 1, p3, w, 3, v);
}

// Selectors 4 to 7 cover 0x1172B down to 0x11728 without a gap. The wrappers for 0x117BF, 0x11729
// and 0x11728 rely on rows 1, 6 and 7.
uint32_t hcaTrxCmdSel_11633(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {p0};
    static constexpr hcaCmdKind k[] = {{1, 0x117BF, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x117A4, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {3, 0x117A3, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {4, 0x1172B, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {5, 0x1172A, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {6, 0x11729, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {7, 0x11728, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {8, 0x11652, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x11633, k, 8, p1, w, 1, v);
}

// Has the same widths as 0x11638 below but keeps the parameter order: the narrow word is p3 here
// and p1 there.
uint32_t hcaTrxCmd_11637(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 4, 4, 1, 4};
    const uint32_t v[] = {p0, p1, p2, p3, p4};
    return hcaCmdSend(HCA_COMP_TRX, 0x11637, w, 5, v);
}

// The crystal correction stores its result through this call. p1 is moved behind p2 and p3, which
// are the addresses of the new CAPIN and CAPOUT, and p4 carries the signed offset as a plain word.
uint32_t hcaTrxCmd_11638(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 4, 4, 1, 4};
    const uint32_t v[] = {p0, p2, p3, p1, p4};
    return hcaCmdSend(HCA_COMP_TRX, 0x11638, w, 5, v);
}

// Counterpart of 0x11638 with the same reordering, but p4 is the address that receives the offset
// and not its value. The crystal correction passes selector 0 in p5; selector 1 turns the call
// into 0x1120A.
uint32_t hcaTrxCmdSel_11639(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5)
{
    static constexpr uint8_t w[] = {4, 4, 4, 1, 4};
    const uint32_t v[] = {p0, p2, p3, p1, p4};
    static constexpr hcaCmdKind k[] = {{1, 0x1120A, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x11639, k, 1, p5, w, 5, v);
}

// p2 is the narrow word and p3 the selector. Selector 2 has a fixed wrapper, hcaTrxCmd_116AA.
uint32_t hcaTrxCmdSel_11640(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 1};
    const uint32_t v[] = {p0, p1, p2};
    static constexpr hcaCmdKind k[] = {{1, 0x11790, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x116AA, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x11640, k, 2, p3, w, 3, v);
}

uint32_t hcaTrxCmd_11644(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 4, 4, 4, 4};
    const uint32_t v[] = {p0, p1, p2, p3, p4};
    return hcaCmdSend(HCA_COMP_TRX, 0x11644, w, 5, v);
}

// The answer is a signed byte: a low byte of 0xF6 comes back as -10. p3 has width 1 here, whereas
// hcaTrxCmdSel_11771 sends it as a full word.
int8_t hcaTrxCmdSel_11646(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 2, 1, 1};
    const uint32_t v[] = {p0, p1, p2, p3};
    static constexpr hcaCmdKind k[] = {{1, 0x11710, HCA_COMP_TRX, HCA_KIND_ALL}};
    return (int8_t)hcaCmdSendSel(HCA_COMP_TRX, 0x11646, k, 1, p4, w, 4, v);
}

// Two full words go in, but only the low byte of the answer comes back, with its sign.
int8_t hcaTrxCmd_1164B(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    return (int8_t)hcaCmdSend(HCA_COMP_TRX, 0x1164B, w, 2, v);
}

// The single parameter is the selector; the commands themselves take no words. Selectors 1 to 3
// leave the base's group for 0x10411, 0x1040F and 0x1040C.
uint32_t hcaTrxCmdSel_Multi2(uint32_t p0)
{
    static constexpr hcaCmdKind k[] = {{1, 0x10411, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x1040F, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {3, 0x1040C, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {4, 0x1179F, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {5, 0x116BC, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {6, 0x11681, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {7, 0x1166C, HCA_COMP_TRX, HCA_KIND_ALL}};
    // With a word count of 0 there is nothing to describe, so both arrays are passed as null.
    return hcaCmdSendSel(HCA_COMP_TRX, 0x1164C, k, 7, p0, nullptr, 0, nullptr);
}

// The name is that of selector 1, the base id is 0x11657, and the answer is a signed byte.
int8_t hcaTrxCmdSel_11771(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 2, 1, 4};
    const uint32_t v[] = {p0, p1, p2, p3};
    static constexpr hcaCmdKind k[] = {{1, 0x11771, HCA_COMP_TRX, HCA_KIND_ALL}};
    return (int8_t)hcaCmdSendSel(HCA_COMP_TRX, 0x11657, k, 1, p4, w, 4, v);
}

// Only p0 is a full word; p2 has width 2 and the rest width 1, so an address fits in p0 alone.
uint32_t hcaTrxCmd_1165C(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 1, 2, 1, 1};
    const uint32_t v[] = {p0, p1, p2, p3, p4};
    return hcaCmdSend(HCA_COMP_TRX, 0x1165C, w, 5, v);
}

// Selector 1 gives 0x1165E; the base, one lower, is 0x1165D. Both take p1 to p3 with width 1.
uint32_t hcaTrxCmdSel_1165E(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 1, 1, 1};
    const uint32_t v[] = {p0, p1, p2, p3};
    static constexpr hcaCmdKind k[] = {{1, 0x1165E, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x1165D, k, 1, p4, w, 4, v);
}

// No handle is sent; both words have width 1.
uint32_t hcaTrxCmd_1165F(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {1, 1};
    const uint32_t v[] = {p0, p1};
    return hcaCmdSend(HCA_COMP_TRX, 0x1165F, w, 2, v);
}

// The block opens with a narrow word instead of a full one. p1 to p4 have width 2, and only p5 can
// hold an address.
uint32_t hcaTrxCmd_11660(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5)
{
    static constexpr uint8_t w[] = {1, 2, 2, 2, 2, 4};
    const uint32_t v[] = {p0, p1, p2, p3, p4, p5};
    return hcaCmdSend(HCA_COMP_TRX, 0x11660, w, 6, v);
}

// Same layout as the 0x1165D family, but a row of its own: here the name is the base id and
// selector 1 gives 0x11665.
uint32_t hcaTrxCmdSel_11661(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 1, 1, 1};
    const uint32_t v[] = {p0, p1, p2, p3};
    static constexpr hcaCmdKind k[] = {{1, 0x11665, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x11661, k, 1, p4, w, 4, v);
}

// One narrow word fewer than 0x11661. The base id is 0x11662 and selector 1 gives the 0x11663 of
// the name.
uint32_t hcaTrxCmdSel_11663(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 1, 1};
    const uint32_t v[] = {p0, p1, p2};
    static constexpr hcaCmdKind k[] = {{1, 0x11663, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x11662, k, 1, p3, w, 3, v);
}

// Four narrow words after p0, one more than 0x11661 takes, and no selector: p4 here is data, while
// in hcaTrxCmdSel_11661 it chooses the command.
uint32_t hcaTrxCmd_11664(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 1, 1, 1, 1};
    const uint32_t v[] = {p0, p1, p2, p3, p4};
    return hcaCmdSend(HCA_COMP_TRX, 0x11664, w, 5, v);
}

// Selector 1 replaces 0x1166F by 0x11738; the three full words stay the same.
uint32_t hcaTrxCmdSel_1166F(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {p0, p1, p2};
    static constexpr hcaCmdKind k[] = {{1, 0x11738, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x1166F, k, 1, p3, w, 3, v);
}

// The caller gives one word; the reset state's address is added as the second.
uint32_t hcaTrxCmd_11670(uint32_t p0)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, hcaCmdAddr(HCA_ADDR_RESET_STATE)};
    return hcaCmdSend(HCA_COMP_TRX, 0x11670, w, 2, v);
}

// Two narrow words lie among full ones: p3 with width 1 and p5 with width 2.
uint32_t hcaTrxCmd_11675(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5)
{
    static constexpr uint8_t w[] = {4, 4, 4, 1, 4, 2};
    const uint32_t v[] = {p0, p1, p2, p3, p4, p5};
    return hcaCmdSend(HCA_COMP_TRX, 0x11675, w, 6, v);
}

// Sends 0x11617. The first three words are full, p3 has width 2, and p4 and p5 have width 1.
uint32_t bdf_GetRateTPCWithHWAdjustment(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5)
{
    static constexpr uint8_t w[] = {4, 4, 4, 2, 1, 1};
    const uint32_t v[] = {p0, p1, p2, p3, p4, p5};
    return hcaCmdSend(HCA_COMP_TRX, 0x11617, w, 6, v);
}

// The answer is cut to 16 bits, while 0x11677 below takes the same two narrow words and returns
// the full 32.
uint16_t hcaTrxCmd_11676(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {1, 1};
    const uint32_t v[] = {p0, p1};
    return (uint16_t)hcaCmdSend(HCA_COMP_TRX, 0x11676, w, 2, v);
}

uint32_t hcaTrxCmd_11677(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {1, 1};
    const uint32_t v[] = {p0, p1};
    return hcaCmdSend(HCA_COMP_TRX, 0x11677, w, 2, v);
}

uint32_t hcaTrxCmd_11678(uint32_t p0)
{
    static constexpr uint8_t w[] = {1};
    const uint32_t v[] = {p0};
    return hcaCmdSend(HCA_COMP_TRX, 0x11678, w, 1, v);
}

// The widths grow along the block: 1, 2, then 4, so only p2 can hold an address.
uint32_t hcaTrxCmd_1167B(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {1, 2, 4};
    const uint32_t v[] = {p0, p1, p2};
    return hcaCmdSend(HCA_COMP_TRX, 0x1167B, w, 3, v);
}

uint32_t hcaTrxCmd_11682(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5)
{
    static constexpr uint8_t w[] = {4, 1, 4, 4, 4, 4};
    const uint32_t v[] = {p0, p1, p2, p3, p4, p5};
    return hcaCmdSend(HCA_COMP_TRX, 0x11682, w, 6, v);
}

// Eleven words with four different places for narrow ones: p1, p6 and p9 have width 1, and p2 and
// p10 width 2. Check w against v word by word when changing this stub.
uint32_t hcaTrxCmd_11689(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5, uint32_t p6,
                         uint32_t p7, uint32_t p8, uint32_t p9, uint32_t p10)
{
    static constexpr uint8_t w[] = {4, 1, 2, 4, 4, 4, 1, 4, 4, 1, 2};
    const uint32_t v[] = {p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10};
    return hcaCmdSend(HCA_COMP_TRX, 0x11689, w, 11, v);
}

// Ten alternatives, all answering with a signed byte. Selectors 3 to 9 run from 0x116EE down to
// 0x116E8, which is 0x116F1 minus the selector; 1, 2 and 10 do not fit that rule.
int8_t hcaTrxCmdSel_1168F(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {p0};
    static constexpr hcaCmdKind k[] = {{1, 0x11758, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x1173A, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {3, 0x116EE, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {4, 0x116ED, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {5, 0x116EC, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {6, 0x116EB, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {7, 0x116EA, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {8, 0x116E9, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {9, 0x116E8, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {10, 0x116B8, HCA_COMP_TRX, HCA_KIND_ALL}};
    return (int8_t)hcaCmdSendSel(HCA_COMP_TRX, 0x1168F, k, 10, p1, w, 1, v);
}

// The second word is fixed at 0x40, so p1 is the third word and p2 the fourth, with width 1.
// Selector 2 gives the id of the name, selector 1 gives 0x116A4 and the base is 0x116A2.
uint32_t hcaTrxCmdSel_116A3(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 4, 1};
    const uint32_t v[] = {p0, 0x40, p1, p2};
    static constexpr hcaCmdKind k[] = {{1, 0x116A4, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x116A3, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x116A2, k, 2, p3, w, 4, v);
}

// Fixes selector 2 of the 0x11640 family, so p2 goes out with width 1.
uint32_t hcaTrxCmd_116AA(uint32_t p0, uint32_t p1, uint32_t p2) { return hcaTrxCmdSel_11640(p0, p1, p2, 2); }

// Returns a signed byte; p2 is the narrow word and p3 after it is full again.
int8_t hcaTrxCmd_116AC(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 1, 4};
    const uint32_t v[] = {p0, p1, p2, p3};
    return (int8_t)hcaCmdSend(HCA_COMP_TRX, 0x116AC, w, 4, v);
}

// Like 0x116B2 below it answers with 16 bits, but takes one more narrow word.
uint16_t hcaTrxCmd_116B1(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 1, 1};
    const uint32_t v[] = {p0, p1, p2};
    return (uint16_t)hcaCmdSend(HCA_COMP_TRX, 0x116B1, w, 3, v);
}

uint16_t hcaTrxCmd_116B2(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 1};
    const uint32_t v[] = {p0, p1};
    return (uint16_t)hcaCmdSend(HCA_COMP_TRX, 0x116B2, w, 2, v);
}

// The base is 0x116B4. Selector 2 gives the id of the name and selector 1 the next higher one,
// 0x116B6.
uint32_t hcaTrxCmdSel_116B5(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 1, 1, 1};
    const uint32_t v[] = {p0, p1, p2, p3};
    static constexpr hcaCmdKind k[] = {{1, 0x116B6, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {2, 0x116B5, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x116B4, k, 2, p4, w, 4, v);
}

// The block matches the 0x116B4 family, but this id has no row there and is sent on its own.
uint32_t hcaTrxCmd_116B7(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 1, 1, 1};
    const uint32_t v[] = {p0, p1, p2, p3};
    return hcaCmdSend(HCA_COMP_TRX, 0x116B7, w, 4, v);
}

// Selector 1 leads from base 0x116C2 to 0x1179D; for either, the answer is read as a signed byte.
int8_t hcaTrxCmdSel_1179D(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 1};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x1179D, HCA_COMP_TRX, HCA_KIND_ALL}};
    return (int8_t)hcaCmdSendSel(HCA_COMP_TRX, 0x116C2, k, 1, p2, w, 2, v);
}

// The base 0x116C6 and its one row, 0x1122A, lie in different command groups, so the name alone
// does not show where the base command goes.
uint32_t hcaTrxCmdSel_1122A(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 4, 1, 1};
    const uint32_t v[] = {p0, p1, p2, p3};
    static constexpr hcaCmdKind k[] = {{1, 0x1122A, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x116C6, k, 1, p4, w, 4, v);
}

// A command without words: p0 only selects, with 1 giving 0x11726 in place of 0x11725.
uint32_t hcaTrxCmdSel_11726(uint32_t p0)
{
    static constexpr hcaCmdKind k[] = {{1, 0x11726, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x11725, k, 1, p0, nullptr, 0, nullptr);
}

// Spares callers the selector, and since 0x11726 takes no words, it has no parameters at all.
uint32_t hcaTrxCmdSel_11726_k1(void) { return hcaTrxCmdSel_11726(1); }

// Row 7 of the 0x11633 table; 0x11729 below is row 6, one less for the higher id.
uint32_t hcaTrxCmd_11728(uint32_t p0) { return hcaTrxCmdSel_11633(p0, 7); }

uint32_t hcaTrxCmd_11729(uint32_t p0) { return hcaTrxCmdSel_11633(p0, 6); }

// Both narrow words follow p0, and the answer is a signed byte, so values from -128 to 127
// survive.
int8_t hcaTrxCmd_11730(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 1, 1};
    const uint32_t v[] = {p0, p1, p2};
    return (int8_t)hcaCmdSend(HCA_COMP_TRX, 0x11730, w, 3, v);
}

// Selector 3 of the 0x1160E table; the answer is already cut to a byte there.
uint8_t hcaTrxCmd_11732(uint32_t p0, uint32_t p1) { return hcaTrxCmdSel_1160E(p0, p1, 3); }

// Keeps the low 16 bits of the answer as an unsigned value.
uint16_t hcaTrxCmd_11735(uint32_t p0)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {p0};
    return (uint16_t)hcaCmdSend(HCA_COMP_TRX, 0x11735, w, 1, v);
}

// Selector 1 crosses over to 0x1000F in the 0x10000 group, with the same two narrow words after
// p0.
uint32_t hcaTrxCmdSel_1177A(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 1, 1};
    const uint32_t v[] = {p0, p1, p2};
    static constexpr hcaCmdKind k[] = {{1, 0x1000F, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_TRX, 0x1177A, k, 1, p3, w, 3, v);
}

// Three parameters become five words: the address for HCA_ADDR_LPI_CHAIN_TABLE goes in second and
// a fixed 0 last. The word with width 2 is therefore p1, as the third.
uint32_t hcaTrxCmd_1177E(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4, 2, 4, 4};
    const uint32_t v[] = {p0, hcaCmdAddr(HCA_ADDR_LPI_CHAIN_TABLE), p1, p2, 0x0};
    return hcaCmdSend(HCA_COMP_TRX, 0x1177E, w, 5, v);
}

// p5 is the one word with width 2 among narrow ones; p0 and p7, the first and last, are full. The
// answer is cut to a byte.
uint8_t hcaTrxCmd_11780(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5, uint32_t p6,
                        uint32_t p7)
{
    static constexpr uint8_t w[] = {4, 1, 1, 1, 1, 2, 1, 4};
    const uint32_t v[] = {p0, p1, p2, p3, p4, p5, p6, p7};
    return (uint8_t)hcaCmdSend(HCA_COMP_TRX, 0x11780, w, 8, v);
}

// Seven full words and a narrow one at the end, p7.
uint32_t hcaTrxCmd_11791(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5, uint32_t p6,
                         uint32_t p7)
{
    static constexpr uint8_t w[] = {4, 4, 4, 4, 4, 4, 4, 1};
    const uint32_t v[] = {p0, p1, p2, p3, p4, p5, p6, p7};
    return hcaCmdSend(HCA_COMP_TRX, 0x11791, w, 8, v);
}

uint32_t hcaTrxCmd_11792(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5)
{
    static constexpr uint8_t w[] = {4, 2, 1, 4, 4, 4};
    const uint32_t v[] = {p0, p1, p2, p3, p4, p5};
    return hcaCmdSend(HCA_COMP_TRX, 0x11792, w, 6, v);
}

// Differs from 0x11795 below only in its third word, which is full here and has width 2 there. A
// p2 above 65535 fits this command but not the other.
uint32_t hcaTrxCmd_11794(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 4, 4, 4, 1};
    const uint32_t v[] = {p0, p1, p2, p3, p4};
    return hcaCmdSend(HCA_COMP_TRX, 0x11794, w, 5, v);
}

uint32_t hcaTrxCmd_11795(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 4, 2, 4, 1};
    const uint32_t v[] = {p0, p1, p2, p3, p4};
    return hcaCmdSend(HCA_COMP_TRX, 0x11795, w, 5, v);
}

// One full word more than 0x11794 before the final narrow one, so the narrow word is p5 and not
// p4.
uint32_t hcaTrxCmd_1179A(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5)
{
    static constexpr uint8_t w[] = {4, 4, 4, 4, 4, 1};
    const uint32_t v[] = {p0, p1, p2, p3, p4, p5};
    return hcaCmdSend(HCA_COMP_TRX, 0x1179A, w, 6, v);
}

// p3 has width 2 between narrow words; nothing after p0 can hold an address.
uint32_t hcaTrxCmd_117B1(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 1, 1, 2, 1};
    const uint32_t v[] = {p0, p1, p2, p3, p4};
    return hcaCmdSend(HCA_COMP_TRX, 0x117B1, w, 5, v);
}

uint32_t hcaTrxCmd_117B4(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    return hcaCmdSend(HCA_COMP_TRX, 0x117B4, w, 2, v);
}

// Sends 0x1170F with three full words, the same block as the next stub, so only the id keeps the
// two apart.
uint32_t bdf_GetCtlSupportedInfo(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {p0, p1, p2};
    return hcaCmdSend(HCA_COMP_TRX, 0x1170F, w, 3, v);
}

uint32_t bdf_GetCtlExceptionValueBySubband(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {p0, p1, p2};
    return hcaCmdSend(HCA_COMP_TRX, 0x117B5, w, 3, v);
}

// Only p1 is narrow; p2 and p3 after it are full and can hold addresses.
uint32_t hcaTrxCmd_117BC(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 1, 4, 4};
    const uint32_t v[] = {p0, p1, p2, p3};
    return hcaCmdSend(HCA_COMP_TRX, 0x117BC, w, 4, v);
}

// Row 1 of the 0x11633 table, which lists this id first because it is the highest.
uint32_t hcaTrxCmd_117BF(uint32_t p0) { return hcaTrxCmdSel_11633(p0, 1); }

// p2 has width 2 and the last two words width 1; the other three are full.
uint32_t hcaTrxCmd_117C0(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5)
{
    static constexpr uint8_t w[] = {4, 4, 2, 4, 1, 1};
    const uint32_t v[] = {p0, p1, p2, p3, p4, p5};
    return hcaCmdSend(HCA_COMP_TRX, 0x117C0, w, 6, v);
}

// Despite the parameter's name the block gives it width 1, so only values up to 255 fit, and no
// handle goes along.
uint32_t hcaTrxCmd_117CE(uint32_t word)
{
    static constexpr uint8_t w[] = {1};
    const uint32_t v[] = {word};
    return hcaCmdSend(HCA_COMP_TRX, 0x117CE, w, 1, v);
}
