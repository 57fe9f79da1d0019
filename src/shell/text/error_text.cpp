/*
 * Gives error text that does not depend on the process locale. errno codes go through strerror_l
 * with a C locale, and GIO errors use their enum nickname.
 */
#include "shell/text/error_text.h"

#include <gio/gio.h>
#include <locale.h>
#include <string.h>

#include <algorithm>

namespace shell {

std::string system_error_text(int code) {
  // Made once and never freed: strerror_l may be called on any thread.
  static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // If the C locale cannot be made, the text falls back to the bare number.
  if (c_locale == static_cast<locale_t>(nullptr)) return "os error " + std::to_string(code);
  return ::strerror_l(code, c_locale);
}

std::string glib_error_text(const GError* error) {
  if (error == nullptr) return "unknown error";
  if (error->domain == G_IO_ERROR) {
    auto* names = static_cast<GEnumClass*>(g_type_class_ref(G_TYPE_IO_ERROR_ENUM));
    const GEnumValue* value = g_enum_get_value(names, error->code);
    // A nickname such as "not-found" is returned as "not found".
    std::string text = value ? value->value_nick : "";
    g_type_class_unref(names);
    if (!text.empty()) {
      std::replace(text.begin(), text.end(), '-', ' ');
      return text;
    }
  }
  // Errors from other domains, and codes with no enum entry, give the domain name followed by the
  // number.
  return std::string(g_quark_to_string(error->domain)) + " " + std::to_string(error->code);
}

}  // namespace shell
