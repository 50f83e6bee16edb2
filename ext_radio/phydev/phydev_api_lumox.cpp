/*
 * The chip API switch of the attached chip, its entries and code table,
 * the guarded direct entries, the PHY device parameters, the shared
 * lookups and the dispatcher table of this image (phydev_lumox.h).
 */
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "ext_radio/phydev/phydev_lumox.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "phy/phycal.h"
#include "phy/phydev_chip.h"
#include "phy/phydev_ini.h"
#include "phy/phydev_log.h"

// Serves PHY requests for the attached chip through one table of three-argument functions. Most
// numbered operations enter through generated entries that add their code and call
// phyDevChipApi_lumox, which traces, turns process 2 away and lets arm() do the work or hand it
// on. Parameter requests, descriptor requests and the guarded operations have table slots of their
// own and repeat the process test themselves. Parameters live in one static block, shared by the
// getter, the setter and the descriptor request. phyDevLumoxInstall must select the table before
// any request can arrive here, including the one its register-base hook sends.
const char phyLxVersionText[] = "WLSX_VERSION_STR_LUMOX";

namespace {

// Zero at start, so env reads 0 (unknown) until parameter 3 is set or phyGetEnvironment_lumox
// fills it in. Nothing here locks it.
phyLxParamBlock g_params;

inline uint32_t rd(uint32_t a) { return hwio_read(a); }
inline void wr(uint32_t a, uint32_t v) { hwio_write(a, v); }

inline bool api_log(void) { return (phyCalDbgFlags & PHY_LX_API_LOG) != 0; }

/* The two per-PHY INI tables of codes 121 and 146 (one table per PHY). */
const phyIniRow *const kIniTableA[2] = {nullptr, nullptr};
const phyIniRow *const kIniTableB[2] = {nullptr, nullptr};

/* The chain block numbers of each PHY's two chains. */
const uint32_t kChainPairs[2][2] = {{0, 1}, {2, 3}};

/* Bandwidth index of each width code. */
const uint8_t kBwIdx[10] = {0, 1, 2, 3, 3, 0, 0, 3, 4, 4};

// Reinterprets the same memory and converts nothing, so phyInput and phyDevContext have to agree
// on the fields the callee reads.
inline phyInput *as_input(void *ctx) { return (phyInput *)ctx; }

void trace_code(uint32_t code)
{
    // The bounds match the test in phyDevChipApi_lumox, where 0 and anything from 171 up go to the
    // noise floor calibration; change both together.
    if (code >= 1 && code < PHY_LX_CODES)
        PHYDEV_LOG("phyDevChipApi_lumox: API code %d", code);
    else
        PHYDEV_LOG("phyDevChipApi_lumox: API code %d out of range, noise floor entry", code);
}

/* The codes whose arm hands back the operation's result. */
constexpr uint8_t kPassCodes[] = {1,   3,   5,   7,   18,  25,  63,  64,  124, 127,
                                  128, 129, 130, 131, 132, 133, 142, 166, 169, 170};

// Runs one code in the range 1 to 170. The value returned here reaches the caller just for the
// codes in kPassCodes; for the rest the switch replaces it with 1.
uint32_t arm(uint32_t code, phyDevContext *c, uint8_t *args, uint8_t *out)
{
    // lxBase gives 0 for a null context, so the base tests below also cover a missing context.
    const uint32_t base = lxBase(c);
    switch (code) {
    case 1: return phyGetChipVersionApi_lumox(c, out);
    case 4:
        // The decoder gets both records or is not called; a request lacking either still answers
        // 1.
        if (args != nullptr && out != nullptr)
            phyRuAllocDecode_lumox(args, out);
        return 1;
    case 126: phyFemCtrlWords_lumox(c, args); return 1;
    case 137: set_synth_channel_lumox(c); return 1;
    case 153: phyFemInitSeq_lumox(c); return 1;
    case 12:
        // Written byte by byte through lxWr32, so out needs four bytes but no alignment.
        if (out != nullptr)
            lxWr32(out, 8);
        return 1;
    case 29:
        if (base != 0)
            wr(base + 0xC0008u, rd(base + 0xC0008u) | 1u);
        return 1;
    case 49:
        if (base != 0)
            wr(base + 0x291BE0u, 0x2000u);
        return 1;
    case 60:
        if (base != 0)
            wr(base + 0x50038u, 0xDEADC0DEu);
        return 1;
    case 88:
        // Without a register base the caller still gets a defined word, 0, rather than an
        // untouched buffer.
        if (out != nullptr)
            lxWr32(out, base != 0 ? rd(base + 0x500B8u) : 0u);
        return 1;
    case 99:
        // Replaces the low four bits by 1 and keeps the others: 0x12345678 becomes 0x12345671.
        if (base != 0)
            wr(base + 0x50030u, (rd(base + 0x50030u) & ~0xFu) | 1u);
        return 1;
    case 151:
        // The mask clears bits 0, 30 and 31 and leaves bits 1 to 29 as read.
        if (base != 0)
            wr(base + 0x12A0u, rd(base + 0x12A0u) & 0x3FFFFFFEu);
        return 1;
    case 159:
        if (base != 0)
            wr(base + 0x1298u, 0);
        return 1;
    case 121:
    case 146: {
        // This arm reads phyId directly, so it needs its own null test; lxBase does not protect
        // it.
        if (c == nullptr)
            return 1;
        const phyIniRow *const *t = code == 121 ? kIniTableA : kIniTableB;
        // A phyId of 2 or more would index past the two-entry table, so it yields a null row
        // instead.
        const phyIniRow *row = c->phyId < 2 ? t[c->phyId] : nullptr;
        phyIniAgCommitTable(as_input(c), row, 0, 1, 0, 0, PHY_INI_INDEX_BASE_RESET);
        return 1;
    }
    case 123:
        // Two bytes are written, 3 and 2; the third number goes to the log alone.
        if (out != nullptr) {
            out[0] = 3;
            out[1] = 2;
        }
        PHYDEV_LOG("PHY device library version %d.%d.%d", 3u, 2u, 3u);
        if (phyDbgPrintHook != 0)
            phyDbgPrint("%s/%d: version text %s\n", __func__, __LINE__, phyLxVersionText);
        return 1;
    case 38:
    case 50:
    case 108:
    case 112:
    case 120:
    case 122:
    case 143:
    case 155:
    // These codes answer 1 here so that they skip the default arm and its trace. Request 237
    // arrives this way through code 112.
    case 158: return 1;
    case 77: {
        // The operation gets a private copy, so changes it makes do not reach the caller's record.
        // The caller must supply at least 44 readable bytes, or null, which is passed on as null.
        uint8_t copy[44];
        if (args != nullptr)
            memcpy(copy, args, sizeof copy);
        return phyLxUnprogrammedOp(code, c, args != nullptr ? copy : nullptr, out);
    }
    default:
        // The library is asked first and answers false for a code it does not own; only then does
        // the code go to the unprogrammed operations. The order matters because those accept any
        // code.
        if (phyLibVariant_lumox(code, c, args, out))
            return 1;
        return phyLxUnprogrammedOp(code, c, args, out);
    }
}

}  // namespace

