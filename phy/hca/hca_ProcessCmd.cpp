/*
 * The method maps, the argument loading and the generic handler of the
 * component routing (hca_ProcessCmd.h).
 */
#include "phy/hca_ProcessCmd.h"

#include "phy/hca_HwComponent_api.h"
#include "types/wal_channel.h"

namespace {

/* A run of method numbers first..last reaching operations op, op + 1, ... */
struct hcaMethodRun {
    uint16_t first, last, op;
};

constexpr hcaMethodRun k_map_ani[] = {{0x001, 0x001, 1},
                                      {0x003, 0x003, 2},
                                      {0x004, 0x005, 4},
                                      {0x006, 0x006, 3},
                                      {0x007, 0x007, 6},
                                      {0x009, 0x00A, 7},
                                      {0x00C, 0x011, 9},
                                      {0x012, 0x016, 16},
                                      {0x017, 0x019, 22}};
constexpr hcaMethodRun k_map_rtt[] = {{0x000, 0x008, 2}};
constexpr hcaMethodRun k_map_reset[] = {
    {0x001, 0x005, 1}, {0x007, 0x025, 6}, {0x027, 0x035, 37}, {0x036, 0x04B, 53}, {0x04C, 0x070, 81}};
constexpr hcaMethodRun k_map_init[] = {{0x000, 0x006, 2}, {0x007, 0x007, 1}, {0x008, 0x00A, 9}};
constexpr hcaMethodRun k_map_phy[] = {{0x000, 0x004, 1}, {0x005, 0x00D, 7}, {0x00E, 0x00E, 6}, {0x00F, 0x015, 16}};
constexpr hcaMethodRun k_map_spectral[] = {{0x000, 0x010, 1}};
constexpr hcaMethodRun k_map_debug[] = {{0x000, 0x008, 1}, {0x00A, 0x00A, 10}, {0x00B, 0x02B, 22}};
constexpr hcaMethodRun k_map_spurMit[] = {{0x000, 0x000, 3}, {0x001, 0x001, 10}};
constexpr hcaMethodRun k_map_pcssIf[] = {{0x000, 0x026, 1}};
constexpr hcaMethodRun k_map_dfs[] = {{0x000, 0x00F, 1}};
constexpr hcaMethodRun k_map_config[] = {{0x000, 0x00C, 1}, {0x00E, 0x00F, 14}};
constexpr hcaMethodRun k_map_btcoex[] = {{0x000, 0x00F, 1}, {0x010, 0x011, 18}, {0x012, 0x012, 17}, {0x013, 0x01B, 20}};
constexpr hcaMethodRun k_map_efuse[] = {{0x000, 0x014, 1}};
constexpr hcaMethodRun k_map_femCtrl[] = {{0x000, 0x001, 1}};
constexpr hcaMethodRun k_map_tpc[] = {{0x000, 0x009, 1}, {0x00A, 0x00A, 12}, {0x00B, 0x00B, 11}, {0x00C, 0x02D, 13}};
constexpr hcaMethodRun k_map_xtalCal[] = {{0x000, 0x007, 1}};
constexpr hcaMethodRun k_map_ftmIf[] = {{0x000, 0x006, 1}};
constexpr hcaMethodRun k_map_cal[] = {{0x000, 0x00D, 1}, {0x00E, 0x019, 22}};
constexpr hcaMethodRun k_map_paprd[] = {{0x000, 0x007, 2},
                                        {0x008, 0x008, 37},
                                        {0x009, 0x016, 11},
                                        {0x017, 0x017, 1},
                                        {0x019, 0x020, 25},
                                        {0x021, 0x023, 34},
                                        {0x024, 0x024, 10},
                                        {0x025, 0x030, 38},
                                        {0x031, 0x033, 51},
                                        {0x034, 0x034, 50},
                                        {0x035, 0x041, 54},
                                        {0x042, 0x042, 70},
                                        {0x043, 0x045, 67},
                                        {0x046, 0x061, 71},
                                        {0x063, 0x065, 100}};
constexpr hcaMethodRun k_map_calDb[] = {{0x000, 0x014, 1}};
constexpr hcaMethodRun k_map_bdf[] = {
    {0x000, 0x00A, 1},   {0x00B, 0x028, 13},  {0x029, 0x029, 44},  {0x02A, 0x02A, 46},  {0x02B, 0x033, 48},
    {0x035, 0x035, 43},  {0x036, 0x036, 47},  {0x037, 0x048, 57},  {0x049, 0x04A, 76},  {0x04B, 0x04B, 45},
    {0x04C, 0x04C, 78},  {0x04D, 0x05F, 80},  {0x060, 0x07A, 100}, {0x07B, 0x087, 128}, {0x088, 0x088, 127},
    {0x089, 0x0A1, 141}, {0x0A2, 0x0BA, 167}, {0x0BB, 0x0BB, 166}, {0x0BC, 0x0BC, 192}, {0x0BD, 0x0BD, 79},
    {0x0BE, 0x0F4, 193}, {0x0F8, 0x10B, 248}, {0x10C, 0x10E, 271}, {0x10F, 0x111, 268}, {0x112, 0x119, 274},
    {0x11A, 0x11A, 75},  {0x11B, 0x121, 282}, {0x122, 0x122, 321}, {0x123, 0x129, 290}, {0x12A, 0x13F, 298},
    {0x140, 0x140, 289}, {0x141, 0x142, 322}, {0x143, 0x143, 320}, {0x144, 0x150, 324}, {0x151, 0x151, 338},
    {0x152, 0x152, 337}, {0x153, 0x15D, 339}, {0x15E, 0x162, 351}, {0x163, 0x163, 350}, {0x164, 0x170, 356},
    {0x171, 0x171, 370}, {0x172, 0x172, 369}, {0x173, 0x19D, 371}, {0x19E, 0x19E, 415}, {0x19F, 0x19F, 414},
    {0x1A0, 0x1BE, 416}, {0x1BF, 0x1BF, 297}, {0x1C0, 0x1D2, 447}};

/* The calSms methods address one state machine and one of its operations
 * each; the sub-component takes them as operation method + 1.  0x15, 0x1B,
 * 0x1D and 0x1F are not answered, and neither are 0x1A, 0x1C, 0x20, 0x24
 * and 0x27, whose places hold no state machine in this chip. */
constexpr hcaMethodRun k_map_calSms[] = {{0x000, 0x014, 0x01},
                                         {0x016, 0x019, 0x17},
                                         {0x01E, 0x01E, 0x1F},
                                         {0x021, 0x023, 0x22},
                                         {0x025, 0x026, 0x26},
                                         {0x028, 0x02B, 0x29}};
constexpr hcaMethodRun k_map_none[] = {{0, 0, 0}};

struct method_table {
    uint16_t op[HCA_IFS][0x200];
};

template <size_t N>
constexpr void fill(method_table &t, uint32_t iface, const hcaMethodRun (&runs)[N])
{
    for (const hcaMethodRun &r : runs)
        for (uint32_t m = r.first; r.op != 0 && m <= r.last; m++)
            t.op[iface][m] = (uint16_t)(r.op + (m - r.first));
}

constexpr method_table make_table()
{
    method_table t{};
    fill(t, HCA_IF_ANI, k_map_ani);
    fill(t, HCA_IF_RTT, k_map_rtt);
    fill(t, HCA_IF_RESET, k_map_reset);
    fill(t, HCA_IF_INIT, k_map_init);
    fill(t, HCA_IF_PHY, k_map_phy);
    fill(t, HCA_IF_SPECTRAL, k_map_spectral);
    fill(t, HCA_IF_DEBUG, k_map_debug);
    fill(t, HCA_IF_SPURMIT, k_map_spurMit);
    fill(t, HCA_IF_PCSSIF, k_map_pcssIf);
    fill(t, HCA_IF_DFS, k_map_dfs);
    fill(t, HCA_IF_CONFIG, k_map_config);
    fill(t, HCA_IF_BTCOEX, k_map_btcoex);
    fill(t, HCA_IF_EFUSE, k_map_efuse);
    fill(t, HCA_IF_FEMCTRL, k_map_femCtrl);
    fill(t, HCA_IF_TPC, k_map_tpc);
    fill(t, HCA_IF_XTALCAL, k_map_xtalCal);
    fill(t, HCA_IF_FTMIF, k_map_ftmIf);
    fill(t, HCA_IF_CAL, k_map_cal);
    fill(t, HCA_IF_CALSMS, k_map_calSms);
    fill(t, HCA_IF_PAPRD, k_map_paprd);
    fill(t, HCA_IF_CALDB, k_map_calDb);
    fill(t, HCA_IF_BDF, k_map_bdf);
    (void)k_map_none;
    return t;
}

constexpr method_table k_methods = make_table();

constexpr uint32_t k_base[HCA_IFS] = {0x100,   0x300,   0x500,   0x700,   0x900,   0xB00,   0xD00,   0xF00,
                                      0x1100,  0x1500,  0x10000, 0x10200, 0x10400, 0x10600, 0x10800, 0x10A00,
                                      0x10C00, 0x10E00, 0x11000, 0x11200, 0x11400, 0x11600};

constexpr uint32_t k_bdf_chan_range_method = 0x034;
constexpr uint32_t k_paprd_no_op_method = 0x18;

/* Ids whose operation takes the block's fields in another order. */
void reorder(uint32_t id, uint32_t *a, uint32_t n)
{
    if (id == 0x909 && n >= 4) {
        const uint32_t t = a[2];
        a[2] = a[3];
        a[3] = t;
        return;
    }
    if ((id == 0x10A00 || id == 0x10A01 || id == 0x11638 || id == 0x11639) && n >= 4) {
        const uint32_t byte = a[3];
        a[3] = a[2];
        a[2] = a[1];
        a[1] = byte;
    }
}

}  // namespace

