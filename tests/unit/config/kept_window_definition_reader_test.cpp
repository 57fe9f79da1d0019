/*
 * Checks read_window_config and read_window_config_text. Each turns a JSON window definition into
 * a WindowConfig, or into an error whose message the tests search. A member can be given by its
 * camelCase name or by its alias (one member has two aliases). An unknown name is refused with a
 * list of the accepted ones, and naming one member twice is a duplicate. Choice strings follow
 * their own case rules, and type errors quote the key as written.
 */
#include "shell/config/kept_window_definition_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

using namespace shell::config;
using shell::Json;

namespace {

// Expects success. On failure it prints the reader's message and returns the defaults so the test
// can go on.
WindowConfig read_ok(const Json& definition) {
  auto read = read_window_config(definition);
  EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().message) << " for " << definition.dump();
  return read.ok() ? read.value() : WindowConfig{};
}

// Expects refusal and returns the message. If the definition was accepted, it returns an empty
// string, so later searches of the message fail as well.
std::string read_error(const Json& definition) {
  auto read = read_window_config(definition);
  EXPECT_FALSE(read.ok()) << "accepted " << definition.dump();
  return read.ok() ? "" : read.error().message;
}

}  // namespace

TEST(WindowConfigReader, EmptyObjectGivesTheDefaults) {
  const WindowConfig w = read_ok(Json::object());
  // Equal to a default-built WindowConfig, so an empty object changes nothing. The checks below
  // pin what those defaults are.
  EXPECT_EQ(w, WindowConfig{});
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, PageUrl::app("index.html"));
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(w.height, 600);
  // Optional sizes stay unset rather than taking a number.
  EXPECT_FALSE(w.min_width);
  EXPECT_FALSE(w.min_height);
  EXPECT_EQ(w.title, "Shell App");
  // Flags whose default is true, and a sample of those that default to false.
  for (bool flag : {w.drag_drop_enabled, w.resizable, w.maximizable, w.minimizable, w.closable, w.focus, w.focusable,
                    w.visible, w.decorations, w.shadow, w.allow_link_preview, w.general_autofill_enabled}) {
    EXPECT_TRUE(flag);
  }
  for (bool flag :
       {w.center, w.fullscreen, w.transparent, w.maximized, w.always_on_top, w.always_on_bottom, w.incognito,
        w.zoom_hotkeys_enabled, w.use_https_scheme, w.javascript_disabled, w.disable_input_accessory_view}) {
    EXPECT_FALSE(flag);
  }
  EXPECT_EQ(w.title_bar_style, TitleBarStyle::Standard);
  EXPECT_EQ(w.scroll_bar_style, ScrollBarStyle::Default);
  // Optional choices and records stay unset unless the definition gives them.
  EXPECT_FALSE(w.theme);
  EXPECT_FALSE(w.prevent_overflow);
  EXPECT_FALSE(w.devtools);
  EXPECT_FALSE(w.background_throttling);
  EXPECT_FALSE(w.data_store_identifier);
}

TEST(WindowConfigReader, AcceptsExactlyTheKnownNames) {
  const auto& names = window_config_key_names();
  // All 97 names must be distinct, since each name may fill only one member.
  EXPECT_EQ(names.size(), 97u);
  EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), 97u);
  EXPECT_EQ(names.front(), "label");
  EXPECT_EQ(names.back(), "general-autofill-enabled");

  // A lowercased near-miss is not accepted, because names compare exactly. The message quotes the
  // unknown key.
  const std::string message = read_error({{"minwidth", 900}});
  EXPECT_NE(message.find("\"minwidth\""), std::string::npos) << message;
  // The message lists what would have been accepted.
  for (const char* accepted :
       {"label", "minWidth", "min-width", "disable_input_accessory_view", "generalAutofillEnabled"}) {
    EXPECT_NE(message.find(accepted), std::string::npos) << accepted;
  }
  // icon is not among the accepted names and is refused like any other unknown key.
  EXPECT_FALSE(read_window_config({{"icon", "x.png"}}).ok());
}

