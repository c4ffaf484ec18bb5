/*
 * A daemon's use of libquarn-interface-util: worker threads answer from the interface
 * descriptions of a file while the main thread reloads it on SIGHUP and whenever it changes
 * (polled every few milliseconds). Each worker takes a snapshot, looks names up and walks
 * the interfaces of one FPC, and releases it; no worker ever waits for a reload. The
 * library's messages go to the daemon's own log at the daemon's threshold (warnings, or with
 * QUARN_LOG_LEVEL set, that level), and each reload that publishes reports its figures.
 *
 *     cc -pthread daemon.c $(pkg-config --cflags --libs quarn-interface-util)
 *     ./a.out FILE [SECONDS]
 *
 * Runs until SIGINT or SIGTERM, or for SECONDS. Replace FILE by renaming a new version over
 * it, so that every reload reads one whole version. A snapshot answers from one version of
 * the file: when each text of a version ends in the same word (as in "uplink v7"), a worker
 * finds one word throughout its snapshot, and the daemon counts any snapshot where it does
 * not. Exit status 0, or 1 for a mixed snapshot or a failed start.
 */
#define _POSIX_C_SOURCE 200809L

#include <quarn/interface_util.h>
#include <quarn/log_trace.h>

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* open_tries: a second of polls for a first load of a file that keeps changing */
enum { worker_count = 4, poll_ms = 2, open_tries = 500 };

/* What the workers share: the store, and under 'lock' the counts they report and the
 * signal to stop. */
struct daemon_state {
    quarn_desc_store *store;
    const char *place; /* the FPC every worker walks */
    pthread_mutex_t lock;
    unsigned long answers;
    unsigned long mixed;
    int stopping;
};

/* The library's messages, in the daemon's log (here standard error). The sink is called
 * from whichever thread logs, several at once: one fprintf a message keeps lines whole. */
static void daemon_log(int level, const char *message, void *arg)
{
    fprintf(stderr, "%s[%d]: %s\n", (const char *)arg, level, message);
}

/* Reports what a reload that published found in the file. */
static void log_figures(const char *path, const quarn_desc_reload_stats *stats)
{
    printf("daemon: %s loaded: %llu records; lines noted %llu (first %llu), skipped %llu "
           "(first %llu), refused %llu (first %llu)\n",
           path, (unsigned long long)stats->records, (unsigned long long)stats->noted,
           (unsigned long long)stats->first_noted, (unsigned long long)stats->skipped,
           (unsigned long long)stats->first_skipped, (unsigned long long)stats->refused,
           (unsigned long long)stats->first_refused);
}

/* The last word of 'text': the version of the file that a text came from. */
static const char *version_word(const char *text)
{
    const char *space = strrchr(text, ' ');
    return space != NULL ? space + 1 : text;
}

/* Counts a record of the walk whose version word differs from the first one seen. */
struct walk_check {
    const char *version;
    unsigned long records;
    unsigned long others;
};

static int check_record(const desc_entry *entry, void *arg)
{
    struct walk_check *check = arg;
    const char *text = desc_getifdesc(entry);
    const char *version = version_word(text != NULL ? text : "");
    if (check->version == NULL)
        check->version = version;
    if (strcmp(version, check->version) != 0)
        ++check->others;
    ++check->records;
    return 0;
}

static void *worker(void *arg)
{
    struct daemon_state *state = arg;
    int stopping = 0;
    while (!stopping) {
        const quarn_desc_snapshot *snapshot = quarn_desc_store_acquire(state->store);
        struct walk_check check = {NULL, 0, 0};
        const desc_entry *first = quarn_desc_snapshot_first(snapshot, state->place);
        const char *looked_up = NULL;

        quarn_desc_snapshot_walk(snapshot, state->place, check_record, &check);
        /* a lookup answers from the same version as the walk */
        if (first != NULL)
            looked_up = desc_getifdesc(
                quarn_desc_snapshot_lookup(snapshot, desc_getifname(first), QUARN_DESC_EXACT));
        if (looked_up != NULL && strcmp(version_word(looked_up), check.version) != 0)
            ++check.others;
        quarn_desc_snapshot_release(snapshot);

        pthread_mutex_lock(&state->lock);
        ++state->answers;
        state->mixed += check.others != 0;
        stopping = state->stopping;
        pthread_mutex_unlock(&state->lock);
    }
    return NULL;
}