uint32_t hcaIfaceBase(uint32_t iface) { return iface < HCA_IFS ? k_base[iface] : 0u; }

uint32_t hcaMethodOp(uint32_t iface, uint32_t m) { return iface < HCA_IFS && m < 0x200u ? k_methods.op[iface][m] : 0u; }

/* The block of the board data's channel-range test: {record:32, low:16,
 * high:16}. */
constexpr hcaCmdLayout k_chan_range_layout = {0x11634, 3, 3u | 2u << 2 | 2u << 4};

uint32_t hcaLoadArgs(const hcaCmdFrame *frame, uint32_t a[HCA_OP_ARGS])
{
    const uint8_t *blk = reinterpret_cast<const uint8_t *>(frame->args);
    const uint32_t bytes = blk != nullptr ? frame->argBytes : 0u;
    const hcaCmdLayout *layout =
        frame->cmdId == k_chan_range_layout.id ? &k_chan_range_layout : hcaCmdLayoutOf(frame->cmdId);
    /* A block of another length than the stub's is read as words. */
    if (layout != nullptr && hcaCmdLayoutBytes(layout) != bytes)
        layout = nullptr;
    uint32_t n = 0;
    if (layout != nullptr) {
        for (; n < layout->fields && n < HCA_OP_ARGS; n++) {
            uint32_t w = 0;
            const uint32_t off = hcaCmdFieldOffset(layout, n, &w);
            uint32_t v = 0;
            for (uint32_t b = 0; b < w; b++)
                if (off + b < bytes)
                    v |= (uint32_t)blk[off + b] << (8u * b);
            a[n] = v;
        }
    } else {
        for (; n < HCA_OP_ARGS && 4u * n + 4u <= bytes; n++)
            a[n] = (uint32_t)blk[4u * n] | (uint32_t)blk[4u * n + 1u] << 8 | (uint32_t)blk[4u * n + 2u] << 16 |
                   (uint32_t)blk[4u * n + 3u] << 24;
    }
    for (uint32_t i = n; i < HCA_OP_ARGS; i++)
        a[i] = 0;
    reorder(frame->cmdId, a, n);
    return n;
}

