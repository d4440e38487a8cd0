#include "tarvo/workload/detection_geometry.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

constexpr BoundingBox kUnit{0.0f, 0.0f, 1.0f, 1.0f};

Detection detection(BoundingBox box, float score, int class_id = 1) {
  return Detection{box, score, class_id};
}

TEST(BoundingBoxTest, AreaClampAndText) {
  EXPECT_FLOAT_EQ((BoundingBox{0.5f, 0.25f, 1.0f, 0.75f}).area(), 0.25f);
  EXPECT_FLOAT_EQ((BoundingBox{1.0f, 0.0f, 0.5f, 1.0f}).area(), -0.5f);  // inverted in x
  EXPECT_FLOAT_EQ((BoundingBox{1.0f, 1.0f, 0.5f, 0.5f}).area(), 0.25f);  // inverted in both

  struct Case {
    BoundingBox in, out;
  } cases[] = {
      {{-0.1f, 0.2f, 1.3f, 0.9f}, {0.0f, 0.2f, 1.0f, 0.9f}},
      {{1.2f, 0.1f, 1.5f, 0.3f}, {1.0f, 0.1f, 1.0f, 0.3f}},  // wholly outside: zero width
      {{0.1f, -2.0f, 0.4f, -1.0f}, {0.1f, 0.0f, 0.4f, 0.0f}},
  };
  for (const Case& c : cases) {
    BoundingBox box = c.in;
    box.clamp(0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(box.x1, c.out.x1);
    EXPECT_EQ(box.y1, c.out.y1);
    EXPECT_EQ(box.x2, c.out.x2);
    EXPECT_EQ(box.y2, c.out.y2);
  }

  std::ostringstream text;
  text << BoundingBox{0.5f, 0.25f, 1.0f, 0.75f} << " " << BoundingBox{1.0f / 3.0f, 0.0f, 2.0f, -1.0f};
  EXPECT_EQ(text.str(), "[0.5, 0.25, 1, 0.75] [0.333333, 0, 2, -1]");
}

TEST(BoundingBoxTest, IntersectionOverUnion) {
  struct Case {
    BoundingBox a, b;
    float iou;
  } cases[] = {
      {kUnit, kUnit, 1.0f},
      {kUnit, {0.0f, 0.0f, 0.75f, 1.0f}, 0.75f},
      {kUnit, {0.5f, 0.0f, 1.5f, 1.0f}, 1.0f / 3.0f},
      {kUnit, {0.5f, 0.5f, 1.5f, 1.5f}, 0.25f / 1.75f},
      {kUnit, {2.0f, 2.0f, 3.0f, 3.0f}, 0.0f},
      {kUnit, {1.0f, 0.0f, 2.0f, 1.0f}, 0.0f},  // touching edges
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.a.iou(c.b), c.iou);
    EXPECT_FLOAT_EQ(c.b.iou(c.a), c.iou);
  }
  EXPECT_EQ(kUnit.iou(kUnit), 1.0f);  // exactly
  BoundingBox point{0.5f, 0.5f, 0.5f, 0.5f};
  EXPECT_TRUE(std::isnan(point.iou(point)));
}

TEST(NonMaxSuppressionTest, GreedyPerClassInClassThenScoreOrder) {
  EXPECT_TRUE(non_max_suppression({}, 0.4f).empty());

  BoundingBox at_threshold{0.0f, 0.0f, 0.4f, 1.0f};      // IoU with kUnit exactly 0.4
  BoundingBox below_threshold{0.0f, 0.0f, 0.39f, 1.0f};  // 0.39
  ASSERT_EQ(kUnit.iou(at_threshold), 0.4f);

  std::vector<Detection> kept = non_max_suppression(
      {detection(at_threshold, 0.5f, 2), detection(kUnit, 0.9f, 2), detection(kUnit, 0.3f, 1),
       detection(kUnit, 0.8f, 1), detection(below_threshold, 0.6f, 1), detection(kUnit, 0.1f, 7)},
      0.4f);
  // Class 1: 0.8 kept, 0.3 (IoU 1) gone, 0.6 (IoU 0.39) kept. Class 2: 0.4
  // exactly is gone. Class 7 overlaps the others fully but is another class.
  ASSERT_EQ(kept.size(), 4u);
  float scores[] = {0.8f, 0.6f, 0.9f, 0.1f};
  int classes[] = {1, 1, 2, 7};
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].score, scores[i]) << i;
    EXPECT_EQ(kept[i].class_id, classes[i]) << i;
  }
}

