/*
 * The host peer's factory-test codec over WMI 0x1D002, built on the
 * image's own vocabulary (ftm/ftm_tlv2_vocab.h): keys and signatures come
 * from the same definition the image's tables are built from.
 *
 * Command side: a TLV2 stream {code, signature, count, parameters} is cut
 * into test messages (28-byte test header; a stream longer than one
 * message is sent segmented, header flag bit 31, each message's index,
 * count and length in word 24), and each test message into 0x1D002
 * commands {byte array: 16-byte segment header and up to 1,024 bytes,
 * optionally the pdev structure {0x4BF, pdev id}}.
 *
 * Answer side: each 0x1D002 event {byte array: segment header and data,
 * optionally the pdev TLV} is decoded; events of one reference are joined
 * into a response segment (test header and payload), whose checksum is
 * checked; segments of a response are joined into its payload, which
 * decodes as a TLV2 stream against the dictionaries.
 *
 * ftm_run drives one command: the test messages one by one (each but the
 * last must be acknowledged by response 57 naming the code), then every
 * answer until a marker command behind it is answered, fetching further
 * segments of a large response with command 57.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_PDEV_UTF = 0x1D002;
constexpr uint32_t WMI_HOST_EVT_PDEV_UTF = 0x1D002;
constexpr uint16_t WMI_HOST_TAG_PDEV_UTF = 0x4BF;

constexpr size_t FTM_HOST_MSG_PAYLOAD = 1536; /* stream bytes per test message */
constexpr size_t FTM_HOST_SEG_DATA = 1024;    /* test-message bytes per 0x1D002 command */

/* One parameter: a scalar's value is values[0]; an array's elements are
 * values from start; a blob is its bytes. */
struct tlv2_parm {
    uint32_t id = 0;
    uint32_t start = 0;
    std::vector<uint32_t> values;
    std::vector<uint8_t> blob;
};
struct tlv2_msg {
    uint32_t code = 0;
    uint32_t sig = 0;
    uint32_t count = 0; /* the stream's parameter count word */
    std::vector<tlv2_parm> parms;
};

/* The signature the vocabulary gives a code. */
uint32_t tlv2_host_sig(uint32_t code);
/* The stream of a command or response (signature from the vocabulary);
 * false with why for an id the vocabulary does not define. */
bool tlv2_stream_encode(const tlv2_msg &m, std::vector<uint8_t> &out, std::string *why = nullptr);
/* The parameters of a stream, checked against the dictionaries. */
bool tlv2_stream_decode(const uint8_t *p, size_t n, tlv2_msg &out, std::string *why = nullptr);
/* A parameter as a script writes it: a scalar "7", "0x1234" or "-1"; an
 * array "1,2,3", "0*2122" (a value repeated) or both; a blob hex pairs.
 * False with why for an id the vocabulary does not define or a value
 * that does not fit its type. */
bool tlv2_parm_parse(uint32_t id, const std::string &text, tlv2_parm &out, std::string *why = nullptr);
/* "57: 52=7" ("10004: 10005=1 10014=<1024 bytes>..."). */
std::string tlv2_describe(const tlv2_msg &m);

/* The test messages that carry a stream (PHY selector in byte 20). */
std::vector<std::vector<uint8_t>> tcmd_host_messages(const std::vector<uint8_t> &stream,
                                                     size_t max_payload = FTM_HOST_MSG_PAYLOAD, uint8_t phy_sel = 0);
/* The 0x1D002 command TLV streams that carry one test message. */
std::vector<std::vector<uint8_t>> utf_host_cmds(const std::vector<uint8_t> &msg, std::optional<uint32_t> pdev_id,
                                                size_t max_data = FTM_HOST_SEG_DATA);

/* One 0x1D002 event. */
struct utf_evt {
    uint32_t total = 0, msg_ref = 0, seg_info = 0, pdev_id = 0;
    std::vector<uint8_t> data;
    bool pdev_tlv = false;
    uint32_t pdev_tlv_value = 0;
};
bool utf_evt_decode(const uint8_t *p, size_t n, utf_evt &out, std::string *why = nullptr);
/* "utf ref 3 seg 0/2 total 280 pdev 1: 252 bytes" or "" for another event. */
std::string utf_event_detail(const wmi_event &e);

/* A response segment: its test header and payload. */
struct tlv2_rsp_seg {
    uint32_t flags = 0, total = 0, checksum = 0, word24 = 0;
    uint32_t index = 0, count = 1, seg_len = 0;
    std::vector<uint8_t> payload;
};
/* Decodes and checks a response segment (type 5, mode 2, lengths and the
 * checksum). */
bool tlv2_rsp_seg_decode(const uint8_t *p, size_t n, tlv2_rsp_seg &out, std::string *why = nullptr);

