/*
 * The TLV2 codec of the factory test: the test header, the parameter
 * dictionaries, the signature tables, the command table and the stream
 * processor that turns a command's stream into its packed parameter
 * structure and calls its handler.
 *
 * ftmTlv2Process runs on "WLAN BE", called by tcmdIssueCommand for test
 * mode 2 with the joined test message; handlers run inside the call.  The
 * state is module-level and not locked (one command at a time).
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#define TCMD_MSG_HDR_BYTES 28u
#define TCMD_MSG_TYPE 5u
#define TCMD_MODE_TLV2 2u
#define TCMD_FLAG_SEGMENTED 0x80000000u

#define TLV2_CMD_HDR_BYTES 12u
#define TLV2_CMD_PARMS_BYTES 40004u
#define TLV2_PARM_RECS 128u
#define TLV2_BUCKETS 36u
#define TLV2_REG_PARMS 735u
#define TLV2_EXT_PARMS 36u
#define TLV2_EXT_BASE 10000u
#define TLV2_REG_CODES 254u
#define TLV2_EXT_SIGS 9u
#define TLV2_EXT_ROWS 11u

/* Flags byte of a dictionary entry. */
#define TLV2_FLAG_ARRAY 0x01u
#define TLV2_FLAG_BLOB 0x02u
#define TLV2_TYPE_OF(flags) ((uint8_t)((flags) >> 4))
#define TLV2_TYPE_VARBLOB 14u

/* Parameter dictionary entry: a type 0 entry is an id no command uses. */
struct tlv2ParmDesc {
    uint32_t key;
    union {
        uint32_t dflt;        /* scalars */
        const int32_t *elems; /* arrays: default elements, or null */
    };
    uint8_t bucket;
    uint8_t flags;
    uint8_t zero[2];
};
static_assert(sizeof(void *) != 4 || sizeof(tlv2ParmDesc) == 12, "dictionary entry is 12 bytes");

extern const std::array<tlv2ParmDesc, TLV2_REG_PARMS> tlv2ParmDict;
extern const std::array<tlv2ParmDesc, TLV2_EXT_PARMS> tlv2ParmDictExt;
extern const std::array<uint32_t, TLV2_REG_CODES> tlv2CmdSig;
extern const std::array<uint32_t, TLV2_EXT_SIGS> tlv2CmdSigExt;

/* The dictionary entry of a parameter id (regular or extended), or null
 * for an id outside both. */
const tlv2ParmDesc *tlv2_parm_desc(uint32_t id);

/* One parameter of the command being built: its id, its offset in the
 * structure and the next record of its bucket. */
struct tlv2ParmRec {
    uint32_t id;
    uint32_t offset;
    tlv2ParmRec *next;
};

typedef uint8_t *(*tlv2_fill_fn)(uint8_t *area, tlv2ParmRec **buckets, const tlv2ParmDesc *dict);
typedef uint32_t (*tlv2_wrap_fn)(uint8_t *area);
typedef uint32_t (*tlv2_post_fn)(uint32_t code, uint8_t *area);

struct ftmCmdRow {
    tlv2_fill_fn fill;
    tlv2_wrap_fn wrap;
    tlv2_post_fn post;
};
static_assert(sizeof(void *) != 4 || sizeof(ftmCmdRow) == 12, "command row is three words");

struct ftm_cmd_table {
    uint32_t reg_count;
    const ftmCmdRow *reg;
    uint32_t ext_count;
    const ftmCmdRow *ext;
};
extern const ftm_cmd_table ftmCmdTable;

/* The handler slots the command table's wrappers call; an unset slot
 * means the command has no handler (it is parsed and nothing runs). */
