// wlanhost's scenario suite (see suite.h).
#include "tools/wlanhost/suite.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "host/host_script.h"
#include "host/image_proc.h"
#include "tools/wlanhost/options.h"

using namespace std::chrono_literals;

namespace wlanhost {

namespace {

/* A scenario's whole run, start-up and every step: far above the
 * longest shipped one. */
constexpr auto kScenarioLimit = std::chrono::minutes(30);

std::string xml_text(const std::string &s)
{
    std::string out;
    for (unsigned char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // XML 1.0 takes no control characters but tab and line ends;
            // the report keeps to ASCII.
            out += (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c >= 0x7F ? '?' : static_cast<char>(c);
        }
    }
    return out;
}

std::string last_line(const std::string &s)
{
    size_t end = s.find_last_not_of('\n');
    if (end == std::string::npos)
        return "";
    size_t start = s.rfind('\n', end);
    return s.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

std::string self_path(const char *fallback)
{
    char b[4096];
    ssize_t n = readlink("/proc/self/exe", b, sizeof b - 1);
    if (n <= 0)
        return fallback;
    b[n] = '\0';
    return b;
}

std::string seconds_text(double s)
{
    char b[32];
    snprintf(b, sizeof b, "%.1f", s);
    return b;
}

}  // namespace

bool suite_scripts(const std::string &dir, std::vector<std::string> &out, std::string *why)
{
    out.clear();
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        *why = "cannot read the folder " + dir;
        return false;
    }
    while (dirent *e = readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() <= 4 || n.compare(n.size() - 4, 4, ".wlh") != 0 || n[0] == '.')
            continue;
        struct stat st;
        if (stat((dir + "/" + n).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            out.push_back(n);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    if (out.empty()) {
        *why = dir + " holds no scenario script (*.wlh)";
        return false;
    }
    return true;
}

std::string suite_junit_xml(const std::string &suite, const std::vector<suite_case> &cases)
{
    size_t failures = 0;
    double total = 0;
    for (const suite_case &c : cases) {
        failures += c.passed ? 0 : 1;
        total += c.seconds;
    }
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += "<testsuites tests=\"" + std::to_string(cases.size()) + "\" failures=\"" + std::to_string(failures) +
         "\" time=\"" + seconds_text(total) + "\">\n";
    x += "  <testsuite name=\"" + xml_text(suite) + "\" tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
         std::to_string(failures) + "\" errors=\"0\" time=\"" + seconds_text(total) + "\">\n";
    for (const suite_case &c : cases) {
        x += "    <testcase classname=\"" + xml_text(suite) + "\" name=\"" + xml_text(c.name) + "\" time=\"" +
             seconds_text(c.seconds) + "\">\n";
        if (!c.passed)
            x += "      <failure message=\"" + xml_text(c.why) + "\"/>\n";
        x += "      <system-out>" + xml_text(c.output) + "</system-out>\n";
        x += "    </testcase>\n";
    }
    x += "  </testsuite>\n</testsuites>\n";
    return x;
}

/* The highest image a command of the script at path names ("@N"), or -1
 * when none does.  A script naming images runs under --mlo, and one naming
 * a third image (@2) with the attached radios of slots A and B as links 1
 * and 2.  A script that does not parse runs as it is, and its run reports
 * why. */
static int highest_image(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<host::script_cmd> cmds;
    host::script_error err;
    int top = -1;
    if (!host::script_parse(text, cmds, err))
        return top;
    for (const host::script_cmd &c : cmds)
        top = std::max(top, c.image);
    return top;
}

int run_suite(const options &o, const std::vector<std::string> &args)
{
    std::vector<std::string> scripts;
    std::string why;
    if (!suite_scripts(o.suite, scripts, &why)) {
        fprintf(stderr, "wlanhost: --suite: %s\n", why.c_str());
        return 2;
    }
    // Each scenario's decoded log beside the report.
    std::string base = o.junit;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".xml") == 0)
        base.erase(base.size() - 4);
    const std::string logs = base + ".logs";
    if (mkdir(logs.c_str(), 0755) != 0 && errno != EEXIST) {
        fprintf(stderr, "wlanhost: --junit: cannot make the folder %s\n", logs.c_str());
        return 2;
    }
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, s);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    const std::string self = self_path("wlanhost");
    std::vector<suite_case> cases;
    int stop_sig = 0;
    for (const std::string &name : scripts) {
        const std::string stem = name.substr(0, name.size() - 4);
        std::vector<std::string> a = {"--script", o.suite + "/" + name, "--log", logs + "/" + stem + ".log"};
        const int top = highest_image(o.suite + "/" + name);
        if (top >= 0)
            a.push_back("--mlo");
        if (top >= 2)
            a.insert(a.end(), {"--ext", "A,B"});
        a.insert(a.end(), args.begin(), args.end());
        suite_case c;
        c.name = name;
        const auto t0 = std::chrono::steady_clock::now();
        auto p = host::image_proc::start(self, a);
        std::optional<int> code;
        if (p) {
            const auto end = t0 + kScenarioLimit;
            while (!(code = p->wait_exit(200ms))) {
                timespec zero = {0, 0};
                int sig = sigtimedwait(&stops, nullptr, &zero);
                if (sig > 0 && stop_sig == 0) {
                    stop_sig = sig;
                    p->kill(SIGINT);
                }
                if (std::chrono::steady_clock::now() >= end) {
                    p->kill(SIGKILL);
                    code = p->wait_exit(10s);
                    c.why = "did not end within " + std::to_string(kScenarioLimit.count()) + " minutes";
                    break;
                }
            }
            c.output = p->out() + p->err();
        } else {
            c.why = "cannot start " + self;
        }
        c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        c.passed = code == 0;
        if (!c.passed && c.why.empty())
            c.why = p ? last_line(p->err().empty() ? p->out() : p->err()) : "";
        if (!c.passed && c.why.empty())
            c.why = "exit code " + std::to_string(code.value_or(-1));
        printf("%s %s (%s s)%s\n",
               c.passed ? "PASS" : "FAIL",
               name.c_str(),
               seconds_text(c.seconds).c_str(),
               c.passed ? "" : (": " + c.why).c_str());
        fflush(stdout);
        cases.push_back(c);
        if (stop_sig != 0)
            break;
    }
    size_t passed = 0;
    for (const suite_case &c : cases)
        passed += c.passed ? 1 : 0;
    printf(
        "== suite: %zu passed, %zu failed%s\n", passed, cases.size() - passed, stop_sig != 0 ? " (interrupted)" : "");
    std::ofstream f(o.junit, std::ios::trunc);
    f << suite_junit_xml("wlanhost " + o.suite, cases);
    f.close();
    printf("== suite report: %s%s\n", o.junit.c_str(), f ? "" : " (not written)");
    if (stop_sig != 0)
        return 128 + stop_sig;
    return f && passed == cases.size() ? 0 : 1;
}

}  // namespace wlanhost
