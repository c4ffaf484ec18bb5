// Prints the product-information path and the log threshold that this process takes from its
// environment, and whether it runs with raised privileges: "<path> <threshold> <raised>".

#include <quarn/log_trace.h>
#include <quarn/path.h>

#include <cstdio>
#include <unistd.h>

int main()
{
    const bool raised = getuid() != geteuid() || getgid() != getegid();
    std::printf("%s %d %d\n", quarn_path_from_env("QUARN_PRODUCT_INFO", "default"),
                logging_threshold(), raised ? 1 : 0);
    // Ends without the exit handlers: LeakSanitizer's check at exit cannot attach to a
    // set-user-ID process, and leaks are not what this probe is about.
    std::fflush(stdout);
    _exit(0);
}
