// The dialog, event and resources services.

#include <gtest/gtest.h>

#include "shell/services/services.h"
#include "test_app.h"

namespace {

using namespace shell;
using namespace shell::testing;

// The scripted dialog answers a preset folder. The test checks that the folder comes back as the
// answer and that the title reaches the dialog. It also checks that the folder is admitted to the
// fs scope for its direct children only.
TEST(DialogService, APickedFolderIsAnsweredAndAdmitted) {
  TestApp app;
  auto service = services::make_dialog_service();
  app.scripted_dialogs().answer = "/photos/batch";
  auto answer = call(*service, app,
                     json_call("dialog", "open", {{"options", {{"directory", true}, {"title", "Choose the folder"}}}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(json_of(*answer), "/photos/batch");
  ASSERT_EQ(app.scripted_dialogs().shown.size(), 1u);
  EXPECT_EQ(app.scripted_dialogs().shown[0].title, "Choose the folder");
  // No start folder is passed, because the options name none.
  EXPECT_FALSE(app.scripted_dialogs().shown[0].start_folder);
  EXPECT_TRUE(app.fs_scope().is_allowed("/photos/batch/a.jpg"));
  EXPECT_FALSE(app.fs_scope().is_allowed("/photos/batch/sub/a.jpg")) << "not recursive";
}

// With no answer scripted the picker acts as cancelled: the answer is null and no folder is
// admitted to the scope.
TEST(DialogService, ACancelledPickerAnswersNull) {
  TestApp app;
  auto service = services::make_dialog_service();
  auto answer = call(*service, app, json_call("dialog", "open", {{"options", {{"directory", true}}}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(json_of(*answer), nullptr);
  EXPECT_FALSE(app.fs_scope().is_allowed("/photos"));
}

TEST(DialogService, OnlyFolderPickingIsOffered) {
  TestApp app;
  auto service = services::make_dialog_service();
  // A false result means the service did not take the command. Both refusals happen before any
  // dialog opens, as the empty shown list confirms.
  EXPECT_FALSE(call(*service, app, json_call("dialog", "open", {{"options", {{"directory", false}}}})));
  EXPECT_FALSE(call(*service, app, json_call("dialog", "message", {{"message", "hi"}})));
  EXPECT_TRUE(app.scripted_dialogs().shown.empty());
}

TEST(EventService, ListensAndEmits) {
  TestApp app;
  auto service = services::make_event_service();
  // Each listen answers an id, and two listeners on the same event get different ids.
  Json first = json_of(*call(*service, app, json_call("event", "listen", {{"event", "a"}, {"handler", 5}})));
  Json second = json_of(*call(*service, app, json_call("event", "listen", {{"event", "a"}, {"handler", 6}})));
  EXPECT_NE(first, second);
  EXPECT_EQ(json_of(*call(*service, app, json_call("event", "emit", {{"event", "x:y"}, {"payload", {1}}}))), nullptr);
  ASSERT_EQ(app.events().size(), 1u);
  EXPECT_EQ(app.events()[0].event, "x:y");
  EXPECT_EQ(app.events()[0].payload, Json::array({1}));
  // A space is outside the allowed name characters, so emit is refused during argument parsing
  // with the message that lists them.
  EXPECT_EQ(error_of(*call(*service, app, json_call("event", "emit", {{"event", "a b"}}))),
            "invalid args `event` for command `emit`: Event name must include only alphanumeric "
            "characters, `-`, `/`, `:` and `_`.");
}

TEST(ResourcesService, CloseReleasesAHandleOnce) {
  TestApp app;
  auto resources = services::make_resources_service();
  auto rid = app.resources().add(std::make_shared<Resource>());
  // The first close releases the id and answers null. The second close finds the id gone and
  // answers the invalid-id error.
  EXPECT_EQ(json_of(*call(*resources, app, json_call("resources", "close", {{"rid", rid}}))), nullptr);
  EXPECT_EQ(error_of(*call(*resources, app, json_call("resources", "close", {{"rid", rid}}))),
            "The resource id " + std::to_string(rid) + " is invalid.");
}

}  // namespace