bool phyLxInProc2(void) { return kora_process_get_id() == 2; }

// Linear search of kPassCodes. A new operation whose result callers need must be added to that
// list, or the switch turns its result into 1.
bool phyDevChipApiPassesResult_lumox(uint32_t code)
{
    for (uint8_t p : kPassCodes)
        if (p == code)
            return true;
    return false;
}

// The common path of the numbered entries: trace, process test, range test, then arm(). Note that
// code comes last here, after the three arguments of a table function.
uint32_t phyDevChipApi_lumox(void *ctx, void *args, void *out, uint32_t code)
{
    const bool proc2 = phyLxInProc2();
    const bool logged = api_log();
    // Tracing comes before the process test, so that requests from process 2 still show in the
    // log.
    if (logged)
        trace_code(code);
    if (proc2)
        return 1;
    phyDevContext *c = (phyDevContext *)ctx;
    // This return bypasses the result filter, so the calibration's own value goes back to the
    // caller.
    if (code == 0 || code >= PHY_LX_CODES)
        return phyNFCal(as_input(c), (uint8_t *)args, (uint8_t *)out);
    const uint32_t rc = arm(code, c, (uint8_t *)args, (uint8_t *)out);
    // Code 142 returns what its operation answered, while code 137 returns 1 whatever happened.
    return phyDevChipApiPassesResult_lumox(code) ? rc : 1u;
}

/* ---- entries -------------------------------------------------------------------------- */