TEST(NonMaxSuppressionTest, ZeroAreaBoxesAndNaNScoresSuppressNothing) {
  BoundingBox point{0.5f, 0.5f, 0.5f, 0.5f};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Detection> kept = non_max_suppression(
      {detection(point, 0.9f), detection(point, 0.8f), detection(kUnit, nan), detection(kUnit, 0.2f)}, 0.4f);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].score, 0.9f);
  EXPECT_EQ(kept[1].score, 0.8f);
  EXPECT_EQ(kept[2].score, 0.2f);  // the NaN-scored twin came after it and went
}

TEST(DetectionF1ScoreTest, MatchingCases) {
  BoundingBox left{0.0f, 0.0f, 0.5f, 1.0f};
  BoundingBox right{0.5f, 0.0f, 1.0f, 1.0f};
  BoundingBox point{0.5f, 0.5f, 0.5f, 0.5f};
  struct Case {
    const char* what;
    std::vector<Detection> references, predictions;
    float f1;
  } cases[] = {
      {"no references", {}, {detection(kUnit, 1.0f)}, 0.0f},
      {"no predictions", {detection(kUnit, 1.0f)}, {}, 0.0f},
      {"identical", {detection(kUnit, 1.0f)}, {detection(kUnit, 0.5f)}, 1.0f},
      {"other class", {detection(kUnit, 1.0f, 1)}, {detection(kUnit, 0.5f, 2)}, 0.0f},
      {"two predictions for one",
       {detection(kUnit, 1.0f)},
       {detection(kUnit, 0.5f), detection(kUnit, 0.4f)},
       2.0f / 3.0f},
      {"IoU exactly 0.75", {detection(kUnit, 1.0f)}, {detection({0.0f, 0.0f, 0.75f, 1.0f}, 0.5f)}, 1.0f},
      {"IoU 0.74", {detection(kUnit, 1.0f)}, {detection({0.0f, 0.0f, 0.74f, 1.0f}, 0.5f)}, 0.0f},
      {"zero area", {detection(point, 1.0f)}, {detection(point, 1.0f)}, 0.0f},
      // Both references overlap the full box by 0.5 only: nothing matches.
      {"halves", {detection(left, 1.0f), detection(right, 1.0f)}, {detection(kUnit, 1.0f)}, 0.0f},
      // 2 of 3 references matched by 2 of 2 predictions: P 2/3, R 1.
      {"partial",
       {detection(left, 1.0f), detection(right, 1.0f), detection(kUnit, 1.0f, 3)},
       {detection(right, 1.0f), detection(left, 1.0f)},
       0.8f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(detection_f1_score(c.references, c.predictions), c.f1) << c.what;
}

TEST(DetectionF1ScoreTest, FirstReferenceTakesTheBestPredictionGreedily) {
  BoundingBox near{0.0f, 0.0f, 0.9f, 1.0f};     // IoU 0.9 with the unit box
  BoundingBox tall{0.0f, 0.0f, 1.0f, 1.25f};    // IoU 0.8 with the unit box
  BoundingBox narrow{0.0f, 0.0f, 0.75f, 1.0f};  // IoU 0.83 with `near`, 0.6 with `tall`
  // The unit box takes `near` (0.9 beats 0.8), and the choice is not revised:
  // `narrow` is left with `tall` and stays unmatched. m 1: P 1/2, R 1/2.
  float f1 = detection_f1_score({detection(kUnit, 1.0f), detection(narrow, 1.0f)},
                                {detection(tall, 1.0f), detection(near, 1.0f)});
  EXPECT_FLOAT_EQ(f1, 0.5f);

  // When the best prediction of both references is the same one, the first
  // reference in list order wins it and the second is left unmatched.
  f1 = detection_f1_score({detection(near, 1.0f), detection(kUnit, 1.0f)}, {detection(kUnit, 1.0f)});
  EXPECT_FLOAT_EQ(f1, 2.0f * 0.5f * 1.0f / 1.5f);
  // On equal IoU the earlier prediction is taken, and the later one is left
  // for the next reference.
  f1 = detection_f1_score({detection(kUnit, 1.0f), detection(kUnit, 1.0f)},
                          {detection(kUnit, 0.2f), detection(kUnit, 0.9f)});
  EXPECT_FLOAT_EQ(f1, 1.0f);
}

}  // namespace
}  // namespace tarvo