TEST(WindowConfigReader, AliasesFillTheSameMember) {
  struct Case {
    Json key_form;
    Json alias_form;
    std::function<bool(const WindowConfig&)> check;
  };
  const std::vector<Case> cases = {
      {{{"minWidth", 900}}, {{"min-width", 900}}, [](const WindowConfig& w) { return w.min_width == 900.0; }},
      {{{"maxHeight", 50}}, {{"max-height", 50}}, [](const WindowConfig& w) { return w.max_height == 50.0; }},
      {{{"userAgent", "ua"}}, {{"user-agent", "ua"}}, [](const WindowConfig& w) { return w.user_agent == "ua"; }},
      {{{"alwaysOnTop", true}}, {{"always-on-top", true}}, [](const WindowConfig& w) { return w.always_on_top; }},
      {{{"dragDropEnabled", false}},
       {{"drag-drop-enabled", false}},
       [](const WindowConfig& w) { return !w.drag_drop_enabled; }},
      {{{"generalAutofillEnabled", false}},
       {{"general-autofill-enabled", false}},
       [](const WindowConfig& w) { return !w.general_autofill_enabled; }},
      {{{"disableInputAccessoryView", true}},
       {{"disable_input_accessory_view", true}},
       [](const WindowConfig& w) { return w.disable_input_accessory_view; }},
  };
  // Each member is set once through its camelCase name and once through an alias. The two results
  // must be equal, and the value must show in the member.
  for (const auto& c : cases) {
    const WindowConfig by_key = read_ok(c.key_form);
    const WindowConfig by_alias = read_ok(c.alias_form);
    EXPECT_TRUE(c.check(by_key)) << c.key_form.dump();
    EXPECT_EQ(by_key, by_alias) << c.alias_form.dump();
    // The values differ from the defaults, so a result equal to the defaults would mean the key
    // was ignored.
    EXPECT_NE(by_key, WindowConfig{}) << c.key_form.dump();
  }
  // The third name of the one member that has two aliases.
  EXPECT_TRUE(read_ok({{"disable-input-accessory-view", true}}).disable_input_accessory_view);
}

TEST(WindowConfigReader, MemberGivenTwiceIsADuplicate) {
  // Two names for one member in one object, in either order, are refused as a duplicate.
  for (const Json& definition : {Json{{"minWidth", 900}, {"min-width", 900}},
                                 Json{{"disable-input-accessory-view", true}, {"disable_input_accessory_view", true}},
                                 Json{{"title-bar-style", "overlay"}, {"titleBarStyle", "overlay"}}}) {
    const std::string message = read_error(definition);
    EXPECT_NE(message.find("duplicate"), std::string::npos) << message;
  }
  // The duplicate message quotes the member in its minWidth form.
  EXPECT_NE(read_error({{"minWidth", 900}, {"min-width", 900}}).find("\"minWidth\""), std::string::npos);

  // The same key twice only shows in the text: a parsed object keeps one.
  auto repeated = read_window_config_text(R"({"width": 100, "title": "a", "width": 200})");
  ASSERT_FALSE(repeated.ok());
  EXPECT_NE(repeated.error().message.find("duplicate member \"width\""), std::string::npos) << repeated.error().message;
  // Repeats inside nested records are not top-level duplicates.
  auto nested =
      read_window_config_text(R"({"windowEffects": {"effects": []}, "trafficLightPosition": {"x": 1, "y": 2}})");
  EXPECT_TRUE(nested.ok()) << nested.error().message;
  // Malformed JSON text is refused rather than read as a partial object.
  EXPECT_FALSE(read_window_config_text("{\"width\": ").ok());
}