namespace {

// A table function has no room for a code, so the code is built into the function's type:
// entry<137> calls the switch with 137.
template <uint32_t C>
uint32_t entry(void *a0, void *a1, void *a2)
{
    return phyDevChipApi_lumox(a0, a1, a2, C);
}

// Expands the sequence 0, 1, 2 and so on in order, which puts the entry of code n at index n. The
// lookups below and make_table rely on that.
template <uint32_t... C>
constexpr std::array<phyDevOp, sizeof...(C)> make_entries(std::integer_sequence<uint32_t, C...>)
{
    return {&entry<C>...};
}

constexpr std::array<phyDevOp, PHY_LX_CODES> kEntries =
    make_entries(std::make_integer_sequence<uint32_t, PHY_LX_CODES>{});

}  // namespace

phyDevOp phyDevChipApiEntry_lumox(uint32_t code) { return code < PHY_LX_CODES ? kEntries[code] : nullptr; }

// Searches the entries for the function's address. Code 0 is a valid answer, which is why a miss,
// a null pointer included, gives -1.
int32_t phyDevChipApiEntryCode_lumox(phyDevOp e)
{
    for (uint32_t c = 0; c < PHY_LX_CODES; c++)
        if (kEntries[c] == e)
            return (int32_t)c;
    return -1;
}

/* ---- parameters ------------------------------------------------------------------------ */

namespace {

const char *env_name(uint32_t env)
{
    static const char *const kNames[] = {"UNKNOWN", "SYSSIM", "EMULATION", "SILICON"};
    // A value past the last name is printed as UNKNOWN, just like 0.
    return env < 4 ? kNames[env] : "UNKNOWN";
}

// Logs a refused id and returns 0, which sets it apart from the 1 of a parameter that was served.
uint32_t unknown_param(bool get, uint32_t id)
{
    if (get)
        PHYDEV_LOG("ERROR: get parameter ID %d is not supported", id);
    else
        PHYDEV_LOG("ERROR: set parameter ID %d is not supported", id);
    return 0;
}

}  // namespace

/* The device descriptor's request hands out this block, which the PHY
 * debug print takes as the descriptor: parameters 7 and 8 are its print
 * control and bus words. */
static_assert(sizeof(phyLxParamBlock) == sizeof(phyDevDescriptor), "the parameter block is the descriptor");
static_assert(offsetof(phyLxParamBlock, word7) == offsetof(phyDevDescriptor, printCtrl) &&
                  offsetof(phyLxParamBlock, word8) == offsetof(phyDevDescriptor, printBus),
              "print words");
static_assert(offsetof(phyLxParamBlock, wlanBase) == offsetof(phyDevDescriptor, wlanBase) &&
                  offsetof(phyLxParamBlock, env) == offsetof(phyDevDescriptor, env),
              "base and environment words");

phyLxParamBlock *phyLxParams(void) { return &g_params; }
// Clears the contents in place, so pointers already handed out stay valid and see zeros.
void phyLxParamsReset(void) { g_params = phyLxParamBlock{}; }

// Copies one parameter into out, which needs eight bytes for id 2, one for id 5 and four for the
// others.
uint32_t phyGetParam_lumox(uint32_t id, uint8_t *out)
{
    if (id < 1 || id > 8 || id == 6 || out == nullptr)
        return unknown_param(true, id);
    switch (id) {
    case 1: lxWr32(out, g_params.wlanBase); break;
    case 2: memcpy(out, g_params.rec8, sizeof g_params.rec8); break;
    case 3: lxWr32(out, g_params.env); break;
    case 4: lxWr32(out, (uint32_t)(uintptr_t)phyLxVersionText); break;
    // Only bit 0 belongs to the parameter and the caller's other bits survive: 0xA4 with the flag
    // set becomes 0xA5. The caller must therefore initialise the byte.
    case 5: out[0] = (uint8_t)((out[0] & ~1u) | (g_params.flag & 1u)); break;
    case 7: lxWr32(out, g_params.word7); break;
    // After the range test above, id 8 is the one value left for this arm.
    default: lxWr32(out, g_params.word8); break;
    }
    return 1;
}

