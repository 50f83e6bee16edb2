// wlanhost: starts a firmware image, plays the host's WLAN driver against
// it and checks every answer.
//
// The scenario is a script of commands (tools/wlanhost/default.wlh is the
// built-in one: WLAN up through the firmware service and HTC, WMI init, an
// access point that beacons, a station that joins it over the air and
// exchanges data with the host, a second station, the teardown, the
// binary log, WLAN down); --script runs another, --script - reads commands
// from standard input.  Each message prints as one line with a time stamp
// ("->" to the image, "<-" from it), the image's own output among them as
// it comes; --brief keeps the steps and the story of the air and the data.  The run exits 0 only when every step got its expected answer,
// and ends with a summary line; a failed step ends it with one line naming
// the step and why.
//
// Threads: the conversation runs on a thread of its own (runner); this
// thread watches the image (its output, its end) and the user (Ctrl-C, a
// closed output), and ends the host link when either goes, so that the step
// in progress returns at once and is blamed on the cause.  Whatever
// happens, the image is stopped, its link files and the ramdump are
// removed, and the binary log received so far is written.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "host/aon_log.h"
#include "host/bdf_image.h"
#include "host/host_script.h"
#include "host/image_proc.h"
#include "hostlink/hostlink.h"
#include "tools/wlanhost/air_socket.h"
#include "tools/wlanhost/console.h"
#include "tools/wlanhost/crash.h"
#include "tools/wlanhost/mlo.h"
#include "tools/wlanhost/options.h"
#include "tools/wlanhost/runner.h"
#include "tools/wlanhost/suite.h"
#include "tools/wlanhost/vclock.h"

using namespace std::chrono_literals;

namespace wlanhost {
extern const char *const default_script;
extern const char *const mlo_script;
extern const char *const mlo_station_script;
extern const char *const mlo_ext_script;
extern const char *const mlo_station_ext_script;
extern const char *const mlo_ext3_script;
}

