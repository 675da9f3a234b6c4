// The busy rule every window follows: while a command runs, nothing that
// starts a command or chooses its port can be used; when it ends, the window
// shows what the command left, whether it failed or succeeded.
#include "window/window_model.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace kv::test {
namespace {

// What a front end was last told of each control.
class ShownStates final : public WindowPresenter {
 public:
  void fieldTextChanged(int, const std::string&) override {}
  void controlEnabledChanged(int controlId, bool enabled) override { shown[controlId] = enabled; }
  void presentMessage(const std::string&) override {}
  void presentOwnedMessage(const std::string&, const std::string&) override {}

  std::map<int, bool> shown;
};

constexpr int kOperationButtons[] = {control::kUpdateWaveButton, control::kUpdateDatabaseButton,
                                     control::kTestWaveButton, control::kDumpButton};

TEST(WindowModelBusyRule, CommandControlsAreFixedWhileBusyAndShowTheCommandsStatesAfter) {
  const struct {
    const char* name;
    bool sessionSucceeded;  // the first session switches the window into its working state
  } cases[] = {{"failed open", false}, {"first session", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowModel model;
    ShownStates presenter;
    model.setPresenter(&presenter);

    model.setBusy(true);
    EXPECT_TRUE(model.isBusy());
    for (const int id : control::kCommandControls) {
      EXPECT_FALSE(model.isEnabled(id)) << id;
      EXPECT_FALSE(presenter.shown.at(id)) << id;
    }
    EXPECT_TRUE(model.isEnabled(control::kExitButton));
    // The command keeps the port it started with.
    const int port = model.selectedPortIndex();
    model.setSelectedPortIndex(port + 1);
    EXPECT_EQ(model.selectedPortIndex(), port);

    if (c.sessionSucceeded) {
      model.enableControl(control::kPortList, false);
      model.enableControl(control::kOpenPortButton, false);
      for (const int id : kOperationButtons) model.enableControl(id, true);
    }
    for (const int id : control::kCommandControls) EXPECT_FALSE(presenter.shown.at(id)) << id;

    model.setBusy(false);
    EXPECT_FALSE(model.isBusy());
    for (const int id : {control::kPortList, control::kOpenPortButton}) {
      EXPECT_EQ(model.isEnabled(id), !c.sessionSucceeded) << id;
      EXPECT_EQ(presenter.shown.at(id), !c.sessionSucceeded) << id;
    }
    for (const int id : kOperationButtons) {
      EXPECT_EQ(model.isEnabled(id), c.sessionSucceeded) << id;
      EXPECT_EQ(presenter.shown.at(id), c.sessionSucceeded) << id;
    }
    model.setSelectedPortIndex(port + 1);
    EXPECT_EQ(model.selectedPortIndex(), port + 1);
    model.setPresenter(nullptr);
  }
}

}  // namespace
}  // namespace kv::test
