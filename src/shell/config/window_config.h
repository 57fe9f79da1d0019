/*
 * Declares the window definition record and the small value types it is built from. Every member
 * has a default, so a default-constructed WindowConfig is already complete: label "main", the app
 * page "index.html", 800 by 600 and title "Shell App". Each nested type defaults its own ==, which
 * the defaulted == of WindowConfig needs in order to compare those members.
 */
#pragma once
// One window definition: the record the shell turns into a native window
// with a web view. Members keep their defaults unless a definition sets them;
// members without effect on this platform are carried all the same.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/config/page_url.h"
#include "shell/config/url.h"

namespace shell::config {

// The shell's own default window title: its name followed by " App".
inline constexpr const char* kDefaultWindowTitle = "Shell App";

// Used only as optional<Theme>, where absent is a third state next to Light and Dark.
enum class Theme { Light, Dark };

enum class TitleBarStyle { Standard, Transparent, Overlay };

enum class ScrollBarStyle { Default, FluentOverlay };

// Also used only through an optional, so a definition can leave it unset instead of picking one of
// the three values.
enum class BackgroundThrottling { Disabled, Suspend, Throttle };

// Keeps a window inside the screen's work area, optionally with a margin.
struct PreventOverflowMargin {
  // A variant holding different alternatives never compares equal, so true and a zero-by-zero
  // margin are different PreventOverflow values.
  double width = 0;
  double height = 0;
  bool operator==(const PreventOverflowMargin&) const = default;
};
using PreventOverflow = std::variant<bool, PreventOverflowMargin>;

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

// Only alpha defaults to 255, so Color{} is opaque black and a colour given only red, green and
// blue is opaque.
struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
  bool operator==(const Color&) const = default;
};

enum class WindowEffectState { FollowsWindowActiveState, Active, Inactive };

struct WindowEffects {
  // Order counts for ==: the same names in another order make two WindowEffects unequal.
  std::vector<std::string> effects;  // platform effect names, in the order given
  std::optional<WindowEffectState> state;
  std::optional<double> radius;
  std::optional<Color> color;
  bool operator==(const WindowEffects&) const = default;
};

using DataStoreIdentifier = std::array<std::uint8_t, 16>;

// The members in their numbered order, one column of numbers.
// clang-format off
struct WindowConfig {
  std::string label = "main";                           // 1
  bool create = true;                                   // 2
  // Equal to a default PageUrl, whose own defaults are also App and "index.html".
  PageUrl url = PageUrl::app("index.html");             // 3
  std::optional<std::string> user_agent;                // 4
  bool drag_drop_enabled = true;                        // 5
  bool center = false;                                  // 6
  // Being optional, an unset position is distinct from 0, and x and y can each be set without the
  // other.
  std::optional<double> x;                              // 7
  std::optional<double> y;                              // 8
  double width = 800;                                   // 9
  double height = 600;                                  // 10
  std::optional<double> min_width;                      // 11
  std::optional<double> min_height;                     // 12
  std::optional<double> max_width;                      // 13
  std::optional<double> max_height;                     // 14
  // Three states: unset, a plain bool, or a margin.
  std::optional<PreventOverflow> prevent_overflow;      // 15
  bool resizable = true;                                // 16
  bool maximizable = true;                              // 17
  bool minimizable = true;                              // 18
  bool closable = true;                                 // 19
  // Starts as a copy of kDefaultWindowTitle.
  std::string title = kDefaultWindowTitle;              // 20
  bool fullscreen = false;                              // 21
  bool focus = true;                                    // 22
  bool focusable = true;                                // 23
  bool transparent = false;                             // 24
  bool maximized = false;                               // 25
  bool visible = true;                                  // 26
  bool decorations = true;                              // 27
  bool always_on_bottom = false;                        // 28
  bool always_on_top = false;                           // 29
  bool visible_on_all_workspaces = false;               // 30
  bool content_protected = false;                       // 31
  bool skip_taskbar = false;                            // 32
  std::optional<std::string> window_classname;          // 33
  std::optional<Theme> theme;                           // 34
  TitleBarStyle title_bar_style = TitleBarStyle::Standard;  // 35
  std::optional<LogicalPosition> traffic_light_position;    // 36
  bool hidden_title = false;                            // 37
  bool accept_first_mouse = false;                      // 38
  std::optional<std::string> tabbing_identifier;        // 39
  std::optional<std::string> additional_browser_args;   // 40
  bool shadow = true;                                   // 41
  std::optional<WindowEffects> window_effects;          // 42
  bool incognito = false;                               // 43
  std::optional<std::string> parent;                    // 44
  std::optional<Url> proxy_url;                         // 45
  bool zoom_hotkeys_enabled = false;                    // 46
  bool browser_extensions_enabled = false;              // 47
  bool use_https_scheme = false;                        // 48
  // Unset is distinct from both true and false.
  std::optional<bool> devtools;                         // 49
  std::optional<Color> background_color;                // 50
  std::optional<BackgroundThrottling> background_throttling;  // 51
  bool javascript_disabled = false;                     // 52
  bool allow_link_preview = true;                       // 53
  bool disable_input_accessory_view = false;            // 54
  std::optional<std::string> data_directory;            // 55
  // Sixteen raw bytes, compared element by element when configs are compared.
  std::optional<DataStoreIdentifier> data_store_identifier;  // 56
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;  // 57
  std::optional<std::string> activity_name;             // 58
  std::optional<std::string> created_by_activity_name;  // 59
  std::optional<std::string> requested_by_scene_identifier;  // 60
  bool general_autofill_enabled = true;                 // 61

  // Compares all members in declaration order; a NaN in any double member makes a config unequal
  // even to itself.
  bool operator==(const WindowConfig&) const = default;
};
// clang-format on

}  // namespace shell::config
