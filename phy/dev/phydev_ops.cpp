/*
 * The PHY device operations table and its per-band operations, the 2.4 GHz
 * operation switch, the device descriptor with its parameters, and the
 * helpers the whole chip layer shares (band, PHY base, bandwidth class,
 * PCSS hold and release).
 */
#include <cstring>
#include <utility>

#include "hw/hwio.h"
#include "kora/kora.h"
#include "phy/phydev.h"
#include "phy/phydev_chip.h"
#include "phy/phydev_log.h"
#include "phy/phydev_testing.h"
#include "platform/cmnos/cmnos_delay.h"

uint32_t phyCalDbgFlags = 0;
const char phyDevVersionText[] = "WLSX_VERSION_STR_KELD";

namespace {

phyDevDescriptor g_desc;

constexpr uint32_t PCSS_HOLD_REG = 0x2900C8u;
constexpr uint32_t PCSS_REQ_REG = 0x480A8u;
constexpr uint32_t PCSS_RETRY_ROUNDS = 3u;
constexpr uint32_t PCSS_SETHOLD_ROUNDS = 200u;
constexpr uint32_t WLAN_TO_PHY0 = 0x300000u;

inline uint32_t rd(uint32_t a) { return hwio_read(a); }
inline void wr(uint32_t a, uint32_t v) { hwio_write(a, v); }
inline void set_bits(uint32_t a, uint32_t m) { wr(a, rd(a) | m); }
inline void clr_bits(uint32_t a, uint32_t m) { wr(a, rd(a) & ~m); }
inline void field(uint32_t a, uint32_t mask, uint32_t shift, uint32_t v)
{
    wr(a, (rd(a) & ~mask) | ((v << shift) & mask));
}

inline bool band24(void) { return phyDevBand() == PHYDEV_BAND_24G; }

void band_log(void)
{
    if (!(phyCalDbgFlags & PHY_DBG_BAND))
        return;
    if (band24())
        PHYDEV_LOG("this is Keld 2.4G Band");
    else
        PHYDEV_LOG("this is Pellor 5/6G Band");
}

inline uint8_t b0(const void *p) { return p != nullptr ? *(const uint8_t *)p : 0u; }

}  // namespace

uint32_t phyDevBand(void) { return kora_thread_ucb()[KORA_UCB_BAND]; }

/* ---- the 2.4 GHz operation switch -------------------------------------------- */

