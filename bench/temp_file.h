// Temporary files of the benchmarks, made with mkstemp: no fixed name in a shared directory.
#ifndef QUARN_BENCH_TEMP_FILE_H
#define QUARN_BENCH_TEMP_FILE_H

#include <cstdlib>
#include <string>
#include <unistd.h>

// Creates an empty file of a new name beginning with 'stem' in $TMPDIR (else /tmp) and returns
// its path, or the empty text when that fails. The caller removes the file.
inline std::string make_temp_file(const char *stem)
{
    const char *dir = std::getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/" + stem + "-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return {};
    close(fd);
    return path;
}

#endif
