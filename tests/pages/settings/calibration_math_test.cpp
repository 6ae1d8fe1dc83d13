// The arithmetic of the settings page's calibration: the reference coefficient, one correction
// of the inverter calibration, the bound of a coefficient, the deviations and the choice of the
// worst phase.

#include "pages/settings/calibration_math.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace calibration {
namespace {

TEST(CalibrationMath, TheReferenceCoefficientScalesByActualOverShown) {
  struct Case {
    int actual;
    int shown;
    std::uint16_t c;
    std::optional<std::uint16_t> result;
  };
  const Case cases[] = {
      {2300, 2200, 1000, 1045},        // 1045.45 is cut
      {2200, 2300, 1045, 999},         // 999.56
      {4000, 4000, 1013, 1013},        //
      {0, 4000, 1000, 0},              //
      {4000, 0, 1000, std::nullopt},   // nothing shown yet: no division by zero
      {0, 0, 1000, std::nullopt},      //
      {-5, 4000, 1000, std::nullopt},  // no gain is negative
      {99999, 1, 1000, std::nullopt},  // beyond 16 bits
      {65535, 1000, 1000, 65535},      // the largest a register holds
      {-2300, -2200, 1000, 1045},      //
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReferenceCoefficient(c.actual, c.shown, c.c), c.result)
        << c.actual << " / " << c.shown << " x " << c.c;
  }
}

TEST(CalibrationMath, ACorrectionIsTheMeanWithOneStepFurtherFromUnity) {
  struct Case {
    std::uint16_t reference;
    std::uint16_t measured;
    std::uint16_t c;
    std::uint16_t step;
    std::optional<std::uint16_t> result;
  };
  const Case cases[] = {
      {4000, 4100, 1000, 1, 1013},         // mean 1012.5 is cut to 1012, then up
      {4000, 3900, 1000, 1, 986},          // mean 987, then down
      {4000, 4000, 1000, 3, 1003},         // a mean of exactly 1000 goes up
      {4000, 4020, 1000, 1, 1003},         //
      {433, 436, 1000, 1, 1004},           //
      {4000, 0, 1000, 5, 495},             // nothing measured: half, then down
      {4000, 4100, 1000, 0, 1012},         //
      {0, 4000, 1000, 1, std::nullopt},    // no reference to compare with
      {1, 65535, 65535, 1, std::nullopt},  // far beyond 16 bits
      {4000, 0, 0, 600, std::nullopt},     // below 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CorrectedCoefficient(c.reference, c.measured, c.c, c.step), c.result)
        << c.measured << " / " << c.reference << " x " << c.c << " step " << c.step;
  }
}

TEST(CalibrationMath, ACoefficientIsBoundToAFifthAroundUnity) {
  const std::pair<std::int32_t, bool> cases[] = {
      {1000, true},  {800, true}, {1200, true},   {799, false},
      {1201, false}, {0, false},  {-1000, false}, {65535, false},
  };
  for (const auto& [c, within] : cases) EXPECT_EQ(WithinBound(c), within) << c;
}

TEST(CalibrationMath, DeviationsAreMagnitudesWithinSixteenBits) {
  EXPECT_EQ(Deviation(4020, 4000), 20);
  EXPECT_EQ(Deviation(3980, 4000), 20);
  EXPECT_EQ(Deviation(12, -5), 17);
  EXPECT_EQ(Deviation(0, 0), 0);
  // A reading far from a negative compared value is far, not wrapped round to near.
  EXPECT_EQ(Deviation(65535, -1), 0xFFFF);
  EXPECT_EQ(Deviation(40000, -30000), 0xFFFF);
}

TEST(CalibrationMath, TheWorstPhaseWinsAndATieGoesToTheLaterPhase) {
  struct Case {
    std::array<std::uint16_t, 3> d;
    int phase;
  };
  const Case cases[] = {
      {{0, 20, 20}, 2}, {{30, 30, 10}, 1}, {{31, 30, 10}, 0}, {{30, 10, 30}, 2},
      {{0, 0, 0}, 2},   {{5, 9, 1}, 1},    {{5, 1, 9}, 2},    {{9, 5, 1}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WorstPhase(c.d), c.phase) << c.d[0] << " " << c.d[1] << " " << c.d[2];
  }
}

}  // namespace
}  // namespace calibration