uint32_t phyDevOpSwitch(void *a0, void *a1, void *a2, uint32_t code)
{
    if (!band24()) {
        if (phyCalDbgFlags & PHY_DBG_BAND)
            PHYDEV_LOG("this is Pellor 5/6G Band");
        return 1;
    }
    if (phyCalDbgFlags & PHY_DBG_BAND)
        PHYDEV_LOG("this is Keld 2.4G Band");
    phyInput *in = (phyInput *)a0;
    uint8_t *p1 = (uint8_t *)a1;
    uint8_t *p2 = (uint8_t *)a2;
    const uint32_t base = in != nullptr ? phyInBase(in) : 0u;
    if (code == 0 || code > 158)
        return phyNoiseFloorCal(in, a1, a2);
    if (phyRegOpCode(code))
        return phyRegOp(code, in, p1, p2);
    switch (code) {
    case 1:
        if (b0(a1) == 0)
            phyPcssWakeAndHold(base);
        else
            phyPcssRelease(base);
        return 1;
    case 2: (void)phyM3Status(in, p2); return 1;
    case 18:
    case 19:
    case 20:
    case 100:
    case 101:
    case 143:
    case 146: {
        const uint32_t rc = phyM3Op(code, in, a1, a2);
        return code == 20 ? rc : 1u;
    }
    case 4:
    case 5:
    case 153: {
        const uint32_t rc = phyRttOp(code, in, a1, a2);
        return code == 4 ? 1u : rc;
    }
    case 7:
    case 8:
    case 22:
    case 28:
    case 57:
    case 58:
    case 73:
    case 74:
    case 75:
    case 104:
    case 105:
    case 106:
    case 107:
    case 108:
    case 128: {
        const uint32_t rc = phyRfaOp(code, in, a1, a2);
        return code == 57 || code == 58 || code == 75 || code == 104 ? rc : 1u;
    }
    case 3:
    case 6:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 34:
    case 35:
    case 36:
    case 69:
    case 70:
    case 71:
    case 72:
    case 96:
    case 97:
    case 98:
    case 121:
    case 122:
    case 123:
    case 124:
    case 125:
    case 155:
    case 158: {
        if (code == 96)
            PHYDEV_LOG("phyOLPCTempComp_ravelx");
        const uint32_t rc = phyCalOp(code, in, a1, a2);
        return code == 14 || code == 34 || code == 122 || code == 123 || code == 124 || code == 155 || code == 158 ? rc
                                                                                                                   : 1u;
    }
    case 15:
    case 16:
    case 17:
    case 41: (void)phyDbgCaptureOp(code, in, a1, a2); return 1;
    case 21:
    case 25:
    case 29:
    case 30:
    case 31:
    case 32:
    case 77:
    case 78:
    case 79:
    case 80:
    case 81:
    case 82:
    case 84:
    case 85:
    case 99:
    case 139:
    case 142:
    case 156: (void)phyPcssOp(code, in, a1, a2); return 1;
    case 26:
    case 109:
    case 120:
    case 133:
    case 138:
    case 140:
    case 150:
    case 151:
    case 152: (void)phyRxCfgOp(code, in, a1, a2); return 1;
    case 154:
    case 157: (void)phySpurOp(code, in, a1, a2); return 1;
    case 27: phyProgINI_ravelx(in); return 1;
    case 43: wr(base + 0x291BA0u, 0x2000u); return 1;
    case 76: field(base + 0x200058u, 0xFFu, 0, 0x08u); return 1;
    case 83:
        if (p2 != nullptr)
            phyWr32(p2, rd(base + 0x480B8u));
        return 1;
    case 94: field(base + 0x48030u, 0xFu, 0, 1u); return 1;
    case 141: clr_bits(base + 0x12A0u, 0xC0000001u); return 1;
    case 102: phyConfigBBStaticCsr_ravelx(in); return 1;
    case 110:
    case 111:
    case 112:
    case 113:
    case 114:
    case 116:
    case 135:
    case 136: phyIniStep(code, in, p1); return 1;
    case 118:
        if (p2 != nullptr) {
            p2[0] = 2;
            p2[1] = 8;
        }
        PHYDEV_LOG("HDL Version %d.%d.%d (Released On %s)", 2u, 8u, 0u, "03/08/2024");
        return 1;
    case 119: return phyRetention(in != nullptr ? in->phyId : 0u, p1);
    case 126: phyChannelSwitch_ravelx(in); return 1;
    case 127: phyWarmReset_ravelx(in); return 1;
    case 129: phySetXbar_ravelx(in, p2); return 1;
    case 130: phySetChainMaskField(in, p1); return 1;
    case 131: phySetChainMask_ravelx(in, p1); return 1;
    case 132: return phyReset_ravelx(in, p1);
    case 134: phySetHomeChanFlag(in); return 1;
    default:
        /* The codes that do nothing on this chip. */
        return 1;
    }
}

/* ---- per-band operations ------------------------------------------------------ */

