// One wlanhost run against an image, as the end-to-end tests make it: a
// scenario script written under the test's run folder as NAME.wlh, the
// binary log kept as NAME.log, the air's capture as NAME.pcap when asked
// for, the tool's own options before the image; and tshark's fields of a
// capture, the independent reading of the frames on the air. Every
// wlanhost these helpers start writes its decoded log into the test's run
// folder, never into the working folder the parallel test runs share.
#pragma once

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/image_proc.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace wlanhost_run {

struct result {
    int code = -1; /* -1: not started (err says why) or not ended in time */
    std::string out, err;
    std::string log, pcap; /* the paths of the run's files */
};

struct options {
    bool script = true;              /* --script NAME.wlh with the text */
    bool pcap = false;               /* --pcap NAME.pcap */
    bool log = true;                 /* --log NAME.log (else the run folder's wlanhost.log) */
    std::vector<std::string> before; /* options before --timeout */
    std::vector<std::string> extra;  /* options after the files */
    std::string timeout = "60";
    std::string image = WLANFW_INT_PATH;
    std::chrono::seconds limit{180};
};

/* wlanhost's arguments with "--log" in the test's run folder put first when
 * they name no log of their own: wlanhost's default log (and the per-image
 * logs of a pair or multi-link run, named after it) would land in the
 * working folder. A suite is left as it is: it refuses --log and writes
 * each scenario's log beside its report. */
inline std::vector<std::string> with_run_log(std::vector<std::string> args)
{
    for (const std::string &a : args)
        if (a == "--log" || a == "--suite")
            return args;
    args.insert(args.begin(), {"--log", test_support::run_path("wlanhost.log")});
    return args;
}

/* wlanhost started with args (its log in the run folder) and env. */
inline std::unique_ptr<host::image_proc> start(const std::vector<std::string> &args,
                                               const std::map<std::string, std::string> &env = {})
{
    return host::image_proc::start(WLANHOST_PATH, with_run_log(args), env);
}

/* The tool at path with args, run to its end (or limit); wlanhost's log
 * goes into the run folder. */
inline result tool(const std::string &path, const std::vector<std::string> &args,
                   std::chrono::seconds limit = std::chrono::seconds(180))
{
    result r;
    auto p = host::image_proc::start(path, path == WLANHOST_PATH ? with_run_log(args) : args);
    if (!p) {
        r.err = path + " not started: " + host::image_proc::start_error();
        return r;
    }
    r.code = p->wait_exit(limit).value_or(-1);
    r.out = p->out();
    r.err = p->err();
    return r;
}

/* wlanhost with the scenario text under the name. */
inline result run(const std::string &name, const std::string &text, const options &o = {})
{
    std::vector<std::string> args = o.before;
    args.insert(args.end(), {"--timeout", o.timeout});
    if (o.script) {
        const std::string script = test_support::run_path(name + ".wlh");
        std::ofstream(script) << text;
        args.insert(args.end(), {"--script", script});
    }
    std::string pcap, log;
    if (o.pcap) {
        pcap = test_support::run_path(name + ".pcap");
        args.insert(args.end(), {"--pcap", pcap});
    }
    if (o.log) {
        log = test_support::run_path(name + ".log");
        args.insert(args.end(), {"--log", log});
    }
    args.insert(args.end(), o.extra.begin(), o.extra.end());
    args.push_back(o.image);
    result r = tool(WLANHOST_PATH, args, o.limit);
    r.log = log;
    r.pcap = pcap;
    return r;
}

/* The run with its capture. */
inline result run_with_pcap(const std::string &name, const std::string &text, std::vector<std::string> extra = {})
{
    options o;
    o.pcap = true;
    o.extra = std::move(extra);
    return run(name, text, o);
}

/* tshark reading the capture, the rest of its command line (options,
 * redirections, a pipe) in tail. */
inline result tshark(const std::string &pcap, const std::string &tail)
{
    return tool("/bin/sh", {"-c", "tshark -r " + pcap + tail});
}

/* tshark's comma-separated fields of the capture: args names the fields
 * ("-e wlan.ra -e wlan.ta") and any display filter ("-Y wlan.fc.type == 0"). */
inline std::string tshark_fields(const std::string &pcap, const std::string &args)
{
    return test_support::shell_output("tshark -r " + pcap + " -T fields -E separator=, " + args + " 2>/dev/null");
}

}  // namespace wlanhost_run
