/*
 * The vocabulary of the TLV2 test-command codec, as one definition that
 * the image and the host peer both read: every parameter this image
 * defines (its id, type, array flag and defaults), every command layout
 * the command table builds (its fields in order, each array's element
 * count and how many default elements it takes), and the two values that
 * derive from them, the parameter key and the command signature.
 *
 * A key hashes the parameter's id, type and array flag; a signature hashes
 * the code and its layout (each field's id, type, array flag and count).
 * Both sides compute them from these tables, so a host built from the same
 * definition cannot send a key or signature the image does not accept,
 * and a layout changed on one side changes the signature the other checks.
 *
 * Only constants live here (internal linkage): the image builds its
 * dictionaries and signature tables from them (ftm_tlv2_dict.cpp), the
 * host its encoder and decoder (host/ftm_host.cpp).
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace ftm_vocab {

/* Types of a dictionary entry (flags bits 4-7). */
constexpr uint8_t T_U8 = 1, T_U16 = 2, T_U32 = 3, T_S8 = 4, T_S16 = 5, T_S32 = 6;
constexpr uint8_t T_BLOB64 = 7, T_BLOB256 = 9, T_BLOB512 = 10, T_BLOB1024 = 11, T_BLOB4096 = 13;
constexpr uint8_t T_VARBLOB = 14;

/* Flags byte of a dictionary entry. */
constexpr uint8_t F_ARRAY = 0x01, F_BLOB = 0x02;

constexpr uint32_t REG_PARMS = 735;       /* regular ids 0-734 */
constexpr uint32_t EXT_PARM_BASE = 10000; /* extended ids 10000-10035 */
constexpr uint32_t EXT_PARMS = 36;
constexpr uint32_t BUCKETS = 36;
constexpr uint32_t REG_CODES = 254; /* regular codes 0-253 */
constexpr uint32_t EXT_CODE_BASE = 10000;
constexpr uint32_t EXT_SIGS = 9;  /* extended codes 10000-10008 carry signatures */
constexpr uint32_t EXT_ROWS = 11; /* extended rows 10000-10010 */

/* Bytes of a scalar or element of type t (0 for a blob type). */
constexpr uint32_t type_width(uint8_t t)
{
    return (t == T_U8 || t == T_S8) ? 1u : (t == T_U16 || t == T_S16) ? 2u : (t == T_U32 || t == T_S32) ? 4u : 0u;
}
constexpr bool type_signed(uint8_t t) { return t == T_S8 || t == T_S16 || t == T_S32; }
constexpr bool type_is_blob(uint8_t t) { return t >= T_BLOB64 && t <= T_VARBLOB; }
/* Bytes of a fixed blob type (7-13): 64 doubling per type. */
constexpr uint32_t blob_bytes(uint8_t t) { return (t >= T_BLOB64 && t <= T_BLOB4096) ? 64u << (t - T_BLOB64) : 0u; }

struct parm_def {
    uint32_t id;
    uint8_t type;
    bool array;
    uint32_t dflt;        /* scalars: the default value */
    const int32_t *elems; /* arrays: default elements, or null */
    uint32_t n_elems;
};

