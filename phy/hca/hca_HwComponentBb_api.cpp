/*
 * The baseband command stubs (hca_HwComponent_api.h): each packs its block and
 * hands the frame to processCmd of the object its id names.
 */
#include "phy/hca_HwComponent_api.h"

uint32_t hcaBbCmdSel_ani_103(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {p0};
    static constexpr hcaCmdKind k[] = {{1, 0x112, HCA_COMP_BB, HCA_KIND_ALL},
                                       {2, 0x10E, HCA_COMP_BB, HCA_KIND_ALL},
                                       {3, 0x10D, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0x103, k, 3, p1, w, 1, v);
}

uint32_t hcaBbCmdSel_ani_10A(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x118, HCA_COMP_BB, HCA_KIND_ALL},
                                       {2, 0x117, HCA_COMP_BB, HCA_KIND_ALL},
                                       {3, 0x114, HCA_COMP_BB, HCA_KIND_ALL},
                                       {4, 0x113, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0x10A, k, 4, p2, w, 2, v);
}

uint32_t hcaBbCmdSel_ani_10F(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x10F, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0x10C, k, 1, p2, w, 2, v);
}

uint32_t hcaBbCmd_ani_10F(uint32_t p0, uint32_t p1) { return hcaBbCmdSel_ani_10F(p0, p1, 1); }

uint32_t hcaBbCmd_ani_111(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 1};
    const uint32_t v[] = {p0, p1};
    return hcaCmdSend(HCA_COMP_BB, 0x111, w, 2, v);
}

uint32_t hcaBbCmdSel_ani_115(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {1};
    const uint32_t v[] = {p0};
    static constexpr hcaCmdKind k[] = {{1, 0x11414, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0x115, k, 1, p1, w, 1, v);
}

uint8_t hcaBbCmd_ani_116(void) { return (uint8_t)hcaCmdSend(HCA_COMP_BB, 0x116, nullptr, 0, nullptr); }

uint32_t hcaBbCmd_ani_119(uint32_t p0)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {p0};
    return hcaCmdSend(HCA_COMP_BB, 0x119, w, 1, v);
}

uint32_t hcaBbCmdSel_rtt_303(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x303, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0x302, k, 1, p2, w, 2, v);
}

uint32_t hcaBbCmd_reset_500(void) { return hcaCmdSend(HCA_COMP_BB, 0x500, nullptr, 0, nullptr); }

uint32_t hcaBbCmdSel_reset_502(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x540, HCA_COMP_BB, HCA_KIND_ALL}, {2, 0x53F, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0x502, k, 2, p2, w, 2, v);
}

uint32_t hcaBbCmdSel_reset_505(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {p0};
    static constexpr hcaCmdKind k[] = {{1, 0x568, HCA_COMP_BB, HCA_KIND_ALL},
                                       {2, 0x567, HCA_COMP_BB, HCA_KIND_ALL},
                                       {3, 0x566, HCA_COMP_BB, HCA_KIND_ALL},
                                       {4, 0x55E, HCA_COMP_BB, HCA_KIND_ALL},
                                       {5, 0x554, HCA_COMP_BB, HCA_KIND_ALL},
                                       {6, 0x541, HCA_COMP_BB, HCA_KIND_ALL},
                                       {7, 0x534, HCA_COMP_BB, HCA_KIND_ALL},
                                       {8, 0x52C, HCA_COMP_BB, HCA_KIND_ALL},
                                       {9, 0x527, HCA_COMP_BB, HCA_KIND_ALL},
                                       {10, 0x525, HCA_COMP_BB, HCA_KIND_ALL},
                                       {11, 0x524, HCA_COMP_BB, HCA_KIND_ALL},
                                       {12, 0x519, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0x505, k, 12, p1, w, 1, v);
}

uint16_t phyrf_reset_BbResetCmd50A_k0(uint32_t p0) { return hcaBbCmdSel_reset_509(p0, 0); }

uint16_t hcaBbCmdSel_reset_509(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {p0};
    static constexpr hcaCmdKind k[] = {{1, 0x50B, HCA_COMP_BB, HCA_KIND_ALL}, {2, 0x50A, HCA_COMP_BB, HCA_KIND_ALL}};
    return (uint16_t)hcaCmdSendSel(HCA_COMP_BB, 0x509, k, 2, p1, w, 1, v);
}

uint16_t phyrf_reset_BbResetCmd50A_k2(uint32_t p0) { return hcaBbCmdSel_reset_509(p0, 2); }

uint32_t hcaBbCmd_reset_517(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {p0, p1, p2};
    return hcaCmdSend(HCA_COMP_BB, 0x517, w, 3, v);
}

uint32_t hcaBbCmdSel_reset_501(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{2, 0x55C, HCA_COMP_BB, HCA_KIND_ALL},
                                       {3, 0x54F, HCA_COMP_BB, HCA_KIND_ALL},
                                       {4, 0x54C, HCA_COMP_BB, HCA_KIND_ALL},
                                       {5, 0x545, HCA_COMP_BB, HCA_KIND_ALL},
                                       {6, 0x538, HCA_COMP_BB, HCA_KIND_ALL},
                                       {7, 0x52B, HCA_COMP_BB, HCA_KIND_ALL},
                                       {8, 0x523, HCA_COMP_BB, HCA_KIND_ALL},
                                       {9, 0x51E, HCA_COMP_BB, HCA_KIND_ALL},
                                       {10, 0x51C, HCA_COMP_BB, HCA_KIND_ALL},
                                       {11, 0x513, HCA_COMP_BB, HCA_KIND_ALL},
                                       {12, 0x512, HCA_COMP_BB, HCA_KIND_ALL},
                                       {13, 0x511, HCA_COMP_BB, HCA_KIND_ALL},
                                       {14, 0x50E, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0x501, k, 13, p2, w, 2, v);
}

int16_t hcaBbCmdSel_reset_555(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x555, HCA_COMP_BB, HCA_KIND_ALL}};
    return (int16_t)hcaCmdSendSel(HCA_COMP_BB, 0x518, k, 1, p2, w, 2, v);
}

