/*
 * The routing engine of both component objects: the method maps of every
 * interface, the loading of an operation's arguments from a frame's block
 * and the command processors.
 *
 * An interface's handler (processor or extension handler) checks that the
 * id belongs to its interface, finds the operation of the method number in
 * the interface's map and calls it on the sub-component with the block's
 * fields, each read from its own offset and width (hcaCmdLayoutOf) and
 * zero-extended to a word; a block of an id no stub sends is read as
 * words.  A field past the block's byte count reads 0, so no id and no
 * block length makes a handler read past the block.  Routing keeps no
 * state, takes no lock and never allocates or logs on the success path.
 */
#pragma once

#include <cstdint>

#include "phy/hca_HwComponent.h"
#include "phy/hca_MemUtils.h"

/* Arguments an operation takes at most. */
#define HCA_OP_ARGS 16u

/* A sub-component as the routing sees it: operations numbered from 1 in
 * the order of the class's virtual operations after the destructors.  The
 * interface class's default body does nothing and answers 0; a chip class
 * overrides the operations its hardware needs. */
class HcaHwSubComponent {
public:
    virtual ~HcaHwSubComponent() = default;
    virtual uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
    {
        (void)n;
        (void)a;
        (void)nargs;
        (void)frame;
        return 0;
    }
};

/* The interfaces, each with its id base. */
enum hcaIface : uint32_t {
    HCA_IF_ANI,
    HCA_IF_RTT,
    HCA_IF_RESET,
    HCA_IF_INIT,
    HCA_IF_PHY,
    HCA_IF_SPECTRAL,
    HCA_IF_DEBUG,
    HCA_IF_SPURMIT,
    HCA_IF_PCSSIF,
    HCA_IF_DFS,
    HCA_IF_CONFIG,
    HCA_IF_BTCOEX,
    HCA_IF_EFUSE,
    HCA_IF_FEMCTRL,
    HCA_IF_TPC,
    HCA_IF_XTALCAL,
    HCA_IF_FTMIF,
    HCA_IF_CAL,
    HCA_IF_CALSMS,
    HCA_IF_PAPRD,
    HCA_IF_CALDB,
    HCA_IF_BDF,
    HCA_IFS
};
uint32_t hcaIfaceBase(uint32_t iface);

/* The operation number of method m of iface, 0 when it names none. */
uint32_t hcaMethodOp(uint32_t iface, uint32_t m);

/* Loads the operation arguments of frame: the count. */
uint32_t hcaLoadArgs(const hcaCmdFrame *frame, uint32_t a[HCA_OP_ARGS]);

/* Routes frame within iface to sub: true with the operation's result in
 * *result when an operation (or a method answered without one) takes it. */
bool hcaRouteIface(uint32_t iface, HcaHwSubComponent *sub, hcaCmdFrame *frame, uint32_t *result);

/* The extension handlers that log the ids they do not answer live in the
 * files their records name. */
uint32_t hcaBbResetExt(HcaHwSubComponent *sub, hcaCmdFrame *frame);
uint32_t hcaTrxConfigExt(HcaHwSubComponent *sub, hcaCmdFrame *frame);
uint32_t hcaTrxBtcoexExt(HcaHwSubComponent *sub, hcaCmdFrame *frame);
uint32_t hcaTrxEfuseExt(HcaHwSubComponent *sub, hcaCmdFrame *frame);
uint32_t hcaTrxCalSmsExt(HcaHwSubComponent *sub, hcaCmdFrame *frame);
uint32_t hcaTrxPaprdExt(HcaHwSubComponent *sub, hcaCmdFrame *frame);
uint32_t hcaTrxCalDbExt(HcaHwSubComponent *sub, hcaCmdFrame *frame);
/* The handler of an interface whose extension handler does not log. */
uint32_t hcaIfaceHandler(uint32_t iface, HcaHwSubComponent *sub, hcaCmdFrame *frame);

/* ---- command processors ----------------------------------------------------------------- */

/* A command processor owns the first block of method numbers of its
 * interface.  It carries no data: its class names the interface. */
