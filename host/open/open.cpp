// Stand-in for the system's `open` command.
//
//   open "<browser application>" --args ARG...
//       starts the browser stand-in `zulbrowser` (found beside this program) with the ARGs,
//       or, when ZULHOST_BROWSER is set, runs that command through /bin/sh with the ARGs
//       appended, shell-quoted. The program runs in the background in a session of its own,
//       with standard input from /dev/null, no descriptor above 2 and every signal at its
//       default disposition; `open` returns at once.
//   open ADDRESS...
//       appends the address (its words joined by blanks) as one line to the file that
//       ZULHOST_OPEN_RECORD names, if set, and returns 0.
#include "BrowserFacts.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every signal to its default disposition and unblocked: a parent that ignores SIGCHLD
// would otherwise have the child reaped before `open` can wait for it.
void resetSignals() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            std::signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string ownFolder() {
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0)
        return ".";
    std::string path(exe, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Runs `argv` detached: double fork, own session, stdin from /dev/null, descriptors above 2 closed.
int startDetached(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        perror("open: fork");
        return 1;
    }
    if (child == 0) {
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0)
            _exit(grandchild < 0 ? 1 : 0);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            dup2(devNull, STDIN_FILENO);
        closefrom(3);
        execv(args[0], args.data());
        perror("open: exec");
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            perror("open: waitpid");
            return 1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int startBrowser(const std::vector<std::string>& launchArgs) {
    const char* custom = std::getenv("ZULHOST_BROWSER");
    if (custom != nullptr && *custom != '\0') {
        std::string line = custom;
        for (const std::string& arg : launchArgs)
            line += " " + shellQuote(arg);
        return startDetached({"/bin/sh", "-c", line});
    }
    std::vector<std::string> argv{ownFolder() + "/zulbrowser"};
    argv.insert(argv.end(), launchArgs.begin(), launchArgs.end());
    return startDetached(argv);
}

int recordAddress(const std::string& address) {
    const char* record = std::getenv("ZULHOST_OPEN_RECORD");
    if (record == nullptr || *record == '\0')
        return 0;
    FILE* file = std::fopen(record, "a");
    if (file == nullptr) {
        perror("open: record");
        return 1;
    }
    std::fprintf(file, "%s\n", address.c_str());
    std::fclose(file);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    resetSignals();
    if (argc < 2) {
        std::fprintf(stderr, "usage: open \"%s\" --args ARG...\n       open ADDRESS\n",
                     BrowserFacts::Application);
        return 1;
    }
    if (std::strcmp(argv[1], BrowserFacts::Application) == 0) {
        int first = 2;
        if (first < argc && std::strcmp(argv[first], "--args") == 0)
            ++first;
        return startBrowser(std::vector<std::string>(argv + first, argv + argc));
    }
    std::string address = argv[1];
    for (int i = 2; i < argc; ++i)
        address += std::string(" ") + argv[i];
    return recordAddress(address);
}