bool hcaRouteIface(uint32_t iface, HcaHwSubComponent *sub, hcaCmdFrame *frame, uint32_t *result)
{
    if (iface >= HCA_IFS)
        return false;
    const uint32_t id = frame->cmdId;
    const uint32_t base = k_base[iface];
    const uint32_t span = iface == HCA_IF_BDF ? 0x200u : 0x100u;
    if (id < base || id - base >= span)
        return false;
    const uint32_t m = id - base;
    uint32_t a[HCA_OP_ARGS];
    if (iface == HCA_IF_BDF && m == k_bdf_chan_range_method) {
        (void)hcaLoadArgs(frame, a);
        *result = hcaBdfChanInRange(a[0], a[1], a[2]);
        return true;
    }
    if (iface == HCA_IF_PAPRD && m == k_paprd_no_op_method) {
        *result = 0;
        return true;
    }
    const uint32_t op = k_methods.op[iface][m];
    if (op == 0 || sub == nullptr)
        return false;
    const uint32_t n = hcaLoadArgs(frame, a);
    *result = sub->op(op, a, n, frame);
    return true;
}

uint32_t hcaIfaceHandler(uint32_t iface, HcaHwSubComponent *sub, hcaCmdFrame *frame)
{
    uint32_t r = 0;
    return hcaRouteIface(iface, sub, frame, &r) ? r : HCA_CMD_UNKNOWN;
}

uint32_t hcaBdfChanInRange(uint32_t chan_word, uint32_t low, uint32_t high)
{
    /* The 5 GHz and 6 GHz PHY modes. */
    constexpr uint32_t k_5g_6g_modes = 0x7F1FC751u;
    const wal_channel *chan = hcaWordPtr<const wal_channel>(chan_word);
    if (chan == nullptr)
        return 0;
    return hcaPhyModeIn(k_5g_6g_modes, chan->phy_mode) && (low & 0xFFFFu) <= chan->mhz && chan->mhz <= (high & 0xFFFFu)
               ? 1u
               : 0u;
}
