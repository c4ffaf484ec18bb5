/*
 * libquarn-log-trace: the system's logging call.
 *
 * Messages carry a syslog-style level, 0 (emergency) to 7 (debug). Those at or below the
 * threshold QUARN_LOG_LEVEL (0 to 7, default 4) are written to standard error as one line,
 * "<level>message", or, with QUARN_LOG_SYSLOG=1, to syslog(3) at that priority. Both settings
 * are read from the environment at the first message.
 */
#ifndef QUARN_LOG_TRACE_H
#define QUARN_LOG_TRACE_H

#include <quarn/quarn_common.h>

QUARN_BEGIN_DECLS

/* Logs the printf-style message 'format' at 'level'. Levels outside 0 to 7 are clamped. */
QUARN_EXTERN void logging(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

/* A message sink: gets the level and the formatted message without a trailing newline. */
typedef void (*logging_sink_fn)(int level, const char *message, void *arg);

/*
 * Routes every message, whatever its level, to 'sink' (called with 'arg') instead of standard
 * error or syslog; a null 'sink' restores the normal output. Meant for tests and tools that
 * capture messages.
 */
QUARN_EXTERN void logging_set_sink(logging_sink_fn sink, void *arg);

/* Returns the threshold in force: the highest level that is written out. */
QUARN_EXTERN int logging_threshold(void);

QUARN_END_DECLS

#endif
