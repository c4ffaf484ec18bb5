// quarn-ifutil: asks libquarn-interface-util questions from a shell.

#include "interface_util.h"

#include <cstdio>
#include <cstring>

namespace {

int print_version()
{
    std::fputs(quarn_4586ea4f_libquarn_interface_util_sw_version.banner, stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "version") == 0)
        return print_version();
    std::fprintf(stderr, "usage: quarn-ifutil version\n");
    return 2;
}
