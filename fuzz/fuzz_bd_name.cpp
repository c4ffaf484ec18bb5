// Bridge-domain names on arbitrary bytes. The whole input, as text, is split; then its first
// two bytes are taken as a VLAN and the rest as a base name, composed and split back. The
// split must not change its input and must give the text before the first "+", cut to fit, and a
// composed name must give back its parts.

#include <quarn/interface_util.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace
{

bool no_vlan(uint16_t vlan)
{
    return vlan == 0 || vlan == 4095 || vlan == 8191 || vlan == 12287;
}

void split_checked(const std::string &full, char (&name)[BD_NAME_OUT_SIZE], uint16_t &vlan)
{
    const std::string before = full;
    bd_get_name(full.c_str(), name, &vlan);
    const std::string base = full.substr(0, full.find('+')).substr(0, BD_NAME_OUT_SIZE - 1);
    if (full != before || base != name)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    char name[BD_NAME_OUT_SIZE];
    uint16_t vlan = 0;
    split_checked(text.c_str(), name, vlan);

    if (size < 2)
        return 0;
    const auto want_vlan = static_cast<uint16_t>(data[0] << 8 | data[1]);
    const std::string base = text.substr(2).c_str();
    char full[BD_NAME_BUF_SIZE];
    const int rc = make_bd_name(base.c_str(), want_vlan, full);
    if ((rc == 0) != (base.size() <= BD_BASE_NAME_MAX))
        __builtin_trap();
    if (rc != 0 || base.find('+') != std::string::npos)
        return 0;
    split_checked(full, name, vlan);
    if (base != name || vlan != (no_vlan(want_vlan) ? 0 : want_vlan))
        __builtin_trap();
    return 0;
}
