// Video boxes with a short generated clip: looping, the end function called once, a restart of
// the open clip, a pause that keeps the picture, and names the file system refuses.
#include "engine/qvfmv/qvfmv.h"
#include "platform/video/plvideo.h"
#include "tests/qvgui/controls_fixture.h"

namespace {
using guitest::ControlTest;
using guitest::Log;

constexpr int kPictures = 4;

class gui_controls_VideoBox : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    std::vector<std::vector<uint8_t>> pictures(kPictures);
    for (int i = 0; i < kPictures; ++i) pictures[i].assign(32 * 32 * 4, static_cast<uint8_t>(40 * i + 20));
    std::vector<uint8_t> clip;
    ASSERT_TRUE(plvideoEncode(pictures, 32, 32, 25, &clip));
    put("video/clip.mpg", std::string(clip.begin(), clip.end()));
  }
  GVIDEOBOX* box(const std::string& keywords) {
    w = open("WINDOW w\n VIDEOBOX v\n  AT 100 100\n  SIZE 160 120\n  ONEND ended\n" + keywords +
             " ENDVIDEOBOX\nENDWINDOW\n");
    return guiCast<GVIDEOBOX>(w->firstChild);
  }
  // Frames until the end function was called or the limit; the frames run.
  int runToEnd(int limit) {
    int n = 0;
    while (n < limit && guitest::g_log.empty()) frame(w), ++n;
    return n;
  }
  gadget* w = nullptr;
};

TEST_F(gui_controls_VideoBox, ALoopingClipNeverEnds) {
  GVIDEOBOX* v = box("  LOOPCLIP\n  SETCLIP video\\clip.mpg\n");
  ASSERT_NE(v->video, nullptr);
  EXPECT_EQ(v->video->desc.loop, 1);  // opened with the loop, which SETCLIP's play leaves to it
  EXPECT_EQ(v->loop, 0);              // later clips would start without it
  EXPECT_EQ(runToEnd(5 * kPictures), 5 * kPictures);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(v->playing, 1u);
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_VideoBox, AClipEndsOnceAndPlaysAgainFromItsStart) {
  GVIDEOBOX* v = box("  SETCLIP video\\clip.mpg\n");
  ASSERT_NE(v->video, nullptr);
  const int first = runToEnd(50);
  EXPECT_LT(first, 50);
  EXPECT_EQ(take(), (Log{"ended v"}));
  EXPECT_EQ(v->playing, 0u);
  for (int i = 0; i < 10; ++i) frame(w);  // no longer drawn: nothing more is called
  EXPECT_TRUE(take().empty());
  FMV* open = v->video;
  guiVideoBoxSetClip(v, "video\\other.mpg");  // the open clip starts again; the name is not used
  guiVideoBoxSetState(v, 1);
  EXPECT_EQ(v->video, open);
  EXPECT_EQ(runToEnd(50), first);
  EXPECT_EQ(take(), (Log{"ended v"}));
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_VideoBox, APauseKeepsThePictureAndThePlayingState) {
  GVIDEOBOX* v = box("  SETCLIP video\\clip.mpg\n");
  frame(w);
  const double shown = v->video->clock;
  guiVideoBoxSetState(v, 2);
  for (int i = 0; i < 3 * kPictures; ++i) frame(w);
  EXPECT_EQ(v->video->clock, shown);
  EXPECT_EQ(v->playing, 1u);
  EXPECT_TRUE(take().empty());
  guiVideoBoxSetState(v, 1);  // goes on from the same picture
  frame(w);
  EXPECT_GT(v->video->clock, shown);
  guiVideoBoxSetState(v, 0);
  EXPECT_EQ(v->playing, 0u);
  guiDestroyGadgets(w);
}

TEST_F(gui_controls_VideoBox, NamesTheFileSystemRefusesOpenNothing) {
  for (const std::string& name : {std::string("..\\..\\outside.mpg"), std::string("/etc/passwd"),
                                  std::string("video\\missing.mpg"), std::string(300, 'v')}) {
    GVIDEOBOX* v = box("");
    guiVideoBoxSetClip(v, name.c_str());
    guiVideoBoxSetState(v, 1);
    EXPECT_EQ(v->video, nullptr) << name;
    EXPECT_EQ(v->playing, 0u);
    frame(w);
    guiDestroyGadgets(w);
  }
}

}  // namespace