namespace {

template <uint32_t C>
uint32_t code_op(void *a0, void *a1, void *a2)
{
    return phyDevOpSwitch(a0, a1, a2, C);
}

uint32_t band_log_op(void *, void *, void *)
{
    band_log();
    return 1;
}

uint32_t nop_both_op(void *, void *, void *) { return 1; }

template <uint32_t (*F)(phyInput *, void *)>
uint32_t only24_op(void *a0, void *a1, void *)
{
    if (!band24())
        return 1;
    (void)F((phyInput *)a0, a1);
    return 1;
}

uint32_t mm_paprd_reset(phyInput *in, void *) { return phy_dev_MmPaprdHwReset(in); }

uint32_t paprd_cmd_op(void *a0, void *a1, void *a2)
{
    if (!band24())
        return 1;
    return phyPaprdCmd_ravelx((phyInput *)a0, a1, a2);
}

uint32_t descriptor_op(void *a0, void *a1, void *) { return phyDevGetDescriptor(a0, a1); }

uint32_t set_param_op(void *, void *a1, void *a2)
{
    if (!band24())
        return 1;
    return phySetParam_ravelx((uint32_t)(uintptr_t)a1, (const uint8_t *)a2);
}

uint32_t get_param_op(void *, void *a1, void *a2)
{
    if (!band24())
        return 1;
    return phyGetParam_ravelx((uint32_t)(uintptr_t)a1, (uint8_t *)a2);
}

uint32_t dbg_cmd_op(void *a0, void *a1, void *) { return phyDbgCmd(a0, a1); }

template <uint32_t MODE>
uint32_t misc_op(void *a0, void *a1, void *)
{
    band_log();
    if (!band24())
        return 1;
    phyInput *in = (phyInput *)a0;
    switch (MODE) {
    case 0: phyWsiConfig(in); break;
    case 1: phySetDynPriChn_ravelx(in); break;
    case 2: (void)phyM3Op(101, in, a1, nullptr); break;
    default: (void)phyM3Op(100, in, a1, nullptr); break;
    }
    return 1;
}

struct id_code {
    uint16_t id;
    uint16_t code;
};

/* API id -> operation code of the code operations. */
constexpr id_code kCodeOps[] = {
    {0, 132},
    {366, 126},
    {369, 127},
    {371, 128},
    {331, 27},
    {259, 119},
    {356, 118},
    {254, 116},
    {253, 115},
    {252, 114},
    {251, 113},
    {250, 137},
    {249, 136},
    {248, 135},
    {247, 112},
    {246, 111},
    {245, 110},
    {229, 102},
    {375, 131},
    {374, 130},
    {372, 129},
    {242, 134},
    {227, 2},
    {225, 100},
    {92, 20},
    {93, 18},
    {94, 19},
    {228, 101},
    {194, 78},
    {57, 143},
    {335, 146},
    {29, 7},
    {95, 8},
    {97, 28},
    {305, 22},
    {164, 73},
    {166, 74},
    {167, 75},
    {144, 57},
    {145, 58},
    {238, 108},
    {237, 107},
    {236, 106},
    {234, 105},
    {233, 104},
    {362, 0},
    {160, 69},
    {161, 70},
    {162, 71},
    {163, 72},
    {60, 36},
    {7, 6},
    {51, 9},
    {293, 10},
    {314, 11},
    {315, 12},
    {311, 13},
    {109, 34},
    {110, 35},
    {292, 97},
    {313, 98},
    {312, 96},
    {361, 125},
    {231, 155},
    {261, 121},
    {86, 21},
    {89, 25},
    {101, 29},
    {102, 30},
    {103, 31},
    {105, 32},
    {100, 156},
    {140, 139},
    {143, 142},
    {192, 77},
    {195, 79},
    {196, 80},
    {197, 81},
    {198, 82},
    {201, 84},
    {202, 85},
    {222, 99},
    {300, 1},
    {117, 37},
    {118, 38},
    {119, 39},
    {120, 40},
    {122, 42},
    {125, 45},
    {128, 46},
    {129, 47},
    {130, 48},
    {131, 49},
    {132, 50},
    {133, 51},
    {134, 52},
    {135, 53},
    {137, 55},
    {138, 56},
    {147, 60},
    {148, 61},
    {149, 59},
    {150, 62},
    {151, 63},
    {153, 64},
    {154, 65},
    {155, 66},
    {156, 67},
    {158, 68},
    {203, 86},
    {204, 87},
    {206, 88},
    {208, 90},
    {209, 91},
    {210, 92},
    {212, 93},
    {215, 95},
    {123, 43},
    {142, 141},
    {168, 76},
    {200, 83},
    {213, 94},
    {70, 15},
    {71, 16},
    {80, 17},
    {121, 41},
    {40, 5},
    {43, 4},
    {343, 153},
    {90, 26},
    {240, 109},
    {139, 138},
    {141, 140},
    {244, 150},
    {243, 133},
    {260, 120},
    {337, 157},
    {339, 151},
    {340, 152},
    /* Ids whose case does nothing on this chip. */
    {87, 23},
    {88, 24},
    {106, 33},
    {113, 44},
    {114, 54},
    {116, 89},
    {124, 103},
    {136, 117},
    {207, 144},
    {230, 145},
    {255, 147},
};

constexpr uint16_t kBandLogIds[] = {21, 24, 27, 30, 34, 58, 74, 104, 112, 115, 264, 351, 352, 353, 373};

template <uint32_t... C>
constexpr void fill_codes(phyDevOpTable &t, std::integer_sequence<uint32_t, C...>)
{
    constexpr phyDevOp by_code[] = {&code_op<C>...};
    for (const id_code &e : kCodeOps)
        t.op[e.id] = by_code[e.code];
    t.op[PHYDEV_SLOT_CAL(0)] = by_code[158];
    t.op[PHYDEV_SLOT_CAL(3)] = by_code[14];
    t.op[PHYDEV_SLOT_CAL(5)] = by_code[3];
    t.op[PHYDEV_SLOT_CAL(12)] = by_code[122];
    t.op[PHYDEV_SLOT_CAL(13)] = by_code[123];
    t.op[PHYDEV_SLOT_CAL(14)] = by_code[124];
}

constexpr phyDevOpTable make_table(void)
{
    phyDevOpTable t{};
    fill_codes(t, std::make_integer_sequence<uint32_t, 159>{});
    for (uint16_t id : kBandLogIds)
        t.op[id] = &band_log_op;
    t.op[PHYDEV_SLOT_CAL(7)] = &band_log_op;
    t.op[PHYDEV_SLOT_CAL(9)] = &band_log_op;
    t.op[PHYDEV_SLOT_CAL(10)] = &band_log_op;
    t.op[PHYDEV_SLOT_CAL(11)] = &band_log_op;
    t.op[83] = &dbg_cmd_op;
    t.op[364] = &get_param_op;
    t.op[365] = &set_param_op;
    t.op[1] = &only24_op<phyM3Reg1140>;
    t.op[10] = &only24_op<mm_paprd_reset>;
    t.op[11] = &paprd_cmd_op;
    t.op[272] = &only24_op<phyPaprdTrainProgram>;
    t.op[334] = &only24_op<phyM3Reg1250>;
    t.op[341] = &only24_op<phyRttIntegrity>;
    t.op[303] = &nop_both_op;
    t.op[PHYDEV_SLOT_DESCRIPTOR] = &descriptor_op;
    t.op[PHYDEV_SLOT_MISC(0)] = &misc_op<0>;
    t.op[PHYDEV_SLOT_MISC(1)] = &misc_op<1>;
    t.op[PHYDEV_SLOT_MISC(2)] = &misc_op<2>;
    t.op[PHYDEV_SLOT_MISC(3)] = &misc_op<3>;
    return t;
}

}  // namespace