namespace {

using namespace wlanhost;

constexpr size_t kMaxScriptBytes = 1 << 20;
constexpr size_t kMaxBdfBytes = 16 << 20;

bool read_file(const std::string &path, size_t max, std::string &out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    char buf[4096];
    out.clear();
    while (f.read(buf, sizeof buf) || f.gcount() > 0) {
        out.append(buf, (size_t)f.gcount());
        if (out.size() > max)
            return false;
    }
    return true;
}

/* Reads standard input line by line without blocking the run: a stop or an
 * interruption ends the wait. */
class stdin_lines {
public:
    explicit stdin_lines(const run_state &st) : st_(st) {}
    bool next(std::string &line)
    {
        for (;;) {
            size_t nl = buf_.find('\n');
            if (nl != std::string::npos) {
                line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return true;
            }
            if (eof_) {
                if (buf_.empty())
                    return false;
                line.swap(buf_);
                buf_.clear();
                return true;
            }
            if (st_.interrupted.load() || st_.output_closed.load() || st_.image_gone.load())
                return false;
            pollfd p = {0, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char b[1024];
            ssize_t r = read(0, b, sizeof b);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                eof_ = true;
            else if (buf_.size() < 16 * host::SCRIPT_MAX_LINE)
                buf_.append(b, (size_t)r);
        }
    }

private:
    const run_state &st_;
    std::string buf_;
    bool eof_ = false;
};

/* The options' device steps, as lines 0 of the scenario: --pdev-param
 * after the first "wmi init", --channel-switch after the first peer
 * create (an access point's own peer: a restart needs it), --bw after the
 * first "vdev up" (vdev parameter 0xBA of that vdev). */
void add_pdev_steps(const options &o, std::vector<host::script_cmd> &cmds)
{
    auto line = [](const std::string &text) {
        std::optional<host::script_cmd> c;
        std::string why;
        host::script_parse_line(text, 0, c, why);
        return *c;
    };
    for (size_t i = 0; i < cmds.size() && !o.pdev_params.empty(); i++)
        if (cmds[i].op == host::script_op::WMI_INIT) {
            std::vector<host::script_cmd> add;
            for (const auto &p : o.pdev_params)
                add.push_back(line("pdev param " + std::to_string(p.first) + " " + std::to_string(p.second)));
            cmds.insert(cmds.begin() + (long)i + 1, add.begin(), add.end());
            break;
        }
    for (size_t i = 0; i < cmds.size() && o.bw_mhz != 0; i++)
        if (cmds[i].op == host::script_op::VDEV_UP) {
            const uint64_t vdev = cmds[i].args.empty() ? 0 : cmds[i].args[0].num;
            cmds.insert(cmds.begin() + (long)i + 1,
                        line("vdev param " + std::to_string(vdev) + " " + std::to_string(0xBA) + " " +
                             std::to_string(host_chan_width(o.bw_mhz))));
            break;
        }
    for (size_t i = 0; i < cmds.size() && o.channel_switch != 0; i++)
        if (cmds[i].op == host::script_op::PEER_CREATE) {
            const uint64_t vdev = cmds[i].args.empty() ? 0 : cmds[i].args[0].num;
            cmds.insert(cmds.begin() + (long)i + 1,
                        line("pdev restart " + std::to_string(vdev) + " freq=" + std::to_string(o.channel_switch)));
            break;
        }
}

/* The scenario: parsed whole before the image starts, except an
 * interactive one. */
bool load_script(const options &o, console &con, const run_state &st, command_source &src,
                 std::vector<host::script_cmd> &cmds, std::unique_ptr<stdin_lines> &in)
{
    std::string text;
    if (o.pcie && o.script.empty()) {
        src.name = "PCIe-radio scenario";
        text = pcie_script(o);
    } else if (o.scan) {
        src.name = "scan scenario";
        text = scan_script(o);
    } else if (o.stats >= 0) {
        src.name = "statistics scenario";
        text = stats_script(o);
    } else if (o.station) {
        src.name = "station scenario";
        text = station_script(o);
    } else if (o.idle_kickout) {
        src.name = "idle-kickout scenario";
        text = idle_kickout_script(o);
    } else if (o.ps_station) {
        src.name = "sleeping-station scenario";
        text = ps_station_script(o);
    } else if (o.tsf) {
        src.name = "TSF scenario";
        text = tsf_script(o);
    } else if (o.dcs) {
        src.name = "DCS scenario";
        text = dcs_script(o);
    } else if (!o.rx_pcap.empty() && o.script.empty()) {
        src.name = "receive-capture scenario";
        text = rx_pcap_script(o);
    } else if (o.script.empty() && o.mlo && o.ext_third != 0) {
        src.name = "mlo_ext3.wlh";
        text = mlo_ext3_script;
    } else if (o.script.empty() && o.mlo && o.station_mld && o.ext != 0) {
        src.name = "mlo_station_ext.wlh";
        text = mlo_station_ext_script;
    } else if (o.script.empty() && o.mlo && o.ext != 0) {
        src.name = "mlo_ext.wlh";
        text = mlo_ext_script;
    } else if (o.script.empty() && o.mlo && o.station_mld) {
        src.name = "mlo_station.wlh";
        text = mlo_station_script;
    } else if (o.script.empty() && o.mlo) {
        src.name = "mlo.wlh";
        text = mlo_script;
    } else if (o.script.empty()) {
        src.name = "default.wlh";
        text = default_script;
    } else if (o.script == "-" && isatty(0)) {
        src.name = "stdin";
        src.interactive = true;
        in = std::make_unique<stdin_lines>(st);
        unsigned number = 0;
        stdin_lines *reader = in.get();
        src.next = [reader, &con, number](host::script_cmd &c) mutable {
            std::string line;
            while (reader->next(line)) {
                std::optional<host::script_cmd> got;
                std::string why;
                if (!host::script_parse_line(line, ++number, got, why)) {
                    con.note("== stdin:" + std::to_string(number) + ": " + why);
                    continue;
                }
                if (got) {
                    c = std::move(*got);
                    return true;
                }
            }
            return false;
        };
        return true;
    } else if (o.script == "-") {
        src.name = "stdin";
        std::stringstream ss;
        ss << std::cin.rdbuf();
        text = ss.str();
        if (text.size() > kMaxScriptBytes) {
            fprintf(stderr, "wlanhost: the script on standard input is longer than %zu bytes\n", kMaxScriptBytes);
            return false;
        }
    } else {
        src.name = o.script;
        if (!read_file(o.script, kMaxScriptBytes, text)) {
            fprintf(stderr,
                    "wlanhost: --script: cannot read %s (or it is longer than %zu bytes)\n",
                    o.script.c_str(),
                    kMaxScriptBytes);
            return false;
        }
    }
    host::script_error err;
    if (!host::script_parse(text, cmds, err)) {
        fprintf(stderr, "wlanhost: %s:%u: %s: %s\n", src.name.c_str(), err.line, err.why.c_str(), err.text.c_str());
        return false;
    }
    for (const host::script_cmd &c : cmds)
        if (c.image >= 0 && !o.two_images()) {
            fprintf(stderr,
                    "wlanhost: %s:%u: \"@%d\" names an image of --mlo or --pair: %s\n",
                    src.name.c_str(),
                    c.line,
                    c.image,
                    c.text.c_str());
            return false;
        } else if (c.image >= mlo_images(o)) {
            fprintf(stderr,
                    "wlanhost: %s:%u: \"@%d\": an image is @0 to @%d\n",
                    src.name.c_str(),
                    c.line,
                    c.image,
                    mlo_images(o) - 1);
            return false;
        }
    if (!o.crash_dump.empty() && o.script.empty()) {
        // The default scenario up to its sleep, then the assert.
        size_t keep = 0;
        while (keep < cmds.size() && cmds[keep].op != host::script_op::SLEEP)
            keep++;
        cmds.resize(keep);
        std::optional<host::script_cmd> a;
        std::string why;
        // Line 0: a command the option adds, not the file's.
        host::script_parse_line("wmi assert", 0, a, why);
        cmds.push_back(*a);
    }
    add_pdev_steps(o, cmds);
    size_t at = 0;
    src.next = [&cmds, at](host::script_cmd &c) mutable {
        if (at >= cmds.size())
            return false;
        c = cmds[at++];
        return true;
    };
    return true;
}

bool load_caldata(const options &o, std::vector<uint8_t> &out)
{
    if (o.caldata.empty()) {
        if (o.bdf.empty() && !o.pcie)
            out = host::caldata_default_image();
        return true;
    }
    std::string s;
    if (!read_file(o.caldata, kMaxBdfBytes, s) || s.empty()) {
        fprintf(stderr,
                "wlanhost: --caldata: %s is empty, unreadable or longer than %zu bytes\n",
                o.caldata.c_str(),
                kMaxBdfBytes);
        return false;
    }
    out.assign(s.begin(), s.end());
    return true;
}

bool load_bdf(const options &o, std::vector<uint8_t> &out)
{
    if (o.bdf.empty()) {
        /* A valid 2.4 GHz image with its board information; the PCIe
         * radio takes the base block alone. */
        out = o.pcie ? host::bdf_image(0) : host::bdf_default_image();
        return true;
    }
    std::string s;
    if (!read_file(o.bdf, kMaxBdfBytes, s) || s.empty()) {
        fprintf(
            stderr, "wlanhost: --bdf: %s is empty, unreadable or longer than %zu bytes\n", o.bdf.c_str(), kMaxBdfBytes);
        return false;
    }
    out.assign(s.begin(), s.end());
    return true;
}

/* Threads named "WLAN..." that the stand-in's trace reported created. */
std::vector<std::string> created_wlan_threads(const std::string &trace)
{
    std::vector<std::string> names;
    size_t at = 0;
    const std::string key = "kora: thread \"";
    while ((at = trace.find(key, at)) != std::string::npos) {
        at += key.size();
        size_t end = trace.find('"', at);
        if (end == std::string::npos)
            break;
        const std::string created = "\" created";
        /* The controller's private interrupt service threads ("WLAN_IST<line>")
         * are not WLAN threads. */
        if (trace.compare(end, created.size(), created) == 0 && trace.compare(at, 4, "WLAN") == 0 &&
            trace.compare(at, 8, "WLAN_IST") != 0)
            names.push_back(trace.substr(at, end - at));
        at = end;
    }
    return names;
}

bool under_emulator()
{
    std::ifstream f("/proc/sys/fs/binfmt_misc/qemu-i386");
    std::string first;
    return f && std::getline(f, first) && first == "enabled";
}

std::string find_in_path(const std::string &prog)
{
    const char *path = getenv("PATH");
    std::string p = path != nullptr ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= p.size()) {
        size_t colon = p.find(':', at);
        std::string dir = p.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        std::string full = (dir.empty() ? "." : dir) + "/" + prog;
        if (access(full.c_str(), X_OK) == 0)
            return full;
        if (colon == std::string::npos)
            break;
        at = colon + 1;
    }
    return "";
}

std::string temp_dir()
{
    const char *t = getenv("TMPDIR");
    return t != nullptr && *t != '\0' ? t : "/tmp";
}

void raw_frame(console &con, bool to_image, uint8_t ch, const uint8_t *p, size_t n)
{
    char b[96];
    snprintf(b,
             sizeof b,
             "[raw] %s %-8s %zu bytes",
             to_image ? "host->image" : "image->host",
             hostlink::channel_name(ch),
             n);
    con.raw(b);
    for (size_t off = 0; off < n; off += 16) {
        int k = snprintf(b, sizeof b, "[raw]   %04zx ", off);
        for (size_t i = off; i < n && i < off + 16; i++)
            k += snprintf(b + k, sizeof b - (size_t)k, " %02x", p[i]);
        con.raw(b);
    }
}

/* The PCIe-radio image prints its always-on core's log records as
 * "mhi: aonfw log <time> us 0x<format> 0x<argument>..."; wlanhost prints
 * them decoded through aonfw.elf, which the build puts beside the image's
 * folder. */
const char k_aon_log_mark[] = "mhi: aonfw log ";

std::optional<host::aon_log_decoder> load_aon_decoder(const std::string &image)
{
    size_t slash = image.rfind('/');
    std::string dir = slash == std::string::npos ? "." : image.substr(0, slash);
    std::string why;
    return host::aon_log_decoder::load(dir + "/../aonfw/out/aonfw.elf", &why);
}

std::string decode_aon_line(const host::aon_log_decoder &dec, const std::string &rest)
{
    std::istringstream in(rest);
    std::string time, us, fmt, a;
    in >> time >> us >> fmt;
    std::vector<uint32_t> args;
    while (in >> a)
        args.push_back(static_cast<uint32_t>(std::strtoul(a.c_str(), nullptr, 16)));
    auto t = dec.format(static_cast<uint32_t>(std::strtoul(fmt.c_str(), nullptr, 16)), args);
    return (t ? *t : "(undecodable " + fmt + ")") + " (" + time + " us)";
}

#ifndef FW_SOURCE_DIR
#define FW_SOURCE_DIR ""
#endif
#ifndef FW_BUILD_DIR
#define FW_BUILD_DIR ""
#endif

std::string absolute(const std::string &path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : path;
}

/* The gdb command that attaches to the waiting image from any folder: the
 * host's own libraries (no remote reads of them), and the sources found
 * from the tree (names relative to the root) and from the build folder
 * (names relative to it, "../core/..."). */
std::string gdb_command(const std::string &image, int port)
{
    std::string dirs = FW_SOURCE_DIR;
    if (!dirs.empty() && dirs.back() == '/')
        dirs.pop_back();
    if (*FW_BUILD_DIR != '\0')
        dirs += std::string(dirs.empty() ? "" : ":") + FW_BUILD_DIR;
    return "gdb -ex 'set sysroot /'" + (dirs.empty() ? "" : " -ex 'directory " + dirs + "'") +
           " -ex 'target remote localhost:" + std::to_string(port) + "' " + absolute(image);
}

}  // namespace

