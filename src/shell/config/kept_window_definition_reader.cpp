/*
 * Turns a JSON window definition into a WindowConfig through a table of members, each pairing its
 * accepted key names with a reader function. read_window_config walks the object's keys and looks
 * each one up in a name-to-index map built once from that table. It rejects unknown keys and a
 * second use of one member under any of its names, and leaves each value's check and store to that
 * member's reader. The readers share small converters whose failures all report the key, the
 * expected form and the value found. read_window_config_text parses text with a callback that
 * notes the first top-level key repeated verbatim, which the parsed object would otherwise hide.
 */
#include "shell/config/kept_window_definition_reader.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "shell/text/ascii.h"
#include "shell/text/json_description.h"

namespace shell::config {

namespace {

using Apply = Result<void> (*)(WindowConfig&, const Json&, std::string_view key);

// The first name is the canonical key that duplicate-member messages report, whichever alias was
// used.
struct Member {
  std::vector<std::string_view> names;  // key first, then its aliases
  Apply apply;
};

Error invalid(std::string_view key, std::string_view expected, const Json& found) {
  return error("invalid value for \"" + std::string(key) + "\" in a window definition: expected " +
               std::string(expected) + ", found " + describe_json(found));
}

std::string lower(std::string text) { return ascii_lower(text); }

// Only JSON booleans pass; 0, 1 and "true" are rejected.
Result<bool> as_flag(const Json& v, std::string_view key) {
  if (!v.is_boolean()) return invalid(key, "true or false", v);
  return v.get<bool>();
}

// Integer and floating JSON numbers are both accepted and read as double.
Result<double> as_number(const Json& v, std::string_view key) {
  if (!v.is_number()) return invalid(key, "a number", v);
  return v.get<double>();
}

Result<std::string> as_text(const Json& v, std::string_view key) {
  if (!v.is_string()) return invalid(key, "a text", v);
  return v.get<std::string>();
}

Result<std::uint8_t> as_byte(const Json& v, std::string_view key) {
  // The value must be of integer kind, so 1.5 fails and the range 0..255 is inclusive; 256 and -1
  // are rejected.
  if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 255) {
    return invalid(key, "a whole number from 0 to 255", v);
  }
  return static_cast<std::uint8_t>(v.get<long long>());
}

// Rejects keys of a nested record that it does not know.
Result<void> only_keys(const Json& object, std::string_view key, std::initializer_list<std::string_view> known) {
  // A linear search over the known list, returning at the first key not in it.
  for (const auto& [name, unused] : object.items()) {
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      return error("unknown key \"" + name + "\" in \"" + std::string(key) + "\" of a window definition");
    }
  }
  return {};
}

// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", [r, g, b(, a)] or {red, green, blue(, alpha)}.
Result<Color> as_color(const Json& v, std::string_view key) {
  constexpr std::string_view kExpected =
      "a colour (\"#rrggbb\", \"#rrggbbaa\", [r, g, b, a] or {red, green, blue, alpha})";
  std::vector<std::uint8_t> channels;
  if (v.is_string()) {
    const std::string text = v.get<std::string>();
    // The text must begin with '#'. "#" alone passes the digit check below with no digits and then
    // fails the length check.
    if (text.empty() || text[0] != '#') return invalid(key, kExpected, v);
    const std::string digits = text.substr(1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return hex_digit_value(c) >= 0; })) {
      return invalid(key, kExpected, v);
    }
    if (digits.size() == 3 || digits.size() == 4) {
      // The short forms repeat each nibble by multiplying by 17: 'f' gives 15 * 17 = 255 and 'a'
      // gives 170, the same as "aa".
      for (char c : digits) channels.push_back(static_cast<std::uint8_t>(hex_digit_value(c) * 17));
    } else if (digits.size() == 6 || digits.size() == 8) {
      for (std::size_t i = 0; i < digits.size(); i += 2) {
        // The long forms take digit pairs as high * 16 + low; "#ff8000" gives 255, 128 and 0, with
        // alpha 255.
        channels.push_back(static_cast<std::uint8_t>(hex_digit_value(digits[i]) * 16 + hex_digit_value(digits[i + 1])));
      }
    } else {
      return invalid(key, kExpected, v);
    }
  } else if (v.is_array()) {
    // Arrays take exactly three or four channels, each checked by as_byte.
    if (v.size() != 3 && v.size() != 4) return invalid(key, kExpected, v);
    for (const auto& channel : v) {
      auto byte = as_byte(channel, key);
      if (!byte) return byte.error();
      channels.push_back(*byte);
    }
  } else if (v.is_object()) {
    // Unknown keys are rejected before the required red, green and blue are checked.
    if (auto known = only_keys(v, key, {"red", "green", "blue", "alpha"}); !known) return known.error();
    for (const char* name : {"red", "green", "blue"}) {
      if (!v.contains(name)) return invalid(key, kExpected, v);
    }
    // Channels are pushed in the fixed order red, green, blue, alpha, whatever the key order in
    // the JSON, so the indices used below always mean the same channel.
    for (const char* name : {"red", "green", "blue", "alpha"}) {
      if (!v.contains(name)) continue;
      auto byte = as_byte(v[name], key);
      if (!byte) return byte.error();
      channels.push_back(*byte);
    }
  } else {
    return invalid(key, kExpected, v);
  }
  // Every path that reaches here has filled three or four channels; with three, alpha is opaque
  // 255.
  return Color{channels[0], channels[1], channels[2], channels.size() == 4 ? channels[3] : std::uint8_t{255}};
}

