/*
 * libquarn-log-trace: the system's logging call.
 *
 * Messages carry a syslog-style level, QUARN_LOG_EMERG (0) to QUARN_LOG_DEBUG (7). Those at or
 * below the threshold QUARN_LOG_LEVEL (0 to 7, default QUARN_LOG_WARNING) are written to
 * standard error as one line, "<level>message", with the level as its number, or, with
 * QUARN_LOG_SYSLOG=1, to syslog(3) at that priority. Both settings are read from the
 * environment at the first message, and ignored (the defaults apply) in a set-user-ID,
 * set-group-ID or capability-raised process. On standard error and syslog, control characters
 * of a message (C0 but tab, DEL, and C1 as UTF-8 writes it, C2 80 to C2 9F) appear as \xHH;
 * every other byte passes unchanged.
 *
 * Every call may be made from any number of threads at once. Each message reaches standard
 * error in one write. Errno is left as it was.
 */
#ifndef QUARN_LOG_TRACE_H
#define QUARN_LOG_TRACE_H

#include <quarn/quarn_common.h>

/* The levels, most severe first: the numbers of syslog(3)'s priorities, under names of their
 * own so that a file may include <syslog.h> as well. */
#define QUARN_LOG_EMERG 0
#define QUARN_LOG_ALERT 1
#define QUARN_LOG_CRIT 2
#define QUARN_LOG_ERR 3
#define QUARN_LOG_WARNING 4
#define QUARN_LOG_NOTICE 5
#define QUARN_LOG_INFO 6
#define QUARN_LOG_DEBUG 7

QUARN_BEGIN_DECLS

/* Logs the printf-style message 'format' at 'level'. Levels outside QUARN_LOG_EMERG to
 * QUARN_LOG_DEBUG are clamped to the nearer one. Reports no failure: a message that cannot be
 * written is lost. */
QUARN_EXTERN void logging(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

/* A message sink: gets the level and the formatted message without a trailing newline. */
typedef void (*logging_sink_fn)(int level, const char *message, void *arg);

/*
 * Routes every message, whatever its level, to 'sink' (called with 'arg') instead of standard
 * error or syslog; a null 'sink' restores the normal output. The sink gets the message as
 * formatted, unescaped. Meant for tests and tools that capture messages. Other threads may log
 * meanwhile: each message reaches one sink, the old or the new, and once this returns no
 * thread is still inside the old one, so its 'arg' may be freed. A sink must not call this.
 */
QUARN_EXTERN void logging_set_sink(logging_sink_fn sink, void *arg);

/*
 * Sets the threshold, as QUARN_LOG_LEVEL does: 'level' 0 to 7 becomes it, anything else gives
 * the default, 4. Overrides the environment from then on.
 */
QUARN_EXTERN void logging_set_threshold(int level);

/* Returns the threshold in force: the highest level that is written out. */
QUARN_EXTERN int logging_threshold(void);

QUARN_END_DECLS

#endif