uint32_t phySetParam_lumox(uint32_t id, const uint8_t *in)
{
    // Id 4, the version text, can be read but not set, so it is refused here and accepted by the
    // getter.
    if (id < 1 || id > 8 || id == 4 || id == 6 || in == nullptr)
        return unknown_param(false, id);
    switch (id) {
    case 1:
        g_params.wlanBase = lxRd32(in);
        PHYDEV_LOG_IF(PHY_LX_PARAM_LOG, "SetHdlWlanBase: wlan base 0x%x", g_params.wlanBase);
        break;
    case 2: memcpy(g_params.rec8, in, sizeof g_params.rec8); break;
    case 3:
        g_params.env = lxRd32(in);
        // The mask is tested once for both outputs: the numeric log line, and the named one that
        // also needs a print hook.
        if (phyCalDbgFlags & PHY_LX_PARAM_LOG) {
            WLAN_LOG(PHYDEV_LOG_MODULE, PHYDEV_LOG_LEVEL, "CHIP: LUMOX ENV: %d", g_params.env);
            if (phyDbgPrintHook != 0)
                phyDbgPrint("%s/%d: CHIP: LUMOX ENV: %s\n", __func__, __LINE__, env_name(g_params.env));
        }
        break;
    // Takes bit 0 of the input and keeps the block's other flag bits, mirroring the getter.
    case 5: g_params.flag = (uint8_t)((g_params.flag & ~1u) | (in[0] & 1u)); break;
    case 7: g_params.word7 = lxRd32(in); break;
    default: g_params.word8 = lxRd32(in); break;
    }
    return 1;
}

// Reads parameter 3 and replaces an unknown environment by 3 (SILICON). The replacement is stored,
// so the next call finds 3 and does not log again. It calls the getter and setter directly,
// without the dispatcher or the process test.
uint32_t phyGetEnvironment_lumox(void)
{
    uint8_t w[4] = {};
    (void)phyGetParam_lumox(3, w);
    uint32_t env = lxRd32(w);
    if (env == 0) {
        PHYDEV_LOG("environment unknown, taken as silicon");
        lxWr32(w, 3);
        (void)phySetParam_lumox(3, w);
        env = 3;
    }
    return env;
}

uint32_t phyReqGetParam(void *ctx, uint32_t id, void *out)
{
    // The id travels as the value of the second pointer, not as an address; slot 364 casts it
    // back.
    return phyDevApiCall(ctx, (void *)(uintptr_t)id, out, 364);
}

uint32_t phyReqSetParam(uint32_t id, const void *in)
{
    // The const is cast away to fit the dispatcher's signature. The setter behind slot 365 takes
    // the record as const again.
    return phyDevApiCall(nullptr, (void *)(uintptr_t)id, const_cast<void *>(in), 365);
}

uint32_t phyDevGetParamReq_lumox(void *, void *id, void *out)
{
    if (api_log())
        PHYDEV_LOG("phyDevGetParamReq_lumox: parameter %d", (uint32_t)(uintptr_t)id);
    // Process 2 gets 1 although out was not written, so 1 alone does not prove that a value
    // arrived.
    if (phyLxInProc2())
        return 1;
    return phyGetParam_lumox((uint32_t)(uintptr_t)id, (uint8_t *)out);
}

uint32_t phyDevSetParamReq_lumox(void *, void *id, void *in)
{
    if (api_log())
        PHYDEV_LOG("phyDevSetParamReq_lumox: parameter %d", (uint32_t)(uintptr_t)id);
    if (phyLxInProc2())
        return 1;
    return phySetParam_lumox((uint32_t)(uintptr_t)id, (const uint8_t *)in);
}

// Here out is the second argument, not the third. It receives the address of the live block rather
// than a copy, so later parameter changes show through it.
uint32_t phyGetParamBlock_lumox(void *, void *out, void *)
{
    if (api_log())
        PHYDEV_LOG("phyGetParamBlock_lumox");
    if (!phyLxInProc2() && out != nullptr)
        *(void **)out = &g_params;
    return 1;
}

/* ---- shared lookups ---------------------------------------------------------------------- */

uint32_t phyBwCodeToWidthIdx_lumox(uint32_t bwCode) { return bwCode < 10 ? kBwIdx[bwCode] : 0u; }

const uint32_t *phyChainPair_lumox(uint32_t phyId) { return phyId < 2 ? kChainPairs[phyId] : nullptr; }