TEST(WindowConfigReader, ChoiceRules) {
  struct Case {
    Json definition;
    std::function<bool(const WindowConfig&)> check;
  };
  // theme and titleBarStyle ignore letter case. For theme, sepia reads as Light and null leaves it
  // unset. For titleBarStyle, hidden and Visible read as Standard.
  const std::vector<Case> accepted = {
      {{{"theme", "dark"}}, [](const WindowConfig& w) { return w.theme == Theme::Dark; }},
      {{{"theme", "DARK"}}, [](const WindowConfig& w) { return w.theme == Theme::Dark; }},
      {{{"theme", "light"}}, [](const WindowConfig& w) { return w.theme == Theme::Light; }},
      {{{"theme", "sepia"}}, [](const WindowConfig& w) { return w.theme == Theme::Light; }},
      {{{"theme", nullptr}}, [](const WindowConfig& w) { return !w.theme; }},
      {{{"titleBarStyle", "transparent"}},
       [](const WindowConfig& w) { return w.title_bar_style == TitleBarStyle::Transparent; }},
      {{{"titleBarStyle", "Transparent"}},
       [](const WindowConfig& w) { return w.title_bar_style == TitleBarStyle::Transparent; }},
      {{{"titleBarStyle", "OVERLAY"}},
       [](const WindowConfig& w) { return w.title_bar_style == TitleBarStyle::Overlay; }},
      {{{"title-bar-style", "Overlay"}},
       [](const WindowConfig& w) { return w.title_bar_style == TitleBarStyle::Overlay; }},
      {{{"titleBarStyle", "hidden"}},
       [](const WindowConfig& w) { return w.title_bar_style == TitleBarStyle::Standard; }},
      {{{"titleBarStyle", "Visible"}},
       [](const WindowConfig& w) { return w.title_bar_style == TitleBarStyle::Standard; }},
      {{{"scrollBarStyle", "default"}},
       [](const WindowConfig& w) { return w.scroll_bar_style == ScrollBarStyle::Default; }},
      {{{"scrollBarStyle", "fluentOverlay"}},
       [](const WindowConfig& w) { return w.scroll_bar_style == ScrollBarStyle::FluentOverlay; }},
      {{{"backgroundThrottling", "disabled"}},
       [](const WindowConfig& w) { return w.background_throttling == BackgroundThrottling::Disabled; }},
      {{{"backgroundThrottling", "suspend"}},
       [](const WindowConfig& w) { return w.background_throttling == BackgroundThrottling::Suspend; }},
      {{{"background-throttling", "throttle"}},
       [](const WindowConfig& w) { return w.background_throttling == BackgroundThrottling::Throttle; }},
      {{{"preventOverflow", true}}, [](const WindowConfig& w) { return w.prevent_overflow == PreventOverflow{true}; }},
      {{{"preventOverflow", false}},
       [](const WindowConfig& w) { return w.prevent_overflow == PreventOverflow{false}; }},
      {{{"prevent-overflow", {{"width", 10}, {"height", 20.5}}}},
       [](const WindowConfig& w) {
         // The record form keeps both numbers, fractional height included, as the margin.
         return w.prevent_overflow == PreventOverflow{PreventOverflowMargin{10, 20.5}};
       }},
  };
  for (const auto& c : accepted) {
    EXPECT_TRUE(c.check(read_ok(c.definition))) << c.definition.dump();
  }

  struct Refused {
    Json definition;
    std::string message_part;
  };
  // scrollBarStyle and backgroundThrottling need the exact case, so Default and Suspend are
  // refused. An empty throttling string gets a message that lists "disabled". Every
  // preventOverflow value that is neither a bool nor a record of two numbers gets the same
  // no-variant message.
  const std::vector<Refused> refused = {
      {{{"scrollBarStyle", "Default"}}, "scrollBarStyle"},
      {{{"scrollBarStyle", "fluentoverlay"}}, "fluentOverlay"},
      {{{"backgroundThrottling", "Suspend"}}, "backgroundThrottling"},
      {{{"backgroundThrottling", ""}}, "\"disabled\""},
      {{{"preventOverflow", "yes"}}, "data did not match any variant"},
      {{{"preventOverflow", {{"width", 10}}}}, "data did not match any variant"},
      {{{"preventOverflow", {{"width", 10}, {"height", "tall"}}}}, "data did not match any variant"},
      {{{"preventOverflow", 3}}, "data did not match any variant"},
  };
  for (const auto& c : refused) {
    const std::string message = read_error(c.definition);
    EXPECT_NE(message.find(c.message_part), std::string::npos) << c.definition.dump() << ": " << message;
  }
}

TEST(WindowConfigReader, UrlKinds) {
  struct Case {
    const char* text;
    PageUrl::Kind kind;
  };
  // http and https in any case are External, app: and data: are Custom, and text without a scheme
  // is an App path, with or without a leading slash.
  for (const auto& c : std::vector<Case>{
           {"https://example.org/a", PageUrl::Kind::External},
           {"HTTP://example.org", PageUrl::Kind::External},
           {"app://localhost/x.html", PageUrl::Kind::Custom},
           {"data:text/html,hi", PageUrl::Kind::Custom},
           {"index.html", PageUrl::Kind::App},
           {"/settings", PageUrl::Kind::App},
           {"sub/page.html", PageUrl::Kind::App},
       }) {
    EXPECT_EQ(read_ok({{"url", c.text}}).url.kind, c.kind) << c.text;
  }
  // The External text is normalised: the scheme becomes lower case and an empty path becomes "/".
  EXPECT_EQ(read_ok({{"url", "HTTP://example.org"}}).url.text, "http://example.org/");
  // An App page is placed under the given origin. index.html maps to the origin root, and a
  // leading slash is not doubled.
  EXPECT_EQ(PageUrl::app("index.html").address("app://localhost"), "app://localhost/");
  EXPECT_EQ(PageUrl::app("/about.html").address("app://localhost"), "app://localhost/about.html");
  // An External page keeps its own address whatever origin is passed.
  EXPECT_EQ(PageUrl::parse("https://example.org/a").address("app://localhost"), "https://example.org/a");
}