class HcaProcessCmd : public HcaHeapObj {
public:
    virtual ~HcaProcessCmd() = default;
    virtual uint32_t route(HcaHwSubComponent *sub, hcaCmdFrame *frame) = 0;
};
template <uint32_t IFACE>
class HcaProcessCmdOf : public HcaProcessCmd {
public:
    uint32_t route(HcaHwSubComponent *sub, hcaCmdFrame *frame) override { return hcaIfaceHandler(IFACE, sub, frame); }
};
class HcaProcessCmdAni final : public HcaProcessCmdOf<HCA_IF_ANI> {};
class HcaProcessCmdDebug final : public HcaProcessCmdOf<HCA_IF_DEBUG> {};
class HcaProcessCmdPcssIf final : public HcaProcessCmdOf<HCA_IF_PCSSIF> {};
class HcaProcessCmdPhy final : public HcaProcessCmdOf<HCA_IF_PHY> {};
class HcaProcessCmdReset final : public HcaProcessCmdOf<HCA_IF_RESET> {};
class HcaProcessCmdReset_2 final : public HcaProcessCmdOf<HCA_IF_RESET> {};
class HcaProcessCmdConfig final : public HcaProcessCmdOf<HCA_IF_CONFIG> {};
class HcaProcessCmdEfuse final : public HcaProcessCmdOf<HCA_IF_EFUSE> {};
class HcaProcessCmdBdf final : public HcaProcessCmdOf<HCA_IF_BDF> {};
class HcaProcessCmdBdf_2 final : public HcaProcessCmdOf<HCA_IF_BDF> {};
class HcaProcessCmdBtcoex final : public HcaProcessCmdOf<HCA_IF_BTCOEX> {};
class HcaProcessCmdCal final : public HcaProcessCmdOf<HCA_IF_CAL> {};
class HcaProcessCmdCalDb final : public HcaProcessCmdOf<HCA_IF_CALDB> {};
class HcaProcessCmdTpc final : public HcaProcessCmdOf<HCA_IF_TPC> {};
class HcaProcessCmdCalSms final : public HcaProcessCmdOf<HCA_IF_CALSMS> {};
class HcaProcessCmdPaprd final : public HcaProcessCmdOf<HCA_IF_PAPRD> {};

/* The channel-range test of the board data (bdf method 0x034): 1 when the
 * record's PHY mode is a 5/6 GHz mode and low <= its primary frequency <=
 * high, else 0 (also for a null record). */
uint32_t hcaBdfChanInRange(uint32_t chan_word, uint32_t low, uint32_t high);
/* Whether phy_mode (a value of wal_channel phy_mode) is one of mask's
 * modes; modes of 32 and above belong to no 32-bit mask. */
inline bool hcaPhyModeIn(uint32_t mask, uint32_t phy_mode) { return phy_mode < 32u && ((mask >> phy_mode) & 1u) != 0; }

/* Defines the extension handler NAME of iface: an id it does not answer
 * and that lies in lo..hi (or is `single`) gets one log record with the
 * id.  Expanded in the handler's own file, whose name the record keeps. */
#define HCA_LOGGING_EXT_HANDLER(NAME, IFACE, LO, HI, SINGLE)                                                           \
    uint32_t NAME(HcaHwSubComponent *sub, hcaCmdFrame *frame)                                                          \
    {                                                                                                                  \
        uint32_t r = 0;                                                                                                \
        if (hcaRouteIface((IFACE), sub, frame, &r))                                                                    \
            return r;                                                                                                  \
        const uint32_t id = frame->cmdId;                                                                              \
        if ((id >= (LO) && id <= (HI)) || id == (SINGLE))                                                              \
            WLAN_LOG(HCA_EXT_LOG_MODULE, HCA_EXT_LOG_LEVEL, "Error: processCmd ID of %u, unknown state", id);          \
        return HCA_CMD_UNKNOWN;                                                                                        \
    }
#define HCA_EXT_LOG_MODULE 3u
#define HCA_EXT_LOG_LEVEL 4u
