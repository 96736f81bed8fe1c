// The notification table: routing by device id with the flags, ten entries and a fatal eleventh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aenotify.h"
#include "engine/qvcore/qvfatal.h"

namespace {

// These tests drive the notification table and the post function, which are state shared by the
// whole process, so each test resets what it touches. Registered handlers are instances of one
// template that log their number and flags in g_heard, which shows both who was called and in
// which order.
std::vector<std::string> g_heard;
template <int N>
void heard(uintptr_t flags) {
  g_heard.push_back(std::to_string(N) + ":" + std::to_string(flags));
}
struct Fatal {
  std::string text;
};

TEST(AeNotify, NotificationsReachTheEntriesOfTheirDeviceAndTheEleventhIsFatal) {
  aeResetDeviceCallbacks();
  g_heard.clear();
  aeRegisterDeviceCallback(5, heard<1>);
  aeRegisterDeviceCallback(6, heard<2>);
  aeRegisterDeviceCallback(5, heard<3>);
  aeMciNotify(1, 5);
  aeMciNotify(4, 6);
  aeMciNotify(1, 9);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"1:1", "3:1", "2:4"}));
  // Three entries exist already, so the seven for i = 3 to 9 fill the table to ten.
  for (int i = 3; i < 10; ++i) aeRegisterDeviceCallback(100 + i, heard<4>);
  // The hook throws to get out of the report before it ends the process; qvFatalRecover then
  // follows in the handler.
  qvSetFatalHook([](const char* text) { throw Fatal{text}; });
  std::string text;
  try {
    aeRegisterDeviceCallback(200, heard<5>);
  } catch (const Fatal& f) {
    qvFatalRecover();
    text = f.text;
  }
  qvSetFatalHook(nullptr);
  EXPECT_NE(text.find("MAX_DEV_IDS too small"), std::string::npos) << text;
  aeResetDeviceCallbacks();
}

TEST(AeNotify, PostsGoThroughTheInstalledFunctionOrNowhereWithoutOne) {
  // Static storage lets the captureless lambda, which must convert to a plain function pointer,
  // reach the list.
  static std::vector<uint32_t> posted;
  posted.clear();
  aeSetPostFunction(nullptr);
  EXPECT_EQ(aePostMessage(aeMM_MCINOTIFY, 1, 1), 0);
  aeSetPostFunction([](uint32_t m, uintptr_t, intptr_t) {
    posted.push_back(m);
    return 1;
  });
  EXPECT_EQ(aePostMessage(aeWM_MEDIA_EVENT, 0, 3), 1);
  aeSetPostFunction(nullptr);
  EXPECT_EQ(posted, (std::vector<uint32_t>{0x4C8}));
}

}  // namespace