/* Seconds since an arbitrary start. */
static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    struct daemon_state state;
    pthread_t workers[worker_count];
    const struct timespec poll = {0, poll_ms * 1000000L};
    double end;
    unsigned long reloads = 0;
    sigset_t signals;
    int i;

    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE [SECONDS]\n", argv[0]);
        return 1;
    }
    if (quarn_interface_util_version() / 10000 != QUARN_INTERFACE_UTIL_VERSION_MAJOR) {
        fprintf(stderr, "daemon: built for libquarn-interface-util %lu, found %lu\n",
                QUARN_INTERFACE_UTIL_VERSION_NUMBER, quarn_interface_util_version());
        return 1;
    }
    end = argc > 2 ? now() + atof(argv[2]) : -1;
    /* The threshold filters the sink too: QUARN_LOG_LEVEL, or warnings and worse. */
    if (getenv("QUARN_LOG_LEVEL") == NULL)
        logging_set_threshold(QUARN_LOG_WARNING);
    logging_set_sink(daemon_log, "daemon");

    /* SIGHUP, SIGINT and SIGTERM come to the main thread only, through sigtimedwait. */
    sigemptyset(&signals);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, NULL);

    memset(&state, 0, sizeof state);
    state.place = "0";
    pthread_mutex_init(&state.lock, NULL);
    /* EAGAIN: the file changed while it was read, as when a new version was renamed over it
     * or linked beside it; the next poll's try reads it whole */
    for (i = 0; (state.store = quarn_desc_store_open(argv[1], QUARN_DESC_DESCRIPTIONS)) == NULL &&
                errno == EAGAIN && i < open_tries;
         ++i)
        nanosleep(&poll, NULL);
    if (state.store == NULL) {
        fprintf(stderr, "daemon: %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    for (i = 0; i < worker_count; ++i)
        pthread_create(&workers[i], NULL, worker, &state);

    while (end < 0 || now() < end) {
        const int signal_number = sigtimedwait(&signals, NULL, &poll);
        quarn_desc_reload_stats stats;
        if (signal_number == SIGINT || signal_number == SIGTERM)
            break;
        memset(&stats, 0, sizeof stats);
        stats.size = sizeof stats;
        /* at each poll a changed file is loaded and published; on SIGHUP the file is loaded
         * whether or not it looks changed */
        switch (quarn_desc_store_reload_ex(
            state.store, signal_number == SIGHUP ? QUARN_DESC_RELOAD_FORCE : 0, &stats)) {
        case 0:
            ++reloads;
            log_figures(argv[1], &stats);
            break;
        case -1:
            /* EAGAIN: the file changed while it was read (a new version was renamed over
             * it); the next poll reads the new one */
            if (errno != EAGAIN)
                fprintf(stderr, "daemon: %s: %s; the descriptions loaded before stay\n", argv[1],
                        strerror(errno));
            break;
        }
    }

    pthread_mutex_lock(&state.lock);
    state.stopping = 1;
    pthread_mutex_unlock(&state.lock);
    for (i = 0; i < worker_count; ++i)
        pthread_join(workers[i], NULL);
    quarn_desc_store_close(state.store);
    logging_set_sink(NULL, NULL);
    printf("daemon: %lu reloads, %lu answers, %lu from a mixed tree\n", reloads, state.answers,
           state.mixed);
    return state.mixed == 0 ? 0 : 1;
}