int main(int argc, char **argv)
{
    options o;
    std::string why;
    switch (parse_options(argc, argv, o, &why)) {
    case parse_result::EXIT_OK: return 0;
    case parse_result::EXIT_USAGE: fprintf(stderr, "wlanhost: %s\n", why.c_str()); return 2;
    case parse_result::RUN: break;
    }
    if (!o.suite.empty()) {
        std::vector<std::string> rest;
        for (int i = 1; i < argc; i++) {
            const std::string a = argv[i];
            if (a == "--suite" || a == "--junit")
                i++;
            else
                rest.push_back(a);
        }
        return run_suite(o, rest);
    }
    console con(o);
    run_state st;
    command_source src;
    std::vector<host::script_cmd> cmds;
    std::unique_ptr<stdin_lines> in;
    std::vector<uint8_t> bdf, caldata;
    if (!load_script(o, con, st, src, cmds, in) || (!o.inject && (!load_bdf(o, bdf) || !load_caldata(o, caldata))))
        return 2;
    if (o.two_images())
        return run_mlo(o, src.name, cmds, bdf);
    std::string gdbserver;
    const bool emulated = under_emulator();
    if (o.gdb_port != 0 && !emulated && (gdbserver = find_in_path("gdbserver")).empty()) {
        fprintf(stderr, "wlanhost: --gdb: gdbserver is not installed (Debian package gdbserver)\n");
        return 2;
    }

    // A closed output is an error to notice, not a signal that kills; the
    // stop signals are taken here, in the watch loop, and never by the
    // conversation's thread.
    signal(SIGPIPE, SIG_IGN);
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, s);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    auto t0 = std::chrono::steady_clock::now();
    con.set_start(t0);
    std::map<std::string, std::string> env = {
        {"KORA_CLOCK_BASE_NS",
         std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count())},
        {"KORA_TRACE", o.trace ? "1" : "0"}};
    if (!o.trace_writes.empty())
        env["KORA_TRACE_WRITES"] = o.trace_writes;
    if (!o.link.empty())
        env["WLANFW_LINK"] = o.link;
    if (o.virtual_clock)
        env["KORA_VIRTUAL_CLOCK"] = "1";
    if (o.seed >= 0)
        env["ROOTPD_PRNG_SEED"] = std::to_string(o.seed);
    /* The lock-step clock (vclock): what an image thread's register write
     * raises reaches the image once the writer stops running. */
    if (o.virtual_clock && o.seed >= 0)
        env["KORA_LOCKSTEP"] = "1";
    std::string ramdump;
    if (!o.crash_dump.empty()) {
        ramdump = temp_dir() + "/wlanhost-ramdump-" + std::to_string(getpid());
        unlink(ramdump.c_str());
        env["KORA_RAMDUMP"] = ramdump;
    }
    if (o.gdb_port != 0 && emulated)
        env["QEMU_GDB"] = std::to_string(o.gdb_port);
    hostlink::peer link;
    /* In lock-step every stamp is the host's clock, from the first line. */
    if (o.virtual_clock && o.seed >= 0)
        con.set_clock([&link] { return (double)link.clock_sent() / 19.2e6; });
    // The live link is there before the image starts, so that a program
    // may connect at any time.
    air_socket sock(link, con);
    if (!o.air_socket.empty() && !sock.open(o.air_socket, &why)) {
        fprintf(stderr, "wlanhost: --air-socket %s: %s\n", o.air_socket.c_str(), why.c_str());
        return 1;
    }
    std::unique_ptr<host::image_proc> p =
        gdbserver.empty() ? host::image_proc::start(o.image, {}, env)
                          : host::image_proc::start(gdbserver, {":" + std::to_string(o.gdb_port), o.image}, env);
    if (!p) {
        fprintf(stderr, "wlanhost: cannot start %s (%s)\n", o.image.c_str(), host::image_proc::start_error().c_str());
        return 1;
    }
    if (o.link.empty())
        o.link = p->link();
    con.note("started " + o.image + ", pid " + std::to_string(p->pid()));
    if (o.gdb_port != 0) {
        con.note(std::string("the image waits for gdb ") + (emulated ? "(the emulator's gdb stub)" : "(gdbserver)") +
                 " on port " + std::to_string(o.gdb_port) + "; step time-outs are off. Attach with:");
        con.note("  " + gdb_command(o.image, o.gdb_port));
    }
    // gdbserver names the image's process ("Process IMAGE created; pid =
    // N"): the final stop is sent to it, as the root domain stops an image.
    std::atomic<int> inferior{gdbserver.empty() ? p->pid() : -1};
    std::optional<host::aon_log_decoder> aon_dec;
    if (o.pcie)
        aon_dec = load_aon_decoder(o.image);
    p->set_line_sink([&](bool err, const std::string &line) {
        if (err && inferior.load() < 0 && line.rfind("Process ", 0) == 0) {
            size_t at = line.find("; pid = ");
            if (at != std::string::npos)
                inferior.store(atoi(line.c_str() + at + 8));
        }
        if (!err && line.find("Entering main() ...") != std::string::npos)
            st.entered_main.store(true);
        if (!err && aon_dec && line.rfind(k_aon_log_mark, 0) == 0) {
            con.image(err, "aonfw: " + decode_aon_line(*aon_dec, line.substr(sizeof k_aon_log_mark - 1)));
            return;
        }
        con.image(err, line);
    });
    if (src.interactive)
        con.note("reading commands from the terminal, one a line (Ctrl-D ends; wlanhost --commands lists them)");

    if (o.raw)
        link.set_tap(
            [&con](bool to_image, uint8_t ch, const uint8_t *d, size_t n) { raw_frame(con, to_image, ch, d, n); });
    vclock clk(link, o.virtual_clock, o.seed >= 0);
    runner rn(o, con, st, link, clk, std::move(bdf), std::move(caldata));
    rn.set_air_socket(&sock);
    st.served.store(true);
    std::thread talk([&] { rn.run(src); });

    int stops_seen = 0, stop_sig = 0;
    while (!st.done.load()) {
        if (!p->pump_output(50ms))
            std::this_thread::sleep_for(20ms);
        st.serve_output([&] { p->drain_output(); });
        if (!st.image_gone.load()) {
            if (auto code = p->poll_exit()) {
                st.exit_code.store(*code);
                st.image_gone.store(true);
                link.shutdown();
            }
        }
        timespec zero = {0, 0};
        int sig = sigtimedwait(&stops, nullptr, &zero);
        if (sig > 0) {
            if (stops_seen++ == 0) {
                stop_sig = sig;
                con.note("interrupted (signal " + std::to_string(sig) + "): stopping");
                st.interrupted.store(true);
                link.shutdown();
            } else {
                p->kill(SIGKILL);
            }
        }
        if (con.broken() && !st.output_closed.load()) {
            st.output_closed.store(true);
            link.shutdown();
        }
    }
    talk.join();
    st.stop_serving();
    sock.summary();
    if (!st.image_gone.load()) {
        if (auto c = p->poll_exit()) {
            st.exit_code.store(*c);
            st.image_gone.store(true);
        }
    }

    // The image's end: asked for by the root domain's stop unless it ended
    // by itself.
    std::optional<int> code;
    bool gdbserver_code = false; /* code is gdbserver's, not the image's */
    if (!st.image_gone.load()) {
        // Under gdbserver the image is its child: the image takes the stop,
        // and gdbserver ends with it (or is ended, its exit code saying
        // nothing of the image's).
        const bool under_gdbserver = !gdbserver.empty();
        const int image_pid = inferior.load();
        con.note("stopping the image (SIGTERM)");
        if (under_gdbserver && image_pid > 0 && !st.interrupted.load())
            ::kill(image_pid, SIGTERM);
        else
            p->kill(SIGTERM);
        code = p->wait_exit(10s);
        if (!code && under_gdbserver) {
            con.note("gdbserver did not end with the image (a debugger holds it): SIGTERM to gdbserver");
            p->kill(SIGTERM);
            code = p->wait_exit(5s);
        }
        if (!code) {
            con.note("the image did not stop: SIGKILL");
            if (under_gdbserver && image_pid > 0)
                ::kill(image_pid, SIGKILL);
            p->kill(SIGKILL);
            code = p->wait_exit(5s);
        }
        if (under_gdbserver && code) {
            con.note("gdbserver ended with exit code " + std::to_string(code.value_or(-1)) + " at the final stop");
            if (!st.interrupted.load() && !st.output_closed.load())
                rn.add_step("stop", step_result::pass());
            gdbserver_code = true;
        } else if (!st.interrupted.load() && !st.output_closed.load()) {
            rn.add_step("stop",
                        code == 0 ? step_result::pass()
                                  : step_result::fail("the image ended with exit code " +
                                                      std::to_string(code.value_or(-1)) + " when stopped"));
        }
    } else {
        code = p->wait_exit(2s);
    }
    link.shutdown();
    if (o.trace) {
        std::vector<std::string> threads = created_wlan_threads(p->err());
        std::string names;
        for (const std::string &t : threads)
            names += (names.empty() ? "" : ", ") + t;
        if (!threads.empty())
            con.note("WLAN threads started: " + std::to_string(threads.size()) + " (" + names + ")");
    }
    if (code && !gdbserver_code)
        con.note("image ended with exit code " + std::to_string(*code) + (*code == 3 ? " (fatal stop)" : ""));
    if (auto r = p->record()) {
        print_stop(con, o.image, *r);
        if (!o.exit_record.empty()) {
            std::ifstream from(p->record_path(), std::ios::binary);
            std::ofstream to(o.exit_record, std::ios::binary | std::ios::trunc);
            to << from.rdbuf();
            con.note(to ? "exit record saved to " + o.exit_record
                        : "exit record not saved: cannot write " + o.exit_record);
        }
    }
    if (!o.crash_dump.empty()) {
        std::string fail;
        if (!rn.asserted())
            fail = "the image was not asked to assert";
        else if (code != 3)
            fail = "the image did not stop on a fatal error";
        else
            fail = crash_dump_fetch_save(con, o.crash_dump, ramdump, link.memory());
        rn.add_step("crash dump", fail.empty() ? step_result::pass() : step_result::fail(fail));
        unlink(ramdump.c_str());
    }
    link.disconnect();
    hostlink::remove_files(o.link);

    double secs = con.seconds();
    char sum[200];
    snprintf(sum,
             sizeof sum,
             "steps %zu passed, %zu failed; %zu events; %zu log records; %.1f s",
             rn.passed(),
             rn.failed(),
             rn.events(),
             rn.log_records(),
             secs);
    const bool ok = !rn.has_failure();
    con.record(std::string("== summary: ") + (ok ? "passed: " : "FAILED: ") + sum,
               json_obj()
                   .str("type", "summary")
                   .str("result", ok ? "passed" : "failed")
                   .num("steps_passed", rn.passed())
                   .num("steps_failed", rn.failed())
                   .num("events", rn.events())
                   .num("log_records", rn.log_records())
                   .real("seconds", secs)
                   .snum("image_exit_code", gdbserver_code ? -1 : code.value_or(-1)));
    if (!ok) {
        std::string line = "wlanhost: " + rn.failure_label() + ": " + rn.failure_why();
        con.failure(line, json_obj().str("step", rn.failure_label()).str("why", rn.failure_why()));
        // An interruption ends the run as the shell counts a signal's end
        // (130 for Ctrl-C), not as a failed step.
        return st.interrupted.load() && stop_sig > 0 ? 128 + stop_sig : 1;
    }
    return 0;
}