/* Joins events into response segments and segments into responses. */
class utf_rsp_joiner {
public:
    /* Takes an event: true when a response segment is complete (in seg). */
    bool add_event(const utf_evt &e, std::vector<uint8_t> &seg, std::string *why);
    /* Takes a response segment: true when the response is complete (its
     * payload in out). */
    bool add_segment(const tlv2_rsp_seg &s, std::vector<uint8_t> &out, std::string *why);
    /* True while a segmented response waits for further segments. */
    bool open() const { return !parts_.empty(); }

private:
    uint32_t ref_ = 0;
    uint32_t want_ = 0;
    std::vector<uint8_t> evts_;
    uint32_t seen_ = 0;
    std::vector<uint8_t> parts_;
    uint32_t next_idx_ = 0;
};

struct tlv2_rsp {
    tlv2_msg msg;
    std::vector<uint8_t> payload;
    std::vector<tlv2_rsp_seg> segs;
    std::vector<utf_evt> evts;
};

/* How ftm_run reaches the image: send a 0x1D002 command's TLVs, wait for
 * the next 0x1D002 event. */
struct ftm_link {
    std::function<bool(const std::vector<uint8_t> &tlvs)> send;
    std::function<bool(wmi_event &e)> next;
    std::optional<uint32_t> pdev_id;
    uint8_t phy_sel = 0;
};
/* The acknowledgements of the test messages but the last (response 57
 * naming the code) go to acks; every other response to rsps. */
bool ftm_run(ftm_link &link, const tlv2_msg &cmd, std::vector<tlv2_rsp> &rsps, std::vector<tlv2_rsp> *acks,
             std::string *why);
/* Reads responses after ftm_run until one of code comes (a reply the
 * image defers, e.g. the transmit status behind the packet generator's
 * end); each goes to rsps. */
bool ftm_await(ftm_link &link, uint32_t code, std::vector<tlv2_rsp> &rsps, std::string *why);
/* The code in the acknowledgement marker's parameter 52. */
constexpr uint32_t FTM_HOST_MARKER = 0xFFFF;
/* The generic unit-test command, its sub-command and argument words. */
constexpr uint32_t FTM_HOST_UTF_CODE = 78;
constexpr uint32_t FTM_HOST_UTF_CMD = 244;
constexpr uint32_t FTM_HOST_UTF_ARGS = 243;

}  // namespace host

namespace host {

/* The factory-test commands by name, as an engineer types them: the
 * command's code and its fields' short names (each a parameter id of the
 * command's layout); the replies' names and their parameters' names for
 * printing.  A name not in the catalog may be given as its number. */
struct ftm_field_name {
    const char *name;
    uint32_t id;
};
struct ftm_cmd_name {
    const char *name;
    uint32_t code;
    uint32_t reply; /* the code of its reply; 0: it has none */
    std::vector<ftm_field_name> fields;
};
const std::vector<ftm_cmd_name> &ftm_cmd_catalog();
/* The code of NAME (a catalog name or a number), false with why. */
bool ftm_cmd_code(const std::string &name, uint32_t &code, std::string *why = nullptr);
/* The parameter id of a field of command code (a short name or an id the
 * command's layout has), false with why. */
bool ftm_field_id(uint32_t code, const std::string &key, uint32_t &id, std::string *why = nullptr);
/* The reply code a command waits for, 0 when it has none. */
uint32_t ftm_reply_code(uint32_t code);
/* "cmd-status 13: cmd=14 phy=1 status=73". */
std::string ftm_describe_named(const tlv2_msg &m);

/* The host's side of a transmit power calibration with a power meter: a
 * point the image asks to measure (response 2), the meter's reading of
 * both chain positions, and the sweep: the start command, then each
 * response 2 answered with a measurement (command 3) of the meter's
 * reading, until response 4 (its value in *result), silence (*result 0)
 * or max_points points; false with why when the conversation fails. */
struct tpc_point {
    uint32_t freq = 0, chainMask = 0, gain = 0;
    int32_t dac = 0, est = 0;
};
using tpc_meter = std::function<std::pair<int16_t, int16_t>(const tpc_point &)>;
bool ftm_tpc_sweep(ftm_link &link, const tlv2_msg &start, const tpc_meter &meter, std::vector<tpc_point> &points,
                   uint32_t *result, std::string *why, size_t max_points = 100000);

/* A power meter scripted by transmit gain index, "GAIN:P[/P...],..." (the
 * powers in the image's measurement steps, -32768 to 32767): the n-th
 * reading at a gain index is its n-th power, its last one again after
 * that; at a gain index it has no power for it reads kTpcMeterNoSignal. */
constexpr int16_t kTpcMeterNoSignal = -999;
class tpc_scripted_meter {
public:
    bool parse(const std::string &text, std::string *why = nullptr);
    int16_t read(uint32_t gain);
    size_t reads() const { return reads_; }

private:
    std::vector<std::pair<uint32_t, std::vector<int16_t>>> powers_;
    std::vector<size_t> next_;
    size_t reads_ = 0;
};

}  // namespace host
