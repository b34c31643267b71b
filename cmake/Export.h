/* SPDX-License-Identifier: MIT */
#ifndef SCROLLVIEW_EXPORT_H
#define SCROLLVIEW_EXPORT_H
/* Marks what the libraries export. They are built with hidden visibility, so
 * a shared library exports only its public API: the names marked with this
 * (and, for a marked class, its type information and vtable). A static
 * archive is built with SCROLLVIEW_STATIC and marks nothing, so a user's
 * shared library that links it does not export the timer's API. */
#if defined(__GNUC__) && !defined(SCROLLVIEW_STATIC)
#define SCROLLVIEW_API __attribute__((visibility("default")))
#else
#define SCROLLVIEW_API
#endif
/* A private member of a marked class, kept out of the exports. */
#if defined(__GNUC__)
#define SCROLLVIEW_LOCAL __attribute__((visibility("hidden")))
#else
#define SCROLLVIEW_LOCAL
#endif
#endif /* SCROLLVIEW_EXPORT_H */