uint32_t phyGetChainPairEntry_lumox(void *ctx, void *, void *out)
{
    if (api_log())
        PHYDEV_LOG("phyGetChainPairEntry_lumox");
    if (phyLxInProc2() || out == nullptr || ctx == nullptr)
        return 1;
    const uint32_t *pair = phyChainPair_lumox(((const phyDevContext *)ctx)->phyId);
    if (pair != nullptr)
        ((uint8_t *)out)[4] = (uint8_t)(uintptr_t)pair; /* the entry's address, low byte only */
    return 1;
}

// Copies eight bytes, or nothing if either pointer is null. Alignment does not matter, but the two
// areas must not overlap.
void phyCopyTwoWords(const void *src, void *dst)
{
    if (src != nullptr && dst != nullptr)
        memcpy(dst, src, 8);
}

void phyLogRadioBand_lumox(void)
{
    if (!api_log())
        return;
    if (phyLxInProc2())
        PHYDEV_LOG("this is the 2.4G band radio");
    else
        PHYDEV_LOG("this is the 5/6G band radio");
}

// Applies the setting selected by kind; the four dyn_pri entries call it with kinds 0 to 3. Kind 0
// and any other unlisted value run phyWsiConfig.
void phyDynPriChnByBand_lumox(phyDevContext *ctx, uint32_t kind)
{
    if (api_log())
        PHYDEV_LOG("phyDynPriChnByBand_lumox: kind %d", kind);
    if (phyLxInProc2() || ctx == nullptr)
        return;
    phyInput *in = as_input(ctx);
    switch (kind) {
    case 1: phySetDynPriChn_ravelx(in); break;
    case 2: {
        const uint32_t base = lxBase(ctx);
        if (base == 0)
            break;
        /* The PHY id byte, then the centre frequency halfword. */
        const uint32_t a = base + 0x10B8u;
        // The mask keeps bits 0 to 8 and 16 to 23, and the top byte becomes phyId + 1. For PHY 0,
        // a register of 0x12345678 becomes 0x01340078.
        wr(a, (rd(a) & 0xFF01FFu) | ((uint32_t)(uint8_t)(ctx->phyId + 1) << 24));
        const uint32_t b = base + 0x1154u;
        // The upper half is kept. A centre of 5210 MHz is 0x145A, so 0xABCD0000 becomes
        // 0xABCD145A.
        wr(b, (rd(b) & 0xFFFF0000u) | lxFreq1(ctx));
        break;
    }
    case 3: phyPriChnWidthSetup_lumox(ctx); break;
    default: phyWsiConfig(in); break;
    }
}

/* ---- guarded direct entries --------------------------------------------------------------- */

namespace {

// Builds kind into the function, as entry<C> does with the code, so that a table slot can carry
// it.
template <uint32_t KIND>
uint32_t dyn_pri(void *ctx, void *, void *)
{
    phyDynPriChnByBand_lumox((phyDevContext *)ctx, KIND);
    return 1;
}

uint32_t band_log(void *, void *, void *)
{
    phyLogRadioBand_lumox();
    return 1;
}

uint32_t dbg_cmd(void *a0, void *a1, void *) { return phyDbgCmd(a0, a1); }

/* Request id -> chip API code of the attached operation doing its work. */
struct id_code {
    uint16_t id;
    uint8_t code;
};
constexpr id_code kBinding[] = {
    {362, 0},   /* noise floor calibration */
    {371, 137}, /* set channel: the synthesiser */
    {145, 64},  /* eFuse read */
    {144, 63},  /* eFuse write */
    /* The reset and channel recipes' RFA INI steps, which the RFA INI load
     * (code 139) issues in the same order; none of them reaches code 139. */
    {240, 114}, /* WSI set-up */
    {238, 113}, /* RFA table access clear */
    {237, 112}, /* one-time RFA INI load: nothing on this chip */
    {236, 111}, /* RFA INI, common part */
    {234, 110}, /* RFA INI, modal part */
    {233, 109}, /* RFA INI post overrides */
    {231, 167}, /* Wi-Fi radar capture and variance */
    {260, 125}, /* receive deaf */
    {356, 123}, /* library version */
};

constexpr uint16_t kBandLogIds[] = {21, 24, 27, 30, 34, 58, 74, 104, 112, 115, 264, 351, 352, 353, 373};

// Runs at compile time, so an id or code beyond its array stops the build. Slots not assigned stay
// null. If two assignments named the same slot, the later one would win.
constexpr phyDevOpTable make_table(void)
{
    phyDevOpTable t{};
    for (const id_code &b : kBinding)
        t.op[b.id] = kEntries[b.code];
    for (uint16_t id : kBandLogIds)
        t.op[id] = &band_log;
    t.op[364] = &phyDevGetParamReq_lumox;
    t.op[365] = &phyDevSetParamReq_lumox;
    t.op[10] = &phyGuardPaprdHwReset_lumox;
    t.op[11] = &phyGuardMmPaprd_lumox;
    t.op[272] = &phyGuardPaprdTrainInit_lumox;
    t.op[303] = &phyGuardNop_lumox;
    t.op[1] = &phyGuardWidthReg_lumox;     /* the width-dependent register setting */
    t.op[341] = &phyGuardRtt11azCfg_lumox; /* 11az ranging configuration from the record */
    t.op[83] = &dbg_cmd;
    t.op[PHYDEV_SLOT_DESCRIPTOR] = &phyGetParamBlock_lumox;
    t.op[PHYDEV_SLOT_MISC(0)] = &dyn_pri<0>;
    t.op[PHYDEV_SLOT_MISC(1)] = &dyn_pri<1>;
    t.op[PHYDEV_SLOT_MISC(2)] = &dyn_pri<2>;
    t.op[PHYDEV_SLOT_MISC(3)] = &dyn_pri<3>;
    return t;
}

// constinit guarantees that the table is complete before any constructor runs, so an early install
// finds it filled.
constinit const phyDevOpTable kTable = make_table();

}  // namespace

