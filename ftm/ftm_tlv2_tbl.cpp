/*
 * The TLV2 vocabulary as the image holds it: the two parameter
 * dictionaries, the two signature tables and the command table, all
 * constant and built at compile time from the shared definition
 * (ftm_tlv2_vocab.h), so the host's encoder and this table cannot differ.
 *
 * Each row with a layout gets a filling routine: it writes every field's
 * default at its packed offset (arrays zero-filled, then the layout's
 * number of default elements copied; blobs zero) and records each field
 * with tlv2ParmRecord, in layout order.  A command without parameters
 * returns null at once.  Each row's wrapper calls the command's handler
 * slot when it is set and returns 1; the selector commands (61, 65, 171),
 * the debug print (203, 205) and the commands without parameters (100,
 * 105, 207) call their handlers with the argument the command fixes.
 *
 * A code whose row has no filling routine is refused by the processor;
 * rows are added with the handlers that serve them.
 */
#include "ftm/ftm_tlv2.h"

#include <array>
#include <cstring>

#include "ftm/ftm_tlv2_vocab.h"

namespace {

using namespace ftm_vocab;

constexpr tlv2ParmDesc desc_of(const parm_def &p)
{
    tlv2ParmDesc d{};
    d.key = parm_key(p);
    if (p.array)
        d.elems = p.elems;
    else
        d.dflt = p.dflt;
    d.bucket = parm_bucket(p.id);
    d.flags = parm_flags(p);
    return d;
}

template <size_t N>
constexpr std::array<tlv2ParmDesc, N> dict_of(uint32_t base)
{
    std::array<tlv2ParmDesc, N> a{};
    for (size_t i = 0; i < N; i++) {
        a[i].bucket = parm_bucket(base + (uint32_t)i);
        if (const parm_def *p = parm_find(base + (uint32_t)i))
            a[i] = desc_of(*p);
    }
    return a;
}

template <size_t N>
constexpr std::array<uint32_t, N> sigs_of(uint32_t base)
{
    std::array<uint32_t, N> a{};
    for (size_t i = 0; i < N; i++)
        a[i] = code_sig(base + (uint32_t)i);
    return a;
}

void put_le(uint8_t *p, uint32_t v, uint32_t width)
{
    for (uint32_t i = 0; i < width; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

/* The filling routine of layout L (an index into k_layouts). */
template <size_t L>
uint8_t *fill(uint8_t *area, tlv2ParmRec **buckets, const tlv2ParmDesc *)
{
    constexpr const layout_def &l = k_layouts[L];
    if (l.fields == nullptr)
        return nullptr;
    tlv2ParmRecordStart();
    uint32_t off = 0;
    for (uint32_t i = 0; i < l.n_fields; i++) {
        const field_def &f = l.fields[i];
        const parm_def *p = parm_find(f.id);
        const uint32_t n = field_bytes(f);
        memset(area + off, 0, n);
        if (!type_is_blob(p->type)) {
            const uint32_t w = type_width(p->type);
            if (!p->array)
                put_le(area + off, f.own_dflt ? f.dflt : p->dflt, w);
            else if (p->elems != nullptr)
                for (uint32_t k = 0; k < f.n_dflt && k < p->n_elems && k < f.count; k++)
                    put_le(area + off + k * w, (uint32_t)p->elems[k], w);
        }
        tlv2ParmRecord(f.id, off, buckets);
        off += n;
    }
    return area;
}

constexpr size_t layout_index(uint32_t code)
{
    for (size_t i = 0; i < N_LAYOUTS; i++)
        if (k_layouts[i].code == code)
            return i;
    return N_LAYOUTS;
}

template <uint32_t C>
constexpr tlv2_fill_fn fill_of()
{
    constexpr size_t i = layout_index(C);
    static_assert(i < N_LAYOUTS, "a row's code has a layout");
    return &fill<i>;
}

uint32_t wrap_none(uint8_t *) { return 1; }

template <ftm_area_handler ftm_handler_slots::*S>
uint32_t wrap_area(uint8_t *area)
{
    if (ftm_handlers.*S != nullptr)
        (ftm_handlers.*S)(area);
    return 1;
}

template <ftm_noarg_handler ftm_handler_slots::*S>
uint32_t wrap_noarg(uint8_t *)
{
    if (ftm_handlers.*S != nullptr)
        (ftm_handlers.*S)();
    return 1;
}

template <uint32_t SEL>
uint32_t wrap_selector(uint8_t *)
{
    if (ftm_handlers.ftmSelectorHandler != nullptr)
        ftm_handlers.ftmSelectorHandler(SEL);
    return 1;
}

template <uint32_t FIRST>
uint32_t wrap_dbg_print(uint8_t *area)
{
    if (ftm_handlers.cust_cal_dbg_print != nullptr)
        ftm_handlers.cust_cal_dbg_print(area, FIRST);
    return 1;
}

using S = ftm_handler_slots;

/* The rows that have a layout: {code, wrapper}. */
struct row_init {
    uint32_t code;
    tlv2_fill_fn fill;
    tlv2_wrap_fn wrap;
};
const row_init k_rows[] = {
    {1, fill_of<1>(), wrap_area<&S::tpcCALScheme>},
    {2, fill_of<2>(), wrap_none},
    {5, fill_of<5>(), wrap_area<&S::rxGainCal_chain>},
    {7, fill_of<7>(), wrap_area<&S::rxGainCal>},
    {9, fill_of<9>(), wrap_area<&S::ftmCmd9Handler>},
    {11, fill_of<11>(), wrap_area<&S::ftmCmd11Handler>},
    {14, fill_of<14>(), wrap_area<&S::txHandler>},
    {15, fill_of<15>(), wrap_area<&S::txStatusHandler>},
    {17, fill_of<17>(), wrap_area<&S::rxHandler>},
    {18, fill_of<18>(), wrap_area<&S::rxStatusHandler>},
    {20, fill_of<20>(), wrap_area<&S::resetHandler>},
    {24, fill_of<24>(), wrap_none},
    {28, fill_of<28>(), wrap_none},
    {35, fill_of<35>(), wrap_none},
    {36, fill_of<36>(), wrap_none},
    {37, fill_of<37>(), wrap_none},
    {39, fill_of<39>(), wrap_none},
    {40, fill_of<40>(), wrap_area<&S::ftmCmd40Handler>},
    {42, fill_of<42>(), wrap_area<&S::ftmCmd42Handler>},
    {44, fill_of<44>(), wrap_area<&S::tcmdConfigHandler>},
    {49, fill_of<49>(), wrap_area<&S::ftmCmd49Handler>},
    {51, fill_of<51>(), wrap_area<&S::ftmCmd51Handler>},
    {53, fill_of<53>(), wrap_area<&S::ftmCmd53Handler>},
    {56, fill_of<56>(), wrap_area<&S::segmentAckHandler>},
    {57, fill_of<57>(), wrap_area<&S::nextRspSegmentHandler>},
    {61, fill_of<61>(), wrap_selector<0>},
    {65, fill_of<65>(), wrap_selector<2>},
    {70, fill_of<70>(), wrap_area<&S::lmLoadHandler>},
    {72, fill_of<72>(), wrap_area<&S::lmTxBaseHandler>},
    {74, fill_of<74>(), wrap_area<&S::lmStartHandler>},
    {76, fill_of<76>(), wrap_area<&S::lmQueryHandler>},
    {80, fill_of<80>(), wrap_area<&S::lmConfigHandler>},
    {82, fill_of<82>(), wrap_area<&S::PHYDBGdumpHandler>},
    {83, fill_of<83>(), wrap_none},
    {100, fill_of<100>(), wrap_noarg<&S::ftmCmd100Handler>},
    {105, fill_of<105>(), wrap_noarg<&S::bdGetSizeHandler>},
    {116, fill_of<116>(), wrap_area<&S::lmResultsHandler>},
    {121, fill_of<121>(), wrap_area<&S::NEWXTALCALPROCHandler>},
    {129, fill_of<129>(), wrap_area<&S::ofdmaTonePlanHandler>},
    {137, fill_of<137>(), wrap_area<&S::dfsTestHandler>},
    {141, fill_of<141>(), wrap_area<&S::spectralCaptureHandler>},
    {143, fill_of<143>(), wrap_area<&S::spectralReadHandler>},
    {145, fill_of<145>(), wrap_area<&S::dfsPulseReadHandler>},
    {171, fill_of<171>(), wrap_selector<1>},
    {203, fill_of<203>(), wrap_dbg_print<1>},
    {205, fill_of<205>(), wrap_dbg_print<0>},
    {207, fill_of<207>(), wrap_noarg<&S::getCtlExceptionTableSizeHandler>},
    {223, fill_of<223>(), wrap_area<&S::rxGainCal_resultHandler>},
    {248, fill_of<248>(), wrap_area<&S::WsiConfigHandler>},
    {249, fill_of<249>(), wrap_area<&S::mloDoorbellHandler>},
    /* The calibration handlers. */
    {102, fill_of<102>(), wrap_area<&S::nfCalHandler>},
    {127, fill_of<127>(), wrap_area<&S::nfCalSaveHandler>},
    {159, fill_of<159>(), wrap_area<&S::tpcPwrOffsetHandler>},
    {196, fill_of<196>(), wrap_area<&S::TpcSetCalFreqHandler>},
    {225, fill_of<225>(), wrap_area<&S::skipCalDbRegenHandler>},
    {227, fill_of<227>(), wrap_area<&S::calDbRegenHandler>},
    {163, fill_of<163>(), wrap_area<&S::tpcCalChanHandler>},
    {165, fill_of<165>(), wrap_area<&S::tpcTgtPwrHandler>},
    {149, fill_of<149>(), wrap_area<&S::GetDpdLoopbackInfoHandler>},
    {179, fill_of<179>(), wrap_noarg<&S::opcStubHandler>},
    {32, fill_of<32>(), wrap_area<&S::ftmGetTgtPwrHandler>},
    {111, fill_of<111>(), wrap_area<&S::calBytesHandler>},
    {155, fill_of<155>(), wrap_area<&S::perChainForcedPwrHandler>},
    {113, fill_of<113>(), wrap_area<&S::txGainCtrlHandler>},
    {167, fill_of<167>(), wrap_area<&S::tpcCalParamHandler>},
    {30, fill_of<30>(), wrap_area<&S::ftmPhyQueryHandler>},
    {38, fill_of<38>(), wrap_area<&S::ftmPhyOptionHandler>},
    {186, fill_of<186>(), wrap_area<&S::opcCalPointHandler>},
    {10001, fill_of<10001>(), wrap_none},
    {10003, fill_of<10003>(), wrap_area<&S::ftmCmd10003Handler>},
    /* 10009 and 10010 share 82's and 83's routines. */
    {10009, fill_of<82>(), wrap_area<&S::PHYDBGdumpHandler>},
    {10010, fill_of<83>(), wrap_none},
    /* The unit-test, PHY debug and PHY/RF mode commands. */
    {63, fill_of<63>(), wrap_area<&S::ackHandler>},
    {69, fill_of<69>(), wrap_area<&S::setPhyRfModeHandler>},
    {78, fill_of<78>(), wrap_area<&S::genericUtfCmdHandler>},
    {184, fill_of<184>(), wrap_area<&S::PHYDBGdump2Handler>},
    {92, fill_of<92>(), wrap_area<&S::phyDbgReadHandler>},
    {183, fill_of<183>(), wrap_area<&S::phyDbgCaptureTrigHandler>},
    {10005, fill_of<10005>(), wrap_area<&S::loopbackHandler>},
    {59, fill_of<59>(), wrap_area<&S::bitWidthHandler>},
    {84, fill_of<84>(), wrap_area<&S::phyDbgWriteHandler>},
    {86, fill_of<86>(), wrap_area<&S::calRunHandler>},
    {88, fill_of<88>(), wrap_area<&S::combCalGroupHandler>},
    {90, fill_of<90>(), wrap_area<&S::phyDbgKind6Handler>},
    {94, fill_of<94>(), wrap_area<&S::phyDbgKind8Handler>},
    {181, fill_of<181>(), wrap_area<&S::phyDbgCaptureCfgHandler>},
    {182, fill_of<182>(), wrap_area<&S::phyDbgCaptureCfg2Handler>},
    {10007, fill_of<10007>(), wrap_area<&S::phyDebugModeHandler>},
    /* Board data, eFuse, versions and the CTL engine. */
    {96, fill_of<96>(), wrap_area<&S::efuseReadHandler>},
    {98, fill_of<98>(), wrap_area<&S::efuseWriteHandler>},
    {104, fill_of<104>(), wrap_area<&S::regOverrideHandler>},
    {107, fill_of<107>(), wrap_area<&S::bdReadHandler>},
    {109, fill_of<109>(), wrap_area<&S::xtalValueHandler>},
    {147, fill_of<147>(), wrap_area<&S::otpWriteHandler>},
    {169, fill_of<169>(), wrap_area<&S::bdWriteHandler>},
    {170, fill_of<170>(), wrap_area<&S::modifyBDFOTPFlagsHandler>},
    {176, fill_of<176>(), wrap_area<&S::eepromWriteHandler>},
    {177, fill_of<177>(), wrap_area<&S::eepromReadHandler>},
    {188, fill_of<188>(), wrap_area<&S::SetBDFVersionHandler>},
    {189, fill_of<189>(), wrap_area<&S::GetBDFVersionHandler>},
    {209, fill_of<209>(), wrap_area<&S::getCtlExceptionValueHandler>},
    {211, fill_of<211>(), wrap_area<&S::setCtlExceptionValueHandler>},
    {212, fill_of<212>(), wrap_area<&S::setCtlInfoHandler>},
    {213, fill_of<213>(), wrap_area<&S::getCtlInfoHandler>},
    {215, fill_of<215>(), wrap_area<&S::getCtlSupportedInfoHandler>},
    {217, fill_of<217>(), wrap_area<&S::getCtlSupportedChannsHandler>},
    {219, fill_of<219>(), wrap_area<&S::setCtlTpcTestScreenHandler>},
    {221, fill_of<221>(), wrap_area<&S::getCtlTpcFtmDataHandler>},
    {229, fill_of<229>(), wrap_area<&S::getCtlTpcFtmDataStandaloneHandler>},
    {173, fill_of<173>(), wrap_area<&S::bdfRecord2ReadHandler>},
    {241, fill_of<241>(), wrap_area<&S::bdfRecordReadHandler>},
    /* The transmit power calibration's measurement. */
    {3, fill_of<3>(), wrap_area<&S::tpcCal_measPower>},
    /* The ANI command. */
    {233, fill_of<233>(), wrap_area<&S::ftmAniHandler>},
    /* The auxiliary receive status. */
    {231, fill_of<231>(), wrap_area<&S::auxRxStatusHandler>},
    /* The PHY parameter and front-end commands. */
    {45, fill_of<45>(), wrap_area<&S::ftmCmd45Handler>},
    {47, fill_of<47>(), wrap_area<&S::ftmCmd47Handler>},
    {243, fill_of<243>(), wrap_area<&S::xFEMLowVoltageModeCtrl>},
};

struct rows {
    ftmCmdRow reg[TLV2_REG_CODES];
    ftmCmdRow ext[TLV2_EXT_ROWS];
};
rows make_rows()
{
    rows r{};
    for (const row_init &i : k_rows) {
        ftmCmdRow *row = i.code >= TLV2_EXT_BASE ? &r.ext[i.code - TLV2_EXT_BASE] : &r.reg[i.code];
        *row = {i.fill, i.wrap, nullptr};
    }
    return r;
}
const rows k_table = make_rows();

}  // namespace

constexpr std::array<tlv2ParmDesc, TLV2_REG_PARMS> tlv2ParmDict = dict_of<TLV2_REG_PARMS>(0);
constexpr std::array<tlv2ParmDesc, TLV2_EXT_PARMS> tlv2ParmDictExt = dict_of<TLV2_EXT_PARMS>(TLV2_EXT_BASE);
constexpr std::array<uint32_t, TLV2_REG_CODES> tlv2CmdSig = sigs_of<TLV2_REG_CODES>(0);
constexpr std::array<uint32_t, TLV2_EXT_SIGS> tlv2CmdSigExt = sigs_of<TLV2_EXT_SIGS>(TLV2_EXT_BASE);

namespace {

/* The blob flag comes only with a blob type (7-14), never with the array
 * flag; the walk refuses any other combination, which these dictionaries
 * therefore never present. */
template <size_t N>
constexpr bool blob_flags_hold(const std::array<tlv2ParmDesc, N> &d)
{
    for (const tlv2ParmDesc &e : d) {
        const uint8_t t = TLV2_TYPE_OF(e.flags);
        const bool blob = (e.flags & TLV2_FLAG_BLOB) != 0;
        if (blob != (t >= 7 && t <= TLV2_TYPE_VARBLOB) || (blob && (e.flags & TLV2_FLAG_ARRAY)))
            return false;
    }
    return true;
}
static_assert(blob_flags_hold(tlv2ParmDict) && blob_flags_hold(tlv2ParmDictExt), "blob entries carry blob types");

}  // namespace

const ftm_cmd_table ftmCmdTable = {TLV2_REG_CODES, k_table.reg, TLV2_EXT_ROWS, k_table.ext};

ftm_handler_slots ftm_handlers;

const tlv2ParmDesc *tlv2_parm_desc(uint32_t id)
{
    if (id >= TLV2_EXT_BASE)
        return id - TLV2_EXT_BASE < TLV2_EXT_PARMS ? &tlv2ParmDictExt[id - TLV2_EXT_BASE] : nullptr;
    return id < TLV2_REG_PARMS ? &tlv2ParmDict[id] : nullptr;
}
