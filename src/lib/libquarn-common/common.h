/*
 * libquarn-common: the declaration macros every public header of the platform libraries and
 * of libquarn-interface-util shares.
 */
#ifndef QUARN_COMMON_H
#define QUARN_COMMON_H

/* Brackets a header's declarations so that C++ callers see them with C linkage. */
#ifdef __cplusplus
#define QUARN_BEGIN_DECLS extern "C" {
#define QUARN_END_DECLS }
#else
#define QUARN_BEGIN_DECLS
#define QUARN_END_DECLS
#endif

/*
 * Marks a function or variable that its library exports; everything else is built hidden,
 * and each library's linker version script is made from these marks.
 */
#define QUARN_EXTERN __attribute__((visibility("default")))

/* The most bytes that the platform's small files (product information, platform variables)
 * may hold; real ones hold a few hundred. */
#define QUARN_PLATFORM_FILE_MAX (1024u * 1024u)

/*
 * Marks a variadic function whose argument list ends with a null pointer, so that the
 * compiler warns about a call that forgets it. Empty for compilers without the attribute.
 */
#if defined(__has_attribute)
#if __has_attribute(sentinel)
#define QUARN_SENTINEL __attribute__((sentinel))
#endif
#endif
#ifndef QUARN_SENTINEL
#define QUARN_SENTINEL
#endif

#endif
