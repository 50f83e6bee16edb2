/*
 * The host link: the wire between an image process and the host peer.
 *
 * On the target the host driver and the radio meet over PCIe or the SoC
 * fabric: messages travel through the IPC router, doorbells are register
 * writes, interrupts are lines, and the host's DMA memory is host RAM.  Here
 * the image and the host peer are two processes (or two sides of one test
 * process) joined by
 *   - an AF_UNIX stream socket that carries frames, each on one channel
 *     (service-message packets, doorbells, interrupts, the exit record,
 *     clock steps, fatal-error injection), and
 *   - a shared-memory file that is the host's memory: the image maps it at
 *     bus address = virtual address in the window reserved for host memory,
 *     the host peer maps it wherever it likes and translates.
 *
 * Frame on the socket, little-endian: u32 n = 1 + payload length, u8
 * channel, payload.  A frame whose payload is longer than its channel's
 * largest message (max_payload) ends the connection with a log line as soon
 * as its header is in: neither side trusts the other's lengths, and a
 * stream that lost its place is closed rather than read as a length of
 * hundreds of kilobytes.
 *
 * The image listens and the host peer connects; both files are named from an
 * instance name (argument or WLANFW_LINK, default from the process id), so
 * that parallel tests never meet.
 */
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace hostlink {

enum channel : uint8_t {
    CH_SVC = 1,      /* service-message packets of the IPC router stand-in */
    CH_DOORBELL = 2, /* host register writes: u32 address, u32 value */
    CH_INTR = 3,     /* an interrupt line: u32 line */
    CH_EXIT = 4,     /* the image's exit record, as KORA_EXIT_RECORD holds it */
    CH_CLOCK = 5,    /* host->image: u64 ticks to advance; image->host: u64 now */
    CH_FATAL = 6,    /* host->image: inject a fatal error on an image thread */
    CH_HTC = 7,      /* reserved for the host side's own decoding of HTC traffic */
    CH_AIR = 8,      /* the air around the radio: see below */
    CH_BT = 9,       /* the Bluetooth controller behind the coex block's MCI: see below */
    CH_DIAG = 10,    /* the diag channel between the image's diag driver and the host's diag tool: see below */
};

/*
 * CH_DIAG payloads.
 * Image to host: one diag record as the root domain's diag driver carries
 *   it to the host tool, its diag code first (a committed record of the
 *   shared diag buffer, or a packet the client wrote).
 * Host to image: the message-mask image the driver hands the client on its
 *   next mask read (control 7), one row per subsystem range {u16 first,
 *   u16 last, u32 levels per id}; the driver announces it with the
 *   mask-change notification.
 */

/* A CH_DOORBELL write in the bench range is not a register of the device:
 * it asks the chip model to raise a fault as its hardware would.
 * BENCH_UMAC_RAISE + 4 x source: the UMAC interrupt source (0-16) raises
 * the status bits of the value (enabled), its summary bit and the UMAC's
 * interrupt. */
constexpr uint32_t BENCH_UMAC_RAISE = 0xFEE00000u;
constexpr uint32_t BENCH_UMAC_SOURCES = 17u;

/*
 * CH_BT payloads, the first byte saying what follows.
 * Host to image:
 *   BT_ON       u8 major, u8 minor, u8 flags (bit 0: ask for WLAN's
 *               capabilities), then BT's nine capability bytes: the
 *               controller answers the firmware from now on, and
 *               Bluetooth is awake
 *   BT_OFF      the controller falls silent and Bluetooth sleeps
 *   BT_LINK     u8 remote id, u8 profile, u8 state, u8 role, u16 interval:
 *               the controller keeps the link (replacing one of the same
 *               remote id) and sends its link update (0x05)
 *   BT_GPM      16 bytes: a GPM Bluetooth sends as given
 *   BT_SCHED    u8 activity id, u8 priority, u32 start, u32 length, u32
 *               period (microseconds): the controller sends its
 *               scheduled activity (0x08) and queues the scheduling
 *               entries of the next 40 ms on the TSF
 *   BT_RESET    Bluetooth restarts: the controller forgets its links and
 *               sends its BT reset (opcode 25)
 * Image to host:
 *   BT_SENT     16 bytes: a GPM the firmware sent Bluetooth
 */
enum bt_op : uint8_t {
    BT_ON = 1,
    BT_OFF = 2,
    BT_LINK = 3,
    BT_GPM = 4,
    BT_SCHED = 5,
    BT_RESET = 6,
    BT_SENT = 0x81,
};
constexpr size_t BT_ON_BYTES = 13, BT_LINK_BYTES = 7, BT_GPM_FRAME_BYTES = 17, BT_SCHED_BYTES = 15;
constexpr uint8_t BT_ON_WANT_CAPS = 1u << 0;

/*
 * CH_AIR payloads, little-endian, the first byte saying what follows.
 * Host to image:
 *   AIR_PLACE   addr[6], u16 MHz, i8 RSSI[4], u8 access point (bit 0; bit 1
 *               non-HT, bit 2 40 MHz intolerant), u16 beacon
 *               interval (TU), u8 SSID length, the SSID, then elements
 *   AIR_UNPLACE addr[6]
 *   AIR_RANGE   addr[6] of a placed station, u8 FTM role (0 none, 1
 *               responder, 2 initiator), u32 distance from the radio (cm),
 *               then optionally u8 the status indication a responder
 *               answers with (0: successful) and u8 its answer's
 *               number-of-bursts exponent + 1 (0: the request's), then
 *               optionally u8 the dialog token + 1 of a responder's FTM
 *               that follows up the FTM two before it, not the one
 *               before (0: none)
 *   AIR_BFEE    addr[6] of a placed station, u8 beamformee role (0 none,
 *               1 SU, 2 MU), u8 spatial streams, u8 beamformee STS: how it
 *               answers the image's soundings
 *   AIR_RANGING addr[6] of a placed station, u8 ranging role (0 none, 1 an
 *               802.11az responder), u32 distance from the radio (cm): how
 *               it answers the ranging NDP Announcements it hears
 *   AIR_UPLINK  addr[6] of a placed station, i8 power headroom (dB, 0-31,
 *               -1 none), u8 BSR A-Control (1 on), u16 association id
 *               (1-2007; 0 keeps the one it has): how it answers the
 *               image's Triggers
 *   AIR_UL_QUEUE addr[6] of a placed station, u8 TID (0-7), u32 bytes: what
 *               it holds for the uplink on that TID
 *   AIR_SEND    u16 MHz, i8 RSSI[4], the frame
 *   AIR_SEND_FROM addr[6] of a placed station, the frame
 *   AIR_HOLD    u8 on: completions wait for AIR_RELEASE
 *   AIR_RELEASE u32 count
 *   AIR_CHOOSE  u32 status, u32 PPDU id, i32 ACK RSSI of the next completion
 *   AIR_SILENCE addr[6] of a placed station or access point, u8 on: it falls
 *               silent (no beacons, probe responses or acknowledgements)
 *               or gets its voice back
 *   AIR_TUNED_ONLY addr[6] of a placed station, u8 on: it hears only its
 *               own MHz (frames to it on another get no acknowledgement),
 *               or every MHz again
 *   AIR_NOISE   u8 segment, u8 busy percent, u8 own transmit and receive
 *               percent: interference on a 20 MHz segment of MAC 0's
 *               channel (busy 0 ends it), see hw_mac_cca::noise
 *   AIR_SCHED_HOLD u8 on: the hardware scheduler's commands go on the air
 *               but their completions wait; off completes every waiting
 *               one (acknowledged, in order) and completes at once again
 *   AIR_SCHED_RELEASE u32 count: completes that many of the hardware
 *               scheduler's waiting commands (acknowledged, oldest first)
 *   AIR_PILOT_EVM u8 streams, u8 pilots, u16 data symbols, then the
 *               pilots' EVM (dB, the streams' bytes alternating, at most
 *               256): every later PPDU with PHY signalling (AIR_SEND_PHY)
 *               delivered to MAC 0 carries this pilot EVM report, with the
 *               channel's MHz, in its report block; 0 streams and 0 pilots
 *               end it.  The counts go into the report as given.
 *   AIR_RX_POSTED_ASK (nothing): the image answers AIR_RX_POSTED
 *   AIR_TB_ANSWER u8 trigger type (0 basic, 4 BSRP), u8 the trigger
 *               descriptor's pool index, u8 its check byte, u8 bandwidth
 *               (0 20 MHz ...), then per answering station (at most
 *               AIR_TB_STATIONS) AIR_TB_STATION_BYTES: addr[6], u8 flags
 *               (AIR_TB_F_*), u8 MPDUs, u32 bytes sent, u32 bytes queued
 *               per TID 0-7: the stations answer the trigger in one
 *               trigger-based PPDU delivered to MAC 0 (hw_tb_resp); the
 *               image answers AIR_TB_RESP
 *   AIR_SEND_AT u8 flags (AIR_AT_*), u64 µs, then an AIR_SEND_PHY body
 *               (u16 MHz, i8 RSSI[4], the PHY, the frame): the frame goes
 *               on the air when the air's TSF reaches the time: the TSF
 *               itself with AIR_AT_TSF; else it joins a play (AIR_AT_PLAY
 *               starts a new one), and the play's last frame (AIR_AT_END)
 *               starts it: each of its frames goes that many µs after
 *               the air's TSF then (after the last frame that went at
 *               once, less its own offset: never closer to it than the
 *               offsets say)
 *   AIR_CW      u16 MHz, i8 dBm: a CW interferer of that level on the
 *               channel, which the PHY of a MAC on it reads (-110 or
 *               below removes it), see hw_phy_bb::cw
 *   AIR_CAPTURE_ON u8 on: the image reports every frame the air carries
 *               (AIR_CAPTURE) from now on, or stops
 *   AIR_RADAR   u16 MHz, i8 frequency offset, u8 chirp, u8 segment: a
 *               radar on the channel, which the radar detector of the PHY
 *               of a MAC tuned to it reports, see hw_phy_radar::radar
 *   AIR_PULSES  u16 MHz, u16 duration µs, u32 PRI µs, u16 count, u8 RSSI,
 *               i16 peak sub-carrier index, u8 chirp: a radar pulse train
 *               on the channel, which the PCSS of the PHY of a MAC tuned
 *               to it writes into the radar ring's PHY-error buffers, see
 *               hw_phy_radar::pulses
 *   AIR_XTAL_LOCK u8 locks: whether the radio's crystal locks on the
 *               capacitor trims the firmware writes, see hw_rfa::xtal_lock
 * Image to host:
 *   AIR_TX      u8 MAC, u16 MHz, u8 TID, u32 status, u32 PPDU id, i32 ACK
 *               RSSI, u32 rate word 1, u32 rate word 2 (bit 31 set only for
 *               a frame of the hardware scheduler, air_radiotap.h), u64 TSF
 *               (µs, the MAC's), with bit 26 of rate word 2 the MU block
 *               (AIR_PHY_MU_BYTES, air_radiotap.h), the frame
 *   AIR_RX      u8 fate (0 arrived, 1 off channel, 2 not accepted, 3 no
 *               buffer, 4 too short, 5 too long, 6 FCS error, 7 a decrypt
 *               error dropped, 8 a replayed packet number dropped), u16
 *               MHz, i8 RSSI[4], the frame as the air carried it
 *   AIR_RX_REAPED u16 PPDU id: the firmware reaped the receive status of a
 *               PPDU the air delivered to MAC 0
 *   AIR_RX_POSTED u16 status buffers MAC 0's receive DMA holds posted,
 *               the answer to AIR_RX_POSTED_ASK
 *   AIR_TB_RESP u16 PPDU id, u8 users: the response PPDU AIR_TB_ANSWER
 *               asked for (0 users: none was written, every station
 *               silent or no status buffer posted)
 *   AIR_CAPTURE u8 origin (hw_air::origin: 0 the image, 1 the air, 2 a
 *               MAC's control response, 3 a receiver's), u64 TSF (µs,
 *               the air's), u16 MHz, then the frame as a capture holds
 *               it: radiotap header and 802.11 frame
 *   AIR_FTM_RANGE addr[6] of an FTM initiator station, addr[6] of the
 *               responder whose FTMs it measured, u32 the distance of their
 *               mean round trip (cm), u16 the round trips taken: its
 *               session ended (hw_air FTM_INITIATOR)
 */
enum air_op : uint8_t {
    AIR_PLACE = 1,
    AIR_UNPLACE = 2,
    AIR_SEND = 3,
    AIR_SEND_FROM = 4,
    AIR_HOLD = 5,
    AIR_RELEASE = 6,
    AIR_CHOOSE = 7,
    AIR_SILENCE = 8,
    AIR_NOISE = 9,
    AIR_SEND_PHY = 10,
    AIR_SCHED_HOLD = 11,
    AIR_PILOT_EVM = 12,
    AIR_RX_POSTED_ASK = 13,
    AIR_TB_ANSWER = 14,
    AIR_SCHED_RELEASE = 15,
    AIR_SEND_AT = 16,
    AIR_CAPTURE_ON = 17,
    AIR_CW = 18,
    AIR_RADAR = 19,
    AIR_BFEE = 20,
    AIR_RANGE = 21,
    AIR_RANGING = 22,
    AIR_UPLINK = 23,
    AIR_UL_QUEUE = 24,
    AIR_TUNED_ONLY = 25,
    AIR_PULSES = 26,
    AIR_XTAL_LOCK = 27,
    AIR_CSA = 28,
    AIR_COLOR = 29,
    AIR_TX = 0x81,
    AIR_RX = 0x82,
    AIR_RX_REAPED = 0x83,
    AIR_RX_POSTED = 0x84,
    AIR_TB_RESP = 0x85,
    AIR_CAPTURE = 0x86,
    AIR_FTM_RANGE = 0x87,
    AIR_TWT_AWAKE = 30,
    AIR_MCS_MAX = 31,
    AIR_TWT_ASLEEP = 0x88,
    AIR_PHY_ERRORS = 40,
    AIR_PHYDBG_TRIGGER = 41,
    AIR_PHYDBG_TRIGGERED = 0x89,
    AIR_TEMPERATURE = 42,
    AIR_TEMPERATURE_SET = 0x8A,
    AIR_HELD_ASK = 43,
    AIR_HELD = 0x8B,
};
/* AIR_PHY_ERRORS (host to image): u8 statistics selector (0 OFDM errors),
 * u32 errors per millisecond: PHY 0's error counter of that selector counts
 * them from now on (0 stops it), see hw_phy_regs::phy_errors. */
constexpr size_t AIR_PHY_ERRORS_BYTES = 5;
/* AIR_PHYDBG_TRIGGER (host to image): u32 seed: a capture trigger reaches
 * PHY 0's debug block, whose running capture fills its four banks with the
 * seed's pattern (hw_phy_regs::capture_trigger).  The image answers
 * AIR_PHYDBG_TRIGGERED: u8 1 when a running capture took it, 0 when none
 * ran. */
constexpr size_t AIR_PHYDBG_TRIGGER_BYTES = 4, AIR_PHYDBG_TRIGGERED_BYTES = 1;
/* AIR_TEMPERATURE (host to image): u8 valid (1: the sensors hold the
 * reading, 0: none), i16 tenths of a degree Celsius: every temperature
 * sensor of the radio reads it from now on (hw_tsens::set_temperature).
 * The image answers AIR_TEMPERATURE_SET: u8 1 when the sensors took it, 0
 * for a temperature they cannot hold. */
constexpr size_t AIR_TEMPERATURE_BYTES = 3, AIR_TEMPERATURE_SET_BYTES = 1;
/* AIR_HELD_ASK (host to image, nothing): the image answers AIR_HELD: u32
 * the completions that wait at that moment: those of the MACs' transmit
 * queues the air holds back (AIR_HOLD), and those of the packet
 * generator's ring, which wait for the air or for room. */
constexpr size_t AIR_HELD_BYTES = 4;
/* AIR_TWT_AWAKE (host to image): addr[6] of a placed station, u8 on: while
 * it sleeps for its TWT agreements (hw_air::station::twt) the frames sent
 * to it are still acknowledged (on) or lost (off, the default).
 * AIR_TWT_ASLEEP (image to host): addr[6] of a placed station, u32 the data
 * frames sent to it while it slept so far, u64 TSF (µs, the MAC's) of the
 * last one: a data frame reached the air while the station slept. */
constexpr size_t AIR_TWT_AWAKE_BYTES = 8, AIR_TWT_ASLEEP_BYTES = 19;
/* AIR_MCS_MAX (host to image): addr[6] of a placed station, u8 the highest
 * HT, VHT, HE or EHT MCS it decodes (255 every one, the default): a frame
 * sent to it at a higher MCS gets no acknowledgement, as over a channel
 * too poor for that MCS. */
constexpr size_t AIR_MCS_MAX_BYTES = 8;
/* AIR_TB_ANSWER: its head, each station's bytes and flags, and the most
 * stations one response carries (the users a status write holds). */
/* AIR_SEND_AT's flags, and the bytes before its AIR_SEND_PHY body. */
constexpr uint8_t AIR_AT_TSF = 1u << 0, AIR_AT_PLAY = 1u << 1, AIR_AT_END = 1u << 2;
constexpr size_t AIR_SEND_AT_HEAD_BYTES = 9;
/* AIR_CAPTURE's bytes before the frame's radiotap header. */
constexpr size_t AIR_CAPTURE_HEAD_BYTES = 12;
/* AIR_RANGING's bytes. */
constexpr size_t AIR_RANGING_BYTES = 11;
/* AIR_FTM_RANGE's bytes. */
constexpr size_t AIR_FTM_RANGE_BYTES = 19;
/* AIR_UPLINK's and AIR_UL_QUEUE's bytes. */
constexpr size_t AIR_UPLINK_BYTES = 10, AIR_UL_QUEUE_BYTES = 11;
/* AIR_CSA: address, u16 MHz, count, mode, ECSA flag; AIR_COLOR: address,
 * new colour, count. */
constexpr size_t AIR_CSA_BYTES = 11, AIR_COLOR_BYTES = 8;
constexpr uint32_t AIR_TB_HEAD_BYTES = 4, AIR_TB_STATION_BYTES = 44, AIR_TB_STATIONS = 8;
constexpr uint8_t AIR_TB_F_BSR = 1u << 0, /* a BSR A-Control of the whole queue */
    AIR_TB_F_QOS_NULL = 1u << 1,          /* QoS Null only */
    AIR_TB_F_NULL_RESP = 1u << 2,         /* a null response (no QoS Control) */
    AIR_TB_F_SILENT = 1u << 3;            /* named, but does not answer */
constexpr uint32_t HOSTLINK_MAX_FRAME = 1u << 20;

/* The largest payload a frame of channel ch may carry, either way: the
 * fixed size of the doorbell, interrupt, clock and fatal channels, 64 KiB
 * for service packets, the air and unknown channels, and
 * HOSTLINK_MAX_FRAME - 1 for the exit record and HTC. */
size_t max_payload(uint8_t ch);

/* Bus address of the first byte of host memory, and the size the image
 * gives the shared file. */
constexpr uint32_t HOST_MEM_BUS_BASE = 0xB0000000u;
constexpr uint32_t HOST_MEM_SIZE = 64u << 20;

/* Short name of a channel for printing ("svc", "doorbell", ...). */
const char *channel_name(uint8_t ch);

/* The instance name: WLANFW_LINK when set, else "wlanfw-<pid>". */
std::string default_instance();
std::string socket_path(const std::string &instance);
std::string memory_path(const std::string &instance);
/* Removes both files of an instance (after the image has ended). */
void remove_files(const std::string &instance);

/* Packs one frame (exposed for tests of the framing). */
std::vector<uint8_t> encode_frame(uint8_t ch, const void *payload, size_t n);

/* One connected end of the socket.  send() may be called from any thread;
 * recv() from one thread at a time. */
class endpoint {
public:
    endpoint() = default;
    explicit endpoint(int fd) : fd_(fd) {}
    endpoint(const endpoint &) = delete;
    endpoint &operator=(const endpoint &) = delete;
    ~endpoint();

    bool valid() const { return fd_ >= 0; }
    /* False without a socket, for a payload above max_payload(ch) or when
     * the socket fails. */
    bool send(uint8_t ch, const void *payload, size_t n);
    /* Blocks for one frame; timeout_ms < 0 waits for ever.  False on end of
     * stream, a refused frame or the time-out (timed_out tells which).  A
     * time-out only means "no whole frame yet": the bytes of a frame begun
     * are kept and the next call goes on from them.  After a refused frame
     * or an end inside a frame, error() says what happened and every later
     * call returns false. */
    bool recv(uint8_t &ch, std::vector<uint8_t> &payload, int timeout_ms = -1,
              bool *timed_out = nullptr);
    /* Why the stream ended ("" while it is usable or when it ended between
     * frames). */
    const std::string &error() const { return error_; }
    /* Shuts the socket down both ways: a blocked recv() returns false. */
    void shutdown();
    void close();
    /* Takes over a connected socket (closing the one held). */
    void adopt(int fd);

private:
    int fd_ = -1;
    std::mutex send_lock_;
    /* The frame being received: header bytes, then its payload. */
    uint8_t rx_hdr_[5] = {};
    size_t rx_hdr_have_ = 0;
    std::vector<uint8_t> rx_body_;
    size_t rx_body_have_ = 0;
    bool rx_broken_ = false;
    std::string error_;
};

/* A ring index or pointer word in memory that the other side reads or
 * writes while this one runs (host memory, or the image's DMA memory as
 * the model sees it), little-endian: one 32-bit access, never four byte
 * accesses.  A byte-wise read of an index that moves across a byte
 * boundary meanwhile mixes old and new bytes (0x0FC going to 0x100 reads
 * as 0x1FC) and hands out entries nobody wrote.  A word off its 4-byte
 * boundary, which no ring index is, is copied as bytes. */
inline uint32_t word_load(const uint8_t *p)
{
    if ((reinterpret_cast<uintptr_t>(p) & 3u) == 0)
        return __atomic_load_n(reinterpret_cast<const uint32_t *>(p), __ATOMIC_ACQUIRE);
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void word_store(uint8_t *p, uint32_t v)
{
    if ((reinterpret_cast<uintptr_t>(p) & 3u) == 0) {
        __atomic_store_n(reinterpret_cast<uint32_t *>(p), v, __ATOMIC_RELEASE);
        return;
    }
    for (uint32_t i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

/* A mapping of an instance's shared-memory file. */
struct host_memory {
    uint8_t *base = nullptr;
    uint32_t size = 0;
    /* Pointer of a bus address inside host memory, or nullptr (also when
     * [bus, bus + len) leaves it). */
    uint8_t *at(uint32_t bus, uint32_t len = 1) const;
    uint32_t bus_of(const void *p) const;
};

/* ---- the image's side ------------------------------------------------------ */

using handler = std::function<void(const uint8_t *payload, size_t n)>;

/* Creates the shared-memory file, maps it at HOST_MEM_BUS_BASE (inside the
 * window reserve_windows() holds), listens on the socket and serves one host
 * connection at a time on a thread of its own.  Also hands the exit record to
 * the host when the image stops.  False, with the reason in *why, when a
 * file cannot be made or a running image already uses the instance name
 * (its files are then left alone).  first_thread_follows: the process starts
 * its image's first thread next (kora_sim::start_image), and the host's
 * first clock step waits for that thread (at most 2 s), so that the virtual
 * clock does not move before the image runs; without it the first step is
 * served at once. */
bool image_start(const std::string &instance, std::string *why = nullptr, bool first_thread_follows = false);
/* Stops listening, drops the connection and removes the files. */
void image_stop();
/* Frames of a channel from the host go to h, on the link's thread (one at a
 * time, in arrival order); a handler must not block for long. */
void image_on(uint8_t ch, handler h);
/* Hands one frame to its channel's handler as the link's thread does for
 * a frame from the host (dropped with a trace when the channel has none):
 * fuzz targets and tests feed frames this way without a socket. */
void image_dispatch(uint8_t ch, const uint8_t *payload, size_t n);
/* Sends a frame to the connected host; false when none is connected. */
bool image_send(uint8_t ch, const void *payload, size_t n);
bool image_connected();
/* Host memory as the image maps it (base == HOST_MEM_BUS_BASE), or empty
 * before image_start. */
host_memory image_host_memory();

/* ---- the host peer's side ---------------------------------------------------- */

class peer {
public:
    using tap_fn = std::function<void(bool to_image, uint8_t ch, const uint8_t *p, size_t n)>;

    peer() = default;
    peer(const peer &) = delete;
    peer &operator=(const peer &) = delete;
    ~peer();

    /* Connects to the instance's socket, retrying until timeout_ms passes
     * (the image may still be starting), and maps its host memory. */
    bool connect(const std::string &instance, int timeout_ms);
    void disconnect();
    bool connected() const { return ep_.valid(); }

    bool send(uint8_t ch, const void *payload, size_t n);
    /* One step of the image's virtual clock: ticks of its counter
     * (CH_CLOCK); false as send. */
    bool clock_step(uint64_t ticks);
    /* As endpoint::recv; a refused frame is reported on stderr once. */
    bool recv(uint8_t &ch, std::vector<uint8_t> &payload, int timeout_ms = -1,
              bool *timed_out = nullptr);
    /* Why the connection ended, as endpoint::error. */
    const std::string &error() const { return ep_.error(); }
    /* Ends the connection from any thread: a recv() blocked on another
     * thread returns false, and so does every later one. */
    void shutdown();
    /* True once the connection ended: the image closed it (or sent a frame
     * that does not parse), or shutdown() was called.  Waits that loop on
     * recv() stop at once then instead of running out their time. */
    bool closed() const { return closed_.load(); }
    /* Sees every frame that crosses, in order, before it is sent or after it
     * is received (wlanhost --raw prints them). */
    void set_tap(tap_fn tap) { tap_ = std::move(tap); }
    const host_memory &memory() const { return mem_; }

    /* The lock-step clock of an image on the virtual clock: from the calling
     * thread's next wait on, the clock moves only while that thread waits.
     * A recv there with nothing to read first has the image settle (a step
     * of no ticks) when the thread sent anything since the last step, then
     * moves the clock by step() ticks at a time (0: the clock stands, and
     * the wait is one of real time as without lock-step), each step once
     * the last is answered, until a frame comes or timeout_ms have passed
     * on the clock; a send of that thread first waits for the answers of
     * the steps sent, and for the image to settle at what the thread sent
     * before, keeping the frames that come meanwhile for recv.  So the host
     * acts only at times the image has settled at, which the image's own
     * answers set, not the host's pace.  A step not answered
     * within LOCKSTEP_GUARD_MS of real time ends the wait as a time-out. */
    static constexpr int LOCKSTEP_GUARD_MS = 30000;
    /* The image's clock counts 19.2 MHz ticks. */
    static constexpr uint64_t CLOCK_TICKS_PER_MS = 19200;
    void set_lockstep(std::function<uint64_t()> step);
    bool lockstep() const { return lockstep_.load(); }
    /* True on the lock-step thread while its waits move the clock (the
     * clock does not stand): a wait there lasts time of the image's clock. */
    bool lockstep_moving() const { return lockstep_thread() && step_ && step_() != 0; }
    /* Lets ms of time pass: in lock-step on the owner's thread a step of ms
     * on the image's clock, the frames it brings kept for recv; else a
     * sleep of real time. */
    void pass_ms(int ms);
    /* The ticks of every clock step sent so far: where the host has moved
     * the image's clock to. */
    uint64_t clock_sent() const { return sent_ticks_.load(); }

private:
    bool lockstep_thread() const;
    /* One frame from the socket, counting the clock's answers. */
    bool take_frame(uint8_t &ch, std::vector<uint8_t> &payload, int timeout_ms, bool *timed_out);
    bool recv_lockstep(uint8_t &ch, std::vector<uint8_t> &payload, int timeout_ms, bool *timed_out);
    void drain_steps();

    endpoint ep_;
    host_memory mem_;
    tap_fn tap_;
    std::atomic<bool> closed_{false};
    std::atomic<bool> lockstep_{false};
    std::function<uint64_t()> step_;
    std::thread::id lockstep_owner_;
    bool dirty_ = false;                  /* the owner sent since the last step */
    std::atomic<uint64_t> unanswered_{0}; /* steps sent, answers not yet read */
    std::atomic<uint64_t> sent_ticks_{0};
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> held_; /* read by a send's wait */
};

}  // namespace hostlink
