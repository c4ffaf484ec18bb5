/*
 * libquarn-log-trace: the system's logging call.
 *
 * Messages carry a syslog-style level, QUARN_LOG_EMERG (0) to QUARN_LOG_DEBUG (7). Those at or
 * below the threshold QUARN_LOG_LEVEL (0 to 7, default QUARN_LOG_WARNING) are delivered, all
 * others dropped before they are formatted. A message delivered goes to the sink, when one is
 * set, or else to standard error as one line, "<level>message", with the level as its number,
 * or, with QUARN_LOG_SYSLOG=1, to syslog(3) at that priority. Both settings are read from the
 * environment at the first message, and ignored (the defaults apply) in a set-user-ID,
 * set-group-ID or capability-raised process. On standard error and syslog a message appears
 * as logging_escape() writes it.
 *
 * Every call may be made from any number of threads at once. Each message reaches standard
 * error in one write. Errno is left as it was, but for the one refusal logging_set_sink()
 * reports.
 */
#ifndef QUARN_LOG_TRACE_H
#define QUARN_LOG_TRACE_H

#include <quarn/common.h>

#include <stddef.h>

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

/*
 * A message sink: gets the level and the formatted message, unescaped, without a trailing
 * newline. It is called on the thread that logs, so from several threads at once, and may not
 * assume any particular one. A message it logs itself goes to standard error or syslog, as if
 * no sink were set, instead of coming back to it.
 */
typedef void (*logging_sink_fn)(int level, const char *message, void *arg);

/*
 * Routes the messages within the threshold to 'sink' (called with 'arg') instead of standard
 * error or syslog; a null 'sink' restores the normal output. A sink that wants every message
 * sets the threshold to QUARN_LOG_DEBUG. Meant for tests and tools that capture messages.
 * Other threads may log meanwhile: each message reaches one sink, the old or the new. The new
 * one is in force at once, and the call returns once no thread is inside the old one any more,
 * so the old 'arg' may then be freed: it waits for the calls already inside the old sink,
 * however many threads keep logging. A sink must not wait for a thread that calls this.
 * Called from inside a sink, it changes nothing and sets errno to EDEADLK; otherwise errno is
 * left as it was.
 */
QUARN_EXTERN void logging_set_sink(logging_sink_fn sink, void *arg);

/*
 * Sets the threshold, as QUARN_LOG_LEVEL does: 'level' 0 to 7 becomes it, anything else gives
 * the default, 4. Overrides the environment from then on.
 */
QUARN_EXTERN void logging_set_threshold(int level);

/* Returns the threshold in force: the highest level that is delivered. */
QUARN_EXTERN int logging_threshold(void);

/* The most bytes logging_escape() writes for one byte of text. */
#define LOGGING_ESCAPE_MAX_GROWTH 4

/*
 * Writes the 'length' bytes at 'text' (NULs included) to 'out' in the form this layer shows
 * them on standard error and syslog, so that text read from elsewhere cannot end a line, fake
 * another, drive a terminal or reorder what is displayed:
 *   a backslash as \\;
 *   C0 controls (tab included), DEL and every byte that is not part of valid UTF-8 (lone
 *   continuation bytes, overlong forms, surrogates, code points above U+10FFFF, truncated
 *   sequences) as \xHH, the byte in upper-case hex;
 *   the C1 controls U+0080 to U+009F, the line and paragraph separators U+2028 and U+2029 and
 *   the bidirectional controls U+202A to U+202E and U+2066 to U+2069 as \u{HHHH}, the code
 *   point in four upper-case hex digits;
 *   all other valid UTF-8 unchanged.
 * When 'out_size' is not 0, writes at most 'out_size' - 1 bytes and a NUL: the escaped text,
 * or, when it does not fit, the part before the first escape or character that would not fit
 * whole. 'out' may be null when 'out_size' is 0, and 'text' when 'length' is 0.
 * Returns the length of the whole escaped text, the NUL not counted; it is at most 'length'
 * times LOGGING_ESCAPE_MAX_GROWTH, so a buffer of that size plus 1 always holds it.
 */
QUARN_EXTERN size_t logging_escape(const char *text, size_t length, char *out, size_t out_size);

QUARN_END_DECLS

#endif
