// The simulated converter's calibrated measurements: they read as their sensor's coefficient
// scales them and as the inverter's coefficient regulates them, whoever wrote the coefficient.

#include "sim/calibration_model.h"

#include <gtest/gtest.h>

#include "sim/register_store.h"

namespace sim {
namespace {

TEST(CalibrationModel, AMeasurementReadsAsItsCoefficientsMakeIt) {
  struct Case {
    std::uint16_t plain;
    std::uint16_t sensor;
    std::uint16_t inverter;
    std::uint16_t reads;
  };
  const Case cases[] = {
      {4000, 1000, 1000, 4000},    {2200, 1045, 1000, 2299},  // 2299.0
      {4020, 1000, 1003, 4008},                               // 4007.98 rounds up
      {5000, 1000, 1130, 4425},    {4000, 1000, 0, 4000},     // 0 regulates nothing
      {60000, 2000, 1000, 0xFFFF},                            // kept within 16 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CalibratedValue(c.plain, c.sensor, c.inverter), c.reads)
        << c.plain << " " << c.sensor << " " << c.inverter;
  }
}

TEST(CalibrationModel, TheStoreServesTheCalibratedValueWhileTheCoefficientsHoldIt) {
  RegisterStore store;
  store.Set(101, 4000);
  store.Set(133, 3800);
  const std::uint16_t gain[] = {1013};
  ASSERT_TRUE(store.Write(948, gain));  // the sensor of phase A's voltage
  EXPECT_EQ(store.Get(101), 4052);
  ASSERT_TRUE(store.Write(951, gain));  // and the inverter's regulation of it
  EXPECT_EQ(*store.Read(101, 3), (std::vector<std::uint16_t>{4000, 3998, 4001}));
  EXPECT_EQ(store.Get(133), 3800);  // another sensor's coefficient

  // Back to 1000, the plain values read again; a Set gives the value under coefficients of 1000.
  const std::uint16_t unity[] = {1000, 1000, 1000, 1000};
  ASSERT_TRUE(store.Write(948, unity));
  EXPECT_EQ(store.Get(101), 4000);
  store.Set(963, 1100);
  EXPECT_EQ(store.Get(133), 4180);
  store.Set(133, 1000);
  EXPECT_EQ(store.Get(133), 1100);
}

TEST(CalibrationModel, EveryCalibratedMeasurementHasADefinedCoefficient) {
  const RegisterStore store;
  for (const CalibratedMeasurement& m : CalibratedMeasurements()) {
    EXPECT_TRUE(store.IsDefined(m.sensor)) << m.measured;
    EXPECT_TRUE(m.inverter == 0 || store.IsDefined(m.inverter)) << m.measured;
    EXPECT_EQ(CalibratedMeasurementOf(m.measured)->sensor, m.sensor);
  }
  EXPECT_FALSE(CalibratedMeasurementOf(107).has_value());
}

}  // namespace
}  // namespace sim