typedef void (*ftm_area_handler)(void *area);
typedef void (*ftm_noarg_handler)(void);
typedef void (*ftm_selector_handler)(uint32_t selector);
typedef void (*ftm_dbg_print_handler)(void *area, uint32_t first);
struct ftm_handler_slots {
    ftm_area_handler tpcCALScheme;                     /* 1 */
    ftm_area_handler rxGainCal_chain;                  /* 5 */
    ftm_area_handler rxGainCal;                        /* 7 */
    ftm_area_handler NEWXTALCALPROCHandler;            /* 121 */
    ftm_area_handler rxGainCal_resultHandler;          /* 223 */
    ftm_area_handler ftmCmd9Handler;                   /* 9 */
    ftm_area_handler ftmCmd11Handler;                  /* 11 */
    ftm_area_handler txHandler;                        /* 14 */
    ftm_area_handler txStatusHandler;                  /* 15 */
    ftm_area_handler rxHandler;                        /* 17 */
    ftm_area_handler rxStatusHandler;                  /* 18 */
    ftm_area_handler resetHandler;                     /* 20 */
    ftm_area_handler ftmCmd40Handler;                  /* 40 */
    ftm_area_handler ftmCmd42Handler;                  /* 42 */
    ftm_area_handler tcmdConfigHandler;                /* 44 */
    ftm_area_handler ftmCmd49Handler;                  /* 49 */
    ftm_area_handler ftmCmd51Handler;                  /* 51 */
    ftm_area_handler ftmCmd53Handler;                  /* 53 */
    ftm_area_handler segmentAckHandler;                /* 56 */
    ftm_area_handler nextRspSegmentHandler;            /* 57 */
    ftm_selector_handler ftmSelectorHandler;           /* 61, 65, 171 */
    ftm_area_handler lmLoadHandler;                    /* 70 */
    ftm_area_handler lmTxBaseHandler;                  /* 72 */
    ftm_area_handler lmStartHandler;                   /* 74 */
    ftm_area_handler lmQueryHandler;                   /* 76 */
    ftm_area_handler lmConfigHandler;                  /* 80 */
    ftm_area_handler lmResultsHandler;                 /* 116 */
    ftm_area_handler PHYDBGdumpHandler;                /* 82, 10009 */
    ftm_noarg_handler ftmCmd100Handler;                /* 100 */
    ftm_noarg_handler bdGetSizeHandler;                /* 105 */
    ftm_area_handler ofdmaTonePlanHandler;             /* 129 */
    ftm_area_handler dfsTestHandler;                   /* 137 */
    ftm_area_handler dfsPulseReadHandler;              /* 145 */
    ftm_area_handler spectralCaptureHandler;           /* 141 */
    ftm_area_handler spectralReadHandler;              /* 143 */
    ftm_area_handler WsiConfigHandler;                 /* 248 */
    ftm_area_handler mloDoorbellHandler;               /* 249 */
    ftm_dbg_print_handler cust_cal_dbg_print;          /* 203, 205 */
    ftm_noarg_handler getCtlExceptionTableSizeHandler; /* 207 */
    ftm_area_handler ftmCmd10003Handler;               /* 10003 */
    ftm_area_handler ackHandler;                       /* 63 */
    ftm_area_handler setPhyRfModeHandler;              /* 69 */
    ftm_area_handler genericUtfCmdHandler;             /* 78 */
    ftm_area_handler PHYDBGdump2Handler;               /* 184 */
    ftm_area_handler loopbackHandler;                  /* 10005 */
    ftm_area_handler phyDbgReadHandler;                /* 92 */
    ftm_area_handler phyDbgCaptureTrigHandler;         /* 183 */
    ftm_area_handler bitWidthHandler;                  /* 59 */
    ftm_area_handler phyDbgWriteHandler;               /* 84 */
    ftm_area_handler calRunHandler;                    /* 86 */
    ftm_area_handler combCalGroupHandler;              /* 88 */
    ftm_area_handler phyDbgKind6Handler;               /* 90 */
    ftm_area_handler phyDbgKind8Handler;               /* 94 */
    ftm_area_handler phyDbgCaptureCfgHandler;          /* 181 */
    ftm_area_handler phyDbgCaptureCfg2Handler;         /* 182 */
    ftm_area_handler phyDebugModeHandler;              /* 10007 */
    /* Board data, eFuse, versions and the CTL engine. */
    ftm_area_handler efuseReadHandler;                  /* 96 */
    ftm_area_handler efuseWriteHandler;                 /* 98 */
    ftm_area_handler regOverrideHandler;                /* 104 */
    ftm_area_handler bdReadHandler;                     /* 107 */
    ftm_area_handler xtalValueHandler;                  /* 109 */
    ftm_area_handler otpWriteHandler;                   /* 147 */
    ftm_area_handler bdWriteHandler;                    /* 169 */
    ftm_area_handler modifyBDFOTPFlagsHandler;          /* 170 */
    ftm_area_handler eepromWriteHandler;                /* 176 */
    ftm_area_handler eepromReadHandler;                 /* 177 */
    ftm_area_handler SetBDFVersionHandler;              /* 188 */
    ftm_area_handler GetBDFVersionHandler;              /* 189 */
    ftm_area_handler getCtlExceptionValueHandler;       /* 209 */
    ftm_area_handler setCtlExceptionValueHandler;       /* 211 */
    ftm_area_handler setCtlInfoHandler;                 /* 212 */
    ftm_area_handler getCtlInfoHandler;                 /* 213 */
    ftm_area_handler getCtlSupportedInfoHandler;        /* 215 */
    ftm_area_handler getCtlSupportedChannsHandler;      /* 217 */
    ftm_area_handler setCtlTpcTestScreenHandler;        /* 219 */
    ftm_area_handler getCtlTpcFtmDataHandler;           /* 221 */
    ftm_area_handler getCtlTpcFtmDataStandaloneHandler; /* 229 */
    ftm_area_handler bdfRecordReadHandler;              /* 241 */
    ftm_area_handler bdfRecord2ReadHandler;             /* 173 */
    ftm_area_handler tpcCal_measPower;                  /* 3 */
    /* The calibration handlers. */
    ftm_area_handler nfCalHandler;             /* 102 */
    ftm_area_handler nfCalSaveHandler;         /* 127 */
    ftm_area_handler tpcPwrOffsetHandler;      /* 159 */
    ftm_area_handler TpcSetCalFreqHandler;     /* 196 */
    ftm_area_handler skipCalDbRegenHandler;    /* 225 */
    ftm_area_handler calDbRegenHandler;        /* 227 */
    ftm_area_handler tpcCalChanHandler;        /* 163 */
    ftm_area_handler tpcTgtPwrHandler;         /* 165 */
    ftm_area_handler GetDpdLoopbackInfoHandler; /* 149 */
    ftm_noarg_handler opcStubHandler;          /* 179 */
    ftm_area_handler ftmGetTgtPwrHandler;      /* 32 */
    ftm_area_handler calBytesHandler;          /* 111 */
    ftm_area_handler perChainForcedPwrHandler; /* 155 */
    ftm_area_handler txGainCtrlHandler;        /* 113 */
    ftm_area_handler tpcCalParamHandler;       /* 167 */
    ftm_area_handler ftmPhyQueryHandler;       /* 30 */
    ftm_area_handler ftmPhyOptionHandler;      /* 38 */
    ftm_area_handler opcCalPointHandler;       /* 186 */
    /* The ANI command. */
    ftm_area_handler ftmAniHandler; /* 233 */
    /* The auxiliary receive status. */
    ftm_area_handler auxRxStatusHandler; /* 231 */
    /* The PHY parameter and front-end commands. */
    ftm_area_handler ftmCmd45Handler;        /* 45 */
    ftm_area_handler ftmCmd47Handler;        /* 47 */
    ftm_area_handler xFEMLowVoltageModeCtrl; /* 243 */
};
extern ftm_handler_slots ftm_handlers;