uint32_t hcaBbCmdSel_reset_51D(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {p0, p1, p2};
    static constexpr hcaCmdKind k[] = {{1, 0x54B, HCA_COMP_BB, HCA_KIND_ALL}, {2, 0x53C, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0x51D, k, 2, p3, w, 3, v);
}

uint32_t hcaBbCmdSel_reset_55F(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x56C, HCA_COMP_BB, HCA_KIND_ALL}, {2, 0x55F, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0x528, k, 2, p2, w, 2, v);
}

uint32_t hcaBbCmd_reset_529(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {p0, 0x5D, p1};
    return hcaCmdSend(HCA_COMP_BB, 0x529, w, 3, v);
}

uint32_t hcaBbCmd_reset_52F(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    return hcaCmdSend(HCA_COMP_BB, 0x52F, w, 2, v);
}

uint32_t hcaBbCmd_reset_544(uint32_t p0)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {p0, hcaCmdAddr(HCA_ADDR_RESET_STATE), 0x0};
    return hcaCmdSend(HCA_COMP_BB, 0x544, w, 3, v);
}

uint32_t hcaBbCmd_reset_546(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 1};
    const uint32_t v[] = {p0, p1};
    return hcaCmdSend(HCA_COMP_BB, 0x546, w, 2, v);
}

uint32_t hcaBbCmd_reset_54E(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 4, 1};
    const uint32_t v[] = {p0, p1, p2, p3};
    return hcaCmdSend(HCA_COMP_BB, 0x54E, w, 4, v);
}

uint32_t hcaBbCmd_reset_55A(void) { return hcaCmdSend(HCA_COMP_BB, 0x55A, nullptr, 0, nullptr); }

uint32_t hcaBbCmd_reset_55B(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {1, 1};
    const uint32_t v[] = {p0, p1};
    return hcaCmdSend(HCA_COMP_BB, 0x55B, w, 2, v);
}

uint32_t hcaBbCmd_reset_564(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 2, 2};
    const uint32_t v[] = {p0, p1, p2};
    return hcaCmdSend(HCA_COMP_BB, 0x564, w, 3, v);
}

uint32_t hcaBbCmd_reset_565(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 4, 1, 1, 4};
    const uint32_t v[] = {p0, p1, p2, p3, p4};
    return hcaCmdSend(HCA_COMP_BB, 0x565, w, 5, v);
}

uint16_t hcaBbCmdSel_init_706(uint32_t p0)
{
    static constexpr hcaCmdKind k[] = {{1, 0x708, HCA_COMP_BB, HCA_KIND_ALL}, {2, 0x10009, HCA_COMP_TRX, HCA_KIND_ALL}};
    return (uint16_t)hcaCmdSendSel(HCA_COMP_BB, 0x706, k, 2, p0, nullptr, 0, nullptr);
}

