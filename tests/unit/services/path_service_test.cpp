/*
 * Drives the path service through the harness's call helper and checks the answer to each lexical
 * command. It also checks the error texts for a missing argument, a mistyped argument, a name with
 * no extension and an unknown directory. A command name the service does not take yields no
 * response at all.
 */
#include <gtest/gtest.h>

#include "shell/services/services.h"
#include "test_app.h"

namespace {

using namespace shell;
using namespace shell::testing;

TEST(PathService, AnswersTheLexicalCommands) {
  TestApp app;
  auto service = services::make_path_service();
  struct Case {
    std::string action;
    Json args;
    Json expected;
  };
  // In the resolve case the absolute piece "/x" drops everything before it, giving "/x/y".
  // normalize keeps a trailing slash, and extname answers without the leading dot.
  const Case cases[] = {
      {"join", {{"paths", {"/photos", "a.jpg"}}}, "/photos/a.jpg"},
      {"join", {{"paths", Json::array()}}, "."},
      {"resolve", {{"paths", {"/a/b", "../c", "/x", "y"}}}, "/x/y"},
      {"normalize", {{"path", "/a/./b/../c/"}}, "/a/c/"},
      {"normalize", {{"path", ""}}, "."},
      {"dirname", {{"path", "/a/b.jpg"}}, "/a"},
      {"dirname", {{"path", "/a"}}, "/"},
      {"dirname", {{"path", "b.jpg"}}, "."},
      {"basename", {{"path", "/a/b.jpg/"}}, "b.jpg"},
      {"basename", {{"path", "/a/b.jpg"}, {"ext", ".jpg"}}, "b"},
      {"extname", {{"path", "/a/b.tar.gz"}}, "gz"},
      {"is_absolute", {{"path", "/a"}}, true},
      {"is_absolute", {{"path", "a"}}, false},
      {"resolve_directory", {{"directory", 21}, {"path", "x/y"}}, app.root().path() + "/home/x/y"},
      {"resolve_directory", {{"directory", 14}}, app.app_data()},
  };
  for (const auto& c : cases) {
    auto answer = call(*service, app, json_call("path", c.action, c.args));
    ASSERT_TRUE(answer) << c.action;
    EXPECT_EQ(json_of(*answer), c.expected) << c.action << " " << c.args.dump();
  }
}

TEST(PathService, RefusesBadArgumentsAndUnknownCommands) {
  TestApp app;
  auto service = services::make_path_service();
  EXPECT_EQ(error_of(*call(*service, app, json_call("path", "join", Json::object()))),
            "invalid args `paths` for command `join`: command join missing required key paths");
  EXPECT_EQ(error_of(*call(*service, app, json_call("path", "join", {{"paths", {"a", 1}}}))),
            "invalid args `paths` for command `join`: invalid type: integer `1`, expected a string");
  // A name whose only dot comes first, like ".bashrc", counts as having no extension rather than
  // the extension "bashrc".
  EXPECT_EQ(error_of(*call(*service, app, json_call("path", "extname", {{"path", "/a/.bashrc"}}))),
            "the path has no extension");
  // Audio is unknown to the test folders.
  EXPECT_EQ(error_of(*call(*service, app, json_call("path", "resolve_directory", {{"directory", 1}}))), "unknown path");
  // An empty optional means the service did not take the command. Names match case by case, so
  // "Join" is not "join".
  EXPECT_FALSE(call(*service, app, json_call("path", "Join", {{"paths", {"a"}}})));
}

}  // namespace