// The field is a template argument, so each instantiation matches the plain Apply function-pointer
// type the table stores.
template <bool WindowConfig::*M>
Result<void> flag(WindowConfig& w, const Json& v, std::string_view key) {
  auto r = as_flag(v, key);
  if (!r) return r.error();
  w.*M = *r;
  return {};
}

template <double WindowConfig::*M>
Result<void> number(WindowConfig& w, const Json& v, std::string_view key) {
  auto r = as_number(v, key);
  if (!r) return r.error();
  w.*M = *r;
  return {};
}

template <std::string WindowConfig::*M>
Result<void> text(WindowConfig& w, const Json& v, std::string_view key) {
  auto r = as_text(v, key);
  if (!r) return r.error();
  w.*M = std::move(*r);
  return {};
}

// Optional members: null leaves them absent.
template <std::optional<double> WindowConfig::*M>
Result<void> optional_number(WindowConfig& w, const Json& v, std::string_view key) {
  // Returns before touching the field, which keeps whatever the default-constructed WindowConfig
  // holds.
  if (v.is_null()) return {};
  auto r = as_number(v, key);
  if (!r) return r.error();
  w.*M = *r;
  return {};
}

template <std::optional<std::string> WindowConfig::*M>
Result<void> optional_text(WindowConfig& w, const Json& v, std::string_view key) {
  if (v.is_null()) return {};
  auto r = as_text(v, key);
  if (!r) return r.error();
  w.*M = std::move(*r);
  return {};
}

// PageUrl::parse cannot fail, because unparsable text becomes an app page, so only a non-string
// value is rejected here.
Result<void> read_url(WindowConfig& w, const Json& v, std::string_view key) {
  auto r = as_text(v, key);
  if (!r) return r.error();
  w.url = PageUrl::parse(*r);
  return {};
}

Result<void> read_prevent_overflow(WindowConfig& w, const Json& v, std::string_view key) {
  if (v.is_null()) return {};
  if (v.is_boolean()) {
    w.prevent_overflow = PreventOverflow{v.get<bool>()};
    return {};
  }
  // The record form needs exactly the two keys, both numbers; an extra key or a text width falls
  // through to the variant error.
  if (v.is_object() && v.size() == 2 && v.contains("width") && v.contains("height") && v["width"].is_number() &&
      v["height"].is_number()) {
    w.prevent_overflow = PreventOverflow{PreventOverflowMargin{v["width"].get<double>(), v["height"].get<double>()}};
    return {};
  }
  return error("data did not match any variant of \"" + std::string(key) +
               "\" in a window definition: expected true, false or {\"width\": number, \"height\": number}, found " +
               describe_json(v));
}

Result<void> read_theme(WindowConfig& w, const Json& v, std::string_view key) {
  if (v.is_null()) return {};
  auto r = as_text(v, key);
  if (!r) return r.error();
  // "dark" is matched in any letter case, and any other text, including unknown names, gives Light
  // rather than an error.
  w.theme = lower(*r) == "dark" ? Theme::Dark : Theme::Light;
  return {};
}

// Unrecognised styles fall back to Standard. Null is not accepted here and fails in as_text.
Result<void> read_title_bar_style(WindowConfig& w, const Json& v, std::string_view key) {
  auto r = as_text(v, key);
  if (!r) return r.error();
  const std::string style = lower(*r);
  w.title_bar_style = style == "transparent" ? TitleBarStyle::Transparent
                      : style == "overlay"   ? TitleBarStyle::Overlay
                                             : TitleBarStyle::Standard;
  return {};
}