uint32_t hcaBbCmd_phy_900(void)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {hcaCmdAddr(HCA_ADDR_MC_PAPRD_PARAMS)};
    return hcaCmdSend(HCA_COMP_BB, 0x900, w, 1, v);
}

uint32_t hcaBbCmd_phy_905(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 4, 4, 4, 4};
    const uint32_t v[] = {p0, p1, p2, p3, p4};
    return hcaCmdSend(HCA_COMP_BB, 0x905, w, 5, v);
}

uint32_t hcaBbCmd_phy_906(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {p0, p1, p2};
    return hcaCmdSend(HCA_COMP_BB, 0x906, w, 3, v);
}

uint32_t hcaBbCmdSel_phy_90E(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x910, HCA_COMP_BB, HCA_KIND_ALL}, {2, 0x90F, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0x90E, k, 2, p2, w, 2, v);
}

uint32_t hcaBbCmdSel_spectral_B00(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 1};
    const uint32_t v[] = {p0, p1, p2};
    static constexpr hcaCmdKind k[] = {{1, 0xB03, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0xB00, k, 1, p3, w, 3, v);
}

uint32_t hcaBbCmdSel_spectral_B05(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 1};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0xB06, HCA_COMP_BB, HCA_KIND_ALL}, {2, 0xB05, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0xB01, k, 2, p2, w, 2, v);
}

uint32_t hcaBbCmd_spectral_B02(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {p0, p1, 0x0};
    return hcaCmdSend(HCA_COMP_BB, 0xB02, w, 3, v);
}

uint32_t hcaBbCmd_spectral_B04(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 1};
    const uint32_t v[] = {p0, p1};
    return hcaCmdSend(HCA_COMP_BB, 0xB04, w, 2, v);
}

uint32_t hcaBbCmd_spectral_B05(uint32_t p0, uint32_t p1) { return hcaBbCmdSel_spectral_B05(p0, p1, 2); }

uint32_t hcaBbCmdSel_debug_D02(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0xD20, HCA_COMP_BB, HCA_KIND_ALL}, {2, 0xD05, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0xD02, k, 2, p2, w, 2, v);
}

uint32_t hcaBbCmdSel_pcssIf_110D(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 4, 4, 4};
    const uint32_t v[] = {p0, p1, p2, p3};
    static constexpr hcaCmdKind k[] = {{1, 0x110D, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0xD03, k, 1, p4, w, 4, v);
}

uint32_t hcaBbCmdSel_debug_D23(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {p0, p1, p2};
    static constexpr hcaCmdKind k[] = {{1, 0xD25, HCA_COMP_BB, HCA_KIND_ALL}, {2, 0xD23, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0xD06, k, 2, p3, w, 3, v);
}

uint32_t hcaBbCmd_debug_D07(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5)
{
    static constexpr uint8_t w[] = {4, 1, 1, 1, 1, 1};
    const uint32_t v[] = {p0, p1, p2, p3, p4, p5};
    return hcaCmdSend(HCA_COMP_BB, 0xD07, w, 6, v);
}

uint32_t hcaBbCmd_debug_D0A(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    static constexpr uint8_t w[] = {4, 2, 1, 1, 1};
    const uint32_t v[] = {p0, p1, p2, p3, p4};
    return hcaCmdSend(HCA_COMP_BB, 0xD0A, w, 5, v);
}

uint32_t hcaBbCmd_xtal(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {p0};
    static constexpr hcaCmdKind k[] = {{1, 0x90D, HCA_COMP_BB, HCA_KIND_ALL}, {2, 0x10A05, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0xD0F, k, 2, p1, w, 1, v);
}

uint32_t hcaBbCmdSel_debug_D17(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0xD2B, HCA_COMP_BB, HCA_KIND_ALL},
                                       {2, 0xD2A, HCA_COMP_BB, HCA_KIND_ALL},
                                       {3, 0xD29, HCA_COMP_BB, HCA_KIND_ALL},
                                       {4, 0xD28, HCA_COMP_BB, HCA_KIND_ALL},
                                       {5, 0xD27, HCA_COMP_BB, HCA_KIND_ALL},
                                       {6, 0xD24, HCA_COMP_BB, HCA_KIND_ALL},
                                       {7, 0xD1F, HCA_COMP_BB, HCA_KIND_ALL},
                                       {8, 0xD1E, HCA_COMP_BB, HCA_KIND_ALL},
                                       {9, 0xD1C, HCA_COMP_BB, HCA_KIND_ALL},
                                       {10, 0xD1B, HCA_COMP_BB, HCA_KIND_ALL},
                                       {11, 0xD17, HCA_COMP_BB, HCA_KIND_ALL},
                                       {12, 0xD15, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0xD14, k, 12, p2, w, 2, v);
}

uint32_t hcaBbCmd_debug_D18(uint32_t p0)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {0x0, p0};
    return hcaCmdSend(HCA_COMP_BB, 0xD18, w, 2, v);
}

