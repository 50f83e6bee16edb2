/*
 * The hardware component layer of the PHY/RF layer: the command frame,
 * the descriptor table that says which component objects exist, the
 * creation walk over it and the global object table.
 *
 * The PHY/RF initialisation walks the descriptor table once (hcaConfigInit)
 * and creates the baseband object (slot 0) and the RF transceiver object
 * (slot 1); they live for the life of the image.  Procedural code never
 * calls a component's operations itself: it fills an hcaCmdFrame on its
 * stack and hands it to processCmd, which routes the frame by its command
 * id (baseband ids 0x100-0x16FF by range, transceiver ids from 0x10000).
 * Commands run on the caller's thread; the objects keep no lock, callers
 * that need exclusion hold the PHY/RF layer's mutexes.
 */
#pragma once

#include <cstddef>
#include <cstdint>

/* One command: its id, the bytes of its argument words (4 per word,
 * informational only) and the words in the order of the operation's
 * parameters (null without arguments).  Integers are widened to a word,
 * pointers travel as pointer words, a boolean is the low byte of its word. */
struct hcaCmdFrame {
    uint32_t cmdId;
    uint32_t argBytes;
    uint32_t *args;
};
static_assert(sizeof(hcaCmdFrame) == 12, "a command frame is three words");
static_assert(offsetof(hcaCmdFrame, argBytes) == 4 && offsetof(hcaCmdFrame, args) == 8, "frame word order");

/* What a command id that names no operation answers. */
#define HCA_CMD_UNKNOWN 0xDEADC0DEu

/* A pointer as an argument word (the target's pointers are 32 bits). */
inline uint32_t hcaPtrWord(const void *p) { return (uint32_t)(uintptr_t)p; }
template <typename T>
inline T *hcaWordPtr(uint32_t w)
{
    return reinterpret_cast<T *>((uintptr_t)w);
}

/* Root of every hardware component.  In virtual-table order: the complete
 * and the deleting destructor, processCmd, and the two-output query. */
class HcaHwComponent {
public:
    virtual ~HcaHwComponent() = default;
    /* The operation's result, 0 for an operation without one,
     * HCA_CMD_UNKNOWN for an id that names none. */
    virtual uint32_t processCmd(hcaCmdFrame *frame) = 0;
    /* Writes 0 to both outputs and answers 1 on both top-level objects. */
    virtual uint32_t queryPair(uint32_t word, uint32_t *out0, uint32_t *out1) = 0;
};

/* ---- descriptor table -------------------------------------------------------------------- */

#define HCA_COMP_TYPE_BB 0u
#define HCA_COMP_TYPE_TRX 1u
#define HCA_COMP_TYPE_TRX2 2u
#define HCA_COMP_TYPE_END 0xFFFFFFFFu

#define HCA_BB_VARIANT 0x0Du
#define HCA_TRX_VARIANT 0x72u
#define HCA_TRX_CHIP_ID 0xABCDu
/* The host SoC's model number, which the baseband row names as its chip. */
#define HCA_HOST_SOC_MODEL 0x0000A7E4u

#define HCA_PRESENCE_MATCH 1u /* create only when the row matches its chip */
#define HCA_PRESENCE_FORCE 2u /* create the transceiver whatever its chip */

/* One row: type, variant, chip id, reserved, presence and the creator
 * (non-zero on success), which copies its row of the image's table. */
struct hcaComponentDesc {
    uint32_t componentType;
    uint32_t variant;
    uint32_t chipId;
    uint32_t reserved;
    uint32_t presence;
    uint32_t (*create)(void);
};
static_assert(sizeof(hcaComponentDesc) == 24, "a descriptor row is six words");
static_assert(offsetof(hcaComponentDesc, presence) == 16 && offsetof(hcaComponentDesc, create) == 20,
              "the creator is the last word of a row");
#define HCA_DESC_WORDS 5u

/* The image's table: the baseband row, the transceiver row, the end row. */
extern const hcaComponentDesc hcaComponentDescTable[3];

/* ---- the object table --------------------------------------------------------------------- */

#define HCA_COMP_BB 0u
#define HCA_COMP_TRX 1u
#define HCA_COMP_SPARE 2u
#define HCA_COMP_SLOTS 3u
extern HcaHwComponent *hcaComponentTable[HCA_COMP_SLOTS];

/* The creators of the image's rows 0 and 1: each makes its object with
 * words 0 to 4 of its row and stores it in its slot. */
uint32_t hcaCreateBbComponent(void);
uint32_t hcaCreateTrxComponent(void);

/* The creation walk over table: 1 when it reached the end row, 0 when a
 * row failed (what was created is then released and every slot cleared).
 * The slots are cleared first without releasing what they held. */
uint32_t hcaConfigInit(const hcaComponentDesc *table);
/* Releases the object of every slot (deleting destructor) and clears it. */
void hcaComponentsRelease(void);

/* Hands frame to the object of slot; an empty slot answers
 * HCA_CMD_UNKNOWN and records one error trace. */
uint32_t hcaSlotCmd(uint32_t slot, hcaCmdFrame *frame);
/* Builds the frame of cmdId with n argument words and sends it. */
uint32_t hcaSlotSend(uint32_t slot, uint32_t cmdId, uint32_t *args, uint32_t n);
inline uint32_t hcaBbSend(uint32_t cmdId, uint32_t *args, uint32_t n)
{
    return hcaSlotSend(HCA_COMP_BB, cmdId, args, n);
}
inline uint32_t hcaTrxSend(uint32_t cmdId, uint32_t *args, uint32_t n)
{
    return hcaSlotSend(HCA_COMP_TRX, cmdId, args, n);
}