Result<void> read_traffic_light_position(WindowConfig& w, const Json& v, std::string_view key) {
  if (v.is_null()) return {};
  // Missing x or y is reported as an invalid value before only_keys would report extra keys.
  if (!v.is_object() || !v.contains("x") || !v.contains("y")) return invalid(key, "a position {x, y}", v);
  if (auto known = only_keys(v, key, {"x", "y"}); !known) return known.error();
  auto x = as_number(v["x"], key);
  if (!x) return x.error();
  auto y = as_number(v["y"], key);
  if (!y) return y.error();
  w.traffic_light_position = LogicalPosition{*x, *y};
  return {};
}

Result<void> read_window_effects(WindowConfig& w, const Json& v, std::string_view key) {
  if (v.is_null()) return {};
  if (!v.is_object()) return invalid(key, "a record {effects, state, radius, color}", v);
  if (auto known = only_keys(v, key, {"effects", "state", "radius", "color"}); !known) return known.error();
  // The effects are built in a local and assigned only at the end, so a failure part way leaves
  // w.window_effects untouched.
  WindowEffects effects;
  if (v.contains("effects")) {
    const Json& list = v["effects"];
    if (!list.is_array()) return invalid(key, "a list of effect names under \"effects\"", list);
    for (const auto& name : list) {
      auto effect = as_text(name, key);
      if (!effect) return effect.error();
      effects.effects.push_back(std::move(*effect));
    }
  }
  if (v.contains("state") && !v["state"].is_null()) {
    const Json& state = v["state"];
    // A non-string state becomes empty text and so reaches the invalid-state error. The match is
    // case-sensitive, unlike theme.
    const std::string text = state.is_string() ? state.get<std::string>() : std::string();
    if (text == "followsWindowActiveState") effects.state = WindowEffectState::FollowsWindowActiveState;
    else if (text == "active") effects.state = WindowEffectState::Active;
    else if (text == "inactive") effects.state = WindowEffectState::Inactive;
    else return invalid(key, "a state \"followsWindowActiveState\", \"active\" or \"inactive\"", state);
  }
  if (v.contains("radius") && !v["radius"].is_null()) {
    auto radius = as_number(v["radius"], key);
    if (!radius) return radius.error();
    effects.radius = *radius;
  }
  if (v.contains("color") && !v["color"].is_null()) {
    auto color = as_color(v["color"], key);
    if (!color) return color.error();
    effects.color = *color;
  }
  w.window_effects = std::move(effects);
  return {};
}

Result<void> read_proxy_url(WindowConfig& w, const Json& v, std::string_view key) {
  if (v.is_null()) return {};
  auto r = as_text(v, key);
  if (!r) return r.error();
  auto url = Url::parse(*r);
  if (!url)
    return error("invalid value for \"" + std::string(key) + "\" in a window definition: " + url.error().message);
  w.proxy_url = std::move(*url);
  return {};
}

// Kept apart from flag<> because null is accepted here and leaves devtools unchanged.
Result<void> read_devtools(WindowConfig& w, const Json& v, std::string_view key) {
  if (v.is_null()) return {};
  auto r = as_flag(v, key);
  if (!r) return r.error();
  w.devtools = *r;
  return {};
}

Result<void> read_background_color(WindowConfig& w, const Json& v, std::string_view key) {
  if (v.is_null()) return {};
  auto r = as_color(v, key);
  if (!r) return r.error();
  w.background_color = *r;
  return {};
}

Result<void> read_background_throttling(WindowConfig& w, const Json& v, std::string_view key) {
  if (v.is_null()) return {};
  auto r = as_text(v, key);
  if (!r) return r.error();
  // The names are matched case-sensitively.
  if (*r == "disabled") w.background_throttling = BackgroundThrottling::Disabled;
  else if (*r == "suspend") w.background_throttling = BackgroundThrottling::Suspend;
  else if (*r == "throttle") w.background_throttling = BackgroundThrottling::Throttle;
  else return invalid(key, "one of \"disabled\", \"suspend\", \"throttle\"", v);
  return {};
}

Result<void> read_data_store_identifier(WindowConfig& w, const Json& v, std::string_view key) {
  if (v.is_null()) return {};
  // Exactly sixteen entries are required, each a whole number from 0 to 255.
  if (!v.is_array() || v.size() != 16) return invalid(key, "a list of 16 bytes", v);
  DataStoreIdentifier id{};
  for (std::size_t i = 0; i < id.size(); ++i) {
    auto byte = as_byte(v[i], key);
    if (!byte) return byte.error();
    id[i] = *byte;
  }
  w.data_store_identifier = id;
  return {};
}

