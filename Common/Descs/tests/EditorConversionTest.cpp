// The editor rows that show simulation units as seconds, per-second speeds and degrees.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Descs/objects/editor/ConvertingFields.h"
#include "Foundation/common/Exception.h"

namespace {

using namespace objects::descriptors;

// A stored speed is a tenth of the speed shown: 0.5 reads as 5.0, and a typed 3.0 is stored as
// 3.0f * 0.1f.
TEST(EditorConversions, SpeedShowsPerSecond) {
  float stored = 0.5f;
  SpeedFieldDescriptor<float> row(&stored, L"Speed");
  EXPECT_EQ(row.type, common::FieldDescriptor::FloatType);
  EXPECT_EQ(row.data, &stored);
  EXPECT_EQ(*row.GetValue(), 5.0f);
  row.SetValue(3.0f);
  EXPECT_EQ(stored, 0.300000012f);
  EXPECT_EQ(stored, 3.0f * 0.1f);
}

// Ten ticks make a second: 1.25 gives 12.5 and is cut to 12, so it reads back as about 1.2 and not
// as what was typed.
TEST(EditorConversions, TimeShowsSecondsAndTruncatesTypedValues) {
  int ticks = 0;
  TimeFieldDescriptor<int> row(&ticks, L"ReloadTime");
  EXPECT_EQ(row.data, &ticks);
  row.SetValue(1.25f);
  EXPECT_EQ(ticks, 12);
  EXPECT_EQ(*row.GetValue(), 12 * 0.1f);
  row.SetValue(-1.0f);
  EXPECT_EQ(ticks, -10);
  row.SetValue(-0.15f);
  EXPECT_EQ(ticks, -1);  // toward zero
}

TEST(EditorConversions, TimeRefusesValuesWithoutATickCount) {
  int ticks = 7;
  TimeFieldDescriptor<int> row(&ticks, L"ReloadTime");
  // 3.0e8 is finite, yet ten times that is 3.0e9, beyond the int maximum of 2147483647; the
  // negative value falls below the minimum the same way.
  for (float typed :
       {row.max, 3.0e8f, -3.0e8f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    try {
      row.SetValue(typed);
      ADD_FAILURE() << typed << " was taken";
    } catch (const common::failure& error) {
      EXPECT_NE(error.message().find(L"ReloadTime"), std::wstring::npos);
    }
    // A refused value must leave the old tick count in place.
    EXPECT_EQ(ticks, 7);
  }
}

TEST(EditorConversions, AngleShowsDegrees) {
  float radians = 3.14159274f;
  AngleFieldDescriptor<float> row(&radians, L"TurnLeftAngle");
  EXPECT_FLOAT_EQ(*row.GetValue(), 180.0f);
  row.SetValue(90.0f);
  EXPECT_EQ(radians, 1.57079637f);
  radians = -1.0f;  // "none" is shown as the plain conversion
  EXPECT_EQ(*row.GetValue(), -57.2957764f);
}

TEST(EditorConversions, CosineShowsTheAngleInDegrees) {
  float cosine = 0;
  CosFieldDescriptor row(&cosine, L"VisibleSector", 1.0f, 0.0f, 180.0f);
  EXPECT_EQ(row.step, 1.0f);
  EXPECT_EQ(row.min, 0.0f);
  EXPECT_EQ(row.max, 180.0f);
  // The half turn reads as 179.999985, not 180: these are the exact float results of the
  // conversion.
  const struct { float stored, shown; } reads[] = {{-1.0f, 179.999985f}, {1.0f, 0.0f}, {0.5f, 59.9999962f}};
  for (const auto& r : reads) {
    cosine = r.stored;
    EXPECT_EQ(*row.GetValue(), r.shown) << r.stored;
  }
  row.SetValue(90.0f);
  // Ninety degrees doesn't give a cosine of zero; a tiny positive rest near 1.2e-8 is expected.
  EXPECT_NE(cosine, 0.0f);
  EXPECT_NEAR(cosine, 1.2e-8f, 0.05e-8f);
  row.SetValue(0.0f);
  EXPECT_EQ(cosine, 1.0f);
}

TEST(EditorConversions, RowsKeepTheFixedLimits) {
  float speed = 0, angle = 0;
  int time = 0;
  SpeedFieldDescriptor<float> s(&speed, L"s");
  TimeFieldDescriptor<int> t(&time, L"t");
  AngleFieldDescriptor<float> a(&angle, L"a");
  const struct {
    // The tick row stores an int but is still a float row to the editor, so one base reference
    // reads the limits of all three.
    const common::FloatFieldDescriptor& row;
    float step;
  } rows[] = {{s, 0.1f}, {t, 0.25f}, {a, 0.25f}};
  for (const auto& r : rows) {
    EXPECT_EQ(r.row.step, r.step);
    EXPECT_EQ(r.row.min, -1.0f);
    EXPECT_EQ(r.row.max, std::numeric_limits<float>::max());
  }
}

}  // namespace
