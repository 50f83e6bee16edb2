/*
 * wlanhost's scenario suite (--suite DIR): every script of a folder
 * ("*.wlh", in name order) run as its own wlanhost against a fresh image,
 * with the suite's other options (--seed, --timeout, --virtual-clock, ...);
 * a script naming an image ("@N") runs under --mlo, one naming @2 with
 * --ext A,B as well.
 *
 * Each scenario prints one line ("PASS arp.wlh (1.6 s)", "FAIL NAME (..):
 * the run's last line"), the run ends with "== suite: N passed, N failed"
 * and writes a JUnit XML report (--junit FILE, default wlanhost-suite.xml):
 * one test case per scenario with its time, its failure and everything it
 * printed.  Each scenario's decoded binary log is left beside the report,
 * in FILE's folder as "<report name>.logs/<scenario>.log".
 *
 * The folder is outside input: one that cannot be read or holds no script
 * ends the run with exit status 2 and one line; a scenario that does not
 * end within its time is stopped and fails.  Ctrl-C stops the scenario in
 * progress and ends the suite (exit 130).  Exit status 0 when every
 * scenario passed, 1 otherwise.
 */
#pragma once

#include <string>
#include <vector>

namespace wlanhost {

struct options;

/* The scripts of dir, sorted; false with *why when dir cannot be read or
 * holds none. */
bool suite_scripts(const std::string &dir, std::vector<std::string> &out, std::string *why);

/* Runs the suite; args are the command line's options other than --suite
 * and --junit (the image among them), given to every scenario. */
int run_suite(const options &o, const std::vector<std::string> &args);

/* The report's text (exposed for tests). */
struct suite_case {
    std::string name;
    bool passed = false;
    double seconds = 0;
    std::string why; /* the failure: the run's last line */
    std::string output;
};
std::string suite_junit_xml(const std::string &suite, const std::vector<suite_case> &cases);

}  // namespace wlanhost