uint32_t phyGuardMmPaprd_lumox(void *ctx, void *args, void *out)
{
    if (phyLxInProc2())
        return 1;
    return phyMmPaprd_lumox((phyDevContext *)ctx, args, out);
}

uint32_t phyGuardPaprdTrainInit_lumox(void *ctx, void *, void *)
{
    if (phyLxInProc2())
        return 1;
    phy_paprd_device_InitTrainingRegisters_lumox((phyDevContext *)ctx);
    phy_paprd_device_Vell_programming_lumox((phyDevContext *)ctx);
    return 1;
}

uint32_t phyGuardPaprdHwReset_lumox(void *ctx, void *, void *)
{
    // The null test is made here because the context goes straight on to the shared PHY routine.
    // Its result is dropped and the answer is 1 either way.
    if (phyLxInProc2() || ctx == nullptr)
        return 1;
    (void)phy_dev_MmPaprdHwReset(as_input(ctx));
    return 1;
}

uint32_t phyGuardSynthOff_lumox(void *ctx, void *args, void *)
{
    if (phyLxInProc2())
        return 1;
    // Only the first byte of the record is used, so channel numbers above 255 cannot be passed
    // this way.
    phySynthChannelOff_lumox((phyDevContext *)ctx, args != nullptr ? *(const uint8_t *)args : 0u);
    return 1;
}

uint32_t phyGuardWidthReg_lumox(void *ctx, void *, void *)
{
    if (phyLxInProc2())
        return 1;
    phyWidthRegUpdate_lumox((phyDevContext *)ctx);
    return 1;
}

uint32_t phyGuardNop_lumox(void *, void *, void *) { return 1; }

uint32_t phyGuardRtt11azCfg_lumox(void *ctx, void *args, void *)
{
    if (phyLxInProc2())
        return 1;
    phyRtt11azConfig_lumox((phyDevContext *)ctx, args);
    return 1;
}

const phyDevOpTable *phyDevLumoxTable(void) { return &kTable; }

namespace {

/* The register base is set: the PHY layer gets the chip's base as its WLAN
 * base (request 365, parameter 1); the PHY/RF start-up hands it over again
 * and logs it. */
void take_reg_base(void)
{
    uint8_t w[4];
    // The base is packed as little-endian bytes because the setter reads it with lxRd32. The
    // setter copies the value before it returns, so a local buffer is enough.
    lxWr32(w, wlsx_base_coex);
    (void)phyReqSetParam(1, w);
}

}  // namespace

void phyDevLumoxInstall(void)
{
    // The thread's log bits are added to the mask; bits already set stay set.
    phyCalDbgFlags |= kora_thread_ucb()[KORA_UCB_PHY_LOG];
    // The table is selected before the hook is set, because the hook sends request 365 through the
    // dispatcher and needs this table to answer it.
    phyDevOpsSelect(&kTable);
    platform_reg_base_ready_hook = take_reg_base;
}