/* Default elements of the arrays that have them. */
constexpr int32_t D_CHANS[] = {1, 6, 11};
constexpr int32_t D_RATES[] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr int32_t D_FREQS[] = {2412, 5180};
constexpr int32_t D_PWR[] = {-20, -16, -12, -8, -4, 0, 4, 8, 12, 16, 20, 24, 28};
constexpr int32_t D_13[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
constexpr int32_t D_OFS[] = {-6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6};
constexpr int32_t D_TX_MASKS[] = {0x8000, 0, 0};
constexpr int32_t D_TX_ADDR3[] = {0x01, 0x00, 0x00, 0xca, 0xff, 0xee};
constexpr int32_t D_TX_BSS[] = {0x00, 0x03, 0x7f, 0x12, 0x34, 0x56};
constexpr int32_t D_TX_DA[] = {0x02, 0x02, 0x02, 0x02, 0x02, 0x02};
constexpr int32_t D_RX_BSS[] = {0x01, 0x00, 0x00, 0xc0, 0xff, 0xee};
/* 32 entries marked "not given" (the target-power list's defaults). */
constexpr int32_t D_UNSET32[] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

constexpr parm_def k_parms[] = {
    {1, T_U8, false, 0, nullptr, 0}, /* command's mode */
    {2, T_U8, false, 3, nullptr, 0},
    {3, T_U8, true, 0, D_CHANS, 3},
    {4, T_U8, false, 8, nullptr, 0},
    {5, T_U8, true, 0, D_RATES, 8},
    {6, T_U8, false, 2, nullptr, 0},
    {7, T_U8, false, 13, nullptr, 0},
    {8, T_S16, true, 0, nullptr, 0}, /* transmit power calibration: measured power per chain */
    {9, T_U8, false, 0, nullptr, 0},
    {16, T_U8, true, 0, D_13, 13},
    {18, T_U8, true, 0, D_13, 13},
    {20, T_U8, true, 0, D_13, 13},
    {22, T_U8, true, 0, D_13, 13},
    {23, T_U16, true, 0, D_FREQS, 2},
    {24, T_U8, false, 13, nullptr, 0},
    {25, T_U8, true, 0, D_13, 13},
    {27, T_U8, true, 0, D_13, 13},
    {29, T_U8, true, 0, D_13, 13},
    {31, T_U8, true, 0, D_13, 13},
    {32, T_U8, false, 128, nullptr, 0},
    {33, T_S16, true, 0, D_PWR, 13},
    {34, T_S16, true, 0, D_OFS, 13},
    {41, T_U8, false, 0, nullptr, 0}, /* a response's status */
    {42, T_U8, false, 0, nullptr, 0},
    {43, T_S8, false, 0, nullptr, 0},     /* receive gain: reference input level */
    {46, T_U8, false, 0, nullptr, 0},     /* receive gain: channel index */
    {47, T_U8, false, 0, nullptr, 0},     /* receive gain: chain index */
    {48, T_U16, false, 0, nullptr, 0},    /* receive gain: packets per burst */
    {44, T_U8, false, 0, nullptr, 0},     /* transmit: packet type */
    {45, T_U8, false, 0, nullptr, 0},     /* transmit: bandwidth */
    {50, T_U32, false, 0, nullptr, 0},    /* register address */
    {51, T_U32, false, 0, nullptr, 0},    /* register value */
    {53, T_U8, false, 2, nullptr, 0},     /* transmit mode */
    {54, T_U16, false, 2412, nullptr, 0}, /* transmit frequency */
    {55, T_U16, false, 3, nullptr, 0},    /* transmit chain mask */
    {56, T_U8, false, 1, nullptr, 0},     /* WLAN mode */
    {57, T_U8, false, 0, nullptr, 0},     /* GI/LTF byte */
    {60, T_U8, false, 0, nullptr, 0},
    {61, T_U8, false, 0, nullptr, 0}, /* AIFS */
    {63, T_U8, false, 0, nullptr, 0},
    {65, T_U8, false, 0, nullptr, 0},  /* duration percentage */
    {66, T_U32, false, 0, nullptr, 0}, /* misc flags */
    {68, T_U32, false, 0, nullptr, 0}, /* packet size */
    {69, T_U8, true, 0, nullptr, 0},   /* payload pattern */
    {70, T_U16, false, 0, nullptr, 0}, /* packet count */
    {71, T_U16, false, 0, nullptr, 0}, /* payload type */
    {72, T_U8, false, 0, nullptr, 0},  /* pattern length */
    {73, T_U8, false, 0, nullptr, 0},  /* power-control mode */
    {74, T_U8, false, 0, nullptr, 0},  /* gain index */
    {75, T_S8, false, 0, nullptr, 0},  /* power offset */
    {82, T_U32, true, 0, D_TX_MASKS, 3},
    {83, T_U32, true, 0, nullptr, 0},
    {90, T_U8, true, 0, D_TX_ADDR3, 6},
    {91, T_U8, true, 0, D_TX_BSS, 6},
    {92, T_U8, true, 0, D_TX_DA, 6},
    {146, T_U8, false, 0, nullptr, 0},
    {93, T_U8, false, 0, nullptr, 0},   /* a report follows */
    {97, T_U32, false, 0, nullptr, 0},  /* first count of a report */
    {98, T_U32, false, 0, nullptr, 0},  /* second count of a report */
    {109, T_S32, false, 0, nullptr, 0}, /* signal level of a report */
    /* A transmit report's further record fields, in the record's order. */
    {99, T_U32, false, 0, nullptr, 0},
    {100, T_U32, false, 0, nullptr, 0},
    {101, T_U32, false, 0, nullptr, 0},
    {103, T_U32, false, 0, nullptr, 0},
    {104, T_U32, false, 0, nullptr, 0},
    {105, T_U32, false, 0, nullptr, 0},
    {106, T_U32, false, 0, nullptr, 0},
    {107, T_U32, false, 0, nullptr, 0}, /* a transmit report's bytes sent */
    {108, T_U32, false, 0, nullptr, 0},
    {110, T_S32, true, 0, nullptr, 0}, /* a report's averages of chains 0 and 1 */
    {111, T_S32, true, 0, nullptr, 0},
    {127, T_S32, false, 0, nullptr, 0}, /* a rate record's mean RSSI */
    {128, T_S32, true, 0, nullptr, 0},  /* a rate record's mean RSSI of chains 0 and 1 */
    {226, T_S32, true, 0, nullptr, 0},  /* a rate record's EVM means of chains 0 and 1 */
    {227, T_S32, true, 0, nullptr, 0},  /* a rate record's per-pilot EVM */
    {112, T_U8, false, 1, nullptr, 0},  /* receive mode */
    {123, T_U8, true, 0, D_RX_BSS, 6},
    {124, T_U8, true, 0, nullptr, 0},
    {134, T_U8, false, 0, nullptr, 0},  /* release the PHY after a receive */
    {135, T_U8, false, 0, nullptr, 0},  /* reset type */
    {136, T_U8, false, 1, nullptr, 0},  /* reset repetitions */
    {168, T_U8, true, 0, nullptr, 0},   /* reset-type list */
    {162, T_U32, false, 0, nullptr, 0}, /* memory address */
    {163, T_U16, false, 0, nullptr, 0}, /* memory length */
    {164, T_U8, true, 0, nullptr, 0},   /* memory data */
    {165, T_U8, false, 1, nullptr, 0},  /* memory access width */
    {52, T_U16, false, 0, nullptr, 0},  /* the code a segment acknowledgement names */
    {166, T_U8, false, 0, nullptr, 0},  /* the PHY id */
    {169, T_U8, false, 0, nullptr, 0},
    {172, T_U8, false, 0, nullptr, 0},
    {178, T_U16, false, 0, nullptr, 0}, /* second transmit frequency */
    {179, T_U32, false, 0, nullptr, 0}, /* rate mask of group 7 */
    {201, T_U32, false, 0, nullptr, 0},
    {229, T_U16, false, 15, nullptr, 0}, /* rate code */
    {230, T_U16, false, 28, nullptr, 0}, /* transmit power */
    {350, T_U32, false, 0, nullptr, 0},  /* WiFi standard */
    {351, T_U32, false, 0, nullptr, 0},  /* stream count */
    {380, T_U32, false, 0, nullptr, 0},  /* debug dump selector */
    {381, T_U32, false, 0, nullptr, 0},  /* debug dump length */
    {382, T_U32, true, 0, nullptr, 0},   /* debug dump words */
    {383, T_S8, true, 0, nullptr, 0},    /* per-chain offsets of a response */
    {384, T_U8, false, 0, nullptr, 0},
    {385, T_U8, false, 0, nullptr, 0},
    {387, T_U16, false, 255, nullptr, 0},
    {388, T_U16, false, 0, nullptr, 0},
    {394, T_U8, true, 0, nullptr, 0},  /* tone-plan bytes */
    {396, T_U8, false, 0, nullptr, 0}, /* uplink payload-off byte */
    {486, T_U8, false, 0, nullptr, 0},
    {487, T_U8, false, 0, nullptr, 0},
    {489, T_U8, false, 0, nullptr, 0},
    {490, T_U8, false, 0, nullptr, 0},
    {491, T_U8, false, 0, nullptr, 0},
    {495, T_U16, true, 0, nullptr, 0},
    {496, T_U16, true, 0, nullptr, 0},
    {558, T_U8, false, 0, nullptr, 0},  /* 20 MHz sub-bands of a receive report */
    {562, T_U8, false, 0, nullptr, 0},  /* agile mode */
    {576, T_U8, false, 0, nullptr, 0},  /* transmit-list steps */
    {577, T_U8, true, 0, nullptr, 0},   /* per-step WLAN mode */
    {578, T_U8, true, 0, nullptr, 0},   /* per-step GI/LTF byte */
    {579, T_U8, true, 0, nullptr, 0},   /* per-step packet type */
    {580, T_U8, true, 0, nullptr, 0},   /* per-step rate code */
    {581, T_U16, true, 0, nullptr, 0},  /* per-step power */
    {582, T_U32, true, 0, nullptr, 0},  /* per-step packet size */
    {583, T_U32, false, 0, nullptr, 0}, /* must be 0 */
    {132, T_U8, false, 1, nullptr, 0},  /* stop the transmission */
    {133, T_U8, false, 1, nullptr, 0},  /* a report is wanted */
    {176, T_U8, false, 0, nullptr, 0},
    {177, T_U8, false, 0, nullptr, 0},
    /* The LM entry list, its walks and their results. */
    {58, T_U8, false, 0, nullptr, 0},
    {59, T_U8, false, 0, nullptr, 0},
    {62, T_U8, false, 0, nullptr, 0},
    {64, T_U8, false, 0, nullptr, 0},
    {67, T_U32, false, 0, nullptr, 0},
    {76, T_U8, false, 0, nullptr, 0},
    {77, T_U8, false, 0, nullptr, 0},
    {78, T_U8, false, 0, nullptr, 0}, /* DAC gain */
    {79, T_U8, false, 0, nullptr, 0},
    {80, T_U8, false, 0, nullptr, 0},
    {81, T_U8, true, 0, nullptr, 0},
    {113, T_U8, false, 0, nullptr, 0},
    {114, T_U8, false, 0, nullptr, 0},
    {115, T_U8, false, 0, nullptr, 0},
    {116, T_U8, false, 0, nullptr, 0},
    {117, T_U16, false, 0, nullptr, 0},
    {118, T_U16, false, 0, nullptr, 0},
    {119, T_S16, false, 0, nullptr, 0},
    {120, T_U16, true, 0, nullptr, 0},
    {121, T_U32, false, 0, nullptr, 0}, /* receive configuration word */
    {122, T_U32, false, 0, nullptr, 0},
    {183, T_U16, true, 0, nullptr, 0}, /* per-entry frequency */
    {184, T_U16, true, 0, nullptr, 0}, /* per-entry second frequency */
    {185, T_U8, true, 0, nullptr, 0},  /* per-entry chain mask */
    {192, T_U32, false, 0, nullptr, 0},
    {231, T_U8, false, 1, nullptr, 0}, /* first segment of a list */
    {232, T_U8, false, 1, nullptr, 0}, /* entry count */
    {233, T_U8, true, 0, nullptr, 0},  /* per-entry WLAN mode */
    {234, T_U8, true, 0, nullptr, 0},  /* per-entry transmit power */
    {235, T_U8, true, 0, nullptr, 0},
    {236, T_U16, true, 0, nullptr, 0}, /* per-entry rate code */
    {237, T_U32, false, 0, nullptr, 0},
    {238, T_U32, false, 0, nullptr, 0},   /* entries loaded */
    {239, T_U8, false, 0, nullptr, 0},    /* walk action */
    {240, T_U16, false, 800, nullptr, 0}, /* on-period, ms */
    {241, T_U16, false, 800, nullptr, 0}, /* off-period, ms */
    {332, T_U32, false, 0, nullptr, 0},   /* first result entry */
    {352, T_U32, true, 0, nullptr, 0},    /* results: first receive counter */
    {353, T_U32, true, 0, nullptr, 0},    /* results: second receive counter */
    {354, T_U32, true, 0, nullptr, 0},
    {355, T_U32, true, 0, nullptr, 0},
    {356, T_U32, true, 0, nullptr, 0},
    {357, T_U32, true, 0, nullptr, 0},
    {358, T_U32, true, 0, nullptr, 0},
    {359, T_U32, true, 0, nullptr, 0},
    {360, T_U32, true, 0, nullptr, 0},
    {361, T_U32, true, 0, nullptr, 0},
    {362, T_S32, true, 0, nullptr, 0}, /* results: signal level */
    {363, T_U8, true, 0, nullptr, 0},  /* per-entry stream count */
    {364, T_U8, true, 0, nullptr, 0},  /* per-entry packet type */
    {365, T_U32, true, 0, nullptr, 0},
    {366, T_U16, false, 0, nullptr, 0}, /* crystal: capIn range */
    {367, T_U16, false, 0, nullptr, 0},
    {368, T_U16, false, 0, nullptr, 0}, /* crystal: capOut range */
    {369, T_U16, false, 0, nullptr, 0},
    {370, T_U16, false, 0, nullptr, 0}, /* crystal: capIn */
    {371, T_U16, false, 0, nullptr, 0}, /* crystal: capOut */
    {451, T_S16, false, 0, nullptr, 0}, /* crystal: measured ppm offset */
    /* One-point calibration debug: sub-command, a value echoed back, the
     * GLUT and thermal offsets. */
    {592, T_U8, false, 0, nullptr, 0},
    {593, T_U8, false, 0, nullptr, 0},
    {594, T_S8, false, 0, nullptr, 0},
    {595, T_U8, false, 0, nullptr, 0},
    {596, T_U8, false, 0, nullptr, 0}, /* calibration debug: sub-command */
    {597, T_S8, false, 0, nullptr, 0}, /* receive gain: noise floor in dBr */
    {598, T_S8, false, 0, nullptr, 0}, /* receive gain: noise floor in dBm */
    {599, T_S8, false, 0, nullptr, 0}, /* receive gain: minimum CCA threshold */
    {633, T_U8, false, 0, nullptr, 0},
    {634, T_U32, true, 0, nullptr, 0},    /* receive gain results: packets sent */
    {635, T_U32, true, 0, nullptr, 0},    /* good packets */
    {636, T_S8, true, 0, nullptr, 0},     /* noise floors in dBr */
    {637, T_S8, true, 0, nullptr, 0},     /* noise floors in dBm */
    {638, T_S8, true, 0, nullptr, 0},     /* minimum CCA thresholds */
    {639, T_U16, true, 0, nullptr, 0},    /* frequencies */
    {640, T_U8, false, 0, nullptr, 0},    /* crystal: host's calibration status */
    {641, T_U8, false, 0, nullptr, 0},    /* crystal: handshake */
    {400, T_U16, false, 100, nullptr, 0}, /* pulse capture: time, ms */
    {449, T_U32, false, 0, nullptr, 0},   /* pulse capture: pulses recorded */
    {450, T_U8, false, 0, nullptr, 0},    /* pulse readout: 1 with data */
    {402, T_U32, true, 0, nullptr, 0},    /* pulse readout: columns 0 to 9 */
    {403, T_U32, true, 0, nullptr, 0},
    {404, T_U32, true, 0, nullptr, 0},
    {405, T_U32, true, 0, nullptr, 0},
    {406, T_U32, true, 0, nullptr, 0},
    {407, T_U32, true, 0, nullptr, 0},
    {408, T_U32, true, 0, nullptr, 0},
    {409, T_U32, true, 0, nullptr, 0},
    {410, T_U32, true, 0, nullptr, 0},
    {411, T_U32, true, 0, nullptr, 0},
    {424, T_U32, false, 0, nullptr, 0},     /* tone plan: the OFDMA user limit of the answer */
    {426, T_U8, true, 0, nullptr, 0},       /* spectral capture: its parameters */
    {442, T_U8, false, 0, nullptr, 0},      /* spectral capture */
    {443, T_U8, false, 0, nullptr, 0},      /* spectral capture */
    {444, T_U32, false, 0, nullptr, 0},     /* spectral readout: the host's total */
    {161, T_U32, false, 0, nullptr, 0},     /* spectral readout: size, and the length of a reply */
    {445, T_U8, false, 0, nullptr, 0},      /* spectral readout: 1 with data, 2 without */
    {253, T_VARBLOB, false, 0, nullptr, 0}, /* spectral readout: the bytes */
    {696, T_U8, false, 0, nullptr, 0},      /* multi-link: number of chips */
    {697, T_U8, false, 0, nullptr, 0},      /* multi-link: chip-information index */
    {698, T_U8, false, 0, nullptr, 0},      /* multi-link: chip id of that entry */
    {699, T_U8, false, 0, nullptr, 0},      /* multi-link: its local-link count */
    {700, T_U8, false, 0, nullptr, 0},      /* multi-link: local-link index */
    {701, T_U8, false, 0, nullptr, 0},      /* multi-link: that link's hardware link id */
    {702, T_U8, false, 0, nullptr, 0},      /* multi-link: that link is a valid multi-link link */
    {703, T_U16, false, 0, nullptr, 0},     /* multi-link: this chip's id */
    {704, T_U8, false, 0, nullptr, 0},      /* multi-link: the doorbell's destination link */
    /* The calibration handlers: noise floor, its storage, calibration
     * channels and the cal DB regeneration. */
    {328, T_U8, false, 0, nullptr, 0},    /* noise floor: wide channel flag */
    {485, T_U8, false, 0, nullptr, 0},    /* noise floor: passed through */
    {648, T_U8, false, 0, nullptr, 0},    /* noise floor: passed through */
    {589, T_U8, false, 0, nullptr, 0},    /* noise floor: values answered */
    {335, T_S32, true, 0, nullptr, 0},    /* noise floor: the values */
    {391, T_U16, true, 0, nullptr, 0},    /* noise floor storage: frequencies */
    {392, T_S32, true, 0, nullptr, 0},    /* noise floor storage: measured values */
    {393, T_U8, false, 0, nullptr, 0},    /* noise floor storage: entries */
    {588, T_U8, true, 0, nullptr, 0},     /* noise floor storage: rate codes */
    {473, T_U16, true, 0, nullptr, 0},    /* calibration channels: frequencies */
    {474, T_S8, true, 0, nullptr, 0},     /* calibration channels: power offsets */
    {475, T_U8, false, 0, nullptr, 0},    /* calibration channels: write flag */
    {477, T_U16, true, 0, D_UNSET32, 32}, /* target powers: channel frequencies (255: not given) */
    {478, T_U8, true, 0, D_UNSET32, 32},  /* target powers: target-power indices (255: not given) */
    {479, T_U8, true, 0, D_UNSET32, 32},  /* target powers: gain indices (255: not given) */
    /* The DPD loopback record's answer: gains and indices, NMSE with and
     * without DPD. */
    {452, T_U8, false, 0, nullptr, 0},
    {453, T_U8, false, 0, nullptr, 0},
    {454, T_U8, false, 0, nullptr, 0},
    {455, T_S8, false, 0, nullptr, 0},
    {456, T_S16, false, 0, nullptr, 0},
    {457, T_S16, false, 0, nullptr, 0},
    {458, T_S16, false, 0, nullptr, 0},
    {459, T_U16, false, 0, nullptr, 0},
    {460, T_U8, false, 0, nullptr, 0},
    {590, T_U32, false, 0, nullptr, 0},
    {591, T_U32, false, 0, nullptr, 0},
    {646, T_U8, false, 0, nullptr, 0},  /* cal DB regeneration: skip flag */
    {647, T_U8, false, 0, nullptr, 0},  /* cal DB regeneration: result */
    {476, T_U8, false, 0, nullptr, 0},  /* calibration channels: handed to the board data */
    {156, T_U8, false, 0, nullptr, 0},  /* target power: passed through */
    {102, T_U32, false, 0, nullptr, 0}, /* target power: rate code */
    {397, T_U8, false, 0, nullptr, 0},  /* target power: option, 0 for the legacy types */
    {157, T_U8, false, 0, nullptr, 0},  /* target power: the answer */
    /* The calibration bytes. */
    {339, T_U8, false, 0, nullptr, 0},  /* calibration bytes: first */
    {340, T_U8, false, 0, nullptr, 0},  /* calibration bytes: second */
    {341, T_U8, false, 0, nullptr, 0},  /* calibration bytes: second option byte */
    {342, T_U8, false, 0, nullptr, 0},  /* calibration bytes: third */
    {210, T_U8, false, 0, nullptr, 0},  /* calibration bytes: slot */
    {471, T_S8, true, 0, nullptr, 0},   /* per-chain forced power: the powers */
    {480, T_U16, false, 0, nullptr, 0}, /* calibration parameters: first */
    {481, T_U16, false, 0, nullptr, 0}, /* calibration parameters: second */
    {482, T_U16, false, 0, nullptr, 0}, /* calibration parameters: third */
    {483, T_U16, false, 0, nullptr, 0}, /* calibration parameters: fourth */
    {484, T_U32, false, 0, nullptr, 0}, /* calibration parameters: passed through */
    {155, T_U32, false, 0, nullptr, 0}, /* PHY query: the value */
    {587, T_U8, false, 0, nullptr, 0},  /* PHY option: the option */
    {549, T_U32, false, 0, nullptr, 0}, /* one-point calibration point: first word */
    {550, T_U32, false, 0, nullptr, 0}, /* one-point calibration point: second word */
    {551, T_U32, false, 0, nullptr, 0}, /* one-point calibration point: third word */
    {10001, T_U8, false, 0, nullptr, 0},
    {10002, T_U8, false, 0, nullptr, 0},
    {10003, T_U8, false, 0, nullptr, 0},
    {10004, T_U8, false, 0, nullptr, 0},
    {10005, T_U32, false, 0, nullptr, 0},
    {10006, T_U32, false, 0, nullptr, 0},
    {10007, T_U8, false, 0, nullptr, 0},
    {10008, T_U8, false, 0, nullptr, 0},
    {10009, T_U8, false, 0, nullptr, 0},
    {10010, T_U8, false, 0, nullptr, 0},
    {10011, T_U8, false, 0, nullptr, 0},
    {10012, T_U32, false, 0, nullptr, 0},
    {10013, T_U32, false, 0, nullptr, 0},
    {10014, T_BLOB1024, false, 0, nullptr, 0},
    {10015, T_BLOB1024, false, 0, nullptr, 0},
    {10016, T_BLOB1024, false, 0, nullptr, 0},
    {10017, T_BLOB1024, false, 0, nullptr, 0},
    {10018, T_U32, false, 0, nullptr, 0}, /* pattern check result */
    /* The unit-test, PHY debug and PHY/RF mode commands. */
    {200, T_U8, false, 0, nullptr, 0},  /* acknowledgement: its value */
    {228, T_S8, false, 0, nullptr, 0},  /* PHY/RF mode */
    {706, T_U8, false, 0, nullptr, 0},  /* PHY/RF mode: second byte */
    {242, T_U32, false, 0, nullptr, 0}, /* generic unit test: word */
    {243, T_S32, true, 0, nullptr, 0},  /* generic unit test: arguments */
    {244, T_U16, false, 0, nullptr, 0}, /* generic unit test: sub-command */
    {245, T_U8, false, 0, nullptr, 0},  /* generic unit test reply: done */
    {246, T_U32, false, 0, nullptr, 0}, /* generic unit test reply: result bytes */
    {247, T_U32, false, 0, nullptr, 0}, /* generic unit test reply: status */
    {248, T_U32, true, 0, nullptr, 0},  /* generic unit test reply: result words */
    {547, T_U32, false, 0, nullptr, 0}, /* capture dump: bank */
    {548, T_U8, false, 1, nullptr, 0},  /* capture dump: option */
    {326, T_U32, false, 0, nullptr, 0}, /* PHY debug read: what to read */
    {327, T_U32, true, 0, nullptr, 0},  /* PHY debug read reply: the words read */
    {493, T_U32, false, 0, nullptr, 0}, /* capture trigger */
    {533, T_U32, false, 0, nullptr, 0}, /* capture trigger settings 533-544 */
    {534, T_U32, false, 0, nullptr, 0},
    {535, T_U32, false, 0, nullptr, 0},
    {536, T_U32, false, 0, nullptr, 0},
    {537, T_U32, false, 0, nullptr, 0},
    {538, T_U32, false, 0, nullptr, 0},
    {539, T_U32, false, 0, nullptr, 0},
    {540, T_U32, false, 0, nullptr, 0},
    {541, T_U32, false, 0, nullptr, 0},
    {542, T_U32, false, 1, nullptr, 0},
    {543, T_U32, false, 15, nullptr, 0},
    {544, T_U32, false, 0, nullptr, 0},
    {545, T_U32, true, 0, nullptr, 0}, /* capture trigger lists */
    {546, T_U32, true, 0, nullptr, 0},
    {10019, T_U32, false, 0, nullptr, 0}, /* loopback values 10019-10029 */
    {10020, T_U32, false, 0, nullptr, 0},
    {10021, T_U32, false, 0, nullptr, 0},
    {10022, T_U32, false, 0, nullptr, 0},
    {10023, T_U32, false, 0, nullptr, 0},
    {10024, T_U32, false, 0, nullptr, 0},
    {10025, T_U32, false, 0, nullptr, 0},
    {10026, T_U32, false, 0, nullptr, 0},
    {10027, T_U32, false, 0, nullptr, 0},
    {10028, T_U32, false, 0, nullptr, 0},
    {10029, T_U32, false, 0, nullptr, 0},
    /* The PHY debug commands: the bit width (59), the debug kinds (90,
     * 94), the capture configurations (181, 182) and the PHY debug
     * mode (10007). */
    {250, T_U8, false, 0, nullptr, 0},  /* bit width and capture: selector flag */
    {252, T_U32, false, 0, nullptr, 0}, /* capture dump 82: option */
    {254, T_U8, false, 0, nullptr, 0},  /* PHY debug write: its four bytes 254-257 */
    {255, T_U8, false, 0, nullptr, 0},
    {256, T_U8, false, 0, nullptr, 0},
    {257, T_U8, false, 0, nullptr, 0},
    {258, T_U16, false, 0, nullptr, 0}, /* PHY debug write: length */
    /* The calibration run (86) and the combined calibration group (88). */
    {288, T_U8, false, 0, nullptr, 0}, /* calibration run: keep the saved calibration */
    {259, T_U8, false, 0, nullptr, 0},
    {260, T_U8, false, 0, nullptr, 0},
    {261, T_U8, false, 1, nullptr, 0},
    {262, T_U8, false, 0, nullptr, 0},
    {263, T_U16, false, 3, nullptr, 0},
    {264, T_U16, false, 3, nullptr, 0},
    {265, T_U32, false, 0, nullptr, 0},
    {266, T_U32, false, 0, nullptr, 0},
    {289, T_U32, true, 0, nullptr, 0}, /* calibration run: its sixteen words */
    {290, T_U8, false, 0, nullptr, 0}, /* combined calibration group: command id */
    {291, T_U8, false, 1, nullptr, 0},
    {292, T_U8, false, 4, nullptr, 0},
    {293, T_U8, false, 4, nullptr, 0},
    {294, T_U8, false, 4, nullptr, 0},
    {295, T_U8, false, 4, nullptr, 0},
    {296, T_U8, false, 4, nullptr, 0},
    {297, T_S16, true, 0, nullptr, 0},
    {298, T_U8, false, 1, nullptr, 0},
    {299, T_U8, false, 1, nullptr, 0},
    {300, T_U8, false, 1, nullptr, 0},
    {301, T_U8, false, 1, nullptr, 0},
    {302, T_U8, false, 1, nullptr, 0},
    {283, T_U8, false, 0, nullptr, 0},
    {249, T_U8, false, 0, nullptr, 0},
    {303, T_U8, false, 0, nullptr, 0},
    {304, T_U8, false, 0, nullptr, 0},
    {305, T_U8, false, 0, nullptr, 0},
    {306, T_U8, false, 0, nullptr, 0},
    {307, T_U8, false, 0, nullptr, 0},
    {308, T_U8, false, 0, nullptr, 0},
    {309, T_U8, false, 0, nullptr, 0},
    {310, T_U8, false, 0, nullptr, 0},
    {311, T_U8, false, 0, nullptr, 0},
    {312, T_S32, true, 0, nullptr, 0},
    {313, T_S32, true, 0, nullptr, 0},
    {314, T_S32, true, 0, nullptr, 0},
    {315, T_U32, true, 0, nullptr, 0},
    {316, T_S16, true, 0, nullptr, 0}, /* combined calibration group: the result */
    {317, T_S16, true, 0, nullptr, 0},
    {318, T_S16, true, 0, nullptr, 0},
    {319, T_S16, true, 0, nullptr, 0},
    {320, T_S16, true, 0, nullptr, 0},
    {321, T_S16, true, 0, nullptr, 0},
    {251, T_U8, false, 0, nullptr, 0},
    {561, T_U8, false, 0, nullptr, 0},
    {645, T_U8, false, 0, nullptr, 0}, /* bit width */
    {325, T_U8, false, 0, nullptr, 0}, /* PHY debug kind 6: its value */
    {329, T_U8, false, 0, nullptr, 0}, /* PHY debug kind 8: its values 328, 329, 42, 74, 657 */
    {657, T_U8, false, 0, nullptr, 0},
    {343, T_U8, false, 0, nullptr, 0},  /* transmit gain control: force calibration */
    {501, T_U32, false, 0, nullptr, 0}, /* capture settings 501-513 */
    {502, T_U32, false, 0, nullptr, 0},
    {503, T_U32, false, 0, nullptr, 0},
    {504, T_U32, false, 0, nullptr, 0},
    {505, T_U32, false, 0, nullptr, 0},
    {506, T_U32, false, 0, nullptr, 0},
    {507, T_U32, false, 0, nullptr, 0},
    {508, T_U32, false, 0, nullptr, 0},
    {509, T_U32, false, 0, nullptr, 0},
    {510, T_U32, false, 0, nullptr, 0},
    {511, T_U32, false, 1, nullptr, 0},
    {512, T_U32, false, 0, nullptr, 0},
    {513, T_U32, false, 0, nullptr, 0},
    {514, T_U32, true, 0, nullptr, 0}, /* capture setting lists 514-528 */
    {515, T_U32, true, 0, nullptr, 0},
    {516, T_U32, true, 0, nullptr, 0},
    {517, T_U32, true, 0, nullptr, 0},
    {518, T_U32, true, 0, nullptr, 0},
    {519, T_U32, true, 0, nullptr, 0},
    {520, T_U32, true, 0, nullptr, 0},
    {521, T_U32, true, 0, nullptr, 0},
    {522, T_U32, true, 0, nullptr, 0},
    {523, T_U32, true, 0, nullptr, 0},
    {524, T_U32, true, 0, nullptr, 0},
    {525, T_U32, true, 0, nullptr, 0},
    {526, T_U32, true, 0, nullptr, 0},
    {527, T_U32, true, 0, nullptr, 0},
    {528, T_U32, true, 0, nullptr, 0},
    {529, T_U32, false, 0, nullptr, 0}, /* second capture configuration 529-532 */
    {530, T_U32, false, 0, nullptr, 0},
    {531, T_U32, false, 0, nullptr, 0},
    {532, T_U32, false, 0, nullptr, 0},
    {687, T_U32, false, 0, nullptr, 0}, /* capture settings 687-689 */
    {688, T_U32, false, 0, nullptr, 0},
    {689, T_U32, false, 0, nullptr, 0},
    {10030, T_U32, false, 0, nullptr, 0}, /* PHY debug mode and its words */
    {10031, T_U32, false, 0, nullptr, 0},
    {10032, T_U32, false, 0, nullptr, 0},
    {10033, T_U32, false, 0, nullptr, 0},
    {10034, T_U32, false, 0, nullptr, 0},
    {10035, T_U8, false, 0, nullptr, 0}, /* PHY debug mode: PHY id */
    /* Board data, eFuse, versions and the CTL engine's test screens. */
    {330, T_U8, true, 0, nullptr, 0},             /* eFuse data */
    {331, T_BLOB1024, false, 0, nullptr, 0},      /* version text or block */
    {336, T_U32, false, 0xFFFFFFFFu, nullptr, 0}, /* register override: mask */
    {337, T_U32, false, 0x80000001u, nullptr, 0}, /* register override: flags */
    {338, T_U32, false, 0, nullptr, 0},           /* board-data size */
    {554, T_U32, false, 0, nullptr, 0},           /* board-data read: source */
    {555, T_U32, false, 0, nullptr, 0},           /* EEPROM read: total size; the one-point stub's answer */
    {557, T_U8, false, 0, nullptr, 0},            /* board-data version type */
    {644, T_U8, false, 0, nullptr, 0},            /* EEPROM read: checksum state */
    {682, T_U8, false, 0, nullptr, 0},            /* OTP flags byte */
    {466, T_U8, false, 0, nullptr, 0},            /* CTL: beamforming flag */
    {467, T_U8, false, 0, nullptr, 0},            /* CTL: region */
    {492, T_U8, false, 0, nullptr, 0},            /* CTL: number of frequencies */
    {600, T_U8, false, 0, nullptr, 0},            /* CTL: exception table sorted */
    {601, T_U16, false, 0, nullptr, 0},           /* CTL: valid exception entries */
    {602, T_U16, false, 0, nullptr, 0},           /* CTL: exception entry index */
    {603, T_U8, false, 0, nullptr, 0},            /* CTL: group */
    {604, T_S8, false, 0, nullptr, 0},            /* CTL: exception value */
    {605, T_U16, false, 1, nullptr, 0},           /* CTL: version word */
    {606, T_U8, false, 0, nullptr, 0},            /* CTL: flag bits */
    {607, T_S8, true, 0, nullptr, 0},
    {608, T_S8, true, 0, nullptr, 0},
    {609, T_U8, false, 0, nullptr, 0},  /* CTL: engine version */
    {610, T_U16, false, 0, nullptr, 0}, /* CTL: maximum bandwidth */
    {611, T_U16, false, 0, nullptr, 0}, /* CTL: transmit-chain word */
    {612, T_U8, false, 0, nullptr, 0},  /* CTL: highest MCS */
    {613, T_U16, true, 0, nullptr, 0},  /* CTL: frequency list */
    {614, T_U16, false, 0, nullptr, 0}, /* CTL: table selector */
    {615, T_U8, false, 0, nullptr, 0},  /* CTL: band code */
    {616, T_U16, false, 0, nullptr, 0}, /* CTL: rate word */
    {617, T_U8, false, 0, nullptr, 0},  /* CTL: number of power sets */
    {618, T_U16, false, 0, nullptr, 0}, /* CTL: power-set index */
    {619, T_U8, false, 0, nullptr, 0},  /* CTL: use the power set */
    {620, T_S8, false, 0, nullptr, 0},  /* CTL: per-chain power */
    {621, T_S8, false, 0, nullptr, 0},  /* CTL: total power */
    {622, T_S8, false, 0, nullptr, 0},
    {624, T_S8, false, 0, nullptr, 0},
    {625, T_S8, false, 0, nullptr, 0},
    {626, T_S8, false, 0, nullptr, 0},
    {627, T_S8, false, 0, nullptr, 0},
    {628, T_S8, false, 0, nullptr, 0},
    {629, T_S8, false, 0, nullptr, 0},
    {630, T_S8, false, 0, nullptr, 0},
    {631, T_S8, false, 0, nullptr, 0},
    {632, T_S8, false, 0, nullptr, 0},
    {642, T_U8, false, 0, nullptr, 0}, /* CTL: WDS flag */
    {643, T_S8, false, 0, nullptr, 0}, /* CTL: group adjustment */
    {650, T_U8, true, 0, nullptr, 0},
    {651, T_U8, true, 0, nullptr, 0},
    {652, T_U8, false, 0, nullptr, 0},
    {653, T_U8, false, 0, nullptr, 0},
    /* The board-data records of commands 241 and 173 (493 is the capture
     * trigger's word above). */
    {494, T_U8, false, 0, nullptr, 0},
    {680, T_U8, false, 0, nullptr, 0},
    {683, T_U8, false, 0, nullptr, 0},
    {684, T_U8, true, 0, nullptr, 0},
    {710, T_U8, false, 0, nullptr, 0},
    {711, T_U8, false, 0, nullptr, 0},
    {712, T_U8, false, 0, nullptr, 0},
    {713, T_U8, false, 0, nullptr, 0},
    {714, T_U8, false, 0, nullptr, 0},
    {715, T_U8, false, 0, nullptr, 0},
    {716, T_U8, true, 0, nullptr, 0},
    /* The per-rate records of the transmit and receive tests: a transmit
     * report's bytes and completions, a receive report's rate bit, and the
     * receive test's rate selection flags (bit 6: one slot, named by the
     * first mask word). */
    {726, T_U32, false, 0, nullptr, 0},
    {727, T_U32, false, 0, nullptr, 0},
    {728, T_U32, false, 0, nullptr, 0},
    {729, T_U8, false, 0, nullptr, 0},
    /* A receive report's good RTS and CTS frames; 734 is also the test
     * channel's static puncture pattern in the channel set-up (set bit: a
     * punctured 20 MHz subchannel). */
    {733, T_U32, false, 0, nullptr, 0},
    {734, T_U32, false, 0, nullptr, 0},
    /* The ANI command: its mode and timer period, and the stop's report
     * (polls, then the means and the level's range). */
    {668, T_U8, false, 0, nullptr, 0},
    {669, T_U32, false, 0, nullptr, 0},
    {670, T_U32, false, 0, nullptr, 0},
    {671, T_U32, false, 0, nullptr, 0},
    {672, T_S32, false, 0, nullptr, 0},
    {673, T_S32, false, 0, nullptr, 0},
    {674, T_U32, false, 0, nullptr, 0},
    {675, T_U32, false, 0, nullptr, 0},
    {676, T_U32, false, 0, nullptr, 0},
    {677, T_U32, false, 0, nullptr, 0},
    {678, T_S32, false, 0, nullptr, 0},
    /* A receive report's levels per chain and 20 MHz sub-band. */
    {559, T_S16, true, 0, nullptr, 0},
    /* The receive stop's per-rate report: the run's level, failed frames
     * and frames with a reading; the second mask (codes seen only in the
     * failed counts) and the counts of codes 0-63 and above, two 16-bit
     * counts a word. */
    {188, T_S32, false, 0, nullptr, 0},
    {125, T_U32, false, 0, nullptr, 0},
    {138, T_U32, false, 0, nullptr, 0},
    {170, T_U32, true, 0, nullptr, 0},
    {171, T_U32, true, 0, nullptr, 0},
    {139, T_U32, true, 0, nullptr, 0},
    {140, T_U32, true, 0, nullptr, 0},
    /* The auxiliary receive status: the record's eight arrays and its
     * filled byte. */
    {658, T_S16, true, 0, nullptr, 0},
    {659, T_S16, true, 0, nullptr, 0},
    {660, T_S16, true, 0, nullptr, 0},
    {661, T_S16, true, 0, nullptr, 0},
    {662, T_S16, true, 0, nullptr, 0},
    {663, T_S16, true, 0, nullptr, 0},
    {664, T_S16, true, 0, nullptr, 0},
    {665, T_S16, true, 0, nullptr, 0},
    {666, T_U8, false, 0, nullptr, 0},
    /* The PHY parameter commands' bytes and the front end's mode. */
    {173, T_U8, false, 0, nullptr, 0},
    {174, T_U8, false, 0, nullptr, 0},
    {175, T_U8, false, 0, nullptr, 0},
    {686, T_U8, false, 0, nullptr, 0},
};
constexpr size_t N_PARMS = sizeof(k_parms) / sizeof(k_parms[0]);

/* The definition of id, or null for an id this vocabulary does not define. */
constexpr const parm_def *parm_find(uint32_t id)
{
    for (const parm_def &p : k_parms)
        if (p.id == id)
            return &p;
    return nullptr;
}

constexpr uint32_t fnv_word(uint32_t h, uint32_t w)
{
    for (int i = 0; i < 4; i++) {
        h ^= (w >> (8 * i)) & 0xFFu;
        h *= 16777619u;
    }
    return h;
}
constexpr uint32_t FNV_BASIS = 2166136261u;

constexpr uint8_t parm_flags(const parm_def &p)
{
    return (uint8_t)((p.type << 4) | (p.array ? F_ARRAY : 0) | (type_is_blob(p.type) ? F_BLOB : 0));
}
constexpr uint32_t parm_key(const parm_def &p)
{
    return fnv_word(fnv_word(FNV_BASIS ^ 0x54564C32u, p.id), parm_flags(p));
}
/* The list a parameter's record joins. */
constexpr uint8_t parm_bucket(uint32_t id) { return (uint8_t)(id % BUCKETS); }

/* One field of a command layout: the parameter, its element count (1 for
 * a scalar or blob) and how many default elements an array takes; a scalar
 * whose command gives it a default of its own (own_dflt) takes dflt in
 * place of the parameter's. */
struct field_def {
    uint32_t id;
    uint32_t count;
    uint32_t n_dflt;
    bool own_dflt = false;
    uint32_t dflt = 0;
};
struct layout_def {
    uint32_t code;
    const field_def *fields; /* null: a command without parameters */
    uint32_t n_fields;
};

constexpr field_def L1[] = {{1, 1, 0}, {166, 1, 0}, {384, 1, 0}, {385, 1, 0}, {387, 1, 0}, {388, 1, 0}, {42, 1, 0}};
constexpr field_def L2[] = {
    {1, 1, 0},   {172, 1, 0},  {2, 1, 0},    {3, 14, 3},   {4, 1, 0},    {5, 32, 8},   {23, 2, 2},
    {6, 1, 0},   {7, 1, 0},    {33, 13, 13}, {16, 13, 13}, {18, 13, 13}, {20, 13, 13}, {22, 13, 13},
    {24, 1, 0},  {25, 13, 13}, {34, 13, 13}, {27, 13, 13}, {29, 13, 13}, {31, 13, 13}, {32, 1, 0},
    {166, 1, 0}, {169, 1, 0},  {495, 14, 0}, {496, 64, 0},
};
constexpr field_def L_ACK[] = {{52, 1, 0}};
constexpr field_def L_PHY[] = {{166, 1, 0}};
constexpr field_def L_DUMP[] = {{252, 1, 0}, {166, 1, 0}};
constexpr field_def L_DUMP2[] = {{166, 1, 0}, {380, 1, 0}, {382, 16, 0}};
constexpr field_def L129[] = {{166, 1, 0}, {394, 2122, 0}};
constexpr field_def L10001[] = {{10001, 1, 0},
                                {10002, 1, 0},
                                {10003, 1, 0},
                                {10004, 1, 0},
                                {10005, 1, 0},
                                {10006, 1, 0},
                                {10007, 1, 0},
                                {10008, 1, 0},
                                {10009, 1, 0},
                                {10010, 1, 0},
                                {10011, 1, 0},
                                {10012, 1, 0},
                                {10013, 1, 0}};
/* Register read, register write, memory write and memory read. */
constexpr field_def L9[] = {{50, 1, 0}, {1, 1, 0}};
constexpr field_def L11[] = {{50, 1, 0}, {51, 1, 0}, {1, 1, 0}};
constexpr field_def L40[] = {{162, 1, 0}, {163, 1, 0}, {165, 1, 0}, {164, 256, 0}};
constexpr field_def L42[] = {{162, 1, 0}, {163, 1, 0}, {165, 1, 0}};
/* The transmit test. */
constexpr field_def L14[] = {
    {166, 1, 0}, {53, 1, 0},  {54, 1, 0},  {178, 1, 0}, {55, 1, 0},  {56, 1, 0},  {45, 1, 0},  {57, 1, 0},  {60, 1, 0},
    {61, 1, 0},  {63, 1, 0},  {65, 1, 0},  {66, 1, 0},  {68, 1, 0},  {69, 40, 0}, {70, 1, 0},  {71, 1, 0},  {72, 1, 0},
    {73, 1, 0},  {74, 1, 0},  {75, 1, 0},  {146, 1, 0}, {229, 1, 0}, {82, 3, 3},  {83, 5, 0},  {179, 1, 0}, {230, 1, 0},
    {90, 6, 6},  {91, 6, 6},  {92, 6, 6},  {583, 1, 0}, {350, 1, 0}, {351, 1, 0}, {44, 1, 0},  {396, 1, 0}, {562, 1, 0},
    {576, 1, 0}, {577, 8, 0}, {578, 8, 0}, {579, 8, 0}, {580, 8, 0}, {581, 8, 0}, {582, 8, 0},
};
/* The receive test and its status. */
constexpr field_def L17[] = {{166, 1, 0}, {112, 1, 0}, {54, 1, 0},  {178, 1, 0}, {55, 1, 0},  {56, 1, 0},  {45, 1, 0},
                             {66, 1, 0},  {90, 6, 6},  {123, 6, 6}, {124, 6, 0}, {350, 1, 0}, {351, 1, 0}, {44, 1, 0},
                             {146, 1, 0}, {562, 1, 0}, {82, 3, 0},  {83, 5, 0},  {179, 1, 0}, {729, 1, 0}};
constexpr field_def L18[] = {{166, 1, 0}, {134, 1, 0}, {54, 1, 0}, {178, 1, 0}, {396, 1, 0}, {169, 1, 0}, {350, 1, 0}};
constexpr field_def L20[] = {{166, 1, 0}, {135, 1, 0}, {136, 1, 0}, {168, 30, 0}};
constexpr field_def L44[] = {{166, 1, 0}, {56, 1, 0}, {54, 1, 0}, {178, 1, 0}, {45, 1, 0}, {44, 1, 0}, {734, 1, 0}};
/* The transmit status. */
constexpr field_def L15[] = {{166, 1, 0}, {132, 1, 0}, {133, 1, 0}};
/* The LM entry list: load, transmit base, start, query, receive base and
 * results. */
constexpr field_def L70[] = {{231, 1, 0},
                             {232, 1, 0},
                             {117, 1, 0},
                             {233, 100, 0},
                             {185, 100, 0},
                             {234, 100, 0},
                             {235, 100, 0},
                             {183, 100, 0},
                             {184, 100, 0},
                             {236, 100, 0},
                             {363, 100, 0},
                             {364, 100, 0},
                             {365, 100, 0}};
constexpr field_def L72[] = {{53, 1, 0}, {45, 1, 0}, {57, 1, 0}, {58, 1, 0},  {59, 1, 0},  {60, 1, 0}, {61, 1, 0},
                             {62, 1, 0}, {63, 1, 0}, {64, 1, 0}, {65, 1, 0},  {72, 1, 0},  {73, 1, 0}, {74, 1, 0},
                             {75, 1, 0}, {76, 1, 0}, {77, 1, 0}, {78, 1, 0},  {79, 1, 0},  {80, 1, 0}, {69, 40, 0},
                             {90, 6, 6}, {91, 6, 6}, {92, 6, 6}, {166, 1, 0}, {169, 1, 0}, {70, 1, 0}, {71, 1, 0},
                             {66, 1, 0}, {67, 1, 0}, {68, 1, 0}};
constexpr field_def L74[] = {{239, 1, 0}, {81, 16, 0}, {240, 1, 0}, {241, 1, 0}};
constexpr field_def L76[] = {{239, 1, 0}};
constexpr field_def L80[] = {{112, 1, 0}, {45, 1, 0},  {58, 1, 0},  {59, 1, 0},  {113, 1, 0}, {62, 1, 0},  {114, 1, 0},
                             {115, 1, 0}, {116, 1, 0}, {166, 1, 0}, {117, 1, 0}, {118, 1, 0}, {119, 1, 0}, {120, 2, 0},
                             {121, 1, 0}, {122, 1, 0}, {66, 1, 0},  {90, 6, 6},  {123, 6, 6}, {124, 6, 0}};
constexpr field_def L116[] = {{332, 1, 0}, {231, 1, 0}, {232, 1, 0}};
/* Receive gain calibration: start, report, results and debug; the
 * crystal calibration. */
constexpr field_def L5[] = {
    {166, 1, 0}, {47, 1, 0}, {42, 1, 0}, {1, 1, 0}, {90, 6, 6}, {123, 6, 6}, {112, 1, 0}, {54, 1, 0}};
constexpr field_def L7[] = {{166, 1, 0}, {41, 1, 0}, {42, 1, 0}, {1, 1, 0}};
constexpr field_def L223[] = {{166, 1, 0}, {42, 1, 0}, {54, 1, 0}, {47, 1, 0}, {633, 1, 0}};
constexpr field_def L205[] = {
    {166, 1, 0}, {42, 1, 0}, {54, 1, 0}, {47, 1, 0}, {596, 1, 0}, {597, 1, 0}, {598, 1, 0}, {599, 1, 0}};
/* The one-point calibration's debug command. */
constexpr field_def L203[] = {
    {166, 1, 0}, {42, 1, 0}, {54, 1, 0}, {47, 1, 0}, {592, 1, 0}, {593, 1, 0}, {594, 1, 0}, {595, 1, 0}};
constexpr field_def L121[] = {
    {370, 1, 0}, {371, 1, 0}, {146, 1, 0}, {166, 1, 0}, {42, 1, 0}, {640, 1, 0}, {451, 1, 0}, {641, 1, 0}};
/* The radar-pulse capture and its readout. */
constexpr field_def L137[] = {{54, 1, 0}, {178, 1, 0}, {120, 1, 0}, {400, 1, 0}, {166, 1, 0}, {45, 1, 0}};
constexpr field_def L145[] = {{332, 1, 0}, {232, 1, 0}, {166, 1, 0}};
/* The spectral capture and its readout. */
constexpr field_def L141[] = {
    {54, 1, 0}, {178, 1, 0}, {55, 1, 0}, {45, 1, 0}, {426, 16, 0}, {166, 1, 0}, {442, 1, 0}, {443, 1, 0}};
constexpr field_def L143[] = {{444, 1, 0}, {332, 1, 0}, {161, 1, 0}, {166, 1, 0}};
/* The multi-link configuration and the doorbell. */
constexpr field_def L248[] = {{166, 1, 0},
                              {703, 1, 0},
                              {696, 1, 0},
                              {697, 1, 0},
                              {698, 1, 0},
                              {699, 1, 0},
                              {700, 1, 0},
                              {701, 1, 0},
                              {702, 1, 0}};
constexpr field_def L249[] = {{166, 1, 0}, {704, 1, 0}};
/* The transmit power calibration's measurement. */
constexpr field_def L3[] = {{8, 2, 0}, {1, 1, 0}, {9, 1, 0}, {166, 1, 0}};
constexpr field_def L10003[] = {{10014, 1, 0}, {10015, 1, 0}, {10016, 1, 0}, {10017, 1, 0}};
/* The unit-test, PHY debug and PHY/RF mode commands. */
constexpr field_def L63[] = {{166, 1, 0}, {200, 1, 0}};
constexpr field_def L69[] = {{166, 1, 0}, {228, 1, 0}, {706, 1, 0}};
constexpr field_def L78[] = {{242, 1, 0}, {243, 32, 0}, {244, 1, 0}, {166, 1, 0}};
constexpr field_def L184[] = {{166, 1, 0}, {547, 1, 0}, {548, 1, 0}};
constexpr field_def L92[] = {{326, 1, 0}, {166, 1, 0}};
constexpr field_def L183[] = {{166, 1, 0},
                              {81, 3, 0},
                              {493, 1, 0},
                              {533, 1, 0},
                              {534, 1, 0},
                              {535, 1, 0},
                              {536, 1, 0},
                              {537, 1, 0},
                              {538, 1, 0},
                              {539, 1, 0},
                              {540, 1, 0},
                              {541, 1, 0},
                              {542, 1, 0},
                              {543, 1, 0},
                              {544, 1, 0},
                              {545, 10, 0},
                              {546, 10, 0},
                              {253, 1, 0}};
constexpr field_def L10005[] = {{10019, 1, 0},
                                {10020, 1, 0},
                                {10021, 1, 0},
                                {10022, 1, 0},
                                {10023, 1, 0},
                                {10024, 1, 0},
                                {10025, 1, 0},
                                {10026, 1, 0},
                                {10027, 1, 0},
                                {10028, 1, 0},
                                {10029, 1, 0}};
/* The PHY debug commands' layouts. */
constexpr field_def L59[] = {{166, 1, 0}, {250, 1, 0}, {55, 1, 0}, {251, 1, 0}, {561, 1, 0}, {645, 1, 0}};
constexpr field_def L90[] = {{166, 1, 0}, {325, 1, 0}};
constexpr field_def L94[] = {{166, 1, 0}, {328, 1, 0}, {329, 1, 0}, {42, 1, 0}, {74, 1, 0}, {657, 1, 0}};
constexpr field_def L181[] = {{166, 1, 0},  {501, 1, 0},  {502, 1, 0},  {503, 1, 0},  {504, 1, 0},  {505, 1, 0},
                              {506, 1, 0},  {507, 1, 0},  {508, 1, 0},  {509, 1, 0},  {510, 1, 0},  {511, 1, 0},
                              {512, 1, 0},  {513, 1, 0},  {514, 10, 0}, {515, 10, 0}, {516, 10, 0}, {517, 10, 0},
                              {518, 10, 0}, {519, 10, 0}, {520, 10, 0}, {521, 10, 0}, {522, 10, 0}, {523, 10, 0},
                              {524, 10, 0}, {525, 10, 0}, {526, 10, 0}, {527, 10, 0}, {528, 10, 0}, {687, 1, 0},
                              {688, 1, 0},  {689, 1, 0},  {250, 1, 0},  {645, 1, 0},  {641, 1, 0}};
constexpr field_def L182[] = {{166, 1, 0},  {529, 1, 0},  {502, 1, 0},  {530, 1, 0},  {501, 1, 0},  {503, 1, 0},
                              {504, 1, 0},  {505, 1, 0},  {506, 1, 0},  {507, 1, 0},  {531, 1, 0},  {532, 1, 0},
                              {508, 1, 0},  {512, 1, 0},  {514, 10, 0}, {515, 10, 0}, {516, 10, 0}, {517, 10, 0},
                              {518, 10, 0}, {519, 10, 0}, {520, 10, 0}, {521, 10, 0}, {522, 10, 0}, {523, 10, 0},
                              {524, 10, 0}, {525, 10, 0}, {526, 10, 0}, {527, 10, 0}, {528, 10, 0}};
constexpr field_def L84[] = {{166, 1, 0},
                             {254, 1, 0},
                             {255, 1, 0},
                             {256, 1, 0},
                             {257, 1, 0},
                             {81, 3, 0},
                             {55, 1, 0},
                             {258, 1, 0},
                             {493, 1, 0},
                             {253, 512, 0}};
constexpr field_def L86[] = {{288, 1, 0},
                             {166, 1, 0},
                             {259, 1, 0},
                             {260, 1, 0},
                             {54, 1, 0},
                             {263, 1, 0},
                             {264, 1, 0},
                             {261, 1, 0},
                             {169, 1, 0},
                             {265, 1, 0},
                             {266, 1, 0},
                             {289, 16, 0}};
constexpr field_def L88[] = {
    {290, 1, 0},  {166, 1, 0},  {259, 1, 0},  {260, 1, 0},  {54, 1, 0},   {291, 1, 0},  {210, 1, 0},  {292, 1, 0},
    {293, 1, 0},  {294, 1, 0},  {295, 1, 0},  {296, 1, 0},  {297, 16, 0}, {298, 1, 0},  {299, 1, 0},  {300, 1, 0},
    {301, 1, 0},  {302, 1, 0},  {283, 1, 0},  {249, 1, 0},  {262, 1, 0},  {303, 1, 0},  {304, 1, 0},  {305, 1, 0},
    {306, 1, 0},  {307, 1, 0},  {308, 1, 0},  {309, 1, 0},  {310, 1, 0},  {311, 1, 0},  {312, 16, 0}, {313, 16, 0},
    {314, 16, 0}, {315, 16, 0}, {316, 32, 0}, {317, 16, 0}, {318, 16, 0}, {319, 16, 0}, {320, 16, 0}, {321, 16, 0}};
constexpr field_def L10007[] = {
    {10030, 1, 0}, {10031, 1, 0}, {10032, 1, 0}, {10033, 1, 0}, {10034, 1, 0}, {10035, 1, 0}};
/* Board data, eFuse and versions; a variable blob's count is the bytes
 * its structure field holds. */
constexpr field_def L96[] = {{332, 1, 0}, {163, 1, 0}};
constexpr field_def L98[] = {{332, 1, 0}, {163, 1, 0}, {330, 256, 0}};
constexpr field_def L104[] = {{50, 1, 0}, {336, 1, 0}, {337, 1, 0}, {51, 1, 0}};
constexpr field_def L107[] = {{338, 1, 0}, {332, 1, 0}, {161, 1, 0}, {554, 1, 0}, {682, 1, 0}};
constexpr field_def L169[] = {{332, 1, 0}, {161, 1, 0}, {253, 4096, 0}};
constexpr field_def L170[] = {{682, 1, 0}};
constexpr field_def L176[] = {{332, 1, 0}, {161, 1, 0}, {253, 4096, 0}, {682, 1, 0}};
constexpr field_def L177[] = {{555, 1, 0}, {332, 1, 0}, {161, 1, 0}, {644, 1, 0}};
constexpr field_def L188[] = {{557, 1, 0}, {331, 1, 0}};
constexpr field_def L189[] = {{557, 1, 0}};
/* The CTL engine's tables and test screens. */
constexpr field_def L209[] = {{602, 1, 0}};
constexpr field_def L211[] = {{467, 1, 0}, {603, 1, 0}, {54, 1, 0}, {604, 1, 0}};
constexpr field_def L212[] = {{605, 1, 0},
                              {606, 1, 0},
                              {607, 10, 0},
                              {608, 3, 0},
                              {650, 10, 0},
                              {651, 10, 0},
                              {652, 1, 0},
                              {653, 1, 0},
                              {166, 1, 0}};
constexpr field_def L217[] = {{166, 1, 0}, {615, 1, 0}, {613, 100, 0}};
constexpr field_def L219[] = {
    {467, 1, 0}, {603, 1, 0}, {54, 1, 0}, {229, 1, 0}, {614, 1, 0}, {615, 1, 0}, {616, 1, 0}, {642, 1, 0}};
constexpr field_def L221[] = {{618, 1, 0}, {619, 1, 0}, {6, 1, 0}, {351, 1, 0}, {466, 1, 0}, {166, 1, 0}};
constexpr field_def L229[] = {{467, 1, 0},
                              {603, 1, 0},
                              {619, 1, 0},
                              {615, 1, 0},
                              {54, 1, 0},
                              {229, 1, 0},
                              {351, 1, 0},
                              {616, 1, 0},
                              {466, 1, 0},
                              {6, 1, 0},
                              {604, 1, 0}};
/* The calibration handlers. */
constexpr field_def L102[] = {{54, 1, 0}, {55, 1, 0}, {166, 1, 0}, {485, 1, 0}, {44, 1, 0}, {328, 1, 0}, {648, 1, 0}};
constexpr field_def L127[] = {{391, 48, 0}, {392, 816, 0}, {393, 1, 0}, {166, 1, 0}, {588, 48, 0}};
constexpr field_def L159[] = {{166, 1, 0}, {47, 1, 0}, {475, 1, 0}, {169, 1, 0}, {473, 8, 0}, {474, 8, 0}};
constexpr field_def L196[] = {{166, 1, 0}, {46, 1, 0}, {54, 1, 0}};
constexpr field_def L225[] = {{166, 1, 0}, {646, 1, 0}};
constexpr field_def L163[] = {{166, 1, 0}, {476, 1, 0}, {475, 1, 0}, {42, 1, 0}, {473, 8, 0}};
constexpr field_def L149[] = {{166, 1, 0}, {175, 1, 0}, {55, 1, 0}};
constexpr field_def L165[] = {
    {166, 1, 0}, {475, 1, 0}, {42, 1, 0}, {169, 1, 0}, {477, 32, 32}, {478, 32, 32}, {479, 32, 32}};
constexpr field_def L32[] = {{166, 1, 0}, {156, 1, 0}, {54, 1, 0}, {102, 1, 0}, {351, 1, 0}, {44, 1, 0}, {397, 1, 0}};
constexpr field_def L155[] = {{166, 1, 0}, {169, 1, 0}, {55, 1, 0}, {471, 8, 0}};
/* Transmit gain control: PHY, gain (15 unless given), chain mask, DAC
 * gain, force calibration. */
constexpr field_def L113[] = {{166, 1, 0}, {74, 1, 0, true, 15}, {55, 1, 0}, {75, 1, 0}, {343, 1, 0}};
constexpr field_def L167[] = {
    {166, 1, 0}, {169, 1, 0}, {480, 1, 0}, {481, 1, 0}, {482, 1, 0}, {483, 1, 0}, {484, 1, 0}};
constexpr field_def L30[] = {{166, 1, 0}};
constexpr field_def L38[] = {{120, 4, 0}, {587, 1, 0}};
constexpr field_def L186[] = {{549, 1, 0}, {550, 1, 0}, {75, 1, 0}, {551, 1, 0}, {166, 1, 0}, {54, 1, 0}, {230, 1, 0}};
constexpr field_def L111[] = {{52, 1, 0}, {339, 1, 0}, {340, 1, 0}, {341, 1, 0}, {342, 1, 0}, {210, 1, 0}};
constexpr field_def L233[] = {{668, 1, 0}, {166, 1, 0}, {669, 1, 0}};
constexpr field_def L45[] = {{166, 1, 0}, {173, 1, 0}, {174, 1, 0}, {175, 1, 0}};
constexpr field_def L47[] = {{166, 1, 0}, {174, 1, 0}, {175, 1, 0}};
constexpr field_def L243[] = {{166, 1, 0}, {686, 1, 0}};

#define FTM_VOCAB_L(code, l)                                                                                           \
    {                                                                                                                  \
        code, l, sizeof(l) / sizeof(l[0])                                                                              \
    }
/* Every command row the command table fills; 82 and 10009, 83 and 10010
 * share their layouts. */
constexpr layout_def k_layouts[] = {
    FTM_VOCAB_L(1, L1),
    FTM_VOCAB_L(2, L2),
    FTM_VOCAB_L(5, L5),
    FTM_VOCAB_L(7, L7),
    FTM_VOCAB_L(9, L9),
    FTM_VOCAB_L(11, L11),
    FTM_VOCAB_L(14, L14),
    FTM_VOCAB_L(15, L15),
    FTM_VOCAB_L(17, L17),
    FTM_VOCAB_L(18, L18),
    FTM_VOCAB_L(20, L20),
    {24, nullptr, 0},
    {28, nullptr, 0},
    {35, nullptr, 0},
    {36, nullptr, 0},
    {37, nullptr, 0},
    {39, nullptr, 0},
    FTM_VOCAB_L(40, L40),
    FTM_VOCAB_L(42, L42),
    FTM_VOCAB_L(44, L44),
    FTM_VOCAB_L(49, L_PHY),
    FTM_VOCAB_L(51, L_PHY),
    FTM_VOCAB_L(53, L_PHY),
    FTM_VOCAB_L(56, L_ACK),
    FTM_VOCAB_L(57, L_ACK),
    FTM_VOCAB_L(61, L_PHY),
    FTM_VOCAB_L(65, L_PHY),
    /* The LM entry list. */
    FTM_VOCAB_L(70, L70),
    FTM_VOCAB_L(72, L72),
    FTM_VOCAB_L(74, L74),
    FTM_VOCAB_L(76, L76),
    FTM_VOCAB_L(80, L80),
    FTM_VOCAB_L(82, L_DUMP),
    FTM_VOCAB_L(83, L_DUMP2),
    {100, nullptr, 0},
    {105, nullptr, 0},
    FTM_VOCAB_L(116, L116),
    FTM_VOCAB_L(121, L121),
    FTM_VOCAB_L(129, L129),
    FTM_VOCAB_L(137, L137),
    FTM_VOCAB_L(141, L141),
    FTM_VOCAB_L(143, L143),
    FTM_VOCAB_L(145, L145),
    {171, nullptr, 0},
    FTM_VOCAB_L(203, L203),
    FTM_VOCAB_L(205, L205),
    {207, nullptr, 0},
    FTM_VOCAB_L(223, L223),
    FTM_VOCAB_L(248, L248),
    FTM_VOCAB_L(249, L249),
    /* The calibration handlers. */
    FTM_VOCAB_L(102, L102),
    FTM_VOCAB_L(127, L127),
    FTM_VOCAB_L(159, L159),
    FTM_VOCAB_L(196, L196),
    FTM_VOCAB_L(225, L225),
    FTM_VOCAB_L(227, L_PHY),
    FTM_VOCAB_L(163, L163),
    FTM_VOCAB_L(165, L165),
    FTM_VOCAB_L(149, L149),
    FTM_VOCAB_L(32, L32),
    {179, nullptr, 0},
    FTM_VOCAB_L(111, L111),
    FTM_VOCAB_L(155, L155),
    FTM_VOCAB_L(113, L113),
    FTM_VOCAB_L(167, L167),
    FTM_VOCAB_L(30, L30),
    FTM_VOCAB_L(38, L38),
    FTM_VOCAB_L(186, L186),
    FTM_VOCAB_L(10001, L10001),
    FTM_VOCAB_L(10003, L10003),
    FTM_VOCAB_L(10009, L_DUMP),
    FTM_VOCAB_L(10010, L_DUMP2),
    /* The unit-test, PHY debug and PHY/RF mode commands. */
    FTM_VOCAB_L(63, L63),
    FTM_VOCAB_L(69, L69),
    FTM_VOCAB_L(78, L78),
    FTM_VOCAB_L(184, L184),
    FTM_VOCAB_L(92, L92),
    FTM_VOCAB_L(183, L183),
    FTM_VOCAB_L(10005, L10005),
    FTM_VOCAB_L(59, L59),
    FTM_VOCAB_L(84, L84),
    FTM_VOCAB_L(86, L86),
    FTM_VOCAB_L(88, L88),
    FTM_VOCAB_L(90, L90),
    FTM_VOCAB_L(94, L94),
    FTM_VOCAB_L(181, L181),
    FTM_VOCAB_L(182, L182),
    FTM_VOCAB_L(10007, L10007),
    /* Board data, eFuse, versions and the CTL engine. */
    FTM_VOCAB_L(96, L96),
    FTM_VOCAB_L(98, L98),
    FTM_VOCAB_L(104, L104),
    FTM_VOCAB_L(107, L107),
    FTM_VOCAB_L(109, L_PHY),
    FTM_VOCAB_L(147, L_PHY),
    FTM_VOCAB_L(169, L169),
    FTM_VOCAB_L(170, L170),
    FTM_VOCAB_L(176, L176),
    FTM_VOCAB_L(177, L177),
    FTM_VOCAB_L(188, L188),
    FTM_VOCAB_L(189, L189),
    FTM_VOCAB_L(209, L209),
    FTM_VOCAB_L(211, L211),
    FTM_VOCAB_L(212, L212),
    FTM_VOCAB_L(213, L_PHY),
    FTM_VOCAB_L(215, L_PHY),
    FTM_VOCAB_L(217, L217),
    FTM_VOCAB_L(219, L219),
    FTM_VOCAB_L(221, L221),
    FTM_VOCAB_L(229, L229),
    FTM_VOCAB_L(173, L_PHY),
    FTM_VOCAB_L(241, L_PHY),
    /* The transmit power calibration's measurement. */
    FTM_VOCAB_L(3, L3),
    /* The ANI command. */
    FTM_VOCAB_L(233, L233),
    /* The auxiliary receive status. */
    FTM_VOCAB_L(231, L_PHY),
    /* The PHY parameter and front-end commands. */
    FTM_VOCAB_L(45, L45),
    FTM_VOCAB_L(47, L47),
    FTM_VOCAB_L(243, L243),
};
#undef FTM_VOCAB_L
constexpr size_t N_LAYOUTS = sizeof(k_layouts) / sizeof(k_layouts[0]);

constexpr const layout_def *layout_find(uint32_t code)
{
    for (const layout_def &l : k_layouts)
        if (l.code == code)
            return &l;
    return nullptr;
}

/* Bytes of a field in the packed structure. */
constexpr uint32_t field_bytes(const field_def &f)
{
    const parm_def *p = parm_find(f.id);
    if (p == nullptr)
        return 0;
    if (p->type == T_VARBLOB)
        return f.count;
    return type_is_blob(p->type) ? blob_bytes(p->type) : type_width(p->type) * f.count;
}
/* Offset of field id in a command's packed structure (the structure's
 * size for an id the layout does not have). */
constexpr uint32_t field_offset(uint32_t code, uint32_t id)
{
    const layout_def *l = layout_find(code);
    uint32_t off = 0;
    for (uint32_t i = 0; l != nullptr && i < l->n_fields; i++) {
        if (l->fields[i].id == id)
            return off;
        off += field_bytes(l->fields[i]);
    }
    return off;
}
/* Field id of command code's packed structure (entry idx of an array
 * field), little-endian, as a word. */
template <uint32_t CODE, uint32_t ID>
uint32_t field_get(const uint8_t *a, uint32_t idx = 0)
{
    constexpr const parm_def *p = parm_find(ID);
    static_assert(p != nullptr, "a field of the command");
    constexpr uint32_t w = type_width(p->type);
    const uint8_t *at = a + field_offset(CODE, ID) + idx * w;
    uint32_t v = 0;
    for (uint32_t i = 0; i < w; i++)
        v |= (uint32_t)at[i] << (8 * i);
    return v;
}
/* Writes field id of command code's packed structure (entry idx of an
 * array field), little-endian. */
template <uint32_t CODE, uint32_t ID>
void field_put(uint8_t *a, uint32_t v, uint32_t idx = 0)
{
    constexpr const parm_def *p = parm_find(ID);
    static_assert(p != nullptr, "a field of the command");
    constexpr uint32_t w = type_width(p->type);
    uint8_t *at = a + field_offset(CODE, ID) + idx * w;
    for (uint32_t i = 0; i < w; i++)
        at[i] = (uint8_t)(v >> (8 * i));
}
/* Bytes of a command's packed structure. */
constexpr uint32_t layout_bytes(const layout_def &l)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < l.n_fields; i++)
        n += field_bytes(l.fields[i]);
    return n;
}
/* Bytes of a field in a stream that carries it whole. */
constexpr uint32_t field_stream_bytes(const field_def &f)
{
    const parm_def *p = parm_find(f.id);
    if (p == nullptr)
        return 0;
    if (p->type == T_VARBLOB)
        return 12 + f.count;
    if (type_is_blob(p->type))
        return 8 + blob_bytes(p->type);
    return p->array ? 16 + 4 * f.count : 12;
}
/* Bytes of the longest stream a command of the table can carry: its
 * header and every field of its layout. */
constexpr uint32_t max_stream_bytes()
{
    uint32_t most = 12;
    for (const layout_def &l : k_layouts) {
        uint32_t n = 12;
        for (uint32_t i = 0; i < l.n_fields; i++)
            n += field_stream_bytes(l.fields[i]);
        if (n > most)
            most = n;
    }
    return most;
}

/* The signature of a code: its layout's shape, or the code alone for a
 * code without a layout (the codes of responses). */
constexpr uint32_t code_sig(uint32_t code)
{
    uint32_t h = fnv_word(FNV_BASIS ^ 0x53494732u, code);
    const layout_def *l = layout_find(code);
    if (l == nullptr)
        return h;
    for (uint32_t i = 0; i < l->n_fields; i++) {
        const parm_def *p = parm_find(l->fields[i].id);
        h = fnv_word(h, l->fields[i].id);
        h = fnv_word(h, p ? parm_flags(*p) : 0u);
        h = fnv_word(h, l->fields[i].count);
    }
    return h;
}

static_assert(max_stream_bytes() > 8000, "command 129's elements each take a word");

}  // namespace ftm_vocab