TEST(WindowConfigReader, TypeErrorsNameTheKey) {
  struct Case {
    Json definition;
    std::string key;
  };
  // Each wrong type or bad value must be refused with the key quoted exactly as written, alias
  // form included.
  const std::vector<Case> cases = {
      {{{"width", "wide"}}, "width"},
      {{{"min-width", true}}, "min-width"},
      {{{"resizable", "true"}}, "resizable"},
      {{{"resizable", nullptr}}, "resizable"},
      {{{"title", 5}}, "title"},
      {{{"label", nullptr}}, "label"},
      {{{"url", {{"path", "x"}}}}, "url"},
      {{{"theme", 1}}, "theme"},
      {{{"titleBarStyle", nullptr}}, "titleBarStyle"},
      {{{"devtools", "on"}}, "devtools"},
      {{{"trafficLightPosition", {{"x", 1}}}}, "trafficLightPosition"},
      {{{"dataStoreIdentifier", Json::array({1, 2, 3})}}, "dataStoreIdentifier"},
      {{{"dataStoreIdentifier", Json(std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256})}},
       "dataStoreIdentifier"},
      {{{"backgroundColor", "red"}}, "backgroundColor"},
      {{{"background-color", Json::array({1, 2})}}, "background-color"},
      {{{"proxyUrl", "not a url"}}, "proxyUrl"},
      {{{"windowEffects", {{"effects", "blur"}}}}, "windowEffects"},
      {{{"windowEffects", {{"state", "sleepy"}}}}, "windowEffects"},
  };
  // dataStoreIdentifier needs 16 values of at most 255, so three values, or a 256, are refused,
  // and the message quotes the key.
  for (const auto& c : cases) {
    const std::string message = read_error(c.definition);
    EXPECT_NE(message.find("\"" + c.key + "\""), std::string::npos) << c.definition.dump() << ": " << message;
  }
  // A type error also says what was expected, here a number.
  EXPECT_NE(read_error({{"width", "wide"}}).find("expected a number"), std::string::npos);
  // The definition must be a JSON object: an array or a bare string is refused.
  EXPECT_FALSE(read_window_config(Json::array()).ok());
  EXPECT_FALSE(read_window_config("main").ok());
}

TEST(WindowConfigReader, RecordMembers) {
  // Fills every record-shaped member at once: an eight-digit hex colour, a position, window
  // effects, a 16-value identifier, a proxy URL, and a negative, fractional y.
  const WindowConfig w = read_ok({
      {"backgroundColor", "#10203080"},
      {"trafficLightPosition", {{"x", 12}, {"y", 8.5}}},
      {"windowEffects", {{"effects", {"blur", "acrylic"}}, {"state", "active"}, {"radius", 4}, {"color", {1, 2, 3}}}},
      {"dataStoreIdentifier", std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255}},
      {"proxyUrl", "socks5://127.0.0.1:9050"},
      {"x", 10},
      {"y", -20.25},
      {"devtools", false},
  });
  EXPECT_EQ(w.background_color, (Color{0x10, 0x20, 0x30, 0x80}));
  EXPECT_EQ(w.traffic_light_position, (LogicalPosition{12, 8.5}));
  ASSERT_TRUE(w.window_effects);
  EXPECT_EQ(w.window_effects->effects, (std::vector<std::string>{"blur", "acrylic"}));
  EXPECT_EQ(w.window_effects->state, WindowEffectState::Active);
  EXPECT_EQ(w.window_effects->radius, 4.0);
  // A colour array with three values gets alpha 255.
  EXPECT_EQ(w.window_effects->color, (Color{1, 2, 3, 255}));
  ASSERT_TRUE(w.data_store_identifier);
  // The identifier keeps each value as given; the last one, 255, is checked.
  EXPECT_EQ((*w.data_store_identifier)[15], 255);
  ASSERT_TRUE(w.proxy_url);
  // The proxy URL is parsed, so its port can be read back.
  EXPECT_EQ(w.proxy_url->port, 9050);
  EXPECT_EQ(w.x, 10.0);
  EXPECT_EQ(w.y, -20.25);
  EXPECT_EQ(w.devtools, false);

  // Six-digit hex, three-digit hex, a three-entry array and a red, green and blue record all leave
  // alpha out and get 255.
  for (const Json& colour :
       {Json("#102030"), Json("#123"), Json::array({16, 32, 48}), Json{{"red", 16}, {"green", 32}, {"blue", 48}}}) {
    const auto c = read_ok({{"backgroundColor", colour}}).background_color;
    ASSERT_TRUE(c) << colour.dump();
    EXPECT_EQ(c->alpha, 255) << colour.dump();
  }
  // Three-digit hex repeats each digit, so #123 gives 0x11, 0x22, 0x33.
  EXPECT_EQ(read_ok({{"backgroundColor", "#123"}}).background_color, (Color{0x11, 0x22, 0x33, 0xff}));
}