/* The PHY-id hook: the value of parameter 166 found ahead in a segmented
 * command 129. */
extern void (*ftm_phy_id_hook)(uint32_t phy_id);

/* The image's own handlers: called at the end of each handler
 * registration (tcmdInit), so that an image's handler of a slot replaces
 * the common one.  Null: the common handlers stand. */
extern void (*ftm_image_handlers_hook)(void);

/* Takes a test message of test mode 2: 1 taken (a command executed or an
 * intermediate segment acknowledged), 0 refused. */
uint32_t ftmTlv2Process(uint8_t *msg, uint32_t len);

/* Bytes the current command's stream stored of parameter id: a blob's
 * size, an array's elements up to the last one given times their width,
 * a scalar's width; 0 for a parameter the stream did not carry (its
 * field holds the layout's default).  Handlers that copy a host's bytes
 * on bound them by this. */
uint32_t tlv2_parm_received(uint32_t id);

/* Records parameter id at offset in its bucket's list (the filling
 * routines call it once per parameter, in layout order). */
void tlv2ParmRecord(uint32_t id, uint32_t offset, tlv2ParmRec **buckets);
/* Starts a command's records at slot 0 of the ring. */
void tlv2ParmRecordStart(void);

/* A grow-only block of arena 3. */
struct ftm_buf_desc {
    uint8_t *ptr;
    uint32_t capacity;
    uint32_t valid;
};
#define FTM_BUF_ACQUIRE 1u
/* Operation 1: keeps the block when it holds size bytes, else takes a new
 * one from arena 3 (0 and the descriptor cleared when the arena cannot
 * give it); any other operation does nothing and gives 1. */
uint32_t ftm_BufAcquire(ftm_buf_desc *d, uint32_t op, uint32_t size);
uint32_t ftmTlv2StreamBuf(uint32_t size);

/* The PHY selector of the command being processed (header byte 20, bits
 * 0-3). */
uint8_t ftm_tlv2_phy_selector(void);
