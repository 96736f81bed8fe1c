// Collision-box files: sizes and centres, file order, and counts the file cannot back.
#include <gtest/gtest.h>

#include "engine/qvcore/qvmem.h"
#include "engine/qvmodels/qvcolbox.h"
#include "tests/qvmodels/model_fixture.h"

using modeltest::ModelTest;

// Each size is max minus min on its axis and each centre is their midpoint: the first box runs
// from -20 to 20 in z, giving size_z 40 and centre 0, and from 0 to 5 in y, giving centre 2.5.
TEST_F(ModelTest, BoxesHaveTheirSizesAndCentresInFileOrder) {
  putFile("bmf/car.box", colboxWrite({{{-10, 0, -20}, {10, 5, 20}}, {{0, 0, 0}, {1, 1, 1}}, {{-3, -3, -3}, {3, 3, 3}}}));
  COLLISIONBOX* head = LoadCollisionBoxes("bmf\\car.box");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->size_x, 20.0f);
  EXPECT_EQ(head->size_z, 40.0f);
  EXPECT_EQ(head->size_y, 5.0f);
  EXPECT_EQ(head->centre[0], 0.0f);
  EXPECT_EQ(head->centre[1], 2.5f);
  EXPECT_EQ(head->centre[2], 0.0f);
  EXPECT_EQ(head->origin[2], -20.0f);
  int n = 0;
  float firstMins[3] = {0, 0, 0};
  // firstMins has room for exactly the three boxes written above, so a box added to the file needs
  // a larger array.
  for (COLLISIONBOX* b = head; b; b = b->next) firstMins[n++] = b->min[0];
  EXPECT_EQ(n, 3);
  EXPECT_EQ(firstMins[1], 0.0f);
  EXPECT_EQ(firstMins[2], -3.0f);
  // One FreeMem of the head releases the list; the boxes are not freed one by one.
  FreeMem(head);
}

TEST_F(ModelTest, EmptyNegativeMissingAndOverstatedCounts) {
  struct Case {
    const char* what;
    int32_t count;
    size_t boxesPresent;
    int expected;  // boxes in the list, 0: null
  } cases[] = {
      {"zero", 0, 1, 0},
      {"negative", -5, 1, 0},
      {"more than the file holds", 0x7FFFFFFF, 2, 2},
      {"a cut last box", 3, 2, 2},
      {"no box bytes at all", 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<COLBOXFILEBOX> boxes(c.boxesPresent, COLBOXFILEBOX{{0, 0, 0}, {1, 2, 3}});
    std::vector<uint8_t> bytes = colboxWrite(boxes);
    // The count is overwritten low byte first after the boxes are written, so it can disagree with
    // them: -5 becomes FB FF FF FF.
    for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(c.count) >> (8 * i));
    // Ten bytes are less than a whole box, so a count of 3 still yields two.
    if (std::string(c.what) == "a cut last box") bytes.resize(bytes.size() + 10, 0);
    putFile("bmf/t.box", bytes);
    COLLISIONBOX* head = LoadCollisionBoxes("bmf\\t.box");
    int n = 0;
    for (COLLISIONBOX* b = head; b; b = b->next) ++n;
    EXPECT_EQ(n, c.expected);
    if (head) FreeMem(head);
  }
  EXPECT_EQ(LoadCollisionBoxes("bmf\\missing.box"), nullptr);
}