extern const phyDevOpTable phyDevOps;
constinit const phyDevOpTable phyDevOps = make_table();

/* ---- descriptor and parameters -------------------------------------------------- */

uint32_t phyDevGetDescriptor(void *, void *out)
{
    band_log();
    if (band24() && out != nullptr)
        *(void **)out = &g_desc;
    return 1;
}

namespace {

const char *env_name(uint32_t env)
{
    static const char *const kNames[] = {"UNKNOWN", "SYSSIM", "EMULATION", "SILICON"};
    return env < 4 ? kNames[env] : "UNKNOWN";
}

}  // namespace

uint32_t phySetParam_ravelx(uint32_t paramId, const uint8_t *value)
{
    const bool known = paramId == 1 || paramId == 2 || paramId == 3 || paramId == 5 || paramId == 7 || paramId == 8;
    if (!known || value == nullptr) {
        PHYDEV_LOG("ERROR: set parameter ID %d not yet implemented", paramId);
        return 0;
    }
    switch (paramId) {
    case 1:
        g_desc.wlanBase = phyRd32(value);
        PHYDEV_LOG_IF(PHY_DBG_PARAM, "wlan base: 0x%x", g_desc.wlanBase);
        break;
    case 2:
        g_desc.param8[0] = phyRd32(value);
        g_desc.param8[1] = phyRd32(value + 4);
        break;
    case 3:
        g_desc.env = phyRd32(value);
        if (phyCalDbgFlags & PHY_DBG_PARAM) {
            /* The name is printed; the record carries the environment's value. */
            WLAN_LOG(PHYDEV_LOG_MODULE, PHYDEV_LOG_LEVEL, "CHIP: KELD ENV: %d VER: WLSX_VERSION_STR_KELD", g_desc.env);
            if (phyDbgPrintHook != 0)
                phyDbgPrint("%s/%d: CHIP: %s ENV: %s VER: %s",
                            __func__,
                            __LINE__,
                            "KELD",
                            env_name(g_desc.env),
                            phyDevVersionText);
        }
        break;
    case 5: g_desc.bit1 = (uint8_t)((g_desc.bit1 & ~1u) | (value[0] & 1u)); break;
    case 7: g_desc.printCtrl = phyRd32(value); break;
    default: g_desc.printBus = phyRd32(value); break;
    }
    return 1;
}