uint32_t hcaBbCmd_debug_D19(void) { return hcaCmdSend(HCA_COMP_BB, 0xD19, nullptr, 0, nullptr); }

uint32_t hcaBbCmd_debug_D1A(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 1, 2};
    const uint32_t v[] = {p0, p1, p2};
    return hcaCmdSend(HCA_COMP_BB, 0xD1A, w, 3, v);
}

uint32_t hcaBbCmd_debug_D21(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 1, 1};
    const uint32_t v[] = {p0, p1, p2};
    return hcaCmdSend(HCA_COMP_BB, 0xD21, w, 3, v);
}

uint32_t hcaBbCmd_debug_D22(uint32_t p0, uint32_t p1) { return hcaBbCmdSel_debug_D22(p0, p1, 0, 0); }

uint32_t hcaBbCmdSel_debug_D22(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {p0, p1, p2};
    static constexpr hcaCmdKind k[] = {{1, 0xD26, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0xD22, k, 1, p3, w, 3, v);
}

uint32_t hcaBbCmd_debug_D26(uint32_t p0, uint32_t p1) { return hcaBbCmdSel_debug_D22(p0, 0, p1, 1); }

uint32_t hcaBbCmd_spurMit_F00(uint32_t p0)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, hcaCmdAddr(HCA_ADDR_RESET_STATE)};
    return hcaCmdSend(HCA_COMP_BB, 0xF00, w, 2, v);
}

uint32_t hcaBbCmd_pcssIf_110E(void) { return hcaCmdSend(HCA_COMP_BB, 0x110E, nullptr, 0, nullptr); }

uint32_t hcaBbCmdSel_pcssIf_1111(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {p0};
    static constexpr hcaCmdKind k[] = {{1, 0x1111, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0x110F, k, 1, p1, w, 1, v);
}

uint32_t hcaBbCmdSel_pcssIf_1110(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {p0};
    static constexpr hcaCmdKind k[] = {{1, 0x1126, HCA_COMP_BB, HCA_KIND_ALL}, {2, 0x1120, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0x1110, k, 2, p1, w, 1, v);
}

uint32_t hcaBbCmd_pcssIf_1116(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {p0, p1, p2};
    return hcaCmdSend(HCA_COMP_BB, 0x1116, w, 3, v);
}

uint32_t hcaBbCmd_pcssIf_111C(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    return hcaCmdSend(HCA_COMP_BB, 0x111C, w, 2, v);
}

uint32_t hcaBbCmd_pcssIf_111D(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {p0, p1, p2};
    return hcaCmdSend(HCA_COMP_BB, 0x111D, w, 3, v);
}

uint32_t hcaBbCmd_pcssIf_111E(uint32_t p0)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, 0x1};
    return hcaCmdSend(HCA_COMP_BB, 0x111E, w, 2, v);
}

uint32_t hcaBbCmdSel_pcssIf_1122(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0xF01, HCA_COMP_BB, HCA_KIND_ALL},
                                       {2, 0x1125E, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {3, 0x1040E, HCA_COMP_TRX, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0x1122, k, 3, p2, w, 2, v);
}

uint32_t hcaBbCmd_pcssIf_1123(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    static constexpr uint8_t w[] = {4, 4, 4, 4};
    const uint32_t v[] = {p0, p1, p2, p3};
    return hcaCmdSend(HCA_COMP_BB, 0x1123, w, 4, v);
}

uint8_t hcaBbCmd_dfs_1506(uint32_t p0)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {p0};
    return (uint8_t)hcaCmdSend(HCA_COMP_BB, 0x1506, w, 1, v);
}

uint32_t hcaBbCmd_dfs_1509(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 4, 4};
    const uint32_t v[] = {p0, hcaCmdAddr(HCA_ADDR_RESET_STATE), p1};
    return hcaCmdSend(HCA_COMP_BB, 0x1509, w, 3, v);
}

uint32_t hcaBbCmdSel_dfs_150D(uint32_t p0, uint32_t p1, uint32_t p2)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    static constexpr hcaCmdKind k[] = {{1, 0x150E, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0x150D, k, 1, p2, w, 2, v);
}
