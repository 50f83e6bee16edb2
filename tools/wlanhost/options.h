/*
 * wlanhost's command line: every option, checked before anything starts.
 *
 * Each value is outside input.  A value that does not parse or lies out of
 * range, a file that is not a readable regular file, an output path whose
 * folder is not writable (or that names a folder), a link name that could
 * leave the temporary folder, and options that exclude each other end the
 * run with exit status 2 and one line saying which option and why.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace wlanhost {

struct options {
    std::string image;       /* IMAGE (default: wlanfw_int beside this tool's build) */
    std::string script;      /* --script FILE, "-" standard input, "" the default scenario */
    std::string bdf;         /* --bdf FILE, "" built-in board data */
    std::string caldata;     /* --caldata FILE, "" built-in beside the built-in board data */
    std::string caldb;       /* --caldb FILE: a cal DB an earlier calibration stored, downloaded at WLAN up */
    std::string caldb_area;  /* --caldb-area FILE|builtin: the calibration database (kind 7) downloaded at WLAN up */
    std::string caldb_save;  /* --caldb-save FILE: where the cal DB a calibration pulls is stored */
    int seconds = 1;         /* --seconds: what "sleep" without a duration waits */
    int timeout_s = 10;      /* --timeout: start-up and each step */
    bool inject = false;     /* --inject-fatal */
    std::string crash_dump;  /* --crash-dump FILE */
    std::string exit_record; /* --exit-record FILE */
    std::string log = "wlanhost.log";
    std::string log_raw; /* --log-raw DIR */
    std::string link;    /* --link NAME, "" a fresh name */
    std::string pcap;    /* --pcap FILE: the frames the image sent on the air */
    bool pcap_stations = false; /* --pcap-stations: the capture also holds what the air's stations send */
    std::string rx_pcap; /* --rx-pcap FILE: a radiotap capture the air plays to the radio */
    std::string air_pcap;       /* --air-pcap FILE: every frame the air carries, both ways */
    bool air_pcap_wall = false; /* --air-pcap-wall: its time stamps on the wall clock */
    std::string air_socket;     /* --air-socket PATH: the live link's socket (air_socket.h) */
    bool trace = false, quiet = false, raw = false, json = false;
    std::string trace_writes; /* --trace=FILTER: the register writes traced ("" all) */
    bool brief = false;       /* --brief: the steps and the story of the air and the data, no messages */
    bool verbose = false;     /* --verbose: also the binary log's periodic pushes */
    int gdb_port = 0; /* --gdb PORT, 0 off */
    bool scan = false;            /* --scan: the scan scenario instead of the default one */
    std::vector<std::string> bss; /* --bss MHZ,BSSID,SSID: access points of the scan scenario */
    /* --pdev-param ID=VALUE (may repeat): device parameters set after WMI init. */
    std::vector<std::pair<uint32_t, uint32_t>> pdev_params;
    uint32_t channel_switch = 0; /* --channel-switch MHZ: 0 off */
    uint32_t bw_mhz = 0;         /* --bw MHZ: 0 off */
    int stats = -1;              /* --stats TYPE: the statistics scenario for this type; -1 none */
    char ext = 0;                /* --ext A|B: the attached-radio image of that slot (wlanfw_ext_a or _b) */
    /* --mlo --ext A: link 1's image, the attached radio of the slot (link 0's
     * is IMAGE, the integrated radio by default). */
    std::string ext_image;
    /* --mlo --ext A,B: the second slot, link 2's attached radio, and its
     * image; 0 and empty without one. */
    char ext_third = 0;
    std::string ext_third_image;
    bool pcie = false;           /* --pcie: the PCIe-radio image's conversation (default image wlanfw_pcie) */
    bool station = false;        /* --station: the station scenario */
    int keepalive_s = 1;         /* --keepalive N: the station scenario's keep-alive interval */
    int spec_wake_ms = 0;        /* --spec-wake MS: the station's speculative wake (0: none) */
    /* --svc-class ID,TID,DELAY (repeatable): service classes configured
     * (0x49001) before the first station associates; "-" for not given. */
    std::vector<std::string> svc_classes;
    bool idle_kickout = false;   /* --idle-kickout: the idle-kickout scenario */
    bool tsf = false;            /* --tsf: the TSF scenario */
    bool dcs = false;            /* --dcs: the DCS scenario */
    int dtim = 0;                /* --dtim N: access points' DTIM period (0: the vdev start's own, 1) */
    bool virtual_clock = false;  /* --virtual-clock: the image on a clock the host moves */
    bool ps_station = false;     /* --ps-station: the sleeping-station scenario */
    std::string suite;           /* --suite DIR: every script of DIR, each its own run */
    std::string junit = "wlanhost-suite.xml"; /* --junit FILE: the suite's report */
    long seed = -1;                           /* --seed N: the root domain's random generator's seed; -1 none */
    bool mlo = false;                         /* --mlo: two images, chips 0 and 1 of one multi-link group */
    /* --mlo-drift K,PPM: image K's clock runs PPM parts per million fast
     * (negative: slow) against the other's; -1: no drift. */
    int mlo_drift_image = -1;
    long mlo_drift_ppm = 0;
    /* Under --mlo, each image's own copy of the options: its chip (and
     * hardware link) in the group, whose multi-link capability its WLAN up
     * gives; -1 a single image. */
    int mlo_chip = -1;
    int mlo_chips = 2;        /* the chips of the multi-link group the host capability names */
    bool station_mld = false; /* --station-mld: --mlo's scenario with a multi-link station of the air */
    /* --pair: two images on one air (air_join.h), --distance M apart (cm;
     * 0 without --distance); under --pair each image's own copy holds its
     * number (0 or 1), -1 otherwise. */
    bool pair = false;
    uint32_t pair_distance_cm = 0;
    int pair_image = -1;
    /* Either way of running two images. */
    bool two_images() const { return mlo || pair; }
};