// Null is not accepted; only the two exact names pass.
Result<void> read_scroll_bar_style(WindowConfig& w, const Json& v, std::string_view key) {
  auto r = as_text(v, key);
  if (!r) return r.error();
  if (*r == "default") w.scroll_bar_style = ScrollBarStyle::Default;
  else if (*r == "fluentOverlay") w.scroll_bar_style = ScrollBarStyle::FluentOverlay;
  else return invalid(key, "\"default\" or \"fluentOverlay\"", v);
  return {};
}

using W = WindowConfig;

// The table order fixes the order of window_config_key_names() and of the accepted-keys list in
// error messages. Every name must be unique across all entries, since the name index keeps only
// the first entry per name.
const std::vector<Member>& members() {
  static const std::vector<Member> table = {
      {{"label"}, text<&W::label>},
      {{"create"}, flag<&W::create>},
      {{"url"}, read_url},
      {{"userAgent", "user-agent"}, optional_text<&W::user_agent>},
      {{"dragDropEnabled", "drag-drop-enabled"}, flag<&W::drag_drop_enabled>},
      {{"center"}, flag<&W::center>},
      {{"x"}, optional_number<&W::x>},
      {{"y"}, optional_number<&W::y>},
      {{"width"}, number<&W::width>},
      {{"height"}, number<&W::height>},
      {{"minWidth", "min-width"}, optional_number<&W::min_width>},
      {{"minHeight", "min-height"}, optional_number<&W::min_height>},
      {{"maxWidth", "max-width"}, optional_number<&W::max_width>},
      {{"maxHeight", "max-height"}, optional_number<&W::max_height>},
      {{"preventOverflow", "prevent-overflow"}, read_prevent_overflow},
      {{"resizable"}, flag<&W::resizable>},
      {{"maximizable"}, flag<&W::maximizable>},
      {{"minimizable"}, flag<&W::minimizable>},
      {{"closable"}, flag<&W::closable>},
      {{"title"}, text<&W::title>},
      {{"fullscreen"}, flag<&W::fullscreen>},
      {{"focus"}, flag<&W::focus>},
      {{"focusable"}, flag<&W::focusable>},
      {{"transparent"}, flag<&W::transparent>},
      {{"maximized"}, flag<&W::maximized>},
      {{"visible"}, flag<&W::visible>},
      {{"decorations"}, flag<&W::decorations>},
      {{"alwaysOnBottom", "always-on-bottom"}, flag<&W::always_on_bottom>},
      {{"alwaysOnTop", "always-on-top"}, flag<&W::always_on_top>},
      {{"visibleOnAllWorkspaces", "visible-on-all-workspaces"}, flag<&W::visible_on_all_workspaces>},
      {{"contentProtected", "content-protected"}, flag<&W::content_protected>},
      {{"skipTaskbar", "skip-taskbar"}, flag<&W::skip_taskbar>},
      {{"windowClassname"}, optional_text<&W::window_classname>},
      {{"theme"}, read_theme},
      {{"titleBarStyle", "title-bar-style"}, read_title_bar_style},
      {{"trafficLightPosition", "traffic-light-position"}, read_traffic_light_position},
      {{"hiddenTitle", "hidden-title"}, flag<&W::hidden_title>},
      {{"acceptFirstMouse", "accept-first-mouse"}, flag<&W::accept_first_mouse>},
      {{"tabbingIdentifier", "tabbing-identifier"}, optional_text<&W::tabbing_identifier>},
      {{"additionalBrowserArgs", "additional-browser-args"}, optional_text<&W::additional_browser_args>},
      {{"shadow"}, flag<&W::shadow>},
      {{"windowEffects", "window-effects"}, read_window_effects},
      {{"incognito"}, flag<&W::incognito>},
      {{"parent"}, optional_text<&W::parent>},
      {{"proxyUrl", "proxy-url"}, read_proxy_url},
      {{"zoomHotkeysEnabled", "zoom-hotkeys-enabled"}, flag<&W::zoom_hotkeys_enabled>},
      {{"browserExtensionsEnabled", "browser-extensions-enabled"}, flag<&W::browser_extensions_enabled>},
      {{"useHttpsScheme", "use-https-scheme"}, flag<&W::use_https_scheme>},
      {{"devtools"}, read_devtools},
      {{"backgroundColor", "background-color"}, read_background_color},
      {{"backgroundThrottling", "background-throttling"}, read_background_throttling},
      {{"javascriptDisabled", "javascript-disabled"}, flag<&W::javascript_disabled>},
      {{"allowLinkPreview", "allow-link-preview"}, flag<&W::allow_link_preview>},
      {{"disableInputAccessoryView", "disable-input-accessory-view", "disable_input_accessory_view"},
       flag<&W::disable_input_accessory_view>},
      {{"dataDirectory", "data-directory"}, optional_text<&W::data_directory>},
      {{"dataStoreIdentifier", "data-store-identifier"}, read_data_store_identifier},
      {{"scrollBarStyle", "scroll-bar-style"}, read_scroll_bar_style},
      {{"activityName", "activity-name"}, optional_text<&W::activity_name>},
      {{"createdByActivityName", "created-by-activity-name"}, optional_text<&W::created_by_activity_name>},
      {{"requestedBySceneIdentifier", "requested-by-scene-identifier"},
       optional_text<&W::requested_by_scene_identifier>},
      {{"generalAutofillEnabled", "general-autofill-enabled"}, flag<&W::general_autofill_enabled>},
  };
  return table;
}