uint32_t phyGetParam_ravelx(uint32_t paramId, uint8_t *out)
{
    const bool known = paramId >= 1 && paramId <= 8 && paramId != 6;
    if (!known || out == nullptr) {
        PHYDEV_LOG("ERROR: get parameter ID %d not yet implemented", paramId);
        return 0;
    }
    switch (paramId) {
    case 1: phyWr32(out, g_desc.wlanBase); break;
    case 2:
        phyWr32(out, g_desc.param8[0]);
        phyWr32(out + 4, g_desc.param8[1]);
        break;
    case 3: phyWr32(out, g_desc.env); break;
    case 4: phyWr32(out, (uint32_t)(uintptr_t)phyDevVersionText); break;
    case 5: out[0] = (uint8_t)((out[0] & ~1u) | (g_desc.bit1 & 1u)); break;
    case 7: phyWr32(out, g_desc.printCtrl); break;
    default: phyWr32(out, g_desc.printBus); break;
    }
    return 1;
}

void phydev_descriptor_reset(void) { g_desc = phyDevDescriptor{}; }

/* ---- shared helpers ------------------------------------------------------------------ */

uint32_t phyGetPhyBase(uint32_t phyId) { return phyId == 0 ? g_desc.wlanBase + WLAN_TO_PHY0 : 0u; }

void phyInitPhyInputBase(phyInput *in)
{
    phyWr32(in->phyBaseExt, 0);
    if (in->phyId == 0)
        phyWr32(in->phyBase, g_desc.wlanBase + WLAN_TO_PHY0);
}

uint32_t phyBwCodeToIdx(uint32_t bwCode)
{
    static const uint8_t kClass[10] = {0, 1, 2, 3, 3, 0, 0, 3, 4, 4};
    return bwCode < 10 ? kClass[bwCode] : 0u;
}

uint32_t phyPcssSettle(void)
{
    busy_wait_us(1);
    return 1;
}

void phyPcssWakeAndHold(uint32_t phyBase)
{
    if (phyBase == 0)
        return;
    set_bits(phyBase + PCSS_HOLD_REG, 1u << 1);
    phyPcssSettle();
    set_bits(phyBase + PCSS_REQ_REG, 1u);
}

void phyPcssRelease(uint32_t phyBase)
{
    if (phyBase == 0)
        return;
    const uint32_t hold = phyBase + PCSS_HOLD_REG;
    const uint32_t req = phyBase + PCSS_REQ_REG;
    set_bits(req, 1u);
    phyPcssSettle();
    set_bits(hold, 1u);
    phyPcssSettle();
    set_bits(req, 1u);
    for (uint32_t round = 0; round < PCSS_RETRY_ROUNDS && (rd(hold) & 1u); round++) {
        clr_bits(hold, 1u << 14);
        phyPcssSettle();
        clr_bits(hold, 1u);
        phyPcssSettle();
        set_bits(hold, 1u << 14);
        phyPcssSettle();
        set_bits(hold, 1u);
        phyPcssSettle();
        set_bits(req, 1u);
    }
}

uint32_t phyPcssSetHoldBit(uint32_t phyBase, uint32_t value)
{
    const uint32_t want = value & 1u;
    uint32_t rc = 0;
    for (uint32_t round = 0; round < PCSS_SETHOLD_ROUNDS; round++) {
        field(phyBase + 0x48000u, 1u << 10, 10, want ^ 1u);
        rc = phyPcssSettle();
        field(phyBase + 0x48000u, 1u << 10, 10, want);
        rc = phyPcssSettle();
        if (((rd(phyBase + PCSS_HOLD_REG) >> 10) & 1u) == want)
            break;
    }
    return rc;
}

uint32_t phyMsbPosition(uint32_t value)
{
    const uint32_t top = (value >> 23) & 1u;
    for (int32_t bit = 22; bit >= 15; bit--)
        if (((value >> bit) & 1u) != top)
            return (uint32_t)(bit - 14);
    return 0;
}