enum class parse_result { RUN, EXIT_OK, EXIT_USAGE };

/* Parses argv into o.  RUN: go on.  EXIT_OK: --help, --version or
 * --commands printed what they print.  EXIT_USAGE: *why holds the message
 * (without "wlanhost: "). */
parse_result parse_options(int argc, char **argv, options &o, std::string *why);

/* The host's channel-width value of a bandwidth of mhz MHz (20 0, 40 1,
 * 80 2, 160 3, 320 8), or -1 for another width. */
int host_chan_width(long mhz);

/* The scan scenario (--scan): WLAN up, the scan channel list, a station
 * vdev with its BSS peer, the access points of o.bss (two by default)
 * placed on the air, one scan, WLAN down. */
std::string scan_script(const options &o);
/* The statistics scenario (--stats TYPE): WLAN up, WMI init, one HTT
 * extended-statistics request of that type for the first pdev, WLAN down. */
std::string stats_script(const options &o);
/* The station scenario (--station): an access point placed on the air, a
 * station vdev that joins it (start on its channel, BSS peer created, up
 * with its BSSID, the peer associated), power save entered (with
 * o.spec_wake_ms, the user-defined speculative wake of 0x9002 parameter 12
 * first, so that the dozing station sends PS-Polls) and left, its
 * keep-alive set to o.keepalive_s
 * seconds and reported back; the keep-alive frames show as the air's
 * transmit reports while WLAN stays up three intervals; WLAN down. */
std::string station_script(const options &o);
/* The idle-kickout scenario (--idle-kickout): an access point up with its
 * own peer, a station of the air joined and associated, idle times of 2, 4
 * and 6 s (vdev parameters 0x28 to 0x2A); the station falls silent, the
 * access point probes it and the host receives its kickout (0x6001,
 * reason 2); WLAN down. */
std::string idle_kickout_script(const options &o);
/* The sleeping-station scenario (--ps-station): an access point up with
 * its own peer, a station of the air joined, associated (AID 1) and
 * authorised; the station sends a null frame with the Power Management
 * bit, the host an ARP request to it, which stays queued on the station's
 * paused TID; the station's null without the bit wakes it and the ARP goes
 * on the air; vdev down flushes the log, where the station's
 * traffic-indication bit shows set while it slept with the ARP waiting and
 * cleared when it woke; WLAN down.  The sleeps let the air's null frame
 * reach the access point's receive path before the host's next step. */
std::string ps_station_script(const options &o);
/* The TSF scenario (--tsf): an access point up on 5180 MHz, its TSF asked
 * (0x5012 action 3) and the TSF report (0x5005) printed; WLAN down. */
std::string tsf_script(const options &o);
/* The DCS scenario (--dcs): an access point up on 5180 MHz under a CW
 * interferer, DCS's CW test and WAL's interference detection on until the
 * CW event comes, the interferer lowered, WAL's AWGN events held by the
 * DCS unit test and let through again, the WLAN-interference period's
 * events, DCS off, the unit test's OBSS and AWGN events and the image's
 * DCS counts from its log. */
std::string dcs_script(const options &o);

/* The receive-capture scenario (--rx-pcap without --script): an access
 * point up on the capture's first channel (5180 MHz when it names none),
 * "air rx-pcap", the vdev down and WLAN down. */
std::string rx_pcap_script(const options &o);

/* The PCIe-radio image's scenario (--pcie): WLAN up through the firmware
 * service, a sleep of --seconds, WLAN down. */
std::string pcie_script(const options &o);

/* The usage text (--help). */
std::string usage_text();

/* Why path cannot be written as an output file ("" when it can): its
 * folder must exist and be writable, and the path must not name a folder
 * or a file that is not writable. */
std::string output_path_problem(const std::string &path);

}  // namespace wlanhost
