#pragma once
// Error texts in English whatever the user's locale. GTK sets the process's
// locale from the environment at start-up, and the system's and GLib's texts
// would then come out translated ("Datei existiert bereits"): the answers'
// wording is fixed, the page tells failures apart by it (a name taken, a file
// too large), and the texts around them are English. Any thread.

#include <string>

struct _GError;

namespace shell {

// The C library's text for an errno value, in the "C" locale ("No such file
// or directory"; "Unknown error 1234" for a value it does not know).
std::string system_error_text(int code);

// A GLib error without its message, which GLib translates: for GIO's own
// errors the name of the error ("not found", "permission denied"), for any
// other the error's domain and number ("g-uri-quark 3").
std::string glib_error_text(const _GError* error);

}  // namespace shell