// Key name -> index into members().
const std::map<std::string_view, std::size_t>& member_by_name() {
  // emplace ignores a name already present, so a name listed twice would map to its first member.
  // The string_view keys point at literals that live as long as the program.
  static const std::map<std::string_view, std::size_t> index = [] {
    std::map<std::string_view, std::size_t> built;
    const auto& table = members();
    for (std::size_t i = 0; i < table.size(); ++i) {
      for (auto name : table[i].names) built.emplace(name, i);
    }
    return built;
  }();
  return index;
}

// Rebuilt on each call; it runs only when composing an unknown-key error.
std::string accepted_names_list() {
  std::string list;
  for (auto name : window_config_key_names()) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

}  // namespace

const std::vector<std::string_view>& window_config_key_names() {
  // A function-local static, so the list is built once, on first call, and C++ makes that
  // initialisation thread-safe.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all;
    for (const auto& member : members()) all.insert(all.end(), member.names.begin(), member.names.end());
    return all;
  }();
  return names;
}

Result<WindowConfig> read_window_config(const Json& definition) {
  if (!definition.is_object()) {
    return error("a window definition must be a JSON object, found " + describe_json(definition));
  }
  const auto& table = members();
  const auto& by_name = member_by_name();
  // One slot per member, empty until that member is seen. It stores the key as written for the
  // duplicate message, for example "userAgent" and "user-agent" in one object name the same slot.
  std::vector<std::string> given_as(table.size());
  // A default-constructed window is the starting point, so any member left out keeps its default.
  WindowConfig window;
  for (const auto& [key, value] : definition.items()) {
    const auto found = by_name.find(key);
    if (found == by_name.end()) {
      return error("unknown key \"" + key + "\" in a window definition; accepted keys: " + accepted_names_list());
    }
    const std::size_t index = found->second;
    if (!given_as[index].empty()) {
      return error("duplicate member \"" + std::string(table[index].names.front()) +
                   "\" in a window definition (given as \"" + given_as[index] + "\" and \"" + key + "\")");
    }
    given_as[index] = key;
    // Processing stops at the first failing member, and the partly filled window is discarded.
    if (auto applied = table[index].apply(window, value, key); !applied) return applied.error();
  }
  return window;
}

Result<WindowConfig> read_window_config_text(std::string_view text) {
  std::set<std::string> top_level_keys;
  std::string repeated;
  const auto note_keys = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // Depth 1 means keys of the top-level object, so keys repeated inside nested records are
    // ignored. Only the first repeat is kept, and returning true keeps every parsed value.
    if (event == Json::parse_event_t::key && depth == 1 && repeated.empty()) {
      const auto key = parsed.get<std::string>();
      if (!top_level_keys.insert(key).second) repeated = key;
    }
    return true;
  };
  // With exceptions off, malformed text yields a discarded value instead of throwing.
  Json definition = Json::parse(text.begin(), text.end(), note_keys, /*allow_exceptions=*/false);
  if (definition.is_discarded()) return error("a window definition must be valid JSON");
  // Only a key repeated verbatim is caught here. The same member under two different names is
  // still caught by read_window_config's alias check.
  if (!repeated.empty() && definition.is_object()) {
    const auto found = member_by_name().find(repeated);
    if (found != member_by_name().end()) {
      return error("duplicate member \"" + std::string(members()[found->second].names.front()) +
                   "\" in a window definition (given as \"" + repeated + "\" twice)");
    }
    // An unknown key reports as unknown below.
  }
  return read_window_config(definition);
}

}  // namespace shell::config
